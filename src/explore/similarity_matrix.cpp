// The pass over the frame pairs of a similarity scoring: the distances, the local percentages
// and the windowed values of every pair, the pictures drawn with them, the symmetric scoring,
// and the matrices' room (see similarity.h).
#include "explore/similarity.h"
#include "explore/similarity_scoring.h"

#include "engine/run_memory.h"
#include "platform/numfmt.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace explore {

using namespace detail;

namespace {

inline uint32_t Grey(int g) { return 0xFF000000u | (uint32_t(g) << 16) | (uint32_t(g) << 8) | uint32_t(g); }

// A matrix's memory. A large one starts on a huge-page boundary and is mapped at once, with
// huge pages where the system offers them: its first touch then costs one fault per 2 MiB
// instead of one per 4 KiB.
void* MatrixMemory(size_t bytes)
{
    constexpr size_t kHuge = size_t(2) << 20;
    bytes = std::max<size_t>(bytes, 1);
    void* p = nullptr;
    if (bytes >= kHuge) {
        const size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
        p = std::aligned_alloc(kHuge, whole);
        if (p)
            run_memory::MapNow(p, whole);
    }
    if (!p)
        p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The local percentage of a distance held in single precision, looked up by the distance's
// leading 16 bits (sign, exponent and 7 bits of the fraction): every distance of such a range
// has the same percentage unless a bound of the table lies inside the range. Such a range is
// looked up again by its next 8 bits, and a part of it that still holds a bound is answered by
// the table itself. A constant, made once.
class LocalPercentTable {
public:
    static const LocalPercentTable& Get()
    {
        static const LocalPercentTable table;
        return table;
    }
    // The lookup itself, to be held in a loop's locals: byte stores (the local percentages)
    // could otherwise change the tables' addresses as far as the compiler knows.
    struct Lookup {
        const int8_t* coarse;
        const int8_t* fine;
        // The percentage, or -1 when the table itself must answer.
        int Fast(float distance) const
        {
            const uint32_t u = std::bit_cast<uint32_t>(distance);
            int v = coarse[u >> 16];
            if (v < 0 && v != kExact)
                v = fine[size_t(-1 - v) * 256 + ((u >> 8) & 0xFFu)];
            return v < 0 ? -1 : v;
        }
        int operator()(float distance) const
        {
            const int v = Fast(distance);
            return v >= 0 ? v : LocalSimilarityPercent(double(distance));
        }
    };
    Lookup View() const { return {by_bits_.data(), fine_.data()}; }

private:
    static constexpr int8_t kExact = -128;
    // The percentage of every distance whose bits lie in first .. last, or -1.
    static int8_t Same(uint32_t first, uint32_t last)
    {
        const int a = LocalSimilarityPercent(double(std::bit_cast<float>(first)));
        const int b = LocalSimilarityPercent(double(std::bit_cast<float>(last)));
        return static_cast<int8_t>(a == b ? a : -1);
    }
    LocalPercentTable() : by_bits_(size_t(1) << 16)
    {
        for (uint32_t h = 0; h < (uint32_t(1) << 16); ++h) {
            int8_t v = Same(h << 16, (h << 16) | 0xFFFFu);
            if (v < 0 && fine_.size() / 256 < 127) {
                v = static_cast<int8_t>(-1 - int(fine_.size() / 256));
                for (uint32_t l = 0; l < 256; ++l)
                    fine_.push_back(Same((h << 16) | (l << 8), (h << 16) | (l << 8) | 0xFFu));
            } else if (v < 0) {
                v = kExact;
            }
            by_bits_[h] = v;
        }
    }
    std::vector<int8_t> by_bits_;
    std::vector<int8_t> fine_;
};

// The distances of `len` frame pairs along one diagonal (frames f1 + k of sound 1 against f2 + k
// of sound 2), and whether both frames of each pair are sound frames. Weights in the order
// pitch, FM, entropy, goodness, AM; the terms are added in the order the scoring has always
// used, so that every distance is the same to the last bit.
[[gnu::target_clones("avx2", "default")]] void DiagonalDistances(
    const SimilaritySound& a, const SimilaritySound& b, int f1, int f2, int len,
    const double* w, double W, float* __restrict out, uint8_t* __restrict both)
{
    const float* __restrict p0 = a.pitch_norm + f1;
    const float* __restrict p1 = a.FM_norm + f1;
    const float* __restrict p2 = a.entropy_norm + f1;
    const float* __restrict p3 = a.goodness_norm + f1;
    const float* __restrict p4 = a.am_norm + f1;
    const float* __restrict q0 = b.pitch_norm + f2;
    const float* __restrict q1 = b.FM_norm + f2;
    const float* __restrict q2 = b.entropy_norm + f2;
    const float* __restrict q3 = b.goodness_norm + f2;
    const float* __restrict q4 = b.am_norm + f2;
    const uint8_t* __restrict u1 = a.sound + f1;
    const uint8_t* __restrict u2 = b.sound + f2;
    const double w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4];
    for (int k = 0; k < len; ++k) {
        const float x0 = p0[k] - q0[k], x1 = p1[k] - q1[k], x2 = p2[k] - q2[k],
                    x3 = p3[k] - q3[k], x4 = p4[k] - q4[k];
        const float d0 = x0 * x0, d1 = x1 * x1, d2 = x2 * x2, d3 = x3 * x3, d4 = x4 * x4;
        out[k] = static_cast<float>(
            (double(d0) * w0 + double(d2) * w2 + double(d1) * w1 + double(d3) * w3
             + double(d4) * w4)
            / W);
    }
    for (int k = 0; k < len; ++k)
        both[k] = uint8_t((u1[k] != 0) & (u2[k] != 0));
}

// The windowed values of `cells` pairs of one diagonal in time-courses: pair k's window runs
// over prefix entries k - P .. k + P + 1, which the padded prefix arrays hold for every k (zero
// before the diagonal's first pair, the total after its last). The pairs' local percentages
// `local` become 0 where a window of at least 8 counted pairs has a centre that is not.
[[gnu::target_clones("avx2", "default")]] void TimeCourseWindows(
    int cells, int P, const int* __restrict n_pre, const double* __restrict d_pre,
    const uint8_t* __restrict counted, float T, float* __restrict value,
    uint8_t* __restrict local)
{
    for (int k = 0; k < cells; ++k) {
        const int n = n_pre[k + P + 1] - n_pre[k - P];
        const float v = static_cast<float>(d_pre[k + P + 1] - d_pre[k - P]) / float(n);
        float x = 255.0f - 60.0f * v;
        x = x < 0 ? 0.0f : x;
        x = v > T ? 0.0f : x;
        const bool full = n >= 8, centre = counted[k] != 0;
        value[k] = full && centre ? x : 0.0f;
        local[k] = full && !centre ? uint8_t(0) : local[k];
    }
}

// The signs of `cells` windowed values.
[[gnu::target_clones("avx2", "default")]] void Signs(int cells, const float* __restrict value,
                                                   uint8_t* __restrict sign)
{
    static_assert(kSignAbove == 1 && kSignNeither == 2);
    for (int k = 0; k < cells; ++k)
        sign[k] = uint8_t(uint8_t(value[k] > 0) | uint8_t(uint8_t(!(value[k] >= 0)) << 1));
}

// Sixteen runs of 16 bytes (run d at from + d x stride) turned round: byte k of run d goes to
// to[k x step + d]. Where the processor has no 16-byte registers, kTurnBytes is false.
#if defined(__SSE2__)
constexpr bool kTurnBytes = true;
inline void TurnBytes16(const uint8_t* from, size_t stride, uint8_t* to, size_t step)
{
    __m128i x[16], y[16];
    for (size_t d = 0; d < 16; ++d)
        x[d] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + d * stride));
    // Bytes, then pairs, then fours, then eights of neighbouring runs side by side: y[c]
    // ends as byte c of every run.
    for (size_t p = 0; p < 8; ++p) {
        y[p] = _mm_unpacklo_epi8(x[2 * p], x[2 * p + 1]);
        y[8 + p] = _mm_unpackhi_epi8(x[2 * p], x[2 * p + 1]);
    }
    for (size_t h = 0; h < 2; ++h)
        for (size_t p = 0; p < 4; ++p) {
            x[h * 8 + p] = _mm_unpacklo_epi16(y[h * 8 + 2 * p], y[h * 8 + 2 * p + 1]);
            x[h * 8 + 4 + p] = _mm_unpackhi_epi16(y[h * 8 + 2 * p], y[h * 8 + 2 * p + 1]);
        }
    for (size_t g = 0; g < 4; ++g)
        for (size_t p = 0; p < 2; ++p) {
            y[g * 4 + p] = _mm_unpacklo_epi32(x[g * 4 + 2 * p], x[g * 4 + 2 * p + 1]);
            y[g * 4 + 2 + p] = _mm_unpackhi_epi32(x[g * 4 + 2 * p], x[g * 4 + 2 * p + 1]);
        }
    for (size_t c = 0; c < 8; ++c) {
        x[2 * c] = _mm_unpacklo_epi64(y[2 * c], y[2 * c + 1]);
        x[2 * c + 1] = _mm_unpackhi_epi64(y[2 * c], y[2 * c + 1]);
    }
    for (size_t k = 0; k < 16; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k * step), x[k]);
}
#else
constexpr bool kTurnBytes = false;
inline void TurnBytes16(const uint8_t*, size_t, uint8_t*, size_t) {}
#endif

