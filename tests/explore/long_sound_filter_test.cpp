// A long sound in the Viewer and page by page: each step or page runs the high-pass filter over
// its own samples only, wherever it lies in the file, and shows what a run from sample 0 shows;
// a file written again, another file, the filter switched off or another channel are read
// afresh.
#include "engine/frame_clock.h"
#include "explore/long_file_viewer.h"
#include "explore_fixture.h"
#include "support/left_click.h"
#include "support/open_sound_answer.h"
#include "wav_builder.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 4096;

// The real song repeated to `seconds`, over a hum and a floor that steps every few seconds (the
// filter's state at a page start differs from file to file and from page to page); `seed`
// makes each file its own.
std::vector<int16_t> LongSong(int seconds, int seed)
{
    CWavIterator reader;
    std::vector<float> song;
    if (reader.Open(Song44k()) == 0) {
        song.resize(static_cast<size_t>(reader.SampleCount()));
        int64_t pos = 0;
        reader.ReadSamples(pos, song.data(), reader.SampleCount());
    }
    std::vector<int16_t> out(static_cast<size_t>(seconds) * kRate);
    uint32_t noise = 7u * static_cast<uint32_t>(seed) + 1u;
    for (size_t i = 0; i < out.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double floor = 1500.0 * ((static_cast<int>(i / (3 * kRate)) * 7 + seed) % 5 - 2);
        const double hum = 400.0 * std::sin(2 * std::numbers::pi * (50.0 + seed) * static_cast<double>(i) / kRate);
        const double v = (song.empty() ? 0.0 : song[i % song.size()]) + floor + hum
                         + static_cast<double>(static_cast<int>(noise >> 24) - 128);
        out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

// A mono or stereo 16-bit wave file of the samples, written without a copy per sample.
bool WriteWave(const QString& path, const std::vector<int16_t>& left,
               const std::vector<int16_t>* right = nullptr)
{
    const int channels = right ? 2 : 1;
    QByteArray data(static_cast<qsizetype>(left.size() * channels * 2), '\0');
    auto* out = reinterpret_cast<uchar*>(data.data());
    for (size_t i = 0; i < left.size(); ++i) {
        qToLittleEndian<int16_t>(left[i], out + 2 * channels * i);
        if (right)
            qToLittleEndian<int16_t>((*right)[i], out + 2 * channels * i + 2);
    }
    const QByteArray bytes =
        wavtest::riff(wavtest::chunk("fmt ", wavtest::fmtBody(1, static_cast<uint16_t>(channels), kRate, 16))
                      + wavtest::chunk("data", data));
    QFile f(path);
    // Written in place: a reader that holds the file open reads what it holds now.
    return f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size() && f.resize(bytes.size());
}

// A file written again carries a later modification time.
void MoveModificationTime(const QString& path, int seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                              QFileDevice::FileModificationTime));
}

// What a page shows of the features computed from the filtered samples.
struct PageValues {
    int frames = 0;
    std::vector<float> amplitude, pitch, entropy, FM, goodness, mean_frequency;
    bool operator==(const PageValues&) const = default;
};

PageValues ValuesOf(const CKX_FeatureCalc& e)
{
    PageValues v;
    v.frames = e.frames;
    const auto take = [&](const std::vector<float>& from) {
        return std::vector<float>(from.begin(), from.begin() + std::min<size_t>(from.size(), static_cast<size_t>(std::max(e.frames, 0))));
    };
    v.amplitude = take(e.amplitude);
    v.pitch = take(e.pitch);
    v.entropy = take(e.entropy);
    v.FM = take(e.FM);
    v.goodness = take(e.goodness);
    v.mean_frequency = take(e.mean_frequency);
    return v;
}

class LongSoundTest : public ExploreWindowTest {
protected:
    void SetUp() override
    {
        ExploreWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        long_ = dir_.filePath("long.wav");
        samples_ = LongSong(240, 1);
        ASSERT_TRUE(WriteWave(long_, samples_));
    }

