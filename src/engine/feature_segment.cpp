// Sound detection, syllable and bout segmentation, the syllable records, and the loading of a
// frame from a packed record or from a raw-feature row.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "platform/raw_feature_row.h"

#include <algorithm>
#include <cmath>

using feature_util::valueAt;

// Maps a segmentation feature index to that feature's stored value at frame N: 1 to 8 pick pitch,
// mean frequency, goodness, FM, AM, entropy, temporal and frequency continuity, and any other
// index, 0 included, falls back to amplitude.
float CKX_FeatureCalc::SegmentationFeature(int index, int N) const
{
    switch (index) {
    case 1: return valueAt(pitch, N);
    case 2: return valueAt(mean_frequency, N);
    case 3: return valueAt(goodness, N);
    case 4: return valueAt(FM, N);
    case 5: return valueAt(am, N);
    case 6: return valueAt(entropy, N);
    case 7: return valueAt(continuity_t, N);
    case 8: return valueAt(continuity_f, N);
    default: return valueAt(amplitude, N);
    }
}

// Uses the same index mapping as SegmentationFeature but reads the current-frame values, which is
// what SoundTest tests when the frame was loaded from a raw row rather than stored in the arrays.
float CKX_FeatureCalc::CurrentFeature(int index) const
{
    switch (index) {
    case 1: return static_cast<float>(cur_pitch);
    case 2: return cur_mean_frequency;
    case 3: return cur_goodness;
    case 4: return cur_FM;
    case 5: return cur_am;
    case 6: return cur_entropy;
    case 7: return cur_continuity_t;
    case 8: return cur_continuity_f;
    default: return cur_amplitude;
    }
}

// A frame outside the amplitude array is silent, and it returns before SoundTest runs, so
// cur_sound keeps its earlier value.
bool CKX_FeatureCalc::IsSoundFrame(int N)
{
    if (N < 0 || static_cast<size_t>(N) >= amplitude.size())
        return false;
    return SoundTest(N, false);
}

// Decides whether frame N is sound, and also sets cur_sound as a side effect. The primary feature
// is compared with its threshold, either plain or smoothed, or with the adaptive curve. The sign
// is flipped when pri_lt asks for "less than". For example, with pri_lt a margin of 0.3 becomes
// -0.3 and the frame is silent.
bool CKX_FeatureCalc::SoundTest(int N, bool from_current)
{
    const SegmentationSet& s = params.segmentation.set;
    const int range = static_cast<int>(params.segmentation.frequency_range_hz);
    const int pri = s.pri_segmented_feature;
    const float x = from_current ? CurrentFeature(pri) : SegmentationFeature(pri, N);
    const float T =
        SegmentationSet::SliderToThreshold(static_cast<unsigned>(pri), s.deriv_thresh, range);

    // A frame loaded from a raw row has no smoothed or adaptive curve of its own: it is tested
    // against the plain threshold.
    const SegmentationSet::PrimaryTest test = s.Primary(from_current);
    const bool smooth = test.smoothed;
    const bool adapt = test.adaptive;
    float v;
    if (!smooth && !adapt) {
        // Only the plain test treats a zero feature value as silence; the smoothed and adaptive
        // tests do not check x.
        if (x == 0)
            return false;
        v = x - T;
    } else if (smooth && !adapt) {
        v = valueAt(smoothed_feature, N) - T;
    } else if (!smooth && adapt) {
        v = static_cast<float>(x - valueAt(adaptive_threshold, N));
    } else {
        v = static_cast<float>(valueAt(smoothed_feature, N) - valueAt(adaptive_threshold, N));
    }
    if (s.pri_lt)
        v = -v;
    bool result = v > 0;

    if (s.sec_segmentation) {
        const int sec = s.sec_segmented_feature;
        const float y = from_current ? CurrentFeature(sec) : SegmentationFeature(sec, N);
        const float T2 =
            SegmentationSet::SliderToThreshold(static_cast<unsigned>(sec), s.entropy_thresh, range);
        // With sec_logic 0 both tests must pass; any other value lets either test make the frame
        // sound.
        const bool secondary = s.sec_lt ? y < T2 : y > T2;
        result = s.sec_logic == 0 ? (result && secondary) : (result || secondary);
    }
    cur_sound = result ? 1 : 0;
    return result;
}

