// A batch that stops short of its end (the server stops while a file is filed, the user breaks
// it) selects the first file it did not store and names it; "Batch all " pressed again goes on
// from there, so every file is filed once. The batch window files on a server of the test's
// own, which the test stops dead (SIGSTOP) as a frozen server would stand. A re-segmentation of
// raw-feature tables that stops names the sound file it did not store.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/ui/radiogroup.h"
#include "support/own_server.h"
#include "support/windowfit.h"

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include <atomic>
#include <map>

namespace {

using songtest::WriteSong;

// The batch window on a server of the suite's own, with a statement timeout of 2 seconds.
class BatchResumeTest : public BatchWindowTest {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<OwnServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(server_->problem().isEmpty()) << server_->problem().toStdString();
        for (const char* name : {"VIRELLE_DB_SOCKET", "VIRELLE_DB_HOST", "VIRELLE_DB_TIMEOUT"})
            saved_[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
        qputenv("VIRELLE_DB_SOCKET", server_->server(0).socket.toLocal8Bit());
        qunsetenv("VIRELLE_DB_HOST");
        qputenv("VIRELLE_DB_TIMEOUT", "2");
        BatchWindowTest::SetUp();
    }
    void TearDown() override
    {
        server_->thaw();
        if (DataForm)
            DataForm->MyConnection1.answerLost = nullptr;
        BatchWindowTest::TearDown();
        for (const auto& [name, value] : saved_) {
            if (value.first)
                qputenv(name, value.second);
            else
                qunsetenv(name);
        }
    }

    static inline std::unique_ptr<OwnServer> server_;
    std::map<const char*, std::pair<bool, QByteArray>> saved_;
};

TEST_F(BatchResumeTest, AfterAStopTheFirstFileNotStoredIsSelectedAndARunAgainFilesEachFileOnce)
{
    struct Case {
        const char* batch;  // the batch's name: tables of its own
        int freeze_claim;   // the server stops once it has given the n-th file its index (0 never)
        int break_after;    // idle steps before the user breaks the run (0 no break)
        int resume;         // the file selected after the stop (index)
        bool warned;        // the run ends with the warning of a failed run
    };
    const Case cases[] = {
        {"first", 1, 0, 0, true},
        {"middle", 2, 0, 1, true},
        {"third", 3, 0, 2, true},
        {"last", 4, 0, 3, true},
        {"brk", 0, 2, 2, false},
        // The break waits for the second file, which the stopped server does not take.
        {"brkfrozen", 2, 2, 1, true},
    };
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names << QString("bird1_June_18_2007_10_3%1_00.wav").arg(i);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.batch);
        const QString batch = k.batch;
        QTemporaryDir dir;
        for (const QString& name : names)
            WriteSong(dir.filePath(name));
        walkWizard(batch, 0, dir.path(), false);
        ui::DialogScript::clear();
        std::atomic<int> claims{0};
        DataForm->MyConnection1.answerLost = [&](const QString& sql) {
            if (sql.startsWith(QLatin1String("SELECT GET_LOCK")) && ++claims == k.freeze_claim)
                server_->freeze();
            return false;
        };
        click("batch_process");
        if (k.break_after > 0) {
            for (int i = 0; i < k.break_after; ++i)
                ui::IdleDispatcher::instance().runOnce();
            click("breakIt");
        } else {
            runIdle();
        }
        ASSERT_FALSE(w->running);
        EXPECT_EQ(server_->frozen(), k.freeze_claim > 0);
        server_->thaw();
        DataForm->MyConnection1.answerLost = nullptr;

