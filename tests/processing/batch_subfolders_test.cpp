// A batch over subfolders walks the chosen folder's real subfolders only: never the folder
// itself a second time, never its parent. A window reopened on the folder of its last batch
// lists them as a fresh choice of that folder would; a selection that names no subfolder is
// refused before anything is prepared. A folder typed in the address box is chosen as the folder
// list chooses one, its subfolders listed.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/paths.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>

namespace {

using songtest::WriteSong;

class BatchSubfolderTest : public BatchWindowTest {
protected:
    // parent/ holds one song and the folder top/; top/ holds one song of its own and the
    // subfolders day1 (two songs) and day2 (one song).
    void SetUp() override
    {
        BatchWindowTest::SetUp();
        ASSERT_TRUE(parent_.isValid());
        QDir p(parent_.path());
        ASSERT_TRUE(p.mkpath("top/day1") && p.mkpath("top/day2"));
        top = p.filePath("top");
        WriteSong(p.filePath(parent_song));
        WriteSong(p.filePath("top/" + top_song));
        WriteSong(p.filePath("top/day1/" + day1_songs[0]));
        WriteSong(p.filePath("top/day1/" + day1_songs[1]));
        WriteSong(p.filePath("top/day2/" + day2_song));
    }

    // A dry run over the single folder `folder`, so that the next window opens on it.
    void lastBatchOn(const QString& folder)
    {
        walkWizard("earlier", 3, folder, false);
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        reopen();
    }
    // From the start page to "sound_files" without choosing a folder: the window stays on the
    // folder of its last batch.
    void toSoundFiles(const QString& name, int save)
    {
        w->batch_mode->item(1)->click();
        w->batch_name1->setText(name);
        click("batch_choices");
        w->save1->item(save)->click();
        click("goto_parameters");
        click("features_calc");
    }
    // From a clicked sound file to the review page.
    void toReview(int save)
    {
        click("to_segmentation");
        if (save == 0 || save == 1) {
            click("segmentation_done");
            click("to_output");
        }
        click("to_review");
        ASSERT_EQ(current(), "review");
    }
    QStringList subfolderEntries()
    {
        QStringList entries;
        for (int i = 0; i < w->FileListBox1->count(); ++i)
            entries << w->FileListBox1->item(i)->text();
        return entries;
    }
    QStringList soundFiles()
    {
        QStringList files;
        for (int i = 0; i < w->soundList->count(); ++i)
            files << w->soundList->item(i)->text();
        return files;
    }

    QTemporaryDir parent_;
    QString top;
    const QString parent_song = "bird1_June_17_2007_10_30_00.wav";
    const QString top_song = "bird1_June_18_2007_10_30_00.wav";
    const QString day1_songs[2] = {"bird1_June_19_2007_10_30_00.wav",
                                   "bird1_June_19_2007_10_31_00.wav"};
    const QString day2_song = "bird1_June_20_2007_10_30_00.wav";
};

TEST_F(BatchSubfolderTest, AWindowReopenedOnItsLastFolderWalksOnlyTheRealSubfolders)
{
    lastBatchOn(top);

    toSoundFiles("second", 0);
    ASSERT_EQ(w->DirectoryListBox1->directory(), top);  // the folder of the last batch
    w->data_type->item(1)->click();
    click("show_files");
    // The subfolders as a fresh choice of the folder lists them, the first one selected and
    // its files in the sound list.
    EXPECT_EQ(subfolderEntries(), QStringList({"[day1]", "[day2]"}));
    EXPECT_EQ(w->FileListBox1->currentRow(), 0);
    EXPECT_EQ(w->active_folder->text(), QDir(top).filePath("day1") + "/");
    EXPECT_EQ(soundFiles(), QStringList({day1_songs[0], day1_songs[1]}));
    EXPECT_TRUE(w->All_subfolders->isChecked());

    click("test_time_stamp");
    clickSoundFile(0);
    toReview(0);
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"done within 0 seconds"}));

    // Each file of the subfolders is filed once; the top folder's own file and the parent's
    // are not filed at all.
    const std::map<QString, int> expected = {
        {day1_songs[0], 1}, {day1_songs[1], 1}, {day2_song, 1}};
    EXPECT_EQ(rowsPerFile("file_table_second"), expected);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_second")[0], 3);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_second")[0], 4 * 3);
    EXPECT_EQ(w->tally.files_processed, 3);
    EXPECT_EQ(w->tally.files_accepted, 3);
    EXPECT_TRUE(w->tally.skipped.isEmpty());
}