// Processes one frame in order. It copies the frame's features into the cur_ fields, marks sound,
// then either grows the syllable or counts silence that may close it. row_loaded is read and
// cleared first so that a row loaded for this frame is never reused for the next.
void CKX_FeatureCalc::SegmentFrame(int N)
{
    const bool from_row = row_loaded;
    row_loaded = false;
    if (!from_row) {
        cur_pitch = valueAt(pitch, N);
        cur_FM = valueAt(FM, N);
        cur_am = valueAt(am, N);
        cur_entropy = valueAt(entropy, N);
        cur_goodness = valueAt(goodness, N);
        cur_amplitude = valueAt(amplitude, N);
        cur_mean_frequency = valueAt(mean_frequency, N);
        cur_mean_frequency_amp = valueAt(mean_frequency_amp, N);
        cur_continuity_t = valueAt(continuity_t, N);
        cur_continuity_f = valueAt(continuity_f, N);
        cur_principal_frequency = valueAt(principal_frequency, N);
        // The current slope comes from the DAS array, not from slope.
        cur_slope = valueAt(DAS, N);
    }
    const bool sound = from_row ? SoundTest(N, true) : IsSoundFrame(N);
    const int minStop = params.segmentation.min_stop_dur;
    // The frame is marked, and the gap counter updated, before the syllable logic, for sound and
    // silent frames alike.
    MarkFrame(N, sound, gap_count);

    if (sound) {
        // A syllable starts at its second sound frame; one of a single frame at that frame.
        if (syllable_frames == 0 || syllable_frames == 1)
            syllable.start_on = N;
        syllable_frames += 1;
        silence_run = 0;
        AddFrameToStats();
        return;
    }
    // A syllable closes only once the silence run exceeds min_stop_dur. With min_stop_dur 3, the
    // first four silent frames see runs 0 to 3, and the fifth silent frame closes the syllable. It
    // is recorded only if it is longer than min_syllable_dur.
    if (silence_run > minStop) {
        if (syllable_frames > params.segmentation.min_syllable_dur)
            EndSyllable();
        // The longest run is tracked even for runs too short to be recorded as syllables.
        if (static_cast<int>(syllable_frames) > max_syll_dur)
            max_syll_dur = static_cast<int>(syllable_frames);
        ClearSyllableStats();
    }
    // The cap keeps the counter from overflowing during long silence.
    if (silence_run < 1000000)
        silence_run += 1;
}

// Resets segmentation to its start-of-run state and segments again from the stored arrays.
// silence_run and gap_count start at 1000 so that the first frames are not treated as following
// sound.
void CKX_FeatureCalc::Resegment()
{
    // The segmentation state as a run begins it (BeginRun).
    syllables.clear();
    syllable_number = 0;
    max_syll_dur = 0;
    max_bout_dur = 0;
    bout_run = 0;
    longest_bout_end = 0;
    syllable_frames = 0;
    silence_run = 1000;
    gap_count = 1000;
    cur_sound = 0;
    row_loaded = false;
    ClearSyllableStats();
    SegmentRun();
}

// Marks frame N and advances the caller's gap counter. With min_stop_dur 2, the first three silent
// frames after sound see gaps 0, 1 and 2 and are marked 1, and the fourth is marked 0. A frame
// outside the array still updates the gap and cur_sound.
void CKX_FeatureCalc::MarkFrame(int N, bool sound, int& gap)
{
    // A silent frame within the gap tolerance after sound is marked as sound.
    const bool inArrays = N >= 0 && static_cast<size_t>(N) < sound_frames.size();
    if (sound) {
        if (inArrays)
            sound_frames[static_cast<size_t>(N)] = 1;
        gap = 0;
        cur_sound = 1;
    } else {
        if (inArrays)
            sound_frames[static_cast<size_t>(N)] = gap <= params.segmentation.min_stop_dur ? 1 : 0;
        if (gap < 1000000)
            gap += 1;
        cur_sound = 0;
    }
}

// Remarks frames 1 to frames from the stored arrays, bounded by the array size. Frame 0 is left as
// it is.
void CKX_FeatureCalc::MarkSoundFrames()
{
    // A file's first frames follow no sound: they get no tolerance, as in the run. The gap of
    // a segmentation going on (re-segmented rows) is not this one.
    int gap = 1000;
    const int n = std::min<int>(frames, static_cast<int>(sound_frames.size()) - 1);
    for (int N = 1; N <= n; ++N)
        MarkFrame(N, IsSoundFrame(N), gap);
}

