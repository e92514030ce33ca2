// Batch runs over generated folders, one file per idle event, on the real server.
#include "batch_fixture.h"
#include "song_files.h"

#include "explore/ui/exploration.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include "platform/paths.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

using songtest::WriteBrokenWave;
using songtest::WriteSong;

// root/day1: two songs; root/day2: a broken wave, a text file, one song; root/empty: nothing.
void MakeFolders(const QString& root)
{
    QDir d(root);
    for (const char* sub : {"day1", "day2", "empty"})
        d.mkdir(sub);
    WriteSong(d.filePath("day1/bird1_June_18_2007_10_30_00.wav"));
    WriteSong(d.filePath("day1/bird1_June_18_2007_10_31_00.wav"));
    WriteBrokenWave(d.filePath("day2/bird1_June_19_2007_08_00_00.wav"));
    songtest::Write(d.filePath("day2/notes.txt"), "not a sound");
    WriteSong(d.filePath("day2/bird1_June_19_2007_08_01_00.wav"));
}

TEST_F(BatchWindowTest, SubfolderRunTakesEveryFileOnceAndSkipsTheBrokenOne)
{
    QTemporaryDir dir;
    MakeFolders(dir.path());
    walkWizard("bird1", 1, dir.path(), true);
    w->tickCount = [] { return qint64(5000); };  // the run takes no time on the window's clock
    EXPECT_TRUE(w->All_subfolders->isChecked());
    EXPECT_EQ(w->FileListBox1->count(), 3);  // [day1] [day2] [empty]
    EXPECT_EQ(w->soundList->count(), 2);

    ui::DialogScript::clear();
    click("batch_process");
    ASSERT_TRUE(w->running);
    EXPECT_EQ(current(), "progress");
    EXPECT_FALSE(w->batch_controls->isTabVisible(w->batch_controls->indexOf(w->progress)));
    EXPECT_TRUE(w->breakIt->isEnabled());
    runIdle();
    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->tally.files_processed, 4);
    EXPECT_EQ(w->files_processedN->text(), "4");
    ASSERT_EQ(w->tally.skipped.size(), 1);
    EXPECT_TRUE(w->tally.skipped[0].file.endsWith("day2/bird1_June_19_2007_08_00_00.wav"));
    EXPECT_FALSE(w->tally.skipped[0].reason.isEmpty());
    EXPECT_EQ(w->files_skippedN->text(), "1");
    ASSERT_EQ(w->skipped_files->count(), 1);
    EXPECT_TRUE(w->skipped_files->item(0)->text().contains(w->tally.skipped[0].reason));
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    // The end message comes once, after the last subfolder.
    const QStringList texts = ui::DialogScript::shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], "done within 0 seconds");
    EXPECT_EQ(w->st->property("color").toString(), "green");
    EXPECT_EQ(option->bird_ID, "bird1");
    EXPECT_EQ(option->syllable_table, "syll_bird1");
    EXPECT_TRUE(tables().contains("syll_bird1"));
    // Syllables only: no raw-feature rows, so no file table to index them.
    EXPECT_FALSE(tables().contains("raw_bird1"));
    EXPECT_FALSE(tables().contains("file_table_bird1"));
    EXPECT_EQ(w->syllable_table_name->text(), "syll_bird1");
    EXPECT_EQ(w->file_table_name->text(), "table not defined");
}

TEST_F(BatchWindowTest, SingleFolderRunStartsAtTheSelectedFile)
{
    QTemporaryDir dir;
    for (int i = 0; i < 4; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 3, dir.path(), false);
    EXPECT_FALSE(w->All_subfolders->isChecked());
    w->soundList->setCurrentRow(2);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_processed, 2);
    EXPECT_EQ(w->soundList->currentRow(), 3);
}

TEST_F(BatchWindowTest, ARunBegunAfterTheFirstFileNamesItOnTheReviewAndAtTheEnd)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    WriteSong(dir.filePath("bird1_June_18_2007_10_31_00.wav"));
    walkWizard("bird1", 3, dir.path(), false);
    w->tickCount = [] { return qint64(5000); };
    ASSERT_EQ(current(), "review");
    EXPECT_EQ(w->run_start->text(),
              "The run begins with the first file, bird1_June_18_2007_10_30_00.wav.");

    // The user selects the second file (the segmentation page asks for a double click on it).
    clickSoundFile(1);
    const QString note = "The run begins with the selected file, "
                         "bird1_June_18_2007_10_31_00.wav (file 2 of 2): the file above it is not "
                         "analysed.";
    EXPECT_EQ(w->run_start->text(), note);
    EXPECT_TRUE(w->run_start->isVisibleTo(w->review));
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_processed, 1);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"done within 0 seconds\n\n" + note}));
}

