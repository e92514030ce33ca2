// Outlining clicks and snapping, interval statistics, the syllable record made of them, vector
// rows and the places a listed row returns to, without the window.
#include "explore/outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using explore::OutlineStep;

// Flags of a sound of `frames` frames that is sound over [from, to] (inclusive) ranges.
std::vector<uint8_t> Flags(int frames, std::initializer_list<std::pair<int, int>> sound)
{
    // One flag past `frames` is kept so index `frames` itself can be marked; ranges are cut at
    // `frames`, so Flags(1000, {{900, 1000}}) gives 1001 flags, the last 101 set.
    std::vector<uint8_t> f(static_cast<size_t>(frames) + 1, 0);
    for (auto [a, b] : sound)
        for (int i = a; i <= b && i <= frames; ++i)
            f[static_cast<size_t>(i)] = 1;
    return f;
}

// One OutlineClick call: the current state and start, the click x, the frame count and mode, the
// sound ranges, then the expected step kind and resulting state, start and end. The cases use
// state 0 for none, 1 for started and 2 for complete.
struct ClickCase {
    const char* what;
    int state, start, x, frames, mode;
    std::vector<std::pair<int, int>> sound;
    OutlineStep::Kind kind;
    int new_state, new_start, new_end;
};

// In syllable mode (1) the run 120..160 snaps to 116..164, four frames outside each edge. Every
// cancel or clear resets to start 1 and end 999, which is frames - 1.
TEST(Outline, ClicksAndSnapping)
{
    const ClickCase cases[] = {
        {"syllable 120-160, click inside", 0, 1, 140, 1000, 1, {{120, 160}},
         OutlineStep::Completed, 2, 116, 164},
        {"syllable, click near its end (x + 5 beyond it)", 0, 1, 158, 1000, 1, {{120, 160}},
         OutlineStep::Completed, 2, 116, 166},
        {"sound to the end, click near the end", 0, 1, 996, 1000, 1, {{900, 1000}},
         OutlineStep::Completed, 2, 896, 999},
        {"sound from frame 3: the start stops at 2", 0, 1, 10, 1000, 1, {{3, 50}},
         OutlineStep::Completed, 2, 2, 54},
        {"manual start", 0, 1, 300, 1000, 0, {}, OutlineStep::Started, 1, 300, 0},
        {"manual end", 1, 300, 400, 1000, 0, {}, OutlineStep::Completed, 2, 300, 400},
        {"second click left of the first cancels", 1, 300, 200, 1000, 0, {},
         OutlineStep::Cancelled, 0, 1, 999},
        {"second click on the first cancels", 1, 300, 300, 1000, 0, {}, OutlineStep::Cancelled,
         0, 1, 999},
        {"a click on a complete interval clears it", 2, 300, 500, 1000, 0, {},
         OutlineStep::Cleared, 0, 1, 999},
        {"a click beyond the frames is held to frames - 1", 1, 300, 5000, 1000, 0, {},
         OutlineStep::Completed, 2, 300, 999},
        {"a click left of the image is held to frame 1", 0, 1, -20, 1000, 0, {},
         OutlineStep::Started, 1, 1, 0},
        {"auto-segment all outlines by hand", 0, 1, 300, 1000, 2, {{100, 500}},
         OutlineStep::Started, 1, 300, 0},
        {"syllable mode ends a started outline at the syllable", 1, 100, 140, 1000, 1,
         {{120, 160}}, OutlineStep::Completed, 2, 100, 164},
    };
    // Flags takes an initializer_list, so the case's vector of ranges is marked by this loop
    // instead.
    for (const ClickCase& c : cases) {
        std::vector<uint8_t> flags;
        flags = Flags(c.frames, {});
        for (auto [a, b] : c.sound)
            for (int i = a; i <= b && i <= c.frames; ++i)
                flags[static_cast<size_t>(i)] = 1;
        // The count passed is frames + 1, the full length of the flag array.
        const OutlineStep s = explore::OutlineClick(c.state, c.start, c.x, c.frames, c.mode,
                                                    flags.data(), static_cast<int>(flags.size()));
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.state, c.new_state) << c.what;
        EXPECT_EQ(s.start, c.new_start) << c.what;
        // A Started step has no end yet, so the 0 in those cases is not compared.
        if (c.kind != OutlineStep::Started) {
            EXPECT_EQ(s.end, c.new_end) << c.what;
        }
    }
}

