// The class list: who should have handed in a sheet, by candidate number, as a spreadsheet saves it.
#include "batch/Roster.h"

#include <QString>
#include <algorithm>

#include "batch/ResultFormat.h"
#include "picture/ReadWholeFile.h"
#include "recognition/SheetGeometry.h"

namespace marksheet {
namespace {

// One row as its fields, and the line it starts on.
struct Row {
    // The fields of one row, each already trimmed unless it was quoted.
    std::vector<std::string> fields;
    // The line on which the row starts, used in error messages.
    int line = 0;
};

// Trims only spaces and tabs; text that is all blanks gives an empty string.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Lowers ASCII letters only, leaving other bytes such as UTF-8 sequences as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The separator the header row (the first line with any text) uses: the one of ',' and ';' found
// more often outside quotes.
char Separator(std::string_view text) {
    int commas = 0, semicolons = 0;
    bool quoted = false, started = false;
    // Leading blank lines are skipped, and counting stops at the first line end after any text,
    // unless that line end lies inside quotes.
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '\n' || c == '\r')) {
            if (started) break;
            continue;
        }
        started |= c != ' ' && c != '\t';
        if (!quoted) commas += c == ',', semicolons += c == ';';
    }
    // "number;name;group" gives ';'; a tie such as "number;name,first" falls back to ','.
    return semicolons > commas ? ';' : ',';
}

// Splits the text into rows of fields as RFC 4180 has them, with a quoted field's line ends kept.
// Returns the line of an unclosed quote as a negative number.
std::variant<std::vector<Row>, int> Rows(std::string_view text, char separator) {
    std::vector<Row> rows;
    Row row{.fields = {}, .line = 1};
    std::string field;
    bool quoted = false, wasQuoted = false;
    int line = 1, quoteLine = 0;
    auto endField = [&] {
        // An unquoted field is trimmed; a quoted one keeps its spaces exactly.
        row.fields.push_back(wasQuoted ? field : Trimmed(field));
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        const bool blank =
            std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return f.empty(); });
        // Rows whose fields are all empty, such as a blank line or ",,", are dropped, while line
        // counting goes on.
        if (!blank) rows.push_back(std::move(row));
        // The next row starts on the line after the break that ended this one.
        row = Row{.fields = {}, .line = line};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote character.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Line ends inside quotes are still counted, so rows after a multi-line field
                // report their true line.
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks comes before it; in ab"c it is
        // kept as a literal character, and characters after a closing quote join the same field.
        if (c == '"' && Trimmed(field).empty()) {
            field.clear();
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c == separator) {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CRLF counts as one line end; a lone CR or LF also ends the row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            endRow();
        } else {
            field += c;
        }
    }
    // The unclosed quote is reported by the line where it opened, made negative to tell it apart
    // from rows.
    if (quoted) return -quoteLine;
    // Ends the last row when the text has no final line end.
    if (!field.empty() || !row.fields.empty()) endRow();
    return rows;
}

RosterError Bad(RosterProblem problem, const std::string& name, int line, const std::string& what) {
    return RosterError{
        .problem = problem,
        .detail = "roster '" + LineSafe(name) + "', line " + std::to_string(line) + ": " + what};
}

}  // namespace

const RosterEntry* Roster::Find(std::string_view number) const {
    const auto found = byNumber.find(std::string(number));
    // The map holds indexes into entries; the pointer stays valid only while entries is not
    // changed.
    return found == byNumber.end() ? nullptr : &entries[found->second];
}

// Tries every other digit at every position; "1234" makes 36 lookups, and the number itself is
// never tried.
std::vector<const RosterEntry*> Roster::OneDigitAway(std::string_view number) const {
    std::vector<std::size_t> near;
    std::string variant(number);
    for (std::size_t d = 0; d < variant.size(); ++d) {
        const char own = variant[d];
        for (char digit = '0'; digit <= '9'; ++digit) {
            if (digit == own) continue;
            variant[d] = digit;
            if (const auto found = byNumber.find(variant); found != byNumber.end())
                near.push_back(found->second);
        }
        variant[d] = own;
    }
    // Sorting by index gives the matches in roster order; each student appears at most once, since
    // only one variant can equal a given number.
    std::sort(near.begin(), near.end());
    std::vector<const RosterEntry*> students;
    for (std::size_t index : near) students.push_back(&entries[index]);
    return students;
}

