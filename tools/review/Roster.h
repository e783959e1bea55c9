// The class list: the candidate numbers a results file may hold and their students' names, from the same
// roster file the scorer reads (a header row naming the columns number and name, as a spreadsheet saves it).
#pragma once

#include <string>
#include <variant>

#include "batch/Roster.h"

namespace marksheet {

/// The roster, or why it cannot be used (the sentence names the file and the line).
std::variant<Roster, std::string> ReadReviewRoster(const std::string& path);

}  // namespace marksheet