// With null flags and a count of 0, both snaps still give a position.
TEST(Outline, SnappingReadsNoFlagBeyondTheSound)
{
    // A sound with no flags at all (none computed) snaps without reading them.
    EXPECT_EQ(explore::SnapStart(nullptr, 0, 50), 46);
    EXPECT_EQ(explore::SnapEnd(nullptr, 0, 1000, 50), 58);
    EXPECT_EQ(explore::HoldClick(7, 1), 1);
}

// ---------------------------------------------------------------- statistics

// A small sound: every array of n frames, all frames sound.
struct SmallSound {
    // Every feature array starts at zero except goodness, which is 1, and every frame is flagged
    // as sound.
    explicit SmallSound(int n)
        : pitch(n), fm(n), das(n), am(n), entropy(n), amplitude(n), mfreq(n), principal(n),
          goodness(n, 1.0f), cont_t(n), cont_f(n), flags(static_cast<size_t>(n), 1)
    {
    }
    // The pointers go into the vectors as they are now. The tests assign whole vectors before
    // calling this, so Arrays is called again after each change and never kept across one.
    explore::FeatureArrays Arrays() const
    {
        explore::FeatureArrays f;
        f.pitch = pitch.data();
        f.FM = fm.data();
        f.DAS = das.data();
        f.am = am.data();
        f.entropy = entropy.data();
        f.amplitude = amplitude.data();
        f.mean_frequency = mfreq.data();
        f.principal_frequency = principal.data();
        f.goodness = goodness.data();
        f.continuity_t = cont_t.data();
        f.continuity_f = cont_f.data();
        f.flags = flags.data();
        // The count comes from flags alone, so every feature vector must be at least this long.
        f.count = static_cast<int>(flags.size());
        return f;
    }
    std::vector<float> pitch, fm, das, am, entropy, amplitude, mfreq, principal, goodness,
        cont_t, cont_f;
    std::vector<uint8_t> flags;
};

