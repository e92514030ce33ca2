// A window's first opening of a sound against later ones: the engine's rows, its held columns and
// the picture shown are the same, value for value and pixel for pixel, whether the engine's room
// is new, kept from the same file, or grown from a shorter file; and they are those the program
// showed before its room was mapped beside the run. The first opening starts in the folder the
// last sound was opened from, however long.
#include "explore_fixture.h"
#include "engine/wav_builder.h"
#include "processing/song_files.h"

#include <cstring>

namespace {

// What an opening shows and keeps of sound 1.
struct Shown {
    QImage picture;
    std::vector<float> deriv, sonogram;
    std::vector<int16_t> derivColumns, sonogramColumns;
};

Shown Capture(TForm1& w)
{
    Shown s;
    s.picture = w.s1.image->Picture().copy();
    CKX_FeatureCalc& e = w.calc1;
    for (int f = 0; f < e.RowCount(); ++f) {
        if (const float* row = e.DerivRow(f))
            s.deriv.insert(s.deriv.end(), row, row + frame_geometry::kRowBins);
        if (const float* row = e.SonogramRow(f))
            s.sonogram.insert(s.sonogram.end(), row, row + frame_geometry::kRowBins);
    }
    for (auto [image, out] : {std::pair{e.DerivImage(), &s.derivColumns},
                              std::pair{e.SonogramImage(), &s.sonogramColumns}}) {
        for (int i = 0; i < image->SliceCount(); ++i) {
            const CKX_FeatImgSlice& c = image->Slice(i);
            out->insert(out->end(), std::begin(c.rows), std::end(c.rows));
            out->insert(out->end(), std::begin(c.feature_rows), std::end(c.feature_rows));
        }
    }
    return s;
}

// FNV-1a of the bytes.
uint64_t Digest(const void* data, size_t bytes)
{
    uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t PictureDigest(const QImage& picture)
{
    uint64_t h = 0;
    for (int y = 0; y < picture.height(); ++y)
        h = h * 31 + Digest(picture.constScanLine(y), static_cast<size_t>(picture.width()) * 4);
    return h;
}

void ExpectSame(const Shown& a, const Shown& b, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_FALSE(a.picture.isNull());
    EXPECT_EQ(a.picture.size(), b.picture.size());
    EXPECT_TRUE(a.picture == b.picture);
    EXPECT_GT(a.deriv.size(), 0u);
    EXPECT_TRUE(a.deriv.size() == b.deriv.size() &&
                std::memcmp(a.deriv.data(), b.deriv.data(), a.deriv.size() * sizeof(float)) == 0);
    EXPECT_GT(a.sonogram.size(), 0u);
    EXPECT_TRUE(a.sonogram.size() == b.sonogram.size() &&
                std::memcmp(a.sonogram.data(), b.sonogram.data(),
                            a.sonogram.size() * sizeof(float)) == 0);
    EXPECT_GT(a.derivColumns.size(), 0u);
    EXPECT_EQ(a.derivColumns, b.derivColumns);
    EXPECT_EQ(a.sonogramColumns, b.sonogramColumns);
}

class FirstOpenTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override { seed(1, "input_folder", QStringLiteral(VIRELLE_TEST_DATA)); }
    // A new window, as the launcher's button makes one.
    void newWindow()
    {
        delete w;
        StartForm->single->click();
        w = Form1;
        ASSERT_NE(w, nullptr);
    }
};

// A sound that lies deeper than 50 characters, as a researcher's recordings usually do: the
// next window's first opening starts in its folder, with no box.
TEST_F(FirstOpenTest, TheNextWindowsFirstOpeningStartsInALongFolder)
{
    const QString folder =
        home_->path() + "/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching";
    ASSERT_GT(folder.size(), 50);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/half.wav";
    ASSERT_TRUE(wavtest::writeFile(
        file, songtest::WaveBytes(songtest::Song({{100, 300, 3000}}, 0.5), 44100)));
    openWhole(1, file);
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(setting(1, "input_folder"), folder);

    // The next window's first opening.
    w->close();
    newWindow();
    QString started_in;
    ui::DialogScript::answerModal([&](QObject* object) {
        started_in = qobject_cast<Topen_sound*>(object)->DirectoryListBox1->directory();
        return static_cast<int>(ui::mrCancel);
    });
    w->s1.open_button->click();
    EXPECT_EQ(started_in, folder);
}

TEST_F(FirstOpenTest, FirstLaterAndGrownOpeningsShowTheSame)
{
    // The window's first opening: its engine has never run.
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    const Shown first = Capture(*w);
    EXPECT_EQ(first.picture.width(), w->calc1.DerivImage()->SliceCount());
    // The picture and rows the program showed before the engine's room was mapped beside its
    // run (the same planner choices and operations on every run).
    EXPECT_EQ(PictureDigest(first.picture), 8796208104497613535ull);
    EXPECT_EQ(Digest(first.deriv.data(), first.deriv.size() * sizeof(float)),
              10228569226559383433ull);
    EXPECT_EQ(Digest(first.sonogram.data(), first.sonogram.size() * sizeof(float)),
              11264766053796478462ull);

    // A later opening of the same file in the same window.
    openWhole(1, Song44k());
    ExpectSame(Capture(*w), first, "later opening");

    // A new window whose engine first runs a shorter file, then grows its room for the song.
    newWindow();
    const QString folder = home_->path() + "/short";
    QDir().mkpath(folder);
    const QString file = folder + "/half.wav";
    ASSERT_TRUE(wavtest::writeFile(
        file, songtest::WaveBytes(songtest::Song({{100, 300, 3000}}, 0.5), 44100)));
    openWhole(1, file);
    ASSERT_TRUE(w->sound1_loaded);
    openWhole(1, Song44k());
    ExpectSame(Capture(*w), first, "opening after a shorter file");
}

}  // namespace

