// Two writers filing into one file table: a file's index is claimed without waiting for the
// other writer's rows, each file's rows still go in together or not at all, and a deadlock with
// another writer is tried once more before it stops the run.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "platform/paths.h"
#include "processing/filing_thread.h"
#include "processing/option.h"
#include "processing/run_adapters.h"
#include "processing/run_filer.h"
#include "song_files.h"
#include "song_filing.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

class FileClaimTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        Toption::taperBuilder = nullptr;
        block_ = std::make_unique<Toption>();
        option = block_.get();
        songtest::SetSongFilingOptions(*option);
        option->output_folder_sound[0] = home_->path() + "/out/";
        QDir().mkpath(home_->path() + "/in");
        for (const char* name : {"b1_June_18_2007_10_30_00.wav", "b1_June_18_2007_10_31_00.wav"}) {
            songs << home_->path() + "/in/" + name;
            songtest::WriteSong(songs.back());
        }
        run_ = std::make_unique<EngineRun>(engine, readers_.data(), 0);
        run_->parameters = option->Snapshot();
        ASSERT_TRUE(run_->Prepare(songs[0]).isEmpty());
        ASSERT_EQ(run_->Analyse(songs[0]).kind, EngineVerdict::Kind::Accepted);
    }
    void TearDown() override
    {
        run_.reset();
        option = nullptr;
        block_.reset();
        DbTest::TearDown();
    }
    // A filer through `gateway` into syll_b1, raw_b1 and file_table, leaving the sound files
    // where they are, as the batch does.
    std::unique_ptr<RunFiler> Filer(TDataForm& gateway)
    {
        std::unique_ptr<RunFiler> filer = songtest::SongFiler(gateway);
        filer->choices.move_sound_files = false;
        return filer;
    }
    // Files the analysed song's rows under the name of `song`.
    void File(RunFiler& filer, const QString& song)
    {
        FilerRun filing(filer, engine);
        filing.Prepare(song);
        filing.File(song, true);
    }
    // Another program's gateway on the test's database.
    std::unique_ptr<TDataForm> OtherProgram()
    {
        LoginValues login;
        login.user = testdb::user();
        login.database = dbName_;
        login.server = testdb::server();
        return std::make_unique<TDataForm>(login, QStringLiteral("the test's"));
    }
    int Count(const QString& sql) { return admin().scalar(sql).toInt(); }

    CKX_FeatureCalc engine;
    QStringList songs;

private:
    std::unique_ptr<Toption> block_;
    std::array<CWavIterator, 11> readers_;
    std::unique_ptr<EngineRun> run_;
};

TEST_F(FileClaimTest, AWriterTakesAnIndexWhileAnotherLoadsItsFrameRows)
{
    std::unique_ptr<TDataForm> other = OtherProgram();
    std::unique_ptr<RunFiler> first = Filer(*DataForm);
    std::unique_ptr<RunFiler> second = Filer(*other);
    // The other program has claimed its index and loaded its frame rows, not yet committed,
    // when this one files a whole file.
    QString inner;
    bool done = false;
    other->MyConnection1.answerLost = [&](const QString& sql) {
        if (!done && sql.startsWith(QLatin1String("LOAD DATA"))) {
            done = true;
            try {
                File(*first, songs[1]);
            } catch (const std::exception& e) {
                inner = QString::fromLocal8Bit(e.what());
            }
        }
        return false;
    };
    File(*second, songs[0]);
    ASSERT_TRUE(done);
    EXPECT_EQ(inner, QString());

    // Both files are stored whole, each under an index of its own.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM file_table"), 2);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT file_index) FROM file_table"), 2);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT file_index) FROM raw_b1"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM syll_b1"), 8);
    for (const QString& song : songs) {
        SCOPED_TRACE(song.toStdString());
        const QString name = platform::db::quoteText(QFileInfo(song).fileName());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM file_table WHERE file_name=" + name), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM raw_b1 WHERE file_index=(SELECT file_index FROM "
                        "file_table WHERE file_name=" + name + ")"),
                  Count("SELECT COUNT(*) FROM raw_b1") / 2);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM syll_b1 WHERE file_name=" + name), 4);
    }
}

