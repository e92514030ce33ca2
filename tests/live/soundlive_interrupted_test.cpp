// Filings the live window did not end: a program killed between the move of a recording and the
// commit of its rows, or right after a move into the rescue folder, a commit whose outcome the
// server could not tell, a recording that stayed in its input folder under stored rows; the next
// Start files each recording once, or, when the server does not answer it then, the first look
// 30 s later, a copy whose time of change its disk rounded as well, and never another recording
// of that name and length; a recording gone from both places is told once and filed when it turns
// up, also as a copy made later. The state line after a step that failed. Also what the window
// does with a symbolic link in its input folder, and the recorder imitation with a name that is
// taken.
#include "live_fixture.h"
#include "own_server_live.h"
#include "telling_recorder.h"

#include "live/live_channel.h"
#include "processing/filing_note.h"
#include "support/file_size_limit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <set>

namespace {

// The age of the imitation's recordings (18 June 2007) for a hatching date of 1 May 2007.
constexpr int kAge = 48;

bool AnyContains(const QStringList& texts, const QString& part)
{
    for (const QString& t : texts)
        if (t.contains(part))
            return true;
    return false;
}

}  // namespace

class InterruptedFilingTest : public LiveWindowTest {
protected:
    // Each recording of channel 1 is filed once: in the input folder none, in its day folder
    // one file per recording, each named by one file row and by the syllable rows.
    void ExpectFiledOnce(int recordings)
    {
        EXPECT_TRUE(Files(In(0)).isEmpty()) << Files(In(0)).join(" ").toStdString();
        QStringList saved = Files(Out(0, kAge));
        EXPECT_EQ(saved.size(), recordings) << saved.join(" ").toStdString();
        QSqlQuery q = admin().run("SELECT file_index, file_name FROM file_table_b1");
        QStringList named;
        std::set<int> indexes;
        while (q.next()) {
            indexes.insert(q.value(0).toInt());
            named << q.value(1).toString();
        }
        named.sort();
        saved.sort();
        EXPECT_EQ(named, saved);
        EXPECT_EQ(indexes.size(), static_cast<size_t>(recordings));
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_name) FROM syll_b1")[0], recordings);
        EXPECT_EQ(column("SELECT COUNT(*) FROM syll_b1 WHERE file_name NOT IN (SELECT file_name "
                         "FROM file_table_b1)")[0],
                  0);
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_b1_48")[0], recordings);
        // No filing is left to settle.
        EXPECT_TRUE(QDir(platform::brxHome() + "/monitored").entryList({"filing_*"}).isEmpty());
    }
    // Channel 1's first filing loses its connection between the move and the COMMIT, before
    // the COMMIT reaches the server, which undoes its rows; the question whether they were
    // stored gets no answer either.
    void LoseTheFirstCommit()
    {
        w->channels[0]->filer.between_move_and_commit = [this] {
            if (commitLost_)
                return;
            commitLost_ = true;
            platform::db::Connection& gateway = DataForm->MyConnection1;
            const int id = gateway.scalar("SELECT CONNECTION_ID()").toInt();
            admin().exec(QStringLiteral("KILL %1").arg(id));
            gateway.answerLost = [](const QString& sql) { return sql.startsWith("SELECT GET_LOCK"); };
        };
    }
    // Channel 1 saves everything and one recording is written for it (its name into
    // `recorded`); its filing loses its COMMIT (LoseTheFirstCommit): the window stops, the
    // recording in its day folder, the note of its filing left.
    void LeaveTheFirstFilingUnfinished(QString* recorded = nullptr)
    {
        w->save[0]->setCurrentIndex(live::kAll);
        Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start",
                "2007-06-18 10:15:00"});
        if (recorded)
            *recorded = Files(In(0)).value(0);
        LoseTheFirstCommit();
        w->start->click();
        TickUntilFiled();
        DataForm->MyConnection1.answerLost = nullptr;
        w->channels[0]->filer.between_move_and_commit = nullptr;
        ASSERT_TRUE(commitLost_);
        ASSERT_FALSE(w->monitoring);
        ASSERT_EQ(Files(Out(0, kAge)).size(), 1);
    }
    // Channel 1 saves everything and one recording is written for it; neither its day folder
    // nor the rescue folder can take it, so its filing stores its rows and leaves it in its
    // input folder, and the window stops. Its name, its place and its syllable rows.
    struct Kept {
        QString name, file;
        int rows = 0;
    };
    void KeepARecordingUnderStoredRows(Kept* kept)
    {
        w->save[0]->setCurrentIndex(live::kAll);
        Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start",
                "2007-06-18 10:15:00"});
        kept->name = Files(In(0)).value(0);
        kept->file = QDir(In(0)).filePath(kept->name);
        ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
        Start();
        for (int i = 0; i < 10 && w->monitoring; ++i)
            Tick();
        ASSERT_FALSE(w->monitoring);
        ASSERT_TRUE(QFileInfo::exists(kept->file));
        ASSERT_EQ(Count("file_table_b1"), 1);
        kept->rows = Count("syll_b1");
        ASSERT_GT(kept->rows, 0);
    }
    // The kept recording is still in its input folder, filed once.
    void ExpectStillKept(const Kept& kept)
    {
        EXPECT_TRUE(QFileInfo::exists(kept.file));
        EXPECT_EQ(Count("file_table_b1"), 1);
        EXPECT_EQ(Count("syll_b1"), kept.rows);
    }
    // The program starts again: a new window, channel 1 saving everything, started; the boxes
    // shown are those of its Start on.
    Tsound_live* StartAgain()
    {
        Tsound_live* again = Open();
        again->save[0]->setCurrentIndex(live::kAll);
        ui::DialogScript::clear();
        Start(again);
        return again;
    }
    // What the window says of a recording `name` it moved back from `place` to channel 1's input
    // folder, its rows not stored.
    QString ReturnedText(const QString& name, const QString& place) const
    {
        return QStringLiteral("%1 had been moved to %2 but its rows were not stored when the "
                              "program stopped: it was moved back to %3 to be filed again")
            .arg(name, place, In(0));
    }
    bool commitLost_ = false;  // the first filing's COMMIT was lost
};

