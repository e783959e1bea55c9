// The running extreme by doubling: extremes over runs of 2, 4, 8 ... pixels built in place, one wide
// byte-extreme pass each, and every window covered by two overlapping runs of the longest length that
// fits in it.
#include "prepare/RunningExtreme.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Canvas.h"

namespace marksheet {

namespace {

// out[i] = the extreme of a[i] and b[i] for count bytes, sixteen a step. out may be a with b above it
// (a run table built in place, going up): each step loads before it stores and stores below what the
// later steps load.
template <Extreme E>
void ExtremeOfBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         E == Extreme::Lightest ? _mm_max_epu8(x, y) : _mm_min_epu8(x, y));
    }
#endif
    for (; i < count; ++i) out[i] = E == Extreme::Lightest ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
}

// out[i] = covered[i] ? chosen[i] : other[i] for count bytes; other is `none` everywhere when null.
void Choose(std::uint8_t* out, const std::uint8_t* covered, const std::uint8_t* chosen,
            const std::uint8_t* other, std::uint8_t none, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i noneBytes = _mm_set1_epi8(static_cast<char>(none));
    for (; i + 16 <= count; i += 16) {
        const __m128i off =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(covered + i)), zero);
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chosen + i));
        const __m128i o = other ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i)) : noneBytes;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_andnot_si128(off, c), _mm_and_si128(off, o)));
    }
#endif
    for (; i < count; ++i) out[i] = covered[i] ? chosen[i] : other ? other[i] : none;
}

// The extreme over every window of `window` values of a line of `length` values, in place: value x
// becomes the extreme of [x, x + window) for every x with x + window <= length (others are left
// partial). step is the distance between neighbouring values (1 along a row, the row's length for
// rows taken whole).
template <Extreme E>
void WindowExtremes(std::uint8_t* line, std::size_t length, std::size_t window, std::size_t step,
                    std::uint8_t* result, std::size_t count) {
    const std::size_t run = std::bit_floor(window);
    for (std::size_t s = 1; s < run; s *= 2)
        ExtremeOfBytes<E>(line, line, line + s * step, (length - s) * step);
    ExtremeOfBytes<E>(result, line, line + (window - run) * step, count);
}

template <Extreme E>
void RunningExtremeOf(std::vector<std::uint8_t>& values, const std::vector<std::uint8_t>& covered, int radius,
                      bool alongRows) {
    constexpr std::uint8_t none = E == Extreme::Lightest ? 0 : 255;
    const std::size_t r = static_cast<std::size_t>(std::max(radius, 0));
    const std::size_t window = 2 * r + 1;
    const std::size_t width = CanvasWidth, height = CanvasHeight;
    // Each line padded with `none` by the radius at both ends: a window reaching past the image's
    // edge, or over pixels not covered, takes the extreme of the covered pixels it holds.
    if (alongRows) {
        std::vector<std::uint8_t> line(width + 2 * r), result(width);
        for (std::size_t y = 0; y < height; ++y) {
            std::uint8_t* const row = values.data() + y * width;
            const std::uint8_t* const rowCovered = covered.data() + y * width;
            std::fill(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(r), none);
            std::fill(line.end() - static_cast<std::ptrdiff_t>(r), line.end(), none);
            Choose(line.data() + r, rowCovered, row, nullptr, none, width);
            WindowExtremes<E>(line.data(), line.size(), window, 1, result.data(), width);
            Choose(row, rowCovered, result.data(), row, none, width);
        }
    } else {
        // Down the columns, whole rows at a time: the passes run along memory, sixteen columns a step.
        // Neither buffer needs clearing first: every byte is written before it is read.
        const std::size_t size = height * width;
        const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[size + 2 * r * width]);
        const std::unique_ptr<std::uint8_t[]> result(new std::uint8_t[size]);
        std::fill(rows.get(), rows.get() + r * width, none);
        std::fill(rows.get() + r * width + size, rows.get() + 2 * r * width + size, none);
        Choose(rows.get() + r * width, covered.data(), values.data(), nullptr, none, size);
        WindowExtremes<E>(rows.get(), height + 2 * r, window, width, result.get(), size);
        Choose(values.data(), covered.data(), result.get(), values.data(), none, size);
    }
}

}  // namespace

void RunningExtreme(std::vector<std::uint8_t>& values, const std::vector<std::uint8_t>& covered, int radius,
                    bool alongRows, Extreme extreme) {
    if (extreme == Extreme::Lightest)
        RunningExtremeOf<Extreme::Lightest>(values, covered, radius, alongRows);
    else
        RunningExtremeOf<Extreme::Darkest>(values, covered, radius, alongRows);
}

}  // namespace marksheet