TEST_F(FileClaimTest, TwoFileTablesOverOneRawTableNeverShareAnIndex)
{
    // Two batches of one name, each with a file table of its own, file into one raw-feature
    // table: the other program has taken its index and written its file row into fileb_b1,
    // its claim is over and its frame rows not yet loaded, when this program files a whole file
    // into file_table, on a connection of its own beside the analysis (the batch) or on the
    // program's own (the live windows, the exploration window). The second round files on top
    // of the first one's rows.
    std::unique_ptr<TDataForm> other = OtherProgram();
    other->file_table_name = "fileb_b1";
    other->CreateFileTable();
    int round = 0;
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside the analysis" : "on the program's connection");
        ++round;
        std::unique_ptr<RunFiler> first = Filer(*DataForm);
        std::unique_ptr<RunFiler> second = Filer(*other);
        second->choices.tables.file_table = "fileb_b1";
        QString inner;
        bool inserted = false;
        bool done = false;
        other->MyConnection1.answerLost = [&](const QString& sql) {
            if (sql.startsWith(QLatin1String("INSERT INTO `fileb_b1`")))
                inserted = true;
            if (inserted && !done && sql.startsWith(QLatin1String("DO RELEASE_LOCK"))) {
                done = true;
                try {
                    if (beside) {
                        FilingThread filing(DataForm, engine, first->choices);
                        filing.Prepare(songs[1]);
                        filing.Submit(songs[1], true);
                        filing.Collect();
                    } else {
                        File(*first, songs[1]);
                    }
                } catch (const std::exception& e) {
                    inner = QString::fromLocal8Bit(e.what());
                }
            }
            return false;
        };
        QString outer;
        try {
            File(*second, songs[0]);
        } catch (const std::exception& e) {
            outer = QString::fromLocal8Bit(e.what());
        }
        other->MyConnection1.answerLost = nullptr;
        ASSERT_TRUE(done);
        EXPECT_TRUE(inner.isEmpty()) << inner.toStdString();
        EXPECT_TRUE(outer.isEmpty()) << outer.toStdString();

        // Each file is stored whole, under an index of its own that no other file's rows hold:
        // as many indexes as file rows, each with one song's frames (the same song each time).
        const QString files = "(SELECT file_index, file_name FROM file_table UNION ALL SELECT "
                              "file_index, file_name FROM fileb_b1) AS f";
        EXPECT_EQ(Count("SELECT COUNT(*) FROM file_table"), round);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM fileb_b1"), round);
        EXPECT_EQ(Count("SELECT COUNT(DISTINCT file_index) FROM " + files), 2 * round);
        EXPECT_EQ(Count("SELECT COUNT(DISTINCT file_index) FROM raw_b1"), 2 * round);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM raw_b1 WHERE file_index NOT IN (SELECT file_index "
                        "FROM " + files + ")"),
                  0);
        const int frames = Count("SELECT COUNT(*) FROM raw_b1") / (2 * round);
        EXPECT_GT(frames, 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM (SELECT file_index FROM raw_b1 GROUP "
                                       "BY file_index HAVING COUNT(*) <> %1) AS g")
                            .arg(frames)),
                  0);
        for (const QString& song : songs)
            EXPECT_EQ(Count("SELECT COUNT(*) FROM syll_b1 WHERE file_name="
                            + platform::db::quoteText(QFileInfo(song).fileName())),
                      4 * round)
                << song.toStdString();
    }
}