std::variant<Roster, RosterError> ParseRoster(std::string_view text, const std::string& name) {
    // A UTF-8 byte order mark, as spreadsheets often write, is dropped first.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    // Invalid bytes turn into U+FFFD when decoded, so encoding again differs from the input
    // exactly when the text is not valid UTF-8.
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        // The first line holding a byte that is not UTF-8, for the message.
        int line = 1;
        // Tests each line on its own to find the first one that fails the same round trip.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto end = text.find('\n', i);
            const std::string_view one = text.substr(i, end == std::string_view::npos ? end : end - i);
            const QByteArray lineBytes =
                QByteArray::fromRawData(one.data(), static_cast<qsizetype>(one.size()));
            if (QString::fromUtf8(lineBytes).toUtf8() != lineBytes) break;
            if (end == std::string_view::npos) break;
            i = end;
            ++line;
        }
        return Bad(RosterProblem::NotUtf8, name, line, "not UTF-8 text (save the spreadsheet as CSV UTF-8)");
    }
    auto split = Rows(text, Separator(text));
    if (const int* quote = std::get_if<int>(&split))
        return Bad(RosterProblem::UnclosedQuote, name, -*quote, "a quoted field is never closed");
    const std::vector<Row>& rows = std::get<std::vector<Row>>(split);
    if (rows.empty())
        return RosterError{.problem = RosterProblem::NoHeader,
                           .detail = "roster '" + LineSafe(name) +
                                     "' is empty: it needs a header row with the columns number and name"};

    // The header is the first row that is not blank; column names are matched without regard to
    // case.
    const Row& header = rows.front();
    std::optional<std::size_t> numberColumn, nameColumn;
    std::vector<std::size_t> extraColumns;
    Roster roster;
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
        const std::string column = Lower(Trimmed(header.fields[c]));
        // When "number" or "name" repeats, the first one wins and later ones become extra columns;
        // unnamed columns are ignored.
        if (column == "number" && !numberColumn)
            numberColumn = c;
        else if (column == "name" && !nameColumn)
            nameColumn = c;
        else if (!column.empty()) {
            extraColumns.push_back(c);
            roster.extraColumns.push_back(Trimmed(header.fields[c]));
        }
    }
    if (!numberColumn || !nameColumn)
        return Bad(RosterProblem::NoHeader, name, header.line,
                   std::string("the header has no column '") + (numberColumn ? "name" : "number") +
                       "' (the first row names the columns: number, name and any others)");

    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        // Fields beyond the header's count are accepted only when empty, as with trailing
        // separators; short rows read their missing fields as empty.
        for (std::size_t c = header.fields.size(); c < row.fields.size(); ++c)
            if (!row.fields[c].empty())
                return Bad(RosterProblem::TooManyFields, name, row.line,
                           std::to_string(row.fields.size()) + " fields, but the header names " +
                               std::to_string(header.fields.size()) + " columns");
        auto field = [&](std::size_t c) {
            return c < row.fields.size() ? Trimmed(row.fields[c]) : std::string();
        };
        RosterEntry entry{
            .number = field(*numberColumn), .name = field(*nameColumn), .extra = {}, .line = row.line};
        // The all-digit test only adds the leading-zeros hint, for numbers such as "1234" shorter
        // than NumberColumns.
        const bool digits = std::all_of(entry.number.begin(), entry.number.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (!IsCandidateNumber(entry.number))
            return Bad(RosterProblem::BadNumber, name, row.line,
                       "the number '" + LineSafe(entry.number) + "' is not " + std::to_string(NumberColumns) +
                           " digits" +
                           (digits && !entry.number.empty() &&
                                    entry.number.size() < static_cast<std::size_t>(NumberColumns)
                                ? " (did the spreadsheet drop leading zeros? keep the column as text)"
                                : ""));
        if (entry.name.empty())
            return Bad(RosterProblem::NoName, name, row.line, "the student " + entry.number + " has no name");
        // A repeated number is reported together with the line where it first appeared.
        if (const RosterEntry* earlier = roster.Find(entry.number))
            return Bad(
                RosterProblem::RepeatedNumber, name, row.line,
                "the number " + entry.number + " is on line " + std::to_string(earlier->line) + " already");
        for (std::size_t c : extraColumns) entry.extra.push_back(field(c));
        // The index is taken before push_back, so it is the new entry's position.
        roster.byNumber.emplace(entry.number, roster.entries.size());
        roster.entries.push_back(std::move(entry));
    }
    return roster;
}

std::variant<Roster, RosterError> LoadRoster(const std::string& path) {
    auto content = ReadWholeFile(path);
    if (const auto* failure = std::get_if<FileReadError>(&content))
        return RosterError{.problem = RosterProblem::Unreadable,
                           .detail = "roster '" + LineSafe(path) + "': cannot read it: " + failure->detail};
    const auto& bytes = std::get<std::vector<std::uint8_t>>(content);
    // The file's bytes are viewed as characters, and the path names the roster in messages.
    return ParseRoster(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

}  // namespace marksheet