// Adds the current frame to the running syllable sums, sums of squares, minima and maxima. Unless
// simple averaging is chosen, pitch is summed weighted by goodness, with the plain pitch sum and
// the weight kept beside it.
void CKX_FeatureCalc::AddFrameToStats()
{
    SyllableStats& s = stats;
    const double p = cur_pitch;
    if (params.segmentation.simple_pitch_averaging) {
        s.pitch += p;
    } else {
        s.pitch += p * cur_goodness;
        s.plain_pitch += p;
        s.goodness_weight += cur_goodness;
    }
    s.principal += cur_principal_frequency;
    s.entropy += cur_entropy;
    s.FM += cur_FM;
    s.goodness += cur_goodness;
    s.am += cur_am;
    s.mean_frequency += cur_mean_frequency;
    s.amplitude += cur_amplitude;
    s.continuity_t += cur_continuity_t;
    s.continuity_f += cur_continuity_f;
    // Only slope values above -100 enter the slope sum.
    if (cur_slope > -100)
        s.slope += cur_slope;

    s.pitch2 += p * p;
    s.entropy2 += static_cast<double>(cur_entropy) * cur_entropy;
    s.FM2 += static_cast<double>(cur_FM) * cur_FM;
    s.goodness2 += static_cast<double>(cur_goodness) * cur_goodness;
    s.am2 += static_cast<double>(cur_am) * cur_am;
    s.mean_frequency2 += static_cast<double>(cur_mean_frequency) * cur_mean_frequency;
    s.amplitude2 += static_cast<double>(cur_amplitude) * cur_amplitude;

    const float pf = static_cast<float>(p);
    // The pitch minimum is lowered only while it is already positive.
    if (s.min_pitch > 0 && pf < s.min_pitch)
        s.min_pitch = pf;
    s.min_principal = std::min(s.min_principal, cur_principal_frequency);
    s.min_FM = std::min(s.min_FM, cur_FM);
    s.min_entropy = std::min(s.min_entropy, cur_entropy);
    s.min_mean_frequency = std::min(s.min_mean_frequency, cur_mean_frequency);
    s.min_slope = std::min(s.min_slope, cur_slope);

    s.max_pitch = std::max(s.max_pitch, pf);
    s.max_principal = std::max(s.max_principal, cur_principal_frequency);
    s.max_FM = std::max(s.max_FM, cur_FM);
    s.max_mean_frequency = std::max(s.max_mean_frequency, cur_mean_frequency);
    s.max_amplitude = std::max(s.max_amplitude, cur_amplitude);
    s.max_continuity_f = std::max(s.max_continuity_f, cur_continuity_f);
    s.max_continuity_t = std::max(s.max_continuity_t, cur_continuity_t);
    s.max_entropy = std::max(s.max_entropy, cur_entropy);
    s.max_slope = std::max(s.max_slope, cur_slope);
}

