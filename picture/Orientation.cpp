// The EXIF Orientation of a JPEG, read by walking its markers and the TIFF structure inside APP1, and
// the stored picture turned upright.
#include "picture/Orientation.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/CpuFeatures.h"
#include "picture/PictureLimits.h"

namespace marksheet {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;
constexpr std::uint16_t LongType = 4;

// Reads a TIFF structure's numbers in the byte order its header names, within its own bytes only.
class TiffBytes {
public:
    explicit TiffBytes(std::span<const std::uint8_t> b, bool bigEndian) : bytes(b), bigEndian(bigEndian) {}
    std::optional<std::uint32_t> U16(std::size_t at) const { return Read(at, 2); }
    std::optional<std::uint32_t> U32(std::size_t at) const { return Read(at, 4); }

private:
    std::optional<std::uint32_t> Read(std::size_t at, std::size_t size) const {
        if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t byte = bytes[at + (bigEndian ? i : size - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
    std::span<const std::uint8_t> bytes;
    bool bigEndian;
};

// The Orientation entry of IFD0 of the TIFF structure an EXIF block holds.
std::optional<PictureOrientation> TiffOrientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return std::nullopt;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return std::nullopt;
    const TiffBytes b(tiff, bigEndian);
    if (b.U16(2) != 42u) return std::nullopt;
    const std::optional<std::uint32_t> ifd = b.U32(4);
    const std::optional<std::uint32_t> entries = ifd ? b.U16(*ifd) : std::nullopt;
    if (!entries) return std::nullopt;
    // Each entry is read only if all its twelve bytes are there; a count running past the end stops.
    for (std::uint32_t i = 0; i < *entries; ++i) {
        const std::size_t entry = std::size_t{*ifd} + 2 + std::size_t{12} * i;
        const std::optional<std::uint32_t> tag = b.U16(entry), type = b.U16(entry + 2),
                                           count = b.U32(entry + 4);
        if (!tag || !type || !count || !b.U32(entry + 8)) return std::nullopt;
        if (*tag != OrientationTag) continue;
        if (*count != 1) return std::nullopt;
        const std::optional<std::uint32_t> value = *type == ShortType  ? b.U16(entry + 8)
                                                   : *type == LongType ? b.U32(entry + 8)
                                                                       : std::nullopt;
        if (!value || *value < 1 || *value > 8) return std::nullopt;
        return static_cast<PictureOrientation>(*value);
    }
    return std::nullopt;
}

// A quarter turn reads each stored row a cache line at a time for each band of upright rows: with
// pages of 4 kB a 12 MP photo's stored rows lie on a different page each, and nearly every read
// missed the address cache. The stored picture is therefore taken on large pages (2 MB) where the
// system gives them on request, which also spares most of the page faults of filling it.
constexpr std::size_t LargePage = std::size_t{2} << 20;

// The large stored picture a thread last let go of, kept for its next picture: memory fresh from the
// system comes cleared, which cost a photo's reading nearly as much as turning it. One a thread, of at
// most MaxKeptTurnBytes, freed with the thread.
struct KeptPicture {
    void* memory = nullptr;
    std::size_t bytes = 0;
    ~KeptPicture() { std::free(memory); }
};
thread_local KeptPicture kept;

// Pictures under this many bytes are taken and freed as any memory; larger ones on large pages.
constexpr std::size_t LeastLargePicture = 4 * LargePage;

// A stored picture's memory, not cleared, and its size when it is a large one (else 0).
std::pair<CanvasColour*, std::size_t> TakeStoredPicture(std::size_t pixels) {
    const std::size_t needed = std::max<std::size_t>(pixels, 1) * sizeof(CanvasColour);
    // A small picture is not worth a large page's rounding.
    if (needed < LeastLargePicture) {
        void* memory = std::malloc(needed);
        if (!memory) throw std::bad_alloc();
        return {static_cast<CanvasColour*>(memory), 0};
    }
    const std::size_t bytes = (needed + LargePage - 1) / LargePage * LargePage;
    if (kept.memory && kept.bytes >= bytes)
        return {static_cast<CanvasColour*>(std::exchange(kept.memory, nullptr)), kept.bytes};
    std::free(std::exchange(kept.memory, nullptr));
    void* memory = std::aligned_alloc(LargePage, bytes);
    if (!memory) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);  // only advice: without large pages the picture is the same
#endif
    return {static_cast<CanvasColour*>(memory), bytes};
}

// Upright rows a quarter turn gathers together (see UprightRows::Finish).
constexpr int TurnBandRows = 16;

// A band's pixels at upright x from `from` to `to`, pixel by pixel: the `count` pixels of each x's run of
// the stored picture, run(x) = stored + first + x step, walked `along` a pixel. band: rows of width pixels.
void GatherBandPlain(const CanvasColour* stored, std::ptrdiff_t first, std::ptrdiff_t step,
                     std::ptrdiff_t along, std::size_t from, std::size_t to, std::size_t width, int count,
                     CanvasColour* band) {
    for (std::size_t x = from; x < to; ++x) {
        // Each x's run worked out afresh: a pointer stepped past the stored picture's start is not one
        // C++ allows even unused.
        const CanvasColour* run = stored + first + static_cast<std::ptrdiff_t>(x) * step;
        for (int i = 0; i < count; ++i) band[static_cast<std::size_t>(i) * width + x] = run[i * along];
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARKSHEET_AVX2_TURN 1
// A band of TurnBandRows (16) upright rows of a quarter turn, eight upright pixels by eight rows at a time:
// for each upright x the band's 16 pixels are a run of the stored picture (forward when along is 1, backward
// when -1), run(x) = stored + first + x step; eight runs are loaded side by side and turned about their
// diagonal in registers, then stored as eight pieces of band rows. band: 16 rows of width pixels, of
// which those at x from `from` to `to` are gathered.
__attribute__((target("avx2"))) void GatherBandAvx2(const CanvasColour* stored, std::ptrdiff_t first,
                                                    std::ptrdiff_t step, std::ptrdiff_t along,
                                                    std::size_t from, std::size_t to, std::size_t width,
                                                    CanvasColour* band) {
    const __m256i backward = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    static_assert(TurnBandRows == 16, "two registers' worth of rows");
    std::size_t x = from;
    for (; x + 8 <= to; x += 8)
        for (std::ptrdiff_t half = 0; half < 2; ++half) {
            __m256i r[8];
            for (std::size_t k = 0; k < 8; ++k) {
                // The run's pixels 8 half .. 8 half + 7, in the band's order.
                const CanvasColour* from =
                    stored + first + static_cast<std::ptrdiff_t>(x + k) * step + 8 * half * along;
                r[k] = along == 1
                           ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))
                           : _mm256_permutevar8x32_epi32(
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from - 7)), backward);
            }
            const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
            const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
            const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
            const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
            const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
            const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
            const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
            const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
            const __m256i rows[8] = {
                _mm256_permute2x128_si256(u0, u4, 0x20), _mm256_permute2x128_si256(u1, u5, 0x20),
                _mm256_permute2x128_si256(u2, u6, 0x20), _mm256_permute2x128_si256(u3, u7, 0x20),
                _mm256_permute2x128_si256(u0, u4, 0x31), _mm256_permute2x128_si256(u1, u5, 0x31),
                _mm256_permute2x128_si256(u2, u6, 0x31), _mm256_permute2x128_si256(u3, u7, 0x31)};
            for (std::size_t i = 0; i < 8; ++i)
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(band + (8 * static_cast<std::size_t>(half) + i) * width + x),
                    rows[i]);
        }
    GatherBandPlain(stored, first, step, along, x, to, width, TurnBandRows, band);
}
#endif

