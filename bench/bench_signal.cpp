// Throughput of the signal layer: transforms, the YIN tracker, the tapers and the reader.
#include "engine/pcm_eq.h"
#include "engine/tapers.h"
#include "engine/wav_iterator.h"
#include "engine/yin.h"
#include "platform/fft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Forward transforms of n real points, each on fresh input (copying a window in, as the engine does).
void BM_FftR2C(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kxFFTAPI::CFFT_R2C fft;
    if (!fft.Create(n)) {
        state.SkipWithError("no plan");
        return;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-1000, 1000);
    std::vector<float> window(static_cast<size_t>(n));
    for (auto& v : window)
        v = noise(rng);
    for (auto _ : state) {
        std::copy(window.begin(), window.end(), fft.Input());
        fft.Run();
        benchmark::DoNotOptimize(fft.Output()[n / 4].re);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = transforms");
}
BENCHMARK(BM_FftR2C)->Arg(512)->Arg(1024)->Arg(32768);

// The YIN tracker at 44.1 kHz with the lowest frequency 300 Hz (W = 147), on a harmonic tone.
void BM_YinSamples(benchmark::State& state)
{
    const double rate = 44100;
    YinACF<float> yin;
    const int W = YinWindow(rate, static_cast<double>(state.range(0)));
    yin.SetWindow(W, W);
    std::vector<float> x(1 << 16);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::trunc(4000 * std::sin(2 * std::numbers::pi * 620 * i / rate)
                                             + 2000 * std::sin(2 * std::numbers::pi * 1240 * i / rate)));
    std::vector<float> out(x.size());
    for (auto _ : state) {
        RunYinTrack(yin, x.data(), static_cast<int64_t>(x.size()), out.data());
        benchmark::DoNotOptimize(out.back());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
    state.SetLabel("items = samples, W = " + std::to_string(W));
}
BENCHMARK(BM_YinSamples)->Arg(300)->Arg(100)->Unit(benchmark::kMillisecond);

// The Slepian pair for a window length: the data window (409) and rhythm-spectrum lengths.
void BM_TaperPair(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildTapers(n));
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("items = taper points");
}
BENCHMARK(BM_TaperPair)->Arg(409)->Arg(1024)->Arg(32768)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading the real recording from start to end in windows of 409 advancing by 44 samples, as the
// frame loop does, with and without the high-pass filter.
void BM_ReaderWindows(benchmark::State& state)
{
    const bool filtered = state.range(0) != 0;
    CWavIterator reader;
    CKX_PcmEq eq;
    const QString path = QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav";
    if (reader.Open(path) != 0) {
        state.SkipWithError("cannot open the recording");
        return;
    }
    if (filtered)
        reader.SetFilter(&eq);
    std::vector<float> window(409);
    int64_t frames = 0;
    for (auto _ : state) {
        int64_t pos = 0;
        while (pos != -1 && pos + 409 <= reader.SampleCount()) {
            reader.ReadSamples(pos, window.data(), 409);
            pos = pos == -1 ? -1 : pos - (409 - 44);
            ++frames;
        }
        benchmark::DoNotOptimize(window[100]);
    }
    state.SetItemsProcessed(frames);
    state.SetLabel(filtered ? "items = windows, filtered" : "items = windows");
}
BENCHMARK(BM_ReaderWindows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