TEST_F(FileClaimTest, ADeadlockIsTriedOnceMoreAndASecondOneStopsWithWhatToDo)
{
    std::unique_ptr<RunFiler> filer = Filer(*DataForm);
    const struct {
        int deadlocks;
        bool stored;
    } cases[] = {{1, true}, {2, false}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deadlocks);
        ++round;
        // The server undoes the file's transaction to end a deadlock, `deadlocks` times.
        admin().exec("DROP TRIGGER IF EXISTS file_table_deadlock");
        admin().exec(QStringLiteral(
                         "CREATE TRIGGER file_table_deadlock BEFORE INSERT ON file_table FOR EACH "
                         "ROW BEGIN SET @deadlocks%1 = IFNULL(@deadlocks%1, 0) + 1; IF "
                         "@deadlocks%1 <= %2 THEN SIGNAL SQLSTATE '40001' SET MESSAGE_TEXT = "
                         "'Deadlock found when trying to get lock; try restarting transaction', "
                         "MYSQL_ERRNO = 1213; END IF; END")
                         .arg(round)
                         .arg(c.deadlocks));
        for (const char* table : {"file_table", "raw_b1", "syll_b1"})
            admin().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        QString said;
        try {
            File(*filer, songs[0]);
        } catch (const platform::db::DbError& e) {
            said = e.message();
        }
        if (c.stored) {
            EXPECT_EQ(said, QString());
            EXPECT_EQ(Count("SELECT COUNT(*) FROM file_table"), 1);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM syll_b1"), 4);
            EXPECT_GT(Count("SELECT COUNT(*) FROM raw_b1"), 0);
        } else {
            EXPECT_TRUE(said.contains("ran twice into a deadlock")) << said.toStdString();
            EXPECT_TRUE(said.contains("nothing of the file was stored")) << said.toStdString();
            EXPECT_TRUE(said.contains("start this batch again")) << said.toStdString();
            EXPECT_EQ(Count("SELECT COUNT(*) FROM file_table"), 0);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM syll_b1"), 0);
            EXPECT_EQ(Count("SELECT COUNT(*) FROM raw_b1"), 0);
        }
        EXPECT_TRUE(QFileInfo::exists(songs[0]));
    }
}

// A deadlock at the rename that follows a move into the rescue folder: the file goes back, the
// second attempt files it where its row says, and no note is left behind.
TEST_F(FileClaimTest, ADeadlockAfterTheMoveBringsTheFileBackAndTheRetryFilesItOnce)
{
    std::unique_ptr<RunFiler> filer = songtest::SongFiler(*DataForm);
    filer->choices.move_sound_files = true;
    const QString notes = home_->path() + "/notes/";
    QDir().mkpath(notes);
    filer->choices.notes = notes + "live-";
    // A first filing shows where the song goes; a different recording then takes that name.
    const QString kept = songs[0] + ".kept";
    ASSERT_TRUE(QFile::copy(songs[0], kept));
    File(*filer, songs[0]);
    const QStringList out = QDir(home_->path() + "/out").entryList(QDir::Files);
    ASSERT_EQ(out.size(), 1);
    // Another recording holds the name in the rescue folder too, so the file is renamed there.
    for (const QString& folder : {home_->path() + "/out/", home_->path() + "/rescue/"}) {
        QDir().mkpath(folder);
        QFile taken(folder + out.front());
        ASSERT_TRUE(taken.open(QIODevice::Append));
        taken.write("another recording");
    }
    ASSERT_TRUE(QFile::rename(kept, songs[0]));
    // The server undoes the transaction once to end a deadlock, at the rename after the move.
    admin().exec("DROP TRIGGER IF EXISTS file_table_deadlock");
    admin().exec("CREATE TRIGGER file_table_deadlock BEFORE UPDATE ON file_table FOR EACH ROW "
                 "BEGIN SET @renames = IFNULL(@renames, 0) + 1; IF @renames <= 1 THEN SIGNAL "
                 "SQLSTATE '40001' SET MESSAGE_TEXT = 'Deadlock found when trying to get lock; "
                 "try restarting transaction', MYSQL_ERRNO = 1213; END IF; END");
    File(*filer, songs[0]);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM file_table"), 2);
    EXPECT_FALSE(QFileInfo::exists(songs[0]));
    // The second file row names the file where it lies now, beside the recording that took
    // its name.
    const QString named = admin()
                              .scalar("SELECT file_name FROM file_table ORDER BY file_index DESC "
                                      "LIMIT 1")
                              .toString();
    EXPECT_TRUE(QFileInfo::exists(home_->path() + "/rescue/" + named)) << named.toStdString();
    EXPECT_NE(QFileInfo(named).fileName(), out.front());
    EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
}

}  // namespace
