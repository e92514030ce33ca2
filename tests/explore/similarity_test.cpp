// Similarity scoring without widgets: the step tables, colours and thresholds, the scoring
// against a literal transcription of its loops, crafted sections, the symmetric score, the
// refusals, the KS statistic, the segmented distance and the metafile writer.
#include "explore/similarity.h"
#include "explore/similarity_emf.h"

#include "engine/feature_calc.h"
#include "engine/frame_clock.h"
#include "engine/wav_iterator.h"
#include "feature_test_util.h"
#include "platform/ui/numlabel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace explore;

namespace {

// ---------------------------------------------------------------- tables

TEST(SimilarityTables, StepsTakeSinglePrecisionDistancesWidened)
{
    // Each case pairs one of the three step tables with a distance written as a float. The float
    // is widened to double at the call, so a bound such as 0.03 is met by the double nearest to
    // the float, not by 0.03 itself. The expected percentages are the ones that widened value
    // gives.
    struct Case {
        int (*table)(double);
        float distance;
        int percent;
    };
    const Case cases[] = {
        {LocalSimilarityPercent, 0.029f, 100},   {LocalSimilarityPercent, 0.03f, 100},
        {LocalSimilarityPercent, 0.031f, 99},    {LocalSimilarityPercent, 0.72f, 60},
        {LocalSimilarityPercent, 5.49f, 10},     {LocalSimilarityPercent, 5.6f, 0},
        {IntervalSimilarityPercent, 0.47f, 100}, {IntervalSimilarityPercent, 0.66f, 90},
        {IntervalSimilarityPercent, 0.84f, 90},  {IntervalSimilarityPercent, 0.845f, 85},
        {IntervalSimilarityPercent, 5.99f, 5},   {IntervalSimilarityPercent, 6.0f, 0},
        {SyllableSimilarityPercent, 0.05f, 99},  {SyllableSimilarityPercent, 0.3f, 97},
        {SyllableSimilarityPercent, 7.09f, 10},  {SyllableSimilarityPercent, 7.2f, 0},
    };
    // A failing case prints its distance, because several cases share one table.
    for (const Case& c : cases)
        EXPECT_EQ(c.table(double(c.distance)), c.percent) << c.distance;
    // Inputs outside the tables' range behave the same in all three tables: a negative distance
    // scores as a perfect match (100), and NaN or infinity score 0.
    for (auto table : {LocalSimilarityPercent, IntervalSimilarityPercent, SyllableSimilarityPercent}) {
        EXPECT_EQ(table(-0.5), 100);
        EXPECT_EQ(table(std::numeric_limits<double>::quiet_NaN()), 0);
        EXPECT_EQ(table(std::numeric_limits<double>::infinity()), 0);
    }
    // The segment table at its bounds in double precision.
    EXPECT_EQ(SyllableSimilarityPercent(0.85), 90);
    EXPECT_EQ(SyllableSimilarityPercent(1.0), 85);
}

// The colour cases hold both ends of each band, so moving any band edge by one percent fails a
// case. For example, 96 and 95 fall in different bands, and 85 and 86 do too. -3 falls in the
// lowest band together with 0.
TEST(SimilarityTables, ColoursThresholdsAndPeriodSliders)
{
    const std::pair<int, uint32_t> colours[] = {
        {100, 0xFFFF0000u}, {96, 0xFFFF0000u}, {95, 0xFFFFFF00u}, {86, 0xFFFFFF00u},
        {85, 0xFF00FF00u},  {76, 0xFF00FF00u}, {75, 0xFF008000u}, {66, 0xFF008000u},
        {65, 0xFF808000u},  {50, 0xFF808000u}, {49, 0xFF0000FFu}, {35, 0xFF0000FFu},
        {34, 0xFF808080u},  {0, 0xFF808080u},  {-3, 0xFF808080u}};
    for (const auto& [p, c] : colours)
        EXPECT_EQ(ScoreColor(p), c) << p;

    // `row` is zero-initialised, so a field left unwritten by the lookup still reads 0. Positions
    // 2, 4 and 15 are in the table; 16 and -1 lie outside it, and the lookup reports that by
    // returning false.
    ThresholdRow row{};
    ASSERT_TRUE(ThresholdForPosition(2, row));
    EXPECT_DOUBLE_EQ(row.p, 0.05);
    EXPECT_FLOAT_EQ(row.time_courses, 1.08f);
    EXPECT_FLOAT_EQ(row.mean_values, 0.32f);
    ASSERT_TRUE(ThresholdForPosition(4, row));
    EXPECT_FLOAT_EQ(row.time_courses, 1.5f);
    EXPECT_FLOAT_EQ(row.mean_values, 0.7f);
    ASSERT_TRUE(ThresholdForPosition(15, row));
    EXPECT_FLOAT_EQ(row.time_courses, 1000.0f);
    EXPECT_FALSE(ThresholdForPosition(16, row));
    EXPECT_FALSE(ThresholdForPosition(-1, row));

    // Each pair is a slider position and its period threshold. Positions outside the table (16 and
    // -1) give -1, not a clamp to the nearest end.
    const std::pair<int, double> periods[] = {{0, 0.48}, {3, 0.84}, {14, 4.3}, {15, 1000}, {16, -1}, {-1, -1}};
    for (const auto& [pos, t] : periods)
        EXPECT_DOUBLE_EQ(PeriodThreshold(pos), t) << pos;
}

// ---------------------------------------------------------------- fixtures on a binary grid

// Two sounds whose features are quarters, so that every sum of the scoring is exact.
struct GridSounds {
    // Five feature arrays per sound, in the order pitch, FM, entropy, goodness, AM, as `Sound`
    // wires them. `sa` and `sb` flag the sound frames. `a` and `b` hold raw pointers into these
    // vectors. After any resize or reassignment of a vector, `Sound` must be called again; the
    // song tests below do this. A `std::fill` keeps the pointers valid.
    std::vector<float> fa[5], fb[5];
    std::vector<uint8_t> sa, sb;
    SimilaritySound a, b;