// The picture's upright size and where upright pixel (x, y) lies in the stored picture.
bool Transposes(PictureOrientation o) {
    return o >= 5;
}

// The part of a stored picture (storedWidth x storedHeight) that holds a part of the upright picture:
// each orientation carries a part onto a part, found from two of its corners.
PicturePart StoredPart(PictureOrientation o, const PicturePart& upright, int storedWidth, int storedHeight) {
    // Where upright pixel (x, y) lies in the stored picture.
    const auto stored = [o, w = storedWidth, h = storedHeight](int x, int y) -> std::pair<int, int> {
        switch (o) {
            case 2: return {w - 1 - x, y};
            case 3: return {w - 1 - x, h - 1 - y};
            case 4: return {x, h - 1 - y};
            case 5: return {y, x};
            case 6: return {y, h - 1 - x};
            case 7: return {w - 1 - y, h - 1 - x};
            case 8: return {w - 1 - y, x};
            default: return {x, y};
        }
    };
    const auto [x0, y0] = stored(upright.left, upright.top);
    const auto [x1, y1] = stored(upright.right - 1, upright.bottom - 1);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
}

}  // namespace

PictureOrientation JpegExifOrientation(std::span<const std::uint8_t> jpeg) {
    constexpr std::uint8_t StartOfScan = 0xDA, EndOfImage = 0xD9, App1 = 0xE1;
    static constexpr std::uint8_t ExifName[] = {'E', 'x', 'i', 'f', 0, 0};
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return UprightOrientation;
    std::size_t at = 2;
    // The segments before the first scan; the EXIF block is among them or absent.
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return UprightOrientation;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == StartOfScan || marker == EndOfImage) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (length < 2 || length > jpeg.size() - at - 2) break;
        const std::span<const std::uint8_t> data = jpeg.subspan(at + 4, length - 2);
        if (marker == App1 && data.size() >= sizeof ExifName &&
            std::equal(std::begin(ExifName), std::end(ExifName), data.begin())) {
            return TiffOrientation(data.subspan(sizeof ExifName)).value_or(UprightOrientation);
        }
        at += 2 + length;
    }
    return UprightOrientation;
}

