// Two batch processes on two folders filing into one server's tables at once, as a lab runs
// batches of several folders in parallel processes or on several machines.
#include "batch_fixture.h"
#include "song_files.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr char kFolderVariable[] = "VIRELLE_TEST_BATCH_FOLDER";
constexpr char kDatabaseVariable[] = "VIRELLE_TEST_BATCH_DATABASE";
// The file table the batch makes with "New file  table" (none: the batch's own).
constexpr char kFileTableVariable[] = "VIRELLE_TEST_BATCH_FILE_TABLE";

// One batch process: a program of its own (this test program started again) whose login names
// the database of the test that started it.
class BatchProcess : public BatchWindowTest {
protected:
    void BeforeOpening() override
    {
        // The window opens on the database its login names.
        testdb::writeProperties(home_->path(), qEnvironmentVariable(kDatabaseVariable));
    }
};

TEST_F(BatchProcess, DISABLED_FilesItsFolder)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    walkWizard("bird1", 0, folder, false);
    const QString file_table = qEnvironmentVariable(kFileTableVariable);
    if (!file_table.isEmpty()) {
        // Back on the output page, a new file table of its own.
        choosePage(w->output);
        ui::DialogScript::answerText(file_table);
        click("new_file_tableB");
        ASSERT_EQ(w->file_table_name1->text(), file_table);
        click("to_review");
    }
    click("batch_process");
    runIdle(10000);
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_TRUE(w->tally.skipped.isEmpty());
}

using BatchProcesses = DbTest;

TEST_F(BatchProcesses, TwoProcessesOnTwoFoldersFileEveryRowIntoOneTableWithIndexesOfTheirOwn)
{
    // The program's tables, as its first start makes them.
    gateway();
    constexpr int kFilesEach = 4;
    const struct {
        const char* what;
        QString second_file_table;  // the second process's file table ("": the batch's own)
    } cases[] = {
        {"one file table", ""},
        // Two batches of one name, one with a file table of its own: both file into raw_bird1.
        {"two file tables", "fileb_bird1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"file_table_bird1", "fileb_bird1", "raw_bird1", "syll_bird1"})
            admin().exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
        QTemporaryDir folders[2];
        std::set<QString> names;
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < kFilesEach; ++i) {
                const QString name =
                    QStringLiteral("bird1_June_%1_2007_10_3%2_00.wav").arg(18 + p).arg(i);
                songtest::WriteSong(folders[p].filePath(name));
                names.insert(name);
            }
        QProcess processes[2];
        for (int p = 0; p < 2; ++p) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kFolderVariable, folders[p].path());
            env.insert(kDatabaseVariable, dbName_);
            if (p == 1 && !c.second_file_table.isEmpty())
                env.insert(kFileTableVariable, c.second_file_table);
            processes[p].setProcessEnvironment(env);
            processes[p].setProcessChannelMode(QProcess::MergedChannels);
            processes[p].start(QCoreApplication::applicationFilePath(),
                               {"--gtest_filter=BatchProcess.DISABLED_FilesItsFolder",
                                "--gtest_also_run_disabled_tests"});
        }
        for (QProcess& process : processes) {
            ASSERT_TRUE(process.waitForFinished(300000));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        }

        // Every file once in the file tables, each with an index of its own, 0 .. 7.
        const QString file_rows =
            c.second_file_table.isEmpty()
                ? QStringLiteral("SELECT file_index, file_name FROM file_table_bird1")
                : QStringLiteral("SELECT file_index, file_name FROM file_table_bird1 UNION ALL "
                                 "SELECT file_index, file_name FROM ")
                      + c.second_file_table;
        std::map<int, QString> file_of;
        std::set<QString> filed;
        QSqlQuery q = admin().run(file_rows);
        int rows = 0;
        while (q.next()) {
            ++rows;
            file_of[q.value(0).toInt()] = q.value(1).toString();
            filed.insert(q.value(1).toString());
        }
        EXPECT_EQ(rows, 2 * kFilesEach);
        EXPECT_EQ(filed, names);
        ASSERT_EQ(file_of.size(), static_cast<size_t>(2 * kFilesEach));
        EXPECT_EQ(file_of.begin()->first, 0);
        EXPECT_EQ(file_of.rbegin()->first, 2 * kFilesEach - 1);
        // Each file's frames under its own index, one frame row per time, none under an index
        // that names no file: the rows of every index are one recording's, all of them.
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_bird1")[0], 2 * kFilesEach);
        EXPECT_EQ(column("SELECT COUNT(*) FROM raw_bird1 WHERE file_index NOT IN (SELECT "
                         "file_index FROM (" + file_rows + ") AS f)")[0],
                  0);
        EXPECT_EQ(column("SELECT COUNT(*) FROM (SELECT file_index, time FROM raw_bird1 GROUP BY "
                         "file_index, time HAVING COUNT(*) > 1) AS twice")[0],
                  0);
        const std::vector<int> frames =
            column("SELECT COUNT(*) FROM raw_bird1 GROUP BY file_index");
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(static_cast<size_t>(std::count(frames.begin(), frames.end(), frames.front())),
                  frames.size())
            << "the same song, as many frames under each index";
        // Each song's four syllables, naming its file.
        EXPECT_EQ(column("SELECT COUNT(*) FROM syll_bird1")[0], 4 * 2 * kFilesEach);
        QSqlQuery s = admin().run("SELECT file_name, COUNT(*) FROM syll_bird1 GROUP BY file_name");
        std::set<QString> with_syllables;
        while (s.next()) {
            with_syllables.insert(s.value(0).toString());
            EXPECT_EQ(s.value(1).toInt(), 4) << s.value(0).toString().toStdString();
        }
        EXPECT_EQ(with_syllables, names);
    }
}

}  // namespace