    // `shift` is how many frames later sound 2 repeats sound 1, and `seed` fixes every random
    // draw. The same arguments give the same fixture, which the picture test relies on when it
    // builds a second copy.
    GridSounds(int frames1, int frames2, unsigned seed, int shift)
    {
        std::mt19937 rng(seed);
        // `k` yields -6..6, so a feature is a multiple of 0.25 between -1.5 and 1.5. Such values,
        // their differences and their squares are exact in binary. `noise` yields 0..9, and a copy
        // happens on 2..9, i.e. 8 times in 10.
        std::uniform_int_distribution<int> k(-6, 6), noise(0, 9);
        for (auto& f : fa)
            f.resize(size_t(frames1));
        for (auto& f : fb)
            f.resize(size_t(frames2));
        for (int i = 0; i < frames1; ++i)
            for (auto& f : fa)
                f[size_t(i)] = float(k(rng)) / 4.0f;
        // Sound 2 repeats sound 1 a few frames later, now and then changed.
        for (int i = 0; i < frames2; ++i)
            for (size_t f = 0; f < 5; ++f) {
                // Example with shift 9: frame 9 of sound 2 copies frame 0 of sound 1. Frames 0..8,
                // and frames whose source lies past sound 1's end, get fresh values. The `&&`
                // short-circuits, so `noise` is drawn only for frames with a source, and `k` only
                // when no copy is made. Reordering these draws changes every fixture made from a
                // seed.
                const int src = i - shift;
                const bool copy = src >= 0 && src < frames1 && noise(rng) > 1;
                fb[f][size_t(i)] = copy ? fa[f][size_t(src)] : float(k(rng)) / 4.0f;
            }
        sa.resize(size_t(frames1));
        sb.resize(size_t(frames2));
        for (int i = 0; i < frames1; ++i)
            sa[size_t(i)] = (i / 13) % 4 != 3;
        for (int i = 0; i < frames2; ++i)
            sb[size_t(i)] = ((i - shift) / 13) % 4 != 3 || i < shift;
        a = Sound(fa, sa);
        b = Sound(fb, sb);
    }
    // Builds a view without copying: the sound keeps pointers into `f` and `s`, and its frame
    // count comes from the flag vector. Both arguments must outlive the returned value.
    static SimilaritySound Sound(const std::vector<float> (&f)[5], const std::vector<uint8_t>& s)
    {
        SimilaritySound x;
        x.pitch_norm = f[0].data();
        x.FM_norm = f[1].data();
        x.entropy_norm = f[2].data();
        x.goodness_norm = f[3].data();
        x.am_norm = f[4].data();
        x.sound = s.data();
        x.frames = int(s.size());
        return x;
    }
};

// ---------------------------------------------------------------- the literal transcription

struct Literal {
    // `im` is the windowed matrix and `lp` the local percentages, both indexed [frame of interval
    // 1][frame of interval 2]. Both are padded by the window half-width beyond the intervals. Each
    // picture is q*r pixels, stored row by row along interval 2.
    std::vector<std::vector<float>> im;
    std::vector<std::vector<int>> lp;
    std::array<std::vector<uint32_t>, kImageCount> images;
    std::vector<SimilaritySection> area;  // after the sequential sort
    double similarity = 0, accuracy = 0, sequential = 0, score = 0;
    std::vector<KeptSection> kept;
};

// Makes an opaque grey pixel with `g` in all three channels. `g` must stay within 0..255, or it
// spills into the neighbouring channel.
uint32_t G(int g) { return 0xFF000000u | (uint32_t(g) << 16) | (uint32_t(g) << 8) | uint32_t(g); }

// Computes the whole scoring in plain nested loops over [i][j] matrices: local distances, windowed
// values, pictures, then either the symmetric band score or tracing, line search, pruning and the
// sequential match. The tests compare `ScoreIntervals` against its output, field by field and
// mostly exactly.
Literal Transcribe(const GridSounds& g, int s1, int e1, int s2, int e2, const SimilarityOptions& o)
{
    Literal L;
    // P is the window half-width. Example: interval position 10 gives P 11, a window of up to 23
    // diagonal pairs. The matrices get P extra rows and columns so that windows centred near the
    // intervals' ends still have cells to read.
    const int q = e1 - s1, r = e2 - s2, P = o.interval_position + 1;
    const int frames1 = g.a.frames, frames2 = g.b.frames;
    // Mean-values mode draws its per-feature matrices even when pictures are off, so `draw` is
    // true in that mode.
    const bool liberal = o.mean_values, draw = o.images || liberal;
    const float T = liberal ? o.threshold_mean_values : o.threshold_time_courses;
    const double wp = o.w_pitch, wF = o.w_FM, we = o.w_entropy, wa = o.w_AM, wg = o.w_goodness;
    // W divides every weighted distance. With the weights the tests use (1, 0.5, 1.5, 0, 1) it is
    // 4, a power of two, so the division adds no rounding.
    const double W = wp + wF + we + wa + wg;
    // `M` makes a (q+P) by (r+P) matrix filled with `v`, and takes its element type from `v`:
    // float for 0.0f, int for 0.
    auto M = [&](auto v) { return std::vector<std::vector<decltype(v)>>(size_t(q + P), std::vector<decltype(v)>(size_t(r + P), v)); };
    auto ld = M(0.0f);
    L.im = M(0.0f);
    L.lp = M(0);
    std::array<std::vector<std::vector<float>>, 5> fm, iv;
    for (auto& m : fm) m = M(0.0f);
    for (auto& m : iv) m = M(0.0f);
    // feature order of the arrays: pitch, FM, entropy, goodness, AM
    auto pair = [&](int i, int j) {
        float d[5];
        for (int f = 0; f < 5; ++f) {
            const float x = g.fa[f][size_t(s1 + i)] - g.fb[f][size_t(s2 + j)];
            d[f] = x * x;
            fm[size_t(f)][size_t(i)][size_t(j)] = d[f];
        }
        ld[size_t(i)][size_t(j)] = float((d[0] * wp + d[2] * we + d[1] * wF + d[3] * wg + d[4] * wa) / W);
    };
    // Row 0 and column 0 are never computed, so their local percentages stay 0.
    for (int i = 1; i < q; ++i)
        for (int j = 1; j < r; ++j) {
            pair(i, j);
            L.lp[size_t(i)][size_t(j)] = LocalSimilarityPercent(double(ld[size_t(i)][size_t(j)]));
        }
    // The mend: pairs past an interval's end but inside the files are computed like any pair.
    for (int i = 1; i < q + P; ++i)
        for (int j = 1; j < r + P; ++j)
            if ((i >= q || j >= r) && s1 + i < frames1 && s2 + j < frames2)
                pair(i, j);
    // Both lambdas take absolute frame numbers, not offsets within the intervals.
    auto snd1 = [&](int f) { return g.sa[size_t(f)] != 0; };
    auto snd2 = [&](int f) { return g.sb[size_t(f)] != 0; };
    // One windowed value per centre pair (i, j), built from the pairs along the diagonal through
    // it, k = -P..P.
    for (int i = 1; i < q; ++i)
        for (int j = 1; j < r; ++j) {
            float& cell = L.im[size_t(i)][size_t(j)];
            cell = 0;
            int n = 0;
            double sum1[5] = {}, sum2[5] = {};
            for (int k = -P; k <= P; ++k) {
                // Skips window pairs that reach row or column 0 or run past a file's last frame.
                // Pairs beyond q or r but inside the files are read from the mended cells.
                if (i + k < 1 || j + k < 1 || s1 + i + k >= frames1 || s2 + j + k >= frames2)
                    continue;
                // Only pairs whose two frames are both sound frames count towards `n`.
                if (!snd1(s1 + i + k) || !snd2(s2 + j + k))
                    continue;
                ++n;
                // Time-courses mode sums the pairs' distances and their per-feature differences.
                // Mean-values mode sums each sound's features, to compare their means afterwards.
                if (!liberal) {
                    cell += ld[size_t(i + k)][size_t(j + k)];
                    for (size_t f = 0; f < 5; ++f)
                        iv[f][size_t(i)][size_t(j)] += fm[f][size_t(i + k)][size_t(j + k)];
                } else {
                    for (size_t f = 0; f < 5; ++f) {
                        sum1[f] += g.fa[f][size_t(s1 + i + k)];
                        sum2[f] += g.fb[f][size_t(s2 + j + k)];
                    }
                }
            }
            // A window with fewer than 8 counted pairs gives 0. Here the local percentage is left
            // as it was, even at a centre that is not a sound pair.
            if (n < 8) {
                cell = 0;
                continue;
            }
            // The centre pair itself must be two sound frames, whatever its window holds.
            if (snd1(s1 + i) && snd2(s2 + j)) {
                float v;
                // Mean values: each feature's mean difference over the `n` pairs is squared,
                // weighted and divided by W. The squares stay in `iv` for the pictures.
                if (liberal) {
                    const double w[5] = {wp, wF, we, wg, wa};
                    double s = 0;
                    for (size_t f = 0; f < 5; ++f) {
                        const float m = float((sum1[f] - sum2[f]) / n);
                        iv[f][size_t(i)][size_t(j)] = m * m;
                        s += double(iv[f][size_t(i)][size_t(j)]) * w[f];
                    }
                    v = float(s / W);
                } else {
                    // Time-courses: the mean local distance over the counted pairs.
                    v = cell / float(n);
                }
                // The symmetric score keeps the interval table's percentage. Otherwise a value
                // above the threshold gives 0, and one below it is mapped onto 0..255, clamped at
                // 0. Example: time-courses v = 1.0 gives 195; mean values v = 0.5 gives 105.
                if (o.symmetric)
                    cell = float(IntervalSimilarityPercent(v));
                else if (v > T)
                    cell = 0;
                else
                    cell = std::max(0.0f, liberal ? 255.0f - 300.0f * v : 255.0f - 60.0f * v);
                // Each per-feature sum becomes a mean over n - 1 for the pictures. `n` is at least
                // 8 here, so the divisor is never zero.
                if (!liberal && draw)
                    for (auto& m : iv)
                        m[size_t(i)][size_t(j)] /= float(n - 1);
            } else {
                cell = 0;
                L.lp[size_t(i)][size_t(j)] = 0;
            }
        }
    // Every picture starts white. Pixel (i, j) is stored at j*q + i, so row 0 and column 0 stay
    // white.
    if (draw) {
        static const int kI[5] = {kImageIntervalPitch, kImageIntervalFM, kImageIntervalEntropy, kImageIntervalGoodness, kImageIntervalAM};
        static const int kF[5] = {kImageFramePitch, kImageFrameFM, kImageFrameEntropy, kImageFrameGoodness, kImageFrameAM};
        for (auto& im : L.images)
            im.assign(size_t(q) * size_t(r), 0xFFFFFFFFu);
        const double c = o.contrast;
        for (int j = 1; j < r; ++j)
            for (int i = 1; i < q; ++i) {
                const bool s = snd1(s1 + i) && snd2(s2 + j);
                const size_t at = size_t(j) * size_t(q) + size_t(i);
                // The all-regions and regions pictures both start from the windowed value. In the
                // symmetric score that value is a percentage of at most 100, so its grey stays
                // dark.
                L.images[kImageAll][at] = L.images[kImageRegions][at] = G(int(L.im[size_t(i)][size_t(j)]));
                // The percentage is scaled to 0..255 and truncated: 100 gives 255, 50 gives 127.
                L.images[kImageFrames][at] = G(s ? int(L.lp[size_t(i)][size_t(j)] * 2.55) : 0);
                for (size_t f = 0; f < 5; ++f) {
                    // Per-feature values are scaled by the contrast (twice for single frames),
                    // clipped at 255 and inverted, so a large difference draws dark.
                    const double vi = std::min(c * iv[f][size_t(i)][size_t(j)], 255.0);
                    const double vf = std::min(2 * c * fm[f][size_t(i)][size_t(j)], 255.0);
                    L.images[size_t(kI[f])][at] = G(s ? int(255 - vi) : 0);
                    L.images[size_t(kF[f])][at] = G(s ? int(255 - vf) : 0);
                }
            }
    }
    // Symmetric score: for each row, the best local and windowed values within a diagonal band of
    // B on either side. There is no tracing.
    if (o.symmetric) {
        const int B = int(o.section_tab), n = std::min(q, r);
        // `count` starts at 1, not 0. The averages therefore fall just short of a perfect 100:
        // with 150 contributing rows of 100, accuracy is 100*150/151.
        float count = 1;
        double acc = 0, sim = 0;
        // `dstar` lives outside the row loop: a row where no cell in the band beats 0 reuses the
        // previous row's offset.
        int dstar = 0;
        for (int i = 1; i < n; ++i) {
            int maxL = 0, maxI = 0;
            // The band runs from -B to B - 1, one cell less on the upper side.
            for (int d = -B; d < B; ++d) {
                const int j = i + d;
                // `j < r + P` lets the band read the mended cells past interval 2's end.
                if (j > 0 && s1 + i < frames1 && s2 + j > 0 && s2 + j < frames2 && snd1(s1 + i) && snd2(s2 + j) && j < r + P) {
                    if (L.lp[size_t(i)][size_t(j)] > maxL) {
                        maxL = L.lp[size_t(i)][size_t(j)];
                        dstar = d;
                    }
                    if (L.im[size_t(i)][size_t(j)] > maxI)
                        maxI = int(L.im[size_t(i)][size_t(j)]);
                }
            }
            // The row counts only if the frames at the best offset are both sound frames.
            const int f2 = s2 + i + dstar;
            if (f2 >= 0 && f2 < frames2 && snd1(s1 + i) && snd2(f2)) {
                // Values outside 0..100 count as 0 rather than being clamped.
                if (maxL < 0 || maxL > 100) maxL = 0;
                if (maxI < 0 || maxI > 100) maxI = 0;
                acc += maxL;
                sim += maxI;
                count += 1;
            }
        }
        L.accuracy = acc / count;
        L.similarity = sim / count;
        // The sequential part is the ratio of the two lengths. Lengths 100 and 50 give 50.
        const int L1 = q == 0 ? 1 : q, L2 = r;
        L.sequential = std::min(L1, L2) * 100.0 / std::max(L1, L2);
        // Example: similarity 90, accuracy 80 and sequential 100 give 72.
        L.score = L.similarity * L.accuracy * L.sequential * 0.0001;
        return L;
    }
    // Tracing: the chain is scanned again from its first point after every cell it takes.
    auto& im = L.im;
    // Tracing first clears rows and columns 0..3. A region touching the matrix's low edges
    // therefore gets its border inside them.
    for (int i = 0; i <= 3 && i < q; ++i)
        for (int j = 0; j < r; ++j) im[size_t(i)][size_t(j)] = 0;
    for (int i = 0; i < q; ++i)
        for (int j = 0; j <= 3 && j < r; ++j) im[size_t(i)][size_t(j)] = 0;
    // A border cell is a zero cell of the interior (1..q-2, 1..r-2) with a nonzero four-neighbour.
    std::vector<std::vector<uint8_t>> border(size_t(q), std::vector<uint8_t>(size_t(r), 0));
    for (int i = 1; i <= q - 2; ++i)
        for (int j = 1; j <= r - 2; ++j)
            if (im[size_t(i)][size_t(j)] == 0 && (im[size_t(i + 1)][size_t(j)] != 0 || im[size_t(i)][size_t(j + 1)] != 0 || im[size_t(i - 1)][size_t(j)] != 0 || im[size_t(i)][size_t(j - 1)] != 0)) {
                border[size_t(i)][size_t(j)] = 1;
                if (draw)
                    L.images[kImageRegions][size_t(j - 1) * size_t(q) + size_t(i - 1)] = 0xFF00FFFFu;
            }
    std::vector<SimilaritySection> area;
    // Each pass takes the first remaining border cell in row order and grows its chain. The loop
    // ends when no border cell remains.
    for (;;) {
        int fi = -1, fj = -1;
        for (int i = 1; i <= q - 2 && fi < 0; ++i)
            for (int j = 1; j <= r - 2; ++j)
                if (border[size_t(i)][size_t(j)]) { fi = i; fj = j; break; }
        if (fi < 0) break;
        border[size_t(fi)][size_t(fj)] = 0;
        std::vector<std::pair<int, int>> chain{{fi, fj}};
        // Every time a cell is taken, the scan restarts from the chain's first cell. The chain
        // ends as the full 8-connected set of border cells, and its bounding box does not depend
        // on that order.
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t k = 0; k < chain.size() && !grew; ++k) {
                const auto [t, u] = chain[k];
                const int nb[8][2] = {{t - 1, u - 1}, {t, u - 1}, {t + 1, u - 1}, {t - 1, u}, {t + 1, u}, {t - 1, u + 1}, {t, u + 1}, {t + 1, u + 1}};
                for (const auto& p : nb)
                    if (p[0] >= 0 && p[0] < q && p[1] >= 0 && p[1] < r && border[size_t(p[0])][size_t(p[1])]) {
                        border[size_t(p[0])][size_t(p[1])] = 0;
                        chain.push_back({p[0], p[1]});
                        grew = true;
                        break;
                    }
            }
        }
        // The chain's bounding box is the box the line search runs in.
        int xl = q, xh = -1, yl = r, yh = -1;
        for (auto [x, y] : chain) { xl = std::min(xl, x); xh = std::max(xh, x); yl = std::min(yl, y); yh = std::max(yh, y); }
        const int Wd = xh - xl, H = yh - yl;
        // A chain that is one row or one column thin gives no section.
        if (Wd == 0 || H == 0) continue;
        // C bounds the slope offsets and is never below 1. Example: width 100 and warp 0.05 give
        // int(2.5) = 2, so c runs -2..2 and the slopes run from 1.04 to 0.96.
        const int C = std::max(1, int(Wd * o.time_warp * 0.5));
        SimilaritySection row;
        long long best = 0;
        // Starts lie in the first half of the box in each direction.
        for (int a = 0; a < Wd / 2; ++a)
            for (int b = 0; b < H / 2; ++b)
                for (int c = -C; c <= C; ++c) {
                    // A time warp above 1 lets c pass Wd/2, which makes the slope negative, i.e.
                    // lines that fall.
                    const double slope = double(Wd - 2 * c) / Wd;
                    long long sum = 0;
                    int cells = 0, lx = 0, ly = 0;
                    for (int m = 0; m < Wd; ++m) {
                        // `int` truncates toward zero, for negative slopes too.
                        const int d = int(m * slope);
                        // Cells past the box's high edges are skipped, not ended on. The line's
                        // end is the last cell taken, not the last m.
                        if (xl + a + m <= xh && yl + b + d <= yh) {
                            sum += L.lp[size_t(xl + a + m)][size_t(yl + b + d)];
                            ++cells;
                            lx = xl + a + m;
                            ly = yl + b + d;
                        }
                    }
                    // Only a strictly larger sum wins, so ties go to the first line in a, b, c
                    // order. If no line sums above 0, the default section is kept.
                    if (sum > best) {
                        best = sum;
                        row = {double(xl + a), double(yl + b), double(lx), double(ly), double(sum), double(cells)};
                    }
                }
        // A weak line is still appended, with score and cells 0. Example: section position 4 needs
        // a sum of at least 400.
        if (best < o.section_position * 100) { row.score = 0; row.cells = 0; }
        area.push_back(row);
    }
    // An empty section is appended after the real ones, and N counts only the real ones.
    area.push_back({});
    // Pruning, measuring and the sequential match.
    const size_t N = area.size() - 1;
    auto desc = [](const SimilaritySection& x, const SimilaritySection& y) { return x.score > y.score; };
    // Each pass sorts by score, stably, and negates the top score. Chosen sections sink below
    // every positive one and stay negative, so each pass picks the best remaining section and
    // trims the others against it.
    for (size_t pass = 0; pass < N; ++pass) {
        std::stable_sort(area.begin(), area.end(), desc);
        area[0].score = -area[0].score;
        // These are the bounds of the section just chosen. The remaining ones are trimmed against
        // them.
        const double S1b = area[0].start1, E1b = area[0].end1, S2b = area[0].start2, E2b = area[0].end2;
        for (size_t j = 1; j <= N; ++j) {
            auto& s = area[j];
            // Zero scores are rejected and negative ones are already chosen; neither is trimmed.
            if (s.score <= 0) continue;
            double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
            // In sound 1, a section strictly inside the chosen one, or strictly around it, is
            // rejected. Otherwise the overlapping end is cut, sound 2 is interpolated and the
            // score scaled. Example: chosen 10..50, other 40..80 / 60..100 at 3000 becomes 50..80
            // / 70..100 at 2250. Equal starts cut the section to length 0 and score 0.
            if (E1 > S1b && S1 < E1b) {
                if ((S1b > S1 && E1 > E1b) || (S1b < S1 && E1 < E1b)) s.score = 0;
                else if (S1b < S1) { s.start1 = E1b; s.start2 = S2 + (E2 - S2) * (E1b - S1) / (E1 - S1); s.score *= (E1 - E1b) / (E1 - S1); }
                else { s.end1 = S1b; s.end2 = S2 + (E2 - S2) * (S1b - S1) / (E1 - S1); s.score *= (S1b - S1) / (E1 - S1); }
            }
            S1 = s.start1; E1 = s.end1; S2 = s.start2; E2 = s.end2;
            // The same trimming in sound 2, on the already-trimmed section. The score is scaled by
            // the new length over the old.
            if (s.score != 0 && E2 > S2b && S2 < E2b) {
                if ((S2b > S2 && E2 > E2b) || (S2b < S2 && E2 < E2b)) s.score = 0;
                else {
                    if (S2b >= S2) { s.end2 = S2b; s.end1 = S1 + (E1 - S1) * (S2b - S2) / (E2 - S2); }
                    else { s.start2 = E2b; s.start1 = S1 + (E1 - S1) * (E2b - S2) / (E2 - S2); }
                    s.score *= (s.end2 - s.start2) / (E2 - S2);
                }
            }
            // A section shorter than 3 frames in either sound is rejected.
            if (s.end1 - s.start1 < 3 || s.end2 - s.start2 < 3) s.score = 0;
        }
    }
    // The chosen sections' signs are restored. Adding 0.0 turns a -0.0 into +0.0, so rejected
    // sections compare and print as plain 0.
    for (auto& s : area) s.score = -s.score + 0.0;
    std::stable_sort(area.begin(), area.end(), desc);
    // Each kept section is measured again along the straight line between its ends, in truncated
    // frames. Only nonzero local cells count. `max` keeps the slope finite for a section of width
    // 0.
    for (size_t k = 0; k < N; ++k) {
        auto& s = area[k];
        if (s.score == 0) continue;
        const int x1 = int(s.start1), x2 = int(s.end1), y1 = int(s.start2), y2 = int(s.end2);
        const double slope = double(y2 - y1) / std::max(x2 - x1, 1);
        long long sum = 0;
        int cells = 0;
        for (int m = x1; m <= x2; ++m) {
            // Example: from (50, 70) to (80, 100) the slope is 1, and the cells read are (50, 70),
            // (51, 71) … (80, 100).
            const int v = L.lp[size_t(m)][size_t(int((m - x1) * slope + y1))];
            if (v != 0) { ++cells; sum += v; }
        }
        s.cells = cells;
        s.score = double(sum);
        if (sum < o.section_position * 100) s.score = 0;
    }
    // F counts the sound frames of interval 1, at least 1, so the division below never divides by
    // zero.
    int F = 0;
    for (int f = s1; f < s1 + q; ++f) F += snd1(f);
    F = std::max(F, 1);
    long long Lsum = 0, K = 0;
    double S = 0;
    for (size_t k = 0; k < N; ++k) {
        const auto& s = area[k];
        if (s.score == 0) continue;
        // A section's length is end minus start, with a floor of 2. Example: 10..50 adds 40.
        int len = int(s.end1 - s.start1 - 1);
        if (len == 0) len = 1;
        Lsum += len + 1;
        S += s.score;
        K += (long long)s.cells;
        // A nonzero score needs a nonzero cell, so `cells` is at least 1 here. The kept accuracy
        // is the mean percentage per cell.
        L.kept.push_back({float(s.start1), float(s.end1), float(s.start2), float(s.end2), float(s.score / s.cells)});
    }
    // Integer division truncates before the conversion. Example: 81 frames of 200 gives 40, not
    // 40.5.
    L.similarity = double(Lsum * 100 / F);
    // No kept frames gives an accuracy of -1.
    L.accuracy = L.similarity == 0 ? -1 : S / std::max<long long>(K, 1);
    // The sequential match walks the sections in order of their start in sound 1.
    std::stable_sort(area.begin(), area.end(), [](const auto& x, const auto& y) { return x.start1 < y.start1; });
    float breaks = 0;
    const SimilaritySection* prev = nullptr;
    for (const auto& s : area) {
        if (s.score == 0) continue;
        // Out of order means the previous section starts in sound 2 more than 5 frames after this
        // one, or either gap exceeds the tolerance. Each break adds the shorter of the two sound-1
        // lengths.
        if (prev && (prev->start2 > s.start2 + 5 || std::fabs(prev->end1 - s.start1) > o.match_tolerance || std::fabs(prev->end2 - s.start2) > o.match_tolerance)) {
            const double la = prev->end1 - prev->start1, lb = s.end1 - s.start1;
            breaks += float(lb < la ? lb : la);
        }
        prev = &s;
    }
    // This is not clamped. Breaks of 25 over q 200 give 75, and breaks over more than half of q
    // give a negative value.
    const float seq = (1.0f - 2.0f * breaks / float(q)) * 100.0f;
    L.sequential = L.similarity == 0 ? -1 : double(seq);
    // Unused parts count as 100. The sequential part blends x with x/2. Example: similarity 50 and
    // accuracy 80 give 40, and sequential 75 gives 30 + 5 = 35.
    double x = o.use_similarity ? L.similarity : 100;
    if (o.use_accuracy) x = x * L.accuracy * 0.01;
    if (o.use_sequential) { const double c = L.sequential * 0.01; x = x * c + 0.5 * x * (1 - c); }
    L.score = x;
    L.area = area;
    return L;
}

