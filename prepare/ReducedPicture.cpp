// Reducing a picture block by block, row by row.
#include "prepare/ReducedPicture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/Colour.h"
#include "base/CpuFeatures.h"
#include "picture/PictureLimits.h"

namespace marksheet {

namespace {
constexpr double ReducedPerCanvas = 2;
}

int ReductionFactor(const FormFrame& frame) {
    return ReductionFactorFor(frame.picturePerCanvas);
}

int ReductionFactorFor(double picturePerCanvas) {
    return std::max(1, static_cast<int>(picturePerCanvas / ReducedPerCanvas));
}

int PageReductionFactor(int pictureWidth, int pictureHeight) {
    if (const std::optional<FormFrame> frame = FrameForPage(pictureWidth, pictureHeight))
        return ReductionFactor(*frame);
    const std::vector<FormFrame> others = OtherFramesForPage(pictureWidth, pictureHeight);
    return others.empty() ? 1 : ReductionFactor(others.front());
}

namespace {

// A block's mean level from its sum: the sum times the reciprocal of the block's size, truncated, on
// every road alike (a multiplication, not a division per block: the means are levels, a rounding either
// way is nothing).
class BlockMean {
public:
    explicit BlockMean(std::size_t factor) : perPixel(1.0f / static_cast<float>(factor * factor)) {}
    std::uint8_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint8_t>(static_cast<float>(sum) * perPixel);
    }

private:
    float perPixel;
};

void AddBlockRow(const std::uint8_t* light, const std::uint8_t* red, std::uint32_t* lightSum,
                 std::uint32_t* redSum, std::size_t blocks, std::size_t k);

// A block row summed column by column first: each row adds its levels to its columns' sums, one
// addition a pixel done sixteen pixels at once, and the blocks' sums are taken across
// the columns once a block row, not once a row. The column sums hold up to this many rows of 255.
constexpr int LargestColumnRows = 257;

void AddToColumns(const std::uint8_t* __restrict light, const std::uint8_t* __restrict red,
                  std::uint16_t* __restrict lightColumns, std::uint16_t* __restrict redColumns,
                  std::size_t count) {
    std::size_t x = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    // Sixteen levels a step, widened to 16 bits (every x86-64 processor has SSE2; written out so that a
    // build without the compiler's widening of loops gets it too).
    const __m128i zero = _mm_setzero_si128();
    const auto add16 = [&zero](const std::uint8_t* in, std::uint16_t* columns) {
        const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        auto* const low = reinterpret_cast<__m128i*>(columns);
        auto* const high = reinterpret_cast<__m128i*>(columns + 8);
        _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(levels, zero)));
        _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(levels, zero)));
    };
    for (; x + 16 <= count; x += 16) {
        add16(light + x, lightColumns + x);
        add16(red + x, redColumns + x);
    }
#endif
    for (; x < count; ++x) {
        lightColumns[x] = static_cast<std::uint16_t>(lightColumns[x] + light[x]);
        redColumns[x] = static_cast<std::uint16_t>(redColumns[x] + red[x]);
    }
}

// Each block's sum of its k columns' sums, stored as the block's mean; the usual block sizes spelt out
// for the compiler.
template <std::size_t K>
void StoreColumnBlockMeansOf(const std::uint16_t* lightColumns, const std::uint16_t* redColumns,
                             std::size_t blocks, std::size_t k, std::uint8_t* lightOut, std::uint8_t* redOut) {
    const std::size_t kk = K ? K : k;
    const BlockMean mean(kk);
    for (std::size_t u = 0; u < blocks; ++u) {
        std::uint32_t light = 0, red = 0;
        for (std::size_t dx = 0; dx < kk; ++dx)
            light += lightColumns[u * kk + dx], red += redColumns[u * kk + dx];
        lightOut[u] = mean(light);
        redOut[u] = mean(red);
    }
}

void StoreColumnBlockMeans(const std::uint16_t* lightColumns, const std::uint16_t* redColumns,
                           std::size_t blocks, int k, std::uint8_t* lightOut, std::uint8_t* redOut) {
    const auto kk = static_cast<std::size_t>(k);
    switch (k) {
        case 2: return StoreColumnBlockMeansOf<2>(lightColumns, redColumns, blocks, kk, lightOut, redOut);
        case 3: return StoreColumnBlockMeansOf<3>(lightColumns, redColumns, blocks, kk, lightOut, redOut);
        case 4: return StoreColumnBlockMeansOf<4>(lightColumns, redColumns, blocks, kk, lightOut, redOut);
        default: return StoreColumnBlockMeansOf<0>(lightColumns, redColumns, blocks, kk, lightOut, redOut);
    }
}

