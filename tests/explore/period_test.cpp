// How a sound repeats: the mean distance against the pairwise sum, the period walks on a sound
// of known period, their starts near the file's start, the failure rule, the durations of
// states and the rhythm axis and text line.
#include "explore/period.h"
#include "explore/similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Per-frame arrays of a synthetic sound, index 0 holding no frame.
struct Sound {
    std::vector<float> pitch, FM, entropy, goodness;
    std::vector<uint8_t> flags;
    explicit Sound(int count, uint8_t flag = 1)
        : pitch(size_t(count), 0.0f), FM(size_t(count), 0.0f), entropy(size_t(count), 0.0f),
          goodness(size_t(count), 0.0f), flags(size_t(count), flag)
    {
    }
    explore::FrameFeatures View() const
    {
        return {pitch.data(), FM.data(), entropy.data(), goodness.data(), flags.data(),
                static_cast<int>(flags.size())};
    }
    void Set(int f, float v)
    {
        pitch[size_t(f)] = FM[size_t(f)] = entropy[size_t(f)] = goodness[size_t(f)] = v;
    }
};

// A sound of `frames` frames whose features repeat a random pattern every `period` frames;
// frame 0 holds a value far from every other, so a window that reached it would never match.
Sound Periodic(int frames, int period)
{
    Sound s(frames + 1);
    std::mt19937 g(7);
    std::normal_distribution<float> n;
    std::vector<float> pattern(size_t(4 * period));
    for (float& v : pattern)
        v = n(g);
    for (int f = 1; f <= frames; ++f) {
        const size_t k = size_t(f % period) * 4;
        s.pitch[size_t(f)] = pattern[k];
        s.FM[size_t(f)] = pattern[k + 1];
        s.entropy[size_t(f)] = pattern[k + 2];
        s.goodness[size_t(f)] = pattern[k + 3];
    }
    s.Set(0, 1e6f);
    return s;
}