// With a = 1 and b = 4, frames 1..3 are measured and b is left out. Frame 0 is excluded as
// silence.
TEST(IntervalStatistics, SmallArrays)
{
    // Frames 0..4; frames 1..3 carry the interval's values, frame 4 is never measured.
    SmallSound s(5);
    // Frame 0 is not sound; frame 4 carries outlier values that would show up in every mean if it
    // were read.
    s.flags[0] = 0;
    s.pitch = {0, 400, 500, 600, 9000};
    s.goodness = {0, 1, 1, 2, 50};
    s.entropy = {0, -3, -2, -4, 5};
    s.amplitude = {0, 10, 30, 20, 99};
    s.mfreq = {0, 3000, 2000, 4000, 9999};
    s.principal = {0, 10, 20, 30, 40};
    s.das = {0, -1000, 2, 4, 100};
    s.cont_f = {0, 1, 1, 1, 1};

    struct Case {
        const char* what;
        int a, b;
        bool adjust;
        double bin_width;
        double pitch_mean;
    };
    // bin_width scales only the frequency-bin features (DAS, principal, cont_f); pitch is the same
    // in every case.
    const Case cases[] = {
        {"pitch by goodness", 1, 4, true, 43, 525},
        {"plain pitch", 1, 4, false, 43, 500},
        {"a > b measures the same frames", 4, 1, true, 43, 525},
        {"a 32 kHz bin width", 1, 4, true, 31.25, 525},
    };
    for (const Case& c : cases) {
        const explore::IntervalStats st = explore::MeasureInterval(
            s.Arrays(), c.a, c.b, c.adjust, c.bin_width, 2.0, false, 0);
        ASSERT_TRUE(st.has_signal) << c.what;
        EXPECT_EQ(st.sound_frames, 3) << c.what;
        // Weighted by goodness 1, 1, 2 this is (400 + 500 + 1200) / 4 = 525. The unweighted mean
        // is 1500 / 3 = 500.
        EXPECT_DOUBLE_EQ(st.pitch.mean, c.pitch_mean) << c.what;
        // This is the sample deviation of 400, 500, 600: (100² + 0 + 100²) / 2 = 10000, and its
        // root is 100.
        EXPECT_DOUBLE_EQ(st.pitch.spread, 100) << c.what;
        EXPECT_DOUBLE_EQ(st.pitch.min, 400) << c.what;
        EXPECT_DOUBLE_EQ(st.pitch.max, 600) << c.what;
        // Entropy below 0 shows its true minimum and maximum.
        EXPECT_DOUBLE_EQ(st.entropy.min, -4) << c.what;
        EXPECT_DOUBLE_EQ(st.entropy.max, -2) << c.what;
        // DAS: only values above -999; the divisor is their count plus one.
        EXPECT_DOUBLE_EQ(st.DAS.mean, 6 * c.bin_width / 3) << c.what;
        EXPECT_DOUBLE_EQ(st.DAS.min, 2 * c.bin_width) << c.what;
        EXPECT_DOUBLE_EQ(st.DAS.max, 4 * c.bin_width) << c.what;
        // The DAS variance takes q (3), as stored records have it, spread by the bin width squared.
        const double das_var = (4.0 + 16.0 - 36.0 / 3) / 2;
        EXPECT_NEAR(st.DAS.spread, std::sqrt(das_var * c.bin_width * c.bin_width), 1e-9)
            << c.what;
        EXPECT_DOUBLE_EQ(st.principal.mean, 20 * c.bin_width) << c.what;
        // Principal 10, 20, 30 has a sample variance of 100 in bins, scaled by the bin width
        // squared.
        EXPECT_NEAR(st.principal.spread, std::sqrt(100.0 * c.bin_width * c.bin_width), 1e-9)
            << c.what;
        // The mean frequency's spread label is its variance.
        EXPECT_DOUBLE_EQ(st.mean_frequency.spread, 1000000) << c.what;
        // No spread in continuity over frequency: -999.
        EXPECT_DOUBLE_EQ(st.cont_f.spread, -999) << c.what;
        // cont_f is 1 on all three frames, so the mean is one bin, the bin width.
        EXPECT_DOUBLE_EQ(st.cont_f.mean, c.bin_width) << c.what;
    }
    // Times and peak positions are measured from a: a > b gives a negative duration.
    const explore::IntervalStats fwd =
        explore::MeasureInterval(s.Arrays(), 1, 4, true, 43, 2.0, false, 0);
    // Times are frames times the 2.0 ms spacing: begin is 1 × 2, end is 4 × 2, and the duration is
    // 6.
    EXPECT_DOUBLE_EQ(fwd.begin, 2);
    EXPECT_DOUBLE_EQ(fwd.end, 8);
    EXPECT_DOUBLE_EQ(fwd.duration, 6);
    // The positions are (peak frame - a) / (b - a). Amplitude peaks at 30 on frame 2, giving 1/3;
    // mean frequency peaks at 4000 on frame 3, giving 2/3.
    EXPECT_DOUBLE_EQ(fwd.pos_max_amp, 1.0 / 3);   // frame 2
    EXPECT_DOUBLE_EQ(fwd.pos_max_freq, 2.0 / 3);  // frame 3
    const explore::IntervalStats back =
        explore::MeasureInterval(s.Arrays(), 4, 1, true, 43, 2.0, false, 0);
    EXPECT_DOUBLE_EQ(back.duration, -6);
    // Measured from a = 4 toward b = 1, the same amplitude peak gives (2 - 4) / (1 - 4) = 2/3.
    EXPECT_DOUBLE_EQ(back.pos_max_amp, (2.0 - 4) / (1 - 4));
    // A paged sound's times count from its page's first frame.
    const explore::IntervalStats paged =
        explore::MeasureInterval(s.Arrays(), 1, 4, true, 43, 2.0, true, 3000);
    // Passing 3000 shifts the times by 2000 frames, 1000 less than the value passed.
    EXPECT_DOUBLE_EQ(paged.begin, 2 + 2.0 * 2000);
}

TEST(IntervalStatistics, EdgeCases)
{
    // All DAS values are -1000, below the -999 cutoff, so no frame adds to DAS.
    SmallSound s(6);
    s.pitch = {100, 200, 300, 400, 500, 600};
    s.das = {-1000, -1000, -1000, -1000, -1000, -1000};
    // One sound frame: every spread shows -999.
    const explore::IntervalStats one =
        explore::MeasureInterval(s.Arrays(), 2, 3, true, 43, 1.0, false, 0);
    ASSERT_TRUE(one.has_signal);
    for (const explore::FeatureStat* f : {&one.pitch, &one.FM, &one.DAS, &one.AM, &one.entropy,
                                          &one.amplitude, &one.mean_frequency, &one.principal,
                                          &one.goodness, &one.cont_t, &one.cont_f})
        EXPECT_DOUBLE_EQ(f->spread, -999);
    // The single measured frame is frame 2, whose pitch is 300.
    EXPECT_DOUBLE_EQ(one.pitch.mean, 300);
    // No DAS value above -999: a mean of 0 (the divisor is 1).
    EXPECT_DOUBLE_EQ(one.DAS.mean, 0);
    // No goodness at all: the plain mean rather than a division by zero.
    std::fill(s.goodness.begin(), s.goodness.end(), 0.0f);
    // Frames 1 and 2 give pitch (200 + 300) / 2 = 250 when every goodness is 0.
    EXPECT_DOUBLE_EQ(explore::MeasureInterval(s.Arrays(), 1, 3, true, 43, 1, false, 0).pitch.mean,
                     250);
    // No sound frame, no arrays, an interval beyond the arrays: no signal.
    std::fill(s.flags.begin(), s.flags.end(), 0);
    // All flags are cleared, so even the whole span 0..6 has no sound frame.
    EXPECT_FALSE(explore::MeasureInterval(s.Arrays(), 0, 6, true, 43, 1, false, 0).has_signal);
    // A default FeatureArrays has no arrays.
    EXPECT_FALSE(explore::MeasureInterval({}, 0, 100, true, 43, 1, false, 0).has_signal);
    std::fill(s.flags.begin(), s.flags.end(), 1);
    // The interval starts past the 6 frames the arrays hold.
    EXPECT_FALSE(explore::MeasureInterval(s.Arrays(), 10, 90, true, 43, 1, false, 0).has_signal);
    // An interval from a frame to itself measures no frame.
    EXPECT_FALSE(explore::MeasureInterval(s.Arrays(), 3, 3, true, 43, 1, false, 0).has_signal);
}

