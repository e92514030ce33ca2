// Filing a file when the server stops answering, or when the scratch folder is full: the step
// ends in good time with a reason, nothing of the file is stored, and its sound file is where
// its rows (if any) name it.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "platform/paths.h"
#include "processing/filing_thread.h"
#include "processing/option.h"
#include "processing/run_adapters.h"
#include "processing/run_filer.h"
#include "processing/sound_output.h"
#include "song_files.h"
#include "song_filing.h"
#include "store/dataform.h"
#include "support/own_server.h"
#include "support/scratch_mount.h"
#include "support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using platform::db::quoteIdentifier;

namespace {

// The parameter block, filer and engine of a run that files into syll_b1, raw_b1 and file_table
// through `gateway`; a song of four syllables in the input folder.
class FilingRun {
public:
    FilingRun(TDataForm& gateway, const QString& home) : home_(home)
    {
        Toption::taperBuilder = nullptr;
        block_ = std::make_unique<Toption>();
        option = block_.get();
        songtest::SetSongFilingOptions(*option);
        option->output_folder_sound[0] = home + "/out/";
        filer = songtest::SongFiler(gateway);
        engine_run = std::make_unique<EngineRun>(engine, readers.data(), 0);
        engine_run->parameters = option->Snapshot();
        song = home + "/in/b1_June_18_2007_10_30_00.wav";
        QDir().mkpath(home + "/in");
        songtest::WriteSong(song);
    }
    ~FilingRun()
    {
        filer.reset();
        option = nullptr;
    }
    // Analyses the song; true when it is accepted.
    bool Analyse()
    {
        return engine_run->Prepare(song).isEmpty()
               && engine_run->Analyse(song).kind == EngineVerdict::Kind::Accepted;
    }
    // The song where it is now: in the input folder or in its output folder.
    QStringList SoundFiles() const
    {
        QStringList where;
        for (const QString& dir : {home_ + "/in", home_ + "/out"})
            for (const QString& f : QDir(dir).entryList(QDir::Files))
                where << QFileInfo(dir).fileName() + '/' + f;
        return where;
    }

