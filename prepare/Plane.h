// A plane of values over a rectangle of pixels, row by row: the canvas-sized images the preparation
// works on (levels, masks, the prepared canvas), addressed by x and y instead of by hand.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/Canvas.h"

namespace marksheet {

template <typename T>
class Plane {
public:
    Plane() = default;
    Plane(int width, int height, T value)
        : width(width), height(height), values(static_cast<std::size_t>(width) * height, value) {}

    int Width() const { return width; }
    int Height() const { return height; }
    bool Empty() const { return values.empty(); }
    bool Contains(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }

    T& At(int x, int y) { return values[Index(x, y)]; }
    const T& At(int x, int y) const { return values[Index(x, y)]; }
    T* Row(int y) { return values.data() + Index(0, y); }
    const T* Row(int y) const { return values.data() + Index(0, y); }

    /// The values row by row (pixel (x, y) at y * Width() + x), for what works on the whole plane.
    std::vector<T>& Values() { return values; }
    const std::vector<T>& Values() const { return values; }
    std::vector<T> Take() && { return std::move(values); }

private:
    std::size_t Index(int x, int y) const {
        assert(Contains(x, y) || (x == 0 && y == height));
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }

    int width = 0, height = 0;
    std::vector<T> values;
};

/// A plane the size of the canvas.
template <typename T>
Plane<T> CanvasPlane(T value) {
    return Plane<T>(CanvasWidth, CanvasHeight, value);
}

}  // namespace marksheet
