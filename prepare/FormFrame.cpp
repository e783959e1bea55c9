// The frame a prepared sheet is read in, from the form tool's own layout.
#include "FormFrame.h"

#include <cmath>
#include <mutex>
#include <variant>
#include <vector>

namespace marksheet {

namespace {

constexpr double MillimetresPerInch = 25.4;

struct KnownPage {
    double widthMm, heightMm;
};
constexpr KnownPage A4Page{210, 297};
constexpr KnownPage LetterPage{215.9, 279.4};
// How far a picture's shape may be off a known page's and still be taken for it: scanners crop
// or pad a few pixels.
constexpr double PageShapeTolerance = 0.02;

// Laying a form out takes a while (it tries many box places); a batch meets few page sizes.
struct CachedFrame {
    int width, height;
    std::optional<FormFrame> frame;
};
std::mutex cacheLock;
std::vector<CachedFrame> cache;
constexpr std::size_t CacheLimit = 16;

}  // namespace

std::optional<FormFrame> FrameForPaper(const FormPaper& paper) {
    auto computed = ComputeFormLayout(paper);
    auto* layout = std::get_if<FormLayout>(&computed);
    if (!layout) return std::nullopt;
    FormFrame frame;
    frame.layout = std::move(*layout);
    frame.picturePerCanvas = frame.layout.pixelsPerCanvasX;
    frame.marks = {frame.layout.number.topLeftMark, frame.layout.number.bottomRightMark,
                   frame.layout.answer.topLeftMark, frame.layout.answer.bottomRightMark};
    return frame;
}

std::optional<FormFrame> FrameForPage(int pictureWidth, int pictureHeight) {
    if (pictureWidth < 1 || pictureHeight < 1) return std::nullopt;
    {
        std::lock_guard guard(cacheLock);
        for (const CachedFrame& c : cache)
            if (c.width == pictureWidth && c.height == pictureHeight) return c.frame;
    }
    const double shape = static_cast<double>(pictureHeight) / pictureWidth;
    double widthMm = A4Page.widthMm;
    for (const KnownPage& page : {A4Page, LetterPage}) {
        const double known = page.heightMm / page.widthMm;
        if (std::abs(shape / known - 1) <= PageShapeTolerance) widthMm = page.widthMm;
    }
    const double dpi = pictureWidth / (widthMm / MillimetresPerInch);
    std::optional<FormFrame> frame = FrameForPaper(PixelPaper(pictureWidth, pictureHeight, dpi));
    std::lock_guard guard(cacheLock);
    if (cache.size() >= CacheLimit) cache.erase(cache.begin());
    cache.push_back({pictureWidth, pictureHeight, frame});
    return frame;
}

}  // namespace marksheet
