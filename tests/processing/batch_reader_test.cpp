// How the batch opens its sound files: the channel of a stereo file that the Options window
// chose, and files that are no sound files by the time their turn comes.
#include "batch_fixture.h"
#include "engine/wav_builder.h"
#include "song_files.h"

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

TEST_F(BatchWindowTest, StereoFilesAreAnalysedOnTheChosenChannel)
{
    // The song is on the right channel; the left one holds only a faint noise floor.
    QTemporaryDir dir;
    const std::vector<int16_t> song = songtest::Song(songtest::FourSyllables(), 1.0);
    const std::vector<int16_t> quiet = songtest::Song({}, 1.0, 44100, 11);
    songtest::Write(dir.filePath("bird1_June_18_2007_10_30_00.wav"), wavtest::stereoWave(quiet, song));
    walkWizard("bird1", 0, dir.path(), false);

    const struct {
        int choice;
        const char* syllables;
    } cases[] = {{1, "4"}, {0, "0"}, {2, "4"}};
    ASSERT_NE(OptionsWindow, nullptr);
    auto* channel = OptionsWindow->findChild<RadioGroup*>("channel");
    ASSERT_NE(channel, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Chosen as a user does, in the Options window.
        channel->item(c.choice)->click();
        ASSERT_EQ(option->channel.itemIndex(), c.choice);
        doubleClickSoundFile(0);
        EXPECT_TRUE(w->tally.skipped.isEmpty());
        ASSERT_NE(w->analysis_summary->item(1, 4), nullptr);
        EXPECT_EQ(w->analysis_summary->item(1, 4)->text(), c.syllables);
    }
    // The channel copies went with the reader.
    EXPECT_TRUE(QDir(home_->path() + "/tmp").entryList({"*_channel_*"}, QDir::Files).isEmpty());
}

TEST_F(BatchWindowTest, AFileTurnedIntoANamedPipeIsSkippedAndTheRunGoesOn)
{
    QTemporaryDir dir;
    for (const char* name : {"a_song.wav", "b_song.wav", "c_song.wav"})
        songtest::WriteSong(dir.filePath(name));
    w->format->setItemIndex(1);  // the file age
    walkWizard("bird1", 1, dir.path(), false);
    // After the listing, the second file is replaced by a pipe that nobody writes to.
    ASSERT_TRUE(QFile::remove(dir.filePath("b_song.wav")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("b_song.wav")).constData(), 0600), 0);
    click("batch_process");
    runIdle();

    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->tally.files_processed, 3);
    EXPECT_EQ(w->tally.files_accepted, 2);
    ASSERT_EQ(w->tally.skipped.size(), 1);
    EXPECT_TRUE(w->tally.skipped[0].file.endsWith("b_song.wav"));
    EXPECT_TRUE(w->tally.skipped[0].reason.contains("not a regular file (it is a named pipe)"))
        << w->tally.skipped[0].reason.toStdString();
    EXPECT_EQ(w->files_skippedN->text(), "1");
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM syll_bird1").toInt(), 8);
}

}  // namespace
