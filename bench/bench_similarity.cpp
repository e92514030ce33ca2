// Similarity scoring on the real song (44.1 kHz), analysed once and segmented at a threshold that
// finds its syllables (slider 75, 40 dB: 55 stretches of sound where 54 syllables are annotated),
// so that the windowed matrix has regions and the section search runs. Intervals of 500, 1000,
// 2000 and 4000 frames are scored against a later stretch of the same length (asymmetric,
// time-courses), beside the plain loop in the same run: the five weighted squared feature
// differences of every frame pair the scoring computes, and nothing else. Times are the thread's
// processor time (the machine may be shared).
//
// Counters per length: score_s and loop_s (seconds per scoring), ratio = score_s / loop_s,
// fresh_s and ratio_fresh (the first scoring, whose matrices' room is new memory),
// sections (rows of the sections table: the search ran), bytes_per_pair (the growth of the peak
// resident size over the frame pairs: about 5.2, the matrices' room of 5 bytes a pair and the
// tracing's bit a pair; each length runs in a fresh process when the benchmarks are run one by
// one, else the first, the largest, has its own peak). BM_Growth prints the
// growth exponent of the scoring's time over the lengths (2 is the plain loop's) from the
// times the length runs measured. Images on at 2000 frames, as the window's Score has them:
// the picture it shows drawn with the scoring and its marks painted, the other twelve left to
// their buttons (bytes_per_pair then counts the picture shown, 4 bytes a pair).
//
// Whole sounds: two renditions of the song (the recording, and the recording started 23
// samples later at 0.8 of its amplitude with a little noise), every frame a sound frame as a
// permissive segmentation of a whole sound has it: the similar stretch is one region as large
// as the intervals. 1.5-s excerpts (1500 frames) must score within kRenditionBound seconds
// (within_bound = 1), 2-s ones are reported beside them, each with its bytes_per_pair (run
// alone, so that its own peak counts). Two whole one-minute songs (3.6
// billion pairs) are past the scoring's memory limit: refused_minute = 1.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"
#include "explore/similarity.h"
#include "explore/ui/similarity_pictures.h"
#include "processing/option.h"

#include "support/bench_support.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <time.h>

namespace {

// The thread's processor time (user and system): the scoring and the loop run on one thread, and
// on a shared machine the time spent waiting for a processor is not theirs.
struct Clock {
    using time_point = std::chrono::duration<double>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(double(t.tv_sec) + double(t.tv_nsec) * 1e-9);
    }
};

constexpr double kRenditionBound = 2.0;  // seconds for two 1.5-s excerpts

struct Song {
    QTemporaryDir dir;
    std::unique_ptr<Toption> block;
    CKX_FeatureCalc calc, rendition_calc, whole_calc;
    explore::SimilaritySound sound;         // segmented into syllables
    explore::SimilaritySound whole;         // every frame a sound frame
    explore::SimilaritySound rendition;     // the later, quieter, noisier rendition, likewise
    int syllables = 0;

    static void Analyse(CKX_FeatureCalc& calc, const QString& path)
    {
        CWavIterator reader;
        if (reader.Open(path) == CWavIterator::kOpenFailed)
            std::abort();
        CWavIterator* readers[] = {&reader};
        calc.Calc(option->Snapshot(), readers, 0);
    }

    Song()
    {
        qputenv("BRX_HOME", dir.filePath("home").toLocal8Bit());
        block = std::make_unique<Toption>();
        option = block.get();
        const QString path = QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav";
        option->seg_active.deriv_thresh = 75;
        Analyse(calc, path);
        sound = explore::SimilaritySound::From(calc);
        for (int f = 0; f < sound.frames; ++f)
            syllables += sound.sound[f] && (f == 0 || !sound.sound[f - 1]);

        option->seg_active.deriv_thresh = 100;
        Analyse(whole_calc, path);
        whole = explore::SimilaritySound::From(whole_calc);
        int rate = 0;
        const std::vector<int16_t> song = bench::SongOfSeconds(9, rate);
        std::vector<int16_t> later(song.begin() + 23, song.end());
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> noise(-40, 40);
        for (int16_t& x : later)
            x = static_cast<int16_t>(std::lround(0.8 * x + noise(rng)));
        QFile out(dir.filePath("rendition.wav"));
        if (!out.open(QIODevice::WriteOnly) || out.write(bench::WaveBytes(later, rate)) <= 0)
            std::abort();
        out.close();
        Analyse(rendition_calc, out.fileName());
        rendition = explore::SimilaritySound::From(rendition_calc);
    }
};

