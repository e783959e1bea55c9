// The canvas every layer shares: its size and the colour of one of its pixels.
#pragma once

#include <cstdint>

namespace marksheet {

/// Colour of one canvas pixel: red in the lowest byte, then green, then blue; top byte zero.
using CanvasColour = std::int32_t;

/// What ReadPixel returns where no pixel could be read (outside the canvas).
inline constexpr CanvasColour NoPixelColour = -1;  // 0xFFFFFFFF

/// Canvas size in pixels.
inline constexpr int CanvasWidth = 400;
inline constexpr int CanvasHeight = 500;

}  // namespace marksheet