        // The first file not stored is selected, and the stop names it.
        const QString first_not_stored = dir.filePath(names[k.resume]);
        EXPECT_EQ(w->soundList->currentRow(), k.resume);
        const QString note = QString("The first file this run did not finish is %1 (file %2 of "
                                     "4). It is selected now, so \"Batch all\" begins with it.")
                                 .arg(first_not_stored)
                                 .arg(k.resume + 1);
        const QStringList shown = ui::DialogScript::shownTexts();
        if (k.warned) {
            ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
            EXPECT_TRUE(shown[0].startsWith("an exception has occured, could not finish the "
                                            "batch\n\n"))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains("did not answer within 2 seconds"))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains("\n\n" + note)) << shown[0].toStdString();
            EXPECT_TRUE(w->status->text().startsWith("The batch stopped: "));
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
            EXPECT_EQ(w->status->text(), "The batch is now complete");
        }
        EXPECT_EQ(w->batch_log->item(w->batch_log->count() - 1)->text(),
                  k.warned ? note : "The batch was broken off. " + note);
        // The reason and where the run stopped read whole on the progress page.
        EXPECT_TRUE(ProgressReadsWhole(w->progress, {w->skipped_files, w->batch_log}));
        EXPECT_TRUE(windowfit::ButtonsInView(w));
        // The progress page counts every file the run told of, the one that failed too.
        EXPECT_EQ(w->files_acceptedN->text(), QString::number(k.resume));
        EXPECT_EQ(w->files_processedN->text(), QString::number(k.resume + (k.warned ? 1 : 0)));
        // The review page says where the next run begins.
        EXPECT_TRUE(w->run_start->text().contains(names[k.resume]))
            << w->run_start->text().toStdString();

        // "Batch all " again, passing over the files filed (the default).
        ui::DialogScript::clear();
        EXPECT_EQ(find<RadioGroup>("filed_files")->itemIndex(), 0);
        click("batch_process");
        runIdle();
        EXPECT_EQ(w->status->text(), "The batch is now complete")
            << ui::DialogScript::shownTexts().join("\n").toStdString();
        std::map<QString, int> once, four;
        for (const QString& name : names) {
            once[name] = 1;
            four[name] = 4;
        }
        EXPECT_EQ(rowsPerFile("file_table_" + batch), once);
        EXPECT_EQ(rowsPerFile("syll_" + batch), four);
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_" + batch)[0], 4);
        reopen();
    }
}

// A re-segmentation of raw-feature tables stops on the table it was reading, and names the
// sound file whose syllables it did not store.
class RawResumeTest : public BatchWindowTest {};

TEST_F(RawResumeTest, AStoppedReSegmentationNamesTheFileItDidNotStore)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << QString("bird1_June_18_2007_10_3%1_00.wav").arg(i);
        WriteSong(dir.filePath(names.last()));
    }
    walkWizard("rawsrc", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    ASSERT_EQ(column("SELECT COUNT(*) FROM syll_rawsrc")[0], 12);
    reopen();

    // The raw-feature table of that batch, into a new syllable table.
    click("raw_to_syll");
    for (int i = 0; i < w->tables->count(); ++i)
        w->tables->item(i)->setSelected(w->tables->item(i)->text() == "raw_rawsrc");
    click("add");
    click("show_rawtosylltables");
    click("segmentation_done");
    DataForm->tableChooser = [](int) { return QStringLiteral("file_table_rawsrc"); };
    click("open_file_table");
    ui::DialogScript::answerText("again");
    click("create_syllable_table");
    click("done_rawtosyll");
    ASSERT_EQ(w->table_batch_list->count(), 1);
    const int selected_file = w->soundList->currentRow();
    // The server's answer to the second file's syllables is lost: its transaction is undone.
    int inserts = 0;
    DataForm->MyConnection1.answerLost = [&](const QString& sql) {
        return sql.startsWith(QLatin1String("INSERT INTO `syll_again`")) && ++inserts == 2;
    };
    ui::DialogScript::clear();
    click("resegment");
    runIdle();
    DataForm->MyConnection1.answerLost = nullptr;
    ASSERT_FALSE(w->running);

    const int index = admin()
                          .scalar("SELECT file_index FROM file_table_rawsrc WHERE file_name='"
                                  + names[1] + "'")
                          .toInt();
    const QString note = QString("The syllables of %1 (index %2) in the raw-feature table "
                                 "raw_rawsrc, and of the files after it, were not stored. The "
                                 "table is selected now: \"Segment data in the new table\" "
                                 "reads it again from its first row, and stores the syllables "
                                 "of the 1 file(s) before it again.")
                             .arg(names[1])
                             .arg(index);
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("an exception has occured, could not finish the batch"));
    EXPECT_TRUE(shown[0].endsWith("\n\n" + note)) << shown[0].toStdString();
    EXPECT_EQ(w->batch_log->item(w->batch_log->count() - 1)->text(), note);
    EXPECT_EQ(w->table_batch_list->currentRow(), 0);
    // The sound list of the window is not the run's: its selection stays.
    EXPECT_EQ(w->soundList->currentRow(), selected_file);
    EXPECT_EQ(rowsPerFile("syll_again"), (std::map<QString, int>{{names[0], 4}}));
}

}  // namespace
