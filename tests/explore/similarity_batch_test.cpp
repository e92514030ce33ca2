// The similarity batch's stepper with a comparator of the test's own: the pairs and their order
// in the four modes, the limits, loads, missing and unreadable files, refused pairs and errors;
// the interval of a table row; and the rows a run reads, on the real server.
#include "explore/similarity_batch.h"
#include "explore/syllable_tables.h"
#include "platform/paths.h"
#include "support/testdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

using explore::BatchFrames;
using explore::BatchInterval;
using explore::BatchRow;
using explore::BatchStop;
using explore::CSimilarityBatch;

namespace {

// Loads and scores as told, and notes what it was asked.
class FakeComparator : public explore::BatchComparator {
public:
    std::set<QString> missing, unreadable;
    // Throws this at the n-th scoring (1-based; 0: never).
    int throw_at = 0;
    std::function<bool(const explore::BatchPair&)> refuse;
    // Called as a scoring begins.
    std::function<void()> scoring;

    QStringList loads;   // "1:path" / "2:path"
    QStringList pairs;   // "sound1|sound2"
    std::vector<explore::BatchPair> scored;
    QString held[3];
    // The warning of the loaded pair, by the file held as sound 2.
    std::function<QString(const QString&)> warn;

    bool FileExists(const QString& path) override { return !missing.count(path); }
    // What the engines hold: a test puts another file there as a user's opening does.
    bool Holds(int sound, const QString& path) override { return held[sound] == path; }
    QString LoadSound(int sound, const QString& path, bool) override
    {
        loads << QStringLiteral("%1:%2").arg(sound).arg(path);
        if (unreadable.count(path))
            return QStringLiteral("could not open wave file");
        held[sound] = path;
        return {};
    }
    float ScorePair(const explore::BatchPair& pair) override
    {
        if (scoring)
            scoring();
        if (refuse && refuse(pair))
            throw explore::BatchPairRefused(QStringLiteral("an interval is shorter than 2 frames"));
        if (throw_at && static_cast<int>(scored.size()) + 1 == throw_at)
            throw std::runtime_error("the server went away");
        pairs << held[1] + QLatin1Char('|') + held[2];
        scored.push_back(pair);
        return 50.5f + static_cast<float>(scored.size());
    }
    QString PairWarning() override { return warn ? warn(held[2]) : QString(); }
};

// Steps until the run stops (at most `limit` steps); answers the results.
std::vector<explore::BatchStepResult> RunAll(CSimilarityBatch& b, explore::BatchComparator& c,
                                             int limit = 1000)
{
    std::vector<explore::BatchStepResult> out;
    for (int i = 0; i < limit && b.batch_running; ++i)
        out.push_back(b.Step(c));
    return out;
}

QStringList Files(const char* stem, int n)
{
    QStringList files;
    for (int i = 0; i < n; ++i)
        files << QStringLiteral("/data/%1%2.wav").arg(QLatin1String(stem)).arg(i);
    return files;
}

std::vector<BatchRow> Rows(const std::vector<std::pair<const char*, double>>& rows, int first = 1)
{
    std::vector<BatchRow> out;
    for (const auto& [file, start] : rows)
        out.push_back({first++, QLatin1String(file), start, 20});
    return out;
}

// ---------------------------------------------------------------- the pairs of the modes

struct ListCase {
    const char* name;
    int mode;
    int m, n;
    QStringList expected;  // "i|j" of the pairs, in order
    int steps;
};

class ListModes : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListModes, PairsInOrder)
{
    const ListCase& k = GetParam();
    CSimilarityBatch b;
    b.list1 = Files("a", k.m);
    b.list2 = Files("b", k.n);
    b.Start(k.mode);
    FakeComparator c;
    const auto results = RunAll(b, c);
    QStringList got;
    for (const QString& p : c.pairs) {
        const QStringList two = p.split(QLatin1Char('|'));
        got << QString::number(b.list1.indexOf(two[0])) + QLatin1Char('|')
                   + QString::number(b.list2.indexOf(two[1]));
    }
    EXPECT_EQ(got, k.expected);
    EXPECT_EQ(static_cast<int>(results.size()), k.steps);
    EXPECT_EQ(results.back().stop, BatchStop::Finished);
    EXPECT_FALSE(b.batch_running);
    // One log line per pair: the two files and the score.
    EXPECT_EQ(results.front().log, b.list1[0] + " : " + b.list2[0] + " : 51.5");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListModes,
    ::testing::Values(ListCase{"pairs_3_5", 0, 3, 5, {"0|0", "1|1", "2|2"}, 3},
                      ListCase{"pairs_5_3", 0, 5, 3, {"0|0", "1|1", "2|2"}, 3},
                      ListCase{"mxn_2_3", 1, 2, 3, {"0|0", "1|0", "0|1", "1|1", "0|2", "1|2"}, 7},
                      ListCase{"mxn_1_1", 1, 1, 1, {"0|0"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimilarityBatch, ModesZeroAndOneLoadEveryPairWithoutImages)
{
    CSimilarityBatch b;
    b.list1 = Files("a", 2);
    b.list2 = Files("b", 1);
    b.Start(1);
    struct Drawing : FakeComparator {
        std::vector<bool> draws;
        QString LoadSound(int sound, const QString& path, bool draw) override
        {
            draws.push_back(draw);
            return FakeComparator::LoadSound(sound, path, draw);
        }
    } c;
    RunAll(b, c);
    EXPECT_EQ(c.pairs.size(), 2);
    for (bool d : c.draws)
        EXPECT_FALSE(d);
    // Sound 2 stays the same file: loaded once.
    EXPECT_EQ(c.loads, (QStringList{"1:/data/a0.wav", "2:/data/b0.wav", "1:/data/a1.wav"}));
}

TEST(SimilarityBatch, AnEmptyListEndsTheRunWithTheFailureMessage)
{
    for (int mode : {0, 1}) {
        CSimilarityBatch b;
        b.list1 = Files("a", 2);
        b.Start(mode);
        FakeComparator c;
        const auto r = b.Step(c);
        EXPECT_EQ(r.stop, BatchStop::Failed) << mode;
        EXPECT_EQ(r.message, "an exception has occured, could not finish the batch");
        EXPECT_TRUE(c.pairs.isEmpty());
        EXPECT_FALSE(b.batch_running);
    }
}

TEST(SimilarityBatch, TargetClustersScoresAtMostIterationsRows)
{
    CSimilarityBatch b;
    for (int i = 0; i < 10; ++i)
        b.rows1.push_back({i + 1, QStringLiteral("s%1.wav").arg(i), 100.0 * i, 50});
    b.folder1 = QStringLiteral("/data");
    b.batch_limit = 2;
    b.batch_to_ms = b.batch_to_ms_start = 2;
    b.Start(2);
    FakeComparator c;
    const auto results = RunAll(b, c);
    ASSERT_EQ(c.scored.size(), 2u);
    EXPECT_EQ(results.size(), 3u);
    // Sound 1 stays as outlined; sound 2 takes each row's interval.
    EXPECT_FALSE(c.scored[1].set1);
    EXPECT_TRUE(c.scored[1].set2);
    EXPECT_EQ(c.scored[1].frames2, (BatchFrames{50, 75}));
    EXPECT_EQ(c.loads, (QStringList{"2:/data/s0.wav", "2:/data/s1.wav"}));
}

TEST(SimilarityBatch, AnEmptyQueryEndsAtTheFirstStep)
{
    CSimilarityBatch b;
    b.Start(2);
    FakeComparator c;
    const auto results = RunAll(b, c);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].stop, BatchStop::Finished);
    EXPECT_TRUE(results[0].message.isEmpty());
    EXPECT_TRUE(c.loads.isEmpty());
}

TEST(SimilarityBatch, TablesScoreEveryPairTableOneFastestAndLoadAFileOnce)
{
    CSimilarityBatch b;
    // Table 1's two rows come from one file, loaded once for all six pairs; table 2's second
    // and third rows share a file, loaded once.
    b.rows1 = Rows({{"x.wav", 200}, {"x.wav", 400}});
    b.rows2 = Rows({{"p.wav", 10}, {"q.wav", 20}, {"q.wav", 30}}, 11);
    b.folder1 = QStringLiteral("/one/");
    b.folder2 = QStringLiteral("/two");
    b.batch_to_ms = b.batch_to_ms_start = 2;
    b.Start(3);
    FakeComparator c;
    const auto results = RunAll(b, c);
    ASSERT_EQ(c.scored.size(), 6u);
    EXPECT_EQ(results.size(), 6u);
    EXPECT_EQ(results.back().stop, BatchStop::Finished);
    const int starts1[6] = {100, 200, 100, 200, 100, 200};
    const int starts2[6] = {5, 5, 10, 10, 15, 15};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(c.scored[k].frames1.start, starts1[k]) << k;
        EXPECT_EQ(c.scored[k].frames2.start, starts2[k]) << k;
    }
    EXPECT_EQ(c.loads, (QStringList{"1:/one/x.wav", "2:/two/p.wav", "2:/two/q.wav"}));
    EXPECT_EQ(results[0].log, "x.wav (recnum 1) : p.wav (recnum 11) : 51.5");
}

