// The window with slave channels after a filing it did not end (the rows of a set not committed,
// or whether they were not told, a program killed right after a move into the rescue folder, a
// master that stayed in its input folder under stored rows): the next Start, or the first look
// 30 s after a Start the server did not answer, files the master's recording once with its
// slave's, and says which, also when a disk rounded the times of change of the set's copies, and
// never another recording of that name and length; a set gone from both places is told once and
// filed when it turns up, also as copies made later; a filing into another database is left where
// it is until a window on that database starts. The state line after a step that failed.
#include "sal_fixture.h"

#include "own_server_live.h"

#include "live/live_channel.h"
#include "processing/filing_note.h"
#include "support/file_size_limit.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QDateTime>

#include <algorithm>
#include <memory>

namespace {

// How the interrupted filing of the first set ended on the server.
enum class Rows { Stored, NotStored };

std::ostream& operator<<(std::ostream& os, Rows rows)
{
    return os << (rows == Rows::Stored ? "stored" : "not stored");
}

// How the interrupted filing of the first set ended, and the times of change its copies keep.
struct Interruption {
    Rows rows;
    // The copies in the day folders have their times rounded to the second, as a disk that keeps
    // no more gives them (FAT, exFAT, HFS+: a lab's external drive).
    bool whole_seconds = false;
};

std::ostream& operator<<(std::ostream& os, const Interruption& i)
{
    return os << i.rows << (i.whole_seconds ? ", times in whole seconds" : "");
}

std::string Lines(const QStringList& texts)
{
    return texts.join("\n| ").toStdString();
}

}  // namespace

class SalInterruptedTest : public SalTest {
protected:
    // The notes of filings that did not end, in the data root.
    static QStringList Notes()
    {
        return QDir(platform::brxHome() + "/monitored").entryList({"filing_*"}, QDir::Files);
    }

    // Slave 1 active and one set recorded; its filing is cut between the move of its files and
    // the commit of its rows: with `rows` Stored the COMMIT is carried out and its answer lost,
    // with NotStored the connection is killed before the COMMIT reaches the server. The answer to
    // the question whether the rows were stored is lost too, so the window stops with the set in
    // its day folders and the note of the filing left. Answers the master's recorded name.
    QString LeaveUnfinishedFiling(Rows rows)
    {
        w->slave_active[0]->setChecked(true);
        Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start",
                "2007-06-18 10:15:00"});
        const QStringList recorded = Files(In(0));
        EXPECT_EQ(recorded.size(), 1);
        EXPECT_EQ(Files(In(1)).size(), 1);
        platform::db::Connection& gateway = DataForm->MyConnection1;
        bool struck = false;
        w->master->filer.between_move_and_commit = [&] {
            if (struck)
                return;
            struck = true;
            if (rows == Rows::NotStored) {
                const int id = gateway.scalar("SELECT CONNECTION_ID()").toInt();
                admin().exec(QStringLiteral("KILL %1").arg(id));
                gateway.answerLost = [](const QString& sql) {
                    return sql.startsWith("SELECT GET_LOCK");
                };
            } else {
                gateway.answerLost = [](const QString& sql) {
                    return sql == QLatin1String("COMMIT") || sql.startsWith("SELECT GET_LOCK");
                };
            }
        };
        w->start->click();
        EXPECT_TRUE(w->monitoring);
        TickUntilFiled();
        gateway.answerLost = nullptr;
        w->master->filer.between_move_and_commit = nullptr;
        EXPECT_TRUE(struck);
        EXPECT_FALSE(w->monitoring);
        EXPECT_EQ(Notes().size(), 1);
        EXPECT_TRUE(Files(In(0)).isEmpty());
        EXPECT_TRUE(Files(In(1)).isEmpty());
        EXPECT_EQ(Files(Out(0, kAge)).size(), 1);
        EXPECT_EQ(Files(Out(1, kAge)).size(), 1);
        EXPECT_EQ(Count("file_table_001"), rows == Rows::Stored ? 1 : 0);
        return recorded.value(0);
    }

    // Where the master's file of the set lies now (its day folder holds only it).
    QString MasterPlace() { return QDir(Out(0, kAge)).filePath(Files(Out(0, kAge)).value(0)); }
    // Where its slave's file lies now.
    QString SlavePlace() { return QDir(Out(1, kAge)).filePath(Files(Out(1, kAge)).value(0)); }

    // What the window says when it settles the note of `name` lying at `place`.
    QString FiledText(const QString& name, const QString& place) const
    {
        return QStringLiteral("%1 was filed before the program stopped: its rows are stored and "
                              "name it at %2")
            .arg(name, place);
    }
    QString ReturnedText(const QString& name, const QString& place) const
    {
        return QStringLiteral("%1 had been moved to %2 but its rows were not stored when the "
                              "program stopped: it was moved back to %3 to be filed again")
            .arg(name, place, In(0));
    }

    // The set was filed once: its master's file and its slave's lie in their day folders, the
    // input folders are empty, one file row names the master's file and its syllable and frame
    // rows name it alone, and no filing is left to settle.
    void ExpectFiledOnce()
    {
        EXPECT_TRUE(Files(In(0)).isEmpty()) << Lines(Files(In(0)));
        EXPECT_TRUE(Files(In(1)).isEmpty()) << Lines(Files(In(1)));
        const QStringList masters = Files(Out(0, kAge));
        ASSERT_EQ(masters.size(), 1) << Lines(masters);
        const QStringList slaves = Files(Out(1, kAge));
        ASSERT_EQ(slaves.size(), 1) << Lines(slaves);
        EXPECT_EQ(slaves.front(), "S1~" + masters.front());
        QSqlQuery q = admin().run("SELECT file_name FROM file_table_001");
        QStringList named;
        while (q.next())
            named << q.value(0).toString();
        EXPECT_EQ(named, masters);
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_name) FROM syll_001")[0], 1);
        EXPECT_EQ(column("SELECT COUNT(*) FROM syll_001 WHERE file_name NOT IN (SELECT file_name "
                         "FROM file_table_001)")[0],
                  0);
        EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_001_48")[0], 1);
        EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
    }
};