// How the copy of the recording at its noted place keeps its time of change.
enum class CopyTime {
    AsMoved,       // the time the move gave it
    WholeSeconds,  // rounded to the second, as a disk that keeps no more gives it (FAT, HFS+)
};

std::ostream& operator<<(std::ostream& os, CopyTime t)
{
    return os << (t == CopyTime::AsMoved ? "as moved" : "in whole seconds");
}

class InterruptedFilingCopyTime : public InterruptedFilingTest,
                                  public ::testing::WithParamInterface<CopyTime> {};

TEST_P(InterruptedFilingCopyTime, AFilerKilledBetweenTheMoveAndTheCommitLeavesItsRecordingFiledOnce)
{
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString recorded = Files(In(0)).front();

    // Another program monitors channel 1 and dies after moving the recording into its day
    // folder, before the rows naming it are committed.
    ASSERT_NO_FATAL_FAILURE(RunFilerThatDies({QString::number(live::kAll)}));
    EXPECT_TRUE(Files(In(0)).isEmpty());
    ASSERT_EQ(Files(Out(0, kAge)).size(), 1);
    EXPECT_EQ(Count("file_table_b1"), 0);
    const QString place = QDir(Out(0, kAge)).filePath(Files(Out(0, kAge)).front());
    if (GetParam() == CopyTime::WholeSeconds) {
        ASSERT_NO_FATAL_FAILURE(RoundTimeToTheSecond(place));
    }

    // A new window on the same folders and database.
    Tsound_live* again = StartAgain();
    const QStringList said = ui::DialogScript::shownTexts();
    EXPECT_TRUE(said.contains("Channel 1: " + ReturnedText(recorded, place)))
        << said.join("\n").toStdString();
    EXPECT_FALSE(AnyContains(said, "is neither at")) << said.join("\n").toStdString();
    EXPECT_EQ(Files(In(0)), QStringList{recorded});
    TickUntilFiled(400, again);
    again->stopClick();
    ExpectFiledOnce(1);
}

INSTANTIATE_TEST_SUITE_P(CopyTimes, InterruptedFilingCopyTime,
                         ::testing::Values(CopyTime::AsMoved, CopyTime::WholeSeconds),
                         [](const ::testing::TestParamInfo<CopyTime>& info) {
                             return info.param == CopyTime::AsMoved ? "AsMoved" : "WholeSeconds";
                         });

