// The high-pass filter's states at block starts handed from one filter, or one reader, to the
// next: a page far into a long file is filtered from its own start with the values a run from
// sample 0 gives, and states are never taken up for another file, channel or filter setting.
#include "engine/pcm_eq.h"
#include "engine/wav_iterator.h"
#include "support/testdb.h"
#include "wav_builder.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace wavtest;

// Three minutes at 44.1 kHz; a page of the viewer at its default advance (5000 windows of 44).
constexpr int64_t kSamples = 180 * 44100;
constexpr int64_t kPage = 5000 * 44;
constexpr int kBlock = 4096;

std::vector<int16_t> filteredWhole(std::vector<int16_t> s)
{
    CKX_PcmEq eq;
    eq.FilterPcm(s.data(), static_cast<int>(s.size()));
    return s;
}

// Reads n samples from `from` on; every one must be the one the sequential run gives.
::testing::AssertionResult ReadsAsSequentialRun(CWavIterator& reader, int64_t from, int64_t n,
                                               const std::vector<int16_t>& want)
{
    std::vector<float> out(static_cast<size_t>(n));
    int64_t pos = from;
    const int64_t got = reader.ReadSamples(pos, out.data(), n);
    if (got != std::min<int64_t>(n, static_cast<int64_t>(want.size()) - from))
        return ::testing::AssertionFailure() << "read " << got << " samples from " << from;
    for (int64_t i = 0; i < got; ++i)
        if (out[static_cast<size_t>(i)] != want[static_cast<size_t>(from + i)])
            return ::testing::AssertionFailure()
                   << "sample " << from + i << " is " << out[static_cast<size_t>(i)] << ", a run from 0 gives "
                   << want[static_cast<size_t>(from + i)];
    return ::testing::AssertionSuccess();
}

// A filter of another kind: the difference of two samples, its state the sample before.
class Difference : public CKX_PcmBufferFilter {
public:
    explicit Difference(std::string settings = "difference") : settings_(std::move(settings)) {}
    void FilterPcm(int16_t* samples, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const float x = samples[i];
            samples[i] = static_cast<int16_t>(std::clamp(x - previous_, -32768.0f, 32767.0f));
            previous_ = x;
        }
    }
    void ResetState() override { previous_ = 0; }
    State SaveState() const override { return {previous_}; }
    void RestoreState(const State& state) override { previous_ = state[0]; }
    std::string Settings() const override { return settings_; }

private:
    float previous_ = 0;
    std::string settings_;
};

std::vector<int16_t> differenceWhole(std::vector<int16_t> s)
{
    Difference d;
    d.FilterPcm(s.data(), static_cast<int>(s.size()));
    return s;
}

class FilterStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = std::make_unique<testdb::ScopedHome>();
        raw_ = testSignal(static_cast<size_t>(kSamples), 3);
        path_ = dir_.filePath("long.wav");
        ASSERT_TRUE(writeFile(path_, monoWave(raw_)));
        want_ = filteredWhole(raw_);
    }
    // A reader of the file through the high-pass filter that has read it to its end, page by
    // page, as the viewer's steps do.
    void ReadToTheEnd(CWavIterator& reader)
    {
        std::vector<float> page(static_cast<size_t>(kPage));
        for (int64_t pos = 0; pos != -1;)
            reader.ReadSamples(pos, page.data(), kPage);
    }
    // Moves the file's modification time on, as a later write of the file leaves it.
    void Touch(const QString& path, int seconds)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                                  QFileDevice::FileModificationTime));
    }

    std::unique_ptr<testdb::ScopedHome> home_;
    QTemporaryDir dir_;
    std::vector<int16_t> raw_;
    std::vector<int16_t> want_;
    QString path_;
};