// Turns the running sums into the packed syllable record, appends it and counts it. The duration
// is stored before syllable_frames is raised to at least 2, so the n - 1 divisor of the variance
// is never zero.
void CKX_FeatureCalc::EndSyllable()
{
    SyllableStats& s = stats;
    Features& r = syllable;
    r.duration = PackValue<int16_t>(syllable_frames);
    if (syllable_frames < 2)
        syllable_frames = 2;
    const double n = syllable_frames;
    const double bw = bin_width;
    // Sample variance from the sum and the sum of squares. For values 2 and 4, S = 6, Q = 20 and n
    // = 2, giving (20 - 36 / 2) / 1 = 2.
    auto var = [n](double S, double Q) { return (Q - S * S / n) / (n - 1); };
    auto pk = [](double v) { return PackValue<int16_t>(v); };

    if (params.segmentation.simple_pitch_averaging) {
        r.mean_pitch = pk(s.pitch / n);
        r.var_pitch = pk(0.001 * var(s.pitch, s.pitch2));
    } else {
        const double w = s.goodness_weight == 0 ? 1 : s.goodness_weight;
        r.mean_pitch = pk(s.pitch / w);
        // The goodness weight is reset here, once the weighted mean has used it.
        s.goodness_weight = 0;
        r.var_pitch = pk(0.001 * var(s.plain_pitch, s.pitch2));
    }
    r.mean_principal_contour = pk(bw * s.principal / n);
    // Several means are stored scaled up, for example FM times 10. SaveSyllableRow scales them
    // back, multiplying mean_FM by 0.1, when it writes the table row.
    r.mean_FM = pk(10 * s.FM / n);
    r.mean_entropy = pk(100 * s.entropy / n);
    r.mean_goodness_of_pitch = pk(10 * s.goodness / n);
    r.mean_amplitude = pk(10 * s.amplitude / n);
    r.mean_am2 = pk(100000 * s.am2 / n);
    r.mean_mean_frequency = pk(s.mean_frequency / n);
    r.mean_continuity_f = pk(bw * 100 * s.continuity_f / n);
    r.mean_continuity_t = pk(100 * s.continuity_t / n);
    r.mean_slope = pk(100 * s.slope / n);

    r.min_pitch = pk(s.min_pitch);
    r.min_peakFr = pk(s.min_mean_frequency);
    r.min_principal_contour = pk(bw * s.min_principal);
    r.min_FM = pk(10.0 * s.min_FM);
    r.min_entropy = pk(100.0 * s.min_entropy);
    r.min_slope = pk(100.0 * s.min_slope);
    r.max_pitch = pk(s.max_pitch);
    r.max_peakFr = pk(s.max_mean_frequency);
    r.max_amplitude = pk(s.max_amplitude);
    r.max_principal_contour = pk(bw * s.max_principal);
    r.max_FM = pk(10.0 * s.max_FM);
    r.max_entropy = pk(100.0 * s.max_entropy);
    r.max_slope = pk(100.0 * s.max_slope);
    r.max_continuity_t = pk(100.0 * s.max_continuity_t);
    r.max_continuity_f = pk(bw * 100.0 * s.max_continuity_f);

    r.var_FM = pk(var(s.FM, s.FM2));
    r.var_entropy = pk(100 * var(s.entropy, s.entropy2));
    r.var_goodness_of_pitch = pk(0.01 * var(s.goodness, s.goodness2));
    r.var_amplitude = pk(var(s.amplitude, s.amplitude2));
    r.var_am = pk(100000 * var(s.am, s.am2));
    r.var_mean_frequency = pk(0.001 * var(s.mean_frequency, s.mean_frequency2));

    syllables.push_back(r);
    syllable_number += 1;
}

// Rebuilds the bout marks from the sound marks. Every sound frame is in a bout, and a silent gap
// shorter than bout_stop_frames between two sound frames is filled. The longest bout is then
// measured from these marks.
void CKX_FeatureCalc::FillBouts()
{
    const int n = std::min<int>(frame, static_cast<int>(std::min(sound_frames.size(), bout_frames.size())));
    for (int i = 1; i < n; ++i)
        bout_frames[static_cast<size_t>(i)] = 0;
    const float stop = params.segmentation.bout_stop_frames;
    int g = 0;
    for (int j = 0; j < n; ++j) {
        if (sound_frames[static_cast<size_t>(j)]) {
            bout_frames[static_cast<size_t>(j)] = 1;
            // With a stop of 5, sound at frames 10 and 14 leaves g = 3 at frame 14, so frames 11
            // to 13 are filled.
            if (g > 0 && g < stop)
                for (int i = j - g; i < j; ++i)
                    bout_frames[static_cast<size_t>(i)] = 1;
            g = 0;
        } else {
            g += 1;
        }
    }
    bout_run = 0;
    max_bout_dur = 0;
    for (int k = 0; k < n; ++k) {
        if (bout_frames[static_cast<size_t>(k)]) {
            bout_run += 1;
        } else {
            // max_bout_dur is updated only when a bout is followed by a frame outside it.
            max_bout_dur = std::max(max_bout_dur, bout_run);
            bout_run = 0;
        }
    }
}

// Both comparisons are strict. The file needs more syllables than the minimum, and either its
// longest syllable or its longest bout must exceed its save duration.
bool CKX_FeatureCalc::SoundDetected() const
{
    const SegmentationParameters& o = params.segmentation;
    return syllable_number > o.min_syllables_per_file &&
           (max_syll_dur > o.syllable_duration_save || max_bout_dur > o.bout_duration_save);
}