void UprightRows::Release::operator()(CanvasColour* pixels) const {
    if (largeBytes == 0 || largeBytes > static_cast<std::size_t>(MaxKeptTurnBytes) ||
        (kept.memory && kept.bytes >= largeBytes)) {
        std::free(pixels);
        return;
    }
    std::free(kept.memory);
    kept.memory = pixels;
    kept.bytes = largeBytes;
}

UprightRows::UprightRows(PictureOrientation orientation, PictureRows& taker)
    : orientation(orientation), taker(taker) {}

int UprightRows::SmallerBy(int storedWidth, int storedHeight) {
    return Transposes(orientation) ? taker.SmallerBy(storedHeight, storedWidth)
                                   : taker.SmallerBy(storedWidth, storedHeight);
}

std::optional<PicturePart> UprightRows::WantedPart(int storedWidth, int storedHeight) {
    const bool transposes = Transposes(orientation);
    const std::optional<PicturePart> upright = transposes ? taker.WantedPart(storedHeight, storedWidth)
                                                          : taker.WantedPart(storedWidth, storedHeight);
    if (!upright) return std::nullopt;
    return StoredPart(orientation, *upright, storedWidth, storedHeight);
}

void UprightRows::DecodedPart(const PicturePart& storedPart) {
    const bool transposes = Transposes(orientation);
    const int uprightWidth = transposes ? height : width, uprightHeight = transposes ? width : height;
    // Carried back by the inverse orientation (a quarter turn one way undoes the other; the rest undo
    // themselves).
    const PictureOrientation inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    const PicturePart upright = StoredPart(inverse, storedPart, uprightWidth, uprightHeight);
    part = PicturePart{std::clamp(upright.left, 0, uprightWidth), std::clamp(upright.top, 0, uprightHeight),
                       std::clamp(upright.right, 0, uprightWidth), std::clamp(upright.bottom, 0, uprightHeight)};
    taker.DecodedPart(*part);
}

