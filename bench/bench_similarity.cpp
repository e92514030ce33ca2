// Similarity scoring on the real song (44.1 kHz), analysed once: an interval of 2000 and one of
// 4000 frames scored against a later stretch of the same length (asymmetric, time-courses,
// images off), beside a plain loop in the same run that only computes each frame pair's five
// squared differences, weighted mean and local percentage.
//
// Counters: score_s and loop_s (seconds per scoring), ratio = score_s / loop_s (at most 5),
// bytes_per_pair (the growth of the peak resident size over the frame pairs: at most 8; the
// 4000-frame scoring runs first in a fresh process so that its peak is its own). Reported
// beside them: images on, symmetric, and an interval scored against itself (one large region,
// where the section search is the costly step). Two whole one-minute songs (3.6 billion pairs)
// are past the scoring's memory limit: refused_minute = 1.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "explore/similarity.h"
#include "processing/option.h"

#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Song {
    QTemporaryDir dir;
    std::unique_ptr<Toption> block;
    CKX_FeatureCalc calc;
    explore::SimilaritySound sound;

    Song()
    {
        qputenv("BRX_HOME", dir.filePath("home").toLocal8Bit());
        block = std::make_unique<Toption>();
        option = block.get();
        CWavIterator reader;
        if (reader.Open(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav")
            == CWavIterator::kOpenFailed)
            std::abort();
        CWavIterator* readers[] = {&reader};
        calc.Calc(option->Snapshot(), readers, 0);
        sound = explore::SimilaritySound::From(calc);
    }
};

Song& song() { return bench::SharedFixture<Song>(); }

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Five squared differences, the weighted mean and the local percentage of every pair.
long long PlainLoop(const explore::SimilaritySound& a, int s1, int e1,
                    const explore::SimilaritySound& b, int s2, int e2)
{
    const float* fa[5] = {a.pitch_norm, a.FM_norm, a.entropy_norm, a.goodness_norm, a.am_norm};
    const float* fb[5] = {b.pitch_norm, b.FM_norm, b.entropy_norm, b.goodness_norm, b.am_norm};
    const double w[5] = {1, 1, 1, 1, 1};
    long long sum = 0;
    for (int i = s1 + 1; i < e1; ++i)
        for (int j = s2 + 1; j < e2; ++j) {
            double d = 0;
            for (int f = 0; f < 5; ++f) {
                const float x = fa[f][i] - fb[f][j];
                d += double(x * x) * w[f];
            }
            sum += explore::LocalSimilarityPercent(double(static_cast<float>(d / 5)));
        }
    return sum;
}

void Score(benchmark::State& state, int length, bool images, bool symmetric, bool itself)
{
    const Song& s = song();
    const int s1 = 300, e1 = s1 + length;
    const int s2 = itself ? s1 : std::min(s.sound.frames - 1 - length, e1 + 200);
    const int e2 = s2 + length;
    explore::SimilarityOptions o;
    o.images = images;
    o.symmetric = symmetric;
    const long before = PeakKiB();
    double score_s = 0, loop_s = 0;
    int runs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const explore::SimilarityResult r = explore::ScoreIntervals(s.sound, s1, e1, s.sound, s2, e2, o);
        score_s += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!r.refusal.isEmpty()) {
            state.SkipWithError(r.refusal.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(r.score);
        t0 = Clock::now();
        benchmark::DoNotOptimize(PlainLoop(s.sound, s1, e1, s.sound, s2, e2));
        loop_s += std::chrono::duration<double>(Clock::now() - t0).count();
        ++runs;
    }
    const double pairs = double(length) * double(length);
    state.counters["score_s"] = score_s / runs;
    state.counters["loop_s"] = loop_s / runs;
    state.counters["ratio"] = score_s / loop_s;
    state.counters["bytes_per_pair"] = double(PeakKiB() - before) * 1024.0 / pairs;
    state.counters["pairs"] = pairs;
}

void BM_Score4000(benchmark::State& state) { Score(state, 4000, false, false, false); }
void BM_Score2000(benchmark::State& state) { Score(state, 2000, false, false, false); }
void BM_Score2000Images(benchmark::State& state) { Score(state, 2000, true, false, false); }
void BM_Score2000Symmetric(benchmark::State& state) { Score(state, 2000, false, true, false); }
void BM_Score800AgainstItself(benchmark::State& state) { Score(state, 800, false, false, true); }

void BM_MinuteSongsRefused(benchmark::State& state)
{
    explore::SimilaritySound minute = song().sound;
    minute.frames = 60000;
    explore::SimilarityOptions o;
    o.images = false;
    bool refused = false;
    for (auto _ : state)
        refused = !explore::ScoringRefusal(minute, 0, 60000, minute, 0, 60000, o).isEmpty();
    state.counters["refused_minute"] = refused ? 1 : 0;
}

BENCHMARK(BM_Score4000)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Score2000)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_Score2000Images)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Score2000Symmetric)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Score800AgainstItself)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MinuteSongsRefused)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