// A filer killed after its note named the day folder and before its move leaves the recording in
// its input folder; another recording of that name and length, a second younger, lies at the
// noted place. The next Start leaves the other where it is and files the noted one once (into the
// rescue folder, its name taken); no box says that anything could not go back, nor comes again.
TEST_F(InterruptedFilingTest, AnotherRecordingAtTheNotedPlaceIsLeftAloneAndTheNotedOneFiledOnce)
{
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString recorded = Files(In(0)).front();
    const QString source = QDir(In(0)).filePath(recorded);
    ASSERT_NO_FATAL_FAILURE(RunFilerThatDies({QString::number(live::kAll)}));
    ASSERT_EQ(Files(Out(0, kAge)).size(), 1);
    const QString place = QDir(Out(0, kAge)).filePath(Files(Out(0, kAge)).front());
    // The recording where a death before the move leaves it, and the other at its noted place.
    ASSERT_TRUE(QFile::rename(place, source));
    ASSERT_NO_FATAL_FAILURE(PutAnotherRecordingOfItsLength(source, place));
    const QByteArray other = Bytes(place);

    Tsound_live* again = StartAgain();
    const QStringList said = ui::DialogScript::shownTexts();
    EXPECT_TRUE(said.contains(QStringLiteral("Channel 1: %1 was being filed when the program "
                                             "stopped, before its rows were stored: it stays in %2 "
                                             "to be filed again")
                                  .arg(recorded, In(0))))
        << said.join("\n").toStdString();
    EXPECT_FALSE(AnyContains(said, "could not go back")) << said.join("\n").toStdString();
    EXPECT_LT(TickUntilFiled(400, again), 400);
    again->stopClick();

    // The other is as it was, alone in the day folder, named by no row.
    EXPECT_EQ(Bytes(place), other);
    EXPECT_EQ(Files(Out(0, kAge)), QStringList{QFileInfo(place).fileName()});
    // The noted one is filed once, in the rescue folder.
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Files(In(0)).join(" ").toStdString();
    const QStringList rescued = Files(platform::brxHome() + "/rescue");
    ASSERT_EQ(rescued.size(), 1);
    ExpectRowsNameOnly("b1", rescued);
    EXPECT_TRUE(QDir(platform::brxHome() + "/monitored").entryList({"filing_*"}).isEmpty());

    // The next program's Start says nothing of it.
    Tsound_live* later = StartAgain();
    EXPECT_FALSE(AnyContains(ui::DialogScript::shownTexts(), recorded))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    later->stopClick();
}

// A program killed between the move and the commit while the recorder it started from "New
// Recorder" runs on: the recorder holds nothing of the program's connection, so the server ends
// the dead program's session with it, its transaction and its claim of the file indexes, and
// the next program files the recording at once, while that recorder still runs (before, it
// waited 30 s at a time for locks nobody would give back).
TEST_F(InterruptedFilingTest, AKilledProgramsRecorderDoesNotHoldUpTheNextProgram)
{
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    TellingRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(
        RunFilerThatDies({QString::number(live::kAll), "commit", "eight", "recorder"}));
    ASSERT_TRUE(recorder.WaitUntilStarted());
    ASSERT_TRUE(recorder.Running());
    ASSERT_EQ(Files(Out(0, kAge)).size(), 1);

    QElapsedTimer clock;
    clock.start();
    Tsound_live* again = StartAgain();
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    // Ticks until the recording is filed; a tick held up by the dead program's locks would take
    // the server's 30-s lock wait, so the ticks end after 20 s whatever happened.
    while (!Files(In(0)).isEmpty() && again->monitoring && clock.elapsed() < 20000)
        Tick(1, again);
    EXPECT_TRUE(recorder.Running());
    again->stopClick();
    ExpectFiledOnce(1);
    EXPECT_LT(clock.elapsed(), 20000);
}

class InterruptedFilingTurnUp : public InterruptedFilingTest,
                                public ::testing::WithParamInterface<TurnUp> {};

// A filer killed between the move and the commit, and the recording then taken from its day
// folder (deleted, or on a drive that is not connected): Start says once where it is not and
// what to do; neither the looks 30 s apart nor the next program's Start say it again. Once it is
// at its place again, moved back as it was or copied there later (a time of its own), the next
// look, or the next program's Start, moves it back, says so, and it is filed once.
TEST_P(InterruptedFilingTurnUp, ARecordingGoneFromBothPlacesIsToldOnceAndFiledWhenItTurnsUp)
{
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString recorded = Files(In(0)).front();
    ASSERT_NO_FATAL_FAILURE(RunFilerThatDies({QString::number(live::kAll)}));
    ASSERT_EQ(Files(Out(0, kAge)).size(), 1);
    const QString place = QDir(Out(0, kAge)).filePath(Files(Out(0, kAge)).front());
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    ASSERT_TRUE(QFile::rename(place, drive.filePath("away.wav")));

    Tsound_live* again = StartAgain();
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    const QString gone =
        QStringLiteral("Channel 1: %1 had no rows when the program stopped, and %1 is neither at "
                       "%2 nor back at %3 (look in the rescue folder). Once it is at either place "
                       "again (put back, or its disk connected again), it is filed at the next "
                       "Start, or within 30 s while the window monitors; if it was deleted, there "
                       "is nothing to do. This is not said again.")
            .arg(recorded, place, QDir(In(0)).filePath(recorded));
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{gone});
    // The looks 30 s apart say nothing more.
    ui::DialogScript::clear();
    Tick(250, again);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    again->stopClick();

    // The program starts again: nor does its Start.
    Tsound_live* later = StartAgain();
    ASSERT_TRUE(later->monitoring);
    Tick(130, later);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join("\n").toStdString();

    // The drive is there again, or the recording copied back from it: the next look (or the
    // next program's Start) moves the recording back, says so, and it is filed.
    if (GetParam().copied) {
        ASSERT_NO_FATAL_FAILURE(CopyBackLater(drive.filePath("away.wav"), place));
    } else {
        ASSERT_TRUE(QFile::rename(drive.filePath("away.wav"), place));
    }
    Tsound_live* filing = later;
    if (GetParam().next_start) {
        later->stopClick();
        filing = StartAgain();
    } else {
        ui::DialogScript::clear();
        Tick(121, later);
    }
    const QStringList back = ui::DialogScript::shownTexts();
    EXPECT_TRUE(back.contains("Channel 1: " + ReturnedText(recorded, place)))
        << back.join("\n").toStdString();
    ExpectNoEmptyBox();
    TickUntilFiled(400, filing);
    filing->stopClick();
    ExpectFiledOnce(1);
}

