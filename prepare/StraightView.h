// The straightened view of a prepared sheet: the candidate's own page, in colour, mapped onto the
// form's frame at a fixed resolution, for a person to look at (review, feedback, annotations). The
// readers never read it.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/Canvas.h"
#include "picture/PictureRows.h"
#include "prepare/SheetTransform.h"

namespace marksheet {

struct FormLayout;

/// The view's resolution: enough for handwriting to stay legible when zoomed and printed, small
/// enough to hold for every sheet a person looks at (A4: 1240 x 1754).
inline constexpr double StraightViewDpi = 150;

/// The whole paper as the form lays it out, row by row (0x00BBGGRR), white where the picture shows
/// none; and where the canvas's coordinates land on it, for drawing the readers' grids over it.
struct StraightView {
    int width = 0, height = 0;
    std::vector<CanvasColour> pixels;
    /// view = (canvas - canvasOrigin) * viewPerCanvas, each way.
    double canvasOriginX = 0, canvasOriginY = 0;
    double viewPerCanvasX = 1, viewPerCanvasY = 1;

    bool Empty() const { return pixels.empty(); }
    PlanePoint FromCanvas(PlanePoint canvas) const {
        return {(canvas.x - canvasOriginX) * viewPerCanvasX, (canvas.y - canvasOriginY) * viewPerCanvasY};
    }
};

/// A picture in colour, reduced by a whole factor each way (the mean of each block's channels): what
/// the view is drawn from, held no larger than the view needs.
struct ViewSource {
    int sourceWidth = 0, sourceHeight = 0;  ///< the full picture's size
    int factor = 1;                         ///< picture pixels per held pixel, each way
    int width = 0, height = 0;
    std::vector<CanvasColour> pixels;
};

/// The reduction for a picture: the largest whole factor that keeps its shorter side at least as long
/// as the view's shorter side on A4 (never enlarging).
int ViewSourceFactor(int pictureWidth, int pictureHeight);

/// Gathers a decoder's rows into a ViewSource, reduced as they come: a large scan is never held whole.
class ViewSourceRows final : public PictureRows {
public:
    void Begin(int width, int height) override;
    CanvasColour* RowBuffer(int y) override;
    void RowDone(int y) override;
    bool KeepsTopByte() const override { return false; }
    /// The held picture after the last row; nullopt when no picture began.
    std::optional<ViewSource> Take();

private:
    std::optional<ViewSource> source;
    std::vector<CanvasColour> row;
    std::vector<std::uint32_t> blue, green, red;  // the block row being gathered, per held column
};

/// The view of the paper `layout` describes, drawn from `source` by the transform the preparation
/// fitted from the full picture onto the canvas: each view pixel's centre carried back to the picture
/// and its colour taken there, bilinear between the four nearest held pixels. Empty when the
/// transform cannot be inverted.
StraightView RenderStraightView(const ViewSource& source, const ProjectiveTransform& pictureToCanvas,
                                const FormLayout& layout);

/// Carries what the readers drew on their canvas (the pixels in `pen`: their grids, the samples and
/// the boxes they took for marks) over the view, each canvas pixel onto the view pixels it covers,
/// so a person sees the reading's decisions on the candidate's own page. `canvas`: 400 x 500.
void DrawReadersMarks(StraightView& view, std::span<const CanvasColour> canvas, CanvasColour pen);

}  // namespace marksheet
