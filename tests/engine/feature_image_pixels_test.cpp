// The pictures of a run as the user sees them: the columns the engine builds (only for the
// images its window shows, in one array, the sonogram without a logarithm per bin) give the
// pixels that columns made one per frame from the run's rows, with a logarithm per bin, give;
// an engine kept from sound to sound draws what a fresh one draws; a run without pictures
// finds the same frames and syllables.
#include "engine/feature_calc.h"
#include "engine/sonogram_values.h"
#include "engine/wav_iterator.h"
#include "feature_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace fx;

// A row value of a column made one per frame: truncated and held at -32766 .. 32766; a value
// that is not finite is 0.
int16_t Spectral(float v)
{
    if (!(v - v == 0.0f))
        return 0;
    return static_cast<int16_t>(v >= 32766.0f ? 32766.0f : v <= -32766.0f ? -32766.0f : v);
}

// The three images of the engine's last run made one column per frame on the heap, from its
// rows: the derivative row times max_deriv x 4.999999375e-7, 64000 minus the sonogram row after
// its logarithm (SonogramRow takes it bin by bin), the contour map's points. The feature rows
// are the engine's own (the feature columns are not in question here).
struct HeapImages {
    CKX_FeatureImage image[3];
};

void ColumnsPerFrame(CKX_FeatureCalc& calc, HeapImages& out)
{
    const CKX_FeatureImage* engine[3] = {calc.DerivImage(), calc.SonogramImage(), calc.ContourImage()};
    const float g = static_cast<float>(calc.max_deriv) * 4.999999375e-7f;
    const int columns = engine[0]->SliceCount();
    for (int i = 0; i < 3; ++i) {
        CKX_FeatureImage& image = out.image[i];
        image.max_slices = engine[i]->max_slices;
        image.settings = engine[i]->settings;
        image.sound_flags = engine[i]->sound_flags;
        image.bout_flags = engine[i]->bout_flags;
        image.flag_count = engine[i]->flag_count;
        for (int l = 0; l < CKX_FeatureImage::line_count; ++l)
            image.lines[l].visible = engine[i]->lines[l].visible;
    }
    for (int c = 0; c < columns; ++c) {
        const int k = c + 1;
        auto d = std::make_unique<CKX_FeatImgSlice>();
        auto s = std::make_unique<CKX_FeatImgSlice>();
        auto n = std::make_unique<CKX_FeatImgSlice>();
        for (auto* slice : {d.get(), s.get(), n.get()})
            std::copy_n(engine[0]->Slice(c).feature_rows, 16, slice->feature_rows);
        const float* dr = calc.DerivRow(k);
        const float* sr = calc.SonogramRow(k);
        const uint8_t* cr = calc.ContourMapRow(k);
        for (int j = 1; j < 256; ++j) {
            d->rows[j] = dr ? Spectral(dr[j] * g) : 0;
            s->rows[j] = sr ? Spectral(64000.0f - sr[j]) : 0;
            n->rows[j] = cr && cr[j] ? -32766 : 32766;
        }
        out.image[0].AddSlice(std::move(d));
        out.image[1].AddSlice(std::move(s));
        out.image[2].AddSlice(std::move(n));
    }
}

// Whether two images draw the same pixels over [from, to), at two contrasts.
::testing::AssertionResult SamePixels(CKX_FeatureImage& a, CKX_FeatureImage& b, int from, int to)
{
    for (float scale : {256.0f, 3.0f}) {
        a.SetScale(scale);
        b.SetScale(scale);
        // The mean-frequency line starts where the image's last rendering left it.
        a.lines[CKX_FeatureImage::kMeanFrequency].from_y = 0;
        b.lines[CKX_FeatureImage::kMeanFrequency].from_y = 0;
        Rgb32Picture pa, pb;
        a.RenderImage(from, to, pa);
        b.RenderImage(from, to, pb);
        if (pa.width != pb.width || pa.height != pb.height)
            return ::testing::AssertionFailure()
                   << "sizes " << pa.width << "x" << pa.height << " and " << pb.width << "x" << pb.height;
        for (int y = 0; y < pa.height; ++y)
            for (int x = 0; x < pa.width; ++x)
                if (pa.Line(y)[x] != pb.Line(y)[x])
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " at scale "
                                                         << scale << ": " << std::hex << pa.Line(y)[x]
                                                         << " and " << pb.Line(y)[x];
    }
    return ::testing::AssertionSuccess();
}