// Loads one raw-feature row into the current-frame fields, undoing WriteRawFeatures' scaling: FM
// is divided by 10, AM and entropy by 100, and 120 is added back to principal frequency and slope.
// Setting row_loaded makes the next SegmentFrame test these values rather than the arrays.
int CKX_FeatureCalc::LoadFrameFromRow(const RawFeatureRow& row)
{
    auto value = [&row](int i) { return row.features[i]; };

    const long long t = row.time;
    // The row time is split by successive divisions. For example, t = 36,610,000 gives second 3661
    // % 60 = 1, minute 61 % 60 = 1 and hour 1.
    syllable.second = static_cast<int8_t>((t / 10000) % 60);
    syllable.minute = static_cast<int8_t>((t / 600000) % 60);
    syllable.hour = static_cast<int8_t>((t / 36000000) % 24);
    cur_amplitude = static_cast<float>(value(0));
    cur_mean_frequency_amp = static_cast<float>(value(1));
    cur_pitch = value(2);
    cur_mean_frequency = static_cast<float>(value(3));
    cur_FM = static_cast<float>(value(4) * 0.1);
    cur_am = static_cast<float>(value(5) * 0.01);
    cur_goodness = static_cast<float>(value(6));
    cur_entropy = static_cast<float>(value(7) * 0.01);
    cur_principal_frequency = static_cast<float>(value(8) + 120);
    cur_slope = static_cast<float>(value(9) + 120);
    cur_continuity_t = static_cast<float>(value(10) * 0.01);
    cur_continuity_f = static_cast<float>(value(11) * 0.01);

    const RunParameters& o = params;
    // With dynamic pitch, a frame whose goodness and entropy both fall below their thresholds, or
    // whose pitch is above the harmonic threshold, takes its mean frequency as pitch.
    if (o.pitch_dynamic &&
        ((cur_goodness < o.goodness_pitch_thresh && cur_entropy < o.entropy_pitch_thresh) ||
         cur_pitch > o.harmonic_pitch_thresh))
        cur_pitch = cur_mean_frequency;
    row_loaded = true;
    return row.file_index;
}

// Replaces the frame arrays with rows 1 to n loaded from raw-feature rows, and sets frame to n.
// The images are cleared and their flag pointers dropped before the arrays are reallocated.
void CKX_FeatureCalc::LoadRowsAsFrames(const std::vector<RawFeatureRow>& rows)
{
    const int n = static_cast<int>(rows.size());
    // The images showed the frames these rows replace.
    for (CKX_FeatureImage* image : {&deriv_image, &sonogram_image, &contour_image}) {
        image->Clear();
        image->sound_flags = nullptr;
        image->bout_flags = nullptr;
        image->flag_count = 0;
    }
    AllocFrameArrays(n + 1);
    for (std::vector<float>* v : {&continuity_t, &continuity_f, &slope, &DAS})
        v->assign(static_cast<size_t>(n) + 1, 0.0f);
    for (int k = 1; k <= n; ++k) {
        LoadFrameFromRow(rows[static_cast<size_t>(k - 1)]);
        const size_t i = static_cast<size_t>(k);
        amplitude[i] = cur_amplitude;
        mean_frequency_amp[i] = cur_mean_frequency_amp;
        pitch[i] = static_cast<float>(cur_pitch);
        mean_frequency[i] = cur_mean_frequency;
        FM[i] = cur_FM;
        am[i] = cur_am;
        goodness[i] = cur_goodness;
        entropy[i] = cur_entropy;
        principal_frequency[i] = cur_principal_frequency;
        slope[i] = cur_slope;
        // Slope and DAS both take the row's slope value.
        DAS[i] = cur_slope;
        continuity_t[i] = cur_continuity_t;
        continuity_f[i] = cur_continuity_f;
    }
    // The values now sit in the arrays, so a later SegmentFrame must read them from there and not
    // from the last row loaded.
    row_loaded = false;
    // Frame 0 has no row: it takes frame 1's values, so the smoothed curves begin on the sound
    // rather than on zeros.
    if (n > 0)
        for (std::vector<float>* v :
             {&amplitude, &mean_frequency_amp, &pitch, &mean_frequency, &FM, &am, &goodness,
              &entropy, &principal_frequency, &slope, &DAS, &continuity_t, &continuity_f})
            (*v)[0] = (*v)[1];
    // The syllable clock is set from the first row's time, split the same way as in
    // LoadFrameFromRow.
    if (n > 0) {
        const long long t = rows.front().time;
        syllable.second = static_cast<int8_t>((t / 10000) % 60);
        syllable.minute = static_cast<int8_t>((t / 600000) % 60);
        syllable.hour = static_cast<int8_t>((t / 36000000) % 24);
    }
    frame = n;
}