TEST_F(FilterStatesTest, ANewFilterTakesUpTheStatesAndFiltersOnlyItsPage)
{
    CWavIterator reader;
    ASSERT_EQ(reader.Open(path_), 0);
    auto first = std::make_unique<CKX_PcmEq>();
    reader.SetFilter(first.get());
    ReadToTheEnd(reader);

    // Steps as the viewer takes them (a new filter each step): forward at the start and at the
    // end, back, a jump to the middle, the first page again.
    const int64_t last = (kSamples - kPage) / kPage * kPage;
    std::vector<int64_t> work;
    for (const int64_t start : {int64_t(0), kPage, last, last - kPage, kSamples / 2, int64_t(0)}) {
        SCOPED_TRACE(testing::Message() << "page at sample " << start);
        auto next = std::make_unique<CKX_PcmEq>();
        CWavFilterStates reached = reader.TakeFilterStates();
        reader.SetFilter(next.get());
        ASSERT_TRUE(reader.AdoptFilterStates(std::move(reached)));
        first = std::move(next);
        EXPECT_TRUE(ReadsAsSequentialRun(reader, start, kPage, want_));
        work.push_back(first->FilteredSamples());
    }
    // The filter's work is that of the page, wherever it lies: no more than the blocks the
    // page touches.
    for (const int64_t w : work) {
        EXPECT_GE(w, kPage);
        EXPECT_LE(w, kPage + 2 * kBlock);
    }
    EXPECT_LE(*std::max_element(work.begin(), work.end()) - *std::min_element(work.begin(), work.end()),
              kBlock);

    // A new reader of the same file (a page load of the exploration window) takes them up too.
    CWavIterator later;
    ASSERT_EQ(later.Open(path_), 0);
    CKX_PcmEq eq;
    later.SetFilter(&eq);
    ASSERT_TRUE(later.AdoptFilterStates(reader.TakeFilterStates()));
    EXPECT_TRUE(ReadsAsSequentialRun(later, last, 512, want_));
    EXPECT_LE(eq.FilteredSamples(), 2 * kBlock);
}

TEST_F(FilterStatesTest, StatesReachedPartlyGrowAsTheReaderGoesOn)
{
    // Only the first minute reached; a page past it runs the filter on from the last state kept
    // (once), and the next reader takes up all of it.
    CWavIterator reader;
    ASSERT_EQ(reader.Open(path_), 0);
    CKX_PcmEq eq;
    reader.SetFilter(&eq);
    EXPECT_TRUE(ReadsAsSequentialRun(reader, 0, 60 * 44100, want_));
    // Closed, as an analysis run leaves its reader: the states stay to be taken.
    reader.Close();
    CWavIterator next;
    ASSERT_EQ(next.Open(path_), 0);
    CKX_PcmEq eq2;
    next.SetFilter(&eq2);
    ASSERT_TRUE(next.AdoptFilterStates(reader.TakeFilterStates()));
    EXPECT_TRUE(ReadsAsSequentialRun(next, 150 * 44100, kPage, want_));
    const int64_t gap = eq2.FilteredSamples();
    // From the first minute's end on, not from sample 0.
    EXPECT_LE(gap, 90 * 44100 + kPage + 2 * kBlock);

    CWavIterator third;
    ASSERT_EQ(third.Open(path_), 0);
    CKX_PcmEq eq3;
    third.SetFilter(&eq3);
    ASSERT_TRUE(third.AdoptFilterStates(next.TakeFilterStates()));
    EXPECT_TRUE(ReadsAsSequentialRun(third, 150 * 44100 - kPage, kPage, want_));
    EXPECT_LE(eq3.FilteredSamples(), kPage + 2 * kBlock);
}

