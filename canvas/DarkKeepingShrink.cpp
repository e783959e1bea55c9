// The dark-keeping shrink: per channel, the minimum of the source pixels under each shown pixel.
#include "canvas/DarkKeepingShrink.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/Colour.h"
#include "base/CpuFeatures.h"

namespace marksheet {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARKSHEET_AVX2_FOLD 1
// The fold below 32 bytes a step, for processors that have AVX2 (chosen when the program runs).
__attribute__((target("avx2"))) void MinimumOfBytesAvx2(std::uint8_t* out, const std::uint8_t* a,
                                                        const std::uint8_t* b, std::size_t count) {
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_min_epu8(x, y));
    }
    for (; i < count; ++i) out[i] = std::min(a[i], b[i]);
}
#endif

// out[i] = min(a[i], b[i]) for count bytes; out may be a (folding in place) but overlaps b nowhere.
// Written out with the byte-minimum instruction, 32 bytes a step where the processor has AVX2 (asked
// once, when the program runs) and 16 with SSE2 otherwise, the last bytes one by one: this fold runs
// over every byte of every scan, and its speed does not depend on what the compiler makes of a loop.
void MinimumOfBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
#if defined(MARKSHEET_AVX2_FOLD)
    if (HasAvx2()) return MinimumOfBytesAvx2(out, a, b, count);
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_min_epu8(x, y));
    }
#endif
    for (; i < count; ++i) out[i] = std::min(a[i], b[i]);
}

// into[i] = min(into[i], from[i]) for count bytes; the two never overlap.
void MinimumBytes(std::uint8_t* into, const std::uint8_t* from, std::size_t count) {
    MinimumOfBytes(into, into, from, count);
}

}  // namespace

std::vector<CanvasColour> ShrinkKeepingDark(const Picture& picture, int width, int height) {
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0)
        return std::vector<CanvasColour>(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0));
    DarkKeepingShrink shrink(picture.width, picture.height, width, height);
    for (int y = 0; y < picture.height; ++y)
        shrink.AddRow(y, &picture.pixels[static_cast<std::size_t>(y) * picture.width]);
    return shrink.Take();
}

DarkKeepingShrink::DarkKeepingShrink(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth(sourceWidth),
      sourceHeight(sourceHeight),
      width(width),
      height(height),
      columns(static_cast<std::size_t>(std::max(width, 0))),
      out(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0)) {
    int longest = 1;
    for (int i = 0; i < width; ++i) {
        columns[static_cast<std::size_t>(i)] = Span(i, width, sourceWidth);
        longest = std::max(longest, columns[static_cast<std::size_t>(i)].second -
                                        columns[static_cast<std::size_t>(i)].first);
    }
    levelCount = std::bit_width(static_cast<unsigned>(longest));
    reads.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto [colBegin, colEnd] = columns[i];
        const int k = std::bit_width(static_cast<unsigned>(colEnd - colBegin)) - 1;
        reads[i] = {.first = static_cast<std::uint32_t>(colBegin * sizeof(CanvasColour)),
                    .second = static_cast<std::uint32_t>((colEnd - (1 << k)) * sizeof(CanvasColour)),
                    .level = k};
    }
}

std::pair<int, int> DarkKeepingShrink::Span(int i, int shown, int source) {
    const std::int64_t begin = static_cast<std::int64_t>(i) * source / shown;
    std::int64_t end = (static_cast<std::int64_t>(i + 1) * source + shown - 1) / shown;
    end = std::clamp<std::int64_t>(end, begin + 1, source);
    return {static_cast<int>(begin), static_cast<int>(end)};
}

void DarkKeepingShrink::AddRow(int y, const CanvasColour* row) {
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || y < 0 || y >= sourceHeight) return;
    // The minimum per channel is the minimum per byte of the CanvasColour values, so rows are folded
    // as plain bytes with the byte-minimum instruction (MinimumOfBytes), which matters for a 200 dpi
    // scan of several million pixels. The top byte takes no part in the result.
    const std::size_t rowBytes = static_cast<std::size_t>(sourceWidth) * sizeof(CanvasColour);
    const auto* src = reinterpret_cast<const std::uint8_t*>(row);
    for (OpenRow& r : open) MinimumBytes(reinterpret_cast<std::uint8_t*>(r.folded.data()), src, rowBytes);
    // Shown rows whose span begins at this source row start from it.
    while (nextShownRow < height) {
        const auto [begin, end] = Span(nextShownRow, height, sourceHeight);
        if (begin > y) break;
        std::vector<CanvasColour> folded;
        if (!spare.empty()) {
            folded = std::move(spare.back());
            spare.pop_back();
        }
        folded.assign(row, row + sourceWidth);
        open.push_back({nextShownRow++, end, std::move(folded)});
    }
    // Shown rows whose span ends with this source row are complete.
    while (!open.empty() && open.front().sourceEnd <= y + 1) {
        FinishRow(open.front().shownRow, reinterpret_cast<const std::uint8_t*>(open.front().folded.data()));
        spare.push_back(std::move(open.front().folded));
        open.erase(open.begin());
    }
}

void DarkKeepingShrink::FinishRow(int shownRow, const std::uint8_t* folded) {
    // The minimum over each shown column's source columns, from a table of minimums over runs of
    // 1, 2, 4, ... columns (each level one wide byte-minimum pass over the row): any run is then
    // covered by two overlapping table runs, and a shown pixel costs two reads whatever the ratio.
    const std::size_t rowBytes = static_cast<std::size_t>(sourceWidth) * sizeof(CanvasColour);
    if (levels.size() < static_cast<std::size_t>(levelCount))
        levels.resize(static_cast<std::size_t>(levelCount));
    const std::uint8_t* level[32] = {folded};
    for (int k = 1; k < levelCount; ++k) {
        auto& table = levels[static_cast<std::size_t>(k)];
        table.resize(rowBytes);
        const std::size_t half = std::size_t{1} << (k - 1);
        const std::size_t count = rowBytes - std::min(rowBytes, half * sizeof(CanvasColour));
        MinimumOfBytes(table.data(), level[k - 1], level[k - 1] + half * sizeof(CanvasColour), count);
        level[k] = table.data();
    }
    CanvasColour* dst = &out[static_cast<std::size_t>(shownRow) * width];
    for (int ox = 0; ox < width; ++ox) {
        const ColumnReads& r = reads[static_cast<std::size_t>(ox)];
        std::uint32_t p, q;
        std::memcpy(&p, level[r.level] + r.first, sizeof p);
        std::memcpy(&q, level[r.level] + r.second, sizeof q);
        // Red, green and blue each the smaller of the two runs' minimums; the top byte cleared.
#if defined(__SSE2__)
        const auto both = static_cast<std::uint32_t>(_mm_cvtsi128_si32(
            _mm_min_epu8(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_cvtsi32_si128(static_cast<int>(q)))));
        dst[ox] = static_cast<CanvasColour>(both & 0x00FFFFFF);
#else
        const auto* pb = reinterpret_cast<const std::uint8_t*>(&p);
        const auto* qb = reinterpret_cast<const std::uint8_t*>(&q);
        dst[ox] = PackColour(std::min(pb[0], qb[0]), std::min(pb[1], qb[1]), std::min(pb[2], qb[2]));
#endif
    }
}

}  // namespace marksheet
