// Warping the reduced picture onto the canvas frame: each canvas pixel the mean red of the reduced
// pixels whose centres fall on it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// A canvas pixel's place in the sums, row by row.
inline std::size_t CanvasPlace(int x, int y) {
    return static_cast<std::size_t>(y) * CanvasWidth + static_cast<std::size_t>(x);
}

// Neighbouring reduced pixels mostly fall on the same canvas pixel: a run of them is summed here until
// one does not, and then added to the sums, rather than each waiting on the last one's addition in
// memory.
class CanvasRun {
public:
    CanvasRun(std::uint32_t* sum, std::uint32_t* count) : sum(sum), count(count) {}
    void Add(std::size_t at, std::uint8_t red) {
        if (at != open) {
            Close();
            open = at;
        }
        openSum += red;
        ++openCount;
    }
    // Adds the open run to the sums (at a row's end, or when another canvas pixel is reached).
    void Close() {
        if (open != None) sum[open] += openSum, count[open] += openCount;
        open = None, openSum = 0, openCount = 0;
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(CanvasWidth) * CanvasHeight;
    std::uint32_t* sum;
    std::uint32_t* count;
    std::size_t open = None;
    std::uint32_t openSum = 0, openCount = 0;
};

// The mean red of the reduced pixels whose centres fall on each canvas pixel, summed into sums and
// counts: for a transform without slant, stepping along each row by the transform's constant step.
void GatherFlat(const ReducedPicture& picture, const AffineTransform& t, std::uint32_t* sum,
                std::uint32_t* count) {
    const int width = picture.width, height = picture.height;
    for (int v = 0; v < height; ++v) {
        const std::uint8_t* const row = picture.red.data() + static_cast<std::size_t>(v) * width;
        double cx = t.b * v + t.c;
        double cy = t.e * v + t.f;
        CanvasRun run(sum, count);
        for (int u = 0; u < width; ++u, cx += t.a, cy += t.d) {
            if (!(cx >= 0 && cy >= 0 && cx < CanvasWidth && cy < CanvasHeight)) continue;
            run.Add(CanvasPlace(static_cast<int>(cx), static_cast<int>(cy)), row[u]);
        }
        run.Close();
    }
}

// A page's bend looked up rather than worked out for each of millions of pixels: its offsets at every
// Step-th canvas pixel, between them taken in proportion (a cubic over a few pixels is a straight line
// to well under a hundredth of a pixel).
class BendTable {
public:
    explicit BendTable(const PageBend& bend) {
        for (int j = 0; j < Rows; ++j)
            for (int i = 0; i < Columns; ++i)
                offsets[static_cast<std::size_t>(j) * Columns + i] =
                    bend.Offset({(i - 1) * Step, (j - 1) * Step});
    }
    /// The largest offset anywhere (canvas pixels): those between the table's points are taken in
    /// proportion, no larger.
    double LargestOffset() const {
        double largest = 0;
        for (const PlanePoint& o : offsets) largest = std::max(largest, std::hypot(o.x, o.y));
        return largest;
    }
    PlanePoint Apply(PlanePoint p) const {
        const double gx = std::clamp(p.x / Step + 1, 0.0, Columns - 1.001),
                     gy = std::clamp(p.y / Step + 1, 0.0, Rows - 1.001);
        const int i = static_cast<int>(gx), j = static_cast<int>(gy);
        const double fx = gx - i, fy = gy - j;
        const PlanePoint* row = offsets.data() + static_cast<std::size_t>(j) * Columns + i;
        const PlanePoint a = row[0], b = row[1], c = row[Columns], d = row[Columns + 1];
        return {p.x + (a.x * (1 - fx) + b.x * fx) * (1 - fy) + (c.x * (1 - fx) + d.x * fx) * fy,
                p.y + (a.y * (1 - fx) + b.y * fx) * (1 - fy) + (c.y * (1 - fx) + d.y * fx) * fy};
    }

private:
    static constexpr double Step = 4;
    // From a step before the canvas to a step past it.
    static constexpr int Columns = CanvasWidth / 4 + 3, Rows = CanvasHeight / 4 + 3;
    std::vector<PlanePoint> offsets = std::vector<PlanePoint>(static_cast<std::size_t>(Columns) * Rows);
};

// The same for any transform: each reduced pixel's centre carried onto the canvas, and a bent page's
// points on to where the page truly has them.
void GatherSlanted(const ReducedPicture& picture, const ProjectiveTransform& t, const PageBend& bend,
                   std::uint32_t* sum, std::uint32_t* count) {
    constexpr int Span = 16;
    const int width = picture.width, height = picture.height;
    // Only the part of the picture the canvas shows: the bounds of its corners carried back, when the
    // whole canvas lies on the near side of the camera's horizon (a photo's desk is most of it).
    int u0 = 0, v0 = 0, u1 = width, v1 = height;
    const std::optional<BendTable> bent = bend.bent ? std::optional<BendTable>(bend) : std::nullopt;
    const std::optional<ProjectiveTransform> back = t.Inverse();
    if (back) {
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        bool near = true;
        for (const PlanePoint corner : {PlanePoint{0, 0}, PlanePoint{CanvasWidth, 0},
                                        PlanePoint{CanvasWidth, CanvasHeight}, PlanePoint{0, CanvasHeight}}) {
            near = near && back->g * corner.x + back->h * corner.y + 1 > 0;
            const PlanePoint p = back->Apply(corner);
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        if (near) {
            u0 = ClampedCoordinate(std::floor(left) - 1, width),
            u1 = ClampedCoordinate(std::ceil(right) + 2, width);
            v0 = ClampedCoordinate(std::floor(top) - 1, height),
            v1 = ClampedCoordinate(std::ceil(bottom) + 2, height);
            if (!std::isfinite(left) || !std::isfinite(right)) u0 = 0, u1 = width;
            if (!std::isfinite(top) || !std::isfinite(bottom)) v0 = 0, v1 = height;
        }
    }
    const BendTable* const table = bent ? &*bent : nullptr;
    // Per row, only the stretch whose centres may fall on the canvas. The canvas, grown by the bend's
    // largest offset and a pixel more, carried back is a convex quadrilateral (when it lies wholly on
    // the near side of the horizon), which a row meets in one stretch: a photo's page turned in the
    // picture leaves much of the rows' bounds on the desk.
    const std::optional<std::array<PlanePoint, 4>> quad =
        back ? CanvasCornersCarried(*back, (table ? table->LargestOffset() : 0) + 1) : std::nullopt;
    // The stretch of row v to walk: from a span's start as without the bounds (the spans, and so every
    // centre, are carried as they would be), to the quadrilateral's far side; empty when it misses.
    const auto stretch = [&](int v) -> std::pair<int, int> {
        if (!quad) return {u0, u1};
        double lo = 1e300, hi = -1e300;
        for (std::size_t k = 0; k < quad->size(); ++k) {
            const PlanePoint a = (*quad)[k], b = (*quad)[(k + 1) % quad->size()];
            if ((a.y > v && b.y > v) || (a.y < v && b.y < v)) continue;
            if (a.y == b.y) {
                lo = std::min({lo, a.x, b.x}), hi = std::max({hi, a.x, b.x});
                continue;
            }
            const double x = a.x + (v - a.y) * (b.x - a.x) / (b.y - a.y);
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
        if (!(lo <= hi)) return {u0, u0};
        const double first = std::floor(lo) - 1, last = std::ceil(hi) + 2;
        const int from = first <= u0 ? u0 : u0 + static_cast<int>(std::min<double>(first - u0, u1 - u0)) / Span * Span;
        const int to = last >= u1 ? u1 : std::max(from, static_cast<int>(last));
        return {from, to};
    };
    // Where reduced pixel (u, v)'s centre falls on the canvas, worked out in full; nullopt where it lies
    // behind the camera's horizon (no point of the page).
    const auto exact = [&](int u, int v) -> std::optional<PlanePoint> {
        const double w = t.g * u + t.h * v + 1;
        if (!(w > 0)) return std::nullopt;
        const double across = 1 / w;
        const PlanePoint p{(t.a * u + t.b * v + t.c) * across, (t.d * u + t.e * v + t.f) * across};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        return table ? table->Apply(p) : p;
    };
    for (int v = v0; v < v1; ++v) {
        const std::uint8_t* const row = picture.red.data() + static_cast<std::size_t>(v) * width;
        const auto [first, last] = stretch(v);
        if (first >= last) continue;
        CanvasRun run(sum, count);
        const auto add = [&](PlanePoint p, std::uint8_t red) {
            if (!(p.x >= 0 && p.y >= 0 && p.x < CanvasWidth && p.y < CanvasHeight)) return;
            run.Add(CanvasPlace(static_cast<int>(p.x), static_cast<int>(p.y)), red);
        };
        // Over a few pixels the camera's view and the bend are straight lines to well under a hundredth
        // of a canvas pixel: the centres are worked out in full at the ends of each span and stepped
        // along in between. A span whose end lies behind the horizon is carried pixel by pixel.
        std::optional<PlanePoint> from = exact(first, v);
        for (int start = first; start < last; start += Span) {
            const int end = std::min(start + Span, u1);
            const std::optional<PlanePoint> to = exact(end, v);
            // A hundredth of a pixel inside, far more than the steps' rounding can carry a point.
            const auto inside = [](const std::optional<PlanePoint>& p) {
                constexpr double Margin = 0.01;
                return p && p->x >= Margin && p->y >= Margin && p->x < CanvasWidth - Margin &&
                       p->y < CanvasHeight - Margin;
            };
            if (inside(from) && inside(to)) {
                // The whole span on the canvas (a straight line between two points on it): stepped in
                // whole numbers of 1/65536 of a canvas pixel, with no test at each pixel.
                constexpr double One = 65536;
                const std::int64_t n = end - start;
                std::int64_t x = std::llround(from->x * One), y = std::llround(from->y * One);
                const std::int64_t dx = std::llround((to->x - from->x) * One / static_cast<double>(n)),
                                   dy = std::llround((to->y - from->y) * One / static_cast<double>(n));
                for (int u = start; u < end; ++u, x += dx, y += dy)
                    run.Add(CanvasPlace(static_cast<int>(x >> 16), static_cast<int>(y >> 16)), row[u]);
            } else if (from && to) {
                const double dx = (to->x - from->x) / (end - start), dy = (to->y - from->y) / (end - start);
                PlanePoint p = *from;
                for (int u = start; u < end; ++u, p.x += dx, p.y += dy) add(p, row[u]);
            } else {
                for (int u = start; u < end; ++u)
                    if (const std::optional<PlanePoint> p = exact(u, v)) add(*p, row[u]);
            }
            from = to;
        }
        run.Close();
    }
}

}  // namespace

FrameImage WarpToFrame(const ReducedPicture& picture, const ProjectiveTransform& pictureToCanvas,
                       const PageBend& bend) {
    FrameImage image;
    image.bend = bend;
    image.red = CanvasPlane<std::uint8_t>(255);
    image.covered = CanvasPlane<std::uint8_t>(0);
    Plane<std::uint32_t> sums = CanvasPlane<std::uint32_t>(0), counts = CanvasPlane<std::uint32_t>(0);
    std::uint32_t* const sum = sums.Values().data();
    std::uint32_t* const count = counts.Values().data();
    // Reduced pixel (u, v) is the picture's block [u f, (u + 1) f) x [v f, (v + 1) f): its centre is the
    // picture's point ((u + 1/2) f, (v + 1/2) f). The transform from reduced pixels onto the canvas:
    const double f = picture.factor;
    ProjectiveTransform t = pictureToCanvas;
    if (t.IsAffine() && !bend.bent) {
        t.c += t.a * f / 2 + t.b * f / 2;
        t.f += t.d * f / 2 + t.e * f / 2;
        t.a *= f, t.b *= f, t.d *= f, t.e *= f;
        GatherFlat(picture, t.AffinePart(), sum, count);
    } else {
        // x = f u + f/2 (and y likewise) put into the picture's transform.
        const ProjectiveTransform& s = pictureToCanvas;
        t.a = s.a * f, t.b = s.b * f, t.c = s.c + (s.a + s.b) * f / 2;
        t.d = s.d * f, t.e = s.e * f, t.f = s.f + (s.d + s.e) * f / 2;
        const double w0 = 1 + (s.g + s.h) * f / 2;
        t.g = s.g * f / w0, t.h = s.h * f / w0;
        t.a /= w0, t.b /= w0, t.c /= w0, t.d /= w0, t.e /= w0, t.f /= w0;
        GatherSlanted(picture, t, bend, sum, count);
    }
    image.canvasToSource = t.Inverse();
    const std::optional<ProjectiveTransform>& back = image.canvasToSource;
    for (int y = 0; y < CanvasHeight; ++y) {
        std::uint8_t* const red = image.red.Row(y);
        std::uint8_t* const covered = image.covered.Row(y);
        const std::uint32_t* const rowSums = sums.Row(y);
        const std::uint32_t* const rowCounts = counts.Row(y);
        for (int x = 0; x < CanvasWidth; ++x) {
            if (rowCounts[x] > 0) {
                red[x] = static_cast<std::uint8_t>(Quotient(rowSums[x], rowCounts[x]));
                covered[x] = 1;
                continue;
            }
            // A picture at about the canvas's own size leaves canvas pixels no picture centre falls on.
            if (!back) continue;
            const PlanePoint p = back->Apply(bend.Undo({x + 0.5, y + 0.5}));
            const double u = std::round(p.x), v = std::round(p.y);
            if (!(u >= 0 && v >= 0 && u < picture.width && v < picture.height)) continue;
            red[x] = picture.red[static_cast<std::size_t>(v) * picture.width + static_cast<std::size_t>(u)];
            covered[x] = 1;
        }
    }
    return image;
}

}  // namespace marksheet
