// The eight-channel live window filing what the recorder imitation wrote: eight channels of the
// real song, every channel saving all tables, one file per tick at the shortest idle interval,
// run offscreen on a real database server. Reports seconds of sound filed per second of step
// time (analysis, sonogram, rows and moves), the shares of each, and the same files through the
// batch window beside it. Eight channels recorded in real time take at most a fifth of one core
// when the live figure is 40 or more.
//
// The window with slave channels beside them: a master channel of the real song with five slave
// channels, also of the real song, analysed and filed together; reports seconds of master sound
// filed per second of step time.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT), logging in as the
// OS user's own account: scripts/bench_live.sh starts a throwaway one and runs this program.
#include "app/startform.h"
#include "app/startup.h"
#include "live/ui/sal.h"
#include "live/ui/soundlive.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "processing/ui/batchwindow.h"
#include "store/dataform.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFilesPerChannel = 8;
constexpr int kSecondsPerFile = 10;

// A data root and a database of the benchmark's own, with the imitation's files in the input
// folders of the eight channels.
class Setting {
public:
    explicit Setting(const QString& name) : db_(name + QString::number(QCoreApplication::applicationPid()))
    {
        qputenv("BRX_HOME", home_.path().toLocal8Bit());
        admin_.open(platform::db::osUserName(), "", "", bench::Server());
        admin_.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(db_));
        admin_.exec("CREATE DATABASE " + platform::db::quoteIdentifier(db_));
        QFile props(home_.path() + "/db.properties");
        props.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        props.write(("schema = " + db_ + "\r\nusername = " + platform::db::osUserName()
                     + "\r\npassword = \r\n")
                        .toLocal8Bit());
    }
    ~Setting() { admin_.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(db_)); }
    QString home() const { return home_.path(); }
    // The imitation's files, with `more` arguments of its own (the master and slaves, say).
    bool Record(const QStringList& more = {}) const
    {
        QProcess p;
        p.start(QStringLiteral(VIRELLE_RECORDER_SIM),
                QStringList{"--home", home(), "--quiet"} + more
                    + QStringList{"--files", QString::number(kFilesPerChannel), "--seconds",
                                  QString::number(kSecondsPerFile), "--start", "2007-06-18 10:15:00"});
        return p.waitForFinished(300000) && p.exitCode() == 0;
    }

private:
    QTemporaryDir home_;
    QString db_;
    platform::db::Connection admin_;
};

bool Waiting(const Tsound_live& w)
{
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        if (!QDir(platform::mapPath(w.chan_in[ch]->text())).entryList(QDir::Files).isEmpty())
            return true;
    return false;
}

// Ticks the window on the benchmark's clock while files wait and it monitors.
template <class Window, class Waiting>
void TickWhileWaiting(Window& w, qint64& now, int& ticks, Waiting waiting)
{
    while (waiting() && w.monitoring && ticks < 100000) {
        now += w.Timer1->interval();
        w.Timer1Timer();
        ++ticks;
    }
}

// The window's step times; what it said, when it stopped early; the window stopped and closed.
template <class Window>
live::StepTimes Finish(Window* w)
{
    const live::StepTimes times = w->step_times;
    if (!w->monitoring)
        for (const QString& text : ui::DialogScript::shownTexts())
            fprintf(stderr, "%s\n", qPrintable(text));
    w->stopClick();
    delete w;
    return times;
}

// Seconds of sound (`sound` names them) per second of step time, the shares of the step and the
// counts.
void Report(benchmark::State& state, const live::StepTimes& times, int ticks, const std::string& sound)
{
    const double step = times.step_ms / 1000.0;
    state.counters[sound + "_per_step_s"] = step > 0 ? times.sound_seconds / step : 0;
    state.counters["engine_share"] = step > 0 ? times.engine_ms / 1000.0 / step : 0;
    state.counters["image_share"] = step > 0 ? times.image_ms / 1000.0 / step : 0;
    state.counters["filing_share"] = step > 0 ? times.filing_ms / 1000.0 / step : 0;
    state.counters["files"] = times.files;
    state.counters["passed"] = times.passed;
    state.counters[sound] = times.sound_seconds;
    state.counters["ticks"] = ticks;
}

