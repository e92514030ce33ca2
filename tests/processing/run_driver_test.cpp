// The run driver: what it reports of each file and of the run, with a stand-in engine and filer;
// its walk over folders; and, with the real engine and filer, a database that goes away while a
// file is filed and a file not accepted before one that is.
#include "processing/option.h"
#include "processing/sound_output.h"
#include "store/dataform.h"
#include "processing/filing_thread.h"
#include "processing/run_adapters.h"
#include "processing/run_driver.h"
#include "song_files.h"
#include "song_filing.h"
#include "support/testdb.h"

#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>

namespace {

// ---------------------------------------------------------------- stand-ins

// What a stand-in does with one file.
struct Script {
    QString no_time_stamp;  // Prepare's answer ("" takes the file)
    EngineVerdict verdict{EngineVerdict::Kind::Accepted, {}, 1.0};
    enum class Filing { Files, Refuses, Fails, Rescues, Halts } filing = Filing::Files;
    RejectedFiling::Fate fate = RejectedFiling::Fate::Stays;
};

// Everything a run asked of the stand-ins and told the sink, in order.
struct Journal {
    QStringList events;
    std::vector<RunOutcome> outcomes;
    std::vector<RunEnd> ends;
};

class FakeEngine : public RunEngine {
public:
    FakeEngine(const std::map<QString, Script>& scripts, Journal& journal)
        : scripts_(scripts), journal_(journal)
    {
    }
    QString Prepare(const QString& path) override
    {
        journal_.events << "prepare " + name(path);
        return script(path).no_time_stamp;
    }
    EngineVerdict Analyse(const QString& path) override
    {
        journal_.events << "analyse " + name(path);
        return script(path).verdict;
    }
    Script script(const QString& path) const
    {
        const auto it = scripts_.find(name(path));
        return it == scripts_.end() ? Script{} : it->second;
    }
    static QString name(const QString& path) { return QFileInfo(path).fileName(); }

private:
    std::map<QString, Script> scripts_;
    Journal& journal_;
};

class FakeFiling : public RunFiling {
public:
    FakeFiling(const FakeEngine& engine, Journal& journal, bool overlaps = false, int depth = 1)
        : engine_(engine), journal_(journal), overlaps_(overlaps), depth_(depth)
    {
    }
    // Beside the analysis: a file handed over is filed when it is collected, at most `depth`
    // files are handed over at once.
    bool Overlaps() const override { return overlaps_; }
    int Depth() const override { return depth_; }
    void Submit(const QString& path, bool accepted) override
    {
        journal_.events << "hand over " + FakeEngine::name(path);
        EXPECT_LT(static_cast<int>(handed_.size()), depth_) << "no room for " << path.toStdString();
        handed_.push_back({path, accepted});
    }
    FilingReport Collect() override
    {
        EXPECT_FALSE(handed_.empty());
        const auto [path, accepted] = handed_.front();
        handed_.pop_front();
        return File(path, accepted);
    }
    void Abandon() override
    {
        for (const auto& h : handed_)
            journal_.events << "let go " + FakeEngine::name(h.first);
        handed_.clear();
    }
    void Prepare(const QString& path) override
    {
        journal_.events << "tables " + FakeEngine::name(path);
    }
    FilingReport File(const QString& path, bool accepted) override
    {
        const QString name = FakeEngine::name(path);
        journal_.events
            << QStringLiteral("file %1 %2").arg(name, accepted ? "accepted" : "rejected");
        const Script s = engine_.script(path);
        FilingReport r;
        switch (s.filing) {
            case Script::Filing::Refuses:
                throw RowsRefused(QStringLiteral("The file name \"%1\" is too long.").arg(name));
            case Script::Filing::Fails:
                throw platform::db::DbError(QStringLiteral("MySQL server has gone away"), 2006);
            case Script::Filing::Rescues:
                r.misfiled.push_back({path, "/rescue/" + name, "/out/" + name + " exists already"});
                break;
            case Script::Filing::Halts:
                halt_ = QStringLiteral("problems saving sound files");
                break;
            case Script::Filing::Files:
                break;
        }
        r.fate = accepted ? RejectedFiling::Fate::Stays : s.fate;
        r.frames_saved = accepted ? 100 : 0;
        r.syllables_saved = accepted ? 4 : 0;
        return r;
    }
    QString HaltReason() const override { return halt_; }

private:
    const FakeEngine& engine_;
    Journal& journal_;
    bool overlaps_ = false;
    int depth_ = 1;
    std::deque<std::pair<QString, bool>> handed_;
    QString halt_;
};

class RecordingSink : public RunOutcomeSink {
public:
    explicit RecordingSink(Journal& journal) : journal_(journal) {}
    void FolderEntered(int folder, const QString& path, const QStringList& files) override
    {
        journal_.events << QStringLiteral("folder %1 %2 (%3 files)")
                               .arg(folder)
                               .arg(QFileInfo(path).fileName())
                               .arg(files.size());
    }
    void FileStarted(int index, const QString& path) override
    {
        journal_.events << QStringLiteral("start %1 %2").arg(index).arg(FakeEngine::name(path));
    }
    void FileDone(const RunOutcome& outcome) override { journal_.outcomes.push_back(outcome); }
    void RunEnded(const RunEnd& end) override { journal_.ends.push_back(end); }

private:
    Journal& journal_;
};

using Kind = RunOutcome::Kind;
using Skip = RunOutcome::Skip;
using Why = RunEnd::Why;

EngineVerdict Verdict(EngineVerdict::Kind kind, const QString& reason = {})
{
    return {kind, reason, 1.0};
}

// Runs the driver over the files of a list, one step after the other, until it ends.
void RunAll(RunDriver& driver, const QStringList& files)
{
    RunFiles f;
    f.files = files;
    driver.Start(f);
    for (int i = 0; i < 100 && driver.Step(); ++i) {
    }
}

// ---------------------------------------------------------------- one file, every outcome

TEST(RunDriver, EachFilesOutcomeAndWhetherTheRunGoesOn)
{
    using V = EngineVerdict::Kind;
    using F = Script::Filing;
    struct Case {
        const char* what;
        Script script;
        Kind kind;
        Skip skip;
        const char* reason;    // part of the outcome's reason ("" none)
        bool filed;            // the filer was asked to file it
        bool goes_on;          // the next file is taken
        Why end;
    } cases[] = {
        {"accepted", {{}, Verdict(V::Accepted), F::Files, {}}, Kind::Accepted, Skip::None, "",
         true, true, Why::Completed},
        {"rejected and deleted",
         {{}, Verdict(V::Rejected), F::Files, RejectedFiling::Fate::Deleted}, Kind::Rejected,
         Skip::None, "", true, true, Why::Completed},
        {"unreadable", {{}, Verdict(V::Unreadable, "not a wave file"), F::Files, {}},
         Kind::Skipped, Skip::Unreadable, "not a wave file", false, true, Why::Completed},
        {"too short", {{}, Verdict(V::TooShort, "too short to be analysed"), F::Files, {}},
         Kind::Skipped, Skip::TooShort, "too short", false, true, Why::Completed},
        {"no recording time", {"no date in the name", Verdict(V::Accepted), F::Files, {}},
         Kind::Skipped, Skip::TimeStamp, "no date in the name", false, true, Why::Completed},
        {"rows refused", {{}, Verdict(V::Accepted), F::Refuses, {}}, Kind::Skipped,
         Skip::Refused, "too long", true, true, Why::Completed},
        {"name taken: rescued", {{}, Verdict(V::Rejected), F::Rescues, {}}, Kind::Rescued,
         Skip::None, "exists already", true, true, Why::Completed},
        {"server gone mid-file", {{}, Verdict(V::Accepted), F::Fails, {}}, Kind::DatabaseFailed,
         Skip::None, "MySQL server has gone away", true, false, Why::DatabaseFailed},
        {"output stage halts", {{}, Verdict(V::Accepted), F::Halts, {}}, Kind::Accepted,
         Skip::None, "", true, false, Why::Halted},
    };
    // Filed in step, and beside the analysis of the next file with one or two files handed
    // over at once.
    for (const int depth : {0, 1, 2})
    for (const Case& c : cases) {
        const bool overlaps = depth > 0;
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(overlaps ? "filed beside the analysis" : "filed in step");
        SCOPED_TRACE(depth);
        Journal journal;
        FakeEngine engine({{"a.wav", c.script}}, journal);
        FakeFiling filing(engine, journal, overlaps, std::max(depth, 1));
        RecordingSink sink(journal);
        RunDriver driver(engine, filing, sink);
        RunAll(driver, {"/in/a.wav", "/in/b.wav"});
        EXPECT_FALSE(driver.Running());

        ASSERT_GE(journal.outcomes.size(), 1u);
        const RunOutcome& o = journal.outcomes[0];
        EXPECT_EQ(o.file, "/in/a.wav");
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.skip, c.skip);
        EXPECT_TRUE(o.reason.contains(QLatin1String(c.reason))) << o.reason.toStdString();
        EXPECT_EQ(journal.events.contains(QStringLiteral("file a.wav accepted"))
                      || journal.events.contains(QStringLiteral("file a.wav rejected")),
                  c.filed);
        // A file that is not read is not analysed.
        EXPECT_EQ(journal.events.contains(QStringLiteral("analyse a.wav")),
                  c.skip != Skip::TimeStamp);
        // The next file is taken, or the run ends with this one. Beside the analysis, the next
        // file is read before this one's filing ends; it is then left as it is.
        if (!overlaps) {
            EXPECT_EQ(journal.events.contains(QStringLiteral("start 1 b.wav")), c.goes_on);
        }
        EXPECT_EQ(journal.events.contains(QStringLiteral("file b.wav accepted")), c.goes_on);
        EXPECT_EQ(journal.outcomes.size(), c.goes_on ? 2u : 1u);
        if (overlaps && c.filed) {
            // a is handed over after its analysis and collected after b's.
            const qsizetype handed = journal.events.indexOf(QStringLiteral("hand over a.wav"));
            ASSERT_GE(handed, 0);
            EXPECT_LT(handed, journal.events.indexOf(QStringLiteral("analyse b.wav")));
            EXPECT_GT(journal.events.indexOf(QStringLiteral("file a.wav accepted"))
                          + journal.events.indexOf(QStringLiteral("file a.wav rejected")) + 1,
                      journal.events.indexOf(QStringLiteral("analyse b.wav")));
        }
        ASSERT_EQ(journal.ends.size(), 1u);
        EXPECT_EQ(journal.ends[0].why, c.end);
        if (c.end != Why::Completed) {
            EXPECT_FALSE(journal.ends[0].reason.isEmpty());
        }
    }
}

