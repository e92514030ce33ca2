// The window with slave channels filing what the recorder imitation writes: master and slave
// files analysed together, the slaves' columns of the raw-feature rows, the files moved into their
// daily folders, rejected sets deleted, slaves that are not slaves 1 .. N, stereo slave files read
// on the channel the Options window chose, a master waiting for its slaves and given up after a
// minute, a day change by the files' date, pause, and a set whose rows are stored but whose file
// could not be moved.
#include "sal_fixture.h"

#include "engine/wav_builder.h"
#include "processing/ui/optionswindow.h"

#include "support/windowfit.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTabWidget>
#include <QScatterSeries>
#include <QSqlQuery>

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

QString RawTable(int age)
{
    return QStringLiteral("raw_001_%1").arg(age);
}

}  // namespace

TEST_F(SalTest, TheImitationsMasterWithTwoSlavesIsFiledWithTheSlavesColumns)
{
    w->slave_active[0]->setChecked(true);
    w->slave_active[1]->setChecked(true);
    Record({"--slaves", "2", "--files", "2", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_LT(TickUntilFiled(), 200);
    for (int k = 0; k <= 2; ++k)
        EXPECT_TRUE(Files(In(k)).isEmpty()) << k << Files(In(k)).join(" ").toStdString();

    // Passed sets in the daily folders of each channel, under the engine's names.
    const QStringList masters = Files(Out(0, kAge));
    ASSERT_FALSE(masters.isEmpty());
    EXPECT_EQ(Files(Out(1, kAge)).size(), masters.size());
    EXPECT_EQ(Files(Out(2, kAge)).size(), masters.size());
    for (const QString& name : Files(Out(1, kAge)))
        EXPECT_TRUE(name.startsWith("S1~001_")) << name.toStdString();
    EXPECT_TRUE(masters.front().startsWith("001_"));

    // Raw rows with both slaves' columns filled; syllable and file rows.
    const QString raw = RawTable(kAge);
    const int frames = Count(raw);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(w->ms_recs0->value(), frames);
    EXPECT_GT(column("SELECT COUNT(*) FROM " + raw + " WHERE s1_amplitude<>0")[0], frames / 2);
    EXPECT_GT(column("SELECT COUNT(*) FROM " + raw + " WHERE s2_amplitude<>0")[0], frames / 2);
    // The louder tone of slave 2 shows in its amplitudes.
    EXPECT_GT(column("SELECT CAST(AVG(s2_amplitude) - AVG(s1_amplitude) AS SIGNED) FROM " + raw)[0], 0);
    EXPECT_EQ(Count("file_table_001"), masters.size());
    EXPECT_EQ(w->file_table_recs0->value(), masters.size());
    EXPECT_EQ(w->recnum1->value(), Count("syll_001"));
    EXPECT_GT(Count("syll_001"), 0);

    // The displays of the last set.
    EXPECT_TRUE(w->rec1->text().startsWith("Passed") || w->rec1->text().startsWith("Rejected"));
    EXPECT_TRUE(w->saved_file[0]->text().contains("001_"));
    EXPECT_TRUE(w->saved_file[1]->text().contains("S1~001_"));
    EXPECT_TRUE(w->saved_file[2]->text().contains("S2~001_"));
    // The labels name the files where they lie on this machine.
    for (int k = 0; k <= 2; ++k)
        EXPECT_TRUE(QFileInfo::exists(w->saved_file[static_cast<size_t>(k)]->text()))
            << w->saved_file[static_cast<size_t>(k)]->text().toStdString();
    EXPECT_EQ(w->saved_file[3]->text(), "file name");
    // A path longer than its panel: shortened in the middle, so the file's name stays in view,
    // and whole in the label's tooltip; no text of the page cut short.
    w->show();
    w->PageControl1->setCurrentWidget(w->main_page);
    windowfit::Settle();
    for (QLabel* label : {static_cast<QLabel*>(w->saved_file[1]), static_cast<QLabel*>(w->saved_file[0])}) {
        QHelpEvent tip(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &tip);
        EXPECT_EQ(label->toolTip(), label->text());
    }
    EXPECT_TRUE(windowfit::TextsWhole(w));
    EXPECT_EQ(w->RChart[0]->MarkCount(), 1000);
    EXPECT_EQ(w->RChart[1]->MarkCount(), 1000);
    EXPECT_EQ(w->RChart[2]->MarkCount(), 0);
    EXPECT_FALSE(w->Image1->pixmap().isNull());
    EXPECT_GT(w->max_bout_dur1->value(), 0);
    EXPECT_GT(w->folder_size1->value(), 0.0);
    EXPECT_EQ(RowText(2, "sound_folder_size"), QString::number(static_cast<int>(w->folder_size1->value())));
    // The activity of the passed files, drawn at the quarter-hour check.
    w->UpdateActivity();
    int counted = 0;
    for (auto* series : w->activity_series)
        for (const QPointF& p : series->points())
            counted += static_cast<int>(p.y());
    EXPECT_GT(counted, 0);
    EXPECT_EQ(ui::DialogScript::unanswered(), 0) << ui::DialogScript::shownTexts().join("\n").toStdString();
    w->stopClick();
}

TEST_F(SalTest, FilesWhoseNamesAreNoTextGoToTheRescueFolderFromMasterAndSlaveFolders)
{
    // A recorder on another system wrote names holding a byte that is no UTF-8, in the
    // master's folder and in slave 1's.
    w->slave_active[0]->setChecked(true);
    const QByteArray master = QFile::encodeName(In(0)) + "/song\xff.wav";
    const QByteArray slave = QFile::encodeName(In(1)) + "/S1\xfe.wav";
    for (const QByteArray& path : {master, slave}) {
        FILE* f = std::fopen(path.constData(), "wb");
        ASSERT_TRUE(f);
        std::fputs("recorded", f);
        std::fclose(f);
    }
    // A set beside them, the first of its day: the note of the rescue stays in the state line.
    Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Start();
    TickUntilFiled();
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(w->file_table_recs0->value(), 1) << w->rec1->text().toStdString();
    const QString rescue = platform::brxHome() + "/rescue";
    std::vector<QByteArray> rescued;
    if (DIR* d = ::opendir(QFile::encodeName(rescue).constData())) {
        while (const dirent* e = ::readdir(d))
            if (QByteArray(e->d_name).endsWith(".wav"))
                rescued.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(rescued.begin(), rescued.end());
    EXPECT_EQ(rescued, std::vector<QByteArray>({"S1\xfe.wav", "song\xff.wav"}));
    const QString state = w->startup_state->text();
    EXPECT_TRUE(state.contains("master: song\\xff.wav cannot be taken: its name is not UTF-8 text"))
        << state.toStdString();
    EXPECT_TRUE(state.contains("slave 1: S1\\xfe.wav cannot be taken")) << state.toStdString();
    EXPECT_TRUE(state.endsWith("Done Changing folder")) << state.toStdString();
    w->stopClick();
    for (const QByteArray& name : rescued)
        std::remove((QFile::encodeName(rescue) + '/' + name).constData());
}

// A rescue of such a name cut short after its copy was placed (the copy whole in the rescue
// folder, the recording still in the master's folder): the next look leaves it once, not beside
// itself under "_2".
TEST_F(SalTest, AnUntextedNameWhoseRescueWasCutShortIsLeftOnce)
{
    const QString rescue = platform::brxHome() + "/rescue";
    ASSERT_TRUE(QDir().mkpath(In(0)));
    ASSERT_TRUE(QDir().mkpath(rescue));
    const QByteArray name("M\xfcller_mid.wav");
    for (const QString& folder : {In(0), rescue}) {
        FILE* f = std::fopen((QFile::encodeName(folder) + '/' + name).constData(), "wb");
        ASSERT_TRUE(f);
        std::fputs("recorded", f);
        std::fclose(f);
    }
    Start();
    Tick(2);
    std::vector<QByteArray> left, rescued;
    for (auto [folder, names] : {std::pair{In(0), &left}, std::pair{rescue, &rescued}})
        if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
            while (const dirent* e = ::readdir(d))
                if (QByteArray(e->d_name).endsWith(".wav"))
                    names->push_back(e->d_name);
            ::closedir(d);
        }
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(rescued, std::vector<QByteArray>({name}));
    EXPECT_TRUE(w->startup_state->text().contains("moved to " + rescue + "/M\\xfcller_mid.wav"))
        << w->startup_state->text().toStdString();
    w->stopClick();
    for (const QByteArray& n : rescued)
        std::remove((QFile::encodeName(rescue) + '/' + n).constData());
}

TEST_F(SalTest, RejectedSetsAreDeletedMasterAndSlaves)
{
    w->slave_active[0]->setChecked(true);
    Record({"--slaves", "1", "--files", "1", "--seconds", "3", "--silence-every", "1",
            "--start", "2007-06-18 10:15:00"});
    Start();
    TickUntilFiled();
    EXPECT_EQ(w->rec1->text(), "Rejected");
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_TRUE(Files(In(1)).isEmpty());
    EXPECT_TRUE(Files(Out(0, kAge)).isEmpty());
    EXPECT_TRUE(Files(Out(1, kAge)).isEmpty());
    EXPECT_EQ(Count("file_table_001"), 0);
    w->stopClick();
}

TEST_F(SalTest, SlavesTwoAndThreeReachTheEngineAsOneAndTwoAndReturnToTheirPanels)
{
    w->slave_active[1]->setChecked(true);
    w->slave_active[2]->setChecked(true);
    Record({"--slaves", "3", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Start();
    TickUntilFiled();
    ASSERT_EQ(w->rec1->text(), "Passed");
    EXPECT_EQ(w->master->engine.slave_count, 2);
    // Slave 1 is not active: its file stays.
    EXPECT_EQ(Files(In(1)).size(), 1);
    EXPECT_TRUE(Files(In(2)).isEmpty());
    EXPECT_TRUE(Files(In(3)).isEmpty());
    EXPECT_EQ(Files(Out(2, kAge)).size(), 1);
    EXPECT_EQ(Files(Out(3, kAge)).size(), 1);
    // Engine slaves 1 and 2 are the files of slaves 2 and 3 (named by the engine's channel).
    EXPECT_TRUE(Files(Out(2, kAge)).front().startsWith("S1~"));
    EXPECT_TRUE(Files(Out(3, kAge)).front().startsWith("S2~"));
    EXPECT_EQ(w->RChart[0]->MarkCount(), 0);
    EXPECT_EQ(w->RChart[1]->MarkCount(), 1000);
    EXPECT_EQ(w->RChart[2]->MarkCount(), 1000);
    EXPECT_EQ(w->saved_file[1]->text(), "file name");
    EXPECT_FALSE(w->saved_file[2]->text().isEmpty());
    EXPECT_NE(w->saved_file[2]->text(), "file name");
    EXPECT_NE(w->saved_file[3]->text(), "file name");
    // Raw columns s1 and s2: slave 3's tone is the louder.
    const QString raw = RawTable(kAge);
    EXPECT_GT(column("SELECT CAST(AVG(s2_amplitude) - AVG(s1_amplitude) AS SIGNED) FROM " + raw)[0], 0);
    w->stopClick();
}

TEST_F(SalTest, AStereoSlaveFileIsReadOnTheChannelTheOptionsWindowChose)
{
    // Slave 1's recorder writes stereo files: silence on the left, a tone on the right.
    w->slave_active[0]->setChecked(true);
    ASSERT_NE(OptionsWindow, nullptr);
    auto* channel = OptionsWindow->findChild<RadioGroup*>("channel");
    ASSERT_NE(channel, nullptr);
    const QString raw = RawTable(kAge);
    struct Case {
        int choice;
        bool tone;  // the slave's rows hold the tone's amplitudes
    };
    // Right, left, the stronger channel (the right one); then right again after left.
    const Case cases[] = {{1, true}, {0, false}, {2, true}, {1, true}};
    int minute = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // Chosen as a user does, in the Options window.
        channel->item(c.choice)->click();
        ASSERT_EQ(option->channel.itemIndex(), c.choice);
        Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start",
                QStringLiteral("2007-06-18 10:%1:00").arg(minute++)});
        ASSERT_EQ(Files(In(1)).size(), 1);
        const QString slave = QDir(In(1)).filePath(Files(In(1)).front());
        const size_t n = 4 * 44100;
        std::vector<int16_t> left(n, 0), right(n);
        for (size_t i = 0; i < n; ++i)
            right[i] = static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100));
        ASSERT_TRUE(wavtest::writeFile(slave, wavtest::stereoWave(left, right)));
        const int rows_before = Count(raw);
        const int tone_before =
            rows_before ? column("SELECT COUNT(*) FROM " + raw + " WHERE s1_amplitude<>0")[0] : 0;
        Start();
        EXPECT_LT(TickUntilFiled(), 200);
        ASSERT_EQ(w->rec1->text(), "Passed");
        const int rows = Count(raw) - rows_before;
        ASSERT_GT(rows, 0);
        const int tone = column("SELECT COUNT(*) FROM " + raw + " WHERE s1_amplitude<>0")[0] - tone_before;
        if (c.tone)
            EXPECT_GT(tone, rows / 2);
        else
            EXPECT_EQ(tone, 0);
        w->stopClick();
    }
    // The channel copies went with the readers.
    EXPECT_TRUE(QDir(platform::brxHome() + "/tmp").entryList({"*_channel_*"}, QDir::Files).isEmpty());
}

