// The class list: the candidate numbers a results file may hold, from a CSV whose first column is the
// number (a header line and other columns are passed over).
#pragma once

#include <set>
#include <string>
#include <variant>

namespace marksheet {

/// The numbers of the roster, or why it cannot be used (unreadable, no number in it).
std::variant<std::set<std::string>, std::string> ReadRosterNumbers(const std::string& path);

}  // namespace marksheet