TEST(RunDriver, OutcomesCarryWhatTheFilerDid)
{
    Journal journal;
    Script rescued;
    rescued.verdict = Verdict(EngineVerdict::Kind::Accepted);
    rescued.filing = Script::Filing::Rescues;
    FakeEngine engine({{"a.wav", Script{}}, {"r.wav", rescued}}, journal);
    FakeFiling filing(engine, journal);
    RecordingSink sink(journal);
    RunDriver driver(engine, filing, sink);
    RunAll(driver, {"/in/a.wav", "/in/r.wav"});
    ASSERT_EQ(journal.outcomes.size(), 2u);
    EXPECT_EQ(journal.outcomes[0].kind, Kind::Accepted);
    EXPECT_TRUE(journal.outcomes[0].accepted);
    EXPECT_EQ(journal.outcomes[0].frames_saved, 100);
    EXPECT_EQ(journal.outcomes[0].syllables_saved, 4);
    EXPECT_DOUBLE_EQ(journal.outcomes[0].sound_seconds, 1.0);
    // A move that missed its target: where the file is now, and why.
    const RunOutcome& r = journal.outcomes[1];
    EXPECT_EQ(r.kind, Kind::Rescued);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.new_path, "/rescue/r.wav");
    EXPECT_EQ(r.reason, "/out/r.wav exists already");
    ASSERT_EQ(r.misfiled.size(), 1u);
    EXPECT_EQ(r.misfiled[0].file, "/in/r.wav");
    // The order of the work on each file.
    EXPECT_EQ(journal.events.mid(0, 5), QStringList({"start 0 a.wav", "prepare a.wav",
                                                     "tables a.wav", "analyse a.wav",
                                                     "file a.wav accepted"}));
}

