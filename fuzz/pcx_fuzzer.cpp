// Fuzzes our own PCX decoder alone, and checks that what it hands out is a whole picture, row by row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/Decoders.h"

namespace {

// Rows checked as they come: a size within the limits, every row once and in order, colours with a
// clear top byte.
class CheckedRows final : public marksheet::PictureRows {
public:
    void Begin(int w, int h) override {
        if (begun || !marksheet::PictureSizeAllowed(w, h)) std::abort();
        begun = true;
        width = w;
        height = h;
        row.assign(static_cast<std::size_t>(w), 0);
    }
    marksheet::CanvasColour* RowBuffer(int y) override {
        if (!begun || y != next || y >= height) std::abort();
        return row.data();
    }
    void RowDone(int y) override {
        if (y != next) std::abort();
        for (marksheet::CanvasColour c : row)
            if (static_cast<std::uint32_t>(c) >> 24 != 0) std::abort();
        ++next;
    }
    bool begun = false;
    int width = 0, height = 0, next = 0;
    std::vector<marksheet::CanvasColour> row;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckedRows rows;
    const auto error = marksheet::DecodePcxRows({data, size}, rows);
    if (!error && (!rows.begun || rows.next != rows.height)) std::abort();  // a picture is all its rows
    return 0;
}
