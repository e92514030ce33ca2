// Cost of a minute of sound by its content, at the default settings: a minute of digital zeros
// (silence as a recorder writes it), a minute of one steady tone and a minute of the real song,
// each through a kept engine (as a window keeps it from file to file), in turns within one run.
// Counters: the thread's processor time per minute of sound of each (the least of the rounds,
// as other work on the machine only adds to it), the wall time likewise, and zeros and tone as
// ratios to the song; and the processor time of the state scan (DAS) on its own over each. The goal is that no content costs more than the song.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "processing/option.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

void Write(const QString& path, const std::vector<float>& x)
{
    bench::WriteWave(path, x, kRate);
}

enum Content { kZeros, kTone, kSong, kContents };
const char* const kNames[kContents] = {"zeros", "tone", "song"};

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Toption> block;
    QString file[kContents];

    Fixture()
    {
        qputenv("BRX_HOME", dir.filePath("home").toLocal8Bit());
        block = std::make_unique<Toption>();
        option = block.get();
        int rate = 0;
        const std::vector<float> song = bench::SongRecording(rate);
        const size_t n = static_cast<size_t>(kSeconds) * kRate;
        std::vector<float> x(n, 0.0f);
        file[kZeros] = dir.filePath("zeros.wav");
        Write(file[kZeros], x);
        for (size_t k = 0; k < n; ++k)
            x[k] = static_cast<float>(6000 * std::sin(2 * 3.14159265358979 * 2200 * k / kRate) +
                                      3000 * std::sin(2 * 3.14159265358979 * 4400 * k / kRate));
        file[kTone] = dir.filePath("tone.wav");
        Write(file[kTone], x);
        for (size_t k = 0; k < n; ++k)
            x[k] = song[k % song.size()];
        file[kSong] = dir.filePath("song.wav");
        Write(file[kSong], x);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One whole-file run at the settings in force; its wall and processor seconds.
void RunFile(CKX_FeatureCalc& calc, const QString& path, double& wall, double& cpu)
{
    CWavIterator reader;
    if (reader.Open(path) == CWavIterator::kOpenFailed)
        std::abort();
    CWavIterator* readers[] = {&reader};
    const double c0 = ThreadSeconds();
    const auto t0 = Clock::now();
    calc.Calc(option->Snapshot(), readers, 0);
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu = ThreadSeconds() - c0;
}

void BM_ContentPerMinute(benchmark::State& state)
{
    Fixture& fx = fixture();
    CKX_FeatureCalc engine[kContents];
    double wall[kContents], cpu[kContents], bestWall[kContents], bestCpu[kContents];
    for (int k = 0; k < kContents; ++k) {
        RunFile(engine[k], fx.file[k], wall[k], cpu[k]); // each engine has seen its file once
        bestWall[k] = bestCpu[k] = 1e30;
    }
    for (auto _ : state) {
        double round = 0;
        for (int k = 0; k < kContents; ++k) {
            RunFile(engine[k], fx.file[k], wall[k], cpu[k]);
            bestWall[k] = std::min(bestWall[k], wall[k]);
            bestCpu[k] = std::min(bestCpu[k], cpu[k]);
            round += wall[k];
        }
        state.SetIterationTime(round);
    }
    const double minutes = kSeconds / 60.0;
    for (int k = 0; k < kContents; ++k) {
        // The state scan on its own, again over the frames of the last run.
        double das = 1e30;
        for (int r = 0; r < 3; ++r) {
            const double c0 = ThreadSeconds();
            engine[k].CalcDAS();
            das = std::min(das, ThreadSeconds() - c0);
        }
        state.counters[std::string(kNames[k]) + "_DAS_cpu_s_per_min"] = das / minutes;
        state.counters[std::string(kNames[k]) + "_cpu_s_per_min"] = bestCpu[k] / minutes;
        state.counters[std::string(kNames[k]) + "_wall_s_per_min"] = bestWall[k] / minutes;
    }
    for (int k : {kZeros, kTone}) {
        state.counters[std::string(kNames[k]) + "_cpu_x_song"] = bestCpu[k] / bestCpu[kSong];
        state.counters[std::string(kNames[k]) + "_wall_x_song"] = bestWall[k] / bestWall[kSong];
    }
    state.SetLabel("a minute each of zeros, steady tone and song; kept engines in turns");
}
BENCHMARK(BM_ContentPerMinute)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    option = nullptr;
    return 0;
}