// ---------------------------------------------------------------- Start settles the note

class SalStartSettles : public SalInterruptedTest,
                        public ::testing::WithParamInterface<Interruption> {};

TEST_P(SalStartSettles, TheSetIsFiledOnceAndTheWindowSaysWhatBecameOfIt)
{
    const Rows rows = GetParam().rows;
    const QString name = LeaveUnfinishedFiling(rows);
    const QString place = MasterPlace();
    if (GetParam().whole_seconds) {
        ASSERT_NO_FATAL_FAILURE(RoundTimeToTheSecond(place));
        ASSERT_NO_FATAL_FAILURE(RoundTimeToTheSecond(SlavePlace()));
    }

    // The user presses Start again: the window settles the filing and tells it in a box.
    ui::DialogScript::clear();
    w->start->click();
    ASSERT_TRUE(w->monitoring);
    const QStringList said = ui::DialogScript::shownTexts();
    const QString expected =
        rows == Rows::Stored ? FiledText(name, place) : ReturnedText(name, place);
    EXPECT_TRUE(said.contains(expected)) << "expected: " << expected.toStdString() << "\nshown: "
                                         << Lines(said);
    EXPECT_FALSE(said.join("\n").contains("is neither at")) << Lines(said);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
    if (rows == Rows::Stored) {
        // The set stays where its rows name it, nothing is taken again.
        EXPECT_TRUE(Files(In(0)).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(place));
        Tick(8);
    } else {
        // Master and slave are back in their input folders, and are taken again.
        EXPECT_EQ(Files(In(0)), QStringList{name});
        EXPECT_EQ(Files(In(1)).size(), 1);
        EXPECT_TRUE(Files(Out(0, kAge)).isEmpty());
        EXPECT_TRUE(Files(Out(1, kAge)).isEmpty());
        EXPECT_LT(TickUntilFiled(), 200);
    }
    w->stop->click();
    EXPECT_FALSE(w->monitoring);
    ExpectFiledOnce();
}

INSTANTIATE_TEST_SUITE_P(Rows, SalStartSettles,
                         ::testing::Values(Interruption{Rows::Stored},
                                           Interruption{Rows::NotStored},
                                           Interruption{Rows::NotStored, true}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                             return std::string(info.param.rows == Rows::Stored ? "RowsStored"
                                                                                : "RowsNotStored")
                                    + (info.param.whole_seconds ? "TimesInWholeSeconds" : "");
                         });

