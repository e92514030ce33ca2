// Speed and memory of the feature engine at the default settings.
//
// - Song: a minute of the real recording (repeated) through the whole-file loop, beside the floor
//   of the computation in the same run: per frame only the two 1024-point and one 512-point
//   transforms and 512 logarithms. Counters: microseconds per frame of both (the fastest of the
//   iterations, as other work on the machine only adds time), their ratio, frames per second
//   and times real time. With the engine kept from file to file, as a window keeps it, and
//   with a fresh engine that first has to map its memory; and the two in turns in one run, with
//   the fresh engine's time over the kept one's.
// - First in a process: the first engine of a new process (what a user's first analysis after
//   start-up costs), each round a process of its own (this program started again) that runs
//   one engine on the 60 s song before anything else, then the same engine twice more (kept):
//   the first run's seconds beside the kept engine's (the faster of its two), and their ratio,
//   in wall time and in the process's processor time (medians over the rounds).
// - Length: the same song cut to 15, 30 and 60 s, to show the cost per frame stays flat.
// - Memory: peak bytes held during a run per frame, and allocations made by the frame loop
//   itself (none are expected: everything is made before the first frame).
// - Steady tone: a minute of one steady tone, where the duration of acoustic states (DAS) looks
//   furthest on either side of every frame; timed as a whole and on its own.
// - Content: ten minutes of the song repeated, ten minutes of background noise and a minute of
//   steady tone, each with a fresh engine: seconds of analysis per minute of sound, and the
//   peak bytes a run holds per minute of sound beyond those of a 10 s run of the same sound
//   (what grows with the length; the image rows of the first 10 s are a fixed cost). Noise
//   and tone beside the song: their ratios to it.
#include "engine/feature_calc.h"
#include "processing/option.h"
#include "engine/wav_iterator.h"
#include "platform/fft.h"
#include "support/bench_support.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

// ---------------------------------------------------------------- counting allocator

namespace {
std::atomic<long long> g_bytes{0}, g_peak{0}, g_allocs{0};
}

