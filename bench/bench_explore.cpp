// The exploration window offscreen on a real database server, with a one-minute recording (the
// real song repeated), beside a plain engine over the same file in the same process: an engine
// kept from run to run, as a window keeps it, that makes no images, with the window's
// parameters and high-pass filter.
//
// Each round is a new process (this program started again), as a user's first analysis after
// start-up: it makes the exploration window (as the launcher's button does) and opens the file
// through its "Open Sound" button and dialog before anything else has run (the first opening),
// then runs the plain engine twice (the second run is the kept engine's), opens the file again
// (a later opening) and steps the threshold slider `derivTB` (settings row written, frames
// segmented again, the image drawn again).
//
// Counters (median seconds over the rounds): engine_s (the plain kept engine), first_open_s,
// later_open_s and step_s; first_ratio = first_open_s / engine_s (at most 1.5), later_ratio =
// later_open_s / engine_s and step_ratio = step_s / engine_s (at most 0.1); the ratios are of
// each round's own figures.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT), logging in as the
// OS user's own account: scripts/bench_explore.sh starts a throwaway one and runs this program.
#include "processing/option.h"
#include "engine/pcm_eq.h"
#include "engine/wav_iterator.h"
#include "explore/ui/exploration.h"
#include "explore/ui/opensound.h"
#include "store/dataform.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/filelists.h"
#include "platform/ui/radiogroup.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtEndian>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSeconds = 60;
constexpr int kRounds = 5;
// Set in a round's own process.
constexpr char kRoundVariable[] = "VIRELLE_BENCH_EXPLORE_ROUND";

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Round {
    double engine = 0, first = 0, later = 0, step = 0;
    int frames = 0;
};

// One round in a process of its own; the figures go to the standard output.
int RunRound()
{
    bench::RunHome home(QStringLiteral("explore"));
    if (!home.problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(home.problem()));
        return 1;
    }
    int rate = 44100;
    const QString file = home.path() + "/sounds/minute.wav";
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bench::WaveBytes(bench::SongOfSeconds(kSeconds, rate), rate));
    }

    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    StartForm->single->click();
    TForm1* w = Form1;

    // Opening the file whole through the window's button and dialog.
    auto openWhole = [&] {
        ui::DialogScript::answerModal([&](QObject* object) {
            auto& d = *qobject_cast<Topen_sound*>(object);
            d.DirectoryListBox1->setDirectory(home.path() + "/sounds");
            d.sound_list->setCurrentRow(0);
            d.pagination->setItemIndex(0);
            d.OKBtnClick();
            return static_cast<int>(ui::mrOk);
        });
        QElapsedTimer clock;
        clock.start();
        w->s1.open_button->click();
        return clock.nsecsElapsed() / 1e9;
    };
    // The plain engine, kept from run to run: no images, no rows kept for them.
    CKX_FeatureCalc calc;
    calc.draw_images = 0;
    calc.images_shown = 0;
    auto runPlain = [&] {
        CWavIterator reader;
        CKX_PcmEq filter;
        QElapsedTimer clock;
        clock.start();
        reader.Open(file, option->channel.itemIndex());
        reader.SetFilter(&filter);
        CWavIterator* readers[1] = {&reader};
        calc.Calc(option->Snapshot(), readers, 0);
        return clock.nsecsElapsed() / 1e9;
    };

    Round r;
    r.first = openWhole();
    runPlain();
    r.engine = runPlain();
    r.later = openWhole();
    r.engine = std::min(r.engine, runPlain());
    r.later = std::min(r.later, openWhole());
    r.frames = w->frames1;
    // Steps of the threshold slider, up and down.
    std::vector<double> step;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        w->s1.derivTB->setValue(w->s1.derivTB->value() + (i % 2 ? 1 : -1));
        step.push_back(clock.nsecsElapsed() / 1e9);
    }
    r.step = Median(step);
    std::printf("round %.6f %.6f %.6f %.6f %d\n", r.engine, r.first, r.later, r.step, r.frames);
    std::fflush(stdout);
    delete w;
    DestroyStartupObjects();
    return 0;
}

void BM_ExploreOpenAndStep(benchmark::State& state)
{
    std::vector<double> engine, first, later, step, firstRatio, laterRatio, stepRatio;
    int frames = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kRoundVariable), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                state.SkipWithError("a round's process failed");
                return;
            }
            Round r;
            const QByteArray out = child.readAllStandardOutput();
            const int at = out.indexOf("round ");
            if (at < 0 || std::sscanf(out.constData() + at, "round %lf %lf %lf %lf %d", &r.engine,
                                      &r.first, &r.later, &r.step, &r.frames) != 5 ||
                r.engine <= 0) {
                state.SkipWithError("a round's process gave no figures");
                return;
            }
            engine.push_back(r.engine);
            first.push_back(r.first);
            later.push_back(r.later);
            step.push_back(r.step);
            firstRatio.push_back(r.first / r.engine);
            laterRatio.push_back(r.later / r.engine);
            stepRatio.push_back(r.step / r.engine);
            frames = r.frames;
        }
    }
    state.counters["engine_s"] = Median(engine);
    state.counters["first_open_s"] = Median(first);
    state.counters["later_open_s"] = Median(later);
    state.counters["step_s"] = Median(step);
    state.counters["first_ratio"] = Median(firstRatio);
    state.counters["later_ratio"] = Median(laterRatio);
    state.counters["step_ratio"] = Median(stepRatio);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_ExploreOpenAndStep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kRoundVariable)) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        ui::Application app(argc, argv);
        ui::DialogScript::setScripted(true);
        return RunRound();
    }
    return bench::RunBenchmarks(argc, argv);
}
