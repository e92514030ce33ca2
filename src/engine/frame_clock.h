#pragma once
// The clock of a file's analysis frames. Frames advance a whole number of samples, except that
// an advance of 44 samples moves one sample further every tenth frame, so that its frames are
// 44.1 samples apart on average (1 ms at 44.1 kHz). Every time written or shown for a frame of
// a file is its frame number times that file's own spacing: mean advance / the file's rate.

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

}  // namespace frame_clock
