// The frame a prepared sheet is read in: the form's layout for the picture's page, with the places
// and sizes of its four printed corner marks in canvas pixels.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "form/FormLayout.h"
#include "recognition/SheetReading.h"

namespace marksheet {

/// The four printed corner marks, one for each GridCorner the readers look for.
inline constexpr int CornerMarkCount = 4;

/// The form as the readers expect it on the canvas for one page size: the layout the form tool
/// prints for that page, and each corner mark's area taken from it.
struct FormFrame {
    FormLayout layout;
    /// Picture pixels per canvas pixel when the page fills the frame (the canvas's own shrink).
    double picturePerCanvas = 1;
    /// Each mark's printed area in canvas coordinates, indexed by GridCorner.
    std::array<CanvasArea, CornerMarkCount> marks;

    const CanvasArea& Mark(GridCorner m) const { return marks[static_cast<int>(m)]; }
    /// Picture pixels per millimetre of the page, as the frame assumes the page was scanned.
    double PicturePerMillimetre() const { return layout.CanvasPerMillimetre() * picturePerCanvas; }
};

/// The frame for a picture of a whole page: the page is taken to be A4 or Letter when its shape
/// is that of one (within 2%), laid out as the form tool prints it at the nearest multiple of 25 dpi;
/// otherwise a page of the picture's own size as wide as A4. picturePerCanvas is the picture's own.
/// nullopt when the form tool can lay no form out on such a page.
std::optional<FormFrame> FrameForPage(int pictureWidth, int pictureHeight);

/// The same for an explicit paper (the form tool's own description of it).
std::optional<FormFrame> FrameForPaper(const FormPaper& paper);

/// The other frames a picture may show when its marks do not lie as FrameForPage's frame has them:
/// an A4 and a Letter form, each taken to fill as much of the picture as the page's shape allows
/// (a scan bed larger than the page, a scan turned within a larger picture, a picture scaled as a
/// whole to a resolution no form was printed at). Laid out as the form tool prints them at 300 dpi:
/// every resolution but a few lays the marks out alike.
std::vector<FormFrame> OtherFramesForPage(int pictureWidth, int pictureHeight);

}  // namespace marksheet