// The prefix sums of one diagonal (entries 1 .. len; entry 0 is 0) of the count of pairs of
// two sound frames and of their distances. The distance sums are one chain of additions: the
// local percentages of the first `cells` pairs are looked up in the same loop, in the time the
// chain leaves; the few the lookup leaves to the table itself are looked up afterwards.
void PrefixSums(int len, int cells, const float* __restrict d, const uint8_t* __restrict in,
                int* __restrict n_pre, double* __restrict d_pre, LocalPercentTable::Lookup table,
                uint8_t* __restrict local)
{
    int n = 0;
    double sum = 0;
    int k = 0;
    bool exact = false;
    for (; k < cells; ++k) {
        n += in[k];
        sum += in[k] ? double(d[k]) : 0.0;
        n_pre[k + 1] = n;
        d_pre[k + 1] = sum;
        const int v = table.Fast(d[k]);
        exact = exact || v < 0;
        local[k] = static_cast<uint8_t>(v);
    }
    for (; k < len; ++k) {
        n += in[k];
        sum += in[k] ? double(d[k]) : 0.0;
        n_pre[k + 1] = n;
        d_pre[k + 1] = sum;
    }
    if (exact)
        for (k = 0; k < cells; ++k)
            if (local[k] == 255)
                local[k] = static_cast<uint8_t>(LocalSimilarityPercent(double(d[k])));
}

}  // namespace