// A configuration of options for one comparison run. The threshold position picks a threshold row,
// and section position times 100 is the least line sum a section keeps.
struct Config {
    const char* name;
    bool mean, symmetric, images;
    int threshold_position, section_position;
};

// Scores one fixture under six configurations and expects `ScoreIntervals` to equal the literal
// loops in every shared output.
TEST(SimilarityScoring, EqualsTheLiteralLoops)
{
    const Config configs[] = {
        {"asymmetric time-courses", false, false, true, 2, 15},
        {"asymmetric, every pair through", false, false, true, 15, 4},
        {"asymmetric without images", false, false, false, 6, 5},
        {"asymmetric mean values", true, false, true, 4, 5},
        {"symmetric time-courses", false, true, true, 2, 15},
        {"symmetric mean values", true, true, true, 2, 15},
    };
    // Sound 2 repeats sound 1 nine frames later.
    const GridSounds g(260, 240, 7, 9);
    // Intervals of 110 and 115 frames. Their windows, reaching 11 frames past each end, stay
    // inside both files.
    const int s1 = 20, e1 = 130, s2 = 25, e2 = 140;
    int with_sections = 0;
    for (const Config& c : configs) {
        SCOPED_TRACE(c.name);
        SimilarityOptions o;
        o.w_pitch = 1;
        o.w_FM = 0.5;
        o.w_entropy = 1.5;
        o.w_AM = 0;  // unchecked: W = 4, so every distance is exact
        o.w_goodness = 1;
        // Position 10 gives a window half-width of 11 frames.
        o.interval_position = 10;
        o.mean_values = c.mean;
        o.symmetric = c.symmetric;
        o.images = c.images;
        ThresholdRow row{};
        ThresholdForPosition(c.threshold_position, row);
        o.threshold_time_courses = row.time_courses;
        o.threshold_mean_values = row.mean_values;
        o.section_position = c.section_position;
        // The band half-width is truncated to 15 frames.
        o.section_tab = 15.3;
        o.keep_matrices = true;
        const Literal L = Transcribe(g, s1, e1, s2, e2, o);
        const SimilarityResult R = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, o);
        ASSERT_TRUE(R.refusal.isEmpty()) << R.refusal.toStdString();
        const int q = e1 - s1, r = e2 - s2;
        // The kept local percentages are flat, row by row: pair (i, j) is at i*r + j.
        ASSERT_EQ(R.local_percent.size(), size_t(q * r));
        int differing = 0;
        for (int i = 0; i < q; ++i)
            for (int j = 0; j < r; ++j) {
                differing += R.local_percent[size_t(i * r + j)] != L.lp[size_t(i)][size_t(j)];
                // The kept copy is taken before tracing: compare with the values the literal
                // loops had then (images hold them too).
            }
        EXPECT_EQ(differing, 0);
        // Pictures exist whenever the literal loops drew them, which includes mean-values mode
        // without images.
        const bool draw = c.images || c.mean;
        if (draw) {
            for (size_t k = 0; k < kImageCount; ++k) {
                ASSERT_EQ(R.images[k].pixels.size(), L.images[k].size());
                EXPECT_TRUE(R.images[k].pixels == L.images[k]) << "picture " << k + 1;
            }
            EXPECT_TRUE(R.have_diffs);
        }
        EXPECT_DOUBLE_EQ(R.similarity, L.similarity);
        EXPECT_DOUBLE_EQ(R.accuracy, L.accuracy);
        EXPECT_DOUBLE_EQ(R.sequential, L.sequential);
        EXPECT_DOUBLE_EQ(R.score, L.score);
        // Sections exist only in the asymmetric score, and the symmetric one is only checked to be
        // positive.
        if (!c.symmetric) {
            ASSERT_EQ(R.sections.size(), L.area.size());
            for (size_t k = 0; k < L.area.size(); ++k) {
                EXPECT_DOUBLE_EQ(R.sections[k].start1, L.area[k].start1) << k;
                EXPECT_DOUBLE_EQ(R.sections[k].end2, L.area[k].end2) << k;
                EXPECT_DOUBLE_EQ(R.sections[k].score, L.area[k].score) << k;
                EXPECT_DOUBLE_EQ(R.sections[k].cells, L.area[k].cells) << k;
            }
            ASSERT_EQ(R.kept.size(), L.kept.size());
            for (size_t k = 0; k < L.kept.size(); ++k) {
                EXPECT_EQ(R.kept[k].start1, L.kept[k].start1);
                EXPECT_EQ(R.kept[k].accuracy, L.kept[k].accuracy);
            }
            // Counts configurations that kept at least one section, so the fixture cannot pass
            // with empty results.
            with_sections += !R.kept.empty();
        } else {
            EXPECT_GT(R.similarity, 0);
        }
    }
    // The fixture is not trivial: some scorings keep sections.
    EXPECT_GT(with_sections, 0);
}