    CKX_FeatureCalc engine;
    std::array<CWavIterator, 11> readers;
    std::unique_ptr<EngineRun> engine_run;
    std::unique_ptr<RunFiler> filer;
    QString song;

private:
    QString home_;
    std::unique_ptr<Toption> block_;
};

// ---------------------------------------------------------------- a frozen server

constexpr int kTimeout = 2;          // seconds
constexpr qint64 kMarginMs = 2000;   // what the step may take beyond it

class FrozenFiling : public OwnDatabaseTest {
protected:
    std::unique_ptr<TDataForm> Gateway()
    {
        LoginValues login;
        login.user = testdb::user();
        login.database = database_;
        login.server = server_->server(kTimeout);
        return std::make_unique<TDataForm>(login, QStringLiteral("the test's"));
    }
    int Count(const QString& table)
    {
        return admin_.scalar("SELECT COUNT(*) FROM " + quoteIdentifier(table)).toInt();
    }
    // The sessions of the test's database but the admin's own.
    QList<qint64> Sessions()
    {
        QList<qint64> ids;
        QSqlQuery q = admin_.run("SELECT ID FROM information_schema.PROCESSLIST WHERE DB="
                                 + platform::db::quoteText(database_)
                                 + " AND ID<>CONNECTION_ID()");
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }

};

TEST_F(FrozenFiling, TheStepEndsWithinTheTimeoutAndStoresNothingOfTheFile)
{
    const struct {
        const char* name;
        const char* after;  // the server stops once it has answered the statement that begins so
        bool stored;        // the COMMIT reached the server before it stopped
    } points[] = {
        {"the file index claimed", "SELECT GET_LOCK", false},
        {"the file row written", "INSERT INTO `file_table`", false},
        {"the rows written, the COMMIT sent", "INSERT INTO `syll_b1`", true},
    };
    for (const bool beside : {false, true}) {
        for (const auto& p : points) {
            SCOPED_TRACE(std::string(beside ? "filed beside the analysis (the batch), "
                                            : "filed in the step (the live windows), ")
                         + p.name);
            for (const char* table : {"syll_b1", "raw_b1", "file_table"})
                admin_.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
            std::unique_ptr<TDataForm> gateway = Gateway();
            FilingRun run(*gateway, home_->path());
            // The live windows move accepted files; the batch leaves them where they are.
            run.filer->choices.move_sound_files = !beside;
            ASSERT_TRUE(run.Analyse());
            // Beside the analysis, the file is filed on a connection of its own.
            const qint64 own = gateway->MyConnection1.scalar("SELECT CONNECTION_ID()").toLongLong();
            gateway->MyConnection1.answerLost = [&](const QString& sql) {
                if (sql.startsWith(QLatin1String(p.after)))
                    server_->freeze();
                return false;
            };

            QString reason;
            QElapsedTimer clock;
            clock.start();
            try {
                if (beside) {
                    FilingThread filing(gateway.get(), run.engine, run.filer->choices);
                    filing.Prepare(run.song);
                    filing.Submit(run.song, true);
                    // The window's thread waits here for the file to be filed.
                    clock.restart();
                    filing.Collect();
                } else {
                    FilerRun filer_run(*run.filer, run.engine);
                    filer_run.Prepare(run.song);
                    filer_run.File(run.song, true);
                }
                ADD_FAILURE() << "the file was filed";
            } catch (const platform::db::DbError& e) {
                reason = e.message();
            }
            const qint64 waited = clock.elapsed();
            EXPECT_TRUE(server_->frozen());
            EXPECT_LE(waited, kTimeout * 1000 + kMarginMs);
            EXPECT_TRUE(reason.contains("did not answer within 2 seconds")) << reason.toStdString();

            // Once the server goes on, it ends the session the program gave up.
            server_->thaw();
            for (const qint64 id : Sessions())
                if (!beside || id != own)
                    OwnServer::waitUntilGone(admin_, id);
            if (p.stored) {
                // Whether the COMMIT was carried out could not be told while the server did not
                // answer: the file stays where its rows name it, and they are all there.
                EXPECT_TRUE(reason.contains("could not be told")) << reason.toStdString();
                EXPECT_EQ(Count("file_table"), 1);
                EXPECT_EQ(Count("syll_b1"), 4);
                EXPECT_GT(Count("raw_b1"), 0);
                const QString name = admin_.scalar("SELECT file_name FROM file_table").toString();
                EXPECT_EQ(run.SoundFiles(), QStringList{(beside ? "in/" : "out/") + name});
            } else {
                EXPECT_TRUE(reason.contains("rolled back")) << reason.toStdString();
                EXPECT_EQ(Count("file_table"), 0);
                EXPECT_EQ(Count("syll_b1"), 0);
                EXPECT_EQ(Count("raw_b1"), 0);
                EXPECT_EQ(run.SoundFiles(), QStringList{"in/" + QFileInfo(run.song).fileName()});
            }
            EXPECT_TRUE(QDir(platform::scratchDir()).entryList(QDir::Files).isEmpty());
            QDir(home_->path() + "/out").removeRecursively();
        }
    }
}

// ---------------------------------------------------------------- a full scratch folder

class FullScratch : public DbTest {};

TEST_F(FullScratch, TheRawFeatureRowsCannotBeWrittenAndTheReasonIsNamed)
{
    ScratchMount full(16);
    if (full.path().isEmpty())
        GTEST_SKIP() << "this machine does not allow a file system of the test's own";
    gateway();
    FilingRun run(*DataForm, home_->path());
    run.filer->choices.move_sound_files = true;
    ASSERT_TRUE(run.Analyse());
    // The data root's scratch folder is the small file system, filled by the rows.
    const QString scratch = home_->path() + "/tmp";
    QDir(scratch).removeRecursively();
    ASSERT_TRUE(QFile::link(full.path(), scratch));

    FilerRun filer_run(*run.filer, run.engine);
    filer_run.Prepare(run.song);
    try {
        filer_run.File(run.song, true);
        ADD_FAILURE() << "the file was filed";
    } catch (const std::exception& e) {
        const QString said = QString::fromLocal8Bit(e.what());
        EXPECT_TRUE(said.startsWith("Cannot write the raw-feature rows to " + scratch + "/"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(": No space left on device")) << said.toStdString();
    }
    // Nothing of the file is stored, its sound file is where it was, no scratch file is left.
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM file_table").toInt(), 0);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM raw_b1").toInt(), 0);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM syll_b1").toInt(), 0);
    EXPECT_EQ(run.SoundFiles(), QStringList{"in/" + QFileInfo(run.song).fileName()});
    EXPECT_TRUE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
