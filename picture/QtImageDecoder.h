// The part of the BMP, GIF, ICO and CUR decoders that Qt's image reader does, after each format's own
// checks: the picture read by the format our detection named, and handed out row by row.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <span>

#include "picture/Picture.h"

namespace marksheet {

/// Reads bytes (or `patched` when it is not empty) as the Qt format `name` ("bmp", "gif", "ico", "cur").
std::optional<DecodeProblem> DecodeWithQt(std::span<const std::uint8_t> bytes, const QByteArray& patched,
                                        const char* name, CanvasColour background, PictureRows& rows);

inline std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
inline std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace marksheet