INSTANTIATE_TEST_SUITE_P(TurnUps, InterruptedFilingTurnUp, kTurnUps, TurnUpName);

TEST_F(InterruptedFilingTest, ACommitWhoseOutcomeCouldNotBeToldIsSettledByTheNextStart)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "2", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    ASSERT_EQ(Files(In(0)).size(), 2);
    // The first file's connection is lost before its COMMIT reaches the server, which undoes
    // its rows; the question whether they were stored gets no answer either.
    LoseTheFirstCommit();
    Start();
    TickUntilFiled();
    EXPECT_FALSE(w->monitoring);
    ASSERT_TRUE(commitLost_);
    DataForm->MyConnection1.answerLost = nullptr;
    w->channels[0]->filer.between_move_and_commit = nullptr;
    // The first recording lies in its day folder, and no row names it.
    EXPECT_EQ(Count("file_table_b1"), 0);
    EXPECT_EQ(Files(Out(0, kAge)).size(), 1);

    // Start settles it: no rows, so it goes back and is filed with the other.
    ui::DialogScript::clear();
    Start();
    EXPECT_TRUE(AnyContains(ui::DialogScript::shownTexts(), "to be filed again"))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    TickUntilFiled();
    w->stopClick();
    ExpectFiledOnce(2);
}

TEST_F(InterruptedFilingTest, ACommitThatWasStoredIsLeftWhereItsRowsSayAndNamed)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    // The COMMIT is carried out but its answer is lost, and so is the answer to the question
    // whether it was stored.
    w->channels[0]->filer.between_move_and_commit = [] {
        DataForm->MyConnection1.answerLost = [](const QString& sql) {
            return sql == QLatin1String("COMMIT") || sql.startsWith("SELECT GET_LOCK");
        };
    };
    Start();
    TickUntilFiled();
    DataForm->MyConnection1.answerLost = nullptr;
    w->channels[0]->filer.between_move_and_commit = nullptr;
    EXPECT_FALSE(w->monitoring);
    ui::DialogScript::clear();
    Start();
    EXPECT_TRUE(AnyContains(ui::DialogScript::shownTexts(),
                            " was filed before the program stopped: its rows are stored"))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    Tick(4);
    w->stopClick();
    ExpectFiledOnce(1);
}

// Two recordings of one time: their files are named alike. A filing killed right after the
// second went into the rescue folder (its name in its day folder taken by the first) leaves a
// note that names where it went: the next Start moves back that recording, not the first, and
// each is filed once.
TEST_F(InterruptedFilingTest, AFilingKilledRightAfterARescueMoveLeavesEachRecordingFiledOnce)
{
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    Record({"--channels", "2", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString first = Files(In(0)).value(0);
    const QString second = Files(In(1)).value(0);
    ASSERT_TRUE(QFile::rename(QDir(In(1)).filePath(second), QDir(In(0)).filePath(second)));
    const qint64 first_bytes = QFileInfo(QDir(In(0)).filePath(first)).size();
    const qint64 second_bytes = QFileInfo(QDir(In(0)).filePath(second)).size();
    ASSERT_NE(first_bytes, second_bytes);

    // Another program files the first into its day folder, moves the second into the rescue
    // folder and dies before anything else of it is written.
    ASSERT_NO_FATAL_FAILURE(RunFilerThatDies({QString::number(live::kAll), "rescue"}));
    const QString rescue = platform::brxHome() + "/rescue";
    ASSERT_EQ(Files(rescue).size(), 1);
    const QString rescued = QDir(rescue).filePath(Files(rescue).front());
    ASSERT_EQ(Files(Out(0, kAge)), QStringList{Files(rescue).front()});
    EXPECT_EQ(Count("file_table_b1"), 1);

    // A new window moves back the second, from where it went, and files it.
    Tsound_live* again = StartAgain();
    const QString back = "Channel 1: " + ReturnedText(second, rescued);
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(back))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    EXPECT_EQ(Files(In(0)), QStringList{second});
    TickUntilFiled(400, again);
    again->stopClick();

    // The first lies in its day folder, the second in the rescue folder, each under a file row of
    // its own with its own frames; nothing is left to settle.
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Files(In(0)).join(" ").toStdString();
    const QStringList saved = Files(Out(0, kAge));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(Out(0, kAge)).filePath(saved.front())).size(), first_bytes);
    ASSERT_EQ(Files(rescue).size(), 1);
    EXPECT_EQ(QFileInfo(QDir(rescue).filePath(Files(rescue).front())).size(), second_bytes);
    EXPECT_EQ(Count("file_table_b1"), 2);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM file_table_b1")[0], 2);
    const std::vector<int> frames =
        column("SELECT COUNT(*) FROM raw_b1_48 GROUP BY file_index ORDER BY 1");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_TRUE(QDir(platform::brxHome() + "/monitored").entryList({"filing_*"}).isEmpty());
}