TEST_F(BatchWindowTest, ARunBegunInALaterSubfolderSaysWhichFoldersItLeavesOut)
{
    QTemporaryDir dir;
    MakeFolders(dir.path());
    walkWizard("bird1", 3, dir.path(), true);
    w->tickCount = [] { return qint64(5000); };
    ASSERT_EQ(w->FileListBox1->count(), 3);  // [day1] [day2] [empty]
    // The user clicks the second subfolder; its first file is selected.
    w->FileListBox1->setCurrentRow(1);
    emit w->FileListBox1->itemClicked(w->FileListBox1->item(1));
    ASSERT_EQ(w->soundList->count(), 2);
    const QString note = "The run begins in the selected subfolder, day2: the subfolder above it "
                         "is not analysed.";
    EXPECT_EQ(w->run_start->text(), note);
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_processed, 2);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"done within 0 seconds\n\n" + note}));
}

TEST_F(BatchWindowTest, BreakStopsBetweenTwoFiles)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 3, dir.path(), false);
    click("batch_process");
    for (int i = 0; i < 3; ++i)
        ui::IdleDispatcher::instance().runOnce();
    // The first file is told; the second and third are filed while the next would be analysed,
    // and the break waits for them.
    EXPECT_EQ(w->tally.files_processed, 1);
    click("breakIt");
    EXPECT_EQ(w->tally.files_processed, 3);
    EXPECT_FALSE(w->running);
    EXPECT_FALSE(w->breakIt->isEnabled());
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    for (int i = 0; i < 5; ++i)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(w->tally.files_processed, 3);
    EXPECT_TRUE(ui::DialogScript::shownTexts().filter("done within").isEmpty());
}

TEST_F(BatchWindowTest, AClosedWindowGoesOnWithItsRun)
{
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 3, dir.path(), false);
    click("batch_process");
    w->close();
    EXPECT_TRUE(StartForm->isVisible());
    runIdle();
    EXPECT_EQ(w->tally.files_processed, 3);
    EXPECT_EQ(ui::DialogScript::shownTexts().filter("done within").size(), 1);
}

TEST_F(BatchWindowTest, RunTimeReportedInWholeSeconds)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 3, dir.path(), false);
    qint64 now = 1000;
    w->tickCount = [&now] { return now; };
    click("batch_process");
    now += 65900;
    runIdle();
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains("done within 65 seconds"));
}

// Answers every box with OK, as the user does, and runs `meanwhile` while the box that tells
// the end of a run is open.
class WhileTheEndBoxIsOpen : public ui::DialogProvider {
public:
    explicit WhileTheEndBoxIsOpen(std::function<void()> meanwhile)
        : meanwhile_(std::move(meanwhile))
    {
        ui::DialogScript::setScripted(false);
        ui::setProvider(this);
    }
    ~WhileTheEndBoxIsOpen() override
    {
        ui::setProvider(nullptr);
        ui::DialogScript::setScripted(true);
    }
    int messageBox(const QString& text, const QString&, int, ui::Icon, int, int, int) override
    {
        if (text.startsWith("done within") && meanwhile_)
            std::exchange(meanwhile_, nullptr)();
        return ui::mrOk;
    }
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
    QString fileDialog(const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    int execModal(QObject*) override { return ui::mrCancel; }

private:
    std::function<void()> meanwhile_;
};

TEST_F(BatchWindowTest, ARunWhoseFilesAreAllFiledStaysCompleteWhenItsRecordsCannotBeCounted)
{
    QTemporaryDir dir;
    for (int i = 0; i < 4; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 0, dir.path(), false);
    ui::DialogScript::clear();
    {
        // While the user reads the end box, the syllable table becomes one the server cannot
        // count (a view of a table that is gone).
        WhileTheEndBoxIsOpen box([this] {
            admin().exec("RENAME TABLE syll_bird1 TO syll_kept");
            admin().exec("CREATE VIEW syll_bird1 AS SELECT * FROM syll_kept");
            admin().exec("RENAME TABLE syll_kept TO syll_elsewhere");
        });
        click("batch_process");
        runIdle();
    }
    EXPECT_FALSE(w->running);
    // Every file was filed before the end box came.
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM file_table_bird1").toInt(), 4);
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_name) FROM syll_elsewhere").toInt(), 4);
    EXPECT_GT(admin().scalar("SELECT COUNT(*) FROM raw_bird1").toInt(), 0);
    // The run is told as complete, once; the count says it is unknown and why.
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("done within")) << shown[0].toStdString();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(w->files_processedN->text(), "4");
    EXPECT_EQ(w->files_acceptedN->text(), "4");
    EXPECT_EQ(w->RecordsNum->text(), "unknown");
    EXPECT_FALSE(w->RecordsNum->toolTip().isEmpty());
    const QString told = w->batch_log->item(w->batch_log->count() - 1)->text();
    EXPECT_TRUE(told.startsWith("The records of the syllable table syll_bird1 could not be "
                                "counted: "))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(w->RecordsNum->toolTip())) << told.toStdString();
    EXPECT_TRUE(w->RecordsNum->toolTip().contains("syll_bird1"))
        << w->RecordsNum->toolTip().toStdString();

    // With the table back, the next run's end counts it again.
    admin().exec("DROP VIEW syll_bird1");
    admin().exec("RENAME TABLE syll_elsewhere TO syll_bird1");
    w->soundList->setCurrentRow(3);
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(w->RecordsNum->text(),
              admin().scalar("SELECT COUNT(*) FROM syll_bird1").toString());
    EXPECT_TRUE(w->RecordsNum->toolTip().isEmpty());
}

