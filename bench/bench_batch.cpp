// A batch over a folder of 60 one-minute recordings (the real song repeated), run through the
// batch window offscreen on a real database server, one file per idle event as in the program,
// with the window's events (its painting) handled between files as the program's event loop
// does. Beside each batch, in the same run, a plain engine kept from file to file and making no
// images analyses the same files with the batch's parameters: the baseline.
//
// Once per display mode: "Show sonograms" on and "unscaled" (the window's default: one column
// per frame), on and "fit screen" (the picture made at the view's size), and off. Each reports
// the process's CPU seconds over the batch beside the plain engine's over the same files and
// their ratio (cpu_per_plain), seconds of sound per second of run time of each and the batch's
// rate over the plain engine's (rate_per_plain), the share of the batch's run time spent in the
// engine, in drawing the image, in the database (the end-of-file step, beside the analysis of the
// next files), waiting for the filer, and in the rest (the window's events and updates), the
// pictures drawn, and the most memory the process held during the batch (resident, sampled after
// every idle event) and what it held before.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT), logging in as the
// OS user's own account:
// scripts/bench_batch.sh starts a throwaway one and runs this program.
#include "processing/option.h"
#include "processing/ui/optionswindow.h"
#include "engine/wav_iterator.h"
#include "store/dataform.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "processing/run_adapters.h"
#include "processing/run_driver.h"
#include "engine/feature_calc.h"
#include "processing/ui/batchwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFiles = 60;
constexpr int kSeconds = 60;

// CPU seconds of the whole process (every thread) so far.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The files with a plain engine kept from file to file, making no images, with the parameters
// of the batch's run; adds its sound seconds, run time and process CPU seconds.
void PlainEngineOver(const QStringList& paths, const RunParameters& parameters, double& sound,
                     double& seconds, double& cpu)
{
    CKX_FeatureCalc plain;
    plain.draw_images = 0;
    plain.SetDrawWindows(0);
    plain.images_shown = 0;
    std::vector<CWavIterator> readers(11);
    EngineRun run(plain, readers.data(), 0);
    run.parameters = parameters;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = ProcessCpuSeconds();
    for (const QString& path : paths) {
        run.Prepare(path);
        sound += run.Analyse(path).sound_seconds;
    }
    cpu += ProcessCpuSeconds() - cpu0;
    seconds += clock.elapsed() / 1000.0;
}

void BM_BatchOfRecordings(benchmark::State& state)
{
    bench::RunHome home(QStringLiteral("batch"));
    if (!home.problem().isEmpty()) {
        state.SkipWithError(home.problem().toStdString().c_str());
        return;
    }
    int sample_rate = 44100;
    const QByteArray wave = bench::WaveBytes(bench::SongOfSeconds(kSeconds, sample_rate), sample_rate);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(home.path() + QStringLiteral("/sounds/bench_June_18_2007_10_%1_00.wav").arg(i, 2, 10, QChar('0')));
        f.open(QIODevice::WriteOnly);
        f.write(wave);
    }

    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    const bool sonograms = state.range(0) != 0;
    const bool unscaled = state.range(0) == 2;
    double seconds = 0, sound = 0, engine = 0, image = 0, database = 0, wait = 0, cpu = 0;
    double plain_seconds = 0, plain_sound = 0, plain_cpu = 0;
    int files = 0, syllables = 0, pictures = 0;
    long long before = 0, peak = 0;
    for (auto _ : state) {
        StartForm->batch->click();
        Tbatch* w = batch_window;
        w->batch_mode->setItemIndex(1);
        w->batch_name1->setText(QStringLiteral("bench%1").arg(state.iterations()));
        w->batch_choices->click();
        w->save1->setItemIndex(0);  // raw features and syllables
        w->goto_parameters->click();
        w->features_calc->click();
        w->DirectoryListBox1->setDirectory(home.path() + "/sounds");
        w->to_segmentationClick();
        // The song's background lies some 30 to 35 dB above the baseline: segment above 40 dB.
        w->derivTB->setValue(75);
        w->to_review->click();
        if (w->Draw1->isChecked() != sonograms)
            w->Draw1->click();
        w->stretch->setItemIndex(unscaled ? 1 : 0);
        // What the pass holds starts from what the process holds without a batch.
        malloc_trim(0);
        before = bench::ResidentBytes();
        peak = before;
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = ProcessCpuSeconds();
        w->batch_process->click();
        while (w->running) {
            // The program's event loop: what the window paints and the idle step's next file.
            QCoreApplication::processEvents();
            ui::IdleDispatcher::instance().runOnce();
            peak = std::max(peak, bench::ResidentBytes());
        }
        cpu += ProcessCpuSeconds() - cpu0;
        seconds += clock.elapsed() / 1000.0;
        sound += w->tally.sound_seconds;
        engine += w->tally.engine_ms / 1000.0;
        image += w->tally.image_ms / 1000.0;
        database += w->tally.database_ms / 1000.0;
        wait += w->tally.filer_wait_ms / 1000.0;
        files += w->tally.files_accepted;
        syllables += w->tally.syllable_total;
        pictures += w->tally.pictures_drawn;
        // The plain engine over the same files, with the run's parameters.
        const RunParameters parameters = w->engine_run->parameters;
        delete w;
        PlainEngineOver(RunDriver::ListFolder(home.path() + "/sounds", {"*.wav"}), parameters,
                        plain_sound, plain_seconds, plain_cpu);
    }
    const double rate = seconds > 0 ? sound / seconds : 0;
    const double plain_rate = plain_seconds > 0 ? plain_sound / plain_seconds : 0;
    state.counters["sound_s_per_s"] = rate;
    state.counters["plain_sound_s_per_s"] = plain_rate;
    state.counters["rate_per_plain"] = plain_rate > 0 ? rate / plain_rate : 0;
    state.counters["cpu_s"] = cpu;
    state.counters["plain_cpu_s"] = plain_cpu;
    state.counters["cpu_per_plain"] = plain_cpu > 0 ? cpu / plain_cpu : 0;
    state.counters["pictures"] = pictures / static_cast<double>(state.iterations());
    state.counters["engine_share"] = seconds > 0 ? engine / seconds : 0;
    state.counters["image_share"] = seconds > 0 ? image / seconds : 0;
    state.counters["database_share"] = seconds > 0 ? database / seconds : 0;
    state.counters["filer_wait_share"] = seconds > 0 ? wait / seconds : 0;
    state.counters["rest_share"] = seconds > 0 ? 1 - (engine + image + wait) / seconds : 0;
    state.counters["files_accepted"] = files / static_cast<double>(state.iterations());
    state.counters["syllables"] = syllables / static_cast<double>(state.iterations());
    state.counters["peak_resident_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["resident_before_MB"] = static_cast<double>(before) / 1e6;
    state.SetLabel(!sonograms ? "Show sonograms off"
                   : unscaled ? "Show sonograms on, unscaled (default)"
                              : "Show sonograms on, fit screen");

    DestroyStartupObjects();
}
BENCHMARK(BM_BatchOfRecordings)->Arg(2)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
