#pragma once
// The clock of a file's analysis frames. Frames advance a whole number of samples, except that
// an advance of 44 samples moves one sample further every tenth frame, so that its frames are
// 44.1 samples apart on average (1 ms at 44.1 kHz). Every time written or shown for a frame of
// a file is its frame number times that file's own spacing: mean advance / the file's rate.

#include <cstdint>

namespace frame_clock {

// The advance that gets the extra sample, and after how many frames it comes.
constexpr int kCorrectedAdvance = 44;
constexpr int kCorrectionPeriod = 10;

// The mean distance between frames, in samples, for an advance of `advance` whole samples.
inline double MeanAdvance(int advance)
{
    return advance == kCorrectedAdvance ? advance + 1.0 / kCorrectionPeriod
                                        : static_cast<double>(advance);
}

// Milliseconds between the frames of a file at `rate` Hz analysed with an advance of `advance`
// samples (truncated to whole samples, as a run takes it); 0 when either is not positive.
inline double SpacingMs(double advance, double rate)
{
    const int whole = static_cast<int>(advance);
    if (!(rate > 0) || whole < 1)
        return 0;
    return MeanAdvance(whole) * 1000.0 / rate;
}

// The sample at which frame `frame` (from 1) of a run from sample 0 starts: frame - 1 advances
// and, for the 44-sample advance, the extra sample of every tenth move before it. A page that
// starts at frame F of its file starts its windows here, so its frames are the file's.
inline int64_t FrameStartSample(int64_t frame, int advance)
{
    const int64_t moves = frame > 1 ? frame - 1 : 0;
    const int64_t extra = advance == kCorrectedAdvance ? moves / kCorrectionPeriod : 0;
    return moves * advance + extra;
}

// How many frames of a run from sample 0 start at or before `sample` (0 before sample 0).
inline int64_t FramesStartingBy(int64_t sample, int advance)
{
    if (sample < 0 || advance < 1)
        return 0;
    // The mean advance gives the count within one frame; the clock settles it.
    int64_t frames = static_cast<int64_t>(static_cast<double>(sample) / MeanAdvance(advance)) + 1;
    while (frames > 1 && FrameStartSample(frames, advance) > sample)
        --frames;
    while (FrameStartSample(frames + 1, advance) <= sample)
        ++frames;
    return frames;
}

}  // namespace frame_clock
