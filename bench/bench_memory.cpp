// The most memory a batch holds per hour of sound: one long recording (the real song repeated
// to 10, 30 and 60 minutes) through the batch window's default path, offscreen on a real
// database server, raw features and syllables saved. Beside it, in the same process and over
// the same file, two baselines: the file reader alone streaming the samples (what the sound
// itself costs to read), and a plain engine kept without images or filing, with the batch's
// parameters (what the analysis holds per frame).
//
// Each run's peak is the process's resident high-water mark (VmHWM, started again from what the
// process holds just before the run) less what it held before: counters batch_peak_MB,
// plain_engine_peak_MB and reader_peak_MB, each also per hour of sound (…_MB_per_hour), and
// the batch's peak over the plain engine's (batch_per_plain_engine), and what the batch estimated
// before the analysis that it would need (estimate_MB), by which it refuses a file that would not
// fit.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT):
// scripts/bench_memory.sh starts a throwaway one and runs this program.
#include "app/startform.h"
#include "app/startup.h"
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "processing/run_adapters.h"
#include "processing/ui/batchwindow.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The most the process held during `work` above what it held before it, in bytes.
long long PeakDuring(const std::function<void()>& work)
{
    malloc_trim(0);
    const long long before = bench::ResidentBytes();
    bench::ResetPeakResident();
    work();
    return std::max(0LL, bench::PeakResidentBytes() - before);
}

void BM_BatchMemoryPerHour(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    bench::RunHome home(QStringLiteral("memory"));
    if (!home.problem().isEmpty()) {
        state.SkipWithError(home.problem().toStdString().c_str());
        return;
    }
    if (!bench::ResetPeakResident()) {
        state.SkipWithError("the process's peak memory cannot be started again here");
        return;
    }
    const QString file = home.sounds() + QStringLiteral("/bench_June_18_2007_10_00_00.wav");
    bench::WriteSongFile(file, minutes * 60);

    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    long long batch = 0, plain = 0, reader = 0, estimate = 0;
    double hours = 0;
    int accepted = 0;
    for (auto _ : state) {
        StartForm->batch->click();
        Tbatch* w = batch_window;
        w->batch_mode->setItemIndex(1);
        w->batch_name1->setText(QStringLiteral("memory%1").arg(state.iterations()));
        w->batch_choices->click();
        w->save1->setItemIndex(0);  // raw features and syllables
        w->goto_parameters->click();
        w->features_calc->click();
        w->DirectoryListBox1->setDirectory(home.sounds());
        w->to_segmentationClick();
        // The song's background lies some 30 to 35 dB above the baseline: segment above 40 dB.
        w->derivTB->setValue(75);
        w->to_review->click();
        batch = PeakDuring([w] {
            w->batch_process->click();
            while (w->running) {
                QCoreApplication::processEvents();
                ui::IdleDispatcher::instance().runOnce();
            }
        });
        hours = w->tally.sound_seconds / 3600.0;
        // What the batch estimated its analysis of the file would need before it began (its
        // engine and its filer's copy of the results).
        {
            CWavIterator r;
            if (r.Open(file) != CWavIterator::kOpenFailed) {
                const RunParameters p = w->engine_run->parameters;
                const int64_t frames = r.SampleCount() / static_cast<int>(p.advance_window) + 1;
                estimate = static_cast<long long>(w->feature_calc.RunMemory(p, r.SampleCount(), 0))
                           + frames * 2 * 12;
                r.Close();
            }
        }
        accepted = w->tally.files_accepted;
        const RunParameters parameters = w->engine_run->parameters;
        delete w;

        // The reader alone, a second of samples at a time.
        reader = PeakDuring([&] {
            CWavIterator r;
            if (r.Open(file) == CWavIterator::kOpenFailed)
                return;
            std::vector<float> block(static_cast<size_t>(r.SampleRate()));
            int64_t at = 0;
            while (at >= 0 && at < r.SampleCount())
                r.ReadSamples(at, block.data(), static_cast<int64_t>(block.size()));
            r.Close();
        });

        // A plain engine with the batch's parameters, no images, nothing filed.
        plain = PeakDuring([&] {
            CKX_FeatureCalc engine;
            engine.draw_images = 0;
            engine.images_shown = 0;
            std::vector<CWavIterator> readers(11);
            EngineRun run(engine, readers.data(), 0);
            run.parameters = parameters;
            run.Prepare(file);
            run.Analyse(file);
        });
    }
    const double MB = 1e6;
    state.counters["sound_hours"] = hours;
    state.counters["files_accepted"] = accepted;
    state.counters["batch_peak_MB"] = static_cast<double>(batch) / MB;
    state.counters["plain_engine_peak_MB"] = static_cast<double>(plain) / MB;
    state.counters["reader_peak_MB"] = static_cast<double>(reader) / MB;
    state.counters["estimate_MB"] = static_cast<double>(estimate) / MB;
    if (hours > 0) {
        state.counters["batch_MB_per_hour"] = static_cast<double>(batch) / MB / hours;
        state.counters["plain_engine_MB_per_hour"] = static_cast<double>(plain) / MB / hours;
        state.counters["reader_MB_per_hour"] = static_cast<double>(reader) / MB / hours;
    }
    state.counters["batch_per_plain_engine"] =
        plain > 0 ? static_cast<double>(batch) / static_cast<double>(plain) : 0;
    state.SetLabel(QStringLiteral("%1 minutes of song, one file").arg(minutes).toStdString());
    DestroyStartupObjects();
}
BENCHMARK(BM_BatchMemoryPerHour)->Arg(10)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
