// The feature-map window's computation: the time control, jumps, marker colours, feature
// values, lines, the cumulative bitmap, trimming, histograms and per-cluster statistics.
#include "maps/featuremap.h"
#include "maps/maphistogram.h"

#include <gtest/gtest.h>

#include <map>

using namespace maps;

namespace {

SyllableRow Row(int day = 0, int hour = 0, int cluster = 0)
{
    SyllableRow r;
    r.day = day;
    r.hour = hour;
    r.cluster = cluster;
    return r;
}

// A table of syllables as a time control sees it: position p reads the rows after recnum p.
class FakeTable : public HistogramCursor {
public:
    FakeTable(std::vector<SyllableRow> rows, int min, int step)
        : rows_(std::move(rows)), step_(step)
    {
        range.max = int(rows_.size());
        range.min = min;
        range.pos = min;
        Read();
    }
    int Position() const override { return range.pos; }
    int Minimum() const override { return range.min; }
    int Maximum() const override { return range.max; }
    void SetPosition(int p) override
    {
        if (range.SetPosition(p))
            Read();
    }
    int Hour() const override { return hour; }
    int Day() const override { return day; }
    const std::vector<SyllableRow>& Rows() const override { return read_; }
    int Step() const override { return step_; }

    TrackRange range;
    int hour = 0, day = 0;
    int reads = 0;

private:
    void Read()
    {
        ++reads;
        read_.clear();
        for (int i = range.pos; i < int(rows_.size()) && int(read_.size()) < step_; ++i)
            read_.push_back(rows_[size_t(i)]);
        if (!read_.empty()) {
            hour = read_.front().hour;
            day = read_.front().day;
        }
    }
    std::vector<SyllableRow> rows_;
    std::vector<SyllableRow> read_;
    int step_;
};

// Rows numbered 1..n whose hour (and day) is given per row.
std::vector<SyllableRow> Hours(const std::vector<std::pair<int, int>>& spans, bool as_days)
{
    std::vector<SyllableRow> rows;
    for (auto [value, count] : spans)
        for (int i = 0; i < count; ++i) {
            SyllableRow r = as_days ? Row(value, 8) : Row(1, value);
            r.recnum = int(rows.size()) + 1;
            rows.push_back(r);
        }
    return rows;
}

}  // namespace

TEST(MapTimeControl, StepsForwardBackwardAndWraps)
{
    struct Case {
        int pos, max, interval, slide;
        bool backward;
        int want;
    } cases[] = {
        {4000, 10000, 4000, 500, false, 4500},  // forward
        {5998, 10000, 4000, 500, false, 2},     // within interval + 2 of the end: wraps (to 2)
        {5997, 10000, 4000, 500, false, 6497},
        {6000, 10000, 4000, 500, true, 5500},   // backward
        {4002, 10000, 4000, 500, true, 6000},   // at interval + 2: wraps to max - interval
        {4003, 10000, 4000, 500, true, 3503},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepPosition(c.pos, c.max, c.interval, c.slide, c.backward), c.want)
            << c.pos << (c.backward ? " backward" : " forward");

    // The control raises the wrapped 2 to its minimum.
    TrackRange r;
    r.SetMax(10000);
    r.SetMin(4000);
    r.SetPosition(StepPosition(5998, 10000, 4000, 500, false));
    EXPECT_EQ(r.pos, 4000);
}

TEST(MapTimeControl, SelectionLoopsAndOpenChecks)
{
    EXPECT_EQ(SelectionLoop(8500, 6000, 9000), -1);
    EXPECT_EQ(SelectionLoop(9000, 6000, 9000), 6000);
    EXPECT_EQ(SelectionLoop(9400, 6000, 9000), 6000);
    EXPECT_EQ(SelectionLoop(9400, 6000, 0), -1);

    // Forward play from 6000 with slide 500 comes back to 6000 once it reaches 9000.
    TrackRange r;
    r.SetMax(20000);
    r.SetMin(4000);
    r.SetPosition(6000);
    std::vector<int> seen;
    for (int tick = 0; tick < 8; ++tick) {
        r.SetPosition(StepPosition(r.pos, r.max, 4000, 500, false));
        const int loop = SelectionLoop(r.pos, 6000, 9000);
        if (loop >= 0)
            r.SetPosition(loop);
        seen.push_back(r.pos);
    }
    EXPECT_EQ(seen, (std::vector<int>{6500, 7000, 7500, 8000, 8500, 6000, 6500, 7000}));

    EXPECT_EQ(CheckOpen(6000, 4000), OpenCheck::LessThanTwice);
    EXPECT_EQ(CheckOpen(8000, 4000), OpenCheck::Ok);
    EXPECT_EQ(CheckOpen(3000, 4000), OpenCheck::TooFewRows);

    // A track bar keeps a new minimum only when it is not above its maximum.
    TrackRange t;
    t.SetMax(100);
    t.SetMin(200);
    EXPECT_EQ(t.min, 1);
}

