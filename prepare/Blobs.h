// The 8-connected blobs of a mask: the one flood fill the preparation uses, for the corner marks on
// the reduced picture and for the stray ink on the canvas frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace marksheet {

/// Hands each 8-connected blob of set pixels (1; the others 0) of a width x height mask to visit as the
/// span of its pixel indices (y * width + x) in row order, the blobs in the order of their first pixels.
/// The blobs are found as runs of set pixels along each row, joined where they touch a run of the row
/// above (a corner counts): a page's masks are long runs, far fewer than their pixels.
template <typename Visit>
void ForEachBlob(const std::vector<std::uint8_t>& mask, int width, int height, Visit visit) {
    struct Run {
        int x0, x1;  // [x0, x1) of its row
        std::size_t at;  // index of its first pixel
    };
    std::vector<Run> runs;
    std::vector<std::size_t> rowRuns(static_cast<std::size_t>(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        rowRuns[static_cast<std::size_t>(y)] = runs.size();
        const std::uint8_t* const row = mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width;) {
            // The next set pixel, looked for many bytes a step: most of a page is paper.
            const void* next = std::memchr(row + x, 1, static_cast<std::size_t>(width - x));
            if (!next) break;
            x = static_cast<int>(static_cast<const std::uint8_t*>(next) - row);
            int end = x + 1;
            while (end < width && row[end]) ++end;
            runs.push_back({x, end, static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)});
            x = end;
        }
    }
    rowRuns[static_cast<std::size_t>(height)] = runs.size();

    // Each run's blob, as the earliest run of it: joined runs point at the earlier one's root.
    std::vector<std::size_t> parent(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) parent[r] = r;
    const auto root = [&](std::size_t r) {
        while (parent[r] != r) r = parent[r] = parent[parent[r]];
        return r;
    };
    for (int y = 1; y < height; ++y) {
        std::size_t above = rowRuns[static_cast<std::size_t>(y) - 1];
        const std::size_t aboveEnd = rowRuns[static_cast<std::size_t>(y)];
        for (std::size_t r = rowRuns[static_cast<std::size_t>(y)]; r < rowRuns[static_cast<std::size_t>(y) + 1]; ++r) {
            // Runs above that end left of this one's corner neighbour touch neither it nor those after it.
            while (above < aboveEnd && runs[above].x1 < runs[r].x0) ++above;
            for (std::size_t a = above; a < aboveEnd && runs[a].x0 <= runs[r].x1; ++a) {
                const std::size_t ra = root(a), rr = root(r);
                if (ra < rr) parent[rr] = ra;
                else if (rr < ra) parent[ra] = rr;
            }
        }
    }

    // The pixels of each blob together, the blobs in the order of their earliest runs (their first
    // pixels), each blob's runs in row order.
    std::vector<std::size_t> first(runs.size(), 0), count(runs.size(), 0);
    for (std::size_t r = 0; r < runs.size(); ++r) count[root(r)] += static_cast<std::size_t>(runs[r].x1 - runs[r].x0);
    std::size_t total = 0;
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (parent[r] == r) first[r] = total, total += count[r];
    // Every place written below before any is read: not cleared first (a desk's dark mask holds
    // millions of pixels).
    const std::unique_ptr<int[]> pixels = std::make_unique_for_overwrite<int[]>(total);
    std::vector<std::size_t> filled = first;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::size_t& to = filled[root(r)];
        for (int x = runs[r].x0; x < runs[r].x1; ++x)
            pixels[to++] = static_cast<int>(runs[r].at + static_cast<std::size_t>(x - runs[r].x0));
    }
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (parent[r] == r) visit(std::span<const int>(pixels.get() + first[r], count[r]));
}

}  // namespace marksheet