// The record's fields are scaled from the statistics with the 2.0 ms frame spacing and stored as
// integers.
TEST(SyllableRecord, ScalesAndSaturates)
{
    explore::IntervalStats st;
    st.has_signal = true;
    st.begin = 1000;
    st.duration = 150;
    st.pitch = {1234.7, 800, 2000, 50};
    st.FM = {12.34, 1, 40, 3};
    st.entropy = {-2.5, -4, -1, 0.5};
    st.amplitude = {45.6, 30, 60, 5};
    st.pos_max_freq = 40;  // 40000 does not fit 16 bits
    st.pos_max_amp = 0.25;
    st.var_pitch = 12345;
    Features base;
    base.month = 5;
    base.day = 6;
    // The month and day come from `base`, the serial number and bird ID from the arguments.
    const Features r = explore::SyllableRecord(base, st, 2.0, 7, QStringLiteral("bird"));
    EXPECT_EQ(r.serial_number, 7);
    EXPECT_EQ(r.bird_ID, "bird");
    // Times are turned back into frames: 1000 / 2.0 = 500, and 150 / 2.0 = 75 for the duration.
    EXPECT_EQ(r.start_on, 500);
    EXPECT_EQ(r.duration, 75);
    // The pitch is truncated (1234.7 becomes 1234). FM 12.34 is stored times 10 as 123, entropy
    // -2.5 times 100 as -250, and amplitude 45.6 times 10 as 456.
    EXPECT_EQ(r.mean_pitch, 1234);
    EXPECT_EQ(r.mean_FM, 123);
    EXPECT_EQ(r.mean_entropy, -250);
    EXPECT_EQ(r.mean_amplitude, 456);
    // mean_am2 repeats the scaled amplitude; am itself is not set here.
    EXPECT_EQ(r.mean_am2, 456);
    // var_pitch 12345 is stored as 12.
    EXPECT_EQ(r.var_pitch, 12);
    // pos_max_freq lands in var_mean_frequency and saturates at 32767, the 16-bit maximum.
    EXPECT_EQ(r.var_mean_frequency, 32767);
    // pos_max_amp 0.25 lands in var_am as 250.
    EXPECT_EQ(r.var_am, 250);
    EXPECT_EQ(r.month, 5);
    EXPECT_EQ(r.day, 6);
}

// ---------------------------------------------------------------- vector rows

TEST(VectorRows, FramesInsideTheInterval)
{
    EXPECT_EQ(explore::VectorRowCount(10, 11), 0);
    // Only frames strictly between the ends count: 11..109 gives 99, matching the 99 rows one
    // press adds in the window test.
    EXPECT_EQ(explore::VectorRowCount(10, 110), 99);
    EXPECT_EQ(explore::VectorRowCount(10, 10), 0);
    EXPECT_EQ(explore::VectorRowCount(20, 10), 0);
    // The time of a frame is its number times the spacing, not a running sum.
    EXPECT_DOUBLE_EQ(explore::FrameTime(100000, 0.9977324263038549), 99773.24263038549);
}

// ---------------------------------------------------------------- returns

