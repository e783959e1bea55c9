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

}  // namespace marksheet
