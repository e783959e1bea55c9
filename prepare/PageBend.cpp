// Following a photographed page where the camera's view of a flat page does not: a lens's barrel
// bends the page's middle away from its corners, a sheet that does not lie flat rises between them.
// The four corner marks fix the view exactly at the corners only; the filled answer boxes, each lying
// on a printed box the form places, show how the page bends between them.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "prepare/MarkFinder.h"
#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// A blob across at least this share of its box (each way) says where the box lies that way: a box
// filled in its left part alone says where its row is, not where its column is.
constexpr double MinSpanShare = 0.7;
// Filled boxes that must say where they lie, each way, for the page's bend to be fitted from them.
constexpr int MinPlacedBoxes = 12;
// A blob lies this far (a share of its cell) from the box the bend puts it nearest at most.
// Shrinking from round to round, as the bend comes nearer the page's own.
constexpr std::array<double, 3> MatchReach{0.5, 0.35, 0.3};
// The bend keeps within this share of a cell (either way) over the grids: a lens's barrel of 2% bends
// a page by about a quarter. More is no page's bend but a misplaced page, or fills matched to their
// neighbours' boxes (boxes the view puts past half a cell off lie nearer the next row's).
constexpr double MaxBendShare = 0.35;
// A corner mark's centre counts as this many filled boxes: the view is right there.
constexpr double MarkWeight = 12;
// Pulls the fit toward no bend where the filled boxes say little (a grid's empty corner): against the
// summed weights of the points.
constexpr double Ridge = 0.002;
// The bend is taken only when it leaves the filled boxes' offsets this much smaller (root mean square)
// than the view alone: a flat page's offsets are the blobs' own noise, which a fit only follows.
constexpr double MinBetterShare = 0.7;

std::array<double, PageBend::Terms> Monomials(PlanePoint q) {
    const double u = (q.x - CanvasWidth / 2.0) / (CanvasWidth / 2.0);
    const double v = (q.y - CanvasHeight / 2.0) / (CanvasHeight / 2.0);
    return {1, u, v, u * u, u * v, v * v, u * u * u, u * u * v, u * v * v, v * v * v};
}

double Dot(const std::array<double, PageBend::Terms>& a, const std::array<double, PageBend::Terms>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Solves (a + ridge I) x = b on the first n terms by elimination with partial pivoting (the others
// left 0); false when singular.
bool SolveRidge(std::array<std::array<double, PageBend::Terms>, PageBend::Terms> a,
                std::array<double, PageBend::Terms> b, double ridge, int n,
                std::array<double, PageBend::Terms>& x) {
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] += ridge;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
                std::abs(a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)]))
                pivot = r;
        if (!(std::abs(a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)]) > 1e-12))
            return false;
        std::swap(a[static_cast<std::size_t>(c)], a[static_cast<std::size_t>(pivot)]);
        std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(pivot)]);
        for (int r = c + 1; r < n; ++r) {
            const double k = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] /
                             a[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
            for (int j = c; j < n; ++j)
                a[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] -=
                    k * a[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)];
            b[static_cast<std::size_t>(r)] -= k * b[static_cast<std::size_t>(c)];
        }
    }
    for (int r = n - 1; r >= 0; --r) {
        double s = b[static_cast<std::size_t>(r)];
        for (int j = r + 1; j < n; ++j)
            s -= a[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(j)];
        x[static_cast<std::size_t>(r)] = s / a[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)];
    }
    return true;
}

// One way's offsets (canvas pixels, to add to a viewed point) fitted to weighted samples.
struct OneWay {
    std::array<std::array<double, PageBend::Terms>, PageBend::Terms> normal{};
    std::array<double, PageBend::Terms> right{};
    double weights = 0;
    int samples = 0;
    void Add(const std::array<double, PageBend::Terms>& m, double offset, double weight) {
        for (std::size_t i = 0; i < m.size(); ++i) {
            for (std::size_t j = 0; j < m.size(); ++j) normal[i][j] += weight * m[i] * m[j];
            right[i] += weight * m[i] * offset;
        }
        squares += weight * offset * offset;
        weights += weight;
        ++samples;
    }
    // A cubic from many boxes; from fewer, a quadratic, or a plane: a grid's empty corner is not
    // left to a cubic's whims.
    std::optional<std::array<double, PageBend::Terms>> Fit() const {
        const int boxes = samples - CornerMarkCount;
        const int terms = boxes >= 60 ? 10 : boxes >= 25 ? 6 : 3;
        std::array<double, PageBend::Terms> x{};
        if (!SolveRidge(normal, right, Ridge * weights, terms, x)) return std::nullopt;
        return x;
    }
    // Root mean square of the samples' offsets left over by these terms.
    double Misfit(const std::array<double, PageBend::Terms>& x) const {
        // sum w (m.x - o)^2 = x'Nx - 2 x'r + sum w o^2
        double xnx = 0, xr = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            xr += x[i] * right[i];
            for (std::size_t j = 0; j < x.size(); ++j) xnx += x[i] * normal[i][j] * x[j];
        }
        return std::sqrt(std::max(0.0, (xnx - 2 * xr + squares) / weights));
    }
    double squares = 0;
};