namespace {

// Sound 1's picture and the columns of the image its display type shows.
struct ShownKind {
    QImage picture;
    std::vector<int16_t> columns;
};

ShownKind ShowKind(TForm1& w, int item)
{
    w.s1.deriv_display->setItemIndex(item);
    ShownKind s;
    s.picture = w.s1.image->Picture().copy();
    CKX_FeatureCalc& e = w.calc1;
    CKX_FeatureImage* image = item == 1 ? e.ContourImage() : item == 2 ? e.SonogramImage()
                                                                       : e.DerivImage();
    for (int i = 0; i < image->SliceCount(); ++i) {
        const CKX_FeatImgSlice& c = image->Slice(i);
        s.columns.insert(s.columns.end(), std::begin(c.rows), std::end(c.rows));
        s.columns.insert(s.columns.end(), std::begin(c.feature_rows), std::end(c.feature_rows));
    }
    return s;
}

TEST_F(FirstOpenTest, AnotherImageShownAfterAnOpeningIsTheOneItWouldHaveBeen)
{
    // The digests of the pictures and columns the program showed, and their column counts,
    // when every image's columns were made with the run.
    struct Case {
        int item;
        const char* what;
        uint64_t picture, columns;
        int count, dropped;
    };
    const Case cases[] = {
        {2, "sonogram", 5485189883949917705ull, 7504415692346303096ull, 9068, 0},
        {1, "contours", 13121330255922572292ull, 4966888106382355773ull, 9068, 0},
        {0, "derivatives", 9472930375400024915ull, 12708201331326422777ull, 9068, 0},
    };
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    // The threshold slider stepped: the frames are segmented again before another image shows.
    w->s1.derivTB->setValue(w->s1.derivTB->value() + 1);
    // Twice round: the first shows each image first, the second as it was kept.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(round);
            const ShownKind s = ShowKind(*w, c.item);
            CKX_FeatureImage* image = c.item == 1   ? w->calc1.ContourImage()
                                      : c.item == 2 ? w->calc1.SonogramImage()
                                                    : w->calc1.DerivImage();
            EXPECT_EQ(PictureDigest(s.picture), c.picture);
            EXPECT_EQ(Digest(s.columns.data(), s.columns.size() * sizeof(int16_t)), c.columns);
            EXPECT_EQ(image->SliceCount(), c.count);
            EXPECT_EQ(image->DroppedSlices(), c.dropped);
        }
    }
}

}  // namespace