// Rows committed, and neither the day folder nor the rescue folder can take the recording: it
// stays in its input folder, and the box says that its rows are stored, that it will not be
// filed again and what to do. The promise outlives the window: a new window's Start leaves it
// there, not filed again, while nothing can take it, and once there is room the next look moves
// it to its day folder, under the name its rows give it.
TEST_F(InterruptedFilingTest, ARecordingThatStayedUnderStoredRowsIsFiledOnceAfterARestart)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).front();
    const QString file = QDir(In(0)).filePath(name);
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    ui::DialogScript::clear();
    Start();
    for (int i = 0; i < 10 && w->monitoring; ++i)
        Tick();
    EXPECT_FALSE(w->monitoring);
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(Count("file_table_b1"), 1);
    const int rows = Count("syll_b1");
    ASSERT_GT(rows, 0);
    ExpectToldItStays(file, Out(0, kAge));

    // The program starts again: a new window, while the folders still cannot take the file.
    Tsound_live* again = StartAgain();
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    const QString stays = QStringLiteral("Channel 1: %1 stays in %2: its rows are stored, so it is "
                                         "not filed again, but it could not be moved to ")
                              .arg(name, In(0));
    const QStringList told = ui::DialogScript::shownTexts();
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [&](const QString& t) { return t.startsWith(stays); }),
              1)
        << told.join("\n").toStdString();
    Tick(20, again);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Count("file_table_b1"), 1);
    EXPECT_EQ(Count("syll_b1"), rows);
    EXPECT_TRUE(again->rec[0]->text().contains("its rows are stored, so it is not filed again"))
        << again->rec[0]->text().toStdString();

    // Room again: the look 30 s after Start moves it to its day folder, and says so.
    // (The new window's Start gave the channel its default output folder, as the one of its row
    // could not be made; the recording goes where it was meant to go.)
    QFile::remove(platform::mapPath(w->chan_out[0]->text()));
    QFile::remove(platform::brxHome() + "/rescue");
    ui::DialogScript::clear();
    Tick(100, again);
    const QString moved = QStringLiteral("Channel 1: %1, whose rows are stored, had stayed in %2 "
                                         "when it could not be moved; it was moved to %3")
                              .arg(name, In(0), QDir(Out(0, kAge)).filePath(name));
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(moved))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    again->stopClick();
    ExpectFiledOnce(1);
    EXPECT_EQ(Count("syll_b1"), rows);
}

// The program starts again with the channel of a recording kept under stored rows on "Pause",
// another channel monitoring; the channel is made active while the window monitors. Its first
// look settles the filing as Start would have: the recording is not filed a second time, and
// the window says why it stays.
TEST_F(InterruptedFilingTest, AKeptRecordingOfAChannelActivatedWhileMonitoringIsNotFiledAgain)
{
    Kept kept;
    ASSERT_NO_FATAL_FAILURE(KeepARecordingUnderStoredRows(&kept));

    Tsound_live* again = Open();
    again->save[0]->setCurrentIndex(live::kPause);
    again->save[1]->setCurrentIndex(live::kSoundOnly);
    ui::DialogScript::clear();
    Start(again);
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    again->save[0]->setCurrentIndex(live::kAll);
    Tick(20, again);
    again->stopClick();
    ExpectStillKept(kept);
    EXPECT_TRUE(AnyContains(ui::DialogScript::shownTexts(),
                            kept.name + " stays in " + In(0) + ": its rows are stored, so it is "
                                                               "not filed again"))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
}

// The program starts again with another input folder typed into the channel's box; while the
// window monitors, "Update All" gives the channel back the folder its row holds, where a
// recording lies kept under stored rows. The channel's first look there settles the filing: the
// recording is not filed a second time.
TEST_F(InterruptedFilingTest, AKeptRecordingOfAFolderGivenBackWhileMonitoringIsNotFiledAgain)
{
    Kept kept;
    ASSERT_NO_FATAL_FAILURE(KeepARecordingUnderStoredRows(&kept));
    const QString row_folder = RowText(live::kFirstRow, "input_folder");
    ASSERT_EQ(QDir::cleanPath(platform::mapPath(row_folder)), In(0));

    Tsound_live* again = Open();
    again->save[0]->setCurrentIndex(live::kAll);
    const QString other = platform::brxHome() + "/other_input/";
    ASSERT_TRUE(QDir().mkpath(other));
    again->chan_in[0]->setText(other);
    Start(again);
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    Tick(2, again);
    DataForm->WriteSettingValue(live::kFirstRow, "save", QString::number(live::kAll));
    again->update_tables->click();
    ASSERT_EQ(again->chan_in[0]->folder(), row_folder);
    ASSERT_EQ(again->save[0]->currentIndex(), live::kAll);
    Tick(20, again);
    again->stopClick();
    ExpectStillKept(kept);
}

