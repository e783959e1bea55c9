// ICO and CUR pictures through Qt's image reader.
#include "picture/Decoders.h"
#include "picture/QtImageDecoder.h"

namespace marksheet {

std::optional<DecodeProblem> DecodeIconRows(std::span<const std::uint8_t> bytes, PictureFormat format,
                                          CanvasColour background, PictureRows& rows) {
    if (format != PictureFormat::Ico && format != PictureFormat::Cur) return DecodeProblem::UnknownFormat;
    return DecodeWithQt(bytes, {}, format == PictureFormat::Ico ? "ico" : "cur", background, rows);
}

}  // namespace marksheet