TEST_F(SalTest, AMasterWaitsForEverySlaveAndIsGivenUpAfterAMinute)
{
    w->slave_active[0]->setChecked(true);
    w->slave_active[1]->setChecked(true);
    Record({"--slaves", "2", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    // Slave 2 has a file of another recording only.
    const QString other = QDir(In(2)).filePath(Files(In(2)).front());
    ASSERT_TRUE(QFile::rename(other, QDir(In(2)).filePath("S2_June_18_2007_36999000.wav")));
    const QStringList master = Files(In(0)), slave1 = Files(In(1));
    Start();
    Tick(20);
    // Nothing moves while it waits, slave 1's match included.
    EXPECT_EQ(Files(In(0)), master);
    EXPECT_EQ(Files(In(1)), slave1);
    EXPECT_TRUE(w->rec1->text().contains("slave 2 has no file")) << w->rec1->text().toStdString();
    EXPECT_EQ(Count("file_table_001"), 0);
    // After a minute: the master and slave 1's file into rescue/unmatched; slave 2's stays.
    now_ms += 60000;
    Tick();
    const QString unmatched = platform::brxHome() + "/rescue/unmatched";
    EXPECT_EQ(Files(unmatched), QStringList({master.front(), slave1.front()}));
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(Files(In(2)).size(), 1);
    EXPECT_TRUE(w->rec1->text().contains("found no file of every active slave"));
    EXPECT_TRUE(w->monitoring);
    w->stopClick();
}

TEST_F(SalTest, ADayChangeIsAChangeOfTheMasterFilesDate)
{
    w->slave_active[0]->setChecked(true);
    // Two files of 4 s from 23:59:57: the second recorded on 19 June, at 00:00:01.
    Record({"--slaves", "1", "--files", "2", "--seconds", "4", "--start", "2007-06-18 23:59:57"});
    Start();
    EXPECT_LT(TickUntilFiled(), 200);
    ASSERT_EQ(w->file_table_recs0->value(), 2) << w->rec1->text().toStdString();
    EXPECT_EQ(Files(Out(0, kAge)).size(), 1);
    EXPECT_EQ(Files(Out(0, kAge + 1)).size(), 1);
    EXPECT_EQ(Files(Out(1, kAge + 1)).size(), 1);
    EXPECT_GT(Count(RawTable(kAge)), 0);
    EXPECT_GT(Count(RawTable(kAge + 1)), 0);
    EXPECT_EQ(w->ms_table1->text(), RawTable(kAge + 1));
    EXPECT_EQ(w->bird_age->text(), QString::number(kAge + 1));
    EXPECT_EQ(w->slaves_in_table->value(), 1);
    EXPECT_EQ(w->startup_state->text(), "Done Changing folder");
    w->stopClick();
}

TEST_F(SalTest, StartMakesNoRawTableForTodaysAgeAFileFillsItsOwnDays)
{
    // Recordings older than today: only the table of their own day is made.
    w->slave_active[0]->setChecked(true);
    Record({"--slaves", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const int today = static_cast<int>(QDate(2007, 5, 1).daysTo(QDate::currentDate()));
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_FALSE(tables().contains(RawTable(today)));
    EXPECT_LT(TickUntilFiled(), 200);
    EXPECT_EQ(w->file_table_recs0->value(), 1) << w->rec1->text().toStdString();
    EXPECT_GT(Count(RawTable(kAge)), 0);
    EXPECT_EQ(w->ms_table1->text(), RawTable(kAge));
    EXPECT_EQ(w->slaves_in_table->value(), 1);
    EXPECT_FALSE(tables().contains(RawTable(today)));
    w->stopClick();
}

TEST_F(SalTest, PauseHoldsTheAnalysis)
{
    Record({"--slaves", "0", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    w->save1->setItemIndex(4);
    Start();
    EXPECT_EQ(w->startup_state->text(), "Monitoring channels paused");
    Tick(10);
    EXPECT_EQ(Files(In(0)).size(), 1);
    EXPECT_EQ(w->rec1->text(), "paused");
    w->save1->setItemIndex(0);
    EXPECT_LT(TickUntilFiled(), 50);
    EXPECT_EQ(Count("file_table_001"), 1);
    w->stopClick();
}

TEST_F(SalTest, ASetWhoseRowsAreStoredIsNeverDeletedNorFiledAgain)
{
    Record({"--slaves", "0", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString file = QDir(In(0)).filePath(Files(In(0)).front());
    ASSERT_NO_FATAL_FAILURE(BlockOutputAndRescue());
    w->folder_choice->setItemIndex(0);
    Start();
    Tick(3);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Count("file_table_001"), 1);
    const int rows = Count("syll_001");
    // Later ticks (monitoring again after the output stage stopped it) neither delete nor file it.
    if (!w->monitoring)
        Start();
    Tick(10);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Count("file_table_001"), 1);
    EXPECT_EQ(Count("syll_001"), rows);
    EXPECT_TRUE(w->rec1->text().contains("its rows are stored")) << w->rec1->text().toStdString();
    w->stopClick();
}

// A master file is analysed with the bout gap the Options window shows, whether the gap moved
// before or after the window opened. Before, the window kept the gap the block held when it
// opened and wrote it back into the block with every file.
TEST_F(SalTest, TheBoutGapIsTheOptionsWindowsWhenAMasterFileIsAnalysed)
{
    Tsal* opened_before = w;  // opened at the gap of a new program run, 71 frames
    ASSERT_NE(OptionsWindow, nullptr);
    auto* gap = OptionsWindow->findChild<QSlider*>("bout_stop");
    ASSERT_NE(gap, nullptr);
    gap->setValue(10);
    Tsal* opened_after = Open();
    struct Case {
        const char* what;
        Tsal* window;
    };
    const Case cases[] = {{"the window opened after the move", opened_after},
                          {"the window opened before the move", opened_before}};
    QStringList longest_bouts;
    int minute = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w = c.window;
        Record({"--slaves", "0", "--files", "1", "--seconds", "3", "--start",
                QStringLiteral("2007-06-18 10:%1:00").arg(minute++)});
        Start();
        EXPECT_LT(TickUntilFiled(), 50);
        EXPECT_EQ(w->rec1->text(), "Passed");
        longest_bouts << w->max_bout_dur1->text();
        w->stopClick();
        EXPECT_EQ(gap->value(), 10);
        EXPECT_FLOAT_EQ(option->bout_stop_frames, 10.0f);
    }
    EXPECT_EQ(longest_bouts[1], longest_bouts[0]);
}