TEST(SimilarityBatch, OneRowTablesScoreTheirPair)
{
    CSimilarityBatch b;
    b.rows1 = Rows({{"x.wav", 0}});
    b.rows2 = Rows({{"y.wav", 0}});
    b.Start(3);
    FakeComparator c;
    RunAll(b, c);
    EXPECT_EQ(c.scored.size(), 1u);
    // Resuming a finished run scores nothing more.
    b.Resume();
    RunAll(b, c);
    EXPECT_EQ(c.scored.size(), 1u);
}

TEST(SimilarityBatch, MissingFileThenResume)
{
    // Table1 x Table2: the same pair is scored once the folder is right.
    {
        CSimilarityBatch b;
        b.rows1 = Rows({{"x.wav", 0}, {"y.wav", 0}});
        b.rows2 = Rows({{"z.wav", 0}});
        b.folder1 = QStringLiteral("/d");
        b.folder2 = QStringLiteral("/wrong");
        b.Start(3);
        FakeComparator c;
        c.missing = {QStringLiteral("/wrong/z.wav")};
        auto results = RunAll(b, c);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].stop, BatchStop::MissingFile);
        EXPECT_EQ(results[0].message,
                  "could not find the file -- please change destination folder and click 'resume'");
        EXPECT_EQ(results[0].missing, "/wrong/z.wav");
        EXPECT_TRUE(c.scored.empty());
        b.folder2 = QStringLiteral("/right");
        b.Resume();
        RunAll(b, c);
        EXPECT_EQ(c.pairs, (QStringList{"/d/x.wav|/right/z.wav", "/d/y.wav|/right/z.wav"}));
    }
    // Target clusters: Resume passes over the row whose file was missing.
    {
        CSimilarityBatch b;
        b.rows1 = Rows({{"a.wav", 0}, {"gone.wav", 0}, {"c.wav", 0}});
        b.folder1 = QStringLiteral("/d");
        b.Start(2);
        FakeComparator c;
        c.missing = {QStringLiteral("/d/gone.wav")};
        auto results = RunAll(b, c);
        EXPECT_EQ(results.back().stop, BatchStop::MissingFile);
        b.Resume();
        RunAll(b, c);
        EXPECT_EQ(c.pairs, (QStringList{"|/d/a.wav", "|/d/c.wav"}));
    }
}