// A filing killed after its note named the day folders and before its moves leaves the set in
// its input folders; another master recording of that name and length, a second younger, lies at
// the master's noted place. The next Start leaves the other where it is and files the set once
// (the master into the rescue folder, its name taken); no box says that anything could not go
// back, nor comes again.
TEST_F(SalInterruptedTest, AnotherRecordingAtTheNotedPlaceIsLeftAloneAndTheNotedSetFiledOnce)
{
    const QString name = LeaveUnfinishedFiling(Rows::NotStored);
    const QString place = MasterPlace();
    ASSERT_EQ(Notes().size(), 1);
    filing_note::Note note;
    QString why;
    ASSERT_TRUE(filing_note::Read(platform::brxHome() + "/monitored/" + Notes().front(), &note,
                                  &why))
        << why.toStdString();
    ASSERT_EQ(note.moves.size(), 2u);
    // The set where a death before the moves leaves it, and the other at the master's place.
    for (const filing_note::Move& m : note.moves)
        ASSERT_TRUE(QFile::rename(m.place, m.source)) << m.place.toStdString();
    ASSERT_NO_FATAL_FAILURE(PutAnotherRecordingOfItsLength(note.moves[0].source, place));
    const QByteArray other = Bytes(place);

    ui::DialogScript::clear();
    w->start->click();
    ASSERT_TRUE(w->monitoring);
    const QStringList said = ui::DialogScript::shownTexts();
    EXPECT_TRUE(said.contains(QStringLiteral("%1 was being filed when the program stopped, before "
                                             "its rows were stored: it stays in %2 to be filed "
                                             "again")
                                  .arg(name, In(0))))
        << Lines(said);
    EXPECT_FALSE(said.join("\n").contains("could not go back")) << Lines(said);
    EXPECT_LT(TickUntilFiled(), 200);
    w->stop->click();

    // The other is as it was, alone in the master's day folder, named by no row.
    EXPECT_EQ(Bytes(place), other);
    EXPECT_EQ(Files(Out(0, kAge)), QStringList{QFileInfo(place).fileName()});
    // The set is filed once: the master in the rescue folder, its slave in its day folder.
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Lines(Files(In(0)));
    EXPECT_TRUE(Files(In(1)).isEmpty()) << Lines(Files(In(1)));
    const QStringList rescued = Files(platform::brxHome() + "/rescue");
    ASSERT_EQ(rescued.size(), 1) << Lines(rescued);
    EXPECT_EQ(Files(Out(1, kAge)).size(), 1);
    ExpectRowsNameOnly("001", rescued);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());

    // The next program's Start says nothing of it.
    Tsal* later = Open();
    later->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    later->start->click();
    EXPECT_FALSE(ui::DialogScript::shownTexts().join("\n").contains(name))
        << Lines(ui::DialogScript::shownTexts());
    later->stop->click();
}

class SalTurnUp : public SalInterruptedTest, public ::testing::WithParamInterface<TurnUp> {};

