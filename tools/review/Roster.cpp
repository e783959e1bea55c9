// The class list's candidate numbers.
#include "tools/review/Roster.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "batch/ResultFormat.h"
#include "recognition/SheetGeometry.h"

namespace marksheet {

std::variant<std::set<std::string>, std::string> ReadRosterNumbers(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return LineSafe(path) + ": cannot read the roster: " + std::strerror(errno);
    std::set<std::string> numbers;
    for (std::string line; std::getline(in, line);) {
        std::string first = line.substr(0, line.find_first_of(",;\t"));
        // Spreadsheets quote fields and pad them; a number kept as text may keep its quotes.
        const auto keep = [](char c) { return c != '"' && c != ' ' && c != '\r' && c != '\''; };
        std::string number;
        for (char c : first)
            if (keep(c)) number += c;
        if (number.size() == static_cast<std::size_t>(NumberColumns) &&
            number.find_first_not_of("0123456789") == std::string::npos)
            numbers.insert(number);
    }
    if (numbers.empty())
        return LineSafe(path) + ": no candidate number of " + std::to_string(NumberColumns) +
               " digits in the roster's first column";
    return numbers;
}

}  // namespace marksheet