// A row of blocks' means stored from their sums.
void StoreBlockMeans(const std::uint32_t* lightSum, const std::uint32_t* redSum, std::size_t blocks,
                     int factor, std::uint8_t* lightOut, std::uint8_t* redOut) {
    const BlockMean mean(static_cast<std::size_t>(factor));
    for (std::size_t u = 0; u < blocks; ++u) {
        lightOut[u] = mean(lightSum[u]);
        redOut[u] = mean(redSum[u]);
    }
}

// A block's sums fit in the 16 bits of half a value up to this factor (16 x 16 x 255 < 65536).
constexpr int LargestPackedFactor = 16;

// A pixel's lightest channel in the low half, its red in the high half.
inline std::uint32_t LightAndRed(std::uint32_t c) {
    const auto colour = static_cast<CanvasColour>(c);
    return std::max(RedOf(colour), std::max(GreenOf(colour), BlueOf(colour))) | RedOf(colour) << 16;
}

void LightAndRedOf(const std::uint32_t* source, std::uint32_t* out, std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) out[x] = LightAndRed(source[x]);
}

// out[u] += the two neighbouring values 2u and 2u + 1 of in, for count values of out.
void AddPairs(const std::uint32_t* in, std::uint32_t* out, std::size_t count) {
    for (std::size_t u = 0; u < count; ++u) out[u] += in[2 * u] + in[2 * u + 1];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARKSHEET_AVX2_REDUCER 1
// The same eight pixels a step, for processors that have AVX2 (chosen when the program runs): every
// pixel of every scan under the preparation passes here, on clean sheets too when the reading decides
// afterwards whether it needs the preparation.
// Eight pixels' LightAndRed values.
__attribute__((target("avx2"))) inline __m256i LightAndRed8(const std::uint32_t* source) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    // Byte 0 of each pixel: the largest of red, green and blue; the red moved to bits 16..23.
    __m256i lightest = _mm256_max_epu8(v, _mm256_srli_epi32(v, 8));
    lightest = _mm256_max_epu8(lightest, _mm256_srli_epi32(v, 16));
    const __m256i red = _mm256_srli_epi32(_mm256_slli_epi32(v, 24), 8);
    return _mm256_or_si256(_mm256_and_si256(lightest, _mm256_set1_epi32(0xFF)), red);
}

__attribute__((target("avx2"))) void LightAndRedOfAvx2(const std::uint32_t* source, std::uint32_t* out,
                                                       std::size_t count) {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), LightAndRed8(source + x));
    LightAndRedOf(source + x, out + x, count - x);
}

// Eight values laid out as LightAndRed's (a light level in byte 0 of each, a red one in byte 2) stored as
// eight bytes of light and eight of red. Per 128-bit half: the four light levels to bytes 0..3 and the
// four red ones to bytes 8..11; then the halves' light and red words put side by side.
__attribute__((target("avx2"))) inline void StoreLightAndRed8(__m256i values, std::uint8_t* lightOut,
                                                              std::uint8_t* redOut) {
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, 0, 4,
                                            8, 12, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi32(0, 4, 2, 6, 1, 3, 5, 7);
    const __m128i bytes =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(values, gather), order));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lightOut), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(redOut), _mm_unpackhi_epi64(bytes, bytes));
}

// Each pixel's lightest channel and red taken apart into their planes (factor 1: a photo kept whole),
// eight pixels a step.
__attribute__((target("avx2"))) void SplitLightAndRedAvx2(const std::uint32_t* source, std::size_t count,
                                                          std::uint8_t* lightOut, std::uint8_t* redOut) {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) StoreLightAndRed8(LightAndRed8(source + x), lightOut + x, redOut + x);
    for (; x < count; ++x) {
        const std::uint32_t value = LightAndRed(source[x]);
        lightOut[x] = static_cast<std::uint8_t>(value);
        redOut[x] = static_cast<std::uint8_t>(value >> 16);
    }
}

