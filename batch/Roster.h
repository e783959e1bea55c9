// The class list: who should have handed in a sheet, by candidate number, as a spreadsheet saves it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace marksheet {

/// One student of the roster.
struct RosterEntry {
    std::string number;              ///< nine digits, as the sheet's number grid gives them
    std::string name;                ///< UTF-8
    std::vector<std::string> extra;  ///< the other columns, in the header's order
    int line = 0;                    ///< the line the student's row starts on (1-based)
};

/// The whole roster in file order.
struct Roster {
    std::vector<std::string> extraColumns;  ///< header names of the columns besides number and name
    std::vector<RosterEntry> entries;
    /// The student with this number, or nullptr.
    const RosterEntry* Find(std::string_view number) const;
    /// The students whose numbers differ from `number` in exactly one digit, in roster order.
    std::vector<const RosterEntry*> OneDigitAway(std::string_view number) const;

    std::unordered_map<std::string, std::size_t> byNumber;  ///< number -> index into entries
};

/// Why a roster cannot be used.
enum class RosterProblem {
    Unreadable,      ///< the file cannot be read
    NotUtf8,         ///< bytes that are not UTF-8
    NoHeader,        ///< no header row with the columns number and name
    UnclosedQuote,   ///< a quoted field runs to the end of the file
    BadNumber,       ///< a number that is not nine digits
    NoName,          ///< a row without a name
    RepeatedNumber,  ///< one number on two rows
    TooManyFields,   ///< a row with more filled fields than the header has columns
};

/// A roster problem: its kind, and the sentence for the user naming the file and the line.
struct RosterError {
    RosterProblem problem = RosterProblem::Unreadable;
    std::string detail;
};

/// Parses roster text: UTF-8 with or without a byte order mark, fields separated by commas or by
/// semicolons (whichever the header row uses), quoted as spreadsheets quote them ("a ""b"", c"), line
/// ends LF or CRLF. The header names the columns `number` and `name` in any case and order; other
/// columns are kept. Blank rows are passed over. `name` is how messages call the file.
std::variant<Roster, RosterError> ParseRoster(std::string_view text, const std::string& name);

/// Reads and parses the roster file.
std::variant<Roster, RosterError> LoadRoster(const std::string& path);

}  // namespace marksheet