// Checks the windowed matrix itself, cell by cell, in both modes.
TEST(SimilarityScoring, TheWindowedMatrixOfTheLiteralLoops)
{
    // The windowed values themselves, before tracing clears its first rows.
    const GridSounds g(200, 200, 3, 4);
    SimilarityOptions o;
    o.w_AM = 0;
    o.interval_position = 12;
    // A threshold of 1000 lets every windowed value through, so no cell is zeroed by the
    // threshold.
    o.threshold_time_courses = 1000;
    o.symmetric = true;  // no tracing: the kept matrix is the whole windowed matrix
    o.keep_matrices = true;
    for (bool mean : {false, true}) {
        o.mean_values = mean;
        const Literal L = Transcribe(g, 10, 90, 15, 80, o);
        const SimilarityResult R = ScoreIntervals(g.a, 10, 90, g.b, 15, 80, o);
        // The intervals 10..90 and 15..80 are 80 and 65 frames long, and the matrix is stored row
        // by row with r = 65.
        const int q = 80, r = 65;
        int differing = 0;
        for (int i = 0; i < q; ++i)
            for (int j = 0; j < r; ++j)
                differing += R.interval_matrix[size_t(i * r + j)] != L.im[size_t(i)][size_t(j)];
        EXPECT_EQ(differing, 0) << (mean ? "mean values" : "time-courses");
    }
}