// Blocks of two by two pixels (factor 2, the factor of an A4 page at 200 dpi) made in one pass over
// both their rows, eight blocks a step: each pixel taken apart, the four of a block added, the means
// stored. A mean of four is the sum shifted right by two: the same level as the single-precision
// multiplication by 0.25 and truncation of the other factors, which is exact for sums this small.
__attribute__((target("avx2"))) void MakePairBlocksAvx2(const std::uint32_t* first,
                                                        const std::uint32_t* second, std::size_t count,
                                                        std::uint8_t* lightOut, std::uint8_t* redOut) {
    std::size_t u = 0;
    for (; u + 8 <= count; u += 8) {
        const __m256i a = _mm256_add_epi32(LightAndRed8(first + 2 * u), LightAndRed8(second + 2 * u));
        const __m256i b = _mm256_add_epi32(LightAndRed8(first + 2 * u + 8), LightAndRed8(second + 2 * u + 8));
        // Neighbours added within each 128-bit half, then the halves' quarters put back in order; the
        // sums (under 1024 each) shifted to their means.
        const __m256i blocks = _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
        StoreLightAndRed8(_mm256_srli_epi32(blocks, 2), lightOut + u, redOut + u);
    }
    for (; u < count; ++u) {
        const std::uint32_t sum = LightAndRed(first[2 * u]) + LightAndRed(first[2 * u + 1]) +
                                  LightAndRed(second[2 * u]) + LightAndRed(second[2 * u + 1]);
        lightOut[u] = static_cast<std::uint8_t>((sum & 0xFFFF) >> 2);
        redOut[u] = static_cast<std::uint8_t>(sum >> 18);
    }
}
#endif


// The planes of the last picture kept whole that a thread gave back, for its next one.
struct KeptPlanes {
    LevelPlane lightest, red;
};
thread_local KeptPlanes keptPlanes;

// A plane of `size` levels: the kept one when it is large enough (its levels left as they are, to be
// written over), else a fresh one.
LevelPlane PlaneOf(LevelPlane& kept, std::size_t size) {
    LevelPlane plane = std::exchange(kept, {});
    if (plane.capacity() < size) plane = {};
    plane.resize(size);
    return plane;
}

}  // namespace

void KeepPlanesForReuse(ReducedPicture&& picture) {
    // A picture already given back (moved from) has nothing to keep; of two, the larger is kept.
    if (picture.lightest.capacity() <= keptPlanes.lightest.capacity() ||
        picture.lightest.capacity() > static_cast<std::size_t>(MaxKeptPlaneBytes) ||
        picture.red.capacity() > static_cast<std::size_t>(MaxKeptPlaneBytes))
        return;
    keptPlanes.lightest = std::move(picture.lightest);
    keptPlanes.red = std::move(picture.red);
}

PictureReducer::PictureReducer(int sourceWidth, int sourceHeight, int factor) {
    reduced.sourceWidth = sourceWidth;
    reduced.sourceHeight = sourceHeight;
    reduced.factor = std::max(1, factor);
    reduced.width = sourceWidth / reduced.factor;
    reduced.height = sourceHeight / reduced.factor;
    const std::size_t size = static_cast<std::size_t>(reduced.width) * reduced.height;
    if (reduced.factor == 1) {
        reduced.lightest = PlaneOf(keptPlanes.lightest, size);
        reduced.red = PlaneOf(keptPlanes.red, size);
    } else {
        reduced.lightest.resize(size);
        reduced.red.resize(size);
    }
    if (reduced.factor <= LargestPackedFactor) {
        sums.assign(static_cast<std::size_t>(reduced.width), 0);
        lightAndRed.resize(static_cast<std::size_t>(reduced.width) * reduced.factor);
    } else {
        lightestSums.assign(static_cast<std::size_t>(reduced.width), 0);
        redSums.assign(static_cast<std::size_t>(reduced.width), 0);
    }
}

ReducedPicture PictureReducer::Take() {
    // Rows no decoded row reached (a picture cut short) hold no level of an earlier picture: as fresh
    // memory would, they read black. So do the rows and columns outside a part given.
    const std::size_t w = static_cast<std::size_t>(reduced.width);
    const auto clear = [this, w](int v, std::size_t from, std::size_t to) {
        const std::size_t at = static_cast<std::size_t>(v) * w;
        std::fill(reduced.lightest.begin() + static_cast<std::ptrdiff_t>(at + from),
                  reduced.lightest.begin() + static_cast<std::ptrdiff_t>(at + to), 0);
        std::fill(reduced.red.begin() + static_cast<std::ptrdiff_t>(at + from),
                  reduced.red.begin() + static_cast<std::ptrdiff_t>(at + to), 0);
    };
    const int top = part ? std::clamp(part->top, 0, filledRows) : 0;
    const std::size_t left = part ? static_cast<std::size_t>(std::clamp(part->left, 0, reduced.width)) : 0;
    const std::size_t right = part ? static_cast<std::size_t>(std::clamp(part->right, 0, reduced.width)) : w;
    for (int v = 0; v < top; ++v) clear(v, 0, w);
    if (left > 0 || right < w)
        for (int v = top; v < filledRows; ++v) clear(v, 0, left), clear(v, std::max(left, right), w);
    for (int v = filledRows; v < reduced.height; ++v) clear(v, 0, w);
    filledRows = 0;
    part.reset();
    return std::move(reduced);
}

