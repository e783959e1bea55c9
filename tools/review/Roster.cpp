// The roster for the review, read as the scorer reads the class list.
#include "tools/review/Roster.h"

#include "batch/Roster.h"

namespace marksheet {

std::variant<Roster, std::string> ReadReviewRoster(const std::string& path) {
    auto loaded = LoadRoster(path);
    if (const auto* error = std::get_if<RosterError>(&loaded)) return error->detail;
    // With nobody on it, every sheet's number would be one nobody has: a wrong file, not a class.
    if (std::get<Roster>(loaded).entries.empty())
        return "roster '" + path + "': no student in it, only its header";
    return std::move(std::get<Roster>(loaded));
}

}  // namespace marksheet
