// Fuzzes the scorer's reading of the batch reader's JSON Lines: one line checked field by field, and a
// whole stream of lines read record by record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/ResultFormat.h"
#include "batch/ResultRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marksheet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto one = ParseRecord(text.substr(0, text.find('\n')), "fuzz:1");
    if (const auto* record = std::get_if<SheetResult>(&one)) {
        // A record read is one the scorer can use: a letter per question or none.
        for (const char letter : record->questions)
            if (letter != 0 && (letter < 'A' || letter > 'E')) std::abort();
        // Written again and read back, a record comes out as it went in: one encoder, one decoder.
        const std::string line = FormatResult(OutputFormat::Json, *record);
        const auto back = ParseRecord(std::string_view(line).substr(0, line.size() - 1), "again:1");
        const auto* again = std::get_if<SheetResult>(&back);
        if (!again || FormatResult(OutputFormat::Json, *again) != line) std::abort();
    } else if (std::get<RecordError>(one).detail.empty()) {
        std::abort();  // every refusal says why
    }

    std::istringstream stream{std::string(text)};
    std::vector<SheetResult> records;
    const auto read = ReadRecords(stream, "fuzz", records);
    if (const auto* count = std::get_if<std::size_t>(&read); count && *count != records.size()) std::abort();
    return 0;
}