// A set whose filing was cut between the move and the commit, then taken from its day folders
// (deleted, or on a drive that is not connected): Start says once where its files are not and
// what to do; neither the looks 30 s apart nor the next program's Start say it again. Once they
// are at their places again, moved back as they were or copied there later (times of their own),
// the next look, or the next program's Start, moves them back, says so, and the set is filed
// once.
TEST_P(SalTurnUp, ASetGoneFromBothPlacesIsToldOnceAndFiledWhenItTurnsUp)
{
    const QString name = LeaveUnfinishedFiling(Rows::NotStored);
    const QString place = MasterPlace();
    const QString slave_place = SlavePlace();
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    ASSERT_TRUE(QFile::rename(place, drive.filePath("master.wav")));
    ASSERT_TRUE(QFile::rename(slave_place, drive.filePath("slave.wav")));

    Tsal* again = Open();
    again->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    again->start->click();
    ASSERT_TRUE(again->monitoring) << Lines(ui::DialogScript::shownTexts());
    const QStringList told = ui::DialogScript::shownTexts();
    ASSERT_EQ(told.size(), 1) << Lines(told);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("%1 had no rows when the program stopped, and %1 "
                                                  "is neither at %2 nor back at %3 (look in the "
                                                  "rescue folder); ")
                                       .arg(name, place, QDir(In(0)).filePath(name))))
        << Lines(told);
    EXPECT_TRUE(told[0].contains(" is neither at " + slave_place + " nor back at " + In(1) + "/"))
        << Lines(told);
    EXPECT_TRUE(told[0].endsWith(
        "Once they are at either place again (put back, or their disk connected again), they are "
        "filed at the next Start, or within 30 s while the window monitors; if they were deleted, "
        "there is nothing to do. This is not said again."))
        << Lines(told);
    // The looks 30 s apart say nothing more.
    ui::DialogScript::clear();
    Tick(250, again);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty()) << Lines(ui::DialogScript::shownTexts());
    again->stop->click();

    // The program starts again: nor does its Start.
    Tsal* later = Open();
    later->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    later->start->click();
    ASSERT_TRUE(later->monitoring);
    Tick(130, later);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty()) << Lines(ui::DialogScript::shownTexts());

    // The drive is there again, or the set copied back from it: the next look (or the next
    // program's Start) moves the set back, says so, and it is filed once.
    if (GetParam().copied) {
        ASSERT_NO_FATAL_FAILURE(CopyBackLater(drive.filePath("master.wav"), place));
        ASSERT_NO_FATAL_FAILURE(CopyBackLater(drive.filePath("slave.wav"), slave_place));
    } else {
        ASSERT_TRUE(QFile::rename(drive.filePath("master.wav"), place));
        ASSERT_TRUE(QFile::rename(drive.filePath("slave.wav"), slave_place));
    }
    Tsal* filing = later;
    ui::DialogScript::clear();
    if (GetParam().next_start) {
        later->stop->click();
        filing = Open();
        filing->slave_active[0]->setChecked(true);
        ui::DialogScript::clear();
        filing->start->click();
        ASSERT_TRUE(filing->monitoring);
    } else {
        Tick(121, later);
    }
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(ReturnedText(name, place)))
        << Lines(ui::DialogScript::shownTexts());
    ExpectNoEmptyBox();
    EXPECT_LT(TickUntilFiled(200, filing), 200);
    filing->stop->click();
    ExpectFiledOnce();
}

INSTANTIATE_TEST_SUITE_P(TurnUps, SalTurnUp, kTurnUps, TurnUpName);

// ---------------------------------------------------------------- files that did not move

