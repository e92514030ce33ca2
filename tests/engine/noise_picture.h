#pragma once
// A picture of random opaque colours, the same for the same seed: every pixel differs from its
// neighbours, so a scaling or a copy that takes a wrong pixel shows.
#include <QImage>

#include <cstdint>
#include <random>

inline QImage NoisePicture(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    return image;
}
