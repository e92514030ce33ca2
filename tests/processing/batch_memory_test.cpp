// A recording whose analysis would need more memory than the program can take (many hours in
// one file): the batch refuses it before its analysis begins, lists it with a message that names
// it, its length and the memory it needs, and files the files around it.
#include "batch_fixture.h"
#include "song_files.h"

#include "support/sparse_wave.h"
#include "support/windowfit.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using songtest::WriteSong;

class BatchMemoryTest : public BatchWindowTest {};

TEST_F(BatchMemoryTest, ARecordingTooLongForTheMemoryIsListedAsRefusedAndTheOthersAreFiled)
{
    QTemporaryDir dir;
    const QString a = "bird1_June_18_2007_10_30_00.wav";
    const QString hours = "bird1_June_18_2007_10_31_00.wav";
    const QString c = "bird1_June_18_2007_10_32_00.wav";
    WriteSong(dir.filePath(a));
    // Twelve hours of sound, 3.8 GB on paper and nothing on the disk.
    ASSERT_TRUE(sparsewave::Write(dir.filePath(hours), 12 * 3600));
    WriteSong(dir.filePath(c));
    // The program may take 200 MB for an analysis: plenty for a song of a second, far too
    // little for twelve hours.
    sparsewave::MemoryLimit limit(200);

    walkWizard("bird1", 0, dir.path(), false);
    // Analysed alone (a double click), it is refused with the message, and nothing is filed.
    ui::DialogScript::clear();
    doubleClickSoundFile(1);
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("The sound file " + hours + " lasts 12:00:00; its analysis "
                                    "would need "))
        << shown[0].toStdString();
    EXPECT_FALSE(tables().contains("raw_bird1"));

    // The run begins with the first file again.
    clickSoundFile(0);
    w->tickCount = [] { return qint64(5000); };  // the run takes no time on the window's clock
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{"done within 0 seconds"});
    EXPECT_EQ(w->tally.files_processed, 3);
    EXPECT_EQ(w->tally.files_accepted, 2);

    // The refused file is listed with the message.
    ASSERT_EQ(w->skipped_files->count(), 1);
    EXPECT_EQ(w->files_skippedN->text(), "1");
    const QString listed = w->skipped_files->item(0)->text();
    const QRegularExpression message(
        "^" + QRegularExpression::escape(QDir(dir.path()).filePath(hours))
        + ": The sound file " + QRegularExpression::escape(hours)
        + " lasts 12:00:00; its analysis would need ([0-9.]+) GB of memory, and the program can "
          "take only 200 MB more now \\(VIRELLE_MEMORY_LIMIT\\)\\. It was not analysed\\.$");
    const QRegularExpressionMatch m = message.match(listed);
    ASSERT_TRUE(m.hasMatch()) << listed.toStdString();
    // Some 43 million frames at a hundred bytes and more each.
    EXPECT_GT(m.captured(1).toDouble(), 4.0);
    EXPECT_LT(m.captured(1).toDouble(), 20.0);
    // It reads whole where it is listed, at the window's size. Before, it ran on to the right of
    // the list, three times the list's width.
    EXPECT_TRUE(ProgressReadsWhole(w->progress, {w->skipped_files, w->batch_log}));
    EXPECT_TRUE(windowfit::ButtonsInView(w));

    // The files before and after it are filed: their file rows, frames and syllables.
    const QString table = "file_table_bird1";
    EXPECT_EQ(rowsPerFile(table), (std::map<QString, int>{{a, 1}, {c, 1}}));
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_bird1")[0], 2);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_bird1")[0], 8);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_bird1 WHERE file_name = '" + hours + "'")[0], 0);
}

}  // namespace

namespace {

// A recording longer than a whole analysis reads (13 hours at 44100 Hz, more than 2 000 000 000
// samples) is refused the same way, with its length and what would be left out, before its
// memory is weighed (the limit set here would refuse it too, with the other message); the files
// around it are filed. Before, the analysis read its first 12:35:51 and filed them as the file.
TEST_F(BatchMemoryTest, ARecordingLongerThanAWholeAnalysisReadsIsListedAsRefused)
{
    QTemporaryDir dir;
    const QString a = "bird1_June_18_2007_10_30_00.wav";
    const QString hours = "bird1_June_18_2007_10_31_00.wav";
    const QString c = "bird1_June_18_2007_10_32_00.wav";
    WriteSong(dir.filePath(a));
    ASSERT_TRUE(sparsewave::Write(dir.filePath(hours), 13 * 3600));
    WriteSong(dir.filePath(c));
    sparsewave::MemoryLimit limit(200);

    walkWizard("bird1", 0, dir.path(), false);
    w->tickCount = [] { return qint64(5000); };  // the run takes no time on the window's clock
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{"done within 0 seconds"});
    ASSERT_EQ(w->skipped_files->count(), 1);
    EXPECT_EQ(w->skipped_files->item(0)->text().toStdString(),
              (QDir(dir.path()).filePath(hours) + ": The sound file " + hours
               + " lasts 13:00:00; an analysis of a whole sound reads at most 2000000000 "
                 "samples (12:35:51 at 44100 Hz), so its last 0:24:09 would be left out. It "
                 "was not analysed.")
                  .toStdString());
    EXPECT_TRUE(ProgressReadsWhole(w->progress, {w->skipped_files, w->batch_log}));
    EXPECT_EQ(rowsPerFile("file_table_bird1"), (std::map<QString, int>{{a, 1}, {c, 1}}));
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_bird1")[0], 2);
}

}  // namespace
