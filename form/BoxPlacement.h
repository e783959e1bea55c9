// Where a printed box goes inside its cell: the largest box that still reads in its own cell however
// the scan drifts, judged against the readers' sample lattice and their dotted overlay.
#pragma once

#include "form/FormLayout.h"

namespace marksheet {

/// Least space between a printed box and the edge of its cell box, in canvas pixels.
inline constexpr double BoxSpare = 2;

/// One box across or down a cell: its offset from the cell's edge, its size, and how far it may
/// drift both ways and still read in its own cell (negative when it never reads).
struct BoxPlace {
    double offset = 0, size = 0, tolerance = -1;
};

/// Places a box in a cell of this pitch for the darkening g of the canvas shrink, aiming for a
/// tolerance of `needed`. Strict (across): not one sample may fall into a neighbouring cell; otherwise
/// (down) the box's row must still win.
BoxPlace PlaceBox(int pitch, double g, double needed, bool strict);

/// Places the boxes of a grid whose located cells are set: across for 1% scale over the grid's width
/// plus the mark-to-grid offset, down likewise; sets the grid's box offsets, sizes and tolerances.
void PlaceBoxes(GridForm& grid, double gx, double gy, int markToGridX, int markToGridY);

}  // namespace marksheet