TEST_F(BatchWindowTest, ARunRemovesTheScratchFilesOfKilledRunsAndKeepsThoseOfLivingOnes)
{
    // A program at work beside this one, and ids of processes that no longer run.
    QProcess other;
    other.start("sleep", {"60"});
    ASSERT_TRUE(other.waitForStarted());
    const QString living = QString::number(other.processId());
    const QString gone = "4194305";  // above any process id the kernel hands out
    const QString mine = QString::number(QCoreApplication::applicationPid());
    const QString tmp = platform::scratchDir();
    const struct {
        QString name;
        bool removed;
    } cases[] = {
        {"features_out_" + gone + "_Q1w2E3.txt", true},    // a killed run's raw-feature rows
        {"left_channel_" + gone + "_aB3xYz.wav", true},    // and its channel split
        {"features_out_" + living + "_Q1w2E3.txt", false}, // the other program's, at work
        {"features_out_" + mine + "_Zz9Yy8.txt", false},   // this program's own
        {"single_channel_k9J8h7.lvd", false},              // no process id: whose is unknown
        {"song_backup.wav", false},                        // the user's
    };
    for (const auto& c : cases) {
        QFile f(tmp + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
        f.write("rows");
    }
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    for (const auto& c : cases)
        EXPECT_NE(QFile::exists(tmp + "/" + c.name), c.removed) << c.name.toStdString();
    other.kill();
    other.waitForFinished();
}

}  // namespace


// The batch window's range, data window and advance follow the Options window when another
// window moves them while it is open, and a run takes what they show: the rows are those of a
// run where the batch window's own sliders were moved to the same places (their time stamps
// too, which the exploration window's way of reading them had taken over).
TEST_F(BatchWindowTest, ARunTakesTheAnalysisSettingsAnotherWindowMovedWhileItWasOpen)
{
    // The syllable rows of a table, every column but those naming the row or the run.
    auto syllable_rows = [this](const QString& table) {
        std::vector<QStringList> rows;
        QSqlQuery q = admin().run("SELECT * FROM " + table + " ORDER BY 1");
        const QSqlRecord r = q.record();
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < r.count(); ++c) {
                const QString name = r.fieldName(c);
                if (name == "recnum" || name == "bird_ID" || name == "serial_number")
                    continue;
                row << name + "=" + q.value(c).toString();
            }
            rows.push_back(row);
        }
        return rows;
    };
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    const int range = 3, window = 600, step = 100;
    ASSERT_EQ(w->frequency_range->value(), 2);
    const int window0 = w->data_window->value(), step0 = w->advance->value();
    ASSERT_NE(window0, window);
    ASSERT_NE(step0, step);

    // The exploration window moves them, and is closed.
    StartForm->single->click();
    QPointer<TForm1> e = Form1;
    ASSERT_TRUE(e);
    e->s1.frequency_range->setValue(range);
    e->s1.data_window->setValue(window);
    e->s1.advance->setValue(step);
    e->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete e.data();

    EXPECT_EQ(w->frequency_range->value(), range);
    EXPECT_DOUBLE_EQ(w->frequency_range_val->value(), 44100.0 / 2);
    EXPECT_EQ(w->data_window->value(), window);
    EXPECT_EQ(w->advance->value(), step);
    walkWizard("moved", 1, dir.path(), false);
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete");
    const std::vector<QStringList> moved = syllable_rows("syll_moved");
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(option->frequency_range.position(), range);
    EXPECT_FLOAT_EQ(option->frequency_range_hz, 44100.0f / 2);

    // The reference: a batch window whose own sliders are moved to the same places.
    reopen();
    w->frequency_range->setValue(2);
    w->data_window->setValue(window0);
    w->advance->setValue(step0);
    w->frequency_range->setValue(range);
    w->data_window->setValue(window);
    w->advance->setValue(step);
    walkWizard("own", 1, dir.path(), false);
    click("batch_process");
    runIdle();
    ASSERT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(syllable_rows("syll_own"), moved);
}