namespace detail {

// Code run before a scoring (the painting of a picture in the system's libraries) may leave the
// upper halves of the wide vector registers in use; the scoring's SSE code would then wait on
// them at every instruction, several times slower. A scoring starts from a clean state.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] void ZeroUpperHalves() { _mm256_zeroupper(); }
void CleanVectorState()
{
    if (__builtin_cpu_supports("avx"))
        ZeroUpperHalves();
}
#else
void CleanVectorState() {}
#endif

// The frame-pair pass and the window pass, diagonal by diagonal: along diagonal δ = j - i the
// window of pair (i, i + δ) is the run of pairs t = i - P .. i + P of the same diagonal, so
// prefix sums over the diagonal give every window's sums; a pair's distance is computed once.
// Both sounds' frames run contiguously along a diagonal, so the distances of a diagonal are one
// vectorisable loop; the prefix sums follow in a second loop and the cells in a third.
bool Scoring::Build()
{
    const int P = o.interval_position + 1;
    const bool mean = o.mean_values;
    const double W = o.W();
    const double w[5] = {o.w_pitch, o.w_FM, o.w_entropy, o.w_goodness, o.w_AM};
    const float T = mean ? o.threshold_mean_values : o.threshold_time_courses;
    const float* fa[5] = {a.pitch_norm, a.FM_norm, a.entropy_norm, a.goodness_norm, a.am_norm};
    const float* fb[5] = {b.pitch_norm, b.FM_norm, b.entropy_norm, b.goodness_norm, b.am_norm};
    static constexpr int kInterval[5] = {kImageIntervalPitch, kImageIntervalFM,
                                         kImageIntervalEntropy, kImageIntervalGoodness,
                                         kImageIntervalAM};
    static constexpr int kFrame[5] = {kImageFramePitch, kImageFrameFM, kImageFrameEntropy,
                                      kImageFrameGoodness, kImageFrameAM};
    bool interval_pictures = false, frame_pictures = false;
    for (size_t f = 0; f < 5; ++f) {
        interval_pictures = interval_pictures || Wanted(kInterval[f]);
        frame_pictures = frame_pictures || Wanted(kFrame[f]);
    }
    // Pictures written cell by cell along the diagonals; the windowed ones ("All", "Local
    // (all)") are the windowed matrix itself and are copied from it afterwards.
    const bool per_cell = interval_pictures || frame_pictures || Wanted(kImageFrames);
    const bool feature_sums = interval_pictures && !mean;  // per-feature window sums
    const bool squares = draw;  // the pairs' own squared differences: means and pictures
    const LocalPercentTable::Lookup local_table = LocalPercentTable::Get().View();

    SimilarityRoom& room = Room();
    room.Reserve(size_t(q) * size_t(r));
    lp = room.LocalPercent();
    im = room.Windowed();
    const bool fast = !mean && !o.symmetric && !per_cell;
    if (fast && !Wanted(kImageAll) && !Wanted(kImageRegions) && !o.export_matrix
        && !o.keep_matrices) {
        sign = reinterpret_cast<uint8_t*>(im);
        im = nullptr;
    }
    std::fill(lp, lp + r, 0);
    for (int i = 1; i < q; ++i)
        LP(i, 0) = 0;
    ForWindowed([this](auto* m) {
        std::fill(m, m + r, 0);
        for (int i = 1; i < q; ++i)
            m[size_t(i) * size_t(r)] = 0;
    });
    for (size_t k = 0; k < kImageCount; ++k)
        if (Wanted(int(k))) {
            // White, in memory mapped at once (with huge pages where the system has them).
            Rgb32Picture& picture = res.images[k];
            picture.width = q;
            picture.height = r;
            run_memory::Assign(picture.pixels, size_t(q) * size_t(r), kWhite);
        }
    double diff_sum[5] = {0, 0, 0, 0, 0};
    const double c = o.contrast;

    // Per diagonal: the distances, whether both frames are sound frames, and prefix sums (index
    // t - t_lo + 1) of the count, the distance, the squared differences (time-courses images)
    // or the features of both sounds ("Mean values").
    std::vector<float> dist, window;
    std::vector<uint8_t> counted;
    // n_pre and d_pre are padded with P + 1 entries on either side (see TimeCourseWindows).
    std::vector<int> n_pre;
    std::vector<double> d_pre;
    std::array<std::vector<float>, 5> sq;
    std::vector<std::array<double, 5>> f_pre, g1_pre, g2_pre;

    // The diagonals' values reach the matrices a block of diagonals at a time, row by row:
    // written along a diagonal, every cell would land in another row of the matrices. A block
    // of 16 diagonals gives each row of the matrices a cache line at a time.
    constexpr int kBlock = 16;
    std::vector<uint8_t> block_lp(size_t(kBlock) * size_t(q));
    std::vector<float> block_im(sign ? 0 : size_t(kBlock) * size_t(q));
    std::vector<uint8_t> block_sign(sign ? size_t(kBlock) * size_t(q) : 0);
    int block_first = -(q - 2);
    const auto flush = [&, q = q, r = r](int last) {
        const size_t stride = size_t(q);
        // The rows whose cells of every diagonal of a whole block lie inside the matrix go 16
        // at a time where the processor can turn a square of bytes round.
        const bool whole = last - block_first + 1 == kBlock;
        const int all_lo = std::max(1, 1 - block_first), all_hi = std::min(q - 1, r - 1 - last);
        for (int i = 1; i < q; ++i) {
            if (kTurnBytes && whole && i >= all_lo && i + 15 <= all_hi) {
                const size_t at = size_t(i) * size_t(r) + size_t(i + block_first);
                TurnBytes16(block_lp.data() + i, stride, lp + at, size_t(r) + 1);
                if (sign) {
                    TurnBytes16(block_sign.data() + i, stride, sign + at, size_t(r) + 1);
                } else {
                    for (int k = i; k < i + 16; ++k) {
                        float* to_im = im + size_t(k) * size_t(r) + size_t(k + block_first);
                        const float* from_im = block_im.data() + k;
                        for (int d = 0; d < kBlock; ++d, from_im += stride)
                            to_im[d] = *from_im;
                    }
                }
                i += 15;
                continue;
            }
            const int d_lo = std::max(block_first, 1 - i), d_hi = std::min(last, r - 1 - i);
            const size_t at = size_t(i) * size_t(r) + size_t(i);
            const size_t from = size_t(d_lo - block_first) * stride + size_t(i);
            uint8_t* to_lp = lp + at;
            const uint8_t* from_lp = block_lp.data() + from;
            if (sign) {
                uint8_t* to_sign = sign + at;
                const uint8_t* from_sign = block_sign.data() + from;
                for (int d = d_lo; d <= d_hi; ++d, from_lp += stride, from_sign += stride) {
                    to_lp[d] = *from_lp;
                    to_sign[d] = *from_sign;
                }
            } else {
                float* to_im = im + at;
                const float* from_im = block_im.data() + from;
                for (int d = d_lo; d <= d_hi; ++d, from_lp += stride, from_im += stride) {
                    to_lp[d] = *from_lp;
                    to_im[d] = *from_im;
                }
            }
        }
        block_first = last + 1;
    };
    const size_t pad = size_t(P) + 1;

    for (int delta = -(q - 2); delta <= r - 2; ++delta) {
        if (!Going())
            return false;
        if (delta - block_first == kBlock)
            flush(delta - 1);
        const size_t in_block = size_t(delta - block_first) * size_t(q);
        const int i_lo = std::max(1, 1 - delta);
        const int i_hi = std::min(q - 1, r - 1 - delta);
        if (i_lo > i_hi)
            continue;
        // Pairs of the diagonal inside both files, up to the last window's reach.
        const int t_file = std::min(a.frames - 1 - s1, b.frames - 1 - s2 - delta);
        const int t_hi = std::min(t_file, i_hi + P);
        const int len = std::max(0, t_hi - i_lo + 1);
        dist.resize(size_t(len));
        counted.resize(size_t(len));
        n_pre.resize(size_t(len) + 1 + 2 * pad);
        d_pre.resize(size_t(len) + 1 + 2 * pad);
        {
            const int f1 = s1 + i_lo, f2 = s2 + i_lo + delta;
            DiagonalDistances(a, b, f1, f2, len, w, W, dist.data(), counted.data());
            if (squares)
                for (size_t f = 0; f < 5; ++f) {
                    sq[f].resize(size_t(len));
                    const float *x = fa[f] + f1, *y = fb[f] + f2;
                    float* d = sq[f].data();
                    for (int k = 0; k < len; ++k) {
                        const float diff = x[k] - y[k];
                        d[k] = diff * diff;
                    }
                }
        }
        // Prefix entry x (0 .. len) at index pad + x.
        int* np = n_pre.data() + pad;
        double* dp = d_pre.data() + pad;
        std::fill(n_pre.begin(), n_pre.begin() + std::ptrdiff_t(pad) + 1, 0);
        std::fill(d_pre.begin(), d_pre.begin() + std::ptrdiff_t(pad) + 1, 0.0);
        if (mean) {
            for (int k = 0; k < len; ++k)
                np[k + 1] = np[k] + counted[size_t(k)];
            std::fill(d_pre.begin(), d_pre.end(), 0.0);
        } else {
            // The distance sums are one chain of additions: in the fast pass the pairs' local
            // percentages are looked up in the same loop, in the time the chain leaves.
            PrefixSums(len, fast ? i_hi - i_lo + 1 : 0, dist.data(), counted.data(), np, dp,
                       local_table, block_lp.data() + in_block + size_t(i_lo));
        }
        std::fill(n_pre.end() - std::ptrdiff_t(pad), n_pre.end(), np[len]);
        std::fill(d_pre.end() - std::ptrdiff_t(pad), d_pre.end(), dp[len]);

        if (fast) {
            const int cells = i_hi - i_lo + 1;
            uint8_t* local = block_lp.data() + in_block + size_t(i_lo);
            if (sign) {
                window.resize(size_t(cells));
                TimeCourseWindows(cells, P, np, dp, counted.data(), T, window.data(), local);
                Signs(cells, window.data(), block_sign.data() + in_block + size_t(i_lo));
            } else {
                TimeCourseWindows(cells, P, np, dp, counted.data(), T,
                                  block_im.data() + in_block + size_t(i_lo), local);
            }
            if (squares) {
                // Five sums side by side, each in the pairs' order.
                double s0 = diff_sum[0], s1_ = diff_sum[1], s2_ = diff_sum[2],
                       s3 = diff_sum[3], s4 = diff_sum[4];
                const float *d0 = sq[0].data(), *d1 = sq[1].data(), *d2 = sq[2].data(),
                            *d3 = sq[3].data(), *d4 = sq[4].data();
                for (int k = 0; k < cells; ++k) {
                    s0 += double(d0[k]);
                    s1_ += double(d1[k]);
                    s2_ += double(d2[k]);
                    s3 += double(d3[k]);
                    s4 += double(d4[k]);
                }
                diff_sum[0] = s0;
                diff_sum[1] = s1_;
                diff_sum[2] = s2_;
                diff_sum[3] = s3;
                diff_sum[4] = s4;
            }
            continue;
        }
        if (feature_sums) {
            f_pre.assign(size_t(len) + 1, {});
            for (int k = 0; k < len; ++k)
                for (size_t f = 0; f < 5; ++f)
                    f_pre[size_t(k) + 1][f] =
                        f_pre[size_t(k)][f] + (counted[size_t(k)] ? double(sq[f][size_t(k)]) : 0.0);
        }
        if (mean) {
            g1_pre.assign(size_t(len) + 1, {});
            g2_pre.assign(size_t(len) + 1, {});
            for (int k = 0; k < len; ++k) {
                const int f1 = s1 + i_lo + k, f2 = f1 - s1 + s2 + delta;
                const bool in = counted[size_t(k)] != 0;
                for (size_t f = 0; f < 5; ++f) {
                    g1_pre[size_t(k) + 1][f] = g1_pre[size_t(k)][f] + (in ? double(fa[f][f1]) : 0.0);
                    g2_pre[size_t(k) + 1][f] = g2_pre[size_t(k)][f] + (in ? double(fb[f][f2]) : 0.0);
                }
            }
        }

        for (int i = i_lo; i <= i_hi; ++i) {
            const int j = i + delta;
            const int k = i - i_lo;
            // The pair's own local percentage (every pair of the intervals).
            int32_t local = local_table(dist[size_t(k)]);
            // The window: pairs t = i - P .. i + P that lie inside both files.
            const int lo = std::max(0, k - P);
            const int hi = std::min(len, k + P + 1);
            const int n = np[hi] - np[lo];
            const bool centre = counted[size_t(k)] != 0;
            float cells[5] = {0, 0, 0, 0, 0};
            float value = 0;
            if (feature_sums)
                for (size_t f = 0; f < 5; ++f)
                    cells[f] = static_cast<float>(f_pre[size_t(hi)][f] - f_pre[size_t(lo)][f]);
            if (n < 8) {
                value = 0;
            } else if (centre) {
                float v;
                if (mean) {
                    double s = 0;
                    for (size_t f = 0; f < 5; ++f) {
                        const float m = static_cast<float>(
                            (g1_pre[size_t(hi)][f] - g1_pre[size_t(lo)][f]
                             - (g2_pre[size_t(hi)][f] - g2_pre[size_t(lo)][f]))
                            / n);
                        cells[f] = m * m;
                    }
                    // weights in the order pitch, FM, entropy, goodness, AM
                    for (size_t f = 0; f < 5; ++f)
                        s += double(cells[f]) * w[f];
                    v = static_cast<float>(s / W);
                } else {
                    v = static_cast<float>(dp[hi] - dp[lo]) / float(n);
                }
                if (o.symmetric) {
                    value = float(IntervalSimilarityPercent(double(v)));
                } else if (v > T) {
                    value = 0;
                } else {
                    value = mean ? 255.0f - 300.0f * v : 255.0f - 60.0f * v;
                    if (value < 0)
                        value = 0;
                }
                if (feature_sums)
                    for (float& cell : cells)
                        cell = cell / float(n - 1);
            } else {
                value = 0;
                local = 0;
            }
            block_lp[in_block + size_t(i)] = static_cast<uint8_t>(local);
            block_im[in_block + size_t(i)] = value;

            if (!squares)
                continue;
            for (size_t f = 0; f < 5; ++f)
                diff_sum[f] += double(sq[f][size_t(k)]);
            if (!per_cell)
                continue;
            if (Wanted(kImageFrames))
                res.images[kImageFrames].Line(j)[i] =
                    Grey(centre ? static_cast<int>(local * 2.55) : 0);
            for (size_t f = 0; f < 5; ++f) {
                if (Wanted(kInterval[f])) {
                    const double vi = std::min(c * double(cells[f]), 255.0);
                    res.images[size_t(kInterval[f])].Line(j)[i] =
                        Grey(centre ? static_cast<int>(255.0 - vi) : 0);
                }
                if (Wanted(kFrame[f])) {
                    const double vf = std::min(2 * c * double(sq[f][size_t(k)]), 255.0);
                    res.images[size_t(kFrame[f])].Line(j)[i] =
                        Grey(centre ? static_cast<int>(255.0 - vf) : 0);
                }
            }
        }
    }
    flush(r - 2);

    // The windowed pictures: the windowed values as grey levels, turned (sound 1 across),
    // a band of rows of the picture at a time.
    for (const int k : {int(kImageAll), int(kImageRegions)}) {
        if (!Wanted(k))
            continue;
        Rgb32Picture& picture = res.images[size_t(k)];
        constexpr int kBand = 64;
        for (int j0 = 1; j0 < r; j0 += kBand) {
            const int j1 = std::min(r, j0 + kBand);
            for (int i = 1; i < q; ++i) {
                const float* row = &IM(i, 0);
                for (int j = j0; j < j1; ++j)
                    picture.Line(j)[i] = Grey(static_cast<int>(row[j]));
            }
        }
    }

    if (o.export_matrix) {
        QByteArray& text = res.matrix_text;
        for (int i = 1; i < q; ++i) {
            for (int j = 1; j < r; ++j) {
                text += platform::formatRealStd(double(IM(i, j))).c_str();
                text += ',';
            }
            text += "\r\n";
        }
    }
    if (draw) {
        const double cells = double(q - 1) * double(r - 1);
        // the list's order: pitch, FM, entropy, goodness, AM
        for (size_t f = 0; f < 5; ++f)
            res.diff_means[f] = cells > 0 ? diff_sum[f] / cells : 0.0;
        res.have_diffs = true;
    }
    if (o.keep_matrices) {
        res.interval_matrix.assign(im, im + size_t(q) * size_t(r));
        res.local_percent.assign(lp, lp + size_t(q) * size_t(r));
    }
    return true;
}

void Scoring::Symmetric()
{
    const int B = static_cast<int>(o.section_tab);
    const int n = std::min(q, r);
    float count = 1;
    double acc_sum = 0, sim_sum = 0;
    int best = 0;  // the best offset, kept from row to row
    for (int i = 1; i < n; ++i) {
        int maxL = 0, maxI = 0;
        for (int d = -B; d < B; ++d) {
            const int j = i + d;
            if (j <= 0 || j >= r || s1 + i >= a.frames || s2 + j <= 0 || s2 + j >= b.frames)
                continue;
            if (!Sound1(s1 + i) || !Sound2(s2 + j))
                continue;
            if (LP(i, j) > maxL) {
                maxL = LP(i, j);
                best = d;
            }
            if (IM(i, j) > float(maxI))
                maxI = static_cast<int>(IM(i, j));
        }
        const int f2 = s2 + i + best;
        if (f2 < 0 || f2 >= b.frames || !Sound1(s1 + i) || !Sound2(f2))
            continue;
        if (maxL < 0 || maxL > 100)
            maxL = 0;
        if (maxI < 0 || maxI > 100)
            maxI = 0;
        acc_sum += maxL;
        sim_sum += maxI;
        if (draw)
            Mark(SimilarityMark::FillSquare, kImageAll, ScoreColor(maxL), i - 1, i + best - 1,
                 i + 2, i + best + 2);
        count += 1;
    }
    res.accuracy = acc_sum / count;
    res.similarity = sim_sum / count;
    const int L1 = q == 0 ? 1 : q;
    const int L2 = r;
    res.sequential = double(std::min(L1, L2)) * 100.0 / double(std::max(L1, L2));
    res.score = res.similarity * res.accuracy * res.sequential * 0.0001;
}

}  // namespace detail

void SimilarityRoom::Free::operator()(void* p) const { std::free(p); }

void SimilarityRoom::Reserve(size_t pairs)
{
    if (pairs <= pairs_ && pairs >= pairs_ / 4)
        return;
    Release();
    lp_.reset(static_cast<uint8_t*>(MatrixMemory(pairs)));
    im_.reset(static_cast<float*>(MatrixMemory(pairs * sizeof(float))));
    pairs_ = pairs;
}

void SimilarityRoom::Release()
{
    lp_.reset();
    im_.reset();
    borders_ = {};
    pairs_ = 0;
}

}  // namespace explore
