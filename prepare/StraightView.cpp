// The straightened view: a picture's colour reduced as its rows come, and the paper drawn from it.
#include "prepare/StraightView.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "form/FormLayout.h"

namespace marksheet {

namespace {

// Fill for held and view pixels that get no picture, with the top byte zero as the 0x00BBGGRR
// layout has it.
constexpr CanvasColour White = 0x00FFFFFF;

// The channel at `shift`: 0 for red, 8 for green, 16 for blue.
int Channel(CanvasColour c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// The view's size for a paper: A4 and Letter as the form tool lays them out at the view's resolution
// (one size whatever the scan's resolution), any other paper its size in inches at that resolution.
std::pair<int, int> ViewSize(const FormPaper& paper) {
    // Known papers are matched by name alone, so they take the view size whatever their own dpi.
    for (const FormPaper& known : {A4Paper(StraightViewDpi), LetterPaper(StraightViewDpi)})
        if (paper.name == known.name) return {known.width, known.height};
    // Each side is converted to inches, then to view pixels, and is never below 1.
    auto side = [&](int pixels) {
        return std::max(1, static_cast<int>(std::lround(pixels / paper.dpi * StraightViewDpi)));
    };
    return {side(paper.width), side(paper.height)};
}

}  // namespace

// Example: a 2480 x 3508 picture against A4's 1240 x 1754 view gives 2480 / 1240 = 2. A picture
// shorter than 1240 gives 0, which is raised to 1.
int ViewSourceFactor(int pictureWidth, int pictureHeight) {
    const FormPaper a4 = A4Paper(StraightViewDpi);
    const int shortest = std::min(pictureWidth, pictureHeight);
    return std::max(1, shortest / std::min(a4.width, a4.height));
}

// Calling this again replaces any picture already being gathered.
void ViewSourceRows::Begin(int width, int height) {
    ViewSource s;
    s.sourceWidth = width;
    s.sourceHeight = height;
    s.factor = ViewSourceFactor(width, height);
    // Integer division drops the right and bottom remainders narrower than a factor. For example,
    // width 2483 at factor 2 holds 1241 columns and drops the last picture column.
    s.width = width / s.factor;
    s.height = height / s.factor;
    s.pixels.assign(static_cast<std::size_t>(s.width) * s.height, White);
    source = std::move(s);
    row.assign(static_cast<std::size_t>(width), White);
    blue.assign(static_cast<std::size_t>(source->width), 0);
    green.assign(blue.size(), 0);
    red.assign(blue.size(), 0);
}

// Every row is decoded into the same buffer, so RowDone must use it before the next row arrives.
CanvasColour* ViewSourceRows::RowBuffer(int) {
    return row.data();
}

void ViewSourceRows::RowDone(int y) {
    if (!source) return;
    ViewSource& s = *source;
    // Picture rows v·factor to v·factor+factor−1 all add into held row v.
    const int v = y / s.factor;
    if (v >= s.height) return;  // the rows past the last whole block
    for (int u = 0; u < s.width; ++u)
        for (int i = 0; i < s.factor; ++i) {
            const CanvasColour c = row[static_cast<std::size_t>(u * s.factor + i)];
            red[static_cast<std::size_t>(u)] += static_cast<std::uint32_t>(Channel(c, 0));
            green[static_cast<std::size_t>(u)] += static_cast<std::uint32_t>(Channel(c, 8));
            blue[static_cast<std::size_t>(u)] += static_cast<std::uint32_t>(Channel(c, 16));
        }
    // Sums are written and cleared only after a block's last row, so a block's rows must all come
    // before any row of the next block.
    if (y % s.factor != s.factor - 1) return;
    // Adding count / 2 rounds the mean to the nearest level. Example, factor 2: red sums
    // 255+255+254+254 = 1018, and (1018 + 2) / 4 = 255.
    const std::uint32_t count = static_cast<std::uint32_t>(s.factor) * static_cast<std::uint32_t>(s.factor);
    CanvasColour* out = s.pixels.data() + static_cast<std::size_t>(v) * s.width;
    for (std::size_t u = 0; u < red.size(); ++u) {
        out[u] = (red[u] + count / 2) / count | ((green[u] + count / 2) / count) << 8 |
                 ((blue[u] + count / 2) / count) << 16;
        red[u] = green[u] = blue[u] = 0;
    }
}

// Moves the picture out and resets, so a second call returns nullopt until Begin runs again.
std::optional<ViewSource> ViewSourceRows::Take() {
    std::optional<ViewSource> taken = std::move(source);
    source.reset();
    return taken;
}

StraightView RenderStraightView(const ViewSource& source, const ProjectiveTransform& pictureToCanvas,
                                const FormLayout& layout) {
    StraightView view;
    const std::optional<ProjectiveTransform> canvasToPicture = pictureToCanvas.Inverse();
    if (!canvasToPicture || source.pixels.empty()) return view;
    const FormPaper& paper = layout.paper;
    std::tie(view.width, view.height) = ViewSize(paper);
    view.canvasOriginX = layout.placement.x;
    view.canvasOriginY = layout.placement.y;
    // The layout's paper pixels per canvas unit, scaled by the view's size over the paper's.
    view.viewPerCanvasX = layout.pixelsPerCanvasX * view.width / paper.width;
    view.viewPerCanvasY = layout.pixelsPerCanvasY * view.height / paper.height;
    view.pixels.assign(static_cast<std::size_t>(view.width) * view.height, White);

    // From a view pixel's centre to the held picture's coordinates, where held pixel (u, v) has its
    // centre at (u, v): view -> canvas -> full picture -> held.
    const ProjectiveTransform& t = *canvasToPicture;
    const double f = source.factor;
    const double sx = 1 / view.viewPerCanvasX, sy = 1 / view.viewPerCanvasY;
    // Held pixel u gathers picture pixels u·f to u·f+f−1, so its centre at picture coordinate
    // (u+0.5)·f maps to u. Example, f = 2: picture x 3 gives 1.5 − 0.5 = 1.
    auto held = [&](double vx, double vy) {
        const PlanePoint p = t.Apply({view.canvasOriginX + vx * sx, view.canvasOriginY + vy * sy});
        return PlanePoint{p.x / f - 0.5, p.y / f - 0.5};
    };
    const int w = source.width, h = source.height;
    for (int y = 0; y < view.height; ++y) {
        CanvasColour* out = view.pixels.data() + static_cast<std::size_t>(y) * view.width;
        for (int x = 0; x < view.width; ++x) {
            PlanePoint p = held(x + 0.5, y + 0.5);
            // Within half a held pixel of the picture's edge the edge pixel stands; beyond, no picture.
            if (!(p.x >= -0.5 && p.y >= -0.5 && p.x <= w - 0.5 && p.y <= h - 0.5)) continue;
            // Capping u0 at w−2 keeps u1 = u0+1 inside the picture. Example: w = 10 and p.x = 9
            // gives u0 = 8, u1 = 9 and fx = 1, so all the weight falls on column 9. A
            // one-pixel-wide picture uses u0 = u1 = 0.
            p.x = std::clamp(p.x, 0.0, w - 1.0);
            p.y = std::clamp(p.y, 0.0, h - 1.0);
            const int u0 = std::min(static_cast<int>(p.x), std::max(0, w - 2));
            const int v0 = std::min(static_cast<int>(p.y), std::max(0, h - 2));
            const int u1 = std::min(u0 + 1, w - 1), v1 = std::min(v0 + 1, h - 1);
            const double fx = p.x - u0, fy = p.y - v0;
            const CanvasColour* top = source.pixels.data() + static_cast<std::size_t>(v0) * w;
            const CanvasColour* bottom = source.pixels.data() + static_cast<std::size_t>(v1) * w;
            CanvasColour mixed = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const double upper = Channel(top[u0], shift) * (1 - fx) + Channel(top[u1], shift) * fx;
                const double lower = Channel(bottom[u0], shift) * (1 - fx) + Channel(bottom[u1], shift) * fx;
                // The rounded level is capped at 255 so it cannot spill into the next channel.
                const auto level = static_cast<CanvasColour>(std::lround(upper * (1 - fy) + lower * fy));
                mixed |= std::min<CanvasColour>(level, 255) << shift;
            }
            out[x] = mixed;
        }
    }
    return view;
}

// Only the low 24 bits are compared, so the top bytes of the canvas and the pen do not matter.
// Canvas pixel (x, y) covers the square to (x+1, y+1). Floor and ceil paint every view pixel it
// touches even in part. Example, origin 0 and viewPerCanvas 3.1: x = 2 spans 6.2..9.3, so view
// columns 6 to 9 are painted.
void DrawReadersMarks(StraightView& view, std::span<const CanvasColour> canvas, CanvasColour pen) {
    // Does nothing on an empty view or on a canvas that is not CanvasWidth x CanvasHeight.
    if (view.Empty() || canvas.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight) return;
    for (int y = 0; y < CanvasHeight; ++y)
        for (int x = 0; x < CanvasWidth; ++x) {
            if ((canvas[static_cast<std::size_t>(y) * CanvasWidth + x] & 0x00FFFFFF) != (pen & 0x00FFFFFF))
                continue;
            const PlanePoint from = view.FromCanvas({static_cast<double>(x), static_cast<double>(y)});
            const PlanePoint to = view.FromCanvas({x + 1.0, y + 1.0});
            const int x0 = std::max(0, static_cast<int>(std::floor(from.x)));
            const int y0 = std::max(0, static_cast<int>(std::floor(from.y)));
            // Clipped to the view, so canvas pixels that land outside give empty ranges.
            const int x1 = std::min(view.width, static_cast<int>(std::ceil(to.x)));
            const int y1 = std::min(view.height, static_cast<int>(std::ceil(to.y)));
            for (int vy = y0; vy < y1; ++vy)
                for (int vx = x0; vx < x1; ++vx)
                    view.pixels[static_cast<std::size_t>(vy) * view.width + vx] = pen;
        }
}

}  // namespace marksheet