// A row whose path holds no sound file stops the run as a missing file does, and the log says
// what stands there.
TEST(SimilarityBatch, AFolderAPipeOrADeviceIsNamedForWhatItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.wav")).constData(), 0600), 0);
    const struct {
        QString folder, file, says;
    } cases[] = {
        {dir.path(), "folder.wav", " is a folder, not a sound file"},
        {dir.path(), "pipe.wav", " is a named pipe, not a sound file"},
        {"/dev", "null", " is a device, not a sound file"},
        {dir.path(), "gone.wav", "missing file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        CSimilarityBatch b;
        const QByteArray name = c.file.toUtf8();
        b.rows1 = Rows({{name.constData(), 0}});
        b.folder1 = c.folder;
        b.Start(2);
        FakeComparator fake;
        const QString path = QDir(c.folder).filePath(c.file);
        fake.missing = {path};
        const auto results = RunAll(b, fake);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back().stop, BatchStop::MissingFile);
        EXPECT_TRUE(results.back().log.contains(c.says)) << results.back().log.toStdString();
        EXPECT_TRUE(results.back().log.contains(path)) << results.back().log.toStdString();
    }
}

TEST(SimilarityBatch, BreakThenResumeGoesOnWithTheNextPair)
{
    CSimilarityBatch b;
    b.rows1 = Rows({{"a.wav", 0}, {"b.wav", 0}, {"c.wav", 0}});
    b.folder1 = QStringLiteral("/d");
    b.Start(2);
    FakeComparator c;
    b.Step(c);
    b.Break();
    EXPECT_EQ(b.Step(c).scored, false);
    b.Resume();
    RunAll(b, c);
    EXPECT_EQ(c.pairs, (QStringList{"|/d/a.wav", "|/d/b.wav", "|/d/c.wav"}));
}