// Intervals at the edges of what can be scored, each against the literal loops: the shortest
// interval (2 frames) against a long one, intervals that end at the files' last frames (the
// windows reach past nothing), intervals of very unequal lengths and a sound 2 without a
// single sound frame. One room serves every case, larger ones before smaller ones, so that
// a cell the scoring failed to write would show the last case's value.
TEST(SimilarityScoring, EdgeIntervalsEqualTheLiteralLoopsInAReusedRoom)
{
    // Each case has two intervals, whether sound 2 is made all silent, and whether mean values are
    // used.
    struct Case {
        const char* name;
        int s1, e1, s2, e2;
        bool silent2, mean;
    };
    const Case cases[] = {
        {"long against long", 10, 250, 5, 235, false, false},
        {"two frames against many", 40, 42, 10, 200, false, false},
        {"many against two frames", 10, 200, 40, 42, false, false},
        {"two by two", 100, 102, 100, 102, false, false},
        {"both at their files' ends", 180, 260, 170, 240, false, false},
        {"unequal, mean values", 20, 60, 15, 230, false, true},
        {"sound 2 silent", 20, 150, 30, 160, true, false},
    };
    // The room is shared by every case and lives across them.
    SimilarityRoom room;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, because the silent case overwrites sound 2's flags.
        GridSounds g(260, 240, 11, 6);
        if (c.silent2)
            std::fill(g.sb.begin(), g.sb.end(), 0);
        SimilarityOptions o;
        o.w_AM = 0;  // W = 4: every distance is exact
        o.interval_position = 10;
        o.mean_values = c.mean;
        o.images = true;
        o.section_position = 4;
        o.keep_matrices = true;
        const Literal L = Transcribe(g, c.s1, c.e1, c.s2, c.e2, o);
        // Each case is scored twice, once with memory of its own and once in the shared room. Both
        // must equal the literal loops.
        for (SimilarityRoom* given : {static_cast<SimilarityRoom*>(nullptr), &room}) {
            o.room = given;
            const SimilarityResult R = ScoreIntervals(g.a, c.s1, c.e1, g.b, c.s2, c.e2, o);
            ASSERT_TRUE(R.refusal.isEmpty()) << R.refusal.toStdString();
            const int q = c.e1 - c.s1, r = c.e2 - c.s2;
            int differing = 0;
            for (int i = 0; i < q; ++i)
                for (int j = 0; j < r; ++j)
                    differing += R.local_percent[size_t(i * r + j)] != L.lp[size_t(i)][size_t(j)];
            EXPECT_EQ(differing, 0) << (given ? "in the room" : "in memory of its own");
            for (size_t k = 0; k < kImageCount; ++k)
                EXPECT_TRUE(R.images[k].pixels == L.images[k]) << "picture " << k + 1;
            EXPECT_DOUBLE_EQ(R.similarity, L.similarity);
            EXPECT_DOUBLE_EQ(R.accuracy, L.accuracy);
            EXPECT_DOUBLE_EQ(R.score, L.score);
            ASSERT_EQ(R.kept.size(), L.kept.size());
            for (size_t k = 0; k < L.kept.size(); ++k) {
                EXPECT_EQ(R.kept[k].start1, L.kept[k].start1);
                EXPECT_EQ(R.kept[k].end2, L.kept[k].end2);
                EXPECT_EQ(R.kept[k].accuracy, L.kept[k].accuracy);
            }
        }
    }
    // The room was really used: it reports a nonzero pair count.
    EXPECT_GT(room.Pairs(), 0u);
}

// Two frames of sound 1 whose features are all 0 against sound 2's frames of pitch x (its other
// features 0), pitch alone weighing, every frame a sound frame, the matrices kept: pair (1, j)
// has the distance x[j] squared.
SimilarityResult ScorePitches(const std::vector<float>& x)
{
    // Pair (1, j) is the only row with a computed value: row 0 is never filled. Sound 1's features
    // are all 0, so the distance is x[j] squared, weighted by pitch alone.
    const int frames = int(x.size());
    std::vector<float> zero(size_t(frames), 0.0f), ones(2, 0.0f);
    std::vector<uint8_t> sound2(size_t(frames), 1), sound1(2, 1);
    SimilaritySound a, b;
    a.pitch_norm = a.FM_norm = a.entropy_norm = a.goodness_norm = a.am_norm = ones.data();
    a.sound = sound1.data();
    a.frames = 2;
    b.pitch_norm = x.data();
    b.FM_norm = b.entropy_norm = b.goodness_norm = b.am_norm = zero.data();
    b.sound = sound2.data();
    b.frames = frames;
    SimilarityOptions o;
    o.w_FM = o.w_entropy = o.w_AM = o.w_goodness = 0;
    o.images = false;
    o.keep_matrices = true;
    return ScoreIntervals(a, 0, 2, b, 0, frames, o);
}

// Distances a hair below, at and above every bound of the local table: features of sound 2
// whose squares step through the floats around each bound (pitch alone weighs, so a pair's
// distance is its pitch difference squared). Each local percentage is the table's own.
TEST(SimilarityScoring, LocalPercentagesAtTheTableBounds)
{
    // The local table's bounds as doubles; both range tests list the same 17.
    const double bounds[] = {0.03, 0.065, 0.095, 0.125, 0.17, 0.23, 0.32, 0.44, 0.55,
                             0.66, 0.72,  1.0,   1.38,  1.65, 2.7,  3.8,  5.5};
    std::vector<float> x;
    for (const double bound : bounds) {
        // Starts six floats below the square root of the bound and takes 13 consecutive floats.
        // Their squares straddle the bound.
        float v = std::sqrt(float(bound));
        for (int k = 0; k < 6; ++k)
            v = std::nextafter(v, 0.0f);
        for (int k = 0; k < 13; ++k, v = std::nextafter(v, 10.0f))
            x.push_back(v);
    }
    // 0, a value whose square underflows, and a huge value are added for the table's two ends.
    x.push_back(0);
    x.push_back(1e-30f);
    x.push_back(1e6f);
    const int frames = int(x.size());
    const SimilarityResult R = ScorePitches(x);
    ASSERT_TRUE(R.refusal.isEmpty()) << R.refusal.toStdString();
    int steps = 0;
    for (int j = 1; j < frames; ++j) {
        const float d = x[size_t(j)] * x[size_t(j)];
        // Pair (1, j) is at frames + j in the flat matrix, because r equals `frames`.
        EXPECT_EQ(R.local_percent[size_t(frames + j)], LocalSimilarityPercent(double(d)))
            << "distance " << d;
        // Counts changes between neighbouring pairs. There are 17 bounds, so a table that skipped
        // one would give fewer steps.
        steps += j > 1 && R.local_percent[size_t(frames + j)] != R.local_percent[size_t(frames + j - 1)];
    }
    EXPECT_GE(steps, 17);  // every bound was crossed
}