TEST(RunDriver, NamedFilesAreTakenOneByOneAsStepsTakeThemUntilTheRunEnds)
{
    Journal journal;
    Script fails;
    fails.filing = Script::Filing::Fails;
    FakeEngine engine({{"bad.wav", fails}}, journal);
    FakeFiling filing(engine, journal);
    RecordingSink sink(journal);
    RunDriver driver(engine, filing, sink);
    // Not running: nothing is taken.
    EXPECT_FALSE(driver.TakeNamedFile("/in/a.wav"));
    EXPECT_TRUE(journal.events.isEmpty());

    driver.Start(RunFiles{});
    EXPECT_TRUE(driver.TakeNamedFile("/in/a.wav"));
    EXPECT_TRUE(driver.TakeNamedFile("/in/b.wav"));
    // Named files go through every step of a file, and the run's own list is left as it is.
    EXPECT_EQ(journal.events.mid(0, 5), QStringList({"start -1 a.wav", "prepare a.wav",
                                                     "tables a.wav", "analyse a.wav",
                                                     "file a.wav accepted"}));
    EXPECT_TRUE(driver.Files().isEmpty());
    ASSERT_EQ(journal.outcomes.size(), 2u);
    EXPECT_TRUE(journal.ends.empty());
    // A database failure ends the run; later names are not taken.
    EXPECT_FALSE(driver.TakeNamedFile("/in/bad.wav"));
    ASSERT_EQ(journal.ends.size(), 1u);
    EXPECT_EQ(journal.ends[0].why, Why::DatabaseFailed);
    EXPECT_FALSE(driver.TakeNamedFile("/in/c.wav"));
    EXPECT_EQ(journal.outcomes.size(), 3u);
}

