// The exploration window's computations without widgets: the dialog's duration and paging
// rules, animal names, which sound a re-segmentation serves, the sound flags, the axes, the
// display gain, smoothing, the page steps and the players' ranges.
#include "explore/exploration_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace explore;

TEST(OpenSoundRules, DurationWarningAndPaging)
{
    const struct {
        int64_t samples;
        int rate;
        int threshold;
        int seconds;
        bool too_long, page_by_page, full_file;
    } cases[] = {
        {3 * 44100, 44100, 5, 3, false, true, true},      // shorter than the threshold
        {22050, 44100, 5, 0, false, false, true},         // half a second: no paging at all
        {0, 44100, 5, 0, false, false, true},
        {44099, 44100, 1, 0, false, false, true},         // just under a second
        {44100, 44100, 1, 1, false, true, false},         // a second, at the threshold
        {5 * 44100, 44100, 5, 5, false, true, false},
        {50 * 32000 + 31999, 32000, 60, 50, false, true, true},  // 50 s: no warning
        {51 * 32000, 32000, 60, 51, true, true, true},           // 51 s: the warning
        {400000, 44100, 7, 9, false, true, false},        // the real 44.1 kHz song
        {1000, 0, 5, 0, false, false, true},              // no rate
    };
    for (const auto& c : cases) {
        const DurationFacts f = FileDuration(c.samples, c.rate, c.threshold);
        EXPECT_EQ(f.seconds, c.seconds) << c.samples;
        EXPECT_EQ(f.too_long, c.too_long) << c.samples;
        EXPECT_EQ(f.page_by_page, c.page_by_page) << c.samples;
        EXPECT_EQ(f.propose_full_file, c.full_file) << c.samples;
    }
}

