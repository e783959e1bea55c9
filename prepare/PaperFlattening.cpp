// The paper's level under every pixel of the frame image, and the image judged against it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "prepare/PreparationSteps.h"
#include "prepare/RunningExtreme.h"

namespace marksheet {

namespace {

// The paper's level is looked for in windows reaching this share of the longest box side either way
// along their length: well past any box, so a filled box is never taken for paper in shadow.
constexpr double PaperWindowShareOfBox = 0.65;

}  // namespace

void FlattenPaper(FrameImage& image, const FormFrame& frame) {
    const GridForm& number = frame.layout.number;
    const GridForm& answer = frame.layout.answer;
    const double longest = std::max({number.boxWidth, number.boxHeight, answer.boxWidth, answer.boxHeight});
    const double widest = std::max(number.boxWidth, answer.boxWidth);
    const double tallest = std::max(number.boxHeight, answer.boxHeight);
    // Half a window: the long way well past any box, the short way just past the box with its blur.
    const int reach = std::max(2, static_cast<int>(std::ceil(PaperWindowShareOfBox * longest)));
    auto past = [](double length) { return std::max(2, static_cast<int>(std::ceil(length / 2))); };
    // The brightest within a window, then the darkest of those (a closing), with two windows: one
    // longer across than any box and taller than any box, one longer down than any box and wider
    // than any box. A step of light (a shadow's edge) comes back where it was, and so does a band
    // that one of the windows fits into (a highlighter along a row or down a column, a fold); a box,
    // a mark, a speck, a thin stroke, which neither window fits into, does not. The paper is the
    // darker of the two: under a band, the band is the paper.
    const std::vector<std::uint8_t>& covered = image.covered.Values();
    auto closing = [&](int acrossRadius, int downRadius) {
        std::vector<std::uint8_t> paper = image.red.Values();
        RunningExtreme(paper, covered, acrossRadius, true, Extreme::Lightest);
        RunningExtreme(paper, covered, downRadius, false, Extreme::Lightest);
        RunningExtreme(paper, covered, acrossRadius, true, Extreme::Darkest);
        RunningExtreme(paper, covered, downRadius, false, Extreme::Darkest);
        return paper;
    };
    const std::vector<std::uint8_t> across = closing(reach, past(tallest));
    const std::vector<std::uint8_t> down = closing(past(widest), reach);
    // Against the paper around it in a square window, a band is not paper but stray ink: what the
    // candidate did not put there.
    const std::vector<std::uint8_t> around = closing(reach, reach);
    image.againstPaper = CanvasPlane<std::uint8_t>(255);
    image.paperLevel = CanvasPlane<std::uint8_t>(255);
    // Pixel by pixel, whatever its place: the planes are walked as the values they hold (through
    // pointers of their own, which the stores cannot be taken to move).
    std::uint8_t* const red = image.red.Values().data();
    std::uint8_t* const againstPaper = image.againstPaper.Values().data();
    std::uint8_t* const paperLevel = image.paperLevel.Values().data();
    const std::uint8_t* const isCovered = covered.data();
    const std::size_t size = image.red.Values().size();
    for (std::size_t i = 0; i < size; ++i) {
        if (!isCovered[i]) continue;
        const int level = std::max<int>(DarkestPaper, std::min(across[i], down[i]));
        againstPaper[i] = AgainstPaper(red[i], std::max<int>(DarkestPaper, around[i]));
        red[i] = AgainstPaper(red[i], level);
        paperLevel[i] = static_cast<std::uint8_t>(level);
    }
}

}  // namespace marksheet
