// The exploration window offscreen on a real database server, with a one-minute recording (the
// real song repeated): opening it whole through the "Open Sound" button beside the engine's run
// alone on the same file with the same parameters, and one step of the threshold slider `derivTB`
// (settings row written, frames segmented again, the image drawn again).
//
// Counters: engine_s, open_s and step_s (median seconds), open_ratio = open_s / engine_s (at most
// 1.5) and step_ratio = step_s / engine_s (at most 0.1).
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
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtEndian>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSeconds = 60;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ExploreOpenAndStep(benchmark::State& state)
{
    bench::RunHome home(QStringLiteral("explore"));
    if (!home.problem().isEmpty()) {
        state.SkipWithError(home.problem().toStdString().c_str());
        return;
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

    // The engine alone, kept from run to run as the window keeps its engines.
    CKX_FeatureCalc calc;
    calc.draw_images = 1;
    for (CKX_FeatureImage* image : {calc.DerivImage(), calc.SonogramImage()})
        image->max_slices = 100000;
    std::vector<double> engine, open, step;
    for (auto _ : state) {
        for (int round = 0; round < 4; ++round) {
            // The engine's run: the window's parameters, its high-pass filter, its images.
            {
                CWavIterator reader;
                CKX_PcmEq filter;
                QElapsedTimer clock;
                clock.start();
                reader.Open(file, option->channel.itemIndex());
                reader.SetFilter(&filter);
                CWavIterator* readers[1] = {&reader};
                calc.Calc(option->Snapshot(), readers, 0);
                engine.push_back(clock.nsecsElapsed() / 1e9);
            }
            // Opening the file whole through the window's button and dialog.
            {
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
                open.push_back(clock.nsecsElapsed() / 1e9);
            }
        }
        // Steps of the threshold slider, up and down.
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer clock;
            clock.start();
            w->s1.derivTB->setValue(w->s1.derivTB->value() + (i % 2 ? 1 : -1));
            step.push_back(clock.nsecsElapsed() / 1e9);
        }
    }
    const double e = Median(engine), o = Median(open), s = Median(step);
    state.counters["engine_s"] = e;
    state.counters["open_s"] = o;
    state.counters["step_s"] = s;
    state.counters["open_ratio"] = e > 0 ? o / e : 0;
    state.counters["step_ratio"] = e > 0 ? s / e : 0;
    state.counters["frames"] = w->frames1;

    delete w;
    DestroyStartupObjects();
}
BENCHMARK(BM_ExploreOpenAndStep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
