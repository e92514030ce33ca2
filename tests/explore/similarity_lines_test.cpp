// The section search of the similarity scoring: the best line of a traced region, as found by
// the search through the diagonal sums, against the search that sums every line cell by cell
// (written out below as it was first built), on crafted matrices, on random ones with large
// regions and on the matrices of two renditions of the real song.
#include "explore/similarity.h"

#include "engine/feature_calc.h"
#include "feature_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace explore;

namespace {

// Every start (a, b), every slope c, every cell of the line: the largest sum, the first line in
// the order a, b, c that reaches it.
SimilaritySection LineByLine(const std::vector<int32_t>& lp, int r, int xl, int xh, int yl,
                             int yh, double time_warp)
{
    const int Wd = xh - xl, H = yh - yl;
    const int C = std::max(1, int(Wd * time_warp * 0.5));
    SimilaritySection row;
    long long best = 0;
    for (int a = 0; a < Wd / 2; ++a)
        for (int b = 0; b < H / 2; ++b)
            for (int c = -C; c <= C; ++c) {
                const double slope = double(Wd - 2 * c) / Wd;
                long long sum = 0;
                int cells = 0, lx = 0, ly = 0;
                for (int m = 0; m < Wd; ++m) {
                    const int d = int(m * slope);
                    if (xl + a + m <= xh && yl + b + d <= yh) {
                        sum += lp[size_t(xl + a + m) * size_t(r) + size_t(yl + b + d)];
                        ++cells;
                        lx = xl + a + m;
                        ly = yl + b + d;
                    }
                }
                if (sum > best) {
                    best = sum;
                    row = {double(xl + a), double(yl + b), double(lx), double(ly), double(sum),
                           double(cells)};
                }
            }
    return row;
}

struct Box {
    int x_lo, x_hi, y_lo, y_hi;
};

// The fast search, on the percentages as the scoring keeps them (one byte each) and through a
// working copy of exactly the box's size holding whatever an earlier search left in `scratch`,
// gives the line-by-line search's row.
void ExpectSameLine(const std::vector<int32_t>& lp, int r, const Box& box, double time_warp,
                    std::vector<int32_t>& scratch)
{
    const std::vector<uint8_t> bytes(lp.begin(), lp.end());
    const SimilaritySection want = LineByLine(lp, r, box.x_lo, box.x_hi, box.y_lo, box.y_hi, time_warp);
    const size_t cells = size_t(box.x_hi - box.x_lo + 1) * size_t(box.y_hi - box.y_lo + 1);
    if (scratch.size() < cells)
        scratch.resize(cells, -7);
    std::vector<int32_t> exact(scratch.begin(), scratch.begin() + std::ptrdiff_t(cells));
    const SimilaritySection got = BestRegionLine(bytes.data(), r, box.x_lo, box.x_hi, box.y_lo,
                                                 box.y_hi, time_warp, exact.data());
    std::copy(exact.begin(), exact.end(), scratch.begin());
    EXPECT_EQ(got.start1, want.start1);
    EXPECT_EQ(got.start2, want.start2);
    EXPECT_EQ(got.end1, want.end1);
    EXPECT_EQ(got.end2, want.end2);
    EXPECT_EQ(got.score, want.score);
    EXPECT_EQ(got.cells, want.cells);
}

TEST(SimilarityLineSearch, CraftedAndRandomRegions)
{
    using Fill = std::function<int(int x, int y, std::mt19937& rng)>;
    const auto uniform = [](int lo, int hi) {
        return Fill([lo, hi](int, int, std::mt19937& rng) {
            return std::uniform_int_distribution<int>(lo, hi)(rng);
        });
    };
    struct Case {
        const char* name;
        int q, r;
        Box box;
        double time_warp;
        Fill fill;
    };
    const Case cases[] = {
        {"nothing similar: no line", 60, 60, {2, 50, 3, 55}, 0.05, [](int, int, std::mt19937&) { return 0; }},
        {"every cell alike: ties everywhere", 90, 80, {4, 80, 5, 70}, 0.05, [](int, int, std::mt19937&) { return 70; }},
        {"a wide flat box", 200, 40, {5, 190, 6, 30}, 0.05, uniform(0, 100)},
        {"a tall narrow box", 40, 200, {6, 30, 5, 190}, 0.05, uniform(0, 100)},
        {"box in the matrix's first row and column", 120, 120, {1, 110, 1, 100}, 0.05, uniform(20, 100)},
        {"box in the matrix's last row and column", 120, 130, {50, 119, 64, 129}, 0.05, uniform(20, 100)},
        {"a falling line to the last column", 90, 70, {10, 89, 30, 69}, 1.3, uniform(0, 100)},
        {"smallest boxes", 10, 10, {2, 4, 3, 5}, 0.05, uniform(0, 100)},
        {"one bright diagonal from an inner start", 160, 160, {3, 150, 4, 150}, 0.05,
         [](int x, int y, std::mt19937& rng) {
             return y - x == 17 && x > 25 ? 100 : std::uniform_int_distribution<int>(0, 60)(rng);
         }},
        {"a bent bright line (slope 0.95)", 300, 300, {3, 290, 3, 290}, 0.1,
         [](int x, int y, std::mt19937& rng) {
             return y == 10 + int((x - 3) * 0.95) ? 100 : std::uniform_int_distribution<int>(30, 70)(rng);
         }},
        {"silent rows between syllables", 200, 220, {4, 190, 2, 210}, 0.05,
         [](int x, int, std::mt19937& rng) {
             return (x / 15) % 3 == 2 ? 0 : std::uniform_int_distribution<int>(40, 100)(rng);
         }},
        {"no time warp (three slopes)", 150, 150, {3, 140, 3, 140}, 0, uniform(0, 100)},
        {"the largest time warp of the controls", 150, 150, {3, 140, 3, 140}, 0.5, uniform(0, 100)},
        {"a time warp above 1 (falling lines)", 150, 200, {3, 120, 60, 190}, 1.3, uniform(0, 100)},
        {"two levels only", 150, 150, {3, 140, 3, 140}, 0.05, [](int, int, std::mt19937& rng) {
             return std::uniform_int_distribution<int>(0, 1)(rng) * 50;
         }},
        {"large region, random", 420, 420, {3, 410, 4, 415}, 0.05, uniform(0, 100)},
        {"a box out to every edge tracing reaches", 150, 160, {1, 148, 1, 158}, 0.05,
         uniform(0, 100)},
        {"large region, high similarity", 420, 400, {2, 418, 3, 397}, 0.05, uniform(80, 100)},
    };
    // One working copy for every case, as a batch's scorings share it: it starts smaller than the
    // first box and full of values no percentage has, and every search finds the last one's
    // sums in it, over a box of another shape.
    std::vector<int32_t> scratch(50, -7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(11);
        std::vector<int32_t> lp(size_t(c.q) * size_t(c.r));
        for (int x = 0; x < c.q; ++x)
            for (int y = 0; y < c.r; ++y)
                lp[size_t(x) * size_t(c.r) + size_t(y)] = c.fill(x, y, rng);
        ExpectSameLine(lp, c.r, c.box, c.time_warp, scratch);
    }
}

// ---------------------------------------------------------------- the real song

class SimilarityLinesOnTheSong : public fx::EngineTest {
protected:
    // Analyses a recording of the song with every frame counted as sound (the amplitude
    // threshold at its lowest), as whole sounds outlined by a permissive segmentation are.
    void Analyse(CKX_FeatureCalc& calc, const char* file)
    {
        option->seg_active.deriv_thresh = 100;
        ASSERT_GT(fx::AnalyseWave(calc, QString(VIRELLE_TEST_DATA) + "/" + file), 0);
    }
};

TEST_F(SimilarityLinesOnTheSong, RegionsOfTwoRenditions)
{
    CKX_FeatureCalc calc44, calc32;
    Analyse(calc44, "bf_gy6or6_song_16bit_44k.wav");
    Analyse(calc32, "bf_gy6or6_song_16bit_32k.wav");
    const SimilaritySound a = SimilaritySound::From(calc44), b = SimilaritySound::From(calc32);
    ASSERT_GT(b.frames, 2000);
    SimilarityOptions o;
    o.images = false;
    o.symmetric = true;  // nothing traced: the kept percentages are the ones tracing reads
    o.keep_matrices = true;
    struct Pair {
        const char* name;
        int s1, s2, length;
        Box box;
    };
    const Pair pairs[] = {
        {"the same stretch of both recordings", 1200, 1200, 460, {4, 450, 4, 452}},
        {"a stretch against a later one", 300, 900, 400, {5, 390, 20, 380}},
        {"an inner box", 2500, 2504, 400, {60, 300, 100, 390}},
    };
    std::vector<int32_t> scratch;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const SimilarityResult R =
            ScoreIntervals(a, p.s1, p.s1 + p.length, b, p.s2, p.s2 + p.length, o);
        ASSERT_TRUE(R.refusal.isEmpty()) << R.refusal.toStdString();
        ExpectSameLine(R.local_percent, R.r, p.box, 0.05, scratch);
    }
}

}  // namespace