// Distances spread over the whole range of floats that share their leading 16 bits with a bound
// of the local table (the ranges a quick lookup cannot answer alone): two distances near each
// end of every 256th of such a range, scored as above. Each local percentage is the table's own.
TEST(SimilarityScoring, LocalPercentagesAcrossTheRangesOfTheTableBounds)
{
    const double bounds[] = {0.03, 0.065, 0.095, 0.125, 0.17, 0.23, 0.32, 0.44, 0.55,
                             0.66, 0.72,  1.0,   1.38,  1.65, 2.7,  3.8,  5.5};
    std::vector<float> x;
    for (const double bound : bounds) {
        // Keeps the top 16 bits of the bound's float. Each of the 256 parts then sets the next 8
        // bits, and four low bytes cover both ends of each part: 1024 distances per bound.
        const uint32_t range = std::bit_cast<uint32_t>(float(bound)) & 0xFFFF0000u;
        for (uint32_t part = 0; part < 256; ++part)
            for (const uint32_t low : {0x00u, 0x01u, 0xFEu, 0xFFu})
                x.push_back(std::sqrt(std::bit_cast<float>(range | (part << 8) | low)));
    }
    const int frames = int(x.size());
    const SimilarityResult R = ScorePitches(x);
    ASSERT_TRUE(R.refusal.isEmpty()) << R.refusal.toStdString();
    int differing = 0, steps = 0;
    for (int j = 1; j < frames; ++j) {
        const float d = x[size_t(j)] * x[size_t(j)];
        const int got = R.local_percent[size_t(frames + j)];
        differing += got != LocalSimilarityPercent(double(d));
        // The distance compared is x*x as computed here, not the float the square root was taken
        // of. The two may differ by rounding.
        steps += got != R.local_percent[size_t(frames + j - 1)];
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GE(steps, 17);  // every bound was crossed
}

// Each picture drawn alone after the scoring, from the copies its drawer keeps, is the picture
// the scoring with all thirteen draws, in every mode; the sounds change after the scoring (as
// when another sound is opened) and the pictures do not. A scoring asked for one picture
// draws that one alone and scores the same.
TEST(SimilarityPictures, EachPictureDrawnAloneEqualsTheScoringsOwn)
{
    // The four combinations of mean values and symmetry.
    struct Mode {
        const char* name;
        bool mean, symmetric;
    };
    const Mode modes[] = {{"asymmetric time-courses", false, false},
                          {"symmetric time-courses", false, true},
                          {"asymmetric mean values", true, false},
                          {"symmetric mean values", true, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        GridSounds g(260, 240, 5, 8);
        // The intervals are 140 and 205 frames long, and interval 2 ends near sound 2's last
        // frame.
        const int s1 = 30, e1 = 170, s2 = 20, e2 = 225;  // unequal, the second near its end
        SimilarityOptions o;
        o.interval_position = 10;
        o.mean_values = m.mean;
        o.symmetric = m.symmetric;
        o.section_position = 4;
        o.contrast = 120;
        const SimilarityResult all = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, o);
        ASSERT_TRUE(all.refusal.isEmpty());
        // The drawer is built on the same sounds and intervals, before they change.
        const SimilarityPictures drawer(g.a, s1, e1, g.b, s2, e2, o);
        ASSERT_FALSE(drawer.IsNull());
        // `std::fill` keeps the views' pointers valid. A drawer still reading the sounds would see
        // these changes, so equal pictures show that it holds copies.
        for (auto& f : g.fa)
            std::fill(f.begin(), f.end(), 0.5f);
        std::fill(g.sb.begin(), g.sb.end(), 0);
        SimilarityRoom room;
        for (int k = 0; k < kImageCount; ++k) {
            // Odd pictures are drawn in a shared room, even ones without it.
            const Rgb32Picture alone = drawer.Draw(k, k % 2 ? &room : nullptr);
            EXPECT_EQ(alone.width, e1 - s1);
            EXPECT_EQ(alone.height, e2 - s2);
            EXPECT_TRUE(alone == all.images[size_t(k)]) << "picture " << k + 1;
        }
        // A picture index past the last, or a default drawer, gives a null picture.
        EXPECT_TRUE(drawer.Draw(kImageCount).IsNull());
        EXPECT_TRUE(SimilarityPictures().Draw(kImageAll).IsNull());

        // A fresh copy of the fixture, since `g` was changed above.
        const GridSounds again(260, 240, 5, 8);
        // The picture mask selects the all-regions picture alone.
        o.pictures = 1u << kImageAll;
        const SimilarityResult one = ScoreIntervals(again.a, s1, e1, again.b, s2, e2, o);
        EXPECT_TRUE(one.images[kImageAll] == all.images[kImageAll]);
        for (int k = 0; k < kImageCount; ++k) {
            if (k != kImageAll) {
                EXPECT_TRUE(one.images[size_t(k)].IsNull()) << "picture " << k + 1;
            }
        }
        // Drawing fewer pictures changes neither the score nor the marks nor the per-feature
        // means.
        EXPECT_EQ(one.score, all.score);
        EXPECT_EQ(one.marks.size(), all.marks.size());
        EXPECT_EQ(one.diff_means, all.diff_means);
    }
    // Intervals that cannot be scored give no drawer.
    const GridSounds g(50, 50, 1, 0);
    // An interval of one frame cannot be scored, so no drawer is made.
    EXPECT_TRUE(SimilarityPictures(g.a, 10, 11, g.b, 0, 40, SimilarityOptions{}).IsNull());
}

// Two renditions of the real song: the recording, and the recording started 23 samples later,
// at 0.8 of its amplitude and with a little noise (its frames fall between the first one's).
// Every frame is a sound frame, as a whole sound outlined by a permissive segmentation has it:
// the windowed matrix is one region that spans both intervals, and its section search gives the
// literal loops' sections.
class SimilarityOnTheSong : public fx::EngineTest {};

TEST_F(SimilarityOnTheSong, TwoRenditionsEqualTheLiteralLoops)
{
    // The first rendition is read sample by sample, and the second is derived from it.
    CWavIterator reader;
    ASSERT_NE(reader.Open(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav"),
              CWavIterator::kOpenFailed);
    // The whole file is read into `song`.
    std::vector<float> song(size_t(reader.SampleCount()));
    int64_t at = 0;
    reader.ReadSamples(at, song.data(), reader.SampleCount());
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-40, 40);
    // Dropping 23 samples starts the second rendition later. Its samples are scaled by 0.8, and
    // uniform noise of up to ±40 in sample units is added.
    std::vector<float> later(song.begin() + 23, song.end());
    for (float& x : later)
        x = 0.8f * x + noise(rng);
    QTemporaryDir dir;
    // The second rendition is written at the first one's sample rate and analysed from that file.
    fx::WriteWave(dir.filePath("later.wav"), later, int(reader.SampleRate()));

    // The setting applies to both analyses below.
    option->seg_active.deriv_thresh = 100;
    CKX_FeatureCalc calc[2];
    const QString files[2] = {QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav",
                              dir.filePath("later.wav")};
    // The fixture serves only as storage: its vectors are replaced below.
    GridSounds g(1, 1, 1, 0);
    for (int k = 0; k < 2; ++k) {
        ASSERT_GT(fx::AnalyseWave(calc[k], files[k]), 0);
        const SimilaritySound s = SimilaritySound::From(calc[k]);
        // `f` points to the array of five feature vectors of the sound being filled.
        std::vector<float>* f = k == 0 ? g.fa : g.fb;
        const float* from[5] = {s.pitch_norm, s.FM_norm, s.entropy_norm, s.goodness_norm, s.am_norm};
        for (int i = 0; i < 5; ++i)
            f[i].assign(from[i], from[i] + s.frames);
        (k == 0 ? g.sa : g.sb).assign(s.sound, s.sound + s.frames);
    }
    // `assign` may reallocate, so the views are built again on the new vectors.
    g.a = GridSounds::Sound(g.fa, g.sa);
    g.b = GridSounds::Sound(g.fb, g.sb);
    SimilarityOptions o;
    o.images = false;
    ThresholdRow row{};
    // Position 4's time-courses threshold.
    ThresholdForPosition(4, row);
    o.threshold_time_courses = row.time_courses;
    // Intervals of 300 and 290 frames at the same place in both renditions.
    const int s1 = 1400, e1 = 1700, s2 = 1400, e2 = 1690;
    const Literal L = Transcribe(g, s1, e1, s2, e2, o);
    const SimilarityResult R = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, o);
    ASSERT_TRUE(R.refusal.isEmpty()) << R.refusal.toStdString();
    ASSERT_EQ(R.sections.size(), L.area.size());
    double widest = 0;
    for (size_t k = 0; k < L.area.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(R.sections[k].start1, L.area[k].start1);
        EXPECT_EQ(R.sections[k].start2, L.area[k].start2);
        EXPECT_EQ(R.sections[k].end1, L.area[k].end1);
        EXPECT_EQ(R.sections[k].end2, L.area[k].end2);
        EXPECT_EQ(R.sections[k].score, L.area[k].score);
        EXPECT_EQ(R.sections[k].cells, L.area[k].cells);
        // The widest kept section in sound 1, checked against most of the interval below.
        widest = std::max(widest, L.area[k].end1 - L.area[k].start1);
    }
    EXPECT_EQ(R.score, L.score);
    // The renditions match well enough for a score above 50.
    EXPECT_GT(R.score, 50);
    // A section reaches over most of the intervals: its region was as large as they are.
    EXPECT_GT(widest, 200);
}

// The scorings a window and a batch run most: time-courses, asymmetric, no pictures, nothing
// kept. Such a scoring keeps less of the windowed matrix than one that keeps copies; both must
// give the same sections, kept sections and scores, field by field, on long intervals of the
// real song segmented into its syllables (many regions), and the literal loops' as well. A
// frame whose pitch is not a number makes windowed values that are neither 0 nor above it,
// which must not become borders either way.
TEST_F(SimilarityOnTheSong, LongIntervalsOfTheSegmentedSongEqualTheLiteralLoops)
{
    // A lower setting than the song tests above, so that the song falls into many syllables.
    option->seg_active.deriv_thresh = 75;
    CKX_FeatureCalc calc;
    // The file's acceptance rule is not what this is about: the features and the syllables are.
    fx::AnalyseWave(calc, QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav");
    const SimilaritySound s = SimilaritySound::From(calc);
    int syllables = 0;
    // Counts the starts of syllables, i.e. sound frames that follow silence.
    for (int f = 1; f < s.frames; ++f)
        syllables += s.sound[f] && !s.sound[f - 1];
    ASSERT_GT(syllables, 40);
    GridSounds g(1, 1, 1, 0);
    const float* from[5] = {s.pitch_norm, s.FM_norm, s.entropy_norm, s.goodness_norm, s.am_norm};
    for (int i = 0; i < 5; ++i) {
        g.fa[i].assign(from[i], from[i] + s.frames);
        // Both sounds get the same features and flags. The intervals are taken from different
        // parts of the song.
        g.fb[i] = g.fa[i];
    }
    g.sa.assign(s.sound, s.sound + s.frames);
    g.sb = g.sa;
    const int s1 = 300, e1 = 1300, s2 = 1400, e2 = 2380;
    // Leaves a margin past interval 2's end for the windows.
    ASSERT_GT(s.frames, e2 + 50);
    g.a = GridSounds::Sound(g.fa, g.sa);
    g.b = GridSounds::Sound(g.fb, g.sb);

    // Exact comparison of every score and every field of every section and kept section.
    const auto expect_same = [](const SimilarityResult& x, const SimilarityResult& y) {
        EXPECT_EQ(x.similarity, y.similarity);
        EXPECT_EQ(x.accuracy, y.accuracy);
        EXPECT_EQ(x.sequential, y.sequential);
        EXPECT_EQ(x.score, y.score);
        EXPECT_EQ(x.order_break_sum, y.order_break_sum);
        ASSERT_EQ(x.sections.size(), y.sections.size());
        for (size_t k = 0; k < x.sections.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(x.sections[k].start1, y.sections[k].start1);
            EXPECT_EQ(x.sections[k].start2, y.sections[k].start2);
            EXPECT_EQ(x.sections[k].end1, y.sections[k].end1);
            EXPECT_EQ(x.sections[k].end2, y.sections[k].end2);
            EXPECT_EQ(x.sections[k].score, y.sections[k].score);
            EXPECT_EQ(x.sections[k].cells, y.sections[k].cells);
        }
        ASSERT_EQ(x.kept.size(), y.kept.size());
        for (size_t k = 0; k < x.kept.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(x.kept[k].start1, y.kept[k].start1);
            EXPECT_EQ(x.kept[k].end1, y.kept[k].end1);
            EXPECT_EQ(x.kept[k].start2, y.kept[k].start2);
            EXPECT_EQ(x.kept[k].end2, y.kept[k].end2);
            EXPECT_EQ(x.kept[k].accuracy, y.kept[k].accuracy);
        }
    };
    SimilarityOptions o;
    o.images = false;
    ThresholdRow row{};
    ThresholdForPosition(6, row);
    o.threshold_time_courses = row.time_courses;
    o.section_position = 4;
    // `keeping` differs from `o` only in keeping the matrices.
    SimilarityOptions keeping = o;
    keeping.keep_matrices = true;
    SimilarityRoom room;  // one room for every scoring, as the batch has it
    // Both scorings share one room, one after the other.
    o.room = keeping.room = &room;

    const SimilarityResult plain = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, o);
    const SimilarityResult kept = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, keeping);
    ASSERT_TRUE(plain.refusal.isEmpty()) << plain.refusal.toStdString();
    ASSERT_TRUE(kept.refusal.isEmpty()) << kept.refusal.toStdString();
    EXPECT_GT(plain.sections.size(), 20u);  // many regions were traced
    EXPECT_GT(plain.kept.size(), 3u) << plain.sections.size();
    {
        SCOPED_TRACE("without copies against with them");
        expect_same(plain, kept);
    }
    const Literal L = Transcribe(g, s1, e1, s2, e2, o);
    {
        SCOPED_TRACE("against the literal loops");
        SimilarityResult literal;
        literal.similarity = L.similarity;
        literal.accuracy = L.accuracy;
        literal.sequential = L.sequential;
        literal.score = L.score;
        literal.sections = L.area;
        literal.kept = L.kept;
        literal.order_break_sum = plain.order_break_sum;  // the literal loops keep no such sum
        expect_same(plain, literal);
    }

    // A pitch that is not a number inside a syllable of each interval.
    int bad1 = s1 + 100, bad2 = s2 + 100;
    // Moves forward to the first sound frame at or after 100 frames into each interval.
    while (!g.sa[size_t(bad1)])
        ++bad1;
    while (!g.sb[size_t(bad2)])
        ++bad2;
    // A NaN pitch in one sound frame of each interval.
    g.fa[0][size_t(bad1)] = std::numeric_limits<float>::quiet_NaN();
    g.fb[0][size_t(bad2)] = std::numeric_limits<float>::quiet_NaN();
    const SimilarityResult plain_nan = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, o);
    const SimilarityResult kept_nan = ScoreIntervals(g.a, s1, e1, g.b, s2, e2, keeping);
    ASSERT_TRUE(plain_nan.refusal.isEmpty());
    ASSERT_TRUE(kept_nan.refusal.isEmpty());
    {
        SCOPED_TRACE("a pitch that is not a number");
        bool neither = false;
        // Checks that the NaN reached the kept windowed matrix. Otherwise the comparison below
        // proves nothing about NaN values.
        for (const float v : kept_nan.interval_matrix)
            neither = neither || std::isnan(v);
        EXPECT_TRUE(neither) << "the fixture makes no windowed value that is not a number";
        expect_same(plain_nan, kept_nan);
    }
}

