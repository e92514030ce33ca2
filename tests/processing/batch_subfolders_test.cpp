// A batch over subfolders walks the chosen folder's real subfolders only: never the folder
// itself a second time, never its parent. A window reopened on the folder of its last batch
// lists them as a fresh choice of that folder would; a selection that names no subfolder is
// refused before anything is prepared. A folder typed in the address box is chosen as the folder
// list chooses one, its subfolders listed.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/paths.h"
#include "platform/ui/radiogroup.h"
#include "support/left_click.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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
    // A double click on the entry of the folder list that shows the name of `folder` (one of
    // the folders above the current one or one of its subfolders), where the user sees it.
    void openFolder(const QString& folder)
    {
        QListWidget* list = w->DirectoryListBox1;
        ASSERT_TRUE(list->isVisible()) << "the folder list is not shown";
        QListWidgetItem* item = nullptr;
        const QString name = QFileInfo(folder).fileName();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == name)
                item = list->item(i);
        ASSERT_NE(item, nullptr) << folder.toStdString();
        list->scrollToItem(item);
        const QPointF at = QRectF(list->visualItemRect(item)).center();
        LeftClickAt(list->viewport(), at);
        QMouseEvent again(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &again);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
        ASSERT_EQ(w->DirectoryListBox1->directory(), folder);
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
    w->tickCount = [] { return qint64(5000); };  // the run takes no time on the window's clock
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

// Links among the subfolders: one to a subfolder, a loop back to the folder itself and one up to
// its parent, and two to a folder outside it. Each real folder is walked once, under the
// subfolder's own name; the folder outside is walked once; nothing of the folder itself or of
// its parent is filed.
TEST_F(BatchSubfolderTest, LinkedSubfoldersAndLoopsAreWalkedOnce)
{
    QDir p(parent_.path());
    ASSERT_TRUE(p.mkpath("six"));
    const QString six_song = "bird1_June_21_2007_10_30_00.wav";
    WriteSong(p.filePath("six/" + six_song));
    for (const auto& [name, target] : std::vector<std::pair<QString, QString>>{
             {"link", "day1"}, {"loop", ".."}, {"self", "."}, {"far", "../six"},
             {"far_again", p.filePath("six")}})
        ASSERT_TRUE(QFile::link(target, QDir(top).filePath(name))) << name.toStdString();

    lastBatchOn(top);
    toSoundFiles("linked", 0);
    w->data_type->item(1)->click();
    click("show_files");
    EXPECT_EQ(subfolderEntries(), QStringList({"[day1]", "[day2]", "[far]"}));
    click("test_time_stamp");
    clickSoundFile(0);
    toReview(0);
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");

    const std::map<QString, int> expected = {
        {day1_songs[0], 1}, {day1_songs[1], 1}, {day2_song, 1}, {six_song, 1}};
    EXPECT_EQ(rowsPerFile("file_table_linked"), expected);
    EXPECT_EQ(rowsPerFile("syll_linked"),
              (std::map<QString, int>{{day1_songs[0], 4}, {day1_songs[1], 4}, {day2_song, 4},
                                      {six_song, 4}}));
    // Every file is the same song: each has its frames once.
    const std::vector<int> frames = column(
        "SELECT COUNT(*) FROM raw_linked GROUP BY file_index ORDER BY file_index");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[0]), 4) << frames[1] << frames[2];
    EXPECT_EQ(w->tally.files_processed, 4);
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

// The read-only folder box shows the folder a run reads in either mode as folders are chosen in
// the folder list: in subfolder mode the selected subfolder, or the chosen folder itself when it
// has none (the folder the run refuses, named in its message). Before, a folder without
// subfolders left the box on the subfolder of the folder chosen before.
TEST_F(BatchSubfolderTest, TheFolderBoxShowsTheFolderTheRunReadsInEitherMode)
{
    // The parent holds six/ beside top/: one song, no subfolders.
    ASSERT_TRUE(QDir(parent_.path()).mkpath("six"));
    const QString six = QDir(parent_.path()).filePath("six");
    WriteSong(QDir(six).filePath(day2_song));
    toSoundFiles("boxed", 1);
    click("show_files");
    // The parent folder, typed in the address box as a start.
    find<QLineEdit>("Edit1")->setText(parent_.path());
    click("BitBtn3");
    ASSERT_EQ(w->DirectoryListBox1->directory(), parent_.path());

    const QString day1 = QDir(top).filePath("day1");
    const QString day2 = QDir(top).filePath("day2");
    struct Step {
        const char* what;
        int mode;            // 0 a single folder, 1 subfolders
        QStringList opened;  // the folders opened in the folder list, one after the other
        QString box;
        QStringList files;
    };
    const Step steps[] = {
        {"single folder, the parent", 0, {}, parent_.path(), {parent_song}},
        {"subfolders of the parent", 1, {}, six, {day2_song}},
        {"subfolders of top/", 1, {top}, day1, {day1_songs[0], day1_songs[1]}},
        {"top/day2/, which has no subfolders", 1, {day2}, day2, {}},
        {"top/ again", 1, {top}, day1, {day1_songs[0], day1_songs[1]}},
        {"the parent's six/, which has none", 1, {parent_.path(), six}, six, {}},
        {"single folder, six/", 0, {}, six, {day2_song}},
        {"single folder, top/", 0, {parent_.path(), top}, top, {top_song}},
        {"subfolders of top/, chosen in single-folder mode", 1, {}, day1,
         {day1_songs[0], day1_songs[1]}},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        if (w->data_type->itemIndex() != k.mode)
            w->data_type->item(k.mode)->click();
        for (const QString& folder : k.opened)
            ASSERT_NO_FATAL_FAILURE(openFolder(folder));
        EXPECT_EQ(w->active_folder->text().toStdString(), (k.box + "/").toStdString());
        EXPECT_EQ(soundFiles(), k.files);
    }
}

}  // namespace
