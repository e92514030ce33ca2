// A sound page opened by hand shows one file: a file in which nothing is heard, or too short for
// one frame, shows its own picture (or none) under its name, never the picture of the file
// before; a file that goes bad between its choice and OK leaves the page, its animal, tables,
// pages, syllables and players as they were.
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
// (the noise's sonogram, as the same file opened after itself shows it) or none at all, and the
// dialog's preview of a file too short for it is empty.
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

        QImage song_preview;
        open(sound, {Song44k(), 0, [&](Topen_sound& d) { song_preview = d.Image1->Picture(); }});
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
            // The dialog's preview of it is empty, not the song's it showed before.
            open(sound, {file, 0, [&](Topen_sound& d) {
                             const QImage& p = d.Image1->Picture();
                             EXPECT_FALSE(p == song_preview);
                             EXPECT_FALSE(rowHolds(p, p.height() / 2, qRgb(0, 0, 0)));
                         }});
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(c.name->text(), k.name);
            EXPECT_FALSE(c.preview_sono->Picture() == song_preview);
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

// Each page holds a song of an animal, page by page; the user chooses another animal's file,
// and before OK the file goes bad (a recorder still writing it, a copy replaced): the message
// says why, and the page keeps its file with everything of it.
TEST_F(OpenedFileTest, AFileThatGoesBadAfterItWasChosenLeavesThePageAsItWas)
{
    admin().exec("INSERT INTO animals (bird_name, hatched, details) VALUES "
                 "('bf1', '2000-01-01', 'first'), ('bf2', '2000-01-01', 'second')");
    const QString kept = folder + "/bf1_song.wav";
    ASSERT_TRUE(QFile::copy(Song44k(), kept));
    for (int sound : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "sound " << sound);
        SoundControls& c = page(sound);
        w->display->setCurrentPage(sound == 1 ? w->Song1 : w->Song2);
        const QString other = folder + QStringLiteral("/bf2_song%1.wav").arg(sound);
        ASSERT_TRUE(QFile::copy(Song32k(), other));
        openPaged(sound, kept);
        ASSERT_EQ(c.bird_name->text(), "bf1");
        ASSERT_EQ(c.table_name->text(), "syll_bf1");
        c.file_comments->setPlainText("typed by hand");
        struct Shown {
            QString name, bird, age, details, table, setting, bird_ID, player, comments;
            QImage picture, strip;
            int page_start, page_pos, syllables, frames;
            bool paged, strip_shown, playable;
            bool operator==(const Shown&) const = default;
        };
        const auto shown = [&] {
            return Shown{c.name->text(),
                         c.bird_name->text(),
                         c.age->text(),
                         c.details->text(),
                         c.table_name->text(),
                         setting(sound, "syllable_table"),
                         option->bird_ID,
                         c.player->fileName(),
                         c.file_comments->toPlainText(),
                         c.image->Picture(),
                         c.preview_sono->Picture(),
                         sound == 1 ? w->page_start1 : w->page_start2,
                         sound == 1 ? w->page_pos1 : w->page_pos2,
                         engine(sound).syllable_number,
                         sound == 1 ? w->frames1 : w->frames2,
                         c.pagination->itemIndex() == 1,
                         c.preview_panel->isVisible(),
                         c.play->isEnabled()};
        };
        const Shown before = shown();
        ASSERT_TRUE(before.paged);
        ASSERT_TRUE(before.strip_shown);
        ASSERT_GT(before.syllables, 0);

        Choice choice{other, 0, [&](Topen_sound& d) {
                          EXPECT_TRUE(d.OKBtn->isEnabled());
                          EXPECT_TRUE(wavtest::writeFile(
                              other, QByteArray("RIFF\x04\0\0\0WAVEjunk", 16)));
                      }};
        ui::DialogScript::clear();
        open(sound, choice);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith("Error: could not open wave file\n"))
            << messages()[0].toStdString();
        const Shown after = shown();
        EXPECT_EQ(after.name, before.name);
        EXPECT_EQ(after.bird, "bf1");
        EXPECT_EQ(after.details, "first");
        EXPECT_EQ(after.table, "syll_bf1");
        EXPECT_EQ(after.setting, "syll_bf1");
        EXPECT_EQ(after.bird_ID, "bf1");
        EXPECT_EQ(after.page_start, before.page_start);
        EXPECT_EQ(after.syllables, before.syllables);
        EXPECT_TRUE(after.strip == before.strip);
        EXPECT_TRUE(after.strip_shown);
        EXPECT_TRUE(after.playable);
        EXPECT_TRUE(after == before);
        EXPECT_FALSE(tables().contains("syll_bf2"));
    }
}

// Both pages hold a sound; the user presses either page's "Open Sound" and cancels: both sounds
// still play.
TEST_F(OpenedFileTest, ACancelledOpeningLeavesBothSoundsPlayable)
{
    openWhole(1, Song44k());
    openWhole(2, Song32k());
    ASSERT_TRUE(w->sound1_loaded);
    ASSERT_TRUE(w->sound2_loaded);
    for (int sound : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "cancelled on sound " << sound);
        Choice cancelled{sound == 1 ? Song44k() : Song32k(), -1, {}, false};
        open(sound, cancelled);
        for (int k : {1, 2}) {
            EXPECT_TRUE(page(k).play->isEnabled()) << "sound " << k;
            EXPECT_FALSE(page(k).player->fileName().isEmpty()) << "sound " << k;
        }
    }
}

}  // namespace
