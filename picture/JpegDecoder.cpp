// JPEG pictures through libjpeg, read from memory one scanline at a time.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/Colour.h"
#include "picture/Decoders.h"

// jpeglib.h needs size_t and FILE declared before it, and jerror.h (the message codes we tell apart)
// comes after it; clang-format must not reorder these.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace marksheet {

namespace {

static_assert(std::endian::native == std::endian::little && sizeof(CanvasColour) == 4,
              "colour JPEG rows are decoded as RGBX straight into CanvasColour values");

// libjpeg's default error handler prints and ends the process; ours goes back to the decoder's
// setjmp point with the reason, and keeps every message off stderr.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    DecodeProblem reason;
};

JpegErrorManager& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<JpegErrorManager*>(info->err);
}

DecodeProblem ReasonFor(int messageCode) {
    switch (messageCode) {
        case JERR_INPUT_EMPTY:
        case JERR_INPUT_EOF:
        case JERR_NO_IMAGE:
            return DecodeProblem::Truncated;
        case JERR_BAD_PRECISION:  // 12-bit and other sample precisions
        case JERR_NOT_COMPILED:
        case JERR_ARITH_NOTIMPL:
        case JERR_NO_ARITH_TABLE:
            return DecodeProblem::UnsupportedVariant;
        case JERR_BAD_J_COLORSPACE:
        case JERR_CONVERSION_NOTIMPL:
            return DecodeProblem::UnsupportedColourSpace;
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
            return DecodeProblem::TooLarge;
        default:
            return DecodeProblem::Corrupt;
    }
}

[[noreturn]] void LeaveOnError(j_common_ptr info) {
    JpegErrorManager& errors = ErrorsOf(info);
    // A header cut short makes the memory source insert an end marker and warn first; the error
    // that follows ("no SOS marker" and the like) is then really the truncation.
    if (errors.reason != DecodeProblem::Truncated) errors.reason = ReasonFor(info->err->msg_code);
    std::longjmp(errors.jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    // level -1 is a warning about damaged data. A stream that breaks off only earns a warning from
    // libjpeg (it pads the rest with grey); for us a picture that breaks off is no picture, so we
    // stop at once rather than decode padding. Other corrupt-data warnings still decode.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        ErrorsOf(info).reason = DecodeProblem::Truncated;
        std::longjmp(ErrorsOf(info).jump, 1);
    }
}

void Silent(j_common_ptr) {}

// Frees libjpeg's decompressor whatever way the decoder leaves.
struct DecompressGuard {
    jpeg_decompress_struct* info;
    ~DecompressGuard() { jpeg_destroy_decompress(info); }
};

// The part of decoding that libjpeg may leave by longjmp. Nothing here has a destructor, so the jump
// skips nothing; everything with a lifetime (the pixels, the guard) belongs to the caller.
// Returns false with errors.reason set on failure.
bool ReadScanlines(jpeg_decompress_struct& info, JpegErrorManager& errors,
                   std::span<const std::uint8_t> bytes, PictureRows& rows) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = JpegWorkingMemory;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);

    if (!PictureSizeAllowed(info.image_width, info.image_height)) {
        errors.reason = DecodeProblem::TooLarge;
        return false;
    }
    if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
    } else if (info.num_components == 3 &&
               (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        // Four bytes a pixel, red first: on a little-endian machine that is a CanvasColour but for
        // the top byte, which libjpeg-turbo leaves undefined and we clear (unless the rows go to a
        // shrink, which never looks at it). libjpeg then writes
        // straight into the picture's rows, with no copy or repacking of ours.
        info.out_color_space = JCS_EXT_RGBX;
    } else {
        errors.reason = DecodeProblem::UnsupportedColourSpace;
        return false;
    }

    // libjpeg makes a half-size picture from the coded blocks directly, at about two thirds of the
    // whole decode's cost; or only a part of the picture, its rows above the part decoded no further
    // than their coded values and its rows below not at all.
    const int imageWidth = static_cast<int>(info.image_width), imageHeight = static_cast<int>(info.image_height);
    std::optional<PicturePart> part;
    if (rows.SmallerBy(imageWidth, imageHeight) == 2) {
        info.scale_num = 1;
        info.scale_denom = 2;
    } else {
        part = rows.WantedPart(imageWidth, imageHeight);
        if (part && !(0 <= part->left && part->left < part->right && part->right <= imageWidth &&
                      0 <= part->top && part->top < part->bottom && part->bottom <= imageHeight))
            part.reset();
    }
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const int channels = info.output_components;
    rows.Begin(width, height);
    // The columns decoded, from `left`: libjpeg widens a crop to whole blocks.
    int left = 0, columns = width, bottom = height;
    if (part) {
        // A crop's outermost columns lack their neighbours' colour, which libjpeg's smoothing of colour
        // between samples takes in: the crop is made wider by as much, and those columns left out of
        // the part said to be decoded.
        constexpr int ColourReach = 2;
        const int wideLeft = std::max(0, part->left - ColourReach);
        const int wideRight = std::min(imageWidth, part->right + ColourReach);
        auto from = static_cast<JDIMENSION>(wideLeft), count = static_cast<JDIMENSION>(wideRight - wideLeft);
        jpeg_crop_scanline(&info, &from, &count);
        left = static_cast<int>(from), columns = static_cast<int>(count), bottom = part->bottom;
        const int right = left + columns;
        rows.DecodedPart({left > 0 ? left + ColourReach : 0, part->top,
                          right < imageWidth ? right - ColourReach : imageWidth, bottom});
        if (part->top > 0 && jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(part->top)) !=
                                 static_cast<JDIMENSION>(part->top)) {
            errors.reason = DecodeProblem::Truncated;
            return false;
        }
    }
    const bool clearTopByte = rows.KeepsTopByte();
    // A grey picture comes one byte a pixel through a row buffer from libjpeg's pool, freed with
    // the decompressor; a colour picture needs none.
    JSAMPARRAY greyRow = channels == 1
                             ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                         static_cast<JDIMENSION>(width), 1)
                             : nullptr;
    while (static_cast<int>(info.output_scanline) < bottom) {
        const int y = static_cast<int>(info.output_scanline);
        CanvasColour* out = rows.RowBuffer(y) + left;
        JSAMPROW target = channels == 1 ? greyRow[0] : reinterpret_cast<JSAMPROW>(out);
        if (jpeg_read_scanlines(&info, &target, 1) != 1) {
            errors.reason = DecodeProblem::Truncated;
            return false;
        }
        if (channels == 1) {
            const JSAMPLE* in = greyRow[0];
            for (int x = 0; x < columns; ++x) out[x] = PackColour(in[x], in[x], in[x]);
        } else if (clearTopByte) {
            for (int x = 0; x < columns; ++x) out[x] &= 0x00FFFFFF;
        }
        rows.RowDone(y);
    }
    // A part ends before the picture does: the rest is left undecoded.
    if (part)
        jpeg_abort_decompress(&info);
    else
        jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

std::optional<DecodeProblem> DecodeJpegRows(std::span<const std::uint8_t> bytes, PictureRows& rows) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = LeaveOnError;
    errors.base.emit_message = OnMessage;
    errors.base.output_message = Silent;
    errors.reason = DecodeProblem::Corrupt;
    DecompressGuard guard{&info};
    if (!ReadScanlines(info, errors, bytes, rows)) return errors.reason;
    return std::nullopt;
}

}  // namespace marksheet
