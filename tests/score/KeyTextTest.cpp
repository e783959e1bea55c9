// The answer key as text: letters and blanks, weights, and a key read from a key sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/score/AnswerKey.h"

namespace marksheet {
namespace {

// Each case gives the key text, the form Text() prints it back in, how many items are scored, and
// the maximum score; with no weights applied, every scored item is worth 1.
TEST(KeyText, GoodKeys) {
    struct Case {
        std::string text, canonical;
        int scored;
        double maxScore;
    };
    // '.' is an unscored item, while '*' counts as scored, so "A.*" scores 2. A bracketed set is
    // sorted and a one-letter set collapses to a plain letter. Trailing CR, spaces and tabs, and
    // whitespace between items, are all dropped.
    const std::vector<Case> cases = {
        {"ABCDE", "ABCDE", 5, 5},
        {"A.*", "A.*", 2, 2},
        {"[AC]B[EDA]", "[AC]B[ADE]", 3, 3},
        {"[A]", "A", 1, 1},
        {"AB\r", "AB", 2, 2},  // a key file written on Windows
        {"AB  \t", "AB", 2, 2},
        {std::string(100, 'E'), std::string(100, 'E'), 100, 100},
        {"..A", "..A", 1, 1},
        // As people type keys: either case, and the report's groups of five pasted back.
        {"cbdaa", "CBDAA", 5, 5},
        {"CBDAA EACEA", "CBDAAEACEA", 10, 10},
        {"  cbDaa\tEAc[e a] .*  ", "CBDAAEAC[AE].*", 10, 10},
    };
    // ASSERT ends the test at the first refused key, before std::get is called on the wrong
    // alternative.
    for (const Case& c : cases) {
        auto parsed = ParseKeyText(c.text);
        ASSERT_TRUE(std::holds_alternative<AnswerKey>(parsed))
            << c.text << ": " << std::get<KeyError>(parsed).detail;
        const AnswerKey& key = std::get<AnswerKey>(parsed);
        EXPECT_EQ(key.Text(), c.canonical);
        EXPECT_EQ(key.ScoredCount(), c.scored);
        EXPECT_EQ(key.MaxScore(), c.maxScore);
    }
}

TEST(KeyText, BadKeysNameThePosition) {
    struct Case {
        std::string text;
        KeyProblem problem;
        std::string says;
    };
    // Positions are 1-based counts of characters as typed, spaces and brackets included. A
    // repeated letter is caught whatever its case. A 101st item is refused at position 101. A byte
    // outside ASCII is named in hex.
    const std::vector<Case> cases = {
        {"ABF", KeyProblem::BadCharacter, "'F' at position 3"},
        {"af", KeyProblem::BadCharacter, "'f' at position 2"},
        {"AB CF", KeyProblem::BadCharacter, "'F' at position 5"},  // positions count the spaces
        {"A[BC", KeyProblem::BadBracket, "'[' at position 2 is never closed"},
        {"A[]", KeyProblem::BadBracket, "position 2 hold no letter"},
        {"A[ ]", KeyProblem::BadBracket, "position 2 hold no letter"},
        {"[Aa]", KeyProblem::BadBracket, "'a' at position 3 stands twice"},
        {"[AA]", KeyProblem::BadBracket, "'A' at position 3 stands twice"},
        {"[A.]", KeyProblem::BadCharacter, "'.' at position 3"},
        {"[A[B]]", KeyProblem::BadBracket, "position 3"},
        {"A]", KeyProblem::BadCharacter, "']' at position 2"},
        {std::string(100, 'A') + "B", KeyProblem::TooManyItems, "position 101"},
        {"", KeyProblem::NothingScored, "empty"},
        {"...", KeyProblem::NothingScored, "scores no question"},
        {"A\xC3\xA9", KeyProblem::BadCharacter, "byte 0xC3 at position 2"},
    };
    // Only a fragment of the detail is checked, so its wording may change around the part the test
    // looks for.
    for (const Case& c : cases) {
        auto parsed = ParseKeyText(c.text);
        ASSERT_TRUE(std::holds_alternative<KeyError>(parsed)) << c.text;
        const KeyError& error = std::get<KeyError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << c.text;
        EXPECT_NE(error.detail.find(c.says), std::string::npos) << c.text << ": " << error.detail;
    }
}

TEST(KeyText, Weights) {
    // AB.C has four items; the third, '.', is not scored.
    const AnswerKey key = std::get<AnswerKey>(ParseKeyText("AB.C"));
    struct Case {
        std::string line;
        std::vector<double> weights;  // of the four items; empty: refused
        std::string says;
    };
    // An empty field means weight 1. The field for the unscored item is ignored whatever it holds,
    // so both 0 and 9 become 1. Refused: a wrong field count, a negative value, nan, 1e2, and
    // weights that leave every scored item at 0.
    const std::vector<Case> cases = {
        {"2,1,0,0.5", {2, 1, 1, 0.5}, ""},  // the not-scored item's placeholder is ignored
        {"2,,9,", {2, 1, 1, 1}, ""},
        {" 3 , ,x,1\r", {}, "'x'"},
        {"1,2,3", {}, "3 fields for 4 key items"},
        {"1,-2,1,1", {}, "question 2, '-2'"},
        {"1,2,1,nan", {}, "question 4"},
        {"1,2,1,1e2", {}, "question 4"},
        {"0,0,5,0", {}, "no point to earn"},
    };
    for (const Case& c : cases) {
        auto weighted = ApplyWeights(key, c.line);
        ASSERT_EQ(std::holds_alternative<AnswerKey>(weighted), !c.weights.empty()) << c.line;
        if (c.weights.empty()) {
            EXPECT_NE(std::get<KeyError>(weighted).detail.find(c.says), std::string::npos)
                << std::get<KeyError>(weighted).detail;
            continue;
        }
        std::vector<double> weights;
        // Weights are read back per item in key order, the unscored one included.
        for (const KeyItem& item : std::get<AnswerKey>(weighted).items) weights.push_back(item.weight);
        EXPECT_EQ(weights, c.weights) << c.line;
    }
}

TEST(KeyText, FromKeySheetLetters) {
    // One entry per question, with '\0' for a question left blank on the key sheet.
    std::string letters(QuestionCount, '\0');
    letters[0] = 'A', letters[1] = 'C', letters[3] = 'E';
    // KeyFromLetters turns each '\0' before the last letter into '.', and drops everything after
    // it.
    const AnswerKey key = KeyFromLetters(letters);
    EXPECT_EQ(key.Text(),
              "AC.E");  // a blank question on the key sheet is not scored; nothing after the last letter
}

}  // namespace
}  // namespace marksheet
