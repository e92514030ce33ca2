/*
 * Covers the mouse steps that outline an interval on the sonogram, the statistics of the frames
 * flagged inside it, and the way a listed row's time leads back to a page and cursor positions.
 * OutlineClick moves a state held by the caller from 0 (nothing outlined) to 1 (start set) to 2
 * (complete), then back to 0. In syllable mode a single click snaps both ends to the edges of the
 * surrounding run of flagged frames. MeasureInterval sums the flagged frames of FeatureArrays into
 * IntervalStats, and SyllableRecord packs those results into a scaled Features record. The Return
 * functions turn a stored time in ms back into frame positions, paging in steps of 1000 frames.
 */
#include "explore/outline.h"

#include <algorithm>
#include <cmath>

namespace explore {

// ---------------------------------------------------------------- outlining

int HoldClick(int x, int frames)
{
    // Keeps a click off frame 0 and off the last frame. With frames = 100, x = 0 gives 1 and x =
    // 150 gives 99.
    if (frames < 2)
        return 1;
    return std::clamp(x, 1, frames - 1);
}

int SnapStart(const uint8_t* flags, int count, int x)
{
    // Walks back from the frame before the click while frames are flagged, stopping at 2, then
    // leaves a margin of three frames. With flags on 40..60 and x = 50, the walk stops at 39 and
    // the result is 36.
    int p = x - 1;
    while (p > 2 && FlagAt(flags, count, p))
        --p;
    return p > 4 ? p - 3 : p;
}

int SnapEnd(const uint8_t* flags, int count, int frames, int x)
{
    // Starts five frames past the click, walks forward over flagged frames, then adds three
    // frames, capped at the last frame. With flags on 40..60, x = 50 and frames = 1000, the walk
    // stops at 61 and the result is 64.
    int q = x + 5;
    while (q < frames && FlagAt(flags, count, q))
        ++q;
    return std::min(q + 3, frames - 1);
}

OutlineStep OutlineClick(int state, int start, int x, int frames, int mode, const uint8_t* flags,
                         int flag_count)
{
    x = HoldClick(x, frames);
    OutlineStep step;
    step.start = start;
    // A click on a completed outline clears it and resets the range to the whole sonogram, 1 ..
    // frames-1.
    if (state == 2) {
        step.kind = OutlineStep::Cleared;
        step.state = 0;
        step.start = 1;
        step.end = frames - 1;
        return step;
    }
    if (state == 0) {
        // A snapped start is at most x-1, so in syllable mode the cancel test below never fires
        // and the one click always completes.
        step.start = mode == kSyllableOutline ? SnapStart(flags, flag_count, x) : x;
        step.state = 1;
        step.kind = OutlineStep::Started;
        // A syllable is outlined by its one click: its end follows from the clicked x.
        if (mode != kSyllableOutline)
            return step;
    }
    // A second click at or left of the start cancels the outline instead of making an empty or
    // reversed interval.
    if (x <= step.start) {
        step.kind = OutlineStep::Cancelled;
        step.state = 0;
        step.start = 1;
        step.end = frames - 1;
        return step;
    }
    step.kind = OutlineStep::Completed;
    step.state = 2;
    step.end = mode == kSyllableOutline ? SnapEnd(flags, flag_count, frames, x) : x;
    return step;
}

// ---------------------------------------------------------------- interval statistics

namespace {

// The running sums of one feature.
struct Sums {
    // max starts at 0, so features that are only negative keep max 0. MeasureInterval gives
    // entropy its own starting bounds.
    double sum = 0, squares = 0, min = 100000, max = 0;
    void Add(double v)
    {
        sum += v;
        squares += v * v;
        min = std::min(min, v);
        max = std::max(max, v);
    }
    double Variance(int q) const
    {
        // Sample variance with divisor q-1, computed from the running sums. It is 0 for q of 0 or
        // 1.
        return q > 1 ? (squares - sum * sum / q) / (q - 1) : 0.0;
    }
};

double At(const float* values, int i)
{
    // A feature array that is absent reads as 0 at every frame.
    return values ? static_cast<double>(values[i]) : 0.0;
}

// A standard deviation label: -999 when there is no spread to show.
double Spread(double variance, bool measurable)
{
    return measurable && variance > 0 ? std::sqrt(variance) : -999.0;
}

}  // namespace

IntervalStats MeasureInterval(const FeatureArrays& f, int a, int b, bool adjust_pitch,
                              double bin_width, double ms_per_frame, bool paged, int page_start)
{
    IntervalStats st;
    Sums pitch, fm, das, am, entropy, amplitude, mfreq, principal, goodness, cont_t, cont_f;
    entropy.min = 0;
    entropy.max = -10000;
    double weighted_pitch = 0, goodness_sum = 0;
    int q = 0;
    int das_count = 1;  // the DAS divisor: the values above -999, plus one
    int peak_amp = a, peak_freq = a;
    // The bounds may come in either order. They are clamped to 0 .. count, and only frames whose
    // flag is set count as sound.
    const int first = std::max(std::min(a, b), 0);
    const int last = std::min(std::max(a, b), f.count);
    for (int i = first; i < last; ++i) {
        if (!FlagAt(f.flags, f.count, i))
            continue;
        const double p = At(f.pitch, i), g = At(f.goodness, i);
        pitch.Add(p);
        fm.Add(At(f.FM, i));
        const double d = At(f.DAS, i);
        if (d > -999) {
            das.Add(d);
            ++das_count;
        }
        am.Add(At(f.am, i));
        entropy.Add(At(f.entropy, i));
        const double amp = At(f.amplitude, i);
        // Compared before Add, so the peak is the first frame that rises strictly above the
        // running maximum. If no value exceeds 0, the peak stays at `a`.
        if (amp > amplitude.max)
            peak_amp = i;
        amplitude.Add(amp);
        const double mf = At(f.mean_frequency, i);
        if (mf > mfreq.max)
            peak_freq = i;
        mfreq.Add(mf);
        principal.Add(At(f.principal_frequency, i));
        goodness.Add(g);
        goodness_sum += g;
        weighted_pitch += g * p;
        cont_t.Add(At(f.continuity_t, i));
        cont_f.Add(At(f.continuity_f, i));
        ++q;
    }
    st.sound_frames = q;
    // With no flagged frame, only sound_frames = 0 is set and has_signal stays false.
    if (q == 0)
        return st;
    st.has_signal = true;
    const double bw = bin_width, bw2 = bin_width * bin_width;
    // With one frame there is no spread: every spread label shows -999.
    const bool spread = q > 1;
    auto plain = [&](const Sums& s) {
        return FeatureStat{s.sum / q, s.min, s.max, Spread(s.Variance(q), spread)};
    };
    st.pitch = plain(pitch);
    // With adjustment on, the pitch mean is weighted by goodness: frames with pitch 400 at
    // goodness 3 and 600 at goodness 1 give 450.
    if (adjust_pitch && goodness_sum != 0)
        st.pitch.mean = weighted_pitch / goodness_sum;
    st.FM = plain(fm);
    st.DAS = {das.sum * bw / das_count, das.min * bw, das.max * bw,
              Spread(das.Variance(q) * bw2, spread)};
    st.AM = plain(am);
    st.entropy = plain(entropy);
    st.amplitude = plain(amplitude);
    st.mean_frequency = plain(mfreq);
    st.mean_frequency.spread = spread ? mfreq.Variance(q) : -999.0;
    st.principal = {principal.sum / q * bw, principal.min * bw, principal.max * bw,
                    Spread(principal.Variance(q) * bw2, spread)};
    st.goodness = plain(goodness);
    st.cont_t = plain(cont_t);
    const double cf = Spread(cont_f.Variance(q), spread);
    st.cont_f = {cont_f.sum / q * bw, cont_f.min * bw, cont_f.max * bw,
                 cf > 0 ? cf * bw : -999.0};
    st.var_pitch = pitch.Variance(q);
    st.var_FM = fm.Variance(q);
    st.var_entropy = entropy.Variance(q);
    st.var_goodness = goodness.Variance(q);

    // On a paged file, frame x of a page that starts at page_start lies at x + page_start - 1000
    // in the file. With ms 1, page_start 5000 and a = 100, begin is 4100.
    const double offset = paged ? ms_per_frame * (page_start - 1000) : 0.0;
    st.begin = a * ms_per_frame + offset;
    st.end = b * ms_per_frame + offset;
    st.duration = st.end - st.begin;
    // The peak's place as a fraction of a..b. A peak halfway along gives 0.5.
    st.pos_max_amp = static_cast<double>(peak_amp - a) / (b - a);
    st.pos_max_freq = static_cast<double>(peak_freq - a) / (b - a);
    return st;
}

Features SyllableRecord(const Features& base, const IntervalStats& s, double ms,
                        double serial_number, const QString& bird_ID)
{
    Features r = base;
    auto w = [](double v) { return PackValue<int16_t>(v); };
    r.bird_ID = bird_ID;
    r.serial_number = serial_number;
    // Times are stored in frames, not ms. Without a positive frame length, both times are stored
    // as 0.
    r.start_on = ms > 0 ? PackValue<int32_t>(s.begin / ms) : 0;
    r.duration = ms > 0 ? w(s.duration / ms) : 0;
    r.mean_pitch = w(s.pitch.mean);
    r.mean_principal_contour = w(s.principal.mean);
    // Each feature is scaled before it is packed into 16 bits: FM, goodness and amplitude by 10,
    // entropy, continuity and slope by 100.
    r.mean_FM = w(s.FM.mean * 10);
    r.mean_entropy = w(s.entropy.mean * 100);
    r.mean_goodness_of_pitch = w(s.goodness.mean * 10);
    r.mean_mean_frequency = w(s.mean_frequency.mean);
    r.mean_am2 = w(s.amplitude.mean * 10);
    r.mean_amplitude = w(s.amplitude.mean * 10);
    r.mean_continuity_f = w(s.cont_f.mean * 100);
    r.mean_continuity_t = w(s.cont_t.mean * 100);
    r.mean_slope = w(s.DAS.mean * 100);
    r.min_pitch = w(s.pitch.min);
    r.min_principal_contour = w(s.principal.min);
    r.min_FM = w(s.FM.min * 10);
    r.min_entropy = w(s.entropy.min * 100);
    r.min_peakFr = w(s.mean_frequency.min);
    r.min_slope = w(s.DAS.min * 100);
    r.max_pitch = w(s.pitch.max);
    r.max_principal_contour = w(s.principal.max);
    r.max_FM = w(s.FM.max * 10);
    r.max_entropy = w(s.entropy.max * 100);
    r.max_peakFr = w(s.mean_frequency.max);
    r.max_slope = w(s.DAS.max * 100);
    r.max_amplitude = w(s.amplitude.max);
    r.max_continuity_f = w(s.cont_f.max * 100);
    r.max_continuity_t = w(s.cont_t.max * 100);
    r.var_pitch = w(s.var_pitch * 0.001);
    r.var_FM = w(s.var_FM);
    r.var_entropy = w(s.var_entropy * 100);
    r.var_goodness_of_pitch = w(s.var_goodness * 0.01);
    // These two fields carry the peak positions in thousandths of the interval, so a peak halfway
    // along stores 500.
    r.var_mean_frequency = w(s.pos_max_freq * 1000);
    r.var_am = w(s.pos_max_amp * 1000);
    return r;
}

// ---------------------------------------------------------------- feature rows

PointerValues FeaturesAt(const FeatureArrays& f, int x, double bin_width, double ms, bool paged,
                         int page_start)
{
    PointerValues p;
    // The time is filled in even when x lies outside the arrays, and then the values stay at their
    // defaults.
    p.time = x * ms + (paged ? ms * (page_start - 1000) : 0.0);
    if (x < 0 || x >= f.count)
        return p;
    VectorValues(f, x, p.values);
    // Index 3 (principal frequency) and index 9 (continuity over frequency) are in bins and are
    // converted with bin_width. Index 10 is DAS, which is -999 where it has no value.
    p.values[3] *= bin_width;
    p.values[9] *= bin_width;
    p.has_das = p.values[10] > -999;
    return p;
}

void VectorValues(const FeatureArrays& f, int x, double out[11])
{
    // Fixes the column order of a vector row. Any index outside 0 .. count-1 gives eleven zeros.
    const float* arrays[11] = {f.amplitude, f.pitch, f.mean_frequency, f.principal_frequency,
                               f.goodness,  f.FM,    f.am,             f.entropy,
                               f.continuity_t, f.continuity_f, f.DAS};
    for (int k = 0; k < 11; ++k)
        out[k] = x >= 0 && x < f.count ? At(arrays[k], x) : 0.0;
}

// ---------------------------------------------------------------- feature vectors

int VectorRowCount(int s, int e)
{
    // The frames strictly between s and e: s = 10 and e = 15 give 4 rows. Adjacent or reversed
    // bounds give 0.
    return std::max(e - s - 1, 0);
}

// ---------------------------------------------------------------- returning to a listed row

namespace {

int Trunc(double v)
{
    // Rounds toward zero, so -0.5 becomes 0. The callers then clamp at 0.
    return static_cast<int>(std::trunc(v));
}

// The page a frame position is shown on when the page begins `before` frames ahead of it: the
// file's first page when that start would lie before frame 1.
void PlacePage(ReturnPlan& plan, double frame, int before)
{
    // With frame 2300 and before = 500, the page starts at frame 1800, which is page counter 1.
    // Frame 300 would start at -200, so it loads from 0.
    const int p = Trunc(frame - before);
    plan.load_page = true;
    plan.page_first = p < 1 ? 0 : p;
    plan.page_pos = plan.page_first / 1000;
}

}  // namespace

ReturnPlan PointerReturn(double time_ms, double ms, bool paged)
{
    ReturnPlan plan;
    // A frame length that is zero, negative or NaN leaves the plan invalid.
    if (!(ms > 0))
        return plan;
    plan.valid = true;
    const double f = time_ms / ms;
    if (paged) {
        // Example: 2300 ms at 1 ms per frame loads the page from 1800 with the cursor at 500.
        // Unpaged, the cursor goes to 2300 and the view scrolls to 1800.
        PlacePage(plan, f, 500);
        plan.red_x = std::max(Trunc(f) - plan.page_first, 0);
    } else {
        plan.red_x = std::max(Trunc(f), 0);
        plan.scroll = std::max(Trunc(f - 500), 0);
    }
    return plan;
}

ReturnPlan VectorReturn(double time_ms, double ms, bool paged, int page_first)
{
    ReturnPlan plan;
    if (!(ms > 0))
        return plan;
    plan.valid = true;
    const int frame = Trunc(time_ms / ms);
    plan.red_x = std::max(frame, 0);
    if (paged) {
        plan.load_page = true;
        plan.page_first = std::max(page_first, 0);
        plan.page_pos = -1;  // the page counter is not changed
        // The row's time is the file's; a time before its page's first frame was counted from
        // the page's start (lists saved before the rows named the file's time).
        if (frame >= plan.page_first)
            plan.red_x = frame - plan.page_first;
    }
    return plan;
}

ReturnPlan StatisticsReturn(double start_ms, double end_ms, double ms, bool paged)
{
    ReturnPlan plan;
    if (!(ms > 0))
        return plan;
    plan.valid = true;
    const double s = start_ms / ms, e = end_ms / ms;
    plan.measure = true;
    if (paged) {
        PlacePage(plan, s, 300);
        // The interval stands where it lies on its page.
        plan.red_x = std::max(Trunc(s) - plan.page_first, 0);
        plan.blue_x = std::max(Trunc(e) - plan.page_first, 0);
        // Once the page starts later than frame 0, the interval begins 300 frames into it.
        // Example: s = 1000 and e = 1200 load from 700, with red at 300 and blue at 500.
        if (plan.page_first > 0) {
            plan.red_x = 300;
            plan.blue_x = Trunc(e + 300 - s);
        }
    } else {
        plan.red_x = std::max(Trunc(s), 0);
        plan.blue_x = std::max(Trunc(e), 0);
        plan.scroll = std::max(Trunc(s - 500), 0);
    }
    // The measured interval is the one the cursors mark, so measuring it again reproduces the
    // listed row.
    plan.measure_a = plan.red_x;
    plan.measure_b = plan.blue_x;
    return plan;
}

}  // namespace explore
