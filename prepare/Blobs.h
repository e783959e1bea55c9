// The 8-connected blobs of a mask: the one flood fill the preparation uses, for the corner marks on
// the reduced picture and for the stray ink on the canvas frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace marksheet {

/// Hands each 8-connected blob of set pixels (1; the others 0) of a width x height mask, row by row,
/// to visit as the list of its pixel indices (y * width + x), in the order of each blob's first pixel.
template <typename Visit>
void ForEachBlob(const std::vector<std::uint8_t>& mask, int width, int height, Visit visit) {
    std::vector<std::uint8_t> seen(mask.size(), 0);
    std::vector<int> blob, stack;
    const std::uint8_t* const first = mask.data();
    for (int start = 0; start < static_cast<int>(mask.size()); ++start) {
        // The next set pixel, looked for many bytes a step: most of a page is paper.
        const void* next = std::memchr(first + start, 1, mask.size() - static_cast<std::size_t>(start));
        if (!next) break;
        start = static_cast<int>(static_cast<const std::uint8_t*>(next) - first);
        if (seen[static_cast<std::size_t>(start)]) continue;
        blob.clear();
        stack.assign(1, start);
        seen[static_cast<std::size_t>(start)] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            blob.push_back(at);
            const int x = at % width, y = at / width;
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const std::size_t next = static_cast<std::size_t>(ny) * width + nx;
                    if (mask[next] && !seen[next]) {
                        seen[next] = 1;
                        stack.push_back(static_cast<int>(next));
                    }
                }
        }
        visit(static_cast<const std::vector<int>&>(blob));
    }
}

}  // namespace marksheet