void BM_LiveEightChannels(benchmark::State& state)
{
    if (bench::Server().socket.isEmpty() && bench::Server().host.isEmpty()) {
        state.SkipWithError("no database server: run scripts/bench_live.sh");
        return;
    }
    Setting setting(QStringLiteral("bench_live_"));
    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        DataForm->WriteSettingValue(ch + 3, "bird_ID", QStringLiteral("b%1").arg(ch + 1));
        DataForm->WriteSettingValue(ch + 3, "syllable_table", QStringLiteral("syll_b%1").arg(ch + 1));
        DataForm->WriteSettingValue(ch + 3, "hatching_date", QStringLiteral("2007-05-01"));
    }
    double wall = 0;
    int ticks = 0;
    live::StepTimes times;
    for (auto _ : state) {
        if (!setting.Record()) {
            state.SkipWithError("the recorder imitation failed");
            break;
        }
        StartForm->live->click();
        Tsound_live* w = sound_live;
        w->on_start_timerTimer();
        qint64 now = 0;
        w->clock = [&now] { return now; };
        for (int ch = 0; ch < Tsound_live::N; ++ch) {
            w->save[ch]->setCurrentIndex(live::kAll);
            // As the batch benchmark segments: above 40 dB.
            w->DerivThresh[ch]->setValue(75);
        }
        w->BoutMinDurTB->setValue(20);
        w->ProcTreshTB->setValue(1);
        w->startClick();
        QElapsedTimer clock;
        clock.start();
        TickWhileWaiting(*w, now, ticks, [w] { return Waiting(*w); });
        wall += clock.elapsed() / 1000.0;
        times = Finish(w);
    }
    Report(state, times, ticks, "sound_s");
    state.counters["sound_s_per_wall_s"] = wall > 0 ? times.sound_seconds / wall : 0;
    DestroyStartupObjects();
}
BENCHMARK(BM_LiveEightChannels)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The window with slave channels: a master with five slaves, every channel the real song.
void BM_SalMasterWithFiveSlaves(benchmark::State& state)
{
    if (bench::Server().socket.isEmpty() && bench::Server().host.isEmpty()) {
        state.SkipWithError("no database server: run scripts/bench_live.sh");
        return;
    }
    Setting setting(QStringLiteral("bench_sal_"));
    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    DataForm->WriteSettingValue(2, "bird_ID", QStringLiteral("b1"));
    DataForm->WriteSettingValue(2, "syllable_table", QStringLiteral("syll_b1"));
    DataForm->WriteSettingValue(2, "hatching_date", QStringLiteral("2007-05-01"));
    for (int s = 1; s <= 5; ++s)
        DataForm->WriteSettingValue(s + 2, "active_or_slave", QStringLiteral("1"));
    // No recorder program is started.
    TStartForm::startDetached = [](const QString&, const QStringList&) { return false; };
    live::StepTimes times;
    int ticks = 0;
    for (auto _ : state) {
        if (!setting.Record({"--master", "--slaves", "5", "--slave-source",
                             QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav")})) {
            state.SkipWithError("the recorder imitation failed");
            break;
        }
        StartForm->brainClick();
        Tsal* w = sal;
        w->start_timerTimer();
        qint64 now = 0;
        w->clock = [&now] { return now; };
        w->save1->setItemIndex(0);
        // As the batch benchmark segments: above 40 dB.
        w->DerivThresh1->setValue(75);
        w->BoutMinDurTB->setValue(20);
        w->ProcTreshTB->setValue(1);
        w->startClick();
        const QDir in(platform::mapPath(w->chan_in[0]->text()));
        TickWhileWaiting(*w, now, ticks, [&in] { return !in.entryList(QDir::Files).isEmpty(); });
        times = Finish(w);
    }
    Report(state, times, ticks, "master_sound_s");
    DestroyStartupObjects();
}
BENCHMARK(BM_SalMasterWithFiveSlaves)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same files through the batch window, for comparison.
void BM_BatchOfTheSameFiles(benchmark::State& state)
{
    if (bench::Server().socket.isEmpty() && bench::Server().host.isEmpty()) {
        state.SkipWithError("no database server: run scripts/bench_live.sh");
        return;
    }
    Setting setting(QStringLiteral("bench_live_batch_"));
    if (!setting.Record()) {
        state.SkipWithError("the recorder imitation failed");
        return;
    }
    // Every channel's files in one folder.
    const QString sounds = setting.home() + "/sounds";
    QDir().mkpath(sounds);
    for (int c = 1; c <= 8; ++c) {
        const QDir in(setting.home() + QStringLiteral("/in%1").arg(c));
        for (const QString& name : in.entryList(QDir::Files))
            QFile::rename(in.filePath(name), QDir(sounds).filePath(name));
    }
    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    double seconds = 0, sound = 0;
    for (auto _ : state) {
        StartForm->batch->click();
        Tbatch* w = batch_window;
        w->batch_mode->setItemIndex(1);
        w->batch_name1->setText(QStringLiteral("bench"));
        w->batch_choices->click();
        w->save1->setItemIndex(0);
        w->goto_parameters->click();
        w->features_calc->click();
        w->DirectoryListBox1->setDirectory(sounds);
        w->to_segmentationClick();
        w->derivTB->setValue(75);
        w->to_review->click();
        QElapsedTimer clock;
        clock.start();
        w->batch_process->click();
        while (w->running)
            ui::IdleDispatcher::instance().runOnce();
        seconds += clock.elapsed() / 1000.0;
        sound += w->tally.sound_seconds;
        delete w;
    }
    state.counters["sound_s_per_s"] = seconds > 0 ? sound / seconds : 0;
    state.counters["sound_s"] = sound;
    DestroyStartupObjects();
}
BENCHMARK(BM_BatchOfTheSameFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