// A run asked during a step to go back to where that step began (the row of its pair could
// not be kept) goes back once the step's own moves are made, and stops: "Resume" compares that
// pair again and goes on as an undisturbed run does, in every mode.
TEST(SimilarityBatch, GoingBackDuringAStepComparesItsPairAgain)
{
    for (int mode : {0, 1, 2, 3}) {
        auto start = [mode](CSimilarityBatch& b) {
            b.list1 = Files("a", 3);
            b.list2 = Files("b", 3);
            b.rows1 = Rows({{"a.wav", 0}, {"b.wav", 10}, {"c.wav", 20}});
            if (mode == 3)
                b.rows2 = Rows({{"d.wav", 0}, {"e.wav", 10}}, 4);
            b.folder1 = b.folder2 = QStringLiteral("/d");
            b.Start(mode);
        };
        CSimilarityBatch undisturbed;
        start(undisturbed);
        FakeComparator plain;
        RunAll(undisturbed, plain);
        ASSERT_GE(plain.pairs.size(), 3) << mode;

        CSimilarityBatch b;
        start(b);
        FakeComparator c;
        c.scoring = [&b, &c] {
            if (c.scored.size() == 1 && c.pairs.size() == 1)
                b.GoBack(b.Place());
        };
        b.Step(c);
        b.Step(c);
        EXPECT_FALSE(b.batch_running) << mode;
        EXPECT_EQ(b.scored, 1) << mode;
        c.scoring = nullptr;
        b.Resume();
        RunAll(b, c);
        QStringList expected = plain.pairs;
        expected.insert(2, plain.pairs[1]);
        EXPECT_EQ(c.pairs, expected) << mode;
        EXPECT_EQ(b.scored, undisturbed.scored) << mode;
    }
}

TEST(SimilarityBatch, UnreadableFilesAndRefusedPairsAreSkippedAndTheRunGoesOn)
{
    CSimilarityBatch b;
    b.list1 = Files("a", 3);
    b.list2 = Files("b", 3);
    b.Start(0);
    FakeComparator c;
    c.unreadable = {QStringLiteral("/data/b1.wav")};
    int scorings = 0;
    c.refuse = [&scorings](const explore::BatchPair&) { return ++scorings == 2; };
    const auto results = RunAll(b, c);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].log, "/data/a1.wav : /data/b1.wav : skipped: could not open wave file");
    EXPECT_FALSE(results[1].scored);
    EXPECT_TRUE(results[1].message.isEmpty());
    EXPECT_EQ(results[2].log,
              "/data/a2.wav : /data/b2.wav : skipped: an interval is shorter than 2 frames");
    EXPECT_EQ(b.scored, 1);
    EXPECT_EQ(b.skipped, 2);
    // The unreadable file is tried again when its turn comes again: nothing held it.
    EXPECT_EQ(b.last_batch_file2, "/data/b2.wav");
}

TEST(SimilarityBatch, AnErrorEndsTheRunAndKeepsWhatWasScored)
{
    CSimilarityBatch b;
    b.rows1 = Rows({{"a.wav", 0}, {"b.wav", 0}, {"c.wav", 0}});
    b.rows2 = Rows({{"z.wav", 0}});
    b.Start(3);
    FakeComparator c;
    c.throw_at = 2;
    const auto results = RunAll(b, c);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].stop, BatchStop::Failed);
    EXPECT_EQ(results[1].message, "an exception has occured, could not finish the batch");
    EXPECT_EQ(results[1].log, "the batch ended: the server went away");
    EXPECT_EQ(c.scored.size(), 1u);
}