void UprightRows::Begin(int storedWidth, int storedHeight) {
    width = storedWidth;
    height = storedHeight;
    // The taker's own memory (a whole picture, or a shrink's) is taken before the stored copy.
    if (Transposes(orientation))
        taker.Begin(height, width);
    else
        taker.Begin(width, height);
    // Not cleared: the decoder writes every pixel before Finish reads any.
    const auto [pixels, largeBytes] =
        TakeStoredPicture(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    stored = std::unique_ptr<CanvasColour[], Release>(pixels, Release{largeBytes});
}

CanvasColour* UprightRows::RowBuffer(int y) {
    return &stored[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
}

// Where upright row y begins in the stored picture, and the step from one of its pixels to the next.
UprightRows::Walk UprightRows::RowWalk(int y) const {
    const std::ptrdiff_t w = width, h = height;
    switch (orientation) {
        case 2:
            return {.first = y * w + w - 1, .step = -1};
        case 3:
            return {.first = (h - 1 - y) * w + w - 1, .step = -1};
        case 4:
            return {.first = (h - 1 - y) * w, .step = 1};
        case 5:
            return {.first = y, .step = w};
        case 6:
            return {.first = (h - 1) * w + y, .step = -w};
        case 7:
            return {.first = (h - 1) * w + w - 1 - y, .step = -w};
        case 8:
            return {.first = w - 1 - y, .step = w};
        default:
            return {.first = y * w, .step = 1};
    }
}

void UprightRows::Finish() {
    const bool transposes = Transposes(orientation);
    const int uprightWidth = transposes ? height : width;
    const int uprightHeight = transposes ? width : height;
    const auto width = static_cast<std::size_t>(uprightWidth);
    // A quarter turn walks each upright row down a stored column, one cache line a pixel. A band of
    // upright rows is gathered together instead: each stored row then gives a short run of pixels to
    // every row of the band.
    constexpr int BandRows = TurnBandRows;
    std::vector<CanvasColour> band(transposes ? width * BandRows : 0);
    // Of a part decoded, only its rows and columns: the rest of the stored picture holds nothing.
    const PicturePart whole{0, 0, uprightWidth, uprightHeight};
    const PicturePart given = part.value_or(whole);
    const auto from = static_cast<std::size_t>(given.left), to = static_cast<std::size_t>(given.right);
    for (int top = given.top; top < given.bottom; top += BandRows) {
        const int count = std::min(BandRows, given.bottom - top);
        if (transposes) {
            // Neighbouring upright rows start at neighbouring stored pixels: the band's pixels at x are
            // a run of the stored row (or column) x's walk reaches, forward or backward.
            const Walk first = RowWalk(top);
            const std::ptrdiff_t along = count > 1 ? RowWalk(top + 1).first - first.first : 1;
            // Each x's run, worked out afresh: a pointer stepped past the stored picture's start is not
            // one C++ allows even unused.
            const auto run = [&](std::size_t x) {
                return stored.get() + first.first + static_cast<std::ptrdiff_t>(x) * first.step;
            };
#if defined(MARKSHEET_AVX2_TURN)
            if (count == BandRows && (along == 1 || along == -1) && HasAvx2()) {
                GatherBandAvx2(stored.get(), first.first, first.step, along, from, to, width, band.data());
            } else
#endif
                if (count == BandRows && along == 1) {
                for (std::size_t x = from; x < to; ++x) {
                    const CanvasColour* from = run(x);
                    CanvasColour* to = band.data() + x;
                    for (int i = 0; i < BandRows; ++i) to[static_cast<std::size_t>(i) * width] = from[i];
                }
            } else if (count == BandRows && along == -1) {
                for (std::size_t x = from; x < to; ++x) {
                    const CanvasColour* from = run(x);
                    CanvasColour* to = band.data() + x;
                    for (int i = 0; i < BandRows; ++i) to[static_cast<std::size_t>(i) * width] = from[-i];
                }
            } else {
                GatherBandPlain(stored.get(), first.first, first.step, along, from, to, width, count, band.data());
            }
        }
        for (int i = 0; i < count; ++i) {
            CanvasColour* out = taker.RowBuffer(top + i);
            if (transposes) {
                std::copy_n(band.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * width + from),
                            to - from, out + from);
            } else {
                const Walk walk = RowWalk(top + i);
                for (std::size_t x = from; x < to; ++x)
                    out[x] = stored[static_cast<std::size_t>(walk.first +
                                                             static_cast<std::ptrdiff_t>(x) * walk.step)];
            }
            taker.RowDone(top + i);
        }
    }
    stored.reset();
    part.reset();
}

}  // namespace marksheet
