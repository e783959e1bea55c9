// Fuzzes one line of a corrections file: any line is a correction or a refusal that names its place;
// a correction written back as a line reads again as the same correction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "batch/Corrections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marksheet;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto parsed = ParseCorrection(line, "fixes.jsonl:7");
    if (const auto* error = std::get_if<CorrectionsError>(&parsed)) {
        if (CorrectionsErrorMessage(*error).find("fixes.jsonl:7") == std::string::npos) std::abort();
        return 0;
    }
    const Correction& correction = std::get<Correction>(parsed);
    const std::string written = CorrectionLine(correction);
    if (written.find('\n') != std::string::npos) std::abort();  // one line, whatever the file name held
    const auto again = ParseCorrection(written, "again");
    if (!std::holds_alternative<Correction>(again)) std::abort();
    const Correction& back = std::get<Correction>(again);
    if (back.file != correction.file || back.page != correction.page || back.field != correction.field ||
        back.question != correction.question || back.letter != correction.letter ||
        back.number != correction.number || back.excluded != correction.excluded)
        std::abort();
    return 0;
}
