// Canvas colours made from channels, taken apart, and mixed over a background where not opaque.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/Canvas.h"

namespace marksheet {

/// A canvas colour (0x00BBGGRR) from its red, green and blue channels (each 0..255).
constexpr CanvasColour PackColour(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<CanvasColour>(red | (green << 8) | (blue << 16));
}
constexpr std::uint32_t RedOf(CanvasColour c) {
    return static_cast<std::uint32_t>(c) & 0xFF;
}
constexpr std::uint32_t GreenOf(CanvasColour c) {
    return (static_cast<std::uint32_t>(c) >> 8) & 0xFF;
}
constexpr std::uint32_t BlueOf(CanvasColour c) {
    return (static_cast<std::uint32_t>(c) >> 16) & 0xFF;
}

/// One channel of a pixel that is not fully opaque, mixed with the background's channel: the
/// whole-number part of a*c + (1 - a)*b, limited to 0..255, with a = alpha * f and f = 1/255 rounded to
/// single precision. Everything is computed in single precision, the precision of f.
inline std::uint32_t MixChannel(std::uint32_t channel, std::uint32_t backgroundChannel, float a) {
    const float own = a * static_cast<float>(channel);
    const float behind = (1.0f - a) * static_cast<float>(backgroundChannel);
    const float mixed = own + behind;
    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(mixed), 0, 255));
}

/// A pixel with alpha (0 transparent .. 255 opaque) as shown over the background.
inline CanvasColour OverBackground(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                                   std::uint32_t alpha, CanvasColour background) {
    if (alpha == 255) return PackColour(red, green, blue);
    const float a = static_cast<float>(alpha) * (1.0f / 255.0f);
    return PackColour(MixChannel(red, RedOf(background), a), MixChannel(green, GreenOf(background), a),
                      MixChannel(blue, BlueOf(background), a));
}

}  // namespace marksheet