TEST_F(BatchSubfolderTest, ASelectionThatNamesNoSubfolderIsRefusedAndNothingIsPrepared)
{
    // A folder whose only content is sound files, chosen for a batch over subfolders after a
    // file of it was clicked; and the selected subfolder taken away after it was listed.
    QTemporaryDir flat;
    WriteSong(QDir(flat.path()).filePath(top_song));
    struct Case {
        const char* batch;
        QString folder;
        bool remove_selected;
        QString message;
    };
    const Case cases[] = {
        {"nosubs", flat.path(), false,
         "The batch does not start: the folder " + flat.path()
             + " holds no subfolders. Choose the folder whose subfolders hold the sound files, "
               "or a batch of a single folder."},
        {"gone", top, true,
         "The batch does not start: the subfolder " + QDir(top).filePath("day1")
             + " is not there any more. Choose the folder again."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.batch);
        lastBatchOn(k.folder);
        toSoundFiles(k.batch, 1);
        ASSERT_EQ(w->DirectoryListBox1->directory(), k.folder);
        click("show_files");
        click("test_time_stamp");
        clickSoundFile(0);
        w->data_type->item(1)->click();
        if (k.remove_selected) {
            ASSERT_EQ(w->FileListBox1->currentRow(), 0);
            ASSERT_TRUE(QDir(QDir(top).filePath("day1")).removeRecursively());
        } else {
            EXPECT_EQ(subfolderEntries(), QStringList());
            EXPECT_EQ(w->soundList->count(), 0);
        }
        toReview(1);
        ui::DialogScript::clear();
        click("batch_process");
        EXPECT_FALSE(w->running);
        runIdle();
        EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({k.message}));
        EXPECT_EQ(current(), "review");
        EXPECT_FALSE(tables().contains(QString("syll_") + k.batch));
        EXPECT_EQ(w->tally.files_processed, 0);
        reopen();
    }
}

TEST_F(BatchSubfolderTest, AFolderTypedInTheAddressBoxIsTheFolderTheRunWalks)
{
    // The window opens on the parent folder, whose only subfolder is top/.
    lastBatchOn(parent_.path());
    toSoundFiles("typed", 0);
    w->data_type->item(1)->click();
    click("show_files");
    ASSERT_EQ(subfolderEntries(), QStringList({"[top]"}));
    auto* address = find<QLineEdit>("Edit1");

    // An address that names no place here, and a folder that is not there: each is told, and
    // the folder chosen before stays with its lists.
    const QString missing = QDir(top).filePath("day9");
    const struct {
        QString typed;
        QString message;
    } refused[] = {
        {"\\\\server\\songs", platform::unmappedPathText("\\\\server\\songs")},
        {missing, "There is no folder " + missing + " on this computer."},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.typed.toStdString());
        ui::DialogScript::clear();
        address->setText(k.typed);
        click("BitBtn3");
        EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({k.message}));
        EXPECT_EQ(w->DirectoryListBox1->directory(), parent_.path());
        EXPECT_EQ(subfolderEntries(), QStringList({"[top]"}));
        EXPECT_EQ(soundFiles(), QStringList({top_song}));
    }

    // top/ typed: its subfolders are listed and the sound list reads the first of them.
    ui::DialogScript::clear();
    address->setText(top);
    click("BitBtn3");
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_EQ(w->DirectoryListBox1->directory(), top);
    EXPECT_EQ(subfolderEntries(), QStringList({"[day1]", "[day2]"}));
    EXPECT_EQ(w->active_folder->text(), QDir(top).filePath("day1") + "/");
    EXPECT_EQ(soundFiles(), QStringList({day1_songs[0], day1_songs[1]}));

    // The run files the files of top/'s subfolders once each, and nothing else.
    click("test_time_stamp");
    clickSoundFile(0);
    toReview(0);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    const std::map<QString, int> expected = {
        {day1_songs[0], 1}, {day1_songs[1], 1}, {day2_song, 1}};
    EXPECT_EQ(rowsPerFile("file_table_typed"), expected);
    EXPECT_EQ(w->tally.files_processed, 3);
}

}  // namespace