TEST(RunDriver, ABreakEndsTheRunBetweenTwoFilesAndTheRunStartsAtTheChosenFile)
{
    Journal journal;
    FakeEngine engine({}, journal);
    FakeFiling filing(engine, journal);
    RecordingSink sink(journal);
    RunDriver driver(engine, filing, sink);
    RunFiles files;
    files.files = {"/in/a.wav", "/in/b.wav", "/in/c.wav", "/in/d.wav"};
    files.first = 1;
    driver.Start(files);
    EXPECT_TRUE(driver.Step());
    EXPECT_EQ(driver.FileIndex(), 1);
    EXPECT_TRUE(driver.Step());
    driver.Stop();
    EXPECT_FALSE(driver.Step());
    EXPECT_EQ(journal.outcomes.size(), 2u);
    EXPECT_EQ(journal.outcomes[1].file, "/in/c.wav");
    // A break is the caller's own: no end is reported.
    EXPECT_TRUE(journal.ends.empty());

    // An empty list ends at the first step.
    Journal none;
    FakeEngine idle({}, none);
    FakeFiling quiet(idle, none);
    RecordingSink told(none);
    RunDriver empty(idle, quiet, told);
    empty.Start(RunFiles{});
    EXPECT_FALSE(empty.Step());
    ASSERT_EQ(none.ends.size(), 1u);
    EXPECT_EQ(none.ends[0].why, Why::Completed);
    EXPECT_TRUE(none.outcomes.empty());
}

TEST(RunDriver, ABreakBesideTheAnalysisWaitsForTheFileBeingFiledAndTellsIt)
{
    Journal journal;
    FakeEngine engine({}, journal);
    FakeFiling filing(engine, journal, true);
    RecordingSink sink(journal);
    RunDriver driver(engine, filing, sink);
    RunFiles files;
    files.files = {"/in/a.wav", "/in/b.wav", "/in/c.wav"};
    driver.Start(files);
    EXPECT_TRUE(driver.Step());
    EXPECT_TRUE(driver.Step());
    // a is told; b is being filed.
    ASSERT_EQ(journal.outcomes.size(), 1u);
    driver.Stop();
    ASSERT_EQ(journal.outcomes.size(), 2u);
    EXPECT_EQ(journal.outcomes[1].file, "/in/b.wav");
    EXPECT_EQ(journal.outcomes[1].kind, Kind::Accepted);
    EXPECT_FALSE(driver.Step());
    EXPECT_FALSE(journal.events.contains(QStringLiteral("start 2 c.wav")));
    EXPECT_TRUE(journal.ends.empty());
}