// The user opens another file as a sound between two steps: a pair that needs the file the
// batch had loaded there loads it again (or stops on it when it has gone meanwhile), so every
// pair compares the files it names.
TEST(SimilarityBatch, AFileOpenedBetweenStepsIsLoadedAgain)
{
    struct Case {
        int mode;
        std::vector<int> opened;  // the sounds opened by hand after the first step
        QStringList pairs, loads;
    };
    const Case cases[] = {
        {1, {2}, {"/data/a0.wav|/data/b0.wav", "/data/a1.wav|/data/b0.wav"},
         {"1:/data/a0.wav", "2:/data/b0.wav", "1:/data/a1.wav", "2:/data/b0.wav"}},
        {2, {2}, {"|/d/b.wav", "|/d/b.wav"}, {"2:/d/b.wav", "2:/d/b.wav"}},
        {3, {1, 2}, {"/d/x.wav|/d/y.wav", "/d/x.wav|/d/y.wav"},
         {"1:/d/x.wav", "2:/d/y.wav", "1:/d/x.wav", "2:/d/y.wav"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode);
        // The lists have no missing file: a list pair whose file cannot be read is skipped.
        for (bool gone : k.mode == 1 ? std::vector<bool>{false} : std::vector<bool>{false, true}) {
            CSimilarityBatch b;
            b.list1 = Files("a", 2);
            b.list2 = Files("b", 1);
            const char* file1 = k.mode == 2 ? "b.wav" : "x.wav";
            b.rows1 = Rows({{file1, 0}, {file1, 10}});
            b.rows2 = Rows({{"y.wav", 0}});
            b.folder1 = b.folder2 = QStringLiteral("/d");
            b.Start(k.mode);
            FakeComparator c;
            b.Step(c);
            ASSERT_EQ(c.pairs.size(), 1);
            for (int sound : k.opened)
                c.held[sound] = QStringLiteral("/hand/c1.wav");
            if (gone)
                for (const QString& load : c.loads)
                    c.missing.insert(load.mid(2));
            const auto results = RunAll(b, c);
            if (!gone) {
                EXPECT_EQ(c.pairs, k.pairs);
                EXPECT_EQ(c.loads, k.loads);
            } else {
                // A table row's file that has gone stops the run, the pair not scored.
                ASSERT_FALSE(results.empty());
                EXPECT_EQ(results.back().stop, BatchStop::MissingFile);
                EXPECT_EQ(c.pairs.size(), 1);
            }
        }
    }
}

TEST(SimilarityBatch, ANewRunLoadsItsFilesAfresh)
{
    CSimilarityBatch b;
    b.rows1 = Rows({{"x.wav", 0}});
    b.rows2 = Rows({{"y.wav", 0}});
    FakeComparator c;
    b.Start(3);
    RunAll(b, c);
    b.Start(3);
    RunAll(b, c);
    EXPECT_EQ(c.loads.size(), 4);
}

// ---------------------------------------------------------------- rows, intervals, paths

struct IntervalCase {
    double start_on, duration;
    float to_ms_start, to_ms;
    int buffer;
    BatchFrames expected;
};

TEST(SimilarityBatch, AWarningEndsTheLogLineOfThePairsFirstComparison)
{
    // M x N over two files against two, sound 2's second file of another spacing: its two
    // pairs warn once each, and again in a new run.
    CSimilarityBatch b;
    b.list1 = Files("a", 2);
    b.list2 = Files("b", 2);
    FakeComparator c;
    c.warn = [&b](const QString& two) {
        return two == b.list2[1] ? QStringLiteral("frames 1.000 ms and 1.378 ms apart") : QString();
    };
    for (int run = 0; run < 2; ++run) {
        b.Start(1);
        const auto results = RunAll(b, c);
        QStringList warned;
        for (const auto& r : results)
            if (r.log.endsWith(" : frames 1.000 ms and 1.378 ms apart"))
                warned << r.log;
        EXPECT_EQ(warned, QStringList({b.list1[0] + " : " + b.list2[1] + " : 53.5 : frames 1.000 ms "
                                                                        "and 1.378 ms apart",
                                       b.list1[1] + " : " + b.list2[1] + " : 54.5 : frames 1.000 ms "
                                                                        "and 1.378 ms apart"}))
            << run;
        c.scored.clear();
    }

    // Table rows of one pair of files warn at their first comparison only; a skipped pair's
    // line carries it too.
    CSimilarityBatch t;
    t.rows1 = Rows({{"x.wav", 100}, {"x.wav", 200}});
    t.rows2 = Rows({{"y.wav", 100}});
    FakeComparator d;
    d.warn = [](const QString&) { return QStringLiteral("spacings differ"); };
    int scorings = 0;
    d.refuse = [&scorings](const explore::BatchPair&) { return ++scorings == 1; };
    t.Start(3);
    const auto lines = RunAll(t, d);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].log.contains(" : skipped: "));
    EXPECT_TRUE(lines[0].log.endsWith(" : spacings differ")) << lines[0].log.toStdString();
    EXPECT_FALSE(lines[1].log.contains("spacings differ")) << lines[1].log.toStdString();
}