void PictureReducer::AddRow(int y, const CanvasColour* row) {
    const int f = reduced.factor;
    const int v = y / f;
    if (v >= reduced.height) return;  // the last partial block row is left out
    if (y % f == f - 1) filledRows = v + 1;
    if (f > LargestPackedFactor) return AddRowBySums(y, row);
    const std::size_t w = static_cast<std::size_t>(reduced.width);
    const std::size_t used = w * static_cast<std::size_t>(f);
    // Local pointers: byte stores may alias anything, so members would be reloaded at every pixel.
    const auto* const source = reinterpret_cast<const std::uint32_t*>(row);
    std::uint32_t* const pixels = lightAndRed.data();
    std::uint32_t* const sum = sums.data();
    std::uint8_t* const lightOut = reduced.lightest.data() + static_cast<std::size_t>(v) * w;
    std::uint8_t* const redOut = reduced.red.data() + static_cast<std::size_t>(v) * w;
    // Kept whole (a photo, for a finer reduction later): each pixel's levels taken apart, nothing summed.
    if (f == 1) {
        std::size_t x = 0, end = w;
        if (part) {
            if (y < part->top) return;
            x = static_cast<std::size_t>(std::clamp(part->left, 0, reduced.width));
            end = std::max(x, static_cast<std::size_t>(std::clamp(part->right, 0, reduced.width)));
        }
#if defined(MARKSHEET_AVX2_REDUCER)
        if (HasAvx2()) {
            SplitLightAndRedAvx2(source + x, end - x, lightOut + x, redOut + x);
            return;
        }
#endif
        for (; x < end; ++x) {
            const std::uint32_t c = source[x];
            const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            lightOut[x] = static_cast<std::uint8_t>(std::max(r, std::max(g, b)));
            redOut[x] = static_cast<std::uint8_t>(r);
        }
        return;
    }
    // Per pixel first, then per block: one addition gathers both sums, which never carry into each
    // other.
    bool done = false;
#if defined(MARKSHEET_AVX2_REDUCER)
    if (HasAvx2() && f == 2) {
        // The first row of a block row kept as it came, both taken apart with the second.
        if (y % 2 == 0)
            std::memcpy(pixels, source, used * sizeof(std::uint32_t));
        else
            MakePairBlocksAvx2(pixels, source, w, lightOut, redOut);
        return;
    }
    if (HasAvx2()) {
        LightAndRedOfAvx2(source, pixels, used);
        done = true;
    }
#endif
    if (!done) {
        LightAndRedOf(source, pixels, used);
        if (f == 2) AddPairs(pixels, sum, w);
    }
    if (f != 2) {
        for (std::size_t u = 0; u < w; ++u) {
            std::uint32_t s = 0;
            for (int dx = 0; dx < f; ++dx) s += pixels[u * f + static_cast<std::size_t>(dx)];
            sum[u] += s;
        }
    }
    if (y % f != f - 1) return;
    const BlockMean mean(static_cast<std::size_t>(f));
    for (std::size_t u = 0; u < w; ++u) {
        lightOut[u] = mean(sum[u] & 0xFFFF);
        redOut[u] = mean(sum[u] >> 16);
        sum[u] = 0;
    }
}

void PictureReducer::AddRowBySums(int y, const CanvasColour* row) {
    const int f = reduced.factor;
    const int v = y / f;
    const int w = reduced.width;
    const std::size_t used = static_cast<std::size_t>(w) * f;
    lightRow.resize(used);
    redRow.resize(used);
    std::uint8_t* const light = lightRow.data();
    std::uint8_t* const red = redRow.data();
    const auto* const source = reinterpret_cast<const std::uint32_t*>(row);
    for (std::size_t x = 0; x < used; ++x) {
        const auto c = static_cast<CanvasColour>(source[x]);
        const std::uint32_t r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
        light[x] = static_cast<std::uint8_t>(std::max(r, std::max(g, b)));
        red[x] = static_cast<std::uint8_t>(r);
    }
    AddBlockRow(light, red, lightestSums.data(), redSums.data(), static_cast<std::size_t>(w),
                static_cast<std::size_t>(f));
    if (y % f != f - 1) return;
    const std::size_t at = static_cast<std::size_t>(v) * static_cast<std::size_t>(w);
    StoreBlockMeans(lightestSums.data(), redSums.data(), static_cast<std::size_t>(w), f,
                    reduced.lightest.data() + at, reduced.red.data() + at);
    std::fill(lightestSums.begin(), lightestSums.end(), 0);
    std::fill(redSums.begin(), redSums.end(), 0);
}