TEST(MapTimeControl, TheSlideNamedAtTheTablesEndPlaysOnAndNoLargerOneDoes)
{
    // A movie played through the time control as its ticks move it (TrackRange keeps the
    // position within the range): whether it plays `rounds` rounds, from `pos`, without a step
    // landing on the table's last row.
    const auto plays = [](int pos, int first, int max, int interval, int slide) {
        TrackRange r;
        r.SetMax(max);
        r.SetMin(first);
        r.SetPosition(pos);
        for (int rounds = 0; rounds < 3;) {
            const int before = r.pos;
            r.SetPosition(StepPosition(r.pos, r.max, interval, slide, false));
            if (r.pos >= max)
                return false;
            rounds += r.pos <= before;
        }
        return true;
    };
    const struct {
        int pos, first, max, interval, slide;
        int named;  // the slide the window names
    } cases[] = {
        {1, 1, 517, 1, 500, 257},      // Start: a step from 258 lands on 515, then again
        {501, 1, 517, 1, 500, 3},      // the movie at 501: none above 3 plays on from there
        {511, 1, 517, 1, 15, 4},       // at 511, slide 15 (the window asked for "below 16")
        {150, 150, 340, 150, 500, 189},
        {1, 1, 1000, 1, 300, 0},
        {1, 1, 100000, 10, 2000, 0},
        {700, 40, 5000, 40, 900, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.pos << " in " << c.first << ".." << c.max
                                        << ", " << c.interval << " shown, slide " << c.slide);
        const int named = SlideThatPlaysOn(c.pos, c.first, c.max, c.interval, c.slide);
        if (c.named > 0) {
            EXPECT_EQ(named, c.named);
        }
        EXPECT_LT(named, c.slide);
        EXPECT_TRUE(plays(c.pos, c.first, c.max, c.interval, named));
        EXPECT_TRUE(MoviePlaysOn(c.pos, c.first, c.max, c.interval, named));
        for (int s = named + 1; s < c.slide; ++s) {
            EXPECT_FALSE(plays(c.pos, c.first, c.max, c.interval, s)) << "slide " << s;
            EXPECT_FALSE(MoviePlaysOn(c.pos, c.first, c.max, c.interval, s)) << "slide " << s;
        }
        // Any slide up to the syllables shown plus 2 plays on.
        for (int s = 1; s <= c.interval + 2; ++s)
            EXPECT_TRUE(MoviePlaysOn(c.pos, c.first, c.max, c.interval, s)) << "slide " << s;
        const QString text = StepPastTheEndText(c.pos, c.pos, c.first, c.max, c.interval, c.slide);
        EXPECT_TRUE(text.contains(QStringLiteral("Set \"slide\" to %1").arg(named)))
            << text.toStdString();
    }
}

TEST(MapJumps, StopAtTheNextHourOrDayAndAtBothEnds)
{
    // Hours 8 (1000 rows), 9 (700 rows), 10 (500 rows).
    FakeTable t(Hours({{8, 1000}, {9, 700}, {10, 500}}, false), 1, 1);
    JumpNextHour(t);
    EXPECT_EQ(t.Hour(), 9);
    EXPECT_EQ(t.Position(), 1000);  // reads row 1001, the first of hour 9
    t.SetPosition(t.Position() - 1);
    EXPECT_EQ(t.Hour(), 8);
    t.SetPosition(1500);
    JumpPreviousHour(t);
    EXPECT_EQ(t.Position(), 999);  // reads row 1000, the last of hour 8
    EXPECT_EQ(t.Hour(), 8);

    // In the last hour the jump ends at the end; in the first, at the start.
    t.SetPosition(1900);
    JumpNextHour(t);
    EXPECT_EQ(t.Position(), t.Maximum());
    t.SetPosition(200);
    JumpPreviousHour(t);
    EXPECT_EQ(t.Position(), t.Minimum());

    // Days 3 (2500 rows), 4 (3000), 5 (1200).
    FakeTable d(Hours({{3, 2500}, {4, 3000}, {5, 1200}}, true), 1, 1);
    JumpNextMorning(d);
    EXPECT_EQ(d.Position(), 2500);
    EXPECT_EQ(d.Day(), 4);
    d.SetPosition(4000);
    JumpPreviousNight(d);
    EXPECT_EQ(d.Position(), 2499);
    EXPECT_EQ(d.Day(), 3);
    d.SetPosition(6000);
    JumpNextMorning(d);
    EXPECT_EQ(d.Position(), d.Maximum());
    d.SetPosition(100);
    JumpPreviousNight(d);
    EXPECT_EQ(d.Position(), d.Minimum());

    // A table of one hour: every jump ends.
    FakeTable one(Hours({{12, 3000}}, false), 1, 1);
    for (auto jump : {JumpNextHour, JumpPreviousHour, JumpNextMorning, JumpPreviousNight})
        jump(one);
    EXPECT_EQ(one.Position(), one.Minimum());
}

