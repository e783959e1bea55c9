// Fuzzes the whole road of a picture: bytes of any format, set on a canvas, repainted, then read;
// and the batch reader's other road: decoded at full size and prepared (marks, transform, ink).
#include <cstddef>
#include <cstdint>
#include <variant>

#include "canvas/SheetCanvas.h"
#include "prepare/SheetPreparation.h"

namespace {
// Pictures larger than an A4 page at 200 dpi are decoded but not prepared: the preparation's cost
// grows with the pixels, and the fuzzer's time is better spent on many inputs than on a few huge
// ones. The limits themselves are the decoders' business, fuzzed above.
constexpr std::int64_t MaxPreparedPixels = 4'000'000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One canvas for every input, as in the window, which shows picture after picture on its canvas:
    // each new picture must replace the last one whole, whatever state that one left.
    static marksheet::SheetCanvas canvas(0x00C8D0D4);
    canvas.LoadPicture({data, size});
    // A few reads over the shown area, so a bad placement or a short shown picture would surface.
    volatile marksheet::CanvasColour sink = 0;
    for (int y = 0; y < marksheet::CanvasHeight; y += 37)
        for (int x = 0; x < marksheet::CanvasWidth; x += 41) sink = sink ^ canvas.ReadPixel(x, y);
    sink = sink ^ canvas.ReadPixel(marksheet::CanvasWidth - 1, marksheet::CanvasHeight - 1);

    const marksheet::DecodeResult decoded = marksheet::DecodePicture({data, size}, 0x00EFEFEF);
    if (const auto* picture = std::get_if<marksheet::Picture>(&decoded);
        picture && static_cast<std::int64_t>(picture->width) * picture->height <= MaxPreparedPixels) {
        const marksheet::PreparationResult prepared = marksheet::PrepareSheet(*picture, 0x00EFEFEF);
        if (const auto* sheet = std::get_if<marksheet::PreparedSheet>(&prepared))
            sink =
                sink ^ sheet->canvas[static_cast<std::size_t>(sheet->facts.inkLevel) % sheet->canvas.size()];
    }
    return 0;
}