// Two master recordings of one time, filed under one name: a program killed right after the
// second went into the rescue folder (its name in its day folder taken by the first) leaves a
// note that names where it went. The next Start moves back that recording, not the first, and
// each is filed once.
TEST_F(SalInterruptedTest, AFilingKilledRightAfterARescueMoveLeavesEachRecordingFiledOnce)
{
    Record({"--slaves", "0", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString recorded = Files(In(0)).value(0);
    // The first, renamed so that it is taken first, and the second under the recorder's name.
    const QString first = "A" + recorded.mid(1);
    ASSERT_TRUE(QFile::rename(QDir(In(0)).filePath(recorded), QDir(In(0)).filePath(first)));
    Record({"--slaves", "0", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    ASSERT_EQ(Files(In(0)), QStringList({first, recorded}));
    const qint64 first_bytes = QFileInfo(QDir(In(0)).filePath(first)).size();
    const qint64 second_bytes = QFileInfo(QDir(In(0)).filePath(recorded)).size();

    ASSERT_NO_FATAL_FAILURE(RunFilerThatDies({"0", "rescue", "slaves"}));
    const QString rescue = platform::brxHome() + "/rescue";
    ASSERT_EQ(Files(rescue).size(), 1);
    const QString rescued = QDir(rescue).filePath(Files(rescue).front());
    ASSERT_EQ(Files(Out(0, kAge)), QStringList{Files(rescue).front()});
    EXPECT_EQ(Count("file_table_001"), 1);

    Tsal* again = Open();
    ui::DialogScript::clear();
    again->start->click();
    ASSERT_TRUE(again->monitoring);
    const QString back = QStringLiteral("%1 had been moved to %2 but its rows were not stored when "
                                        "the program stopped: it was moved back to %3 to be filed "
                                        "again")
                             .arg(recorded, rescued, In(0));
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(back))
        << Lines(ui::DialogScript::shownTexts());
    EXPECT_EQ(Files(In(0)), QStringList{recorded});
    EXPECT_LT(TickUntilFiled(200, again), 200);
    again->stop->click();

    // Each recording under a file row of its own, with its own frames.
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Lines(Files(In(0)));
    const QStringList saved = Files(Out(0, kAge));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(Out(0, kAge)).filePath(saved.front())).size(), first_bytes);
    ASSERT_EQ(Files(rescue).size(), 1);
    EXPECT_EQ(QFileInfo(QDir(rescue).filePath(Files(rescue).front())).size(), second_bytes);
    EXPECT_EQ(Count("file_table_001"), 2);
    const std::vector<int> frames =
        column("SELECT COUNT(*) FROM raw_001_48 GROUP BY file_index ORDER BY 1");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
}

// The program starts again with the master's input folder named through a link to it: the
// recording kept there under stored rows is still the one its note promises, and is not filed a
// second time.
TEST_F(SalInterruptedTest, AKeptMasterIsNotFiledAgainWhenItsFolderIsNamedByALink)
{
    w->slave_active[0]->setChecked(true);
    Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString file = QDir(In(0)).filePath(Files(In(0)).value(0));
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    w->start->click();
    TickUntilFiled();
    ASSERT_FALSE(w->monitoring);
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(Count("file_table_001"), 1);
    const int rows = Count("syll_001");
    const QString link = platform::brxHome() + "/master_link";
    ASSERT_TRUE(QFile::link(In(0), link));

    // The master alone this time (its slave's file of that time was filed with it).
    Tsal* again = Open();
    again->slave_active[0]->setChecked(false);
    again->chan_in[0]->setText(link + "/");
    ui::DialogScript::clear();
    again->start->click();
    ASSERT_TRUE(again->monitoring) << Lines(ui::DialogScript::shownTexts());
    Tick(20, again);
    again->stop->click();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Count("file_table_001"), 1);
    EXPECT_EQ(Count("syll_001"), rows);
}

// Rows committed, and neither the master's day folder nor the rescue folder can take the master's
// file (its slave's goes to its own): the master stays in its input folder, and the box says that
// its rows are stored, that it will not be filed again and what to do. A new window's Start
// leaves it there while nothing can take it, and once there is room the next look moves it to its
// day folder, under the name its rows give it.
TEST_F(SalInterruptedTest, AMasterThatStayedUnderStoredRowsIsFiledOnceAfterARestart)
{
    w->slave_active[0]->setChecked(true);
    Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).value(0);
    const QString file = QDir(In(0)).filePath(name);
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    ui::DialogScript::clear();
    w->start->click();
    TickUntilFiled();
    EXPECT_FALSE(w->monitoring);
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(Count("file_table_001"), 1);
    const int rows = Count("syll_001");
    ASSERT_GT(rows, 0);
    EXPECT_TRUE(Files(In(1)).isEmpty());
    EXPECT_EQ(Files(Out(1, kAge)).size(), 1);
    ExpectToldItStays(file, Out(0, kAge));

    // The program starts again: a new window, while the folders still cannot take the file.
    Tsal* again = Open();
    again->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    again->start->click();
    ASSERT_TRUE(again->monitoring);
    const QString stays = QStringLiteral("%1 stays in %2: its rows are stored, so it is not filed "
                                         "again, but it could not be moved to ")
                              .arg(name, In(0));
    const QStringList told = ui::DialogScript::shownTexts();
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [&](const QString& t) { return t.startsWith(stays); }),
              1)
        << Lines(told);
    Tick(20, again);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Count("file_table_001"), 1);
    EXPECT_EQ(Count("syll_001"), rows);
    EXPECT_TRUE(again->rec1->text().startsWith(stays)) << again->rec1->text().toStdString();

    // Room again: the look 30 s after Start moves it to its day folder, and says so.
    QFile::remove(platform::mapPath(w->chan_out[0]->text()));
    QFile::remove(platform::brxHome() + "/rescue");
    ui::DialogScript::clear();
    Tick(100, again);
    const QString moved = QStringLiteral("%1, whose rows are stored, had stayed in %2 when it "
                                         "could not be moved; it was moved to %3")
                              .arg(name, In(0), QDir(Out(0, kAge)).filePath(name));
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(moved))
        << Lines(ui::DialogScript::shownTexts());
    again->stop->click();

    // Filed once: one file row, named as the file lies in its day folder, its rows unchanged.
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Lines(Files(In(0)));
    EXPECT_EQ(Files(Out(0, kAge)), QStringList{name});
    EXPECT_EQ(Files(Out(1, kAge)).size(), 1);
    QSqlQuery q = admin().run("SELECT file_name FROM file_table_001");
    QStringList named;
    while (q.next())
        named << q.value(0).toString();
    EXPECT_EQ(named, QStringList{name});
    EXPECT_EQ(Count("syll_001"), rows);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_001 WHERE file_name <> "
                     + platform::db::quoteText(name))[0],
              0);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_001_48")[0], 1);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
}