TEST(OpenSoundRules, AnimalOfAFileName)
{
    const struct {
        const char* file;
        const char* animal;
    } cases[] = {
        {"abc_2010_05_03.wav", "abc"},    // three letters, an underscore and a date
        {"bf_gy6or6_song_16bit_44k.wav", "bf"},
        {"R109.wav", "R109"},
        {"abcdefghij.wav", "abcdefg"},    // at most seven characters
        {"_x.wav", "_x"},                 // the first character is always taken
        {"ab", "a"},                      // never the last character
        {"a", "a"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnimalOfFileName(QString::fromLatin1(c.file)), QString::fromLatin1(c.animal))
            << c.file;
}

TEST(AnimalRules, AgeFromTheFileDate)
{
    const QDate hatched(2010, 3, 1);
    EXPECT_EQ(AgeInDays(hatched, QDateTime(QDate(2010, 4, 10), QTime(23, 59))), 40);
    EXPECT_EQ(AgeInDays(hatched, QDateTime(QDate(2010, 2, 26), QTime(0, 0))), -3);
    EXPECT_EQ(AgeInDays(QDate(), QDateTime::currentDateTime()), -1);
    for (int age : {0, 40, 99999})
        EXPECT_TRUE(AgeShown(age)) << age;
    for (int age : {-3, -1, 100000})
        EXPECT_FALSE(AgeShown(age)) << age;
}

TEST(SegmentationRules, WhichSoundIsSegmentedAgain)
{
    const struct {
        bool sent1, sent2, request1, request2, target1;
        int sound;
    } cases[] = {
        {true, false, false, false, false, 1},  // derivTB names sound 1 whatever the target
        {false, true, false, false, true, 2},   // derivTB2 names sound 2 whatever the target
        {false, true, true, false, true, 2},    // the sender before a request
        {false, false, true, false, false, 1},  // a request of the window
        {false, false, false, true, true, 2},
        {false, false, true, true, false, 1},   // sound 1's request first
        {false, false, false, false, true, 1},  // else the target
        {false, false, false, false, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSound(c.sent1, c.sent2, c.request1, c.request2, c.target1), c.sound)
            << c.sent1 << c.sent2 << c.request1 << c.request2 << c.target1;
}

TEST(SegmentationRules, SoundFlagsWithTheStopTolerance)
{
    auto mark = [](const std::vector<int>& sound, int min_stop, int first, int end) {
        std::vector<uint8_t> flags(sound.size(), 9);
        MarkSoundFrames(first, end, min_stop, [&](int i) { return sound[static_cast<size_t>(i)] != 0; },
                        flags.data());
        return std::vector<int>(flags.begin(), flags.end());
    };
    // min_stop_dur 3: four silent frames after sound stay marked, the fifth is the first silent.
    EXPECT_EQ(mark({1, 0, 0, 0, 0, 0, 0, 1, 0}, 3, 0, 9),
              (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 1, 1}));
    // A range that begins with silence: its first frames follow no sound, as a run's do.
    EXPECT_EQ(mark({0, 0, 0, 0, 0, 0, 1}, 3, 0, 7), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    // No tolerance: only sound frames and the one after each.
    EXPECT_EQ(mark({0, 0, 1, 0, 0}, 0, 0, 5), (std::vector<int>{0, 0, 1, 1, 0}));
    // Only the range is rewritten, and a sound frame before it is not one of its own.
    EXPECT_EQ(mark({1, 0, 0, 1, 0, 0}, 1, 2, 6), (std::vector<int>{9, 9, 0, 1, 1, 1}));
    // A tolerance as large as an int holds every silent frame after sound, none before it.
    EXPECT_EQ(mark({0, 1, 0, 0}, std::numeric_limits<int>::max(), 0, 4),
              (std::vector<int>{0, 1, 1, 1}));
    // An empty range writes nothing.
    EXPECT_EQ(mark({1, 1}, 3, 1, 1), (std::vector<int>{9, 9}));
}

TEST(SegmentationRules, ThresholdLineAndLabelDecimals)
{
    EXPECT_EQ(ThresholdLineY(0), 20);
    EXPECT_EQ(ThresholdLineY(99), 198);
    EXPECT_EQ(ThresholdLineY(125), 245);
    EXPECT_EQ(ThresholdDecimals(1000), 0);
    EXPECT_EQ(ThresholdDecimals(999), 1);
    EXPECT_EQ(ThresholdDecimals(-2.5), 1);
    EXPECT_EQ(SettingInteger(" 42 "), 42);
    EXPECT_EQ(SettingInteger("-7"), -7);
    for (const char* bad : {"", "abc", "4.5", "12x"})
        EXPECT_FALSE(SettingInteger(QLatin1String(bad)).has_value()) << bad;
}

TEST(AxisRules, TimeLabels)
{
    auto texts = [](const std::vector<TimeLabel>& labels) {
        QStringList t;
        for (const TimeLabel& l : labels)
            t << QStringLiteral("%1:%2").arg(l.x).arg(l.text);
        return t.join(' ');
    };
    // An unpaged 1000-column image at 1.0 ms per frame.
    EXPECT_EQ(texts(TimeLabels(false, 0, 1.0, 1000)), "0:0 200:200 400:400 600:600 800:800 1000:1000");
    // A page that ends at frame 3000.
    EXPECT_EQ(texts(TimeLabels(true, 3000, 1.0, 998)),
              "0:2000 200:2200 400:2400 600:2600 800:2800 1000:3000");
    // A 32 kHz file: its own spacing of 1.378125 ms.
    EXPECT_EQ(texts(TimeLabels(false, 0, 1.378125, 650)), "0:0 200:275 400:550 600:825");
    EXPECT_EQ(texts(TimeLabels(true, 1000, 1.378125, 500)),
              "0:0 200:275 400:550 600:825 800:1100 1000:1375");
    // A narrow image still has its first label.
    EXPECT_EQ(texts(TimeLabels(false, 0, 1.0, 150)), "0:0");
}

TEST(AxisRules, DisplayGain)
{
    const struct {
        bool automatic;
        int position;
        bool derivative;
        double peak;
        double gain;
    } cases[] = {
        {false, 7000, false, 0, std::exp(5.0)},          // sonogram at 7000: e^5 (about 148.4)
        {false, 7000, true, 0, std::exp(7000 / 1500.0)}, // derivatives: about 106.3
        {true, 7000, true, 5e10, 1.0},                   // 0.5 is raised to 1
        {true, 7000, true, 5e11, 5.0},
        {true, 1, false, 5e11, 10.0},                    // other images: twice the factor
        {false, 1, true, 5e11, std::exp(1 / 1500.0)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DisplayGain(c.automatic, c.position, c.derivative, c.peak), c.gain, 1e-9)
            << c.automatic << " " << c.position << " " << c.derivative << " " << c.peak;
}

TEST(AxisRules, FrequencyLabels)
{
    auto captions = [](int position, double rate) {
        QStringList t;
        for (int k = 1; k <= 5; ++k)
            t << FrequencyLabel(k, position, rate).value_or(QStringLiteral("none"));
        return t.join(' ');
    };
    EXPECT_EQ(captions(2, 44100), "2kHz 4kHz 6kHz 8kHz 10kHz");
    EXPECT_EQ(captions(3, 44100), "4kHz 8kHz 12kHz 16kHz 20kHz");
    EXPECT_EQ(captions(1, 44100), "1kHz 2kHz 3kHz 4kHz 5kHz");
    // The fifth label at 48 kHz is 10.88...: its first three characters.
    EXPECT_EQ(captions(2, 48000), "2.1kHz 4.3kHz 6.5kHz 8.7kHz 10.kHz");
    EXPECT_EQ(captions(2, 32000), "1.4kHz 2.9kHz 4.3kHz 5.8kHz 7.2kHz");
    EXPECT_EQ(captions(0, 44100), "none none none none none");
    EXPECT_EQ(captions(4, 44100), "none none none none none");
}

TEST(CurveRules, AnImpulseSmoothedInPlace)
{
    float c[4];
    SevenPointWeights(c);
    // The quadratic 7-point weights: -2, 3, 6, 7 over 21.
    EXPECT_NEAR(c[0], 7 / 21.0, 1e-6);
    EXPECT_NEAR(c[1], 6 / 21.0, 1e-6);
    EXPECT_NEAR(c[2], 3 / 21.0, 1e-6);
    EXPECT_NEAR(c[3], -2 / 21.0, 1e-6);

    const int frames = 20;
    std::vector<float> v(frames, 0.0f);
    v[10] = 21.0f;
    SmoothInPlace(v.data(), frames, c);
    for (int i = 0; i <= 6; ++i)
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(i)], 0.0f) << i;  // out of the impulse's reach
    EXPECT_NEAR(v[7], -2.0f, 1e-5);  // the 3-frame weight x 21
    // Frame 8 sees frame 7 smoothed already: 6/21 x (-2) + 3/21 x 21, not 3.
    EXPECT_NEAR(v[8], 3.0f - 12.0f / 21, 1e-5);
    // The impulse itself: 7/21 x 21 plus what its smoothed left neighbours bring.
    EXPECT_NEAR(v[10], 7.0f + c[1] * v[9] + c[2] * v[8] + c[3] * v[7], 1e-4);
    // The ends keep their values.
    std::vector<float> edges(frames, 5.0f);
    edges[0] = edges[3] = edges[16] = edges[19] = 100.0f;
    SmoothInPlace(edges.data(), frames, c);
    for (int i : {0, 3, 16, 19})
        EXPECT_FLOAT_EQ(edges[static_cast<size_t>(i)], 100.0f) << i;
}

TEST(PageRules, PagesOfAFileOf2500Frames)
{
    const int64_t samples = 2500 * 44;
    PageState s;
    s = StepPage(s, 0, samples, 44.0f, true);
    EXPECT_EQ(s.frame_count, 2500);
    EXPECT_EQ(s.page_first, 0);
    EXPECT_EQ(s.page_start, 1000);
    EXPECT_EQ(s.page_end, 1000);
    EXPECT_EQ(s.page_pos, 1);
    EXPECT_TRUE(s.page_next);
    EXPECT_TRUE(PageBack(s.page_start));
    s = StepPage(s, s.page_start, samples, 44.0f, true);
    EXPECT_EQ(s.page_first, 1000);
    EXPECT_EQ(s.page_start, 2000);
    EXPECT_TRUE(s.page_next);
    s = StepPage(s, s.page_start, samples, 44.0f, true);
    EXPECT_EQ(s.page_start, 3000);
    EXPECT_FALSE(s.page_next);  // 3000 lies beyond the 2500 frames
    // No step beyond the end: the page state stays.
    s = StepPage(s, s.page_start, samples, 44.0f, true);
    EXPECT_EQ(s.page_start, 3000);
    EXPECT_EQ(s.page_pos, 3);
    // Backwards the page starts 1000 frames before, never before the file.
    s = StepPage(s, 2000, samples, 44.0f, false);
    EXPECT_EQ(s.page_first, 1000);
    EXPECT_EQ(StepPage(PageState(), 500, samples, 44.0f, false).page_first, 0);
    EXPECT_FALSE(PageBack(0));
    EXPECT_FALSE(PageBack(1));
}

TEST(PageRules, PreviewCursorAndScale)
{
    const struct {
        int width, frames, page_start;
        bool paged;
        int left, cursor;
    } cases[] = {
        {650, 9000, 1000, true, 36, 72},
        {650, 9000, 3000, true, 36 + 144, 72},
        {650, 9000, 1000, false, 36, 650},
        {650, 0, 1000, true, 36, 650},
        {650, 200000, 1000, true, 36, 5},  // never narrower than 5 pixels
    };
    for (const auto& c : cases) {
        const CursorPlace p = PreviewCursor(c.width, c.frames, c.page_start, c.paged);
        EXPECT_EQ(p.left, c.left) << c.frames << " " << c.page_start;
        EXPECT_EQ(p.width, c.cursor) << c.frames << " " << c.page_start;
    }
    EXPECT_EQ(PreviewScaleTexts(9000, 1.0), (QStringList{"1.8", "3.6", "5.4", "7.2"}));
    EXPECT_EQ(PreviewScaleTexts(0, 1.0), (QStringList{"0", "0", "0", "0"}));
}

TEST(PreviewStripLabels, TheTextsReadTheFifthsOfTheFileAndKeepTheirWholeSeconds)
{
    // Three characters, the whole seconds always: cut to three, the fifths of an hour's
    // recording read "726", "145", "217", "290".
    const struct {
        int frames;
        double ms_per_frame;
        QStringList texts;
    } cases[] = {
        {9080, 1.0, {"1.8", "3.6", "5.4", "7.2"}},
        {1490, 1.0, {"0.2", "0.5", "0.8", "1.1"}},
        {62500, 1.0, {"12", "25", "37", "50"}},
        {600000, 1.0, {"120", "240", "360", "480"}},
        {3632000, 1.0, {"726", "1452", "2179", "2905"}},
        {36000000, 1.0, {"7200", "14400", "21600", "28800"}},
        {9080, 0.725, {"1.3", "2.6", "3.9", "5.2"}},
    };
    for (const auto& c : cases) {
        const QStringList texts = PreviewScaleTexts(c.frames, c.ms_per_frame);
        EXPECT_EQ(texts, c.texts) << c.frames << " frames of " << c.ms_per_frame << " ms";
        // Each reads its fifth of the file to within the last digit it shows.
        for (int k = 0; k < texts.size(); ++k) {
            const double fifth = (k + 1) * c.frames * c.ms_per_frame / 5000.0;
            const double unit = texts[k].contains('.') ? 0.1 : 1.0;
            EXPECT_LE(texts[k].toDouble(), fifth + 1e-9) << texts[k].toStdString();
            EXPECT_GT(texts[k].toDouble(), fifth - unit - 1e-9) << texts[k].toStdString();
        }
    }
}

TEST(PreviewStripLabels, EachLabelStandsUnderItsTimeInsideTheStripAndApartFromTheOthers)
{
    // A text is 7 pixels a character wide here.
    const auto width_of = [](const QString& text) { return 7 * static_cast<int>(text.size()); };
    struct Case {
        int frames;
        double ms_per_frame;
        int width;
        int shown;  // labels that stand apart on a strip this wide
    };
    const Case cases[] = {
        {9080, 1.0, 650, 4},    {9080, 1.0, 1000, 4},  {9080, 1.0, 400, 4},
        {30000, 1.0, 650, 4},   {6000, 1.0, 650, 4},   {120000, 1.0, 650, 4},
        {9080, 0.725, 650, 4},  {9080, 1.0, 100, 2},   {9080, 1.0, 60, 2},
        {9080, 1.0, 20, 1},     {0, 1.0, 650, 0},      {1490, 1.0, 650, 4},
        {3632000, 1.0, 650, 4}, {36000000, 1.0, 650, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.ms_per_frame
                                        << " ms on " << c.width << " pixels");
        const QStringList texts = PreviewScaleTexts(c.frames, c.ms_per_frame);
        const std::vector<ScaleLabel> labels =
            PreviewScaleLabels(c.frames, c.ms_per_frame, c.width, width_of);
        ASSERT_EQ(static_cast<int>(labels.size()), c.shown);
        int right = -1000;
        int from = 0;
        for (const ScaleLabel& l : labels) {
            // The texts keep their values and their order; some may be left out.
            const int k = static_cast<int>(texts.indexOf(l.text, from));
            ASSERT_GE(k, 0) << l.text.toStdString();
            from = k + 1;
            const int w = width_of(l.text);
            // Inside the strip (a label wider than the strip starts at its left end).
            EXPECT_GE(l.left, 0);
            EXPECT_LE(l.left + w, std::max(c.width, w));
            // Apart from the label before it.
            EXPECT_GE(l.left, right + kScaleLabelGap);
            right = l.left + w;
            // Under its time: the label's centre at the strip's pixel for the time it reads,
            // unless that would put it past an end of the strip.
            const double at = c.width * l.text.toDouble() * 1000.0 / (c.frames * c.ms_per_frame);
            const double centre = l.left + w / 2.0;
            if (at - w / 2.0 >= 0 && at + w / 2.0 <= c.width) {
                EXPECT_NEAR(centre, at, 1.0) << l.text.toStdString();
            }
        }
    }
}

TEST(PlayerRules, TheIntervalWhereItLiesInTheFile)
{
    const struct {
        int offset, start, end;
        double ms;
        int64_t from, to;
    } cases[] = {
        {0, 1, 8999, 1.0, 1, 8999},                // a whole sound at 1 ms per frame
        {0, 1, 6580, 1.378125, 1, 9068},           // a 32 kHz sound at its own spacing
        {2000, 1, 998, 1.0, 2001, 2998},           // the third page
        {-1000, 1, 500, 1.0, 0, 0},                // never before the file's start
        {-1000, 100, 1500, 1.0, 0, 500},
    };
    for (const auto& c : cases) {
        const PlayRange r = IntervalPlayRange(c.offset, c.start, c.end, c.ms);
        EXPECT_EQ(r.start_ms, c.from) << c.offset << " " << c.start;
        EXPECT_EQ(r.end_ms, c.to) << c.offset << " " << c.end;
    }
}

}  // namespace