// The program starts again with the channel's input folder named by another path to the same
// folder (a link to it): the recording kept there under stored rows is still the one its note
// promises, and is not filed a second time.
TEST_F(InterruptedFilingTest, AKeptRecordingIsNotFiledAgainWhenItsFolderIsNamedByALink)
{
    Kept kept;
    ASSERT_NO_FATAL_FAILURE(KeepARecordingUnderStoredRows(&kept));
    const QString link = platform::brxHome() + "/input_link";
    ASSERT_TRUE(QFile::link(In(0), link));

    Tsound_live* again = Open();
    again->save[0]->setCurrentIndex(live::kAll);
    again->chan_in[0]->setText(link + "/");
    ui::DialogScript::clear();
    Start(again);
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    Tick(20, again);
    again->stopClick();
    ExpectStillKept(kept);
}

// A recording kept in its input folder under stored rows, put aside by hand while the program
// was closed, and another recording given its name in that folder: the next Start moves only the
// recording its rows name, so the other is filed as a recording of its own, not moved away
// under rows that are not its.
TEST_F(InterruptedFilingTest, AnotherFileGivenTheNameOfAKeptRecordingIsFiledAsItsOwn)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "2", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    QStringList names = Files(In(0));
    ASSERT_EQ(names.size(), 2);
    names.sort();
    // The second recording waits aside while the first is filed.
    QTemporaryDir aside;
    ASSERT_TRUE(aside.isValid());
    const QString other = aside.filePath(names[1]);
    ASSERT_TRUE(QFile::rename(QDir(In(0)).filePath(names[1]), other));
    const QString file = QDir(In(0)).filePath(names[0]);
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    Start();
    for (int i = 0; i < 10 && w->monitoring; ++i)
        Tick();
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(Count("file_table_b1"), 1);
    const int rows = Count("syll_b1");

    // The kept recording is put aside by hand, and the other takes its name in the input folder.
    ASSERT_TRUE(QFile::rename(file, aside.filePath("kept.wav")));
    ASSERT_TRUE(QFile::rename(other, file));
    {
        QFile renamed(file);
        ASSERT_TRUE(renamed.open(QIODevice::ReadWrite));
        ASSERT_TRUE(renamed.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                        QFileDevice::FileModificationTime));
    }
    QFile::remove(platform::mapPath(w->chan_out[0]->text()));
    QFile::remove(platform::brxHome() + "/rescue");

    Tsound_live* again = StartAgain();
    ASSERT_TRUE(again->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    TickUntilFiled(400, again);
    again->stopClick();
    EXPECT_TRUE(AnyContains(ui::DialogScript::shownTexts(),
                            "the file of that name there now is another one and is taken as a "
                            "new recording"))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    // Both recordings have rows: the first's, and the second's under the same name.
    EXPECT_EQ(Count("file_table_b1"), 2);
    EXPECT_GT(Count("syll_b1"), rows);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_b1_48")[0], 2);
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Files(In(0)).join(" ").toStdString();
    EXPECT_TRUE(QDir(platform::brxHome() + "/monitored").entryList({"filing_*"}).isEmpty());
}

// The data root full as well as the day folder and the rescue folder: the note of the filing,
// the promise that a recording kept under stored rows is not filed again, cannot be written
// whole. Then no rows are stored: the recording stays in its input folder, the state line says
// why, and the program, started again once there is room, files it once. Before, a note cut
// short was put in place as if written, the rows were committed, and the next Start found the
// note unreadable and filed the recording a second time.
TEST_F(InterruptedFilingTest, ARecordingWhoseNoteCannotBeWrittenIsFiledOnceAfterARestart)
{
    w->save[0]->setCurrentIndex(live::kSyllables);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).front();
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    Start();
    ASSERT_TRUE(w->monitoring);
    {
        FileSizeLimit full(16);
        ASSERT_TRUE(full.set());
        Tick(12);
    }
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(Files(In(0)), QStringList{name});
    EXPECT_EQ(Count("syll_b1"), 0);
    ExpectStateLineSaysTheNoteCouldNotBeWritten("File too large");
    w->stopClick();

    // Room again; the program starts again: the recording is filed once.
    QFile::remove(platform::mapPath(w->chan_out[0]->text()));
    QFile::remove(platform::brxHome() + "/rescue");
    Tsound_live* again = Open();
    again->save[0]->setCurrentIndex(live::kSyllables);
    Start(again);
    TickUntilFiled(400, again);
    again->stopClick();
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Files(In(0)).join(" ").toStdString();
    EXPECT_EQ(Files(Out(0, kAge)).size(), 1);
    const int rows = Count("syll_b1");
    EXPECT_GT(rows, 0);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start_on) FROM syll_b1")[0], rows);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_name) FROM syll_b1")[0], 1);
    EXPECT_TRUE(QDir(platform::brxHome() + "/monitored").entryList({"filing_*"}).isEmpty());
}

