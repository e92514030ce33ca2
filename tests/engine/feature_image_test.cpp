// The feature image: columns, quantising, the pixel layout, the overlay lines and the marks.
#include "engine/feature_image.h"
#include "engine/ui/image_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Each test gets a fresh CKX_FeatureImage; the helpers build columns whose grey at each row is
// known in advance, so a test can predict any pixel and then look at the ones a line or mark
// should change.
class FeatureImageTest : public ::testing::Test {
protected:
    // A column whose spectral row i quantises (scale 256) to i - 128, that is grey i (held at
    // 2 .. 254), and whose feature rows are all `feature`.
    static std::unique_ptr<CKX_FeatImgSlice> column(int feature = -1000)
    {
        // Worked example: row 200 holds (200 - 128) * 256 = 18432, which quantises at scale 256 to
        // 72 and shows as grey 72 + 128 = 200.
        auto s = std::make_unique<CKX_FeatImgSlice>();
        for (int i = 0; i < 256; ++i)
            s->rows[i] = static_cast<int16_t>((i - 128) * 256);
        for (int16_t& f : s->feature_rows)
            f = static_cast<int16_t>(feature);
        return s;
    }
    // Quantising is held at -126 .. 126, so the greys run from 2 to 254. Row 0 (-32768) shows grey
    // 2, and row 255 (32512, which quantises to 127) shows grey 254.
    static int greyOfRow(int d) { return std::clamp(d, 2, 254); }
    // The grey byte is copied into all three colour bytes, and the top byte is forced to 0xFF;
    // grey 80 gives 0xFF505050.
    static uint32_t grey(int g) { return 0xFF000000u | static_cast<uint32_t>(g * 0x010101); }
    // The pixel of column x showing spectral row d (step 1: row 0 at the bottom).
    static uint32_t at(const Rgb32Picture& im, int x, int d)
    {
        // The picture's row 0 is at the top, so spectral row d sits at y = height - 1 - d. With
        // height 256, row 0 is at y 255.
        return im.Pixel(x, im.height - 1 - d);
    }
    static bool sized(const Rgb32Picture& im, int width, int height)
    {
        // The size of the pixel buffer is checked as well, so a buffer left over from a larger
        // earlier Draw would fail.
        return im.width == width && im.height == height &&
               im.pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    }
    static uint32_t blended(uint32_t pixel, int colour, int alpha)
    {
        // Each colour byte moves (c - p) * alpha / 256 of the way from the pixel to the colour.
        // The alpha byte stays 0xFF. For p 80, c 255 and alpha 128: (22400 + 20480) / 256 = 167.
        uint32_t out = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
            const int p = (pixel >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
            out |= static_cast<uint32_t>((((c - p) * alpha + p * 256) / 256) & 0xFF) << shift;
        }
        return out;
    }

    // The fixture's image is never reset, because gtest builds a new fixture for each test.
    CKX_FeatureImage image;
};

// Columns past capacity are not kept but are counted, and Clear zeroes both counts.
TEST_F(FeatureImageTest, KeepsAtMostTenThousandColumnsAndCountsTheRest)
{
    for (int i = 0; i < CKX_FeatureImage::capacity + 2; ++i)
        image.AddSlice(std::make_unique<CKX_FeatImgSlice>());
    EXPECT_EQ(image.SliceCount(), 10000);
    EXPECT_EQ(image.DroppedSlices(), 2);
    image.Clear();
    EXPECT_EQ(image.SliceCount(), 0);
    EXPECT_EQ(image.DroppedSlices(), 0);
}

