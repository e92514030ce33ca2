// The Viewer page of the exploration window offscreen on a real database server, with a long
// recording (the real song repeated; 20 minutes unless VIRELLE_BENCH_VIEWER_MINUTES says
// otherwise, or the wave file VIRELLE_BENCH_VIEWER_FILE): a step "forward" near the start of the
// file and near its end, at the window's default advance (44 samples) with the high-pass filter
// it always uses, each beside the plain read of the same samples (a reader without the filter,
// the step's windows of the same length and spacing) in the same process.
//
// The file is opened through "Open Sound" and its dialog; the steps near the start are pages 2
// to 11. The way to the end goes at the advance slider's largest spacing (500 samples), which
// the slider then gives back to 44, and the steps near the end are the ten pages after that.
//
// Counters (median seconds of the ten steps): step_start_s, step_end_s, read_start_s and
// read_end_s; end_over_start = step_end_s / step_start_s (the cost of a step wherever it lies:
// about 1), start_ratio and end_ratio = a step over the plain read at its place; minutes: the
// file's length.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT):
// scripts/bench_viewer.sh starts a throwaway one and runs this program.
#include "processing/option.h"
#include "engine/wav_iterator.h"
#include "explore/long_file_viewer.h"
#include "explore/ui/exploration.h"
#include "explore/ui/opensound.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "support/bench_support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSteps = 10;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The plain read of a page's samples: `count` windows of `length` samples, `advance` apart,
// from `start` on, by a reader without a filter.
double PlainRead(CWavIterator& reader, int64_t start, int length, int advance, int count)
{
    std::vector<float> window(static_cast<size_t>(length));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        int64_t pos = start + static_cast<int64_t>(i) * advance;
        if (reader.ReadSamples(pos, window.data(), length) < length)
            break;
    }
    benchmark::DoNotOptimize(window[static_cast<size_t>(length / 2)]);
    return clock.nsecsElapsed() / 1e9;
}

void BM_ViewerStepStartAndEnd(benchmark::State& state)
{
    bench::RunHome home(QStringLiteral("viewer"));
    if (!home.problem().isEmpty()) {
        state.SkipWithError(qPrintable(home.problem()));
        return;
    }
    QString file = qEnvironmentVariable("VIRELLE_BENCH_VIEWER_FILE");
    if (file.isEmpty()) {
        const int minutes = qEnvironmentVariableIsSet("VIRELLE_BENCH_VIEWER_MINUTES")
                                ? qEnvironmentVariableIntValue("VIRELLE_BENCH_VIEWER_MINUTES")
                                : 20;
        file = home.sounds() + "/long.wav";
        bench::WriteSongFile(file, std::max(minutes, 2) * 60);
    }
    CWavIterator plain;
    if (plain.Open(file) == CWavIterator::kOpenFailed) {
        state.SkipWithError("the recording cannot be read");
        return;
    }
    const int64_t samples = plain.SampleCount();

    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    StartForm->single->click();
    TForm1* w = Form1;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.DirectoryListBox1->setDirectory(QFileInfo(file).absolutePath());
        const auto items = d.sound_list->findItems(QFileInfo(file).fileName(), Qt::MatchExactly);
        if (!items.isEmpty())
            d.sound_list->setCurrentItem(items.first());
        d.OKBtnClick();
        return static_cast<int>(ui::mrOk);
    });
    w->open_viewer->click();

    std::vector<double> step_start, step_end, read_start, read_end;
    // Ten steps from where the viewer stands, and the plain read of each step's samples.
    auto steps = [&](std::vector<double>& step, std::vector<double>& read) {
        const int length = w->viewer_scanner->WindowLength();
        const int advance = static_cast<int>(option->advance_window);
        for (int i = 0; i < kSteps && w->forward->isEnabled(); ++i) {
            QElapsedTimer clock;
            clock.start();
            w->forward->click();
            step.push_back(clock.nsecsElapsed() / 1e9);
            read.push_back(PlainRead(plain, w->viewer->page_start(), length, advance, 5000));
        }
    };
    for (auto _ : state) {
        if (!w->viewer_loaded()) {
            state.SkipWithError("the viewer did not open the recording");
            break;
        }
        steps(step_start, read_start);
        // To the end at the largest spacing; two of its pages before the end, back to the
        // default spacing.
        const int advance = w->advance_viewer->value();
        w->advance_viewer->setValue(w->advance_viewer->maximum());
        const int64_t far_page = 5000LL * w->advance_viewer->maximum();
        while (w->forward->isEnabled() && w->viewer->page_start() + 2 * far_page < samples)
            w->forward->click();
        w->advance_viewer->setValue(advance);
        steps(step_end, read_end);
    }
    const double start = Median(step_start), end = Median(step_end);
    state.counters["step_start_s"] = start;
    state.counters["step_end_s"] = end;
    state.counters["read_start_s"] = Median(read_start);
    state.counters["read_end_s"] = Median(read_end);
    state.counters["end_over_start"] = start > 0 ? end / start : 0;
    state.counters["start_ratio"] = Median(read_start) > 0 ? start / Median(read_start) : 0;
    state.counters["end_ratio"] = Median(read_end) > 0 ? end / Median(read_end) : 0;
    state.counters["minutes"] = static_cast<double>(samples) / plain.SampleRate() / 60.0;
    delete w;
    DestroyStartupObjects();
}
BENCHMARK(BM_ViewerStepStartAndEnd)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