// A master kept in its input folder under stored rows, put aside by hand while the program was
// closed, and another recording given its name there: the next Start moves only the recording
// the rows name, so the other is not moved away under rows that are not its; it is taken as a
// recording of its own.
TEST_F(SalInterruptedTest, AnotherFileGivenTheNameOfAKeptMasterIsNotMovedUnderItsRows)
{
    w->slave_active[0]->setChecked(true);
    Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).value(0);
    const QString file = QDir(In(0)).filePath(name);
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    w->start->click();
    TickUntilFiled();
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(Count("file_table_001"), 1);
    const int rows = Count("syll_001");

    // The kept master goes aside by hand; another recording (its bytes changed, an hour older)
    // takes its name.
    QTemporaryDir aside;
    ASSERT_TRUE(aside.isValid());
    ASSERT_TRUE(QFile::copy(file, aside.filePath("other.wav")));
    ASSERT_TRUE(QFile::rename(file, aside.filePath("kept.wav")));
    {
        QFile other(aside.filePath("other.wav"));
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        ASSERT_TRUE(other.seek(other.size() - 2));
        ASSERT_EQ(other.write("\x11\x22", 2), 2);
        // Written before its time is set: a write left in the buffer until the file closes would
        // give it the time of now again.
        ASSERT_TRUE(other.flush());
        ASSERT_TRUE(other.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                      QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::rename(aside.filePath("other.wav"), file));
    QFile::remove(platform::mapPath(w->chan_out[0]->text()));
    QFile::remove(platform::brxHome() + "/rescue");

    Tsal* again = Open();
    again->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    again->start->click();
    ASSERT_TRUE(again->monitoring) << Lines(ui::DialogScript::shownTexts());
    const QString said = name + ", whose rows are stored, is no longer in " + In(0)
                         + "; the file of that name there now is another one and is taken as a "
                           "new recording";
    EXPECT_TRUE(ui::DialogScript::shownTexts().join("\n").contains(said))
        << Lines(ui::DialogScript::shownTexts());
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
    Tick(20, again);
    // The other recording is a master of its own, waiting in the input folder for its slave's
    // file; nothing was moved under the kept master's rows.
    EXPECT_TRUE(again->rec1->text().contains("waits: slave 1 has no file"))
        << again->rec1->text().toStdString();
    again->stop->click();
    EXPECT_EQ(Files(In(0)), QStringList{name});
    EXPECT_TRUE(Files(Out(0, kAge)).isEmpty()) << Lines(Files(Out(0, kAge)));
    EXPECT_EQ(Count("file_table_001"), 1);
    EXPECT_EQ(Count("syll_001"), rows);
}