class ImagePixels : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SegmentByAmplitude(30);
        // Every curve in every column, so that the feature rows are drawn too.
        option->show_feature_curve = true;
    }
    QString Write(const std::vector<float>& x, const QString& name)
    {
        const QString path = dir_.filePath(name);
        WriteWave(path, x, 44100);
        return path;
    }
    // A whole run (first < 0) or a page run from frame `first`.
    int Run(CKX_FeatureCalc& calc, const QString& path, int first = -1)
    {
        CWavIterator reader;
        EXPECT_NE(reader.Open(path), CWavIterator::kOpenFailed);
        CWavIterator* readers[] = {&reader};
        if (first < 0)
            return calc.Calc(option->Snapshot(), readers, 0);
        return calc.CalcRange(option->Snapshot(), readers, 0, first,
                              static_cast<int64_t>((first + 998) * 44.1));
    }
    static QString RealSong() { return QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav"; }
    QString Chirp()
    {
        // A rising chirp with a harmonic over faint noise: contours, derivative and sonogram all
        // have something to show.
        std::vector<float> x = fx::Chirp(3 * 44100, 44100, 500, 7000, 6000);
        AddInto(x, fx::Chirp(3 * 44100, 44100, 1000, 14000, 2000), 0);
        AddInto(x, Noise(3 * 44100, 30, 5), 0);
        return Write(x, "chirp.wav");
    }
    QTemporaryDir dir_;
};

TEST(SonogramValues, EveryBinAsItsOwnLogarithmGivesIt)
{
    // Floats from 1 up to infinity in steps of their bits (every float was checked once the
    // same way), the ends of the values, and values no spectrum gives.
    std::vector<float> x;
    for (uint64_t bits = 0x3F800000u; bits < 0x7F800000u; bits += 4093) {
        float v;
        const uint32_t b = static_cast<uint32_t>(bits);
        std::memcpy(&v, &b, sizeof v);
        x.push_back(v);
    }
    for (float v : {1.0f, 33000.0f, 33300.0f, 1.0e14f, 1.05e14f, 0.0f, 0.5f, -3.0f, INFINITY,
                    -INFINITY, NAN, 3.4e38f})
        x.push_back(v);
    std::vector<int16_t> fast(x.size());
    sonogram_values::Values(x.data(), static_cast<int>(x.size()), fast.data());
    int wrong = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const float s = std::log(x[i]) * 3000.0f + 1.0f;
        const int16_t expected = Spectral(64000.0f - s);
        ASSERT_EQ(sonogram_values::Value(x[i]), expected) << x[i];
        wrong += fast[i] != expected;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(sonogram_values::Value(1.0f), 32766);
    EXPECT_EQ(sonogram_values::Value(1.0e30f), -32766);
}

TEST_F(ImagePixels, ThePicturesOfAWholeSoundAndOfAPageAreThoseOfColumnsMadeFrameByFrame)
{
    const QString files[] = {Chirp(), RealSong()};
    for (const QString& path : files) {
        for (int first : {-1, 0, 700}) {
            SCOPED_TRACE(testing::Message() << path.toStdString() << " first frame " << first);
            CKX_FeatureCalc calc;
            calc.draw_images = 1;
            Run(calc, path, first);
            ASSERT_GT(calc.frames, 100);
            const int columns = calc.frames - 1;
            ASSERT_EQ(calc.DerivImage()->SliceCount(), columns);
            ASSERT_EQ(calc.SonogramImage()->SliceCount(), columns);
            ASSERT_EQ(calc.ContourImage()->SliceCount(), columns);
            HeapImages heap;
            ColumnsPerFrame(calc, heap);
            const CKX_FeatureImage* engine[3] = {calc.DerivImage(), calc.SonogramImage(),
                                                 calc.ContourImage()};
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                CKX_FeatureImage& shown = *const_cast<CKX_FeatureImage*>(engine[i]);
                for (int c = 0; c < columns; ++c)
                    ASSERT_TRUE(std::equal(shown.Slice(c).rows, shown.Slice(c).rows + 256,
                                           heap.image[i].Slice(c).rows))
                        << "column " << c;
                EXPECT_TRUE(SamePixels(shown, heap.image[i], 0, columns));
                EXPECT_TRUE(SamePixels(shown, heap.image[i], 37, 37 + 300));
            }
            // The run's columns were made before its derivative rows were read (and divided);
            // made again now, from the divided rows, they are the same.
            calc.BuildImages();
            ASSERT_EQ(calc.DerivImage()->SliceCount(), columns);
            for (int c = 0; c < columns; ++c)
                ASSERT_TRUE(std::equal(calc.DerivImage()->Slice(c).rows,
                                       calc.DerivImage()->Slice(c).rows + 256,
                                       heap.image[0].Slice(c).rows))
                    << "column " << c;
        }
    }
}