TEST_F(FeatureImageTest, PaletteLinesAndScaleAtConstruction)
{
    // The palette is indexed by the signed quantised value cast to a byte: -128 (index 128) is
    // black, 0 is mid grey and 127 is white.
    EXPECT_EQ(image.palette[static_cast<uint8_t>(-128)], 0x000000);
    EXPECT_EQ(image.palette[127], 0xFFFFFF);
    EXPECT_EQ(image.palette[0], 0x808080);
    EXPECT_FLOAT_EQ(image.Scale(), 256.0f);
    EXPECT_EQ(image.PitchLine()->colour, 0xFF0000);
    EXPECT_EQ(image.DASLine()->colour, 0x3CFF3C);
    EXPECT_EQ(image.lines[CKX_FeatureImage::kSyllableMark].alpha, 128);
    EXPECT_EQ(image.lines[CKX_FeatureImage::kBoutMark].colour, 0xFFFFFF);
    for (const CKX_Line& l : image.lines)
        EXPECT_EQ(l.visible, 1);
}

// Quantise divides and truncates toward zero: 255 / 256 gives 0 and 512 / 256 gives 2. The result
// is held at ±126. A zero scale gives 0 for 0 and 126 for a positive value.
TEST_F(FeatureImageTest, QuantisingHoldsTheEndsOfThePalette)
{
    struct Case {
        int16_t value;
        float scale;
        int q;
    } cases[] = {{32766, 256, 126}, {-32766, 256, -126}, {0, 256, 0},    {255, 256, 0},
                 {-255, 256, 0},    {512, 256, 2},       {100, 10, 10},   {-32768, 0.5f, -126},
                 {0, 0, 0},         {5, 0, 126}};
    for (const Case& c : cases)
        EXPECT_EQ(CKX_FeatureImage::Quantise(c.value, c.scale), c.q)
            << c.value << " / " << c.scale;
}

TEST_F(FeatureImageTest, SpectralRowZeroIsTheBottomRowAndTheRowStepSkipsRows)
{
    image.AddSlice(column());
    image.AddSlice(column());
    Rgb32Picture picture;
    image.Draw(picture);
    ASSERT_TRUE(sized(picture, 2, 256));
    for (int d : {0, 1, 2, 100, 128, 254, 255})
        EXPECT_EQ(at(picture, 1, d), grey(greyOfRow(d))) << d;

    // With step 2 the picture is half as tall, and its row r shows spectral row 2r.
    image.settings.step = 2;
    image.Draw(picture);
    ASSERT_TRUE(sized(picture, 2, 128));
    for (int r : {0, 1, 50, 127})
        EXPECT_EQ(at(picture, 0, r), grey(greyOfRow(2 * r))) << r;

    image.settings.step = 1;
    // rows cuts the picture to that many spectral rows, so the top row here is row 99.
    image.settings.rows = 100;
    image.Draw(picture);
    EXPECT_TRUE(sized(picture, 2, 100));
    EXPECT_EQ(at(picture, 0, 99), grey(99));

    // A contrast change needs no new columns.
    image.settings.rows = 256;
    // At scale 512, row 200 (18432) quantises to 36, which is grey 164: half the distance from mid
    // grey.
    image.SetScale(512);
    image.Draw(picture);
    EXPECT_EQ(at(picture, 0, 200), grey((200 - 128) / 2 + 128));
}

TEST_F(FeatureImageTest, RangesAreCutToTheColumnsHeld)
{
    for (int i = 0; i < 10; ++i)
        image.AddSlice(column());
    Rgb32Picture picture;
    // The range is cut to [0, SliceCount): 5 .. 20 over ten columns gives 5 columns, and -3 .. 4
    // gives 4.
    image.RenderImage(5, 20, picture);
    EXPECT_EQ(picture.width, 5);
    image.RenderImage(-3, 4, picture);
    EXPECT_EQ(picture.width, 4);
    const Rgb32Picture before = picture;
    image.RenderImage(12, 20, picture);
    EXPECT_EQ(picture, before);  // nothing to draw: the picture stays
    CKX_FeatureImage empty;
    empty.Draw(picture);
    EXPECT_EQ(picture, before);
}