TEST(RunDriver, TwoFilesHandedOverAtOnceAreToldInFileOrder)
{
    using V = EngineVerdict::Kind;
    auto names = [](const Journal& j) {
        QStringList n;
        for (const RunOutcome& o : j.outcomes)
            n << FakeEngine::name(o.file);
        return n;
    };
    {
        // A file that is not handed over (unreadable) waits for the two handed over before it.
        Journal journal;
        Script unreadable;
        unreadable.verdict = Verdict(V::Unreadable, "not a wave file");
        FakeEngine engine({{"c.wav", unreadable}}, journal);
        FakeFiling filing(engine, journal, true, 2);
        RecordingSink sink(journal);
        RunDriver driver(engine, filing, sink);
        RunAll(driver, {"/in/a.wav", "/in/b.wav", "/in/c.wav", "/in/d.wav", "/in/e.wav"});
        EXPECT_EQ(names(journal), QStringList({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}));
        EXPECT_EQ(journal.outcomes[2].kind, Kind::Skipped);
        // b is handed over before a is filed.
        EXPECT_LT(journal.events.indexOf("hand over b.wav"),
                  journal.events.indexOf("file a.wav accepted"));
        ASSERT_EQ(journal.ends.size(), 1u);
        EXPECT_EQ(journal.ends[0].why, Why::Completed);
    }
    {
        // The server goes away while b is filed: c, handed over meanwhile, is let go unfiled and
        // d, analysed meanwhile, is never handed over.
        Journal journal;
        Script fails;
        fails.verdict = Verdict(V::Accepted);
        fails.filing = Script::Filing::Fails;
        FakeEngine engine({{"b.wav", fails}}, journal);
        FakeFiling filing(engine, journal, true, 2);
        RecordingSink sink(journal);
        RunDriver driver(engine, filing, sink);
        RunAll(driver, {"/in/a.wav", "/in/b.wav", "/in/c.wav", "/in/d.wav", "/in/e.wav"});
        EXPECT_EQ(names(journal), QStringList({"a.wav", "b.wav"}));
        EXPECT_EQ(journal.outcomes[1].kind, Kind::DatabaseFailed);
        EXPECT_TRUE(journal.events.contains("let go c.wav"));
        EXPECT_FALSE(journal.events.contains("file c.wav accepted"));
        EXPECT_FALSE(journal.events.contains("hand over d.wav"));
        EXPECT_FALSE(journal.events.contains("analyse e.wav"));
        ASSERT_EQ(journal.ends.size(), 1u);
        EXPECT_EQ(journal.ends[0].why, Why::DatabaseFailed);
    }
}

TEST(RunDriver, SubfoldersOneAfterTheOtherFromTheChosenFile)
{
    QTemporaryDir root;
    QDir d(root.path());
    for (const char* sub : {"day1", "day2", "empty", "day3"})
        d.mkdir(sub);
    for (const char* f : {"day1/a.wav", "day1/b.wav", "day2/c.WAV", "day2/notes.txt",
                          "day3/e.wav", "day3/d.wav"})
        songtest::Write(d.filePath(f), "x");
    Journal journal;
    FakeEngine engine({}, journal);
    FakeFiling filing(engine, journal);
    RecordingSink sink(journal);
    RunDriver driver(engine, filing, sink);
    RunFiles files;
    files.folders = {d.filePath("day1"), d.filePath("day2"), d.filePath("empty"),
                     d.filePath("day3")};
    files.folder = 0;
    files.files = RunDriver::ListFolder(files.folders[0], files.name_filters);
    files.first = 1;
    files.all_folders = true;
    driver.Start(files);
    int steps = 0;
    while (driver.Step())
        ++steps;
    QStringList started;
    for (const QString& e : journal.events)
        if (e.startsWith("start") || e.startsWith("folder"))
            started << e;
    // The sound files of each folder by name, in any letter case; a folder without any is
    // passed over in a step of its own.
    EXPECT_EQ(started, QStringList({"start 1 b.wav", "folder 1 day2 (1 files)", "start 0 c.WAV",
                                    "folder 2 empty (0 files)", "folder 3 day3 (2 files)",
                                    "start 0 d.wav", "start 1 e.wav"}));
    ASSERT_EQ(journal.ends.size(), 1u);
    EXPECT_EQ(steps, 7);

    // Without the subfolders, the run ends with the first folder's files.
    Journal one;
    FakeEngine engine1({}, one);
    FakeFiling filing1(engine1, one);
    RecordingSink sink1(one);
    RunDriver first_only(engine1, filing1, sink1);
    files.all_folders = false;
    files.first = 0;
    first_only.Start(files);
    while (first_only.Step()) {
    }
    EXPECT_EQ(one.outcomes.size(), 2u);
}

// ---------------------------------------------------------------- the real engine and filer

class RealRun : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        Toption::taperBuilder = nullptr;
        block = std::make_unique<Toption>();
        option = block.get();
        songtest::SetSongFilingOptions(*option);
        filer = songtest::SongFiler(*DataForm);
        QDir().mkpath(in());
    }
    void TearDown() override
    {
        filer.reset();
        option = nullptr;
        block.reset();
        DbTest::TearDown();
    }
    QString in() const { return home_->path() + "/in"; }
    int count(const QString& table)
    {
        return admin()
            .scalar("SELECT COUNT(*) FROM " + platform::db::quoteIdentifier(table))
            .toInt();
    }

    std::unique_ptr<Toption> block;
    std::unique_ptr<RunFiler> filer;
    CKX_FeatureCalc engine;
    std::array<CWavIterator, 11> readers;
};