// ---------------------------------------------------------------- crafted cases

TEST(SimilarityScoring, NoRegionGivesZeroAndMinusOne)
{
    // Silent sounds: no window counts 8 sound pairs, so no region is traced.
    GridSounds g(120, 120, 1, 0);
    // Only sound 1 is silenced, which is enough: a window counts a pair only if both frames are
    // sound.
    std::fill(g.sa.begin(), g.sa.end(), 0);
    SimilarityOptions o;
    const SimilarityResult R = ScoreIntervals(g.a, 5, 100, g.b, 5, 100, o);
    ASSERT_TRUE(R.refusal.isEmpty());
    EXPECT_EQ(R.similarity, 0);
    // With no kept frames, accuracy and sequential report -1, and the score is 0.
    EXPECT_EQ(R.accuracy, -1);
    EXPECT_EQ(R.sequential, -1);
    EXPECT_EQ(R.score, 0);
    EXPECT_TRUE(R.kept.empty());
}

// Takes the ends in sound-1-then-sound-2 order and fills the fields in struct order: start1,
// start2, end1, end2, score, cells. `cells` is the sound-1 length including both ends.
SimilaritySection Sec(double s1, double e1, double s2, double e2, double score)
{
    return {s1, s2, e1, e2, score, e1 - s1 + 1};
}

// Each case lists its input sections and the ones expected to survive, best first.
TEST(SimilaritySections, NestedTrimmedAndShort)
{
    struct Case {
        const char* name;
        std::vector<SimilaritySection> in;
        std::vector<SimilaritySection> kept;  // best first
    };
    const Case cases[] = {
        {"strictly nested in sound 1: the weaker goes",
         {Sec(10, 50, 10, 50, 4000), Sec(20, 40, 60, 80, 1800)},
         {Sec(10, 50, 10, 50, 4000)}},
        {"overlap at the end: trimmed to start at the better one's end",
         {Sec(10, 50, 10, 50, 4000), Sec(40, 80, 60, 100, 3000)},
         {Sec(10, 50, 10, 50, 4000), Sec(50, 80, 70, 100, 3000 * 30.0 / 40.0)}},
        {"equal starts: trimmed to length 0 and rejected",
         {Sec(10, 50, 10, 50, 4000), Sec(10, 30, 60, 90, 3000)},
         {Sec(10, 50, 10, 50, 4000)}},
        {"shorter than 3 frames after trimming",
         {Sec(10, 50, 10, 50, 4000), Sec(48, 52, 70, 74, 3000)},
         {Sec(10, 50, 10, 50, 4000)}},
        {"apart: both kept",
         {Sec(60, 90, 60, 90, 2000), Sec(10, 50, 10, 50, 4000)},
         {Sec(10, 50, 10, 50, 4000), Sec(60, 90, 60, 90, 2000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimilaritySection> area = c.in;
        // Appends the empty sentinel, as the scoring does, before pruning.
        area.push_back({});
        std::vector<SimilarityMark> marks;
        // Pruning keeps the sections in place and zeroes rejected scores, so kept sections are
        // read off by nonzero score.
        PruneSections(area, &marks);
        std::vector<SimilaritySection> kept;
        for (const auto& s : area)
            if (s.score != 0)
                kept.push_back(s);
        ASSERT_EQ(kept.size(), c.kept.size());
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_DOUBLE_EQ(kept[k].start1, c.kept[k].start1);
            EXPECT_DOUBLE_EQ(kept[k].end1, c.kept[k].end1);
            EXPECT_DOUBLE_EQ(kept[k].start2, c.kept[k].start2);
            EXPECT_DOUBLE_EQ(kept[k].end2, c.kept[k].end2);
            EXPECT_DOUBLE_EQ(kept[k].score, c.kept[k].score);
        }
        // Each rejection is crossed out.
        EXPECT_EQ(marks.size(), c.in.size() - c.kept.size());
    }
}

TEST(SimilaritySections, SequentialEdges)
{
    // Cases of the sequential match at its two rules: sound 2 back by at most 5 frames, and gaps
    // up to the tolerance.
    SimilarityOptions o;  // tolerance 70
    struct Case {
        const char* name;
        std::vector<SimilaritySection> area;
        double sequential;
    };
    const int q = 200;
    // Example for the second out-of-order case: the shorter section is 30 frames long, and q is
    // 200, giving (1 - 60/200) * 100 = 70.
    const Case cases[] = {
        {"one section", {Sec(10, 50, 10, 50, 3000)}, 100},
        {"second sound back by 5 frames: in order",
         {Sec(10, 50, 45, 60, 3000), Sec(55, 80, 40, 70, 2000)}, 100},
        {"back by 6 frames: the shorter is out of order",
         {Sec(10, 50, 46, 60, 3000), Sec(55, 80, 40, 70, 2000)}, (1 - 2 * 25.0 / q) * 100},
        {"gap equal to the tolerance: in order",
         {Sec(10, 50, 10, 50, 3000), Sec(120, 150, 100, 130, 2000)}, 100},
        {"gap one frame past it: out of order",
         {Sec(10, 50, 10, 50, 3000), Sec(121, 151, 100, 130, 2000)}, (1 - 2 * 30.0 / q) * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimilaritySection> area = c.area;
        area.push_back({});
        // Similarity 50 and accuracy 80 are passed in, so the base value x is 40.
        const SequentialOutcome s = SequentialMatch(area, q, 50, 80, o);
        EXPECT_NEAR(s.sequential, c.sequential, 1e-4);
        const double x = 50 * 80 * 0.01;
        EXPECT_NEAR(s.score, x * c.sequential * 0.01 + 0.5 * x * (1 - c.sequential * 0.01), 1e-4);
    }
    // Out-of-order sections over more than half of interval 1: negative, not limited.
    std::vector<SimilaritySection> area = {Sec(0, 120, 100, 200, 3000), Sec(121, 241, 0, 90, 3000), {}};
    // Breaks of 120 over q 200 give (1 - 240/200) * 100 = -20.
    EXPECT_LT(SequentialMatch(area, q, 50, 80, o).sequential, 0);
    // Nothing kept: -1; every box cleared: 100.
    std::vector<SimilaritySection> none = {{}};
    SimilarityOptions off;
    off.use_similarity = off.use_accuracy = off.use_sequential = false;
    // Similarity 0 with accuracy -1 gives sequential -1 and score 0. With every part unused, the
    // score is 100.
    EXPECT_EQ(SequentialMatch(none, q, 0, -1, o).sequential, -1);
    EXPECT_EQ(SequentialMatch(none, q, 0, -1, o).score, 0);
    EXPECT_EQ(SequentialMatch(none, q, 0, -1, off).score, 100);
}

TEST(SimilarityScoring, SymmetricIdenticalAndUnequalLengths)
{
    // The same frames as both intervals: every contributing row is perfect.
    GridSounds g(300, 300, 5, 0);
    // `g.b` now points into sound 1's vectors, so both sounds are the same.
    g.b = g.a;
    SimilarityOptions o;
    o.symmetric = true;
    o.images = false;
    o.section_tab = 22.5;  // 15 x 1.5 ms: a band of 22 frames
    // The same interval on both sides, so every band's best cell lies on the diagonal.
    const SimilarityResult R = ScoreIntervals(g.a, 30, 230, g.a, 30, 230, o);
    int rows = 0;
    for (int i = 1; i < 200; ++i)
        rows += g.sa[size_t(30 + i)] != 0;
    // The rows counted are the sound frames at offsets 1..199. The expected accuracy is rows/(rows
    // + 1) times 100, because the count starts at 1.
    EXPECT_NEAR(R.accuracy, 100.0 * rows / (rows + 1), 1e-3);
    EXPECT_EQ(R.sequential, 100);
    // Lengths 100 and 50.
    EXPECT_DOUBLE_EQ(ScoreIntervals(g.a, 30, 130, g.a, 30, 80, o).sequential, 50);
}

TEST(SimilarityScoring, RefusalsBeforeAnythingIsAllocated)
{
    const GridSounds g(100, 100, 2, 0);
    SimilarityOptions o;
    SimilarityOptions none = o;
    // All weights zero are refused, and the message names the weights.
    none.w_pitch = none.w_FM = none.w_entropy = none.w_AM = none.w_goodness = 0;
    EXPECT_TRUE(ScoreIntervals(g.a, 1, 90, g.b, 1, 90, none).refusal.contains("weight"));
    // A one-frame interval is refused, and so is an empty sound. The interval 1..101 is refused
    // too, since it ends past the 100 frames.
    EXPECT_FALSE(ScoreIntervals(g.a, 10, 11, g.b, 1, 90, o).refusal.isEmpty());
    EXPECT_FALSE(ScoreIntervals(g.a, 1, 90, SimilaritySound{}, 1, 90, o).refusal.isEmpty());
    EXPECT_FALSE(ScoreIntervals(g.a, 1, 101, g.b, 1, 90, o).refusal.isEmpty());
    // 1 GiB: about 130 million pairs without images, 17 million with them.
    SimilaritySound big = g.a;
    // The frame count is raised beyond the vectors only to test the size check. Only
    // `ScoringRefusal` is called with it.
    big.frames = 20000;
    const QString text = ScoringRefusal(big, 0, 12000, big, 0, 12000, o);
    // The refusal names the interval length.
    EXPECT_TRUE(text.contains("12000")) << text.toStdString();
    o.images = false;
    // Without images, 11000 squared (121 million pairs) is accepted and 12000 squared (144
    // million) refused. With images, 4000 squared (16 million) is accepted and 4300 squared (18.5
    // million) refused.
    EXPECT_TRUE(ScoringRefusal(big, 0, 11000, big, 0, 11000, o).isEmpty());
    EXPECT_FALSE(ScoringRefusal(big, 0, 12000, big, 0, 12000, o).isEmpty());
    o.images = true;
    EXPECT_TRUE(ScoringRefusal(big, 0, 4000, big, 0, 4000, o).isEmpty());
    EXPECT_FALSE(ScoringRefusal(big, 0, 4300, big, 0, 4300, o).isEmpty());
}

TEST(SimilarityScoring, SpacingWarningBeyondOnePercent)
{
    struct Case {
        // `ms1` and `ms2` are the sounds' frame spacings and `rate2` sound 2's sample rate.
        // `advice` is the expected end of the warning, or empty when none is expected.
        double ms1, ms2, rate2;
        const char* advice;  // "" when no warning
    } cases[] = {
        {1.0, 1.0, 44100, ""},
        {1.0, 1.0099, 44100, ""},     // within 1 %
        {1.0, 0.9901, 44100, ""},
        {1.0, 0, 32000, ""},          // sound 2 not analysed
        {1.0, 1.378125, 32000, "to 1 ms (32 samples at 32000 Hz)"},
        {1.378125, 1.0, 44100, "to 1.38 ms (61 samples at 44100 Hz)"},
        {1.0, 1.02, 44100, "to 1 ms (44 samples at 44100 Hz)"},  // 44 is 44.1 samples
    };
    // Sound 2's advance label, as the exploration window builds it.
    NumLabel label(nullptr, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms1 << " " << c.ms2);
        // The warning rounds the advance to the label's number of decimals.
        const QString text = SpacingWarning(c.ms1, c.ms2, c.rate2, label.decimals());
        // An empty advice expects no warning at all.
        if (!*c.advice) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            continue;
        }
        // Both spacings appear with three decimals.
        EXPECT_TRUE(text.contains(QString::number(c.ms1, 'f', 3) + " ms")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::number(c.ms2, 'f', 3) + " ms")) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("advance slider of sound 2 ") + c.advice))
            << text.toStdString();
        // The advance named reads as the label reads at that advance.
        const int samples = QString::fromLatin1(c.advice).section(' ', 3, 3).mid(1).toInt();
        // The label is set to the spacing of that many samples, and its text must appear in the
        // warning.
        label.setValue(frame_clock::SpacingMs(samples, c.rate2));
        EXPECT_TRUE(text.contains("to " + label.text() + " ms (")) << text.toStdString();
    }
}

