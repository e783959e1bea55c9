// The roster: read as spreadsheets save it, refused naming the line, and the numbers one digit away.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "batch/Roster.h"

namespace marksheet {
namespace {

// Rosters as spreadsheets save them: a byte order mark or none, commas or semicolons, quoted fields
// with separators, doubled quotes and line ends inside, CRLF, columns in any order, blank rows.
TEST(Roster, AsSpreadsheetsWriteIt) {
    // Header names match whatever their case and surrounding spaces, a byte order mark is passed
    // over, and an all-empty row like ",," is skipped. Each parsed roster must hold the same two
    // students.
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain commas", "number,name,class\n100000001,\"Berg, Anna\",3b\n100000002,Ben \"\"B\"\" Ünal,3b\n"},
        {"a byte order mark, semicolons and CRLF",
         "\xEF\xBB\xBFNumber;Name;Class\r\n100000001;Berg, Anna;3b\r\n100000002;\"Ben \"\"B\"\" "
         "Ünal\";3b\r\n"},
        {"columns in another order, blank rows, spaces around fields",
         "class , NAME , number\n\n3b, \"Berg, Anna\" ,100000001\n,,\n3b,Ben \"\"B\"\" Ünal, 100000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = ParseRoster(c.text, "class.csv");
        ASSERT_TRUE(std::holds_alternative<Roster>(parsed)) << std::get<RosterError>(parsed).detail;
        const Roster& roster = std::get<Roster>(parsed);
        ASSERT_EQ(roster.entries.size(), 2u);
        // extraColumns keeps the header as spelled. Only the semicolon case writes "Class", so the
        // expected name is picked by searching the text.
        EXPECT_EQ(roster.extraColumns,
                  std::vector<std::string>{c.text.find("Class") != std::string::npos ? "Class" : "class"});
        EXPECT_EQ(roster.Find("100000001")->name, "Berg, Anna");
        // Columns other than number and name land in extra.
        EXPECT_EQ(roster.Find("100000002")->extra, std::vector<std::string>{"3b"});
        EXPECT_EQ(roster.Find("100000003"), nullptr);
    }
    // A quoted name running over two lines keeps its line end; the next row's line counts it.
    auto parsed = ParseRoster("number,name\n100000001,\"Anna\nBerg\"\n100000002,\n", "class.csv");
    ASSERT_TRUE(std::holds_alternative<RosterError>(parsed));
    EXPECT_EQ(std::get<RosterError>(parsed).detail,
              "roster 'class.csv', line 4: the student 100000002 has no name");
}

TEST(Roster, RefusedNamingTheLine) {
    struct Case {
        std::string text;
        RosterProblem problem;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"", RosterProblem::NoHeader, "roster 'class.csv' is empty"},
        {"nummer,name\n100000001,Anna\n", RosterProblem::NoHeader,
         "line 1: the header has no column 'number'"},
        {"\nnumber;student\n", RosterProblem::NoHeader, "line 2: the header has no column 'name'"},
        {"number,name\n100000001,Anna\n12345678,Ben\n", RosterProblem::BadNumber,
         "line 3: the number '12345678' is not 9 digits (did the spreadsheet drop leading zeros"},
        {"number,name\n1000000O1,Anna\n", RosterProblem::BadNumber,
         "line 2: the number '1000000O1' is not 9 digits"},
        {"number,name\n100000001,Anna\n100000001,Ben\n", RosterProblem::RepeatedNumber,
         "line 3: the number 100000001 is on line 2 already"},
        {"number,name\n100000001,\"Anna\n", RosterProblem::UnclosedQuote,
         "line 2: a quoted field is never closed"},
        {"number,name\n100000001,Anna,3b\n", RosterProblem::TooManyFields, "line 2: 3 fields"},
        {"number,name\n100000001,Anna\n100000002,Ben\xE9\n", RosterProblem::NotUtf8, "line 3: not UTF-8"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseRoster(c.text, "class.csv");
        ASSERT_TRUE(std::holds_alternative<RosterError>(parsed)) << c.text;
        const RosterError& error = std::get<RosterError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << c.text;
        EXPECT_NE(error.detail.find(c.says), std::string::npos) << c.text << ": " << error.detail;
        EXPECT_EQ(error.detail.rfind("roster 'class.csv'", 0), 0u) << error.detail;
    }
}

// OneDigitAway lists students whose number differs in exactly one position. For 100000023, Carl
// (100000003) and Cora (100000013) differ only in the eighth digit, while Dan and Eve each differ
// in two. For 100000013, Cora's number is the query itself and is left out, while Carl, Dan and
// Eve each differ in one digit.
TEST(Roster, NumbersOneDigitAway) {
    const Roster roster = std::get<Roster>(
        ParseRoster("number,name\n100000003,Carl\n100000013,Cora\n200000013,Dan\n100000113,Eve\n", "r.csv"));
    auto names = [&](std::string_view number) {
        std::vector<std::string> found;
        for (const RosterEntry* student : roster.OneDigitAway(number)) found.push_back(student->name);
        return found;
    };
    EXPECT_EQ(names("100000023"), (std::vector<std::string>{"Carl", "Cora"}));
    // In roster order, the number itself left out.
    EXPECT_EQ(names("100000013"), (std::vector<std::string>{"Carl", "Dan", "Eve"}));
    EXPECT_EQ(names("999999999"), std::vector<std::string>{});
}

}  // namespace
}  // namespace marksheet