TEST(MapColors, SchemesClustersAndDevelopment)
{
    DotColorer colorer;
    ColorChoice time{1};
    const std::map<int, Rgb> hours = {{10, kRed}, {11, kOrange}, {17, kBlue}, {18, kBlack}};
    for (auto [hour, want] : hours)
        EXPECT_EQ(colorer.Color(Row(), hour, time), want) << hour;

    ColorChoice cut{2};
    cut.time_cut = 10;
    EXPECT_EQ(colorer.Color(Row(), 9, cut), kRed);
    EXPECT_EQ(colorer.Color(Row(), 10, cut), kBlack);

    ColorChoice cluster{0};
    const std::map<int, Rgb> clusters = {{0, kSilver},           {-2, kSilver},
                                         {5, kBlack},            {18, RgbOf(50, 50, 150)},
                                         {19, RgbOf(255, 0, 0)}, {1, RgbOf(255, 0, 0)},
                                         {36, RgbOf(50, 50, 150)}};
    for (auto [id, want] : clusters) {
        EXPECT_EQ(colorer.Color(Row(0, 0, id), 0, cluster), want) << id;
        EXPECT_EQ(colorer.current_cluster, id);
    }

    ColorChoice user{4};
    user.user_color = RgbOf(1, 2, 3);
    EXPECT_EQ(colorer.Color(Row(), 0, user), RgbOf(1, 2, 3));
    EXPECT_EQ(colorer.Color(Row(), 0, ColorChoice{7}), kWhite);
}

TEST(MapColors, DevelopmentGreenFallsDayByDayAndStopsAtZero)
{
    DotColorer c;
    ColorChoice dev{3};
    dev.time_progress = 3;
    std::vector<int> greens;
    for (int day = 1; day <= 90; ++day) {
        c.Color(Row(day), 0, dev);
        const Rgb again = c.Color(Row(day), 0, dev);  // the same day changes nothing
        greens.push_back(int((again >> 8) & 0xFF));
        EXPECT_EQ(again >> 16 & 0xFF, 255u);
    }
    EXPECT_EQ(greens[0], 252);
    EXPECT_EQ(greens[1], 249);
    EXPECT_EQ(greens.back(), 9);  // stops once at or below 10
    EXPECT_EQ(greens[greens.size() - 2], 9);

    DotColorer big;
    big.development[1] = 11;
    ColorChoice step{3};
    step.time_progress = 30;
    EXPECT_EQ(big.Color(Row(1), 0, step), RgbOf(255, 0, 0));  // 0, not a wrapped colour
    EXPECT_EQ(big.Color(Row(2), 0, step), RgbOf(255, 0, 0));
    big.ResetDevelopment();
    EXPECT_EQ(big.Color(Row(2), 0, step), RgbOf(255, 255, 0));
}

TEST(MapFeatures, ScalingAndTheGapOfCode11)
{
    FeatureScales s;
    s.median.fill(10);
    s.mad.fill(5);
    s.median[11] = 20;
    s.mad[11] = 4;
    s.mad[3] = 0;
    FeatureReader r;
    SyllableRow a;
    a.v[cStartOn] = 100;
    a.v[cDuration] = 50;
    a.v[cMeanPitch] = 30;
    a.v[cMeanFM] = 99;
    EXPECT_DOUBLE_EQ(r.Scaled(a, 2, s), 4.0);
    EXPECT_DOUBLE_EQ(r.Scaled(a, 3, s), 0.0);  // a MAD of 0 scales to 0
    EXPECT_DOUBLE_EQ(r.Scaled(a, 15, s), 50.0);
    EXPECT_DOUBLE_EQ(r.Scaled(a, 16, s), 100.0);
    r.Scaled(a, 11, s);
    EXPECT_FLOAT_EQ(r.previous_end, 150);
    SyllableRow b;
    b.v[cStartOn] = 180;
    b.v[cDuration] = 40;
    EXPECT_DOUBLE_EQ(r.Scaled(b, 11, s), (30.0 - 20) / 4);
    EXPECT_FLOAT_EQ(r.previous_end, 220);
    // Read twice for one row: the gap from the row's own end, minus its duration.
    EXPECT_DOUBLE_EQ(r.Scaled(b, 11, s), (-40.0 - 20) / 4);

    EXPECT_EQ(AxisName(11), "start_on");
    EXPECT_EQ(AxisName(5), "mean_mean_frequency");
    EXPECT_EQ(RawItemOf(7).y_high, 10000);
    EXPECT_EQ(RawItemOf(7).x_high, 1000);
    EXPECT_FALSE(RawItemOf(8).has_range);
}

