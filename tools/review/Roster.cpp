// The roster's numbers for the review, read as the scorer reads the class list.
#include "tools/review/Roster.h"

#include "batch/Roster.h"

namespace marksheet {

std::variant<std::set<std::string>, std::string> ReadRosterNumbers(const std::string& path) {
    auto loaded = LoadRoster(path);
    if (const auto* error = std::get_if<RosterError>(&loaded)) return error->detail;
    std::set<std::string> numbers;
    for (const RosterEntry& student : std::get<Roster>(loaded).entries) numbers.insert(student.number);
    // With nobody on it, every sheet's number would be one nobody has: a wrong file, not a class.
    if (numbers.empty()) return "roster '" + path + "': no student in it, only its header";
    return numbers;
}

}  // namespace marksheet