TEST_F(FeatureImageTest, CurvesJoinConsecutiveColumnsAndHiddenCurvesStillFollow)
{
    // show_feature_curve lets the curves be drawn outside syllables, which matters here because no
    // flags are set.
    image.settings.show_feature_curve = true;
    auto a = column();
    auto b = column();
    a->feature_rows[CKX_FeatureImage::kGoodness] = 50;
    b->feature_rows[CKX_FeatureImage::kGoodness] = 60;
    image.AddSlice(std::move(a));
    image.AddSlice(std::move(b));
    Rgb32Picture picture;
    image.Draw(picture);
    const int green = image.GoodnessLine()->colour;
    // First column: the curve is a point at its value.
    EXPECT_EQ(at(picture, 0, 50), blended(grey(50), green, 255));
    // The first column has no earlier value, so the curve covers one row only.
    EXPECT_EQ(at(picture, 0, 51), grey(51));
    // Second column: a run from the previous value less 3 up to its own value.
    EXPECT_EQ(at(picture, 1, 46), grey(46));
    // The run starts 3 below the previous value (50 - 3 = 47) and ends at this column's value, 60.
    for (int d : {47, 55, 60})
        EXPECT_EQ(at(picture, 1, d), blended(grey(d), green, 255)) << d;
    EXPECT_EQ(at(picture, 1, 61), grey(61));

    image.GoodnessLine()->visible = 0;
    image.Draw(picture);
    EXPECT_EQ(at(picture, 1, 55), grey(55));
    // A hidden line still keeps its ends for the next column: to_y is this value, and from_y is
    // that value less 3.
    EXPECT_EQ(image.GoodnessLine()->to_y, 60);
    EXPECT_EQ(image.GoodnessLine()->from_y, 57);
}

TEST_F(FeatureImageTest, PitchPrincipalFrequencyAndDasAreShortMarks)
{
    image.settings.show_feature_curve = true;
    auto s = column();
    s->feature_rows[CKX_FeatureImage::kPitch] = 100;
    s->feature_rows[CKX_FeatureImage::kPrincipalFrequency] = 200;
    s->feature_rows[CKX_FeatureImage::kDAS] = -20;  // drawn at rows 30 .. 32
    image.AddSlice(std::move(s));
    auto hiddenDas = column();
    hiddenDas->feature_rows[CKX_FeatureImage::kDAS] = -50;
    image.AddSlice(std::move(hiddenDas));
    auto lowestDas = column();
    lowestDas->feature_rows[CKX_FeatureImage::kDAS] = -49;
    image.AddSlice(std::move(lowestDas));
    Rgb32Picture picture;
    image.Draw(picture);
    const int red = image.PitchLine()->colour;
    // The pitch mark covers three rows centred on its value, 99 .. 101.
    for (int d : {99, 100, 101})
        EXPECT_EQ(at(picture, 0, d), blended(grey(d), red, 255)) << d;
    EXPECT_EQ(at(picture, 0, 98), grey(98));
    EXPECT_EQ(at(picture, 0, 102), grey(102));
    EXPECT_EQ(at(picture, 0, 201), blended(grey(201), image.PrincipalFrequencyLine()->colour, 255));
    const int das = image.DASLine()->colour;
    // A DAS of -20 lands at rows 30 .. 32. -50 draws nothing, while -49 still reaches row 1, whose
    // grey is held at 2.
    EXPECT_EQ(at(picture, 0, 29), grey(29));
    EXPECT_EQ(at(picture, 0, 31), blended(grey(31), das, 255));
    EXPECT_EQ(at(picture, 1, 1), grey(2));
    EXPECT_EQ(at(picture, 2, 1), blended(grey(2), das, 255));
}