TEST(MapLines, JoinsWithinTheBoutEndingDuration)
{
    struct Case {
        double second_start;
        bool joined;
    } cases[] = {{180, true}, {150, true}, {250, true}, {300, false}, {120, false}};
    for (const Case& c : cases) {
        LineRule rule;
        rule.last_end = -1000;  // the first syllable starts a line
        EXPECT_FALSE(rule.Join(100, 50, 0, 100, 2));
        EXPECT_EQ(rule.Join(c.second_start, 20, 1, 100, 2), c.joined) << c.second_start;
        EXPECT_EQ(rule.line_count, c.joined ? 1 : 0);
        EXPECT_DOUBLE_EQ(rule.last_end, c.second_start + 20);
    }
    // A line of more joins than the minimum count ends "long".
    LineRule rule;
    double t = 0;
    for (int i = 0; i < 4; ++i, t += 60)
        rule.Join(t, 50, i, 100, 2);
    bool ended_long = false;
    EXPECT_FALSE(rule.Join(t + 1000, 50, 0, 100, 2, &ended_long));
    EXPECT_TRUE(ended_long);
}

TEST(MapBitmap, PlacesAndClamps)
{
    struct Case {
        double vx, vy;
        int want_x, want_y;
    } cases[] = {{0, 0, 50, 250}, {20, 0, 549, 250}, {-20, 0, 1, 250}, {0, 10, 50, 1},
                 {0, -10, 50, 400}};
    for (const Case& c : cases) {
        const BitmapPoint p = BitmapPlace(c.vx, c.vy, 50, 50, 50, -150);
        EXPECT_EQ(p.x, c.want_x) << c.vx;
        EXPECT_EQ(p.y, c.want_y) << c.vy;
    }
}

TEST(MapTrimming, KeepsAWindowOfInterval)
{
    const int interval = 4000, slide = 500, keep = interval - slide;
    int items = 0;
    std::vector<int> before_draw;
    for (int frame = 0; frame < 10; ++frame) {
        const Trim t = TrimBeforeFrame(false, keep, items, interval, slide);
        ASSERT_FALSE(t.clear_all);
        items -= t.remove;
        before_draw.push_back(items);
        items += slide;
    }
    EXPECT_EQ(before_draw,
              (std::vector<int>{0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 3500, 3500}));
    EXPECT_TRUE(TrimBeforeFrame(true, keep, 100, interval, slide).clear_all);
    EXPECT_EQ(TrimBeforeFrame(false, 0, 100, 350, 350).rows, 350);
}

TEST(MapHistogram, PlacesValuesInBins)
{
    // Auto-scale: median 100, MAD 20.
    struct Case {
        double value;
        bool trim;
        int bin;  // -1: dropped
    } cases[] = {{100, true, 50}, {200, true, -1}, {200, false, 99}, {0, true, 0},
                 {0, false, 0},   {-50, true, -1}, {-50, false, 0},  {199, true, 99}};
    for (const Case& c : cases) {
        HistogramColumn col;
        col.Add(HistogramPlace(c.value, 100, 20, true), c.trim);
        if (c.bin < 0) {
            EXPECT_EQ(col.count, 0) << c.value;
        } else {
            EXPECT_EQ(col.count, 1) << c.value;
            EXPECT_EQ(col.bins[size_t(c.bin)], 1) << c.value;
        }
    }
    // Manual 0..500: 250 in bin 50.
    double m = 0, s = 0;
    QString message;
    ASSERT_TRUE(ManualScale("0", "500", m, s, message));
    HistogramColumn col;
    col.Add(HistogramPlace(250, m, s, false), true);
    EXPECT_EQ(col.bins[50], 1);
    EXPECT_FALSE(ManualScale("a", "500", m, s, message));
    EXPECT_FALSE(ManualScale("7", "7", m, s, message));
    EXPECT_FALSE(message.isEmpty());
}

