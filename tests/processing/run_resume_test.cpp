// Where a run over sound files goes on after it stopped short of its end: every way it stops
// (a server fault while a file is filed, a refused table, a halt of the output stage, a break,
// a fault of the analysis or of the filer) leaves as its resume point the first file it did not
// store, and no file from there on was filed. Stand-ins for the engine and the filer.
#include "platform/db.h"
#include "processing/run_driver.h"
#include "song_files.h"
#include "store/dataform.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

namespace {

// What the stand-ins do with one file.
enum class Fault {
    None,
    Unreadable,       // the engine cannot read it: passed over, the run goes on
    AnalysisThrows,   // the analysis throws (memory, a fault of the engine)
    TablesFail,       // the day's tables cannot be made: the database failed
    RowsRefused,      // its rows are refused: passed over, the run goes on
    ServerGone,       // the server goes away while it is filed
    ScratchFull,      // the filer cannot write its scratch file (not a database error)
    Halts,            // filed, then the output stage asks the run to stop
};

class Engine : public RunEngine {
public:
    explicit Engine(const std::map<QString, Fault>& faults) : faults_(faults) {}
    QString Prepare(const QString&) override { return {}; }
    EngineVerdict Analyse(const QString& path) override
    {
        switch (fault(path)) {
            case Fault::Unreadable:
                return {EngineVerdict::Kind::Unreadable, QStringLiteral("not a wave file"), 0};
            case Fault::AnalysisThrows:
                throw std::bad_alloc();
            default:
                return {EngineVerdict::Kind::Accepted, {}, 1.0};
        }
    }
    Fault fault(const QString& path) const
    {
        const auto it = faults_.find(QFileInfo(path).fileName());
        return it == faults_.end() ? Fault::None : it->second;
    }

private:
    std::map<QString, Fault> faults_;
};

// Files in step (depth 0) or beside the analysis, `depth` files handed over at most; notes the
// files it stored.
class Filer : public RunFiling {
public:
    Filer(const Engine& engine, int depth) : engine_(engine), depth_(depth) {}
    bool Overlaps() const override { return depth_ > 0; }
    int Depth() const override { return std::max(depth_, 1); }
    void Prepare(const QString& path) override
    {
        if (engine_.fault(path) == Fault::TablesFail)
            throw platform::db::DbError(QStringLiteral("CREATE command denied"), 1142);
    }
    void Submit(const QString& path, bool accepted) override { handed_.push_back({path, accepted}); }
    FilingReport Collect() override
    {
        const auto [path, accepted] = handed_.front();
        handed_.pop_front();
        // After a file that failed, the filer files nothing more.
        if (broken_)
            throw platform::db::DbError(QStringLiteral("the file before it could not be filed"));
        return File(path, accepted);
    }
    void Abandon() override { handed_.clear(); }
    FilingReport File(const QString& path, bool) override
    {
        switch (engine_.fault(path)) {
            case Fault::RowsRefused:
                throw RowsRefused(QStringLiteral("Data truncated"));
            case Fault::ServerGone:
                broken_ = true;
                throw platform::db::DbError(QStringLiteral("MySQL server has gone away"), 2006);
            case Fault::ScratchFull:
                broken_ = true;
                throw std::runtime_error("No space left on device");
            case Fault::Halts:
                halt_ = QStringLiteral("problems saving sound files");
                break;
            default:
                break;
        }
        stored << QFileInfo(path).fileName();
        return FilingReport{};
    }
    QString HaltReason() const override { return halt_; }