    // "Open Sound" of the Viewer page, the file picked in the dialog.
    void OpenInViewer(const QString& file)
    {
        AnswerOpenSoundWith(file, false);
        w->open_viewer->click();
    }
    // The filter work of the Viewer's last step (each step has a filter of its own).
    int64_t ViewerWork() const { return w->viewer_scanner->Filter()->FilteredSamples(); }
    // The five strips as they show now.
    std::vector<QImage> Strips() const
    {
        std::vector<QImage> pictures;
        for (TImageControl* strip : w->viewer_images)
            pictures.push_back(strip->Picture());
        return pictures;
    }
    // The five strips of the page from `start` as a viewer that has just opened the file draws
    // them: its own engine, reader and a new filter, which runs from sample 0 to the page.
    std::vector<QImage> FreshStrips(const QString& file, int64_t start) const
    {
        explore::EngineViewerScanner fresh;
        std::array<std::unique_ptr<TImageControl>, 5> strips;
        for (size_t i = 0; i < strips.size(); ++i) {
            strips[i] = std::make_unique<TImageControl>();
            strips[i]->resize(w->viewer_images[i]->size());
            fresh.strips[i] = strips[i].get();
        }
        fresh.SetParameters(option->Snapshot());
        fresh.Engine().viewer_gain = w->viewer_scanner->Engine().viewer_gain;
        EXPECT_TRUE(fresh.Open(file));
        fresh.QuickScan();
        EXPECT_TRUE(fresh.Start(start));
        std::vector<QImage> pictures;
        for (int s = 0; s < 5; ++s) {
            fresh.ScanStrip(explore::ViewerPager::kWindowsPerStrip);
            fresh.DrawStrip(s);
            pictures.push_back(strips[static_cast<size_t>(s)]->Picture());
        }
        return pictures;
    }
    // The Viewer's reader serves the page's samples as a run of the filter from sample 0 does.
    void ExpectViewerSamples(const std::vector<int16_t>& raw, int64_t start)
    {
        std::vector<int16_t> head(raw.begin(), raw.begin() + start + 2000);
        CKX_PcmEq eq;
        eq.FilterPcm(head.data(), static_cast<int>(head.size()));
        std::vector<float> got(2000);
        int64_t pos = start;
        ASSERT_EQ(w->viewer_scanner->Reader().ReadSamples(pos, got.data(), 2000), 2000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], head[static_cast<size_t>(start + i)]) << start + i;
    }

    // Page by page: ">>" and "<<" offered by the pointer at the image's edges, a click on the
    // preview strip.
    void HoverImage(double fraction)
    {
        TImageControl* image = w->s1.image;
        const QPointF at(image->width() * fraction, image->height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, at, image->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(image, &move);
    }
    void NextPage()
    {
        HoverImage(0.98);
        ASSERT_TRUE(w->paging1.advanceDisplay->isVisibleTo(w));
        w->paging1.advanceDisplay->click();
    }
    void PageBefore()
    {
        HoverImage(0.02);
        ASSERT_TRUE(w->paging1.goBackDisplay->isVisibleTo(w));
        w->paging1.goBackDisplay->click();
    }
    void ClickStrip(double fraction)
    {
        TImageControl* strip = w->s1.preview_sono;
        LeftClickAt(strip, QPointF(strip->width() * fraction, strip->height() / 2.0));
    }
    // The filter samples a page load of sound 1 ran.
    int64_t PageWork(const std::function<void()>& load)
    {
        const int64_t before = w->sound_filters[0].filter.FilteredSamples();
        load();
        return w->sound_filters[0].filter.FilteredSamples() - before;
    }
    // The page shown, as a run from sample 0 computes it: its own engine, reader and filter.
    PageValues FreshPage(const QString& file, bool filtered, int channel = 0) const
    {
        CKX_FeatureCalc engine;
        CWavIterator reader;
        EXPECT_NE(reader.Open(file, channel), CWavIterator::kOpenFailed);
        CKX_PcmEq eq;
        if (filtered)
            reader.SetFilter(&eq);
        CWavIterator* readers[1] = {&reader};
        const int advance = static_cast<int>(option->advance_window);
        engine.CalcRange(option->Snapshot(), readers, 0, w->page_first,
                         frame_clock::FrameStartSample(w->page_end + 1, advance));
        return ValuesOf(engine);
    }
    void ExpectFreshPage(const QString& file, bool filtered, int channel = 0)
    {
        const PageValues shown = ValuesOf(w->calc1);
        ASSERT_GT(shown.frames, 900);
        EXPECT_TRUE(shown == FreshPage(file, filtered, channel))
            << "the page before frame " << w->page_start1;
    }

    QTemporaryDir dir_;
    QString long_;
    std::vector<int16_t> samples_;
};