// A filled box's blob as the view puts it on the canvas: its centre, and how far it spans each way.
struct ViewedBlob {
    PlanePoint at;
    double across = 0, down = 0;
};

struct BoxCentre {
    PlanePoint at;
    double width = 0, height = 0;          // the box's
    double cellWidth = 0, cellHeight = 0;  // its grid's pitch
};

}  // namespace

PlanePoint PageBend::Offset(PlanePoint viewed) const {
    if (!bent) return {0, 0};
    const auto m = Monomials(viewed);
    return {Dot(across, m), Dot(down, m)};
}

PlanePoint PageBend::Apply(PlanePoint viewed) const {
    const PlanePoint o = Offset(viewed);
    return {viewed.x + o.x, viewed.y + o.y};
}

PlanePoint PageBend::Undo(PlanePoint canvas) const {
    if (!bent) return canvas;
    // The offsets change slowly across the page: a few steps settle the point well under a pixel's
    // hundredth.
    PlanePoint q = canvas;
    for (int i = 0; i < 4; ++i) {
        const PlanePoint o = Offset(q);
        q = {canvas.x - o.x, canvas.y - o.y};
    }
    return q;
}

std::optional<PageBend> FitPageBend(const PlacedFrame& placed, const ReducedPicture& reduced) {
    const std::optional<ProjectiveTransform> toPicture = placed.pictureToCanvas.Inverse();
    if (!toPicture || reduced.width < 3 || reduced.height < 3) return std::nullopt;
    const FormFrame& frame = placed.frame;
    const GridForm& answer = frame.layout.answer;
    std::vector<BoxCentre> boxes;
    ForEachBoxOfGrid(frame, [&](const GridForm& grid, const CanvasArea& b) {
        boxes.push_back({{(b.left + b.right) / 2, (b.top + b.bottom) / 2},
                         b.Width(),
                         b.Height(),
                         static_cast<double>(grid.located.columnWidth),
                         static_cast<double>(grid.located.rowHeight)});
    });

    // The part of the picture the grids lie on.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const GridForm* grid : {&frame.layout.number, &answer}) {
        const CanvasArea a = grid->PrintedArea();
        for (const PlanePoint corner : {PlanePoint{a.left, a.top}, PlanePoint{a.right, a.top},
                                        PlanePoint{a.right, a.bottom}, PlanePoint{a.left, a.bottom}}) {
            const PlanePoint p = toPicture->Apply(corner);
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
    }
    const int f = reduced.factor;
    const int margin = 4;
    const int x0 = ClampedCoordinate(left / f - margin, reduced.width),
              x1 = ClampedCoordinate(right / f + margin, reduced.width);
    const int y0 = ClampedCoordinate(top / f - margin, reduced.height),
              y1 = ClampedCoordinate(bottom / f + margin, reduced.height);
    if (x1 - x0 < 3 || y1 - y0 < 3) return std::nullopt;
    const ReducedPicture window = LightestWindow(reduced, x0, y0, x1, y1);

    // The filled boxes: solid blobs of about a box's area where the page is, judged against the paper
    // in blocks of a few boxes.
    const PicturePlacement& page = frame.layout.placement;
    const double scale = ScaleAt(*toPicture, {page.x + page.width / 2.0, page.y + page.height / 2.0});
    const double boxArea = answer.boxWidth * answer.boxHeight * scale * scale / (static_cast<double>(f) * f);
    if (!(boxArea >= 4)) return std::nullopt;
    const int block = std::max(4, static_cast<int>(std::ceil(3 * answer.located.columnWidth * scale / f)));
    const std::vector<MarkCandidate> found =
        FindSolidBlobs(DarkAgainstLocalPaper(window, block, FilledShareOfLocalPaper), window.width,
                       window.height, f, std::max(3.0, boxArea / 3), boxArea * 2);
    std::vector<ViewedBlob> blobs;
    for (const MarkCandidate& c : found) {
        const PlanePoint centre{c.centre.x + x0 * f, c.centre.y + y0 * f};
        const PlanePoint at = placed.pictureToCanvas.Apply(centre);
        // The blob's spread carried onto the canvas: a solid l x b rectangle spreads l^2/12 along its length.
        const AffineTransform local = placed.pictureToCanvas.LocalAffine(centre);
        const double ca = std::cos(c.lengthAngle), sa = std::sin(c.lengthAngle);
        const double l2 = c.length * c.length, b2 = c.breadth * c.breadth;
        const double sxx = l2 * ca * ca + b2 * sa * sa, syy = l2 * sa * sa + b2 * ca * ca,
                     sxy = (l2 - b2) * ca * sa;
        const double across = std::sqrt(
            std::max(0.0, local.a * local.a * sxx + 2 * local.a * local.b * sxy + local.b * local.b * syy));
        const double down = std::sqrt(
            std::max(0.0, local.d * local.d * sxx + 2 * local.d * local.e * sxy + local.e * local.e * syy));
        blobs.push_back({at, across, down});
    }

    PageBend bend;
    std::array<PlanePoint, CornerMarkCount> marks;
    for (int m = 0; m < CornerMarkCount; ++m) {
        const CanvasArea& a = frame.marks[static_cast<std::size_t>(m)];
        marks[static_cast<std::size_t>(m)] = {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    }
    // Matched to the nearest box as the bend so far has it, fitted, and again: the first match is the
    // view's alone, whose misplacement is what the bend is for.
    for (const double reach : MatchReach) {
        OneWay x, y;
        for (const PlanePoint& mark : marks) {
            x.Add(Monomials(mark), 0, MarkWeight);
            y.Add(Monomials(mark), 0, MarkWeight);
        }
        for (const ViewedBlob& blob : blobs) {
            const PlanePoint now = bend.Apply(blob.at);
            const BoxCentre* nearest = nullptr;
            double nearestDistance = 1e300;
            for (const BoxCentre& box : boxes) {
                const double dx = (now.x - box.at.x) / box.cellWidth,
                             dy = (now.y - box.at.y) / box.cellHeight;
                if (std::abs(dx) > reach || std::abs(dy) > reach) continue;
                const double d = dx * dx + dy * dy;
                if (d < nearestDistance) nearestDistance = d, nearest = &box;
            }
            if (!nearest) continue;
            // Not the box's size: two boxes filled side by side, ink run over the box.
            if (blob.across > 1.4 * nearest->width || blob.down > 1.4 * nearest->height) continue;
            const auto m = Monomials(blob.at);
            if (blob.across >= MinSpanShare * nearest->width) x.Add(m, nearest->at.x - blob.at.x, 1);
            if (blob.down >= MinSpanShare * nearest->height) y.Add(m, nearest->at.y - blob.at.y, 1);
        }
        if (x.samples < CornerMarkCount + MinPlacedBoxes || y.samples < CornerMarkCount + MinPlacedBoxes)
            return std::nullopt;
        const auto across = x.Fit(), down = y.Fit();
        if (!across || !down) return std::nullopt;
        if (reach == MatchReach.back()) {
            const std::array<double, PageBend::Terms> none{};
            const double before = std::hypot(x.Misfit(none), y.Misfit(none));
            const double after = std::hypot(x.Misfit(*across), y.Misfit(*down));
            if (!(after < MinBetterShare * before)) return std::nullopt;
        }
        bend = PageBend{.bent = true, .across = *across, .down = *down};
    }
    // Over the grids, the bend must stay a page's: well within a cell.
    for (const BoxCentre& box : boxes) {
        const PlanePoint o = bend.Offset(box.at);
        if (std::abs(o.x) > MaxBendShare * box.cellWidth || std::abs(o.y) > MaxBendShare * box.cellHeight)
            return std::nullopt;
    }
    return bend;
}

}  // namespace marksheet