TEST_F(ImagePixels, AWindowThatShowsOneImageOrNoneGetsTheSamePictureAndTheSameSyllables)
{
    const QString path = RealSong();
    CKX_FeatureCalc all;
    all.draw_images = 1;
    Run(all, path);
    ASSERT_GT(all.syllable_number, 0);

    struct Case {
        unsigned shown;
        uint8_t draw;
    } cases[] = {
        {CKX_FeatureCalc::kDerivativeImage, 1},
        {CKX_FeatureCalc::kSonogramImage, 1},
        {CKX_FeatureCalc::kDerivativeImage, 0},  // the batch with "Show sonograms" off
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << int(c.draw));
        CKX_FeatureCalc calc;
        calc.images_shown = c.shown;
        calc.draw_images = c.draw;
        Run(calc, path);
        ASSERT_EQ(calc.frames, all.frames);
        ASSERT_EQ(calc.syllable_number, all.syllable_number);
        for (size_t i = 0; i < all.syllables.size(); ++i) {
            EXPECT_EQ(calc.syllables[i].start_on, all.syllables[i].start_on);
            EXPECT_EQ(calc.syllables[i].duration, all.syllables[i].duration);
            EXPECT_EQ(calc.syllables[i].mean_pitch, all.syllables[i].mean_pitch);
        }
        EXPECT_EQ(calc.sound_frames, all.sound_frames);
        EXPECT_EQ(calc.amplitude, all.amplitude);
        EXPECT_EQ(calc.continuity_t, all.continuity_t);
        EXPECT_EQ(calc.DAS, all.DAS);

        CKX_FeatureImage* images[3] = {calc.DerivImage(), calc.SonogramImage(), calc.ContourImage()};
        CKX_FeatureImage* drawn[3] = {all.DerivImage(), all.SonogramImage(), all.ContourImage()};
        const unsigned kinds[3] = {CKX_FeatureCalc::kDerivativeImage, CKX_FeatureCalc::kSonogramImage,
                                   CKX_FeatureCalc::kContourImage};
        for (int i = 0; i < 3; ++i) {
            if (c.draw && (c.shown & kinds[i])) {
                EXPECT_TRUE(SamePixels(*images[i], *drawn[i], 0, all.frames));
            } else {
                EXPECT_EQ(images[i]->SliceCount(), 0);
            }
        }
        // Rows are kept only for the images shown.
        EXPECT_EQ(calc.DerivRow(5) != nullptr, (c.shown & CKX_FeatureCalc::kDerivativeImage) != 0);
        EXPECT_EQ(calc.SonogramRow(5) != nullptr, (c.shown & CKX_FeatureCalc::kSonogramImage) != 0);
    }
}

TEST_F(ImagePixels, AnEngineKeptFromSoundToSoundDrawsWhatAFreshOneDraws)
{
    const QString song = RealSong(), chirp = Chirp();
    CKX_FeatureCalc kept;
    kept.draw_images = 1;
    // A longer sound, then a shorter one, a page, and the longer one again.
    const struct Step {
        QString path;
        int first;
    } steps[] = {{song, -1}, {chirp, -1}, {chirp, 300}, {song, -1}, {chirp, -1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.path.toStdString() << " " << s.first);
        Run(kept, s.path, s.first);
        CKX_FeatureCalc fresh;
        fresh.draw_images = 1;
        Run(fresh, s.path, s.first);
        ASSERT_EQ(kept.frames, fresh.frames);
        ASSERT_EQ(kept.RowCount(), fresh.RowCount());
        // Every row the run holds, written or not, is as a fresh engine holds it.
        for (int f = 0; f < kept.RowCount(); ++f) {
            ASSERT_TRUE(std::equal(kept.DerivRow(f), kept.DerivRow(f) + 256, fresh.DerivRow(f))) << f;
            ASSERT_TRUE(std::equal(kept.SonogramRow(f), kept.SonogramRow(f) + 256, fresh.SonogramRow(f)))
                << f;
        }
        EXPECT_TRUE(SamePixels(*kept.DerivImage(), *fresh.DerivImage(), 0, kept.frames));
        EXPECT_TRUE(SamePixels(*kept.SonogramImage(), *fresh.SonogramImage(), 0, kept.frames));
        EXPECT_TRUE(SamePixels(*kept.ContourImage(), *fresh.ContourImage(), 0, kept.frames));
    }
}

}  // namespace