TEST_F(FilterStatesTest, StatesAreNeverTakenUpForAnotherFileChannelOrSetting)
{
    const std::vector<int16_t> other = testSignal(static_cast<size_t>(kSamples), 8);
    const QString otherPath = dir_.filePath("other.wav");
    ASSERT_TRUE(writeFile(otherPath, monoWave(other)));
    const int64_t shortLength = 200000;
    const std::vector<int16_t> left(raw_.begin(), raw_.begin() + shortLength);
    const std::vector<int16_t> right(other.begin(), other.begin() + shortLength);
    const QString stereoPath = dir_.filePath("stereo.wav");
    ASSERT_TRUE(writeFile(stereoPath, stereoWave(left, right)));

    // States reached over the whole of a file through the high-pass filter.
    auto reached = [this](const QString& path, int channel) {
        CWavIterator reader;
        EXPECT_NE(reader.Open(path, channel), CWavIterator::kOpenFailed);
        CKX_PcmEq eq;
        reader.SetFilter(&eq);
        ReadToTheEnd(reader);
        return reader.TakeFilterStates();
    };

    struct Case {
        const char* what;
        QString kept_from;  // the file the states were reached on, and its channel
        int kept_channel;
        // What happens before the second reading opens (may be nothing).
        std::function<void()> before;
        QString path;  // the second reading
        int channel;
        std::function<std::unique_ptr<CKX_PcmBufferFilter>()> filter;  // nullptr: none
        std::function<std::vector<int16_t>()> expected;  // what a run from sample 0 gives
        bool taken;
    };
    const auto highPass = [] { return std::unique_ptr<CKX_PcmBufferFilter>(new CKX_PcmEq); };
    const Case cases[] = {
        {"the same file, channel and setting", path_, 0, {}, path_, 0, highPass,
         [&] { return want_; }, true},
        {"another file of the same length", path_, 0, {}, otherPath, 0, highPass,
         [&] { return filteredWhole(other); }, false},
        {"the same file written again since", path_, 0,
         [&] {
             ASSERT_TRUE(writeFile(path_, monoWave(other)));
             Touch(path_, 10);
         },
         path_, 0, highPass, [&] { return filteredWhole(other); }, false},
        {"another filter setting", path_, 0, {}, path_, 0,
         [] { return std::unique_ptr<CKX_PcmBufferFilter>(new Difference); },
         [&] { return differenceWhole(raw_); }, false},
        {"a filter that names no setting", path_, 0, {}, path_, 0,
         [] { return std::unique_ptr<CKX_PcmBufferFilter>(new Difference("")); },
         [&] { return differenceWhole(raw_); }, false},
        {"no filter", path_, 0, {}, path_, 0, nullptr, [&] { return raw_; }, false},
        {"the other channel of a stereo file", stereoPath, CWavIterator::UseLeft, {}, stereoPath,
         CWavIterator::UseRight, highPass, [&] { return filteredWhole(right); }, false},
        {"the same channel of a stereo file", stereoPath, CWavIterator::UseRight, {}, stereoPath,
         CWavIterator::UseRight, highPass, [&] { return filteredWhole(right); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path_, monoWave(raw_)));
        CWavFilterStates kept = reached(c.kept_from, c.kept_channel);
        ASSERT_FALSE(kept.empty());
        if (c.before)
            c.before();
        CWavIterator reader;
        ASSERT_NE(reader.Open(c.path, c.channel), CWavIterator::kOpenFailed);
        std::unique_ptr<CKX_PcmBufferFilter> filter = c.filter ? c.filter() : nullptr;
        if (filter)
            reader.SetFilter(filter.get());
        EXPECT_EQ(reader.AdoptFilterStates(std::move(kept)), c.taken);
        const std::vector<int16_t> want = c.expected();
        const int64_t far = static_cast<int64_t>(want.size()) - 3 * kBlock - 17;
        EXPECT_TRUE(ReadsAsSequentialRun(reader, far, 2 * kBlock, want));
        EXPECT_TRUE(ReadsAsSequentialRun(reader, 5, 600, want));
    }
}

TEST_F(FilterStatesTest, AFileChangedUnderAnOpenReaderIsFilteredAfresh)
{
    // The viewer keeps its file open between steps: a file written again in place between two
    // steps is read as it is now, from sample 0, not from the states of what it was.
    CWavIterator reader;
    ASSERT_EQ(reader.Open(path_), 0);
    CKX_PcmEq eq;
    reader.SetFilter(&eq);
    ReadToTheEnd(reader);
    CWavFilterStates reached = reader.TakeFilterStates();

    const std::vector<int16_t> other = testSignal(static_cast<size_t>(kSamples), 11);
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.write(monoWave(other)) > 0);
    }
    Touch(path_, 10);
    CKX_PcmEq next;
    reader.SetFilter(&next);
    EXPECT_FALSE(reader.AdoptFilterStates(std::move(reached)));
    EXPECT_TRUE(ReadsAsSequentialRun(reader, kSamples - kPage, kPage, filteredWhole(other)));
}

}  // namespace
