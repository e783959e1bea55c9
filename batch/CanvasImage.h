// A canvas snapshot (400 x 500 colours, row by row), or a straightened view, as a Qt image: for the annotated
// PNG, the review window and the feedback pages alike.
#pragma once

#include <QImage>
#include <vector>

#include "base/Canvas.h"
#include "prepare/StraightView.h"

namespace marksheet {

/// The snapshot as an RGB32 image; `pixels` must hold CanvasWidth x CanvasHeight colours.
QImage CanvasImage(const std::vector<CanvasColour>& pixels);

/// A straightened view as an RGB32 image of its own size.
QImage StraightViewImage(const StraightView& view);

/// A sheet as read, for a person: for a sheet read prepared (`view` given and not empty) the candidate's
/// own page straightened, with what the readers drew on `canvas` (grids, samples, the boxes taken for
/// marks) carried over it (drawn into `*view`); for a sheet read plain (no view, or an empty one), the
/// canvas, which already shows the picture upright. `canvas`: 400 x 500 colours.
QImage SheetAsRead(const std::vector<CanvasColour>& canvas, StraightView* view);

}  // namespace marksheet
