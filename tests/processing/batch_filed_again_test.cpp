// A batch begun again over files its file table names already, as after the program was killed
// in the middle of a batch: accepted files stay in their folder, so the file table is the only
// record of what was filed. The review page says how many are filed; the run passes over them
// or, when asked, files them again.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/ui/radiogroup.h"
#include "support/windowfit.h"

#include <QLabel>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>

namespace {

using songtest::WriteSong;

class BatchFiledAlreadyTest : public BatchWindowTest {};

TEST_F(BatchFiledAlreadyTest, ABatchBegunAgainPassesOverTheFilesFiledOrFilesThemAgain)
{
    const QString a = "bird1_June_18_2007_10_30_00.wav";
    const QString b = "bird1_June_18_2007_10_31_00.wav";
    const QString c = "bird1_June_18_2007_10_32_00.wav";
    struct Case {
        const char* batch;
        bool file_again;
        std::map<QString, int> file_rows;  // file rows per file name after the second run
        int skipped;
    };
    const Case cases[] = {
        {"passover", false, {{a, 1}, {b, 1}, {c, 1}}, 2},
        {"again", true, {{a, 2}, {b, 2}, {c, 1}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.batch);
        const QString name = k.batch;
        QTemporaryDir dir;
        // The program was killed after filing the first two files of the folder: their rows
        // are committed, nothing of the third is stored.
        WriteSong(dir.filePath(a));
        WriteSong(dir.filePath(b));
        walkWizard(name, 0, dir.path(), false);
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        WriteSong(dir.filePath(c));
        reopen();

        // The same batch again, from the first file.
        ui::DialogScript::clear();
        walkWizard(name, 0, dir.path(), false);
        const QString table = "file_table_" + name;
        auto* note = find<QLabel>("already_filed");
        auto* choice = find<RadioGroup>("filed_files");
        ASSERT_TRUE(note && choice);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(),
                  "2 of the 3 sound files this run takes are already filed in the file table "
                      + table
                      + ": a file filed again gets a second file row, with its syllables and raw "
                        "features stored twice.");
        ASSERT_TRUE(choice->isVisible());
        EXPECT_EQ(choice->itemIndex(), 0);  // pass over them
        EXPECT_WINDOW_FITS(w, "review with files filed already");
        if (k.file_again)
            choice->item(1)->click();
        click("batch_process");
        runIdle();
        EXPECT_EQ(w->status->text(), "The batch is now complete");

        EXPECT_EQ(rowsPerFile(table), k.file_rows);
        int files = 0;
        for (const auto& [file, rows] : k.file_rows)
            files += rows;
        // Each file row has its own index, its frames and its four syllables.
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM " + table)[0], files);
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_" + name)[0], files);
        EXPECT_EQ(column("SELECT COUNT(*) FROM syll_" + name)[0], 4 * files);
        // The files passed over are listed with the reason, as other skipped files are.
        EXPECT_EQ(w->tally.files_processed, 3);
        EXPECT_EQ(w->tally.files_accepted, 3 - k.skipped);
        ASSERT_EQ(w->skipped_files->count(), k.skipped);
        EXPECT_EQ(w->files_skippedN->text(), QString::number(k.skipped));
        for (int i = 0; i < k.skipped; ++i)
            EXPECT_EQ(w->skipped_files->item(i)->text(),
                      QDir(dir.path()).filePath(i == 0 ? a : b)
                          + ": already filed in the file table " + table + ", so passed over");
        reopen();
    }
}

TEST_F(BatchFiledAlreadyTest, TheReviewCountsOnlyTheFilesTheRunTakes)
{
    // Two subfolders; the first file of each was filed before.
    QTemporaryDir dir;
    QDir root(dir.path());
    for (const char* sub : {"day1", "day2"})
        root.mkdir(sub);
    const QString first1 = "day1/bird1_June_18_2007_10_30_00.wav";
    const QString first2 = "day2/bird1_June_19_2007_10_30_00.wav";
    WriteSong(root.filePath(first1));
    WriteSong(root.filePath(first2));
    walkWizard("bird1", 0, dir.path(), true);
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete");
    WriteSong(root.filePath("day1/bird1_June_18_2007_10_31_00.wav"));
    WriteSong(root.filePath("day2/bird1_June_19_2007_10_31_00.wav"));
    reopen();

    walkWizard("bird1", 0, dir.path(), true);
    auto* note = find<QLabel>("already_filed");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().startsWith(
        "2 of the 4 sound files this run takes are already filed in the file table "
        "file_table_bird1"))
        << note->text().toStdString();
    // Begun with the second file of the first subfolder, the run takes three files, one of
    // them filed.
    clickSoundFile(1);
    click("to_review");
    EXPECT_TRUE(note->text().startsWith(
        "1 of the 3 sound files this run takes is already filed"))
        << note->text().toStdString();
    EXPECT_TRUE(find<RadioGroup>("filed_files")->isVisible());

    // Without a file table there is nothing to tell: syllables only.
    reopen();
    walkWizard("bird1", 1, dir.path(), true);
    EXPECT_FALSE(find<QLabel>("already_filed")->isVisible());
    EXPECT_FALSE(find<RadioGroup>("filed_files")->isVisible());
}

TEST_F(BatchFiledAlreadyTest, WithoutItsOwnFileTableARunStillPassesOverTheFilesItsRowsName)
{
    // "I do not want to save a file table" with raw features: each accepted file still gets a
    // file row (its raw rows are named by its index), in the file table the program had before.
    const QString a = "bird1_June_18_2007_10_30_00.wav";
    const QString b = "bird1_June_18_2007_10_31_00.wav";
    QTemporaryDir dir;
    WriteSong(dir.filePath(a));
    auto walk = [&] {
        walkWizard("nofiletab", 0, dir.path(), false);
        // Back on the output page, the user chooses no file table of the batch's own.
        w->save_file_table->item(0)->click();
        ASSERT_EQ(w->save_file_table->itemIndex(), 0);
        click("to_review");
    };
    walk();
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete")
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    const QString table = DataForm->file_table_name;
    ASSERT_EQ(rowsPerFile(table), (std::map<QString, int>{{a, 1}}));
    WriteSong(dir.filePath(b));
    reopen();

    ui::DialogScript::clear();
    walk();
    auto* note = find<QLabel>("already_filed");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              "1 of the 2 sound files this run takes is already filed in the file table " + table
                  + ": a file filed again gets a second file row, with its syllables and raw "
                    "features stored twice.");
    EXPECT_EQ(find<RadioGroup>("filed_files")->itemIndex(), 0);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(rowsPerFile(table), (std::map<QString, int>{{a, 1}, {b, 1}}));
    ASSERT_EQ(w->skipped_files->count(), 1);
    EXPECT_EQ(w->skipped_files->item(0)->text(),
              QDir(dir.path()).filePath(a) + ": already filed in the file table " + table
                  + ", so passed over");
}

}  // namespace