void PictureReducer::AddLevelsRow(int y, const std::uint8_t* lightest, const std::uint8_t* red) {
    const int f = reduced.factor;
    const int v = y / f;
    if (v >= reduced.height) return;
    if (y % f == f - 1) filledRows = v + 1;
    const std::size_t w = static_cast<std::size_t>(reduced.width);
    if (f <= LargestColumnRows) {
        const std::size_t used = w * static_cast<std::size_t>(f);
        if (y % f == 0) {
            lightestColumns.assign(used, 0);
            redColumns.assign(used, 0);
        }
        AddToColumns(lightest, red, lightestColumns.data(), redColumns.data(), used);
        if (y % f != f - 1) return;
        const std::size_t at = static_cast<std::size_t>(v) * w;
        StoreColumnBlockMeans(lightestColumns.data(), redColumns.data(), w, f, reduced.lightest.data() + at,
                              reduced.red.data() + at);
        return;
    }
    lightestSums.resize(w);
    redSums.resize(w);
    if (y % f == 0) {
        std::fill(lightestSums.begin(), lightestSums.end(), 0);
        std::fill(redSums.begin(), redSums.end(), 0);
    }
    AddBlockRow(lightest, red, lightestSums.data(), redSums.data(), w, static_cast<std::size_t>(f));
    if (y % f != f - 1) return;
    const std::size_t at = static_cast<std::size_t>(v) * w;
    StoreBlockMeans(lightestSums.data(), redSums.data(), w, f, reduced.lightest.data() + at,
                    reduced.red.data() + at);
}

ReducedPicture ReducePicture(const Picture& picture, int factor) {
    PictureReducer reducer(picture.width, picture.height, factor);
    if (picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height)
        for (int y = 0; y < picture.height; ++y)
            reducer.AddRow(y, picture.pixels.data() + static_cast<std::size_t>(y) * picture.width);
    return reducer.Take();
}

namespace {

// Adds each block's k neighbouring levels of one row to its sums; two, the usual step, spelt out for
// the compiler to do many blocks at once.
void AddBlockRow(const std::uint8_t* light, const std::uint8_t* red, std::uint32_t* lightSum,
                 std::uint32_t* redSum, std::size_t blocks, std::size_t k) {
    if (k == 2) {
        for (std::size_t u = 0; u < blocks; ++u) {
            lightSum[u] += static_cast<std::uint32_t>(light[2 * u]) + light[2 * u + 1];
            redSum[u] += static_cast<std::uint32_t>(red[2 * u]) + red[2 * u + 1];
        }
        return;
    }
    for (std::size_t u = 0; u < blocks; ++u)
        for (std::size_t dx = 0; dx < k; ++dx) {
            lightSum[u] += light[u * k + dx];
            redSum[u] += red[u * k + dx];
        }
}

}  // namespace

