// Fuzzes the class list as a spreadsheet saves it: any text is a roster or a refusal that says why; a
// roster's entries are nine-digit numbers found again by their number, each on its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "batch/Roster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marksheet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ParseRoster(text, "class.csv");
    if (const auto* error = std::get_if<RosterError>(&parsed)) {
        if (error->detail.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const Roster& roster = std::get<Roster>(parsed);
    for (const RosterEntry& entry : roster.entries) {
        if (entry.number.size() != 9) std::abort();
        for (char c : entry.number)
            if (c < '0' || c > '9') std::abort();
        if (roster.Find(entry.number) != &entry) std::abort();  // numbers are unique and found again
        if (entry.line < 1) std::abort();
        for (const RosterEntry* near : roster.OneDigitAway(entry.number))
            if (near == &entry) std::abort();  // a number is not one digit from itself
    }
    return 0;
}