TEST(MeanDistance, EqualsThePairwiseSumOfSoundFrames)
{
    std::mt19937 g(3);
    std::normal_distribution<float> n(0.5f, 2.0f);
    struct Case {
        int count, a, b;
        int silent_every;  // 0: every frame is sound
    };
    const Case cases[] = {{60, 1, 59, 0}, {60, 5, 40, 3}, {200, 1, 199, 7}, {10, 2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Sound s(c.count);
        for (int f = 0; f < c.count; ++f) {
            s.pitch[size_t(f)] = n(g);
            s.FM[size_t(f)] = n(g);
            s.entropy[size_t(f)] = n(g);
            s.goodness[size_t(f)] = n(g);
            if (c.silent_every && f % c.silent_every == 0)
                s.flags[size_t(f)] = 0;
        }
        const explore::FrameFeatures f = s.View();
        double sum = 0;
        long count = 1;  // the count starts at 1
        for (int x = c.a; x < c.b; ++x)
            for (int y = x + 1; y < c.b; ++y)
                if (f.sound[x] && f.sound[y]) {
                    sum += f.Distance(x, y);
                    ++count;
                }
        const double direct = sum / (4.0 * count);
        EXPECT_NEAR(explore::MeanDistance(f, c.a, c.b), direct, 1e-5 * std::max(1.0, direct));
    }
    // No sound frame: 0 (the sum is 0 and the count 1).
    Sound silent(50, 0);
    EXPECT_EQ(explore::MeanDistance(silent.View(), 1, 49), 0.0);
}

TEST(Period, MedianOfASoundOfPeriod200Frames)
{
    const Sound s = Periodic(3000, 200);
    std::mt19937 g = explore::PeriodGenerator(1, 3000);
    const explore::PeriodRun run = explore::WalkPeriods(
        s.View(), 1, 3000, explore::PeriodThreshold(7), explore::PeriodThreshold(5), g);
    EXPECT_EQ(run.successes, 39);
    EXPECT_LT(run.failures, 98);
    const double ms = 1.36;
    const explore::PeriodValues v = explore::SummarisePeriods(run, ms);
    ASSERT_TRUE(v.found);
    EXPECT_NEAR(v.median_period, 200 * ms, ms);
    // A chance match of a random start lies within one period of it.
    EXPECT_GT(v.random_period, 0);
    EXPECT_LE(v.random_period, 2 * 200 * ms);

    // One interval, one result.
    std::mt19937 again = explore::PeriodGenerator(1, 3000);
    const explore::PeriodRun second = explore::WalkPeriods(
        s.View(), 1, 3000, explore::PeriodThreshold(7), explore::PeriodThreshold(5), again);
    EXPECT_EQ(second.periods, run.periods);
    EXPECT_EQ(second.baseline, run.baseline);
}

TEST(Period, AStartNearTheFileStartIsDrawnAgain)
{
    // A generator whose first draw falls within 25 frames of frame 1.
    const int a = 1, b = 1300;
    const unsigned R = unsigned(b - a) * 2 / 3;
    unsigned seed = 0;
    for (;; ++seed) {
        std::mt19937 probe(seed);
        if (probe() % R < 20)
            break;
    }
    const Sound s = Periodic(1300, 200);
    std::mt19937 g(seed);
    const explore::PeriodRun run = explore::WalkPeriods(
        s.View(), a, b, explore::PeriodThreshold(7), explore::PeriodThreshold(5), g);
    // Frame 0's far value never enters a window: every walk comes back after one period.
    EXPECT_EQ(run.failures, 0);
    for (int k = 1; k < 40; ++k)
        EXPECT_EQ(run.periods[size_t(k)], 200) << k;
}

TEST(Period, BaselineStartsKeepTheMarginBeforeFrame1)
{
    // Every frame alike but frame 0, which is far from all; sound in blocks of 30 frames, so a
    // walk departs within 30 frames and comes back at once, and a baseline walk matches at its
    // first frame. The arrays hold frames 0 .. 1400 exactly: a window reaching frame 0 reads
    // the far value (its baseline value grows past 1), one reaching further reads outside them.
    const int frames = 1400;
    Sound s(frames + 1, 0);
    for (int f = 1; f <= frames; ++f)
        s.flags[size_t(f)] = (f / 30) % 2 == 0 ? 1 : 0;
    s.Set(0, 1e6f);
    for (const int a : {1, 24, 25}) {
        for (unsigned seed = 0; seed < 200; ++seed) {
            SCOPED_TRACE(testing::Message() << "start " << a << ", seed " << seed);
            std::mt19937 g(seed);
            const explore::PeriodRun run = explore::WalkPeriods(
                s.View(), a, frames, explore::PeriodThreshold(7), explore::PeriodThreshold(5),
                g);
            ASSERT_EQ(run.successes, 39);
            for (int k = 2; k <= 40; ++k)
                ASSERT_EQ(run.baseline[size_t(k)], 1) << k;
        }
    }
}

TEST(Period, ShortIntervalsAndFailures)
{
    const Sound s = Periodic(3000, 200);
    std::mt19937 g(1);
    // Under the frames a full page's whole outline holds (997): no walk; from them on, walks.
    const explore::PeriodRun none = explore::WalkPeriods(
        s.View(), 1, explore::kPeriodLeastFrames, 1.17f, 1.04f, g);
    EXPECT_EQ(none.successes + none.failures, 0);
    const explore::PeriodRun page = explore::WalkPeriods(
        s.View(), 1, 1 + explore::kPeriodLeastFrames, 1.17f, 1.04f, g);
    EXPECT_GT(page.successes + page.failures, 0);

    // 97 failures give values, 98 give -1; the 20th of the 40 sorted values is shown.
    struct Case {
        int failures;
        double median, random;
    };
    const Case cases[] = {{97, 20 * 2.0, 19 * 2.0 * 2}, {98, -1, -1}, {100, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        explore::PeriodRun run;
        for (int k = 1; k <= 39; ++k)
            run.periods[size_t(k)] = k;       // 0 (index 40) sorts first: the 20th is 19
        for (int k = 2; k <= 40; ++k)
            run.baseline[size_t(k)] = k - 1;  // 0, 1 .. 39: the 20th is 19
        run.periods[5] = 100;                 // one large value moves the 20th to 20
        run.failures = c.failures;
        const explore::PeriodValues v = explore::SummarisePeriods(run, 2.0);
        EXPECT_DOUBLE_EQ(v.median_period, c.median);
        EXPECT_DOUBLE_EQ(v.random_period, c.random);
    }
}

TEST(Period, FewSoundPairsCountAsDeparted)
{
    // Eight sound pairs or fewer count as departed.
    Sound s(200, 0);
    for (int f = 90; f < 98; ++f)
        s.flags[size_t(f)] = 1;
    for (int f = 130; f < 140; ++f)
        s.flags[size_t(f)] = 1;
    EXPECT_EQ(explore::SoundWindowDistance(s.View(), 100, 140), 1000000.0);
    EXPECT_EQ(explore::WholeWindowDistance(s.View(), 100, 140), 0.0);
}

// ---------------------------------------------------------------- durations of states

TEST(DurationOfStates, Table)
{
    struct Case {
        const char* what;
        int n;
        int sound_from, sound_to;  // sound frames (inclusive); from > to: none
        int odd_frame;             // a frame with other features (0: none)
        int mismatches;
        int frame;                 // the frame looked at
        int expected;
        size_t lines;
    };
    const Case cases[] = {
        {"20 frames: no line", 20, 1, 19, 0, 10, 10, -1, 0},
        {"all silent: n - 20 zeros", 100, 1, 0, 0, 10, 50, 0, 80},
        {"a run of 30 sound frames", 300, 100, 129, 0, 10, 115, 31, 280},
        {"one odd frame ends the run with M = 1", 300, 100, 129, 120, 1, 115, 21, 280},
        {"M = 2 tolerates one frame", 300, 100, 129, 120, 2, 115, 31, 280},
        {"sound to the end stops at the last frame", 100, 50, 99, 0, 10, 89, 50, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound s(c.n + 1, 0);
        for (int f = c.sound_from; f <= c.sound_to; ++f)
            s.flags[size_t(f)] = 1;
        if (c.odd_frame)
            s.Set(c.odd_frame, 5.0f);
        const std::vector<int> counts =
            explore::DurationOfStates(s.View(), c.n, 2.5f, c.mismatches);
        ASSERT_EQ(counts.size(), c.lines);
        if (c.expected >= 0) {
            EXPECT_EQ(counts[size_t(c.frame - 10)], c.expected);
        }
        if (c.sound_from > c.sound_to) {
            for (int v : counts)
                EXPECT_EQ(v, 0);
        }
    }
}

// ---------------------------------------------------------------- rhythm

TEST(Rhythm, AxisBinsAndBlockLine)
{
    EXPECT_NEAR(explore::RhythmFrequency(199, 1.36), 4.4654, 1e-4);
    EXPECT_EQ(explore::RhythmFrequency(199, 0), 0.0f);
    struct Case {
        int range, bins, step, values_in_line;
    };
    const Case cases[] = {{0, 200, 2, 49}, {1, 500, 5, 49}, {2, 5000, 50, 49}};
    std::vector<float> values(5100);
    for (size_t j = 0; j < values.size(); ++j)
        values[j] = static_cast<float>(j);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const explore::RhythmRange r = explore::RhythmRangeOf(c.range);
        EXPECT_EQ(r.bins, c.bins);
        EXPECT_EQ(r.step, c.step);
        const QString line = explore::RhythmBlockLine(values.data(), r);
        const QStringList parts = line.split(QStringLiteral(" , "));
        // One value per block, each followed by " , " (the last piece is empty).
        ASSERT_EQ(parts.size(), c.values_in_line + 1);
        EXPECT_TRUE(parts.last().isEmpty());
        // The block ending at bin 2 x step: bins 1 .. 2 x step, mean step + 0.5.
        EXPECT_DOUBLE_EQ(parts.first().toDouble(), c.step + 0.5);
    }
    EXPECT_EQ(explore::RhythmRangeOf(3).bins, 0);
}

}  // namespace