void* operator new(std::size_t n)
{
    void* p = std::malloc(n + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    const long long now = g_bytes += static_cast<long long>(n);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    ++g_allocs;
    return static_cast<char*>(p) + 16;
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    char* base = static_cast<char*>(p) - 16;
    g_bytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void* operator new[](std::size_t n)
{
    return operator new(n);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Toption> block;
    std::vector<float> song; // the recording at 44.1 kHz
    QString songFile[3];     // 15, 30 and 60 s
    QString toneFile;        // 60 s

    Fixture()
    {
        qputenv("BRX_HOME", dir.filePath("home").toLocal8Bit());
        block = std::make_unique<Toption>();
        option = block.get();
        int rate = 0;
        song = bench::SongRecording(rate);
        const int seconds[3] = {15, 30, 60};
        for (int i = 0; i < 3; ++i) {
            std::vector<float> x(static_cast<size_t>(seconds[i]) * 44100);
            for (size_t k = 0; k < x.size(); ++k)
                x[k] = song[k % song.size()];
            songFile[i] = dir.filePath(QString("song%1.wav").arg(seconds[i]));
            Write(songFile[i], x);
        }
        std::vector<float> tone(60 * 44100);
        for (size_t k = 0; k < tone.size(); ++k)
            tone[k] = static_cast<float>(6000 * std::sin(2 * 3.14159265358979 * 2200 * k / 44100.0) +
                                         3000 * std::sin(2 * 3.14159265358979 * 4400 * k / 44100.0));
        toneFile = dir.filePath("tone.wav");
        Write(toneFile, tone);
        // Song-like segmentation: amplitude above 40 dB.
        option->seg_active.deriv_thresh = 125 - 40 / 0.8f;
    }

    static void Write(const QString& path, const std::vector<float>& x)
    {
        bench::WriteWave(path, x, 44100);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One whole-file run; answers the frames and the seconds it took.
double RunFile(CKX_FeatureCalc& calc, const QString& path)
{
    CWavIterator reader;
    if (reader.Open(path) == CWavIterator::kOpenFailed)
        std::abort();
    CWavIterator* readers[] = {&reader};
    const auto t0 = Clock::now();
    calc.Calc(option->Snapshot(), readers, 0);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The floor of the computation for `frames` frames of the signal: per frame the window copied in,
// two 1024-point and one 512-point transforms and 512 logarithms.
double RunFloor(const std::vector<float>& x, int frames)
{
    kxFFTAPI::CFFT_R2C a, b, c;
    a.Create(1024);
    b.Create(1024);
    c.Create(512);
    const int L = option->FFT_window;
    float sink = 0;
    const auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        const size_t start = (static_cast<size_t>(f) * 441 / 10) % (x.size() - static_cast<size_t>(L));
        std::memcpy(a.Input(), x.data() + start, sizeof(float) * static_cast<size_t>(L));
        std::memcpy(b.Input(), x.data() + start, sizeof(float) * static_cast<size_t>(L));
        a.Run();
        b.Run();
        const kxFFTAPI::Complex* A = a.Output();
        const kxFFTAPI::Complex* B = b.Output();
        float* in = c.Input();
        for (int k = 0; k < 256; ++k) {
            const float pa = A[k].re * A[k].re + A[k].im * A[k].im;
            const float pb = B[k].re * B[k].re + B[k].im * B[k].im;
            const float la = std::log(pa + 1.0f), lb = std::log(pb + 1.0f);
            in[k] = la - lb;
            sink += la;
        }
        c.Run();
        sink += c.Output()[7].re;
    }
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_EngineSong(benchmark::State& state)
{
    Fixture& fx = fixture();
    const int which = static_cast<int>(state.range(0));
    const QString path = fx.songFile[which];
    // Other work on the machine only ever adds time: the fastest of several runs is kept for
    // the engine and for the floor alike.
    double engine = 1e30, floor = 1e30;
    long long frames = 0;
    // A window keeps its engine from file to file; a fresh one first maps its memory.
    const bool fresh = state.range(1) != 0;
    CKX_FeatureCalc kept;
    for (auto _ : state) {
        std::unique_ptr<CKX_FeatureCalc> made;
        if (fresh)
            made = std::make_unique<CKX_FeatureCalc>();
        CKX_FeatureCalc& calc = fresh ? *made : kept;
        const double t = RunFile(calc, path);
        state.SetIterationTime(t);
        frames += calc.frames;
        engine = std::min(engine, t / calc.frames);
        floor = std::min(floor, RunFloor(fx.song, calc.frames) / calc.frames);
        benchmark::DoNotOptimize(calc.syllable_number);
    }
    state.counters["us_per_frame"] = engine * 1e6;
    state.counters["floor_us_per_frame"] = floor * 1e6;
    state.counters["ratio_to_floor"] = engine / floor;
    state.counters["frames_per_s"] = 1 / engine;
    // Frames are 1 ms of sound (44.1 samples at 44.1 kHz).
    state.counters["x_real_time"] = 1e-3 / engine;
    state.SetItemsProcessed(frames);
    state.SetLabel(QString("%1 s of song, %2 engine")
                       .arg(which == 0 ? 15 : which == 1 ? 30 : 60)
                       .arg(fresh ? "fresh" : "kept")
                       .toStdString());
}
BENCHMARK(BM_EngineSong)
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})
    ->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// A fresh engine beside a kept one on the same 60 s of song, in turns within one run, each
// beside the floor: the fresh engine's run against the kept engine's (the fastest of each), and
// both against the floor of the same frames. A kept engine has its memory mapped from the last
// file; a fresh one (a new window, the first file of a batch or a live channel) maps what it
// touches. Wall time, and the process's processor time (what the run itself costs, the system's
// work for its memory included, without the time other work on a shared machine takes): an
// engine maps new room on a thread of its own beside the run, and that thread's time is the
// run's too.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Page faults of the process so far (minor and major), its every thread's.
long long ProcessFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<long long>(u.ru_minflt) + static_cast<long long>(u.ru_majflt);
}

void BM_EngineFreshAgainstKept(benchmark::State& state)
{
    Fixture& fx = fixture();
    const QString path = fx.songFile[2];
    double kept = 1e30, fresh = 1e30, floor = 1e30;
    double keptCpu = 1e30, freshCpu = 1e30, floorCpu = 1e30;
    CKX_FeatureCalc keptEngine;
    RunFile(keptEngine, path);  // the kept engine has seen a file before
    long long frames = 0;
    long long keptFaults = 0, freshFaults = 0;
    for (auto _ : state) {
        double c0 = ProcessSeconds();
        long long f0 = ProcessFaults();
        const double k = RunFile(keptEngine, path);
        double c1 = ProcessSeconds();
        keptFaults += ProcessFaults() - f0;
        keptCpu = std::min(keptCpu, c1 - c0);
        auto made = std::make_unique<CKX_FeatureCalc>();
        c0 = ProcessSeconds();
        f0 = ProcessFaults();
        const double f = RunFile(*made, path);
        c1 = ProcessSeconds();
        freshFaults += ProcessFaults() - f0;
        freshCpu = std::min(freshCpu, c1 - c0);
        const int n = made->frames;
        made.reset();
        c0 = ProcessSeconds();
        const double b = RunFloor(fx.song, n);
        c1 = ProcessSeconds();
        floorCpu = std::min(floorCpu, c1 - c0);
        kept = std::min(kept, k);
        fresh = std::min(fresh, f);
        floor = std::min(floor, b);
        state.SetIterationTime(k + f);
        frames = n;
    }
    const double n = static_cast<double>(frames);
    state.counters["kept_us_per_frame"] = kept / n * 1e6;
    state.counters["fresh_us_per_frame"] = fresh / n * 1e6;
    state.counters["floor_us_per_frame"] = floor / n * 1e6;
    state.counters["kept_ratio_to_floor"] = kept / floor;
    state.counters["fresh_ratio_to_floor"] = fresh / floor;
    state.counters["fresh_x_kept"] = fresh / kept;
    state.counters["cpu_kept_ratio_to_floor"] = keptCpu / floorCpu;
    state.counters["cpu_fresh_ratio_to_floor"] = freshCpu / floorCpu;
    state.counters["cpu_fresh_x_kept"] = freshCpu / keptCpu;
    // Page faults per run: what a fresh engine's first touch of its memory costs.
    state.counters["kept_faults_per_run"] = static_cast<double>(keptFaults) / state.iterations();
    state.counters["fresh_faults_per_run"] = static_cast<double>(freshFaults) / state.iterations();
    state.SetItemsProcessed(2LL * frames * state.iterations());
    state.SetLabel("60 s of song, fresh and kept engine in turns");
}
BENCHMARK(BM_EngineFreshAgainstKept)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first engine of a new process beside the same engine kept: each round is this program
// started again with kFirstRunVariable naming the file, and RunFirstInProcess answering there.
constexpr char kFirstRunVariable[] = "VIRELLE_BENCH_ENGINE_FIRST_RUN";
constexpr int kFirstRounds = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// In a round's own process: the first engine's run on the file before any other, then the same
// engine twice more; the figures go to the standard output.
int RunFirstInProcess(const QString& path)
{
    Toption block;
    option = &block;
    option->seg_active.deriv_thresh = 125 - 40 / 0.8f;
    CKX_FeatureCalc calc;
    double c0 = ProcessSeconds();
    const double first = RunFile(calc, path);
    const double firstCpu = ProcessSeconds() - c0;
    double kept = 1e30, keptCpu = 1e30;
    for (int i = 0; i < 2; ++i) {
        c0 = ProcessSeconds();
        kept = std::min(kept, RunFile(calc, path));
        keptCpu = std::min(keptCpu, ProcessSeconds() - c0);
    }
    std::printf("first %.6f %.6f %.6f %.6f %d\n", first, kept, firstCpu, keptCpu, calc.frames);
    std::fflush(stdout);
    option = nullptr;
    return 0;
}

void BM_EngineFirstInProcess(benchmark::State& state)
{
    Fixture& fx = fixture();
    std::vector<double> first, kept, ratio, firstCpu, keptCpu, cpuRatio;
    int frames = 0;
    for (auto _ : state) {
        for (int round = 0; round < kFirstRounds; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kFirstRunVariable), fx.songFile[2]);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            double f = 0, k = 0, fc = 0, kc = 0;
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                state.SkipWithError("a round's process failed");
                return;
            }
            const QByteArray out = child.readAllStandardOutput();
            const int at = out.indexOf("first ");
            if (at < 0 || std::sscanf(out.constData() + at, "first %lf %lf %lf %lf %d", &f, &k,
                                      &fc, &kc, &frames) != 5 || k <= 0 || kc <= 0) {
                state.SkipWithError("a round's process gave no figures");
                return;
            }
            state.SetIterationTime(f);
            first.push_back(f);
            kept.push_back(k);
            ratio.push_back(f / k);
            firstCpu.push_back(fc);
            keptCpu.push_back(kc);
            cpuRatio.push_back(fc / kc);
        }
    }
    state.counters["first_s"] = Median(first);
    state.counters["kept_s"] = Median(kept);
    state.counters["first_x_kept"] = Median(ratio);
    state.counters["cpu_first_s"] = Median(firstCpu);
    state.counters["cpu_kept_s"] = Median(keptCpu);
    state.counters["cpu_first_x_kept"] = Median(cpuRatio);
    state.counters["frames"] = frames;
    state.SetLabel("60 s of song, first engine of a new process and kept, 5 processes");
}
BENCHMARK(BM_EngineFirstInProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory of a run per frame, and allocations inside the frame loop.
void BM_EngineMemory(benchmark::State& state)
{
    Fixture& fx = fixture();
    const std::vector<float>& x = fx.song;
    for (auto _ : state) {
        // The whole-file run: peak bytes held above what was held before it.
        CKX_FeatureCalc calc;
        const long long before = g_bytes.load();
        const long long residentBefore = bench::ResidentBytes();
        g_peak = before;
        RunFile(calc, fx.songFile[2]);
        const double peak = static_cast<double>(g_peak.load() - before);
        // Allocated is what the run asked for at its peak; resident is what the run's data
        // really occupies once it is done.
        state.counters["peak_allocated_bytes_per_frame"] = peak / calc.frames;
        state.counters["peak_allocated_MB_60s"] = peak / 1e6;
        state.counters["resident_bytes_per_frame"] =
            static_cast<double>(bench::ResidentBytes() - residentBefore) / calc.frames;

        // The frame loop on its own: windows fed from memory after the run is prepared.
        CKX_FeatureCalc loop;
        const int frames = 5000;
        loop.BeginRun(option->Snapshot(), 44100, static_cast<int>(x.size()), 0, frames + 1);
        const long long allocs = g_allocs.load();
        for (int f = 0; f < frames; ++f) {
            const size_t start = static_cast<size_t>(f) * 44 % (x.size() - 1024);
            std::memcpy(loop.WindowInput(), x.data() + start, sizeof(float) * 409);
            loop.CalcFrame();
            loop.ClearWindowInput();
        }
        state.counters["allocs_in_frame_loop"] = static_cast<double>(g_allocs.load() - allocs);
        loop.FinishRun();
    }
}
BENCHMARK(BM_EngineMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A minute of steady tone: DAS looks as far as it may on either side of every frame.
void BM_EngineSteadyTone(benchmark::State& state)
{
    Fixture& fx = fixture();
    for (auto _ : state) {
        CKX_FeatureCalc calc;
        const double t = RunFile(calc, fx.toneFile);
        state.SetIterationTime(t);
        const auto t0 = Clock::now();
        calc.CalcDAS();
        const double das = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["run_s"] = t;
        state.counters["DAS_s"] = das;
        state.counters["us_per_frame_without_DAS"] = (t - das) / calc.frames * 1e6;
        state.counters["frames"] = calc.frames;
    }
}
BENCHMARK(BM_EngineSteadyTone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- cost by content

// A sound of `seconds` seconds: 0 the song repeated, 1 background noise, 2 a steady tone.
std::vector<float> ContentSound(int kind, int seconds)
{
    const Fixture& fx = fixture();
    std::vector<float> x(static_cast<size_t>(seconds) * 44100);
    if (kind == 0) {
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = fx.song[k % fx.song.size()];
    } else if (kind == 1) {
        // Gaussian noise of standard deviation 300 (about -40 dB of full scale).
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto uniform = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
        };
        for (size_t k = 0; k + 1 < x.size(); k += 2) {
            const double r = std::sqrt(-2 * std::log(uniform())), a = 2 * 3.14159265358979 * uniform();
            x[k] = static_cast<float>(300 * r * std::cos(a));
            x[k + 1] = static_cast<float>(300 * r * std::sin(a));
        }
    } else {
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = static_cast<float>(6000 * std::sin(2 * 3.14159265358979 * 2200 * k / 44100.0) +
                                      3000 * std::sin(2 * 3.14159265358979 * 4400 * k / 44100.0));
    }
    return x;
}

struct ContentCost {
    double seconds_per_minute = 0;
    double mb_per_minute = 0; // peak bytes beyond a 10 s run, per minute beyond its 10 s
    double peak_mb = 0;       // peak bytes of the whole run
};

// Peak bytes held while a fresh engine analyses the file, and the seconds it takes.
std::pair<double, double> PeakAndTime(const QString& path)
{
    CKX_FeatureCalc calc;
    const long long before = g_bytes.load();
    g_peak = before;
    const double t = RunFile(calc, path);
    return {static_cast<double>(g_peak.load() - before), t};
}

ContentCost MeasureContent(int kind, int seconds)
{
    Fixture& fx = fixture();
    const QString shortFile = fx.dir.filePath(QString("content%1_short.wav").arg(kind));
    const QString longFile = fx.dir.filePath(QString("content%1_long.wav").arg(kind));
    Fixture::Write(shortFile, ContentSound(kind, 10));
    Fixture::Write(longFile, ContentSound(kind, seconds));
    const auto [shortPeak, shortTime] = PeakAndTime(shortFile);
    const auto [longPeak, longTime] = PeakAndTime(longFile);
    QFile::remove(shortFile);
    QFile::remove(longFile);
    (void)shortTime;
    ContentCost c;
    const double minutes = seconds / 60.0;
    c.seconds_per_minute = longTime / minutes;
    c.mb_per_minute = (longPeak - shortPeak) / 1e6 / (minutes - 10 / 60.0);
    c.peak_mb = longPeak / 1e6;
    return c;
}

void BM_EngineContent(benchmark::State& state)
{
    for (auto _ : state) {
        const ContentCost song = MeasureContent(0, 600);
        const ContentCost noise = MeasureContent(1, 600);
        const ContentCost tone = MeasureContent(2, 60);
        state.SetIterationTime(song.seconds_per_minute * 10 + noise.seconds_per_minute * 10 +
                               tone.seconds_per_minute);
        state.counters["song_s_per_min"] = song.seconds_per_minute;
        state.counters["noise_s_per_min"] = noise.seconds_per_minute;
        state.counters["tone_s_per_min"] = tone.seconds_per_minute;
        state.counters["song_MB_per_min"] = song.mb_per_minute;
        state.counters["noise_MB_per_min"] = noise.mb_per_minute;
        state.counters["tone_MB_per_min"] = tone.mb_per_minute;
        state.counters["song_peak_MB"] = song.peak_mb;
        state.counters["noise_peak_MB"] = noise.peak_mb;
        state.counters["tone_peak_MB"] = tone.peak_mb;
        state.counters["noise_time_x_song"] = noise.seconds_per_minute / song.seconds_per_minute;
        state.counters["tone_time_x_song"] = tone.seconds_per_minute / song.seconds_per_minute;
        state.counters["noise_memory_x_song"] = noise.mb_per_minute / song.mb_per_minute;
        state.counters["tone_memory_x_song"] = tone.mb_per_minute / song.mb_per_minute;
    }
}
BENCHMARK(BM_EngineContent)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kFirstRunVariable)) {
        QCoreApplication app(argc, argv);
        return RunFirstInProcess(qEnvironmentVariable(kFirstRunVariable));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    option = nullptr;
    return 0;
}
