// Fuzzes the pages of a scanner's many-page file (PDF through Poppler, or TIFF through libtiff; the
// target is built once for each): the page count, then every page decoded into rows within our limits,
// the rows checked to come whole and top first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "batch/PageSources.h"

namespace {

using namespace marksheet;

#if MARKSHEET_FUZZ_PDF
constexpr PagedFormat Format = PagedFormat::Pdf;
#else
constexpr PagedFormat Format = PagedFormat::Tiff;
#endif

// Pages read per input: a many-page input has shown what it can after a few.
constexpr int PagesRead = 3;

// Rows taken as a canvas would take them, checked for order and count.
class CheckedRows final : public PictureRows {
public:
    void Begin(int w, int h) override {
        if (begun || !PictureSizeAllowed(w, h)) std::abort();
        begun = true;
        width = w;
        height = h;
        row.assign(static_cast<std::size_t>(w), 0);
    }
    CanvasColour* RowBuffer(int y) override {
        if (!begun || y != next) std::abort();
        return row.data();
    }
    void RowDone(int y) override {
        if (y != next) std::abort();
        sink ^= row[static_cast<std::size_t>(y) % row.size()];
        ++next;
    }
    bool Whole() const { return begun && next == height; }
    CanvasColour sink = 0;

private:
    bool begun = false;
    int width = 0, height = 0, next = 0;
    std::vector<CanvasColour> row;
};

// The page sources read files by path: each input is written to one file of this process's own.
const std::string& InputPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/marksheet-page-fuzz-" +
               std::to_string(::getpid());
    }();
    return path;
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilencePageLibraries();
    std::atexit([] { ::unlink(InputPath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DetectPagedFormat({data, size}) != Format) return 0;
    // The last input's file is forgotten: its path now holds other bytes.
    ClosePageSources();
    if (!WriteInput(data, size)) return 0;
    const auto pages = CountPages(InputPath(), Format);
    if (!std::holds_alternative<int>(pages)) return 0;
    const int count = std::get<int>(pages);
    if (count < 1 || count > MaxPagesPerFile) std::abort();
    volatile CanvasColour sink = 0;
    for (int page = 1; page <= std::min(count, PagesRead); ++page) {
        CheckedRows rows;
        // The lowest resolution: what Poppler makes of the page is the same at any, only slower.
        const auto failure = DecodePageRows(InputPath(), Format, page, MinPdfDpi, 0x00EFEFEF, rows);
        if (!failure && !rows.Whole()) std::abort();  // success means every row came
        if (failure) sink = sink ^ static_cast<CanvasColour>(PageErrorMessage(*failure).size());
        sink = sink ^ rows.sink;
    }
    return 0;
}