TEST_F(FeatureImageTest, MarksFollowTheFramesOfTheirOwnColumns)
{
    // Frames 1 .. 6; frames 2 and 3 are in a syllable, frames 3 and 4 in a bout.
    std::vector<uint8_t> sound = {0, 0, 1, 1, 0, 0, 0};
    // Flags are indexed by frame, and the extra leading entry is frame 0, which no column shows.
    std::vector<uint8_t> bout = {0, 0, 0, 1, 1, 0, 0};
    image.sound_flags = sound.data();
    image.bout_flags = bout.data();
    image.flag_count = static_cast<int>(sound.size());
    for (int i = 0; i < 6; ++i)
        image.AddSlice(column(120));  // every curve at row 120
    Rgb32Picture picture;
    image.Draw(picture);
    const CKX_Line& syl = image.lines[CKX_FeatureImage::kSyllableMark];
    // Column c shows frame c + 1.
    EXPECT_EQ(at(picture, 0, 5), grey(5));
    // The syllable mark covers rows 0 .. 10 at alpha 128.
    EXPECT_EQ(at(picture, 1, 5), blended(grey(5), syl.colour, 128));
    EXPECT_EQ(at(picture, 1, 10), blended(grey(10), syl.colour, 128));
    EXPECT_EQ(at(picture, 1, 11), grey(11));
    // Without show_feature_curve the curves are drawn inside syllables only.
    EXPECT_NE(at(picture, 1, 120), grey(120));
    EXPECT_EQ(at(picture, 0, 120), grey(120));
    // The bout mark covers rows 0 .. 2, over the syllable mark.
    const uint32_t both = blended(blended(grey(2), syl.colour, 128), 0xFFFFFF, 128);
    EXPECT_EQ(at(picture, 2, 1), both);
    EXPECT_EQ(at(picture, 3, 2), blended(grey(2), 0xFFFFFF, 128));
    EXPECT_EQ(at(picture, 3, 3), grey(3));
    // Draw records on each column whether it fell in a bout.
    EXPECT_EQ(image.Slice(3).bout_mark, 1);
    EXPECT_EQ(image.Slice(0).bout_mark, 0);

    // A later range takes the marks of its own frames.
    image.RenderImage(2, 4, picture);
    // Range 2 .. 4 starts with column 2, which is frame 3, so the picture's column 0 takes frame
    // 3's syllable flag.
    EXPECT_EQ(at(picture, 0, 5), blended(grey(5), syl.colour, 128));  // frame 3
    EXPECT_EQ(at(picture, 1, 5), grey(5));                            // frame 4

    // Columns past the flags have no marks; no flags at all, none either.
    image.flag_count = 3;
    image.Draw(picture);
    EXPECT_EQ(at(picture, 2, 5), grey(5));
    image.sound_flags = nullptr;
    image.bout_flags = nullptr;
    image.Draw(picture);
    EXPECT_EQ(at(picture, 1, 5), grey(5));
}

TEST_F(FeatureImageTest, SaveMemoryColumnsShowEveryFifthFrame)
{
    image.settings.save_memory = true;
    std::vector<uint8_t> sound(16, 0);
    // Columns 0 and 2 land on unflagged frames, so only column 1 is marked.
    sound[10] = 1;  // column 1 shows frame 10
    image.sound_flags = sound.data();
    image.flag_count = 16;
    for (int i = 0; i < 3; ++i)
        image.AddSlice(column());
    Rgb32Picture picture;
    image.Draw(picture);
    const int mark = image.lines[CKX_FeatureImage::kSyllableMark].colour;
    EXPECT_EQ(at(picture, 0, 5), grey(5));
    EXPECT_EQ(at(picture, 1, 5), blended(grey(5), mark, 128));
    EXPECT_EQ(at(picture, 2, 5), grey(5));
}

