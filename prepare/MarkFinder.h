// Finding the form's four printed corner marks on a full-size picture, whatever its resolution,
// within a turn of a few degrees or a half turn, a scale of a few percent and a shift of some
// millimetres.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "prepare/FormFrame.h"
#include "picture/Picture.h"
#include "prepare/ReducedPicture.h"
#include "prepare/SheetTransform.h"

namespace marksheet {

/// How far a sheet may lie from the form's frame and still have its marks found.
struct MarkSearchLimits {
    double maxTurnDegrees = 6;  ///< either way, also around a half turn
    double minScale = 0.88;     ///< printed size against the form's
    double maxScale = 1.07;
    double placeToleranceMm = 4;  ///< how far a mark may lie from where the other two put it
    double maxShiftMm = 20;       ///< how far the form's centre may lie from the picture's
};

/// A solid dark blob that could be a printed mark: its centre and the sides of the solid rectangle
/// with the same area spread, in picture pixels (length >= breadth).
struct MarkCandidate {
    PlanePoint centre;
    double length = 0, breadth = 0;
    double lengthAngle = 0;  ///< the direction of the length (radians, -pi/2..pi/2, y down)
};

/// The marks found: each mark's centre in the picture, indexed by GridCorner. One mark may be
/// missing when the others put it (partly) off the picture: a sheet shifted against the scanner
/// past its printed rim.
struct FoundMarks {
    std::array<PlanePoint, CornerMarkCount> centres;
    std::array<MarkCandidate, CornerMarkCount> marks;
    std::array<bool, CornerMarkCount> found{};
    int Count() const { return found[0] + found[1] + found[2] + found[3]; }
};

/// The solid, nearly rectangular blobs of set pixels (1) of a reduced picture's mask, 8-connected, with
/// areas (reduced pixels) from minArea to maxArea and not touching the edge, in picture pixels (factor
/// picture pixels a reduced pixel).
std::vector<MarkCandidate> FindSolidBlobs(const std::vector<std::uint8_t>& mask, int width, int height, int factor,
                                          double minArea, double maxArea);

/// Mends the marks in a mask of dark pixels (1): light gaps up to 1.2 mm wide across dark areas closed,
/// then specks and hairs under 0.3 mm opened away, reducedPerMm the mask's pixels per millimetre of the
/// page. A mark crossed by a printer's low-ink streak or dusted with toner is a solid square again.
void MendMarks(std::vector<std::uint8_t>& mask, int width, int height, double reducedPerMm);

/// The solid, nearly rectangular dark blobs of a picture whose size could be one of the frame's
/// marks at a scale within the limits. mendStreaks: first close light streaks across dark areas and
/// open away specks and hairs on their edges (a mark crossed by a printer's low-ink streak or dusted
/// with toner is still a solid square).
std::vector<MarkCandidate> FindMarkCandidates(const ReducedPicture& picture, const FormFrame& frame,
                                              const MarkSearchLimits& limits = {}, bool mendStreaks = false);
/// The same for any of several frames at once: blobs of a size one of them could have.
std::vector<MarkCandidate> FindMarkCandidates(const ReducedPicture& picture, std::span<const FormFrame> frames,
                                              const MarkSearchLimits& limits = {}, bool mendStreaks = false);

/// The four marks: the one set of candidates, each of its mark's size, that lie against each other
/// as the form places them (up to a turn, a scale and a shift within the limits). Three suffice
/// when the fourth would lie off the picture. nullopt when no such set exists: a mark missing, torn
/// or covered on the page, or the sheet not the form.
std::optional<FoundMarks> FindCornerMarks(const ReducedPicture& picture, const FormFrame& frame,
                                          const MarkSearchLimits& limits = {});
/// The same among candidates already found on a picture of the given size.
std::optional<FoundMarks> FindCornerMarks(const std::vector<MarkCandidate>& candidates, int pictureWidth,
                                          int pictureHeight, const FormFrame& frame,
                                          const MarkSearchLimits& limits = {});
/// The same on a full-size picture, reduced for the frame first.
std::optional<FoundMarks> FindCornerMarks(const Picture& picture, const FormFrame& frame,
                                          const MarkSearchLimits& limits = {});

}  // namespace marksheet
