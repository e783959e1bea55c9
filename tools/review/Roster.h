// The class list: the candidate numbers a results file may hold, from the same roster file the scorer
// reads (a header row naming the columns number and name, as a spreadsheet saves it).
#pragma once

#include <set>
#include <string>
#include <variant>

namespace marksheet {

/// The numbers of the roster, or why it cannot be used (the sentence names the file and the line).
std::variant<std::set<std::string>, std::string> ReadRosterNumbers(const std::string& path);

}  // namespace marksheet
