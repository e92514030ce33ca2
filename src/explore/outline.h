#pragma once
// The measuring half of the exploration window without its widgets: outlining an interval by
// clicks (and snapping a click to its syllable), the feature statistics of an interval, the
// syllable record made of them, the rows of feature vectors of an interval and the places a
// selected list row takes the user back to. The window's handlers call these; they run
// headless.
#include "engine/features.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace explore {

// ---------------------------------------------------------------- outlining

// Outlining modes of the CalcMode radio groups.
enum OutlineMode { kManualOutline = 0, kSyllableOutline = 1, kSaveAllOutline = 2 };

// A click's x held to the frames of the sound or page shown: 1 .. frames - 1 (1 when the sound
// has fewer than two frames).
int HoldClick(int x, int frames);

// The flag of frame i, 0 outside the flags.
inline bool FlagAt(const uint8_t* flags, int count, int i)
{
    return flags && i >= 0 && i < count && flags[i] != 0;
}

// Snapping a click at x to the syllable that holds it: the start three frames before the first
// silent frame left of the click (the search stops at frame 2, which is then the start), the
// end three frames after the first silent frame from x + 5 on (the search stops at the sound's
// frame count), at most frames - 1.
int SnapStart(const uint8_t* flags, int count, int x);
int SnapEnd(const uint8_t* flags, int count, int frames, int x);

// What one click on a sound image does to its outline.
struct OutlineStep {
    enum Kind {
        Started,    // the start is marked (state 1)
        Completed,  // the interval is complete (state 2): measure it
        Cancelled,  // an end at or before the start: back to the whole sound (state 0)
        Cleared,    // a click on a complete interval: back to the whole sound (state 0)
    };
    Kind kind = Started;
    int state = 0;
    int start = 1;
    int end = 0;
};
// One click at x (held first) in outline state `state` (0 nothing, 1 start marked, 2 interval
// marked) with the start marked so far; in mode 1 a click from state 0 outlines the syllable
// under it at once.
OutlineStep OutlineClick(int state, int start, int x, int frames, int mode, const uint8_t* flags,
                         int flag_count);

// ---------------------------------------------------------------- interval statistics

// The per-frame feature arrays of a sound and its sound flags; an array that is missing reads as
// 0 in every frame.
struct FeatureArrays {
    const float *pitch = nullptr, *FM = nullptr, *DAS = nullptr, *am = nullptr,
                *entropy = nullptr, *amplitude = nullptr, *mean_frequency = nullptr,
                *principal_frequency = nullptr, *goodness = nullptr, *continuity_t = nullptr,
                *continuity_f = nullptr;
    const uint8_t* flags = nullptr;
    int count = 0;  // frames the arrays and the flags hold
};

// What the statistics labels show of one feature: mean, minimum, maximum and the spread label
// (a standard deviation, -999 when the variance is not above 0; the variance itself for the
// mean frequency).
struct FeatureStat {
    double mean = 0, min = 0, max = 0, spread = -999;
};

struct IntervalStats {
    bool has_signal = false;
    int sound_frames = 0;  // frames measured
    FeatureStat mean_frequency, principal, pitch, FM, DAS, AM, entropy, amplitude, goodness,
        cont_t, cont_f;
    double begin = 0, end = 0, duration = 0;  // ms in the file
    // Where the amplitude and mean-frequency maxima lie, as a fraction of the interval.
    double pos_max_amp = 0, pos_max_freq = 0;
    // The variances the syllable record takes.
    double var_pitch = 0, var_FM = 0, var_entropy = 0, var_goodness = 0;
};

// The statistics of the sound frames of frames min(a, b) .. max(a, b) - 1. bin_width and
// ms_per_frame are the sound's own; a paged sound's times count from its page's first frame
// (page_start - 1000, page_start being the frame after the page).
IntervalStats MeasureInterval(const FeatureArrays& f, int a, int b, bool adjust_pitch,
                              double bin_width, double ms_per_frame, bool paged, int page_start);

// The syllable record of a measured interval: the engine's record (its date fields kept) with the
// interval's statistics scaled into its 16-bit fields, which saturate.
Features SyllableRecord(const Features& base, const IntervalStats& s, double ms_per_frame,
                        double serial_number, const QString& bird_ID);

// ---------------------------------------------------------------- feature rows

// The features of frame x of a sound as its list rows hold them (the pointer readout's forms):
// time (ms in the file; paged: from the page's first frame page_start - 1000), amplitude, pitch,
// mean frequency, principal contour (Hz), goodness, FM, AM, Wiener entropy, continuity in time,
// continuity in frequency (Hz) and duration of state (-999 and below: none).
struct PointerValues {
    double time = 0;
    double values[11] = {};
    bool has_das = false;
};
PointerValues FeaturesAt(const FeatureArrays& f, int x, double bin_width, double ms_per_frame,
                         bool paged, int page_start);
// The values of columns 2 .. 12 of a vector row of frame x (the arrays' own values).
void VectorValues(const FeatureArrays& f, int x, double out[11]);


// The frames of an interval s .. e that its vector rows hold: s + 1 .. e - 1.
int VectorRowCount(int s, int e);
// The time of frame `frame` of a sound (ms).
inline double FrameTime(int frame, double ms_per_frame)
{
    return frame * ms_per_frame;
}

// ---------------------------------------------------------------- returning to a listed row

// What selecting a list row does on the sound's image.
struct ReturnPlan {
    bool valid = false;      // false: nothing happens
    bool load_page = false;  // reload the page that starts at page_first
    int page_first = 0;
    int page_pos = 0;
    int red_x = -1, blue_x = -1;  // marks (-1: none)
    bool measure = false;         // measure frames measure_a .. measure_b of the picture
    int measure_a = 0, measure_b = 0;
    int scroll = -1;  // the image's horizontal scroll position (-1: unchanged)
};
// A pointer row at time_ms of the file.
ReturnPlan PointerReturn(double time_ms, double ms_per_frame, bool paged);
// A vector row at time_ms of the file, on the page that began at page_first (its column 13).
ReturnPlan VectorReturn(double time_ms, double ms_per_frame, bool paged, int page_first);
// A statistics row of the interval start_ms .. end_ms of the file.
ReturnPlan StatisticsReturn(double start_ms, double end_ms, double ms_per_frame, bool paged);

}  // namespace explore