TEST(MapHistogram, ColumnsPerDayAndSmallColumnsDropped)
{
    // Day 1: 3000 rows of duration 50; day 2: 100 rows; day 3: 3000 rows; then 2400 of day 4.
    std::vector<SyllableRow> rows;
    auto add = [&](int day, int n, float duration) {
        for (int i = 0; i < n; ++i) {
            SyllableRow r = Row(day, 8);
            r.v[cDuration] = duration;
            rows.push_back(r);
        }
    };
    add(1, 3000, 50);
    add(2, 100, 60);
    add(3, 3000, 70);
    add(4, 2400, 80);
    FakeTable t(rows, 1, 100);
    HistogramSettings st;
    st.daily = true;
    st.autoscale = false;
    st.m = 0;
    st.s = 1;  // value = bin
    FeatureReader reader;
    int day = 1;
    std::vector<HistogramOutput> columns;
    BuildHistogram(t, st, reader, day, [&](const HistogramOutput& o) { columns.push_back(o); });
    // Day 1 closes with a step whose first row lies in day 2; day 2 alone has no more than
    // 100 values and is dropped with its number reused.
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0].column, 1);
    EXPECT_GT(columns[0].fraction[50], 0.9);
    EXPECT_EQ(columns[1].column, 2);
    EXPECT_GT(columns[1].fraction[70], 0.9);
    EXPECT_LE(t.Position(), t.Maximum() - 2200 + 100);

    // Near the end: one step, at most one column.
    FakeTable near(rows, 1, 100);
    near.SetPosition(near.Maximum() - 1000);
    columns.clear();
    BuildHistogram(near, st, reader, day, [&](const HistogramOutput& o) { columns.push_back(o); });
    EXPECT_LE(columns.size(), 1u);
    EXPECT_EQ(near.Position(), near.Maximum() - 900);
}

TEST(MapClusterStats, MediansAndDailyMeans)
{
    ClusterStats stats;
    QStringList lines;
    for (int i = 0; i < 100; ++i) {
        SyllableRow r = Row(5, 9, 3);
        r.minute = 7;
        r.v[cDuration] = float(100 - i);  // 100 .. 1: the 51st smallest is 51
        lines += stats.Add(r);
    }
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("-99,0,3,"));  // the first syllable closes day 0
    EXPECT_TRUE(lines[1].startsWith("5,9.7,3,51,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(","));
    // Clusters outside 1..10 are skipped.
    EXPECT_TRUE(stats.Add(Row(5, 9, 11)).isEmpty());
    EXPECT_TRUE(stats.Add(Row(5, 9, 0)).isEmpty());
    // The next day's first syllable writes the means of what was added since.
    SyllableRow next = Row(6, 8, 3);
    next.v[cDuration] = 10;
    const QStringList day6 = stats.Add(next);
    ASSERT_EQ(day6.size(), 1);
    EXPECT_TRUE(day6[0].startsWith("-99,5,3,")) << day6[0].toStdString();
}

TEST(MapMovie, BlinkRotationAndDate)
{
    MorningBlink b;
    std::vector<Rgb> seen;
    for (int day : {1, 1, 2, 2, 2, 2, 2, 2})
        seen.push_back(b.Frame(day));
    EXPECT_EQ(seen[0], 0u);            // the first frame takes its day
    EXPECT_EQ(seen[2], kYellow);       // a new day
    EXPECT_EQ(seen[3], 0u);            // kept yellow
    EXPECT_EQ(seen[5], kWhite);        // three frames of yellow, then white
    EXPECT_EQ(seen[6], kWhite);
    EXPECT_EQ(seen[7], 0u);

    Rotation r;
    int sum_x = 0, sum_y = 0, sum_z = 0;
    for (int i = 0; i < 31; ++i) {
        const auto t = r.Tick();
        sum_x += t.dx;
        sum_y += t.dy;
        sum_z += t.dz;
    }
    EXPECT_EQ(sum_x, 0);
    EXPECT_EQ(sum_y, 0);
    EXPECT_EQ(sum_z, 0);
    EXPECT_EQ(r.step, 0);

    // Day 39508 is 1 March 2008; 13:05:09 in the afternoon.
    EXPECT_EQ(DateText(39508.47109, 13, 5, 9), "Saturday, March 1, 2008 at 01:05:09 PM");
    EXPECT_EQ(DateText(39508.0, 0, 0, 0), "Saturday, March 1, 2008 at 12:00:00 AM");
}
