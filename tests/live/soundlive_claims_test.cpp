// One input folder, one monitoring window: a live window refuses to monitor a folder that
// another live window monitors, in this program or in another one, until that window stops or
// its program ends (killed included); two windows taking files from one folder would give one
// recording two file rows, one naming a file that is no longer there.
#include "live_fixture.h"

#include "live/ui/sal.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <iostream>
#include <string>

namespace {

constexpr char kHomeVariable[] = "VIRELLE_TEST_LIVE_HOME";
constexpr char kRoleVariable[] = "VIRELLE_TEST_LIVE_ROLE";
constexpr char kParentVariable[] = "VIRELLE_TEST_LIVE_PARENT";
constexpr char kMonitoring[] = "OTHER PROGRAM MONITORS";

// The warning of a window refused the input folder of its channel 1 (who: how the other window
// is named).
QString Refusal(const QString& line)
{
    return "Monitoring cannot start:\n\n" + line
           + "\n\nA folder is monitored by one live window at a time: stop the other window, or "
             "give this channel another input folder.";
}

QString ChannelOneRefusal(const QString& folder, const QString& who)
{
    return Refusal("Channel 1: the input folder " + folder + " is monitored by another live window"
                   + who);
}

// A live window in a program of its own (this test program started again) on the data root of
// the test that started it, monitoring channel 1 (role "monitor": until its input ends, or it
// is killed) or refused it (role "refused").
class LiveOtherProgram : public LiveWindowTest {
protected:
    void BeforeOpening() override { qputenv("BRX_HOME", qgetenv(kHomeVariable)); }
};

TEST_F(LiveOtherProgram, DISABLED_MonitorsChannelOne)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    ui::DialogScript::clear();
    Start();
    if (qEnvironmentVariable(kRoleVariable) == "refused") {
        EXPECT_FALSE(w->monitoring);
        EXPECT_EQ(ui::DialogScript::shownTexts(),
                  QStringList({ChannelOneRefusal(
                      In(0), " (process " + qEnvironmentVariable(kParentVariable) + ")")}));
        return;
    }
    ASSERT_TRUE(w->monitoring);
    // The program that started this one removes what a killed one leaves.
    std::cout << kMonitoring << ' ' << dbName_.toStdString() << ' '
              << home_->path().toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    w->stopClick();
}

class LiveClaims : public LiveWindowTest {
protected:
    // This test program started again as another program on this test's data root.
    void StartOther(QProcess& other, const QString& role)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kHomeVariable, platform::brxHome());
        env.insert(kRoleVariable, role);
        env.insert(kParentVariable, QString::number(QCoreApplication::applicationPid()));
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LiveOtherProgram.DISABLED_MonitorsChannelOne",
                     "--gtest_also_run_disabled_tests"});
    }
    // Waits until the other program monitors; answers its database and data root.
    QStringList WaitUntilMonitoring(QProcess& other)
    {
        QElapsedTimer t;
        t.start();
        QByteArray output;
        while (t.elapsed() < 120000 && other.state() != QProcess::NotRunning) {
            other.waitForReadyRead(500);
            output += other.readAll();
            const qsizetype at = output.indexOf(kMonitoring);
            const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
            if (end > at)
                return QString::fromUtf8(output.mid(at, end - at)).split(' ').mid(3);
        }
        ADD_FAILURE() << "the other program does not monitor:\n" << output.toStdString();
        return {};
    }
};

TEST_F(LiveClaims, AFolderAnotherProgramMonitorsIsRefusedUntilThatProgramEnds)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    QProcess other;
    StartOther(other, "monitor");
    const QStringList left = WaitUntilMonitoring(other);
    ASSERT_EQ(left.size(), 2);

    ui::DialogScript::clear();
    Start();
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({ChannelOneRefusal(In(0), QString(" (process %1)").arg(other.processId()))}));
    EXPECT_TRUE(w->start->isEnabled());
    EXPECT_EQ(w->rec[0]->text(), "engine off");

    // The other program is killed: its claim ends with it.
    other.kill();
    ASSERT_TRUE(other.waitForFinished(30000));
    admin().exec("DROP DATABASE IF EXISTS `" + left[0] + "`");
    QDir(left[1]).removeRecursively();
    ui::DialogScript::clear();
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());

    // While this window monitors, a program started now is refused the folder.
    QProcess late;
    StartOther(late, "refused");
    ASSERT_TRUE(late.waitForFinished(120000));
    const QByteArray said = late.readAll();
    EXPECT_EQ(late.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test.")) << said.toStdString();

    // The recording is filed once.
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    TickUntilFiled();
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 1);
}

TEST_F(LiveClaims, TwoWindowsOfTheProgramNeverMonitorOneFolder)
{
    w->save[0]->setCurrentIndex(live::kRaw);
    Start();
    ASSERT_TRUE(w->monitoring);

    // A second window whose channel 1 names the same folder through a link: refused, with its
    // channel 2 that no other window monitors.
    Tsound_live* second = Open();
    const QString link = platform::brxHome() + "/channel_one";
    ASSERT_TRUE(QFile::link(In(0), link));
    second->chan_in[0]->setText(link + "/");
    second->save[0]->setCurrentIndex(live::kRaw);
    second->save[1]->setCurrentIndex(live::kRaw);
    ui::DialogScript::clear();
    Start(second);
    EXPECT_FALSE(second->monitoring);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({ChannelOneRefusal(link + "/", " of this program")}));

    // Channel 2 alone monitors; channel 1 made active meanwhile takes no file of the folder the
    // first window monitors, and says why.
    second->save[0]->setCurrentIndex(live::kPause);
    Start(second);
    ASSERT_TRUE(second->monitoring);
    second->save[0]->setCurrentIndex(live::kRaw);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    const QStringList recorded = Files(In(0));
    ASSERT_EQ(recorded.size(), 1);
    Tick(3, second);
    EXPECT_EQ(second->rec[0]->text(), "the input folder " + link
                                          + "/ is monitored by another live window of this program");
    EXPECT_EQ(Files(In(0)), recorded);
    // The first window files it, once.
    TickUntilFiled(400, w);
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(column("SELECT COUNT(*) FROM file_table_b1")[0], 1);

    // The window with slave channels: its first slave's folder is channel 1's (both read it
    // from settings row 3).
    DataForm->WriteSettingValue(2, "bird_ID", "b0");
    DataForm->WriteSettingValue(2, "syllable_table", "syll_b0");
    DataForm->WriteSettingValue(2, "hatching_date", "2007-05-01");
    const NoRecorderStarted no_recorder;
    StartForm->brainClick();
    std::unique_ptr<Tsal> slaves(sal);
    ASSERT_NE(slaves, nullptr);
    slaves->start_timerTimer();
    slaves->slave_active[0]->click();
    ASSERT_TRUE(slaves->slave_active[0]->isChecked());
    ui::DialogScript::clear();
    slaves->startClick();
    EXPECT_FALSE(slaves->monitoring);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({Refusal("Slave 1: the input folder " + In(0)
                                   + " is monitored by another live window of this program")}));

    // Once the first window stops, the folder is free for another.
    w->stopClick();
    ui::DialogScript::clear();
    slaves->startClick();
    EXPECT_TRUE(slaves->monitoring);
    slaves->stopClick();
}

}  // namespace