TEST(ReturnPlans, TheCasesOfTheLists)
{
    struct Case {
        const char* what;
        explore::ReturnPlan plan;
        bool load;
        int page_first, red, blue, scroll;
    };
    // The cases show where a row returns to. Whole sound, time 2000: red at 2000 and a scroll of
    // 2000 - 500 = 1500; at 300 the scroll stays 0. Paged frame 5000: the page starts at 4500 with
    // red at 500. A statistics interval 2000..2100 loads the page from 1700, marked at 300 and
    // 400. Near the start every page begins at 0. A blue or scroll of -1 means it is not used.
    const Case cases[] = {
        {"pointer, whole, 2000 ms", explore::PointerReturn(2000, 1, false), false, 0, 2000, -1,
         1500},
        {"pointer, whole, 300 ms", explore::PointerReturn(300, 1, false), false, 0, 300, -1, 0},
        {"pointer, paged, frame 5000", explore::PointerReturn(5000, 1, true), true, 4500, 500,
         -1, -1},
        {"pointer, paged, frame 200", explore::PointerReturn(200, 1, true), true, 0, 200, -1, -1},
        {"pointer, paged, 2 ms frames", explore::PointerReturn(10000, 2, true), true, 4500, 500,
         -1, -1},
        {"statistics, paged, 2000-2100", explore::StatisticsReturn(2000, 2100, 1, true), true,
         1700, 300, 400, -1},
        {"statistics, paged, near the start", explore::StatisticsReturn(250, 400, 1, true), true,
         0, 250, 400, -1},
        {"statistics, whole", explore::StatisticsReturn(2000, 2100, 1, false), false, 0, 2000,
         2100, 1500},
        {"vector, paged", explore::VectorReturn(3120, 1, true, 3000), true, 3000, 120, -1, -1},
        {"vector, paged, 2 ms frames", explore::VectorReturn(6240, 2, true, 3000), true, 3000,
         120, -1, -1},
        {"vector, paged, saved counting from the page", explore::VectorReturn(120, 1, true, 3000),
         true, 3000, 120, -1, -1},
        {"vector, whole", explore::VectorReturn(120, 1, false, -1000), false, 0, 120, -1, -1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.plan.valid) << c.what;
        EXPECT_EQ(c.plan.load_page, c.load) << c.what;
        // page_first is only checked when a page is loaded.
        if (c.load) {
            EXPECT_EQ(c.plan.page_first, c.page_first) << c.what;
        }
        EXPECT_EQ(c.plan.red_x, c.red) << c.what;
        EXPECT_EQ(c.plan.blue_x, c.blue) << c.what;
        EXPECT_EQ(c.plan.scroll, c.scroll) << c.what;
    }
    // The re-measured interval is given on the loaded page, so 2000..2100 becomes 300..400.
    const explore::ReturnPlan stats = explore::StatisticsReturn(2000, 2100, 1, true);
    EXPECT_TRUE(stats.measure);
    EXPECT_EQ(stats.measure_a, 300);
    EXPECT_EQ(stats.measure_b, 400);
    EXPECT_EQ(stats.page_pos, 1);
    // No frame spacing (no sound analysed): nothing is divided, nothing happens.
    EXPECT_FALSE(explore::PointerReturn(2000, 0, true).valid);
    EXPECT_FALSE(explore::StatisticsReturn(1, 2, 0, false).valid);
    EXPECT_FALSE(explore::VectorReturn(1, 0, true, 0).valid);
}

TEST(FeatureRows, ValuesAtAFrame)
{
    SmallSound s(4);
    s.principal = {0, 10, 0, 0};
    s.cont_f = {0, 2, 0, 0};
    s.das = {0, -1000, 0, 0};
    s.pitch = {0, 440, 0, 0};
    // Frame 1 at 2.0 ms with 2000 passed gives 2 + 2.0 × 1000.
    const explore::PointerValues p = explore::FeaturesAt(s.Arrays(), 1, 43, 2.0, true, 2000);
    EXPECT_DOUBLE_EQ(p.time, 2 + 2.0 * 1000);
    EXPECT_DOUBLE_EQ(p.values[1], 440);
    // Principal 10 bins times 43 is 430; cont_f 2 times 43 is 86. has_das is false because DAS is
    // -1000 there.
    EXPECT_DOUBLE_EQ(p.values[3], 430);
    EXPECT_DOUBLE_EQ(p.values[9], 86);
    EXPECT_FALSE(p.has_das);
    double v[11];
    explore::VectorValues(s.Arrays(), 1, v);
    // VectorValues keeps principal in bins, 10, without the bin width.
    EXPECT_DOUBLE_EQ(v[3], 10);
    // Frame 99 is past the 4 frames held and reads as 0.
    explore::VectorValues(s.Arrays(), 99, v);
    EXPECT_DOUBLE_EQ(v[1], 0);
}

}  // namespace