// The data root full as well as the day folder and the rescue folder: the note of the filing
// cannot be written whole, so no rows are stored; the master's recording stays in its input
// folder, the state line says why, and the program, started again once there is room, files it
// once. Before, a note cut short was taken for written, and the next Start filed the recording
// a second time.
TEST_F(SalInterruptedTest, AMasterWhoseNoteCannotBeWrittenIsFiledOnceAfterARestart)
{
    w->save1->setItemIndex(1);  // the syllable table only
    Record({"--slaves", "0", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString name = Files(In(0)).value(0);
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    w->start->click();
    ASSERT_TRUE(w->monitoring);
    {
        FileSizeLimit full(16);
        ASSERT_TRUE(full.set());
        Tick(12);
    }
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(Files(In(0)), QStringList{name});
    EXPECT_EQ(Count("syll_001"), 0);
    ExpectStateLineSaysTheNoteCouldNotBeWritten("File too large");
    w->stop->click();

    // Room again; the program starts again: the recording is filed once.
    QFile::remove(platform::mapPath(w->chan_out[0]->text()));
    QFile::remove(platform::brxHome() + "/rescue");
    Tsal* again = Open();
    again->save1->setItemIndex(1);
    again->start->click();
    EXPECT_LT(TickUntilFiled(200, again), 200);
    again->stop->click();
    EXPECT_TRUE(Files(In(0)).isEmpty()) << Lines(Files(In(0)));
    EXPECT_EQ(Files(Out(0, kAge)).size(), 1);
    const int rows = Count("syll_001");
    EXPECT_GT(rows, 0);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start_on) FROM syll_001")[0], rows);
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_name) FROM syll_001")[0], 1);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
}

// A step that raised (here the note of its filing could not be written) shows the exception in
// the state line; once filing goes on, the line shows the present state again.
TEST_F(SalInterruptedTest, TheStateLineShowsThePresentStateOnceFilingGoesOnAfterAFailedStep)
{
    Record({"--slaves", "0", "--files", "3", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QString second = QDir(In(0)).filePath(Files(In(0)).value(1));
    const QString note =
        filing_note::NotePath(live::LiveChannel::NotesOf(w->chan_in[0]->folder()), second);
    ASSERT_TRUE(QDir().mkpath(note));
    w->start->click();
    // The first is filed; the step of the second raises.
    for (int i = 0; i < 100 && !w->startup_state->text().startsWith("exception"); ++i)
        Tick();
    EXPECT_TRUE(w->startup_state->text().startsWith("exception had happened, error number: "))
        << w->startup_state->text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(Count("file_table_001"), 1);
    ASSERT_TRUE(QDir(note).removeRecursively());
    EXPECT_LT(TickUntilFiled(), 200);
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(w->startup_state->text(), "Monitoring channels saving raw features & syllable table");
    w->stop->click();
    EXPECT_EQ(Count("file_table_001"), 3);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
}

// ---------------------------------------------------------------- another database

TEST_F(SalInterruptedTest, ANoteOfAnotherDatabaseStaysUntilAWindowOnThatDatabaseStarts)
{
    const QString name = LeaveUnfinishedFiling(Rows::Stored);
    const QString place = MasterPlace();
    const QString own = DataForm->MyConnection1.database();

    // The data root's main database becomes another one, with the same settings.
    const QString other = own + "_other";
    struct Drop {
        platform::db::Connection& admin;
        QString name;
        ~Drop() { admin.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(name)); }
    } drop{admin(), other};
    admin().exec("CREATE DATABASE " + platform::db::quoteIdentifier(other));
    const QString to = platform::db::quoteIdentifier(other);
    const QString from = platform::db::quoteIdentifier(own);
    admin().exec(QStringLiteral("CREATE TABLE %1.settings LIKE %2.settings").arg(to, from));
    admin().exec(QStringLiteral("INSERT INTO %1.settings SELECT * FROM %2.settings").arg(to, from));
    testdb::writeProperties(platform::brxHome(), other);

    // A window opened now works on that database: its Start leaves the set where it is and
    // says so, and so does every look 30 s after.
    Tsal* elsewhere = Open();
    ASSERT_EQ(DataForm->MyConnection1.database(), other);
    elsewhere->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    elsewhere->start->click();
    ASSERT_TRUE(elsewhere->monitoring);
    const QString expected =
        QStringLiteral("%1 was being filed into the database %2 when the program stopped; it "
                       "stays at %3 until a live window on that database starts")
            .arg(name, own, place);
    const QStringList said = ui::DialogScript::shownTexts();
    EXPECT_TRUE(said.contains(expected)) << "expected: " << expected.toStdString() << "\nshown: "
                                         << Lines(said);
    Tick(120, elsewhere);
    EXPECT_EQ(elsewhere->rec1->text(), expected);
    // The look that tries it again leaves it as it was: the box said so once, at Start.
    EXPECT_EQ(ui::DialogScript::shownTexts().count(expected), 1)
        << Lines(ui::DialogScript::shownTexts());
    elsewhere->stop->click();
    EXPECT_EQ(Notes().size(), 1);
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_TRUE(Files(In(1)).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(place));
    EXPECT_EQ(Files(Out(1, kAge)).size(), 1);
    // Nothing of it was filed into the other database.
    for (const char* table : {"file_table_001", "syll_001"})
        EXPECT_EQ(admin()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM %1.%2")
                                  .arg(platform::db::quoteIdentifier(other), QLatin1String(table)))
                      .toInt(),
                  0)
            << table;
    EXPECT_EQ(Count("file_table_001"), 1);

    // Back on its own database, the next window's Start settles it: the rows are stored there.
    testdb::writeProperties(platform::brxHome(), own);
    Tsal* home = Open();
    ASSERT_EQ(DataForm->MyConnection1.database(), own);
    home->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    home->start->click();
    ASSERT_TRUE(home->monitoring);
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(FiledText(name, place)))
        << Lines(ui::DialogScript::shownTexts());
    Tick(8, home);
    home->stop->click();
    ExpectFiledOnce();
}

