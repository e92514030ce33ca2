// How the batch opens its sound files: the channel of a stereo file that the Options window
// chose, and files that are no sound files by the time their turn comes.
#include "batch_fixture.h"
#include "engine/wav_builder.h"
#include "song_files.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSqlQuery>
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

// Files cut short, their headers declaring the whole recording (a copy broken off, a card pulled
// mid-recording): each is refused with the reason a live window gives, mono or stereo, and listed
// among the skipped files; nothing of it is filed, and the run files the files around it.
TEST_F(BatchWindowTest, AFileCutShortIsRefusedWithItsReasonAndTheOthersAreFiled)
{
    QTemporaryDir dir;
    for (const char* name : {"a_song.wav", "d_song.wav"})
        songtest::WriteSong(dir.filePath(name));
    const std::vector<int16_t> song = songtest::Song(songtest::FourSyllables(), 1.0);
    songtest::Write(dir.filePath("b_cut.wav"), songtest::WaveBytes(song, 44100));
    songtest::Write(dir.filePath("c_cut_stereo.wav"), wavtest::stereoWave(song, song));
    const struct {
        const char* name;
        qint64 declared;  // the whole file, as its header declares it
    } cut[] = {{"b_cut.wav", 44 + 2 * 44100}, {"c_cut_stereo.wav", 44 + 4 * 44100}};
    for (const auto& c : cut) {
        QFile f(dir.filePath(c.name));
        ASSERT_EQ(f.size(), c.declared);
        ASSERT_TRUE(f.resize(30000));
    }
    w->format->setItemIndex(1);  // the file age
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();

    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->tally.files_processed, 4);
    EXPECT_EQ(w->tally.files_accepted, 2);
    ASSERT_EQ(w->tally.skipped.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString reason = QStringLiteral("The wave file holds 30000 bytes, fewer than its "
                                              "header declares (%1): it is not complete.")
                                   .arg(cut[i].declared);
        EXPECT_EQ(w->tally.skipped[i].file, dir.filePath(cut[i].name));
        EXPECT_EQ(w->tally.skipped[i].reason, reason);
        ASSERT_GT(w->skipped_files->count(), i);
        EXPECT_EQ(w->skipped_files->item(i)->text(), dir.filePath(cut[i].name) + ": " + reason);
    }
    EXPECT_EQ(w->files_skippedN->text(), "2");
    // Only the whole files are filed: their file rows, syllables and frames.
    for (const char* table : {"file_table_bird1", "syll_bird1"}) {
        QStringList names;
        QSqlQuery q = admin().run(QStringLiteral("SELECT DISTINCT file_name FROM %1 ORDER BY 1")
                                      .arg(QLatin1String(table)));
        while (q.next())
            names << q.value(0).toString();
        EXPECT_EQ(names, QStringList({"a_song.wav", "d_song.wav"})) << table;
    }
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_index) FROM raw_bird1").toInt(), 2);
}

}  // namespace