// Closes the gateway's connection when the run takes a file: the server is gone by the time the
// file is filed.
class ServerGoesAway : public RecordingSink {
public:
    ServerGoesAway(Journal& journal, TDataForm& gateway) : RecordingSink(journal), gateway_(gateway)
    {
    }
    void FileStarted(int index, const QString& path) override
    {
        RecordingSink::FileStarted(index, path);
        gateway_.MyConnection1.close();
    }

private:
    TDataForm& gateway_;
};

TEST_F(RealRun, AServerGoneMidFileLeavesTheFileUntouchedAndSaysWhy)
{
    const QString song = in() + "/b1_June_18_2007_10_30_00.wav";
    songtest::WriteSong(song);
    const QByteArray before = [&] {
        QFile f(song);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Accepted files would go to their output folder.
    filer->choices.move_sound_files = true;
    option->output_folder_sound[0] = home_->path() + "/out/";

    Journal journal;
    EngineRun engine_run(engine, readers.data(), 0);
    engine_run.parameters = option->Snapshot();
    FilerRun filer_run(*filer, engine);
    ServerGoesAway sink(journal, *DataForm);
    RunDriver driver(engine_run, filer_run, sink);
    RunAll(driver, {song});

    ASSERT_EQ(journal.outcomes.size(), 1u);
    const RunOutcome& o = journal.outcomes[0];
    EXPECT_EQ(o.kind, Kind::DatabaseFailed);
    EXPECT_TRUE(o.accepted);
    EXPECT_FALSE(o.reason.isEmpty());
    ASSERT_EQ(journal.ends.size(), 1u);
    EXPECT_EQ(journal.ends[0].why, Why::DatabaseFailed);
    EXPECT_EQ(journal.ends[0].reason, o.reason);

    // The sound file is where it was, as it was; nothing of it is stored.
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QDir(home_->path() + "/out").exists()
                 && !QDir(home_->path() + "/out").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(count("syll_b1"), 0);
    EXPECT_EQ(count("raw_b1"), 0);
    EXPECT_EQ(count("file_table"), 0);
    DataForm->MyConnection1.open(testdb::user(), "", dbName_, testdb::server());
}

TEST_F(RealRun, AServerGoneWhileTheFilerFilesBesideTheAnalysisStoresNothingOfThatFile)
{
    QStringList songs;
    for (int i = 0; i < 3; ++i) {
        songs << in() + QStringLiteral("/b1_June_18_2007_10_3%1_00.wav").arg(i);
        songtest::WriteSong(songs.back());
    }
    // The connection breaks while the second file's frame rows are loaded: the filer's own
    // connection takes the gateway's test hook.
    std::atomic<int> loads = 0;
    DataForm->MyConnection1.answerLost = [&loads](const QString& sql) {
        return sql.startsWith(QLatin1String("LOAD DATA")) && ++loads == 2;
    };
    Journal journal;
    EngineRun engine_run(engine, readers.data(), 0);
    engine_run.parameters = option->Snapshot();
    {
        FilingThread filing(DataForm, engine, filer->choices);
        RecordingSink sink(journal);
        RunDriver driver(engine_run, filing, sink);
        RunAll(driver, songs);
    }
    DataForm->MyConnection1.answerLost = nullptr;

    ASSERT_EQ(journal.outcomes.size(), 2u);
    EXPECT_EQ(journal.outcomes[0].kind, Kind::Accepted);
    EXPECT_EQ(journal.outcomes[0].syllables_saved, 4);
    EXPECT_GT(journal.outcomes[0].frames_saved, 0);
    EXPECT_EQ(journal.outcomes[1].file, songs[1]);
    EXPECT_EQ(journal.outcomes[1].kind, Kind::DatabaseFailed);
    EXPECT_TRUE(journal.outcomes[1].reason.contains("rolled the transaction back"))
        << journal.outcomes[1].reason.toStdString();
    ASSERT_EQ(journal.ends.size(), 1u);
    EXPECT_EQ(journal.ends[0].why, Why::DatabaseFailed);
    // The first file's rows alone; every sound file where it was.
    EXPECT_EQ(count("file_table"), 1);
    EXPECT_EQ(admin().scalar("SELECT file_name FROM file_table").toString(),
              "b1_June_18_2007_10_30_00.wav");
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_index) FROM raw_b1").toInt(), 1);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM raw_b1").toInt(),
              journal.outcomes[0].frames_saved);
    EXPECT_EQ(count("syll_b1"), 4);
    for (const QString& song : songs)
        EXPECT_TRUE(QFileInfo::exists(song)) << song.toStdString();
}