// ---------------------------------------------------------------- comparisons

TEST(SimilarityComparison, KolmogorovSmirnov)
{
    // v1 holds 0..99 and v2 holds 1000..1099, so the two samples never overlap.
    std::vector<float> v1(100), v2(100);
    std::vector<uint8_t> all(100, 1), some(100, 0);
    for (int i = 0; i < 100; ++i) {
        v1[size_t(i)] = float(i);
        v2[size_t(i)] = float(i + 1000);
    }
    // Four sound frames: 0.
    for (int i = 0; i < 4; ++i)
        some[size_t(i)] = 1;
    // With only four sound frames in sample 1, the statistic is 0.
    EXPECT_EQ(KolmogorovSmirnov(v1.data(), some.data(), 0, 100, v2.data(), all.data(), 0, 100), 0);
    // No overlap: 1; equal samples: 0.
    EXPECT_DOUBLE_EQ(KolmogorovSmirnov(v1.data(), all.data(), 0, 50, v2.data(), all.data(), 0, 50), 1);
    EXPECT_DOUBLE_EQ(KolmogorovSmirnov(v1.data(), all.data(), 0, 50, v1.data(), all.data(), 0, 50), 0);
    // Unflagged frames are left out: 3 sound frames of 50 give 0.
    std::vector<uint8_t> three(100, 0);
    three[10] = three[20] = three[30] = 1;
    // Only flagged frames are compared, and three of them are too few, so the result is 0.
    EXPECT_EQ(KolmogorovSmirnov(v1.data(), three.data(), 0, 50, v2.data(), all.data(), 0, 50), 0);
    // Halves: sample 1 is 0..9, sample 2 is 5..14 -> D = 0.5.
    EXPECT_DOUBLE_EQ(KolmogorovSmirnov(v1.data(), all.data(), 0, 10, v1.data(), all.data(), 5, 15), 0.5);
}

TEST(SimilarityComparison, SegmentedDistanceAndListNumbers)
{
    // All measures are 0 and every deviation is 2.
    SyllableMeasures a{}, b{}, dev{};
    dev.fill(2);
    EXPECT_EQ(SyllableSimilarityPercent(SegmentedDistance(a, a, dev)), 100);
    b[0] = 2;  // one measure one deviation away: 1/11
    EXPECT_DOUBLE_EQ(SegmentedDistance(a, b, dev), 1.0 / 11);
    dev[0] = 0;  // a zero deviation: 0 by the table's rule
    EXPECT_EQ(SyllableSimilarityPercent(SegmentedDistance(a, b, dev)), 0);
    EXPECT_EQ(SyllableSimilarityPercent(SegmentedDistance(a, a, dev)), 0);

    // The number is not rounded: 3.14159 reads 3.141. Large whole numbers are written in full,
    // without an exponent.
    EXPECT_EQ(ListNumber(3.14159), "3.141");
    EXPECT_EQ(ListNumber(8800), "8800");
    EXPECT_EQ(ListNumber(105600), "105600");
    EXPECT_EQ(ListNumber(-1), "-1");
}

// Builds a 3 by 2 picture as an EMF in the layout of the published format: a header, one
// stretch-bitmap record and an end record.
TEST(SimilarityMetafile, OneBitmapRecord)
{
    const uint32_t pixels[6] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000};
    // The row callback returns a pointer to row y of the pixels.
    const QByteArray emf = MetafileOfBitmap(3, 2, [&](int y) { return pixels + 3 * y; });
    auto u32 = [&](int at) { return qFromLittleEndian<uint32_t>(emf.constData() + at); };
    ASSERT_GE(emf.size(), 108);
    // The header record's fields read, in order: its type, the signature, the file's byte count
    // and a record count of 3.
    EXPECT_EQ(u32(0), 1u);            // header record
    EXPECT_EQ(u32(40), 0x464D4520u);  // " EMF"
    EXPECT_EQ(u32(48), uint32_t(emf.size()));
    EXPECT_EQ(u32(52), 3u);
    // The header's size is the offset of the next record.
    const int stretch = int(u32(4));
    // Type 81 is the stretch-bitmap record.
    EXPECT_EQ(u32(stretch), 81u);
    const uint32_t size = u32(stretch + 4);
    // The record is 80 bytes, plus a 40-byte bitmap header, plus 24 bytes of pixels (3 × 2 × 4).
    EXPECT_EQ(size, 80u + 40u + 24u);
    // Bottom row first.
    EXPECT_EQ(u32(stretch + 120), 0xFFA0B0C0u);
    EXPECT_EQ(u32(stretch + 120 + 12), 0xFF102030u);
    // The end record follows directly after the bitmap record.
    EXPECT_EQ(u32(stretch + int(size)), 14u);  // end record
}

}  // namespace
