#pragma once
// Rgb32Picture: a picture the engine fills pixel by pixel, without any graphics library. Pixels
// are 0xAARRGGBB words (alpha 0xFF), row after row, the top row first, as a 32-bit RGB image of
// the windows holds them; the windows show it through their image control (ToQImage).
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb32Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // width x height

    Rgb32Picture() = default;
    Rgb32Picture(int w, int h)
        : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u)
    {
    }

    bool IsNull() const { return width <= 0 || height <= 0; }
    // Row y (0 at the top): width pixels.
    uint32_t* Line(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    const uint32_t* Line(int y) const
    {
        return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    }
    uint32_t Pixel(int x, int y) const { return Line(y)[x]; }

    bool operator==(const Rgb32Picture&) const = default;
};