TEST(SimilarityBatch, IntervalOfATableRow)
{
    const IntervalCase cases[] = {
        {200, 100, 2, 2, 0, {100, 150}},
        {200, 100, 2, 2, 5, {95, 155}},
        // 136 over the float nearest 1.36 lies just below 100.
        {136, 0, 1.36f, 1.36f, 0, {99, 99}},
        {1.36 * 50, 13.6, 1.36f, 1.36f, 0, {49, 58}},
        {0, 10, 1, 1, 3, {-3, 13}},
    };
    for (const IntervalCase& k : cases) {
        const BatchFrames f = BatchInterval(k.start_on, k.duration, k.to_ms_start, k.to_ms, k.buffer);
        EXPECT_EQ(f.start, k.expected.start) << k.start_on << " buffer " << k.buffer;
        EXPECT_EQ(f.end, k.expected.end) << k.start_on << " buffer " << k.buffer;
    }
    // Beyond the int range the frames stay at its ends.
    EXPECT_EQ(BatchInterval(1e30, 1, 1e-30f, 1, 0).start, std::numeric_limits<int>::max());
}

TEST(SimilarityBatch, FolderAndFileJoinedByThePathLayer)
{
    testdb::ScopedHome home;
    const QString root = platform::brxHome();
    const std::pair<const char*, QString> cases[] = {
        {"c:\\songs\\", root + "/songs/a.wav"},
        {"c:\\songs", root + "/songs/a.wav"},
        {"C:/brx/songs/", root + "/songs/a.wav"},
        {"/mnt/share", "/mnt/share/a.wav"},
        {"/mnt/share/", "/mnt/share/a.wav"},
        {"", "a.wav"},
    };
    for (const auto& [folder, path] : cases)
        EXPECT_EQ(explore::JoinBatchPath(QLatin1String(folder), QStringLiteral("a.wav")), path)
            << folder;
}

TEST(SimilarityBatch, ScoreTextIsTheShortestThatReadsBack)
{
    EXPECT_EQ(explore::BatchScoreText(87.3f), "87.3");
    EXPECT_EQ(explore::BatchScoreText(100.0f), "100");
    EXPECT_EQ(explore::BatchScoreText(0.1f), "0.1");
}

TEST(SyllableTables, RawAndFileTableNames)
{
    EXPECT_EQ(explore::RawFileTableName("raw_gy6"), "file_table_gy6");
    EXPECT_EQ(explore::RawFileTableName("RAW_b12"), "file_table_b12");
    EXPECT_EQ(explore::RawFileTableName("features"), "file_table_features");
}

TEST(SyllableTables, ClusterColoursAndMarks)
{
    EXPECT_EQ(explore::ClusterColour(1), 0xFF0000u);
    EXPECT_EQ(explore::ClusterColour(3), 0x00FF00u);
    EXPECT_EQ(explore::ClusterColour(11), 0xB4FAFAu);
    EXPECT_EQ(explore::ClusterColour(16), 0x646464u);
    EXPECT_EQ(explore::ClusterColour(17), 0x808080u);
    EXPECT_EQ(explore::ClusterColour(-2), 0x808080u);
    const explore::ClusterMark m = explore::ClusterMarkOf(150, 30, 1.5);
    EXPECT_EQ(m.first, 100);
    EXPECT_EQ(m.length, 20);
    EXPECT_EQ(explore::ClusterMarkOf(10, 10, 0).length, -1);
}

