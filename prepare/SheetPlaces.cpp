// The places of a sheet the prepared reading cannot take as the candidate left them: boxes the
// picture does not cover, and ink outside the boxes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "prepare/Blobs.h"
#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// Ink blobs under this share of an answer box's area are specks, not marks.
constexpr double SpeckShareOfBox = 0.25;
// Stray ink counts once it covers this many times an answer box's area in one number column or
// answer block, beyond a margin around each box where its own ink bleeds.
constexpr double StrayInkBoxes = 1.0;
constexpr int StrayInkMargin = 2;
// Around a mark, this many canvas pixels are the scanned mark's own blur, not stray ink.
constexpr int MarkClearance = 2;

// Sets the pixels of a span, grown by a margin, to a value.
void MarkSpan(Plane<std::uint8_t>& mask, PixelSpan s, int margin, std::uint8_t value) {
    for (int y = std::max(0, s.y0 - margin); y <= std::min(CanvasHeight - 1, s.y1 + margin); ++y) {
        std::uint8_t* const row = mask.Row(y);
        for (int x = std::max(0, s.x0 - margin); x <= std::min(CanvasWidth - 1, s.x1 + margin); ++x)
            row[x] = value;
    }
}

}  // namespace

PlacesOffPicture FindPlacesOffPicture(const FrameImage& image, const FormFrame& frame) {
    auto covered = [&](const CanvasArea& box) {
        const PixelSpan s = CentresInside(box);
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                if (!InsideCanvas(x, y) || !image.covered.At(x, y)) return false;
        return true;
    };
    PlacesOffPicture off;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r)
            if (!covered(frame.layout.number.Box(c, r))) {
                off.numberColumns.push_back(c);
                break;
            }
    for (int q = 1; q <= QuestionCount; ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k)
            if (!covered(frame.layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)))) {
                off.questions.push_back(q);
                break;
            }
    return off;
}

PlacesWithStrayInk FindStrayInk(const FrameImage& image, const FormFrame& frame, const InkLevels& levels) {
    // Ink where a printer prints (not the rim, where a dark lid or a picture's corners lie).
    const PixelSpan printable = CentresInside(frame.layout.printable);
    const Plane<std::uint8_t>& judged = image.againstPaper.Empty() ? image.red : image.againstPaper;
    Plane<std::uint8_t> ink = CanvasPlane<std::uint8_t>(0);
    for (int y = std::max(0, printable.y0); y <= std::min(CanvasHeight - 1, printable.y1); ++y) {
        std::uint8_t* const inkRow = ink.Row(y);
        const std::uint8_t* const coveredRow = image.covered.Row(y);
        const std::uint8_t* const judgedRow = judged.Row(y);
        for (int x = std::max(0, printable.x0); x <= std::min(CanvasWidth - 1, printable.x1); ++x)
            inkRow[x] = coveredRow[x] && judgedRow[x] <= levels.level;
    }
    // Where ink belongs: each box and the bleed of its own ink around it, each mark.
    Plane<std::uint8_t> own = CanvasPlane<std::uint8_t>(0);
    ForEachBox(frame,
               [&](const CanvasArea& box) { MarkSpan(own, ShownOnCanvas(box, frame), StrayInkMargin, 1); });
    for (const CanvasArea& mark : frame.marks)
        MarkSpan(own, ShownOnCanvas(mark, frame), MarkClearance + StrayInkMargin, 1);

    // Which number column or answer block each pixel's cell belongs to: 1..9 columns, 10..29 blocks.
    Plane<std::uint8_t> place = CanvasPlane<std::uint8_t>(0);
    const GridForm& number = frame.layout.number;
    const GridForm& answer = frame.layout.answer;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r)
            MarkSpan(place, CentresInside(number.Cell(c, r)), 0, static_cast<std::uint8_t>(c));
    for (int q = 1; q <= QuestionCount; ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k)
            MarkSpan(place, CentresInside(answer.Cell(AnswerGridColumn(q), AnswerGridRow(q, k))), 0,
                     static_cast<std::uint8_t>(NumberColumns + AnswerBlockOf(q)));

    const std::size_t speckLimit = std::max<std::size_t>(
        2, static_cast<std::size_t>(SpeckShareOfBox * answer.boxWidth * answer.boxHeight));
    std::array<std::size_t, NumberColumns + AnswerBlockCount + 1> stray{};
    // A blob's pixels come as their places in the planes, row by row.
    ForEachBlob(ink.Values(), ink.Width(), ink.Height(), [&](std::span<const int> blob) {
        if (blob.size() < speckLimit) return;
        for (int at : blob)
            if (!own.Values()[static_cast<std::size_t>(at)])
                ++stray[place.Values()[static_cast<std::size_t>(at)]];
    });
    const double enough = StrayInkBoxes * answer.boxWidth * answer.boxHeight;
    PlacesWithStrayInk places;
    for (int c = 1; c <= NumberColumns; ++c)
        if (static_cast<double>(stray[static_cast<std::size_t>(c)]) >= enough)
            places.numberColumns.push_back(c);
    for (int b = 1; b <= AnswerBlockCount; ++b)
        if (static_cast<double>(stray[static_cast<std::size_t>(NumberColumns + b)]) >= enough)
            places.blocks.push_back(b);
    return places;
}

}  // namespace marksheet
