// The batch window's review page and folder box tell the run that "Batch all " makes: its
// segmentation, its folder and its files.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/ui/radiogroup.h"
#include "support/own_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using songtest::WriteSong;

// The lines of the review memo that begin with `start`, one per summary.
QStringList SummaryLines(const Tbatch* w, const QString& start)
{
    QStringList lines;
    for (const QString& l : w->batch_summary->toPlainText().split('\n'))
        if (l.startsWith(start))
            lines << l;
    return lines;
}

TEST_F(BatchWindowTest, ReviewNamesTheSegmentationTheRunSegmentsBy)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 1, dir.path(), false);
    TFrame1* f = w->Frame1;
    const struct {
        bool smooth, adapt;
        int feature, flip;
        bool secondary;
        QString line;
    } cases[] = {
        {false, false, 0, 0, false, "Segmentation: segment by fixed amplitude threshold"},
        {true, false, 0, 0, false,
         "Segmentation: segment by fixed threshold on the smoothed amplitude"},
        {false, true, 0, 0, false, "Segmentation: segment by adaptive amplitude threshold"},
        {true, true, 0, 0, false,
         "Segmentation: segment by adaptive threshold on the smoothed amplitude"},
        {false, false, 1, 1, false,
         "Segmentation: segment by fixed pitch threshold (sound below it)"},
        {false, true, 0, 0, true,
         "Segmentation: segment by adaptive amplitude threshold and by fixed Wiener entropy "
         "threshold (sound below it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        f->smoothGraphCB->setChecked(c.smooth);
        f->adaptThreshCB->setChecked(c.adapt);
        f->segment_by->setCurrentIndex(c.feature);
        emit f->segment_by->activated(c.feature);
        f->segmentation_flip->setItemIndex(c.flip);
        f->secondaryFeatureCB->setChecked(c.secondary);
        if (c.secondary) {
            f->secondaryFeatureDD->setCurrentIndex(6);
            emit f->secondaryFeatureDD->activated(6);
            f->secondaryComparisonRB->setItemIndex(1);
            f->secondaryLogicRB->setItemIndex(0);
        }
        click("to_review");
        const QStringList lines = SummaryLines(w, "Segmentation: ");
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), c.line);
        // The run segments by what the line says.
        click("batch_process");
        runIdle();
        EXPECT_EQ(w->status->text(), "The batch is now complete");
        EXPECT_EQ(option->seg_active.smooth_feature, c.smooth);
        EXPECT_EQ(option->seg_active.adapt_thresh, c.adapt);
        EXPECT_EQ(option->seg_active.pri_segmented_feature, c.feature);
        EXPECT_EQ(option->seg_active.sec_segmentation, c.secondary);
    }
    // A run that saves no syllables segments nothing.
    w->save1->setItemIndex(2);
    click("to_review");
    EXPECT_EQ(SummaryLines(w, "Segmentation: ").last(),
              "Segmentation: no segmentation to syllables");
}

TEST_F(BatchWindowTest, FolderBoxShowsTheFolderTheSoundListReads)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("other");
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    WriteSong(dir.filePath("other/bird1_June_19_2007_10_30_00.wav"));
    walkWizard("bird1", 3, dir.path(), false);
    ASSERT_EQ(w->soundList->directory(), dir.path());
    EXPECT_EQ(w->active_folder->text(), dir.path() + "/");
    // Another folder chosen in the folder list.
    w->DirectoryListBox1->setDirectory(dir.filePath("other"));
    ASSERT_EQ(w->soundList->count(), 1);
    EXPECT_EQ(w->active_folder->text(), dir.filePath("other") + "/");
    // And back to the subfolders of the first: the box shows the subfolder the list reads.
    w->data_type->setItemIndex(1);
    w->DirectoryListBox1->setDirectory(dir.path());
    EXPECT_EQ(w->soundList->directory(), dir.filePath("other"));
    EXPECT_EQ(w->active_folder->text(), dir.filePath("other") + "/");
}

TEST_F(BatchWindowTest, ReviewCountsTheRunBatchAllMakesWhicheverFileIsSelected)
{
    // Five names that give a time and one that does not, listed last.
    QTemporaryDir dir;
    for (int i = 1; i <= 5; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    WriteSong(dir.filePath("song.wav"));
    walkWizard("bird1", 3, dir.path(), false);
    const QString stamp =
        "Time stamp: File name used for accurate stamp (if possible, for BRX generated files)";
    auto says = [&stamp](int named, int files) {
        return stamp
               + QString(". Names that give a time: %1 of the run's %2 files; the others take "
                         "their file age.")
                     .arg(named)
                     .arg(files);
    };
    EXPECT_EQ(SummaryLines(w, "Time stamp: "), QStringList({says(5, 6)}));

    // The second file selected, and the review visited again: both summaries count the run from
    // there.
    clickSoundFile(1);
    click("to_review");
    EXPECT_EQ(SummaryLines(w, "Time stamp: "), QStringList({says(4, 5), says(4, 5)}));
    EXPECT_TRUE(w->run_start->text().contains("(file 2 of 6)")) << w->run_start->text().toStdString();

    // Back to the first file: every line counts the six files the run takes.
    clickSoundFile(0);
    EXPECT_EQ(SummaryLines(w, "Time stamp: "), QStringList({says(5, 6), says(5, 6)}));
    EXPECT_EQ(w->run_start->text(),
              "The run begins with the first file, bird1_June_18_2007_10_31_00.wav.");
    EXPECT_EQ(w->batch_summary->toPlainText().count("Batch name: "), 2);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_processed, 6);

    // The run ended on the last file: a new "Batch all " would take it alone, and the review
    // says so.
    EXPECT_EQ(w->soundList->currentRow(), 5);
    EXPECT_EQ(SummaryLines(w, "Time stamp: "), QStringList({says(0, 1), says(0, 1)}));
}