TEST_F(RealRun, TheFilerBesideTheAnalysisTakesTwoFilesAndHoldsTheOneAfterARejectedFile)
{
    const std::vector<songtest::Syllable> four = songtest::FourSyllables();
    const QString rejected = in() + "/b1_June_18_2007_10_30_00.wav";
    const QString a = in() + "/b1_June_18_2007_10_31_00.wav";
    const QString b = in() + "/b1_June_18_2007_10_32_00.wav";
    songtest::WriteSong(rejected, {four[0], four[1]});
    songtest::WriteSong(a);
    songtest::WriteSong(b);
    EngineRun engine_run(engine, readers.data(), 0);
    engine_run.parameters = option->Snapshot();
    FilingThread filing(DataForm, engine, filer->choices);
    auto hand_over = [&](const QString& path) {
        ASSERT_TRUE(engine_run.Prepare(path).isEmpty());
        filing.Prepare(path);
        const EngineVerdict v = engine_run.Analyse(path);
        filing.Submit(path, v.kind == EngineVerdict::Kind::Accepted);
    };
    auto settled = [&](int files) {
        // The thread commits on its own connection: wait until the rows are seen.
        for (int i = 0; i < 200 && count("file_table") < files; ++i)
            QThread::msleep(10);
        return count("file_table");
    };

    // Two accepted files at once: both are filed, each from its own copy of the results, in
    // their order.
    hand_over(a);
    hand_over(b);
    EXPECT_THROW(filing.Submit(b, true), std::logic_error);  // no room for a third
    const FilingReport first = filing.Collect();
    const FilingReport second = filing.Collect();
    EXPECT_EQ(first.syllables_saved, 4);
    EXPECT_EQ(second.syllables_saved, 4);
    EXPECT_EQ(settled(2), 2);
    platform::db::Query q(admin());
    q.open("SELECT file_name, file_index FROM file_table ORDER BY file_index");
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field(0).asString(), QFileInfo(a).fileName());
    q.next();
    EXPECT_EQ(q.field(0).asString(), QFileInfo(b).fileName());
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_name) FROM syll_b1").toInt(), 2);

    // A rejected file, then an accepted one: the second waits until the first is collected, so
    // a run that ends there leaves it untouched.
    hand_over(rejected);
    hand_over(a);
    QThread::msleep(300);
    EXPECT_EQ(count("file_table"), 2);
    filing.Abandon();
    EXPECT_EQ(count("file_table"), 2);
    EXPECT_EQ(count("syll_b1"), 8);
    EXPECT_THROW(filing.Collect(), std::logic_error);  // nothing is in flight any more

    // Collected, the rejected file lets the next one go on.
    hand_over(rejected);
    hand_over(b);
    EXPECT_EQ(filing.Collect().syllables_saved, 0);
    EXPECT_EQ(filing.Collect().syllables_saved, 4);
    EXPECT_EQ(settled(3), 3);
    for (const QString& song : {rejected, a, b})
        EXPECT_TRUE(QFileInfo::exists(song)) << song.toStdString();
}