ReducedPicture ReduceFurther(const ReducedPicture& picture, int k) {
    ReducedPicture out;
    if (k < 1 || picture.lightest.size() != static_cast<std::size_t>(picture.width) * picture.height ||
        picture.red.size() != picture.lightest.size())
        return out;
    out.sourceWidth = picture.sourceWidth;
    out.sourceHeight = picture.sourceHeight;
    out.factor = picture.factor * k;
    out.width = picture.width / k;
    out.height = picture.height / k;
    out.lightest.resize(static_cast<std::size_t>(out.width) * out.height);
    out.red.resize(out.lightest.size());
    const std::size_t w = static_cast<std::size_t>(out.width), kk = static_cast<std::size_t>(k);
    if (k <= LargestColumnRows) {
        const std::size_t used = w * kk;
        std::vector<std::uint16_t> lightColumns(used), redColumns(used);
        for (int v = 0; v < out.height; ++v) {
            std::fill(lightColumns.begin(), lightColumns.end(), 0);
            std::fill(redColumns.begin(), redColumns.end(), 0);
            for (int y = v * k; y < (v + 1) * k; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * picture.width;
                AddToColumns(picture.lightest.data() + row, picture.red.data() + row, lightColumns.data(),
                             redColumns.data(), used);
            }
            const std::size_t at = static_cast<std::size_t>(v) * w;
            StoreColumnBlockMeans(lightColumns.data(), redColumns.data(), w, k, out.lightest.data() + at,
                                  out.red.data() + at);
        }
        return out;
    }
    std::vector<std::uint32_t> lightSum(w), redSum(w);
    std::uint32_t* const ls = lightSum.data();
    std::uint32_t* const rs = redSum.data();
    for (int v = 0; v < out.height; ++v) {
        std::fill(lightSum.begin(), lightSum.end(), 0);
        std::fill(redSum.begin(), redSum.end(), 0);
        for (int y = v * k; y < (v + 1) * k; ++y) {
            const std::uint8_t* const light =
                picture.lightest.data() + static_cast<std::size_t>(y) * picture.width;
            const std::uint8_t* const red = picture.red.data() + static_cast<std::size_t>(y) * picture.width;
            AddBlockRow(light, red, ls, rs, w, kk);
        }
        const std::size_t at = static_cast<std::size_t>(v) * w;
        StoreBlockMeans(ls, rs, w, k, out.lightest.data() + at, out.red.data() + at);
    }
    return out;
}

namespace {

// A reduced picture made of rows `smaller` times smaller than its source, told in the source's units.
ReducedPicture InSourceUnits(ReducedPicture reduced, int smaller, std::pair<int, int> source) {
    reduced.factor *= smaller;
    reduced.sourceWidth = source.first;
    reduced.sourceHeight = source.second;
    return reduced;
}

}  // namespace

int ReducingRows::SmallerBy(int width, int height) {
    // Only a picture of even sides: each half-size pixel then stands for two by two of its own.
    smaller = halveIf && width % 2 == 0 && height % 2 == 0 && halveIf(width, height) ? 2 : 1;
    source = {width, height};
    return smaller;
}

std::optional<PicturePart> ReducingRows::WantedPart(int, int) {
    if (factor != 1 || smaller != 1 || keepWholeIf || handOn) return std::nullopt;
    return wanted;
}

void ReducingRows::DecodedPart(const PicturePart& given) {
    if (reducer) reducer->OnlyPart(given);
}

void ReducingRows::Begin(int width, int height) {
    if (handOn) handOn->Begin(width, height);
    // Rows of another size than the halved one asked for are taken as the picture's own.
    if (smaller > 1 && (width != (source.first + smaller - 1) / smaller ||
                        height != (source.second + smaller - 1) / smaller))
        smaller = 1;
    if (smaller == 1) source = {width, height};
    const auto [sourceWidth, sourceHeight] = source;
    if (keepWholeIf && keepWholeIf(sourceWidth, sourceHeight)) whole.emplace(width, height, 1);
    if (!reduceIf || reduceIf(sourceWidth, sourceHeight)) {
        const int pageFactor = factor > 0 ? factor : PageReductionFactor(sourceWidth, sourceHeight);
        // At half size, the even factor nearest (the coarser one of two as near).
        reducer.emplace(width, height, std::max(1, (pageFactor + smaller / 2) / smaller));
    }
    if (!handOn) row.resize(static_cast<std::size_t>(width));
}

CanvasColour* ReducingRows::RowBuffer(int y) {
    current = handOn ? handOn->RowBuffer(y) : row.data();
    return current;
}

void ReducingRows::RowDone(int y) {
    if (whole) whole->AddRow(y, current);
    // A picture kept whole (at factor 1) has each pixel's levels already: the page's reduction sums those.
    if (reducer && whole && y < whole->Height())
        reducer->AddLevelsRow(y, whole->LightestRow(y), whole->RedRow(y));
    else if (reducer)
        reducer->AddRow(y, current);
    if (handOn) handOn->RowDone(y);
}

std::optional<ReducedPicture> ReducingRows::TakeWhole() {
    if (!whole) return std::nullopt;
    ReducedPicture kept = InSourceUnits(whole->Take(), smaller, source);
    whole.reset();
    return kept;
}

std::optional<ReducedPicture> ReducingRows::Take() {
    if (!reducer) return std::nullopt;
    ReducedPicture reduced = InSourceUnits(reducer->Take(), smaller, source);
    reducer.reset();
    return reduced;
}

}  // namespace marksheet