TEST_F(BatchWindowTest, TheFoldersLineNamesTheFoldersTheRunWalksNow)
{
    // A folder with a file of its own and two subfolders.
    QTemporaryDir dir;
    QDir root(dir.path());
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    for (const char* sub : {"day1", "day2"}) {
        root.mkdir(sub);
        WriteSong(root.filePath(QString(sub) + "/bird1_June_19_2007_10_30_00.wav"));
    }
    walkWizard("bird1", 3, dir.path(), false);
    const QString single = "Folders included:All the batch data are located in a single folder";
    const QString across = "Folders included:batch will process data across subfolders";
    EXPECT_EQ(SummaryLines(w, "Folders included:"), QStringList{single});
    // The user goes back to the sound files, chooses the subfolders, and looks at the review
    // again; then unticks "Include all subfolders"; then goes back to the single folder. Each
    // summary of the memo names the folders "Batch all " walks now.
    const struct {
        const char* what;
        std::function<void()> act;
        QString line;
    } steps[] = {
        {"subfolders", [&] { w->data_type->item(1)->click(); }, across},
        {"not all subfolders", [&] { w->All_subfolders->click(); },
         across + ", but stop at the end of each."},
        {"all subfolders again", [&] { w->All_subfolders->click(); }, across},
        {"one folder", [&] { w->data_type->item(0)->click(); }, single},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        choosePage(w->sound_files);
        step.act();
        choosePage(w->review);
        EXPECT_EQ(SummaryLines(w, "Folders included:"), QStringList{step.line});
        // The run walks the folders the line names.
        EXPECT_EQ(w->data_type->itemIndex(), step.line == single ? 0 : 1);
    }
    // A second summary names them too.
    w->data_type->item(1)->click();
    click("to_review");
    EXPECT_EQ(SummaryLines(w, "Folders included:"), QStringList({across, across}));
}

// The batch window on a server of the suite's own, which the test makes unreachable and
// reachable again.
class BatchReviewServerTest : public OnServerOfItsOwn<BatchWindowTest, 2> {
protected:
    void TearDown() override
    {
        Reachable();
        OnServerOfItsOwn::TearDown();
    }
    // The server's socket is gone and the program's connection with it: the program cannot
    // connect. The server itself goes on.
    void Unreachable()
    {
        const QString socket = server_->server(0).socket;
        const qint64 id = DataForm->MyConnection1.scalar("SELECT CONNECTION_ID()").toLongLong();
        ASSERT_TRUE(QFile::rename(socket, socket + ".away"));
        admin().exec(QStringLiteral("KILL %1").arg(id));
        OwnServer::waitUntilGone(admin(), id);
    }
    void Reachable()
    {
        const QString socket = server_->server(0).socket;
        if (QFile::exists(socket + ".away")) {
            ASSERT_TRUE(QFile::rename(socket + ".away", socket));
        }
    }
    // A click of a button where the user sees it.
    void press(QPushButton* button)
    {
        LeftClickAt(button, QPointF(button->width() / 2.0, button->height() / 2.0));
    }
};

TEST_F(BatchReviewServerTest, EachVisitOfTheReviewReadsTheFileTableAgain)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("bird1_June_18_2007_10_30_00.wav");
    WriteSong(first);
    walkWizard("seen", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete");
    WriteSong(dir.filePath("bird1_June_18_2007_10_31_00.wav"));
    reopen();
    walkWizard("seen", 0, dir.path(), false);
    auto* note = find<QLabel>("already_filed");
    ASSERT_NE(note, nullptr);
    const QString filed =
        "1 of the 2 sound files this run takes is already filed in the file table "
        "file_table_seen: a file filed again gets a second file row, with its syllables and raw "
        "features stored twice.";
    EXPECT_EQ(note->text(), filed);

    // The server cannot be reached when the user comes to the review again.
    Unreachable();
    choosePage(w->output);
    press(w->to_review);
    EXPECT_TRUE(note->text().startsWith("Which of these files the file table file_table_seen "
                                        "names already could not be read: "))
        << note->text().toStdString();
    EXPECT_FALSE(find<RadioGroup>("filed_files")->isVisible());

    // The server is back: the next visit reads the table again and says what it reads now.
    Reachable();
    choosePage(w->sound_files);
    choosePage(w->review);
    EXPECT_EQ(note->text(), filed);
    EXPECT_TRUE(find<RadioGroup>("filed_files")->isVisible());
    // And what it reads after another file was filed meanwhile (by another program).
    admin().exec("INSERT INTO file_table_seen (bird_ID, file_index, file_name) VALUES ('seen', "
                 "7, 'bird1_June_18_2007_10_31_00.wav')");
    choosePage(w->sound_files);
    choosePage(w->review);
    EXPECT_TRUE(note->text().startsWith("2 of the 2 sound files this run takes are already "
                                        "filed"))
        << note->text().toStdString();
}

}  // namespace