// A step that raised (here the note of its filing could not be written) shows the exception in
// the state line; once filing goes on, the line shows the present state again.
TEST_F(InterruptedFilingTest, TheStateLineShowsThePresentStateOnceFilingGoesOnAfterAFailedStep)
{
    w->save[0]->setCurrentIndex(live::kAll);
    Record({"--channels", "1", "--files", "3", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString second = QDir(In(0)).filePath(Files(In(0)).value(1));
    const QString note = filing_note::NotePath(live::LiveChannel::NotesOf(w->chan_in[0]->folder()),
                                               second);
    ASSERT_TRUE(QDir().mkpath(note));
    Start();
    // The first is filed; the step of the second raises.
    for (int i = 0; i < 100 && !w->startup_state->text().startsWith("exception"); ++i)
        Tick();
    EXPECT_TRUE(w->startup_state->text().startsWith("exception had happened, error number: "))
        << w->startup_state->text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(Count("file_table_b1"), 1);
    ASSERT_TRUE(QDir(note).removeRecursively());
    TickUntilFiled();
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(w->startup_state->text(), "Monitoring channels");
    w->stopClick();
    ExpectFiledOnce(3);
}

// The window on a server of the test's own, which the test stops and lets go on.
using InterruptedFilingStoppedServerTest = OnOwnServer<InterruptedFilingTest>;

TEST_F(InterruptedFilingStoppedServerTest,
       AFilingTheServerCouldNotAnswerForAtStartIsSettledThirtySecondsLater)
{
    // The connection is lost before the COMMIT reaches the server, which undoes the rows; the
    // question whether they were stored gets no answer either: the window stops, the recording
    // in its day folder, the note of its filing left.
    QString recorded;
    ASSERT_NO_FATAL_FAILURE(LeaveTheFirstFilingUnfinished(&recorded));
    const QDir monitored(platform::brxHome() + "/monitored");
    EXPECT_EQ(monitored.entryList({"filing_*"}).size(), 1);
    const QString place = QDir(Out(0, kAge)).filePath(Files(Out(0, kAge)).front());

    // The server stops answering while Start makes the tables, before it is asked about the
    // filing: the window says the recording stays until the server answers, and monitors on.
    const qint64 started = StartWhileTheServerStopsAtTheTables();
    ASSERT_FALSE(HasFailure());
    const QString waits =
        QStringLiteral("Channel 1: whether the rows of %1 were stored cannot be told yet (")
            .arg(recorded);
    const QString stays =
        QStringLiteral("); it stays at %1 and is settled when the server answers").arg(place);
    const QStringList said = ui::DialogScript::shownTexts();
    const auto told = [&](const QString& t) { return t.startsWith(waits) && t.endsWith(stays); };
    EXPECT_EQ(std::count_if(said.begin(), said.end(), told), 1)
        << said.join("\n| ").toStdString();

    // The server answers again, but the window does not ask before 30 s have passed.
    Tick(119);
    ASSERT_EQ(now_ms - started, 29750);
    EXPECT_EQ(monitored.entryList({"filing_*"}).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(place));
    EXPECT_TRUE(Files(In(0)).isEmpty());

    // The look at 30 s settles it: no rows, so the recording goes back, said in the channel's
    // status and in a box (the status keeps only the latest of several), and is filed once.
    ui::DialogScript::clear();
    Tick(1);
    const QString returned = ReturnedText(recorded, place);
    EXPECT_EQ(w->rec[0]->text(), returned);
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains("Channel 1: " + returned))
        << ui::DialogScript::shownTexts().join("\n| ").toStdString();
    EXPECT_EQ(Files(In(0)), QStringList{recorded});
    TickUntilFiled();
    w->stop->click();
    ExpectFiledOnce(1);
}

TEST_F(InterruptedFilingStoppedServerTest, TheTicksUnderStartsOpenBoxAskTheServerAgainAndFile)
{
    ASSERT_NO_FATAL_FAILURE(LeaveTheFirstFilingUnfinished());

    // The user clicks Start while the server stops at the tables, and leaves its box open. The
    // server goes on and the recorder writes two more recordings: the ticks under the box ask the
    // server again, the look at 30 s settles the filing Start could not, and every recording is
    // filed before anyone answers the box.
    platform::db::Connection& gateway = DataForm->MyConnection1;
    const int attempts = gateway.connectAttempts();
    const QDir monitored(platform::brxHome() + "/monitored");
    const QString said = StartByClickLeavingItsBoxOpen(
        [this] {
            Record({"--channels", "1", "--files", "2", "--seconds", "3", "--start",
                    "2007-06-18 10:20:00"});
        },
        [&] {
            return Files(In(0)).isEmpty() && Files(Out(0, kAge)).size() == 3
                   && monitored.entryList({"filing_*"}).isEmpty();
        });
    EXPECT_TRUE(said.contains(QStringLiteral("did not answer within %1 seconds").arg(kTimeout)))
        << said.toStdString();
    EXPECT_TRUE(w->monitoring);
    EXPECT_GE(gateway.connectAttempts() - attempts, 1);
    EXPECT_FALSE(AnyContains(ui::DialogScript::shownTexts(), "Monitoring stopped"))
        << ui::DialogScript::shownTexts().join("\n| ").toStdString();
    w->stop->click();
    ExpectFiledOnce(3);
}

TEST_F(InterruptedFilingStoppedServerTest, AStartTheServerDoesNotAnswerLeavesNoChannelMonitoring)
{
    // The user clicks Start while the server is stopped dead: the settings rows cannot be read,
    // and no channel says it is monitoring.
    w->save[0]->setCurrentIndex(live::kAll);
    w->save[2]->setCurrentIndex(live::kSyllables);
    server_->freeze();
    ui::DialogScript::clear();
    QPushButton* start = w->start;
    LeftClickAt(start, QPointF(start->width() / 2.0, start->height() / 2.0));
    server_->thaw();
    const QStringList said = ui::DialogScript::shownTexts();
    ASSERT_EQ(said.size(), 1) << said.join("\n| ").toStdString();
    EXPECT_TRUE(said[0].startsWith("Monitoring cannot start: the settings rows could not be read."))
        << said[0].toStdString();
    EXPECT_FALSE(w->monitoring);
    EXPECT_TRUE(w->start->isEnabled());
    for (int ch : {0, 2})
        EXPECT_EQ(w->rec[ch]->text(), "engine off") << "channel " << ch + 1;
}

TEST_F(LiveWindowTest, ARelativeLinkInTheInputFolderIsFiledAsTheFileItNames)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    // The recording lies beside the input folder; the folder holds a relative link to it.
    const QString name = Files(In(0)).front();
    const QString elsewhere = platform::brxHome() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::rename(QDir(In(0)).filePath(name), elsewhere + "/" + name));
    const qint64 bytes = QFileInfo(elsewhere + "/" + name).size();
    ASSERT_TRUE(QFile::link("../elsewhere/" + name, QDir(In(0)).filePath(name)));
    Start();
    TickUntilFiled();
    w->stopClick();
    EXPECT_TRUE(Files(In(0)).isEmpty());
    // The recording outside the input folder is not the window's to move: it stays.
    EXPECT_EQ(QFileInfo(elsewhere + "/" + name).size(), bytes);
    const QStringList saved = Files(Out(0, kAge));
    ASSERT_EQ(saved.size(), 1);
    // The file its row names is the recording itself, not a link that points nowhere.
    const QFileInfo filed(QDir(Out(0, kAge)).filePath(saved.front()));
    EXPECT_FALSE(filed.isSymLink());
    EXPECT_EQ(filed.size(), bytes);
    EXPECT_EQ(Count("file_table_b1"), 1);
}

TEST(RecorderImitation, ANameThatIsTakenIsSkippedWithALineAndNeverWrittenOver)
{
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "through the temporary folder");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // The live window has not taken the first recording of channel 1 yet.
        const QString taken = home.path() + "/in1/R1_June_18_2007_36900000.wav";
        QDir().mkpath(home.path() + "/in1");
        {
            QFile f(taken);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("a recording not taken yet");
        }
        QProcess p;
        QStringList arguments{"--home",    home.path(), "--channels", "1",
                              "--files",   "2",         "--seconds",  "1",
                              "--start",   "2007-06-18 10:15:00"};
        if (in_place)
            arguments << "--in-place" << "--chunk-ms" << "1";
        p.start(QStringLiteral(VIRELLE_RECORDER_SIM), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_TRUE(err.contains("skipped R1_June_18_2007_36900000.wav: " + home.path()
                                 + "/in1 holds a file of that name that the live window has not "
                                   "taken yet"))
            << err.toStdString();
        EXPECT_TRUE(out.contains("1 files written")) << out.toStdString();
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "a recording not taken yet");
        // The second recording, whose name was free, is written.
        EXPECT_GT(QFileInfo(home.path() + "/in1/R1_June_18_2007_36901000.wav").size(), 44);
    }
}