// ---------------------------------------------------------------- the server answers again

// The window on a server of the test's own, which the test stops and lets go on.
using SalStoppedServerTest = OnOwnServer<SalInterruptedTest>;

TEST_F(SalStoppedServerTest, AFilingTheServerCouldNotAnswerForAtStartIsSettledThirtySecondsLater)
{
    const QString name = LeaveUnfinishedFiling(Rows::NotStored);
    const QString place = MasterPlace();

    // The server stops answering while Start makes the tables, before it is asked about the
    // filing: the window says the set stays until the server answers, and monitors on.
    const qint64 started = StartWhileTheServerStopsAtTheTables();
    ASSERT_FALSE(HasFailure());
    const QString waits =
        QStringLiteral("whether the rows of %1 were stored cannot be told yet (").arg(name);
    const QString stays =
        QStringLiteral("); it stays at %1 and is settled when the server answers").arg(place);
    const QStringList said = ui::DialogScript::shownTexts();
    const auto told = [&](const QString& t) { return t.startsWith(waits) && t.endsWith(stays); };
    EXPECT_EQ(std::count_if(said.begin(), said.end(), told), 1)
        << Lines(said);
    EXPECT_EQ(Notes().size(), 1);

    // The server answers again, but the window does not ask before 30 s have passed.
    Tick(119);
    ASSERT_EQ(now_ms - started, 29750);
    EXPECT_EQ(Notes().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(place));
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_TRUE(Files(In(1)).isEmpty());

    // The look at 30 s settles it: no rows, so the set goes back, said in the window's status
    // and in a box (the status keeps only the latest of several), and is taken again.
    ui::DialogScript::clear();
    Tick(1);
    EXPECT_TRUE(Notes().isEmpty()) << Lines(Notes());
    EXPECT_EQ(w->rec1->text(), ReturnedText(name, place));
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(ReturnedText(name, place)))
        << ui::DialogScript::shownTexts().join("\n| ").toStdString();
    EXPECT_EQ(Files(In(0)), QStringList{name});
    EXPECT_EQ(Files(In(1)).size(), 1);
    EXPECT_LT(TickUntilFiled(), 200);
    w->stop->click();
    ExpectFiledOnce();
}

TEST_F(SalStoppedServerTest, TheTicksUnderStartsOpenBoxAskTheServerAgainAndFile)
{
    LeaveUnfinishedFiling(Rows::NotStored);

    // The user clicks Start while the server stops at the tables, and leaves its box open. The
    // server goes on: the ticks under the box ask it again, and the look at 30 s settles the
    // set and files it before anyone answers the box.
    const QString said = StartByClickLeavingItsBoxOpen(
        [] {}, [this] { return Notes().isEmpty() && Files(In(0)).isEmpty() && Files(In(1)).isEmpty(); });
    EXPECT_TRUE(said.contains(QStringLiteral("did not answer within %1 seconds").arg(kTimeout)))
        << said.toStdString();
    EXPECT_TRUE(w->monitoring);
    w->stop->click();
    ExpectFiledOnce();
}