TEST_F(LongSoundTest, ViewerStepsFilterTheirOwnPageAndDrawWhatARunFromTheStartDraws)
{
    OpenInViewer(long_);
    ASSERT_TRUE(w->viewer_loaded());
    // Pages of 5000 windows 500 samples apart: the file's end is a few steps away.
    w->advance_viewer->setValue(500);
    const int64_t page = 5000 * 500;
    const int64_t window = w->viewer_scanner->WindowLength();
    std::vector<int64_t> work;
    while (w->forward->isEnabled() && work.size() < 10) {
        w->forward->click();
        const int64_t start = w->viewer->page_start();
        if (start + page + 2 * window <= static_cast<int64_t>(samples_.size()))
            work.push_back(ViewerWork());
    }
    // Pages from 2.5 to 7.5 million samples in, each filtered over its own blocks only.
    ASSERT_GE(work.size(), 3u);
    for (const int64_t n : work) {
        EXPECT_GE(n, page);
        EXPECT_LE(n, page + 3 * kBlock);
    }
    EXPECT_LE(*std::max_element(work.begin(), work.end()) - *std::min_element(work.begin(), work.end()),
              kBlock);
    EXPECT_FALSE(w->forward->isEnabled());

    // "back" to the last full page, a new gain on it: what a viewer opened afresh shows there.
    w->backwards->click();
    const int64_t far = w->viewer->page_start();
    ASSERT_GT(far, 7000000);
    EXPECT_LE(ViewerWork(), page + 3 * kBlock);
    EXPECT_TRUE(Strips() == FreshStrips(long_, far));
    ExpectViewerSamples(samples_, far);
    w->gain3->setValue(-150);
    EXPECT_EQ(w->viewer->page_start(), far);
    EXPECT_LE(ViewerWork(), page + 3 * kBlock);
    EXPECT_TRUE(Strips() == FreshStrips(long_, far));

    // The file written again between two steps: read as it is now.
    const std::vector<int16_t> rewritten = LongSong(240, 2);
    ASSERT_TRUE(WriteWave(long_, rewritten));
    MoveModificationTime(long_, 10);
    w->backwards->click();
    const int64_t before = w->viewer->page_start();
    ASSERT_GT(before, 4000000);
    EXPECT_TRUE(Strips() == FreshStrips(long_, before));
    ExpectViewerSamples(rewritten, before);

    // Another file in the viewer: its own pages.
    const QString other = dir_.filePath("other.wav");
    const std::vector<int16_t> other_samples = LongSong(240, 3);
    ASSERT_TRUE(WriteWave(other, other_samples));
    OpenInViewer(other);
    ASSERT_TRUE(w->viewer_loaded());
    w->forward->click();
    w->forward->click();
    const int64_t third = w->viewer->page_start();
    ASSERT_GE(third, 2 * 5000 * 44);
    EXPECT_LE(ViewerWork(), page + 3 * kBlock);
    EXPECT_TRUE(Strips() == FreshStrips(other, third));
    ExpectViewerSamples(other_samples, third);
}

TEST_F(LongSoundTest, PagesFilterTheirOwnSamplesWhereverTheyLie)
{
    openPaged(1, long_);
    ASSERT_TRUE(w->pagination1);
    ASSERT_EQ(w->page_start1, 1000);
    ASSERT_TRUE(w->equalize->isChecked());

    const int64_t near_start = PageWork([&] { NextPage(); });
    ASSERT_EQ(w->page_start1, 2000);
    ExpectFreshPage(long_, true);
    // The first page near the end runs the filter there once; the pages around it then filter
    // their own samples, as near the start.
    ClickStrip(0.9);
    ASSERT_GT(w->page_start1, 4500);
    ExpectFreshPage(long_, true);
    const int64_t near_end = PageWork([&] { NextPage(); });
    ExpectFreshPage(long_, true);
    const int64_t back = PageWork([&] { PageBefore(); });
    ExpectFreshPage(long_, true);
    const int64_t jump_back = PageWork([&] { ClickStrip(0.03); });
    ASSERT_LT(w->page_start1, 10000);
    ExpectFreshPage(long_, true);
    // A page: 1000 frames 44.1 samples apart, and the blocks its edges straddle.
    const int64_t page = 44100;
    for (const int64_t work : {near_start, near_end, back, jump_back}) {
        EXPECT_GE(work, page);
        EXPECT_LE(work, page + 3 * kBlock);
    }
    EXPECT_LE(std::abs(near_end - near_start), kBlock);

    // The high-pass filter switched off, then on again: a page of each as a run from sample 0.
    w->equalize->click();
    ASSERT_FALSE(w->equalize->isChecked());
    EXPECT_EQ(PageWork([&] { NextPage(); }), 0);
    ExpectFreshPage(long_, false);
    w->equalize->click();
    ASSERT_TRUE(w->equalize->isChecked());
    EXPECT_LE(PageWork([&] { PageBefore(); }), page + 3 * kBlock);
    ExpectFreshPage(long_, true);

    // The file written again between two pages: read as it is now.
    ASSERT_TRUE(WriteWave(long_, LongSong(240, 4)));
    MoveModificationTime(long_, 10);
    NextPage();
    ExpectFreshPage(long_, true);
}

TEST_F(LongSoundTest, AnotherChannelOrFileIsPagedAfresh)
{
    const QString stereo = dir_.filePath("stereo.wav");
    const std::vector<int16_t> left = LongSong(30, 5);
    const std::vector<int16_t> right = LongSong(30, 6);
    ASSERT_TRUE(WriteWave(stereo, left, &right));
    ASSERT_EQ(option->channel.itemIndex(), CWavIterator::UseLeft);
    openPaged(1, stereo);
    ASSERT_TRUE(w->pagination1);
    NextPage();
    NextPage();
    ExpectFreshPage(stereo, true, CWavIterator::UseLeft);

    // The Options window's channel: the next page reads the right channel from its start.
    option->channel.setItemIndex(CWavIterator::UseRight);
    NextPage();
    ExpectFreshPage(stereo, true, CWavIterator::UseRight);
    PageBefore();
    ExpectFreshPage(stereo, true, CWavIterator::UseRight);
    option->channel.setItemIndex(CWavIterator::UseLeft);
    NextPage();
    ExpectFreshPage(stereo, true, CWavIterator::UseLeft);

    // Another file as sound 1: its own pages.
    openPaged(1, long_);
    ASSERT_TRUE(w->pagination1);
    NextPage();
    NextPage();
    ExpectFreshPage(long_, true);
}

}  // namespace