TEST_F(RealRun, AFileNotAcceptedLeavesNoSyllableToTheNextOne)
{
    // Two syllables are too few; the next file has four.
    const std::vector<songtest::Syllable> four = songtest::FourSyllables();
    songtest::WriteSong(in() + "/b1_June_18_2007_10_30_00.wav", {four[0], four[1]});
    songtest::WriteSong(in() + "/b1_June_18_2007_10_31_00.wav");
    Journal journal;
    EngineRun engine_run(engine, readers.data(), 0);
    engine_run.parameters = option->Snapshot();
    FilerRun filer_run(*filer, engine);
    RecordingSink sink(journal);
    RunDriver driver(engine_run, filer_run, sink);
    RunAll(driver, RunDriver::ListFolder(in(), {"*.wav"}));

    ASSERT_EQ(journal.outcomes.size(), 2u);
    EXPECT_EQ(journal.outcomes[0].kind, Kind::Rejected);
    EXPECT_EQ(journal.outcomes[1].kind, Kind::Accepted);
    EXPECT_EQ(journal.outcomes[1].syllables_saved, 4);
    // The accepted file's own four syllables, at their own onsets.
    platform::db::Query q(admin());
    q.open("SELECT start_on, file_name FROM syll_b1 ORDER BY recnum");
    ASSERT_EQ(q.recordCount(), 4);
    int i = 0;
    for (q.first(); !q.eof(); q.next(), ++i) {
        EXPECT_NEAR(q.field(0).asFloat(), four[static_cast<size_t>(i)].onset_ms, 15) << i;
        EXPECT_EQ(q.field(1).asString(), "b1_June_18_2007_10_31_00.wav");
    }
    EXPECT_EQ(count("file_table"), 1);
}

TEST_F(RealRun, AFileTooShortToAnalyseIsSkippedAndStaysWhereItIs)
{
    const QString tiny = in() + "/b1_June_18_2007_10_30_00.wav";
    songtest::Write(tiny, songtest::WaveBytes(std::vector<int16_t>(10, 0), 44100));
    filer->choices.rejected = 1;  // rejected files would be deleted
    Journal journal;
    EngineRun engine_run(engine, readers.data(), 0);
    engine_run.parameters = option->Snapshot();
    FilerRun filer_run(*filer, engine);
    RecordingSink sink(journal);
    RunDriver driver(engine_run, filer_run, sink);
    RunAll(driver, {tiny});
    ASSERT_EQ(journal.outcomes.size(), 1u);
    EXPECT_EQ(journal.outcomes[0].kind, Kind::Skipped);
    EXPECT_EQ(journal.outcomes[0].skip, Skip::TooShort);
    EXPECT_TRUE(journal.outcomes[0].reason.contains("10 samples"))
        << journal.outcomes[0].reason.toStdString();
    EXPECT_TRUE(QFileInfo::exists(tiny));
}

// A master file recorded with a slave channel: a slave file cut short (its header declares more
// than it holds), or missing, refuses the recording as a master file cut short is refused; it
// is never analysed as whole. The recording stays where it was and nothing of it is stored.
// (Whole slave files are filed by the window with slave channels' tests.)
TEST_F(RealRun, ARecordingWhoseSlaveFileIsCutShortOrMissingIsRefusedAndStays)
{
    const QString slaves = home_->path() + "/slave1";
    QDir().mkpath(slaves);
    const QByteArray song = songtest::WaveBytes(songtest::Song(songtest::FourSyllables(), 1.0), 44100);
    const struct {
        const char* slave;  // what the slave file is
        QByteArray bytes;    // its bytes (none: missing)
        const char* reason;  // a part of the reason
    } cases[] = {
        {"cut", song.left(song.size() / 2), "it is not complete"},
        {"missing", QByteArray(), "could not"},
    };
    int minute = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slave);
        const QString name = QStringLiteral("b1_June_18_2007_10_%1_00.wav").arg(minute++);
        const QString master = in() + "/" + name;
        songtest::WriteSong(master);
        const QString slave = slaves + "/S1_" + name;
        if (!c.bytes.isEmpty())
            songtest::Write(slave, c.bytes);
        Journal journal;
        EngineRun engine_run(engine, readers.data(), 1);
        engine_run.parameters = option->Snapshot();
        engine_run.SetSlaveFiles({slave});
        FilerRun filer_run(*filer, engine);
        RecordingSink sink(journal);
        RunDriver driver(engine_run, filer_run, sink);
        RunAll(driver, {master});

        ASSERT_EQ(journal.outcomes.size(), 1u);
        const RunOutcome& o = journal.outcomes[0];
        EXPECT_EQ(o.kind, Kind::Skipped) << o.reason.toStdString();
        EXPECT_EQ(o.skip, Skip::Unreadable);
        EXPECT_FALSE(o.analysed);
        EXPECT_TRUE(o.reason.contains("S1_" + name)) << o.reason.toStdString();
        EXPECT_TRUE(o.reason.contains(QLatin1String(c.reason))) << o.reason.toStdString();
        EXPECT_TRUE(QFileInfo::exists(master));
        EXPECT_EQ(count("file_table"), 0);
        EXPECT_EQ(count("syll_b1"), 0);
    }
}

}  // namespace
