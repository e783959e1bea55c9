// The frame a prepared sheet is read in, from the form tool's own layout.
#include "prepare/FormFrame.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "form/FormPaper.h"

namespace marksheet {

namespace {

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
    double dpi;
    std::optional<FormFrame> frame;
};
constexpr double DpiStep = 25;
std::mutex cacheLock;
std::vector<CachedFrame> cache;
constexpr std::size_t CacheLimit = 32;
// The resolution the other frames are laid out at.
constexpr double OtherFramesDpi = 300;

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
    // A page of a known shape takes that paper's layout at the nearest resolution a scanner offers
    // (a multiple of 25 dpi): pictures cropped a pixel or two differently share one frame, and the
    // layout is computed once per paper and resolution, not once per picture size.
    const double shape = static_cast<double>(pictureHeight) / pictureWidth;
    std::optional<FormPaper> paper;
    for (const auto& [page, make] : {std::pair{A4Page, &A4Paper}, std::pair{LetterPage, &LetterPaper}}) {
        if (std::abs(shape / (page.heightMm / page.widthMm) - 1) > PageShapeTolerance) continue;
        const double dpi = pictureWidth / (page.widthMm / MillimetresPerInch);
        paper = make(std::max(DpiStep, std::round(dpi / DpiStep) * DpiStep));
    }
    // Any other page: a form laid out on a page of the picture's own size, as wide as A4.
    if (!paper)
        paper = PixelPaper(pictureWidth, pictureHeight, pictureWidth / (A4Page.widthMm / MillimetresPerInch));

    std::optional<FormFrame> frame;
    bool cached = false;
    {
        std::lock_guard guard(cacheLock);
        for (const CachedFrame& c : cache)
            if (c.width == paper->width && c.height == paper->height && c.dpi == paper->dpi) {
                frame = c.frame;
                cached = true;
            }
    }
    if (!cached) {
        frame = FrameForPaper(*paper);
        std::lock_guard guard(cacheLock);
        if (cache.size() >= CacheLimit) cache.erase(cache.begin());
        cache.push_back({paper->width, paper->height, paper->dpi, frame});
    }
    // The picture's own scale: how many of its pixels make a canvas pixel when the canvas shows it.
    if (frame) {
        const PicturePlacement shown = PlacePicture(pictureWidth, pictureHeight, CanvasWidth, CanvasHeight);
        if (shown.width > 0) frame->picturePerCanvas = static_cast<double>(pictureWidth) / shown.width;
    }
    return frame;
}

std::vector<FormFrame> OtherFramesForPage(int pictureWidth, int pictureHeight) {
    std::vector<FormFrame> frames;
    if (pictureWidth < 1 || pictureHeight < 1) return frames;
    static const std::optional<FormFrame> a4 = FrameForPaper(A4Paper(OtherFramesDpi));
    static const std::optional<FormFrame> letter = FrameForPaper(LetterPaper(OtherFramesDpi));
    for (const std::optional<FormFrame>& paper : {a4, letter}) {
        if (!paper) continue;
        FormFrame frame = *paper;
        const PicturePlacement& page = frame.layout.placement;
        if (page.width < 1 || page.height < 1) continue;
        frame.picturePerCanvas = std::min(static_cast<double>(pictureWidth) / page.width,
                                          static_cast<double>(pictureHeight) / page.height);
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace marksheet
