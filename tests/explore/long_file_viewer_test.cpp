// The long-file viewer's pages over a scanner double: a file shorter than a strip, back on
// page 1, a gain change on page 3, a new advance, never before sample 0, the low frequency
// range coming back to its page.
#include "explore/long_file_viewer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Windows of L samples advancing by `step` samples (L + step in the low range, which reads two
// window lengths per window); the file ends when fewer than two windows remain after the next.
class FakeScanner : public explore::ViewerScanner {
public:
    int64_t samples = 0;
    int L = 512;
    int step = 44;
    bool low = false;
    bool readable = true;

    bool open = false;
    int64_t next = 0;
    std::vector<int64_t> strip_firsts;  // the first window of each strip drawn
    int64_t strip_first = 0;
    int clears = 0;
    int filters = 0;
    int starts = 0;

    bool Open(const QString&) override
    {
        open = readable;
        return readable;
    }
    void Close() override { open = false; }
    void QuickScan() override
    {
        next = samples;  // the coarse scan ends at the file's end
        open = false;
    }
    void NewFilter() override { ++filters; }
    bool Start(int64_t sample) override
    {
        EXPECT_GE(sample, 0);
        open = true;
        next = sample;
        ++starts;
        return true;
    }
    bool ScanStrip(int count) override
    {
        strip_first = next;
        const int advance = low ? L + step : step;
        for (int i = 0; i < count; ++i) {
            if (samples < next + 2 * L)
                return false;
            next += advance;
        }
        return true;
    }
    int64_t Position() const override { return next; }
    int64_t FileSamples() const override { return samples; }
    int WindowLength() const override { return L; }
    void DrawStrip(int) override { strip_firsts.push_back(strip_first); }
    void ClearStrips() override { ++clears; }
};

TEST(LongFileViewer, OpeningAndStepping)
{
    struct Case {
        const char* what;
        int64_t samples;
        bool low;
        int strips_at_open;
        bool forward_after_open;
    };
    const Case cases[] = {
        {"shorter than one strip", 500 * 44, false, 1, false},
        {"two pages and a bit", 11000 * 44, false, 5, true},
        {"exactly five strips and the end", 5000 * 44 + 1024, false, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScanner s;
        s.samples = c.samples;
        s.low = c.low;
        explore::ViewerPager v(s);
        v.Prepare();
        EXPECT_FALSE(v.loaded());
        ASSERT_TRUE(v.Open(QStringLiteral("song.wav")));
        EXPECT_TRUE(v.loaded());
        EXPECT_EQ(v.page(), 1);
        EXPECT_EQ(int(s.strip_firsts.size()), c.strips_at_open);
        // Page 1 starts at sample 0 although the coarse scan ended at the file's end.
        EXPECT_EQ(s.strip_firsts.front(), 0);
        EXPECT_EQ(v.forward_enabled(), c.forward_after_open);
        EXPECT_FALSE(v.back_enabled());
    }
}

TEST(LongFileViewer, PagesForwardBackAndRedraws)
{
    FakeScanner s;
    s.samples = 40000 * 44;
    explore::ViewerPager v(s);
    v.Prepare();
    ASSERT_TRUE(v.Open(QStringLiteral("song.wav")));
    const int64_t page_samples = 5000 * 44;

    // "back" on page 1 does nothing but enable forward.
    const int starts = s.starts;
    v.Back();
    EXPECT_EQ(v.page(), 1);
    EXPECT_EQ(s.starts, starts);
    EXPECT_TRUE(v.forward_enabled());

    v.Forward();
    v.Forward();
    EXPECT_EQ(v.page(), 3);
    EXPECT_EQ(v.page_start(), 2 * page_samples);
    EXPECT_TRUE(v.back_enabled());

    // A gain change on page 3 draws page 3 again under its number.
    s.strip_firsts.clear();
    v.RedrawSamePage();
    EXPECT_EQ(v.page(), 3);
    ASSERT_EQ(s.strip_firsts.size(), 5u);
    EXPECT_EQ(s.strip_firsts.front(), 2 * page_samples);
    // ... and the next step goes on to page 4.
    v.Forward();
    EXPECT_EQ(v.page(), 4);
    EXPECT_EQ(v.page_start(), 3 * page_samples);

    // A new advance draws the page shown again from its start as a new page.
    s.step = 88;
    s.strip_firsts.clear();
    v.RedrawAsNewPage();
    EXPECT_EQ(v.page(), 5);
    EXPECT_EQ(s.strip_firsts.front(), 3 * page_samples);

    // Back steps go to the starts the pages were shown from, never before 0.
    for (int expected = 4; expected >= 1; --expected) {
        s.strip_firsts.clear();
        v.Back();
        EXPECT_EQ(v.page(), expected);
        ASSERT_FALSE(s.strip_firsts.empty());
        EXPECT_GE(s.strip_firsts.front(), 0);
    }
    EXPECT_EQ(s.strip_firsts.front(), 0);
    EXPECT_FALSE(v.back_enabled());
    v.Back();
    EXPECT_EQ(v.page(), 1);
    // The next forward step counts a new page again.
    v.Forward();
    EXPECT_EQ(v.page(), 2);
}

TEST(LongFileViewer, LowRangeComesBackToItsPage)
{
    FakeScanner s;
    s.samples = 40000 * 600;
    s.low = true;
    explore::ViewerPager v(s);
    v.Prepare();
    ASSERT_TRUE(v.Open(QStringLiteral("song.wav")));
    v.Forward();
    const int64_t page2 = 5000 * int64_t(s.L + s.step);
    EXPECT_EQ(v.page_start(), page2);
    s.strip_firsts.clear();
    v.RedrawSamePage();
    EXPECT_EQ(v.page(), 2);
    EXPECT_EQ(s.strip_firsts.front(), page2);
    v.Back();
    EXPECT_EQ(v.page(), 1);
}

TEST(LongFileViewer, UnreadableFileLeavesTheViewerEmpty)
{
    FakeScanner s;
    s.samples = 40000;
    s.readable = false;
    explore::ViewerPager v(s);
    v.Prepare();
    EXPECT_FALSE(v.Open(QStringLiteral("broken.wav")));
    EXPECT_FALSE(v.loaded());
    EXPECT_FALSE(v.forward_enabled());
    EXPECT_FALSE(v.back_enabled());
    EXPECT_TRUE(s.strip_firsts.empty());
    EXPECT_EQ(s.clears, 1);
    // Nothing to step through.
    v.Forward();
    v.RedrawSamePage();
    EXPECT_TRUE(s.strip_firsts.empty());
}

}  // namespace
