// Pictures reduced to the width a window draws: the pixels are those the windows' smooth
// scaling gives of the full picture, whether the source comes in blocks or at once, and a feature
// image rendered reduced a block at a time shows what its full rendering shows stretched.
#include "engine/picture_reducer.h"
#include "platform/raw_feature_row.h"
#include "engine/ui/image_control.h"
#include "engine/wav_iterator.h"
#include "feature_test_util.h"
#include "noise_picture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The first pixel where two pictures differ, or success.
::testing::AssertionResult SameImage(const QImage& expected, const QImage& got)
{
    if (expected.size() != got.size())
        return ::testing::AssertionFailure() << "sizes " << expected.width() << "x" << expected.height()
                                             << " and " << got.width() << "x" << got.height();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (expected.pixel(x, y) != got.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                                     << expected.pixel(x, y) << " and " << got.pixel(x, y);
    return ::testing::AssertionSuccess();
}

TEST(PictureReducer, GivesTheSmoothlyScaledPixelsFromBlocksOfColumns)
{
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {
        {9000, 128, 1000, 300},  // a long sound in a wide, tall view
        {5000, 128, 663, 148},   // the live window's strip
        {3000, 128, 977, 500},
        {2000, 256, 700, 100},   // rows reduced too
        {1234, 200, 1233, 150},  // one column narrower
        {4096, 128, 2048, 128},  // exactly half as wide, as tall
        {4000, 128, 1, 128},     // one column
        {4000, 1, 663, 40},      // one source row
        {333, 128, 10, 3},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
        const QImage source = NoisePicture(c.sw, c.sh, seed++);
        const QImage expected =
            source.scaled(c.dw, c.dh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        PictureReducer reducer(c.sw, c.sh, c.dw, c.dh);
        ASSERT_TRUE(reducer.Reduces());

        // All at once, and in blocks of result columns of uneven widths, each from a copy of only
        // the source columns it reads.
        Rgb32Picture whole(c.dw, c.dh), blocks(c.dw, c.dh);
        reducer.Reduce(reinterpret_cast<const uint32_t*>(source.constBits()), c.sw, 0, 0, c.dw, whole);
        std::mt19937 rng(seed);
        for (int x0 = 0; x0 < c.dw;) {
            const int x1 = std::min(c.dw, x0 + 1 + static_cast<int>(rng() % 97));
            const int first = reducer.FirstSource(x0), last = reducer.LastSource(x1 - 1);
            ASSERT_LE(first, last);
            ASSERT_LT(last, c.sw);
            const QImage part = source.copy(first, 0, last - first + 1, c.sh);
            reducer.Reduce(reinterpret_cast<const uint32_t*>(part.constBits()), part.width(), first,
                           x0, x1, blocks);
            x0 = x1;
        }
        EXPECT_TRUE(SameImage(expected, ToQImage(whole)));
        EXPECT_TRUE(SameImage(expected, ToQImage(blocks)));
    }
    // Full-scale pixels reduced both ways, where the sums reach the top of 32 bits.
    QImage white(2000, 256, QImage::Format_RGB32);
    white.fill(0xFFFFFFFFu);
    PictureReducer both(2000, 256, 700, 100);
    Rgb32Picture reduced(700, 100);
    both.Reduce(reinterpret_cast<const uint32_t*>(white.constBits()), 2000, 0, 0, 700, reduced);
    EXPECT_TRUE(SameImage(white.scaled(700, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                          ToQImage(reduced)));
    // A result as wide as the source, or wider, or empty, is not a reduction.
    EXPECT_FALSE(PictureReducer(500, 128, 500, 100).Reduces());
    EXPECT_FALSE(PictureReducer(500, 128, 900, 100).Reduces());
    EXPECT_FALSE(PictureReducer(500, 128, 0, 100).Reduces());
    EXPECT_FALSE(PictureReducer(0, 128, 10, 100).Reduces());
}

class ReducedImage : public fx::EngineTest {};

TEST_F(ReducedImage, AFeatureImageRenderedReducedShowsItsFullRenderingStretched)
{
    SegmentByAmplitude(30);
    option->show_feature_curve = true;  // every curve in every column, joined across blocks
    option->display_row_step = 2;       // 128 rows, as the batch and live windows draw
    CKX_FeatureCalc calc;
    calc.draw_images = 1;
    ASSERT_GE(fx::AnalyseWave(calc, QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav"), 0);
    CKX_FeatureImage& image = *calc.DerivImage();
    const int columns = image.SliceCount();
    ASSERT_GT(columns, 5000);  // several blocks of columns

    // A line over row 40 of every column, drawn on the columns before they are scaled.
    auto line = [](Rgb32Picture& block, int) { std::fill_n(block.Line(40), block.width, 0xFFFFFF00u); };
    const struct {
        int from, to, width, height;
    } cases[] = {{0, columns, 1000, 300}, {0, columns, 663, 128}, {0, columns, 240, 60},
                 {1500, 4700, 977, 148}, {0, columns, columns - 1, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " at " << c.width << "x" << c.height);
        for (bool with_line : {false, true}) {
            Rgb32Picture full;
            image.RenderImage(c.from, c.to, full);
            if (with_line)
                line(full, 0);
            const QImage expected = ToQImage(full).scaled(c.width, c.height, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation);
            Rgb32Picture reduced;
            ASSERT_TRUE(image.RenderReduced(c.from, c.to, c.width, c.height, reduced,
                                            with_line ? CKX_FeatureImage::BlockTouch(line)
                                                      : CKX_FeatureImage::BlockTouch()));
            EXPECT_TRUE(SameImage(expected, ToQImage(reduced)));
        }
    }
    // Not narrower than the columns, or no columns: nothing is made.
    Rgb32Picture untouched(3, 3);
    EXPECT_FALSE(image.RenderReduced(0, columns, columns, 128, untouched));
    EXPECT_FALSE(image.RenderReduced(columns, columns + 10, 100, 128, untouched));
    EXPECT_EQ(untouched.width, 3);
}

TEST_F(ReducedImage, ColumnsMadeAsTheyAreDrawnGiveThePicturesOfHeldColumns)
{
    SegmentByAmplitude(30);
    option->seg_active.smooth_feature = true;  // the segmentation curves too
    option->seg_active.adapt_thresh = true;
    option->show_feature_curve = true;
    option->display_row_step = 2;
    const QString song = QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav";
    const struct {
        const char* name;
        bool save_memory;
        int max_slices;
        bool drops;  // frames left out
    } cases[] = {
        {"one column per frame", false, 100000, false},  // several blocks of 2048 columns
        {"save-memory", true, 100000, false},            // every fifth frame, at most 633 columns
        {"sound longer than the image", false, 3000, true},
        {"save-memory, image shorter still", true, 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        option->save_memory = c.save_memory;
        CKX_FeatureCalc held, drawn;
        for (CKX_FeatureCalc* e : {&held, &drawn}) {
            e->draw_images = 1;
            for (CKX_FeatureImage* image : {e->DerivImage(), e->SonogramImage(), e->ContourImage()})
                image->max_slices = c.max_slices;
        }
        drawn.images_drawn_reduced = true;
        ASSERT_GE(fx::AnalyseWave(held, song), 0);
        ASSERT_GE(fx::AnalyseWave(drawn, song), 0);
        // A window may change the segmentation after the run without building the images
        // again: the columns keep the scales of their run.
        option->seg_active.pri_segmented_feature = 6;
        drawn.SetSegmentation(option->Snapshot());
        option->seg_active.pri_segmented_feature = 0;

        CKX_FeatureImage* const full[3] = {held.DerivImage(), held.SonogramImage(), held.ContourImage()};
        CKX_FeatureImage* const made[3] = {drawn.DerivImage(), drawn.SonogramImage(), drawn.ContourImage()};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "image " << i);
            const int columns = full[i]->SliceCount();
            ASSERT_FALSE(full[i]->HasColumnSource());
            ASSERT_TRUE(made[i]->HasColumnSource());
            ASSERT_EQ(made[i]->SliceCount(), columns);
            ASSERT_GT(columns, 200);
            EXPECT_EQ(made[i]->DroppedSlices(), full[i]->DroppedSlices());
            EXPECT_EQ(full[i]->DroppedSlices() > 0, c.drops);
            for (CKX_FeatureImage* image : {full[i], made[i]})
                image->SetScale(60.0f);
            const struct {
                int from, to, width, height;
            } views[] = {{0, columns, std::min(1000, columns - 1), 300},
                         {0, columns, 200, 128},
                         {columns / 3, columns - 7, std::max(1, (columns - 7 - columns / 3) / 3), 148}};
            for (const auto& v : views) {
                SCOPED_TRACE(testing::Message() << v.from << ".." << v.to << " at " << v.width << "x"
                                                << v.height);
                Rgb32Picture whole;
                full[i]->RenderImage(v.from, v.to, whole);
                const QImage expected = ToQImage(whole).scaled(v.width, v.height, Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation);
                Rgb32Picture reduced;
                ASSERT_TRUE(made[i]->RenderReduced(v.from, v.to, v.width, v.height, reduced));
                EXPECT_TRUE(SameImage(expected, ToQImage(reduced)));
            }
            // Drawn at one column per frame, as "unscaled" shows it.
            Rgb32Picture a, b;
            full[i]->Draw(a);
            made[i]->Draw(b);
            EXPECT_TRUE(SameImage(ToQImage(a), ToQImage(b)));
            // A part of them, its blocks of columns made one after another.
            for (const auto& v : views) {
                Rgb32Picture p, q;
                full[i]->RenderImage(v.from + 1, v.to, p);
                made[i]->RenderImage(v.from + 1, v.to, q);
                EXPECT_TRUE(SameImage(ToQImage(p), ToQImage(q)));
            }
            const int last = columns - 1;
            EXPECT_TRUE(std::equal(made[i]->Slice(last).rows, made[i]->Slice(last).rows + 256,
                                   full[i]->Slice(last).rows));
        }
        // Rows of a table loaded as frames, or the next run, replace the frames the source
        // made columns of: the images are empty.
        held.images_drawn_reduced = true;
        held.BuildImages();
        ASSERT_TRUE(held.DerivImage()->HasColumnSource());
        ASSERT_TRUE(held.BeginRun(option->Snapshot(), 44100, 4400, 0, 100));
        drawn.LoadRowsAsFrames(std::vector<RawFeatureRow>(50));
        for (CKX_FeatureCalc* e : {&held, &drawn})
            for (CKX_FeatureImage* image : {e->DerivImage(), e->SonogramImage(), e->ContourImage()}) {
                EXPECT_FALSE(image->HasColumnSource());
                EXPECT_EQ(image->SliceCount(), 0);
            }
    }
}

}  // namespace