// ---------------------------------------------------------------- on the real server

class BatchRowsTest : public DbTest {
protected:
    void syllables(const QString& table, const std::vector<std::tuple<int, QString, double>>& rows)
    {
        gateway().CreateSyllableTable(table);
        for (const auto& [recnum, file, start] : rows)
            admin().exec(QStringLiteral("INSERT INTO %1 (recnum, file_name, start_on, duration, "
                                        "cluster) VALUES (%2, %3, %4, 30, %5)")
                             .arg(table)
                             .arg(recnum)
                             .arg(platform::db::quoteText(file))
                             .arg(start)
                             .arg(recnum % 3));
    }
};

TEST_F(BatchRowsTest, RowsInRecnumOrderAndASelection)
{
    syllables("syll_t", {{7, "c.wav", 70}, {2, "a.wav", 20}, {5, "b.wav", 50}});
    const auto all = explore::ReadBatchTable(gateway(), "syll_t");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].recnum, 2);
    EXPECT_EQ(all[0].file_name, "a.wav");
    EXPECT_DOUBLE_EQ(all[0].start_on, 20);
    EXPECT_DOUBLE_EQ(all[0].duration, 30);
    EXPECT_EQ(all[2].recnum, 7);

    const auto some = explore::ReadBatchSelection(gateway(), "syll_t", "start_on>=50 order by start_on desc");
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].recnum, 5);
    EXPECT_EQ(some[1].recnum, 7);
    EXPECT_TRUE(explore::ReadBatchSelection(gateway(), "syll_t", "recnum>100").empty());
}

TEST_F(BatchRowsTest, ARefusedConditionOrAMissingColumnSaysWhy)
{
    syllables("syll_t", {{1, "a.wav", 0}});
    try {
        explore::ReadBatchSelection(gateway(), "syll_t", "no_such_column=3");
        FAIL() << "the condition was run";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(e.message().contains("no_such_column")) << e.message().toStdString();
    }
    admin().exec("CREATE TABLE plain (recnum int, file_name char(20))");
    try {
        explore::ReadBatchTable(gateway(), "plain");
        FAIL() << "rows without start_on were taken";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(e.message().contains("start_on")) << e.message().toStdString();
    }
}

TEST_F(BatchRowsTest, DeleteLastRowRemovesTheHighestRecnumOf300)
{
    std::vector<std::tuple<int, QString, double>> rows;
    // Inserted out of order: the highest recnum is not the last row written.
    for (int i = 0; i < 300; ++i)
        rows.emplace_back(i == 150 ? 1000 : i + 1, QStringLiteral("f.wav"), i);
    syllables("syll_big", rows);
    EXPECT_TRUE(explore::DeleteLastSyllableRow(gateway(), "syll_big"));
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_big"), std::vector<int>{299});
    EXPECT_EQ(column("SELECT MAX(recnum) FROM syll_big"), std::vector<int>{300});
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_big WHERE recnum=1000"), std::vector<int>{0});
    admin().exec("DELETE FROM syll_big");
    EXPECT_FALSE(explore::DeleteLastSyllableRow(gateway(), "syll_big"));
}

TEST_F(BatchRowsTest, ClustersOfExactlyTheFile)
{
    // "a_b.wav" with "_" matches "aXb.wav" under LIKE; the file's rows are its own only.
    syllables("syll_c", {{1, "a_b.wav", 10}, {2, "aXb.wav", 20}, {4, "a_b.wav", 40},
                         {5, "o'brien.wav", 50}});
    const auto rows = explore::ReadFileClusters(gateway(), "syll_c", "a_b.wav");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].start_on, 10);
    EXPECT_EQ(rows[0].cluster, 1);
    EXPECT_DOUBLE_EQ(rows[1].start_on, 40);
    EXPECT_EQ(rows[1].cluster, 1);
    EXPECT_EQ(explore::ReadFileClusters(gateway(), "syll_c", "o'brien.wav").size(), 1u);
}

}  // namespace
