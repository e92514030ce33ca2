// A sound page opened by hand shows one file: a file in which nothing is heard, or too short for
// one frame, shows its own picture (or none) under its name, never the picture of the file
// before.
#include "explore_fixture.h"
#include "engine/wav_builder.h"
#include "processing/song_files.h"

#include <QPlainTextEdit>

namespace {

class OpenedFileTest : public ExploreWindowTest {
protected:
    void SetUp() override
    {
        ExploreWindowTest::SetUp();
        folder = home_->path() + "/opened";
        QDir().mkpath(folder);
    }
    // A sound file of the folder made of the samples.
    QString write(const QString& name, const std::vector<int16_t>& samples)
    {
        const QString path = folder + "/" + name;
        songtest::Write(path, songtest::WaveBytes(samples, 44100));
        return path;
    }
    SoundControls& page(int sound) { return sound == 1 ? w->s1 : w->s2; }
    CKX_FeatureCalc& engine(int sound) { return sound == 1 ? w->calc1 : w->calc2; }

    QString folder;
};

// The song first, then on the same page a file without a syllable (2 s of a faint noise floor),
// an empty one and one shorter than a frame: the page names the new file and shows its picture
// (the noise's sonogram, as the same file opened after itself shows it) or none at all.
TEST_F(OpenedFileTest, AFileWithoutSoundShowsItsOwnPictureAndATooShortOneNone)
{
    const QString quiet = write("quiet.wav", songtest::Song({}, 2.0));
    struct Case {
        const char* name;
        std::vector<int16_t> samples;
    };
    const Case too_short[] = {{"empty.wav", {}}, {"tiny.wav", std::vector<int16_t>(100, 40)}};
    for (int sound : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "sound " << sound);
        SoundControls& c = page(sound);
        // The faint noise as it shows when it follows itself.
        openWhole(sound, quiet);
        const QImage own = c.image->Picture();
        ASSERT_FALSE(own.isNull());
        ASSERT_EQ(own.width(), engine(sound).DerivImage()->SliceCount());

        openWhole(sound, Song44k());
        const QImage song = c.image->Picture();
        ASSERT_GT(song.width(), own.width());
        ui::DialogScript::clear();
        openWhole(sound, quiet);
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(c.name->text(), "quiet.wav");
        EXPECT_TRUE(c.image->Picture() == own);

        for (const Case& k : too_short) {
            SCOPED_TRACE(k.name);
            const QString file = write(k.name, k.samples);
            openWhole(sound, Song44k());
            ui::DialogScript::clear();
            openWhole(sound, file);
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(c.name->text(), k.name);
            EXPECT_EQ(engine(sound).DerivImage()->SliceCount(), 0);
            EXPECT_TRUE(c.image->Picture().isNull());
            EXPECT_TRUE(c.columns_note->text().isEmpty());
            // The display type draws what the engine holds: still nothing.
            c.deriv_display->setItemIndex(2);
            EXPECT_TRUE(c.image->Picture().isNull());
            c.deriv_display->setItemIndex(0);
            EXPECT_TRUE(c.image->Picture().isNull());
            // Clicks on the page outline nothing and measure nothing.
            ui::DialogScript::clear();
            for (int x : {10, 40})
                sound == 1 ? w->Image1MouseDown(Qt::LeftButton, x, 100)
                           : w->Image2MouseDown(Qt::LeftButton, x, 100);
            EXPECT_FALSE(sound == 1 ? w->interval_stats1 : w->interval_stats2);
        }
        // A song opened after them shows its own picture again.
        openWhole(sound, Song44k());
        EXPECT_TRUE(c.image->Picture() == song);
    }
}

}  // namespace
