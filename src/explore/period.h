#pragma once
// How a sound repeats itself in time, computed from the per-frame arrays of one sound: the mean
// feature distance of an interval, the period estimate with its random baseline, the durations
// of acoustic states, and the axis and text line of the rhythm spectrum. The exploration
// window's Rhythm and options pages call these; they run headless.
#include "explore/paging.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

namespace explore {

// The four normalised features and the sound flags of one sound, indexed by frame number
// (index 0 holds no frame). `count` is the number of entries of each array: frames 0 ..
// count - 1 can be read.
struct FrameFeatures {
    const float* pitch = nullptr;
    const float* FM = nullptr;
    const float* entropy = nullptr;
    const float* goodness = nullptr;
    const uint8_t* sound = nullptr;
    int count = 0;

    bool Valid() const { return pitch && FM && entropy && goodness && sound && count > 0; }
    bool IsSound(int f) const { return f >= 0 && f < count && sound[f] != 0; }
    // The squared feature distance of two frames, in single precision.
    float Distance(int x, int y) const;
};

// ---------------------------------------------------------------- mean distance

// The mean distance between the sound frames of frames a .. b - 1: the sum of the distances of
// every pair of sound frames, over 4 x (1 + the number of pairs) (the count starts at 1, so
// an interval with no pair gives 0). Computed in double precision from each feature's sum and
// sum of squares over the sound frames, in one walk over the interval.
double MeanDistance(const FrameFeatures& f, int a, int b);

// ---------------------------------------------------------------- period

// Whether any of frames a .. b - 1 is a sound frame.
bool HasSoundFrame(const FrameFeatures& f, int a, int b);

// Frames a period estimate needs outlined: about a second of sound at the default frame spacing
// (1 ms), and what the whole outline of a full page holds. A page shows 1000 of the file's
// frames; its run keeps frames 1 .. 999 and a new outline spans frames 1 to 998, so 997 frames.
// The walks draw their starts over the first two thirds of the interval and compare windows of
// 50 frames up to 25 frames before its end, so the longest period every start can reach is a
// third of the interval less 25 frames: 307 frames over 997 as over 1000. (Before, 1000 frames
// were asked, which no page could give.)
constexpr int kPeriodLeastFrames = kPageFrames - 3;
// Frames a comparison window reaches before and after its frame.
constexpr int kPeriodWindowBefore = 25;
constexpr int kPeriodWindowAfter = 24;

// What the period walks found: the periods and the baseline values, in frames, at indexes
// 1 .. 40 (index 0 unused; values never set stay 0), and the failed starts.
struct PeriodRun {
    std::vector<int> periods = std::vector<int>(41, 0);
    std::vector<int> baseline = std::vector<int>(41, 0);
    int failures = 0;
    int successes = 0;
};

// The period walks over frames a .. b - 1 (b - a at least kPeriodLeastFrames) with the reject
// and accept thresholds (the period sliders' explore::PeriodThreshold), starts drawn from
// `generator`. A start closer than 25 frames to frame 1, of a walk or of its baseline, is drawn
// again (a walk counts as failed and a baseline draw is passed over when the 1000th draw is
// still that close), so no window reads before frame 1 or from frame b on.
PeriodRun WalkPeriods(const FrameFeatures& f, int a, int b, double reject, double accept,
                      std::mt19937& generator);

// The generator of one interval: the same interval always gives the same estimate.
std::mt19937 PeriodGenerator(int a, int b);

// The shown values: the 20th of the 40 sorted periods x ms per frame, and the 20th of the
// sorted baseline values x ms per frame x 2; both -1 from 98 failed starts on.
struct PeriodValues {
    double median_period = -1;
    double random_period = -1;
    bool found = false;
};
PeriodValues SummarisePeriods(const PeriodRun& run, double ms_per_frame);

// The window distance of frames (p + g, m + g), g = -25 .. 24, over the pairs whose frames are
// both sound: the sum over 4 x pairs, or 1 000 000 with 8 pairs or fewer.
double SoundWindowDistance(const FrameFeatures& f, int p, int m);
// The same over all 50 pairs, over 200.
double WholeWindowDistance(const FrameFeatures& f, int p, int m);

// ---------------------------------------------------------------- durations of states

// The state duration of every frame p from 10 to n - 11 (one value per frame, in order; 0 for
// a silent frame): frames forward and backward over which the features stay within `threshold`
// of frame p's, tolerating up to `mismatches` - 1 consecutive frames beyond it, within the
// sound; n is the frame count. Empty for 20 frames or fewer.
std::vector<int> DurationOfStates(const FrameFeatures& f, int n, float threshold,
                                  int mismatches);

// ---------------------------------------------------------------- rhythm spectrum

// Bins drawn and the block step of a frequency range (0: 0-3 Hz, 1: 0-8 Hz, 2: 0-80 Hz).
struct RhythmRange {
    int bins = 0;
    int step = 0;
};
RhythmRange RhythmRangeOf(int range);

// The frequency of a bin at a frame advance of `advance_ms`, in single precision:
// b x 1000 / (32768 x advance) Hz.
float RhythmFrequency(int bin, double advance_ms);

// The text line of a spectrum drawn over bins 1 .. bins - 1: at every bin that is a multiple of
// twice the step, the mean of the twice-the-step bins that end there, each followed by " , ".
QString RhythmBlockLine(const float* values, const RhythmRange& range);

}  // namespace explore
