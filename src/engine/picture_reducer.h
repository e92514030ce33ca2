#pragma once
// PictureReducer: a picture made narrower (and shorter or taller) by area averaging, pixel for
// pixel as a window's label with scaled contents shows a larger picture (the smooth scaling of
// the windows' toolkit, in its fixed-point steps). A column of the result is the weighted sum of
// a few neighbouring columns of the source, so the source can be given a block of columns at a
// time: a long sound's picture is reduced to the width a window draws without ever being made
// at one column per frame.
#include "engine/rgb_picture.h"

#include <cstdint>
#include <vector>

class PictureReducer {
public:
    // From source_width x source_height to width x height. Only a narrower result is made
    // here (Reduces()); a wider one is the window's own scaling.
    PictureReducer(int source_width, int source_height, int width, int height);

    bool Reduces() const { return reduces_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The source columns that column x of the result reads: FirstSource(x) .. LastSource(x).
    int FirstSource(int x) const { return xpoints_[static_cast<size_t>(x)]; }
    int LastSource(int x) const { return last_[static_cast<size_t>(x)]; }

    // Columns [x0, x1) of `out` (width x height) from `source`: `stride` pixels from one source
    // row to the next, and source column `first_column` at source[0]; the block holds every
    // column those columns read.
    void Reduce(const uint32_t* source, int stride, int first_column, int x0, int x1,
                Rgb32Picture& out) const;

private:
    int source_width_, source_height_, width_, height_;
    bool reduces_ = false;
    bool rows_up_ = false;  // the result is at least as tall as the source
    std::vector<int> xpoints_, xweights_, last_, ypoints_, yweights_;
};