    QStringList stored;

private:
    const Engine& engine_;
    int depth_;
    std::deque<std::pair<QString, bool>> handed_;
    bool broken_ = false;
    QString halt_;
};

class Sink : public RunOutcomeSink {
public:
    void FileDone(const RunOutcome&) override {}
    void RunEnded(const RunEnd& end) override { ends.push_back(end); }
    std::vector<RunEnd> ends;
};

TEST(RunResume, EveryWayARunStopsResumesAtTheFirstFileNotStored)
{
    const QStringList files = {"/in/a.wav", "/in/b.wav", "/in/c.wav", "/in/d.wav", "/in/e.wav"};
    struct Case {
        const char* what;
        std::map<QString, Fault> faults;
        int break_after;     // steps before the user breaks the run (0: no break)
        const char* resume;  // the first file not stored ("" none is left)
        int failed;          // the run knows a database failure: 1 yes, 0 no, -1 by the depth
    };
    const Case cases[] = {
        {"the run ends with every file", {}, 0, "", 0},
        {"the server goes away while the first file is filed", {{"a.wav", Fault::ServerGone}},
         0, "a.wav", 1},
        {"... while the third is filed", {{"c.wav", Fault::ServerGone}}, 0, "c.wav", 1},
        {"... while the last is filed", {{"e.wav", Fault::ServerGone}}, 0, "e.wav", 1},
        {"files passed over before it count as done",
         {{"a.wav", Fault::Unreadable}, {"b.wav", Fault::RowsRefused}, {"c.wav", Fault::ServerGone}},
         0, "c.wav", 1},
        {"the day's table of the third cannot be made", {{"c.wav", Fault::TablesFail}}, 0, "c.wav",
         1},
        {"the output stage halts after the second", {{"b.wav", Fault::Halts}}, 0, "c.wav", 0},
        {"the analysis of the third throws", {{"c.wav", Fault::AnalysisThrows}}, 0, "c.wav",
         0},
        // Beside the analysis, the file handed over after it is then refused by the filer.
        {"the scratch folder is full while the second is filed", {{"b.wav", Fault::ScratchFull}},
         0, "b.wav", -1},
        {"a break after two steps", {}, 2, "c.wav", 0},
        {"a break after the last file is taken", {}, 5, "", 0},
        {"a break that waits for the second while the server goes away",
         {{"b.wav", Fault::ServerGone}}, 2, "b.wav", 1},
    };
    for (const int depth : {0, 1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(depth == 0 ? "filed in step" : "filed beside the analysis");
            SCOPED_TRACE(depth);
            Engine engine(c.faults);
            Filer filer(engine, depth);
            Sink sink;
            RunDriver driver(engine, filer, sink);
            RunFiles run;
            run.files = files;
            driver.Start(run);
            // The window's idle step: an exception of a step ends the run there.
            int steps = 0;
            try {
                while (driver.Step() && ++steps != c.break_after) {
                }
            } catch (const std::exception&) {
            }
            driver.Stop();

            const RunDriver::ResumePoint at = driver.Resume();
            EXPECT_EQ(QFileInfo(at.path).fileName(), QString::fromLatin1(c.resume));
            if (*c.resume) {
                EXPECT_EQ(at.file, files.indexOf(at.path));
                EXPECT_EQ(at.count, files.size());
                EXPECT_EQ(at.folder, -1);
            }
            // Every file before it was stored or passed over; none from there on was stored.
            QStringList expected;
            for (const QString& f : files) {
                const QString name = QFileInfo(f).fileName();
                if (name == QLatin1String(c.resume))
                    break;
                const Fault fault = engine.fault(f);
                if (fault != Fault::Unreadable && fault != Fault::RowsRefused)
                    expected << name;
            }
            EXPECT_EQ(filer.stored, expected);
            if (c.failed >= 0) {
                EXPECT_EQ(!driver.Failure().isEmpty(), c.failed == 1)
                    << driver.Failure().toStdString();
            }
        }
    }
}

TEST(RunResume, AFolderDoneResumesInTheNextSubfolderThatHoldsFiles)
{
    QTemporaryDir root;
    QDir d(root.path());
    for (const char* sub : {"day1", "empty", "day2"})
        d.mkdir(sub);
    for (const char* f : {"day1/a.wav", "day1/b.wav", "day2/c.wav", "day2/d.wav"})
        songtest::Write(d.filePath(f), "x");
    struct Case {
        const char* what;
        int steps;           // steps before the break
        const char* resume;  // relative to the root ("" none)
        int folder;
    } cases[] = {
        {"within the first subfolder", 1, "day1/b.wav", 0},
        {"its files all taken", 2, "day2/c.wav", 2},
        {"in the last subfolder", 5, "day2/d.wav", 2},
        {"every file taken", 7, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine({});
        Filer filer(engine, 2);
        Sink sink;
        RunDriver driver(engine, filer, sink);
        RunFiles run;
        run.folders = {d.filePath("day1"), d.filePath("empty"), d.filePath("day2")};
        run.folder = 0;
        run.files = RunDriver::ListFolder(run.folders[0], run.name_filters);
        run.all_folders = true;
        driver.Start(run);
        for (int i = 0; i < c.steps && driver.Step(); ++i) {
        }
        driver.Stop();
        const RunDriver::ResumePoint at = driver.Resume();
        EXPECT_EQ(at.path, *c.resume ? d.filePath(c.resume) : QString());
        EXPECT_EQ(at.folder, c.folder);
    }
}

}  // namespace