Song& song() { return bench::SharedFixture<Song>(); }

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The five weighted squared differences of every pair (i, j), i in (s1, e1), j in (s2, e2):
// the frame pairs the scoring computes for its matrices.
double PlainLoop(const explore::SimilaritySound& a, int s1, int e1,
                 const explore::SimilaritySound& b, int s2, int e2)
{
    const float* fa[5] = {a.pitch_norm, a.FM_norm, a.entropy_norm, a.goodness_norm, a.am_norm};
    const float* fb[5] = {b.pitch_norm, b.FM_norm, b.entropy_norm, b.goodness_norm, b.am_norm};
    const double w[5] = {1, 1, 1, 1, 1};
    double sum = 0;
    for (int i = s1 + 1; i < e1; ++i)
        for (int j = s2 + 1; j < e2; ++j) {
            double d = 0;
            for (int f = 0; f < 5; ++f) {
                const float x = fa[f][i] - fb[f][j];
                d += double(x * x) * w[f];
            }
            sum += d;
        }
    return sum;
}

// Code of the system's libraries (the painting of a picture) may leave the upper halves of the
// wide vector registers in use; plain SSE code run after it then waits on them at every
// instruction, several times slower. The plain loop starts from a clean state.
[[gnu::target("avx")]] void CleanAvx() { _mm256_zeroupper(); }
void CleanVectorState()
{
    if (__builtin_cpu_supports("avx"))
        CleanAvx();
}

// The time per scoring of each length (for the growth exponent).
std::map<int, double>& times()
{
    static std::map<int, double> t;
    return t;
}

// Scores [s1, e1) of a against [s2, e2) of b and runs the plain loop over the same pairs, once
// per iteration; `before` runs before every scoring and `each` takes every result, both timed
// with the scoring. The scorings keep their matrices' room from one to
// the next, as the window and its batch do; the first one, which finds no room yet, is timed
// apart (fresh_s) before the iterations. Seconds per scoring and per loop (0 when refused).
template <typename Each, typename Before = void (*)()>
std::pair<double, double> Time(benchmark::State& state, const explore::SimilaritySound& a,
                               int s1, int e1, const explore::SimilaritySound& b, int s2, int e2,
                               explore::SimilarityOptions o, Each each, Before before = [] {})
{
    explore::SimilarityRoom room;
    o.room = &room;
    {
        const auto t0 = Clock::now();
        const explore::SimilarityResult r = explore::ScoreIntervals(a, s1, e1, b, s2, e2, o);
        state.counters["fresh_s"] = (Clock::now() - t0).count();
        benchmark::DoNotOptimize(r.score);
    }
    double score_s = 0, loop_s = 0;
    int runs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        before();
        explore::SimilarityResult r = explore::ScoreIntervals(a, s1, e1, b, s2, e2, o);
        if (!r.refusal.isEmpty()) {
            state.SkipWithError(r.refusal.toStdString().c_str());
            return {0, 0};
        }
        each(r);
        score_s += (Clock::now() - t0).count();
        benchmark::DoNotOptimize(r.score);
        CleanVectorState();
        t0 = Clock::now();
        benchmark::DoNotOptimize(PlainLoop(a, s1, e1, b, s2, e2));
        loop_s += (Clock::now() - t0).count();
        ++runs;
    }
    return {score_s / runs, loop_s / runs};
}

