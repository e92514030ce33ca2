#pragma once
// The geometry of an analysis frame, shared by the engine's source files: the sizes of the
// transforms, of a spectrum and of the rows kept per frame, the frames of a page, and the one
// rule by which the data window (FFT_window) is fitted to a transform.
#include <algorithm>

namespace frame_geometry {

// Points of the two tapered transforms of a frame; the data window is zero-padded to this.
constexpr int kTransformPoints = 1024;
// Bins of one spectrum of those transforms, and the size of the per-bin arrays of a frame.
constexpr int kSpectrumBins = kTransformPoints / 2;
// Points of the cepstrum transform (also the viewer's transform of its coarse windows).
constexpr int kCepstrumPoints = 512;
// Bins of a row kept per frame: the derivative and sonogram rows and the contour map.
constexpr int kRowBins = 256;
// The most frames a page analysis holds, frame 0 included (frames 1 .. kPageFrames - 1).
constexpr int kPageFrames = 1000;

// The data window in samples as a transform of `transform_points` takes it: at least one
// sample and at most the transform's length.
constexpr int DataWindow(int fft_window, int transform_points = kTransformPoints)
{
    return std::clamp(fft_window, 1, std::max(transform_points, 1));
}

} // namespace frame_geometry