TEST_F(FeatureImageTest, ThresholdAndSmoothedFeatureLinesFollowTheSegmentationSet)
{
    std::vector<uint8_t> sound = {0, 1, 1};
    image.sound_flags = sound.data();
    image.flag_count = 3;
    auto s = column();
    s->feature_rows[CKX_FeatureImage::kThreshold] = 80;
    s->feature_rows[CKX_FeatureImage::kSmoothedFeature] = 90;
    image.AddSlice(std::move(s));
    Rgb32Picture picture;
    image.Draw(picture);
    // The threshold and smoothed-feature lines stay hidden until adapt_thresh and smooth_feature
    // are set, even though the column holds their values.
    EXPECT_EQ(at(picture, 0, 80), grey(80));
    EXPECT_EQ(at(picture, 0, 90), grey(90));

    image.settings.adapt_thresh = true;
    image.settings.smooth_feature = true;
    image.settings.primary_feature = 4;  // FM: cyan
    image.Draw(picture);
    EXPECT_EQ(at(picture, 0, 80), blended(grey(80), 0xFFFF00, 255));
    // The smoothed line's colour follows primary_feature and is set during Draw. Feature 4 gives
    // 0x00FFFF, and 42 gives 0x800080.
    EXPECT_EQ(image.SmoothedFeatureLine()->colour, 0x00FFFF);
    EXPECT_EQ(at(picture, 0, 90), blended(grey(90), 0x00FFFF, 255));
    image.settings.primary_feature = 42;
    image.Draw(picture);
    EXPECT_EQ(image.SmoothedFeatureLine()->colour, 0x800080);
}

TEST_F(FeatureImageTest, PlainRenderingShowsTheLowerHalfWithoutLines)
{
    image.settings.show_feature_curve = true;
    for (int i = 0; i < 3; ++i)
        image.AddSlice(column(20));
    Rgb32Picture picture;
    // The plain picture shows only the lower 128 spectral rows, and no curve appears at row 20
    // even with show_feature_curve on.
    image.DrawPlain(picture);
    ASSERT_TRUE(sized(picture, 3, 128));
    for (int d : {0, 20, 127})
        EXPECT_EQ(at(picture, 2, d), grey(greyOfRow(d))) << d;
    image.settings.step = 2;
    // Range 1 .. 3 gives 2 columns, and step 2 halves the 128 rows to 64.
    image.RenderPlainImage(1, 3, picture);
    EXPECT_TRUE(sized(picture, 2, 64));
}

TEST_F(FeatureImageTest, TheImageControlTakesTheRenderedPicture)
{
    for (int i = 0; i < 4; ++i)
        image.AddSlice(column());
    TImageControl control;
    image.Draw(control);
    EXPECT_EQ(control.Picture().size(), QSize(4, 256));
    image.RenderPlainImage(0, 2, control);
    EXPECT_EQ(control.Picture().size(), QSize(2, 128));
    CKX_FeatureImage empty;
    // An image with no columns leaves the control's last picture as it was.
    empty.Draw(control);
    EXPECT_EQ(control.Picture().size(), QSize(2, 128));

    // The control shows the engine's pixels as they are, row 0 at the top.
    Rgb32Picture picture;
    image.Draw(picture);
    const QImage shown = ToQImage(picture);
    ASSERT_EQ(shown.format(), QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(4, 256));
    // Row for row and pixel for pixel the QImage matches the picture, with no flip.
    for (int y : {0, 1, 128, 255})
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(shown.pixel(x, y), picture.Pixel(x, y)) << x << ", " << y;
    // An empty picture gives a null QImage.
    EXPECT_TRUE(ToQImage(Rgb32Picture()).isNull());
    // A picture given up becomes the image without a copy; the image keeps its pixels.
    Rgb32Picture given = picture;
    const uint32_t* pixels = given.pixels.data();
    QImage kept = ToQImage(std::move(given));
    EXPECT_TRUE(given.IsNull());
    // After the move the QImage's bits are the very buffer the picture held.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(kept.constBits()), pixels);
    EXPECT_EQ(kept, shown);
    QImage painted = kept;
    // Qt's implicit sharing detaches painted before the write, so kept still shows the engine's
    // pixel.
    painted.setPixel(0, 0, 0xFF123456u);
    EXPECT_EQ(kept.pixel(0, 0), picture.Pixel(0, 0));
    EXPECT_EQ(painted.pixel(0, 0), 0xFF123456u);
}

}  // namespace
