// One decoder per picture format, behind DecodePictureRows; each gives its rows to a PictureRows.
#pragma once

#include <optional>
#include <span>

#include "picture/Picture.h"

namespace marksheet {

std::optional<DecodeProblem> DecodeJpegRows(std::span<const std::uint8_t> bytes, PictureRows& rows);
std::optional<DecodeProblem> DecodePngRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                         PictureRows& rows);
std::optional<DecodeProblem> DecodePcxRows(std::span<const std::uint8_t> bytes, PictureRows& rows);
std::optional<DecodeProblem> DecodeBmpRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                         PictureRows& rows);
std::optional<DecodeProblem> DecodeGifRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                         PictureRows& rows);
/// HEIC and HEIF through libheif, turned and mirrored as the file says.
std::optional<DecodeProblem> DecodeHeifRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                          PictureRows& rows);
std::optional<DecodeProblem> DecodeWebpRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                          PictureRows& rows);
/// Hands out a whole decoded RGBA picture (four bytes a pixel, `stride` bytes a row) as rows, shown
/// over the background where not opaque. `rgba` may be the rows' own whole buffer.
void GiveRgbaRows(const std::uint8_t* rgba, std::size_t stride, int width, int height,
                  CanvasColour background, PictureRows& rows);
/// ICO and CUR pictures (format Ico or Cur).
std::optional<DecodeProblem> DecodeIconRows(std::span<const std::uint8_t> bytes, PictureFormat format,
                                          CanvasColour background, PictureRows& rows);

}  // namespace marksheet