void Score(benchmark::State& state, int length, bool images)
{
    const Song& s = song();
    const int s1 = 300, e1 = s1 + length;
    const int s2 = std::min(s.sound.frames - 1 - length, e1 + 200);
    const int e2 = s2 + length;
    explore::SimilarityOptions o;
    o.images = images;
    // With images, what the window's Score does: the scoring draws the picture it shows, the
    // page keeps what draws the others and paints the marks on the one shown.
    o.pictures = 1u << explore::kImageAll;
    SimilarityPictureSet shown;
    const long before = PeakKiB();
    size_t sections = 0;
    const auto [score_s, loop_s] =
        Time(state, s.sound, s1, e1, s.sound, s2, e2, o, [&](explore::SimilarityResult& r) {
            sections = r.sections.size() - 1;
            if (images)
                shown.Reset(explore::SimilarityPictures(s.sound, s1, e1, s.sound, s2, e2, o),
                            std::move(r.marks), explore::kImageAll,
                            std::move(r.images[explore::kImageAll]), nullptr);
        }, [&shown] { shown.Clear(); });  // the page lets the last pictures go first
    if (!(score_s > 0))
        return;
    const double pairs = double(length) * double(length);
    if (!images)
        times()[length] = score_s;
    state.counters["score_s"] = score_s;
    state.counters["loop_s"] = loop_s;
    state.counters["ratio"] = score_s / loop_s;
    state.counters["ratio_fresh"] = state.counters["fresh_s"] / loop_s;
    state.counters["sections"] = double(sections);
    state.counters["syllables"] = s.syllables;
    state.counters["bytes_per_pair"] = double(PeakKiB() - before) * 1024.0 / pairs;
}

void BM_Score4000(benchmark::State& state) { Score(state, 4000, false); }
void BM_Score2000(benchmark::State& state) { Score(state, 2000, false); }
void BM_Score1000(benchmark::State& state) { Score(state, 1000, false); }
void BM_Score500(benchmark::State& state) { Score(state, 500, false); }
void BM_Score2000Images(benchmark::State& state) { Score(state, 2000, true); }

void BM_Growth(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const auto& t = times();
    if (t.count(500) == 0 || t.count(4000) == 0) {
        state.SkipWithError("run the length benchmarks first");
        return;
    }
    // time ~ length^k: over the eightfold length.
    state.counters["exponent"] = std::log(t.at(4000) / t.at(500)) / std::log(8.0);
    state.counters["exponent_500_2000"] = std::log(t.at(2000) / t.at(500)) / std::log(4.0);
}

// Two renditions as whole sounds: one region as large as the intervals.
void Renditions(benchmark::State& state, int length)
{
    const Song& s = song();
    const int s1 = 300, e1 = s1 + length;
    explore::SimilarityOptions o;
    o.images = false;
    double widest = 0;
    const long before = PeakKiB();
    const auto [score_s, loop_s] =
        Time(state, s.whole, s1, e1, s.rendition, s1, e1, o,
             [&widest](const explore::SimilarityResult& r) {
                 for (const explore::KeptSection& k : r.kept)
                     widest = std::max(widest, double(k.end1 - k.start1));
             });
    if (!(score_s > 0))
        return;
    state.counters["score_s"] = score_s;
    state.counters["ratio"] = score_s / loop_s;
    state.counters["widest_section"] = widest;
    state.counters["within_bound"] = score_s <= kRenditionBound ? 1 : 0;
    // The section search's working copy of a region's box (here as large as the matrices) is
    // counted in this figure when the length runs in a process of its own.
    state.counters["bytes_per_pair"] = double(PeakKiB() - before) * 1024.0 / (double(length) * length);
}

void BM_Renditions1500(benchmark::State& state) { Renditions(state, 1500); }
void BM_Renditions2000(benchmark::State& state) { Renditions(state, 2000); }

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
BENCHMARK(BM_Score1000)->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK(BM_Score500)->Unit(benchmark::kSecond)->Iterations(10);
BENCHMARK(BM_Growth)->Iterations(1);
BENCHMARK(BM_Score2000Images)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Renditions1500)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_Renditions2000)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_MinuteSongsRefused)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
