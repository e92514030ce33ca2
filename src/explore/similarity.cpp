// Similarity scoring of two outlined intervals (see similarity.h).
#include "explore/similarity.h"

#include "engine/feature_calc.h"
#include "engine/frame_clock.h"
#include "engine/run_memory.h"
#include "explore/feature_lists.h"
#include "platform/numfmt.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>

namespace explore {

namespace {

template <size_t N>
int Step(double distance, const double (&bounds)[N], const int (&values)[N + 1])
{
    if (std::isnan(distance))
        return values[N];
    // The bounds rise: the first one the distance lies strictly below.
    return values[std::upper_bound(bounds, bounds + N, distance) - bounds];
}

constexpr double kLocalBounds[17] = {0.03, 0.065, 0.095, 0.125, 0.17, 0.23, 0.32, 0.44, 0.55,
                                     0.66, 0.72,  1.0,   1.38,  1.65, 2.7,  3.8,  5.5};
constexpr int kLocalValues[18] = {100, 99, 98, 97, 95, 93, 90, 85, 80,
                                  75,  70, 60, 50, 40, 30, 20, 10, 0};

constexpr double kIntervalBounds[16] = {0.48, 0.56, 0.66, 0.84, 0.95, 1.04, 1.12, 1.17,
                                        1.29, 1.38, 1.62, 2.05, 2.62, 3.4,  4.3,  6.0};
constexpr int kIntervalValues[17] = {100, 98, 95, 90, 85, 80, 75, 70, 65,
                                     60,  50, 40, 30, 20, 10, 5,  0};

constexpr double kSegmentBounds[19] = {0.05, 0.15, 0.3,  0.418, 0.545, 0.61, 0.71,
                                       0.85, 1.0,  1.25, 1.36,  1.64,  1.86, 2.36,
                                       2.72, 3.36, 4.09, 5.45,  7.1};
constexpr int kSegmentValues[20] = {100, 99, 98, 97, 96, 95, 94, 93, 90, 85,
                                    80,  75, 70, 60, 50, 40, 30, 20, 10, 0};

constexpr ThresholdRow kThresholds[16] = {
    {0.01, 0.79f, 0.14f}, {0.02, 0.92f, 0.23f}, {0.05, 1.08f, 0.32f}, {0.1, 1.3f, 0.5f},
    {0.15, 1.5f, 0.7f},   {0.2, 1.67f, 0.8f},   {0.25, 1.82f, 0.98f}, {0.3, 2.0f, 1.2f},
    {0.35, 2.2f, 1.3f},   {0.4, 2.33f, 1.45f},  {0.5, 2.6f, 1.75f},   {0.6, 3.0f, 2.25f},
    {0.7, 3.5f, 3.0f},    {0.8, 4.7f, 4.1f},    {0.9, 6.2f, 5.2f},    {1.0, 1000.0f, 1000.0f}};

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kAqua = 0xFF00FFFFu;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF008000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;

inline uint32_t Grey(int g) { return 0xFF000000u | (uint32_t(g) << 16) | (uint32_t(g) << 8) | uint32_t(g); }

// The line search of one region line by line, for slopes whose offsets fall somewhere (a time
// warp above 1, which the controls never give): the cells below the box are read as they are.
SimilaritySection BestRegionLineDirect(const uint8_t* lp, int r, int x_lo, int x_hi, int y_lo,
                                       int y_hi, int C)
{
    const int Wd = x_hi - x_lo, H = y_hi - y_lo;
    SimilaritySection row;
    long long best = 0;
    std::vector<int> offsets(static_cast<size_t>(Wd));
    for (int aa = 0; aa < Wd / 2; ++aa)
        for (int bb = 0; bb < H / 2; ++bb)
            for (int cc = -C; cc <= C; ++cc) {
                const double slope = double(Wd - 2 * cc) / double(Wd);
                long long sum = 0;
                int cells = 0, lx = 0, ly = 0;
                for (int m = 0; m < Wd; ++m) {
                    const int x = x_lo + aa + m, y = y_lo + bb + static_cast<int>(m * slope);
                    if (x > x_hi || y > y_hi || y < 0)
                        continue;
                    sum += lp[size_t(x) * size_t(r) + size_t(y)];
                    ++cells;
                    lx = x;
                    ly = y;
                }
                if (sum > best) {
                    best = sum;
                    row = {double(x_lo + aa), double(y_lo + bb), double(lx), double(ly),
                           double(sum), double(cells)};
                }
            }
    return row;
}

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

// What tracing needs of a windowed value: whether it is 0 or above 0 (one that is not a number
// is neither).
enum WindowSign : uint8_t { kSignZero = 0, kSignAbove = 1, kSignNeither = 2 };
inline bool IsZero(float v) { return v == 0; }
inline bool IsAbove(float v) { return v > 0; }
inline bool IsZero(uint8_t sign) { return sign == kSignZero; }
inline bool IsAbove(uint8_t sign) { return sign == kSignAbove; }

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

// The scoring's working state.
struct Scoring {
    const SimilaritySound& a;
    const SimilaritySound& b;
    int s1, s2, q, r;
    const SimilarityOptions& o;
    SimilarityResult& res;
    // Local percentage and windowed value, q x r. Every cell of rows and columns 1 .. is
    // written by the pass over the diagonals: only row 0 and column 0 are zeroed beforehand.
    SimilarityRoom own;  // the matrices' room when the options give none
    uint8_t* lp = nullptr;
    float* im = nullptr;
    bool draw;      // marks, the feature differences' means and the pictures of `pictures`
    uint32_t pictures = 0;  // bit k: picture k is drawn into the result
    // Instead of the windowed matrix, when nothing but tracing reads it (no picture of it, no
    // export, no copy kept, time-courses, asymmetric): the signs of its values (WindowSign),
    // q x r bytes in its room.
    uint8_t* sign = nullptr;

    bool Wanted(int picture) const { return (pictures >> picture) & 1u; }
    SimilarityRoom& Room() { return o.room ? *o.room : own; }

    uint8_t& LP(int i, int j) { return lp[size_t(i) * size_t(r) + size_t(j)]; }
    float& IM(int i, int j) { return im[size_t(i) * size_t(r) + size_t(j)]; }
    bool Sound1(int f) const { return a.sound[f] != 0; }
    bool Sound2(int f) const { return b.sound[f] != 0; }
    void Mark(SimilarityMark::Kind kind, int target, uint32_t colour, int x1, int y1, int x2,
              int y2, int pen = 1)
    {
        res.marks.push_back({kind, target, colour, x1, y1, x2, y2, QString(), pen});
    }
    void Frame(int target, uint32_t colour, const SimilaritySection& s)
    {
        Mark(SimilarityMark::Frame, target, colour, int(s.start1), int(s.start2), int(s.end1),
             int(s.end2));
    }
    void Cross(int target, uint32_t colour, const SimilaritySection& s)
    {
        Mark(SimilarityMark::Cross, target, colour, int(s.start1), int(s.start2), int(s.end1),
             int(s.end2));
    }

    // False when keep_going stopped them.
    bool Going() const { return !o.keep_going || o.keep_going(); }
    bool Build();
    void Symmetric();
    // Clears the windowed matrix's first four rows and columns and marks the cells around its
    // regions: in the border bits (row i's bits from word i x BorderWords()) and in aqua on
    // "Local (all)".
    void MarkBorders();
    size_t BorderWords() const { return (size_t(r) + 63) / 64; }
    bool Trace(std::vector<SimilaritySection>& area);
    // Calls f with the windowed matrix, or with its signs when the scoring keeps only those.
    template <typename F>
    void ForWindowed(F f)
    {
        if (sign)
            f(sign);
        else
            f(im);
    }
    void Measure(std::vector<SimilaritySection>& area);
};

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

// Eight bytes of 0 or 1 as eight bits, the first byte's lowest: the product puts byte k's bit
// at bit 56 + k and every other term below bit 56 or past bit 63, each at a bit of its own.
inline uint64_t PackedBytes(const uint8_t* bytes)
{
    uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return (x * 0x0102040810204080ull) >> 56;
}

// The cells j = 1 .. r - 2 of a row of the windowed matrix (or of its signs) that are 0 beside
// a value above 0 (above, below, left or right).
template <typename T>
void FindBorders(const T* __restrict up, const T* __restrict row, const T* __restrict down, int r,
                 uint8_t* __restrict is)
{
    for (int j = 1; j <= r - 2; ++j)
        is[j] = uint8_t(IsZero(row[j])
                        & (IsAbove(down[j]) | IsAbove(row[j + 1]) | IsAbove(up[j])
                           | IsAbove(row[j - 1])));
}

void Scoring::MarkBorders()
{
    ForWindowed([this](auto* m) {
        for (int i = 0; i < std::min(4, q); ++i)
            std::fill(m + size_t(i) * size_t(r), m + size_t(i + 1) * size_t(r), 0);
        for (int i = 0; i < q; ++i)
            std::fill(m + size_t(i) * size_t(r), m + size_t(i) * size_t(r) + size_t(std::min(4, r)), 0);
    });
    // A row's borders are found first (a vectorisable pass, one byte per cell, the bytes past
    // column r - 2 staying 0) and packed into its bits eight bytes at a time.
    const size_t words = BorderWords();
    std::vector<uint8_t> border(words * 64);
    std::vector<uint64_t>& bits = Room().BorderBits();
    bits.resize(size_t(q) * words);  // every word tracing reads is written below
    for (int i = 1; i <= q - 2; ++i) {
        uint64_t* row_bits = bits.data() + size_t(i) * words;
        uint8_t* is = border.data();
        ForWindowed([&](auto* m) {
            const size_t at = size_t(i) * size_t(r);
            FindBorders(m + at - size_t(r), m + at, m + at + size_t(r), r, is);
        });
        for (size_t w = 0; w < words; ++w) {
            uint64_t m = 0;
            for (size_t k = 0; k < 8; ++k)
                m |= PackedBytes(is + w * 64 + k * 8) << (k * 8);
            row_bits[w] = m;
        }
        if (Wanted(kImageRegions))
            for (size_t w = 0; w < words; ++w)
                for (uint64_t m = row_bits[w]; m; m &= m - 1) {
                    const int j = static_cast<int>(w * 64) + std::countr_zero(m);
                    res.images[kImageRegions].Line(j - 1)[i - 1] = kAqua;
                }
    }
}

bool Scoring::Trace(std::vector<SimilaritySection>& area)
{
    area.clear();
    MarkBorders();
    // A border cell's bit is cleared when its region is traced.
    const size_t words = BorderWords();
    uint64_t* const bits = Room().BorderBits().data();
    const auto bit = [bits, words](int x, int y) {
        return std::pair<uint64_t*, uint64_t>(bits + size_t(x) * words + size_t(y) / 64,
                                              uint64_t(1) << (y % 64));
    };
    // Nothing reads the windowed values (or their signs) once their borders are marked: their
    // room, q x r cells of four bytes, holds the line search's copy of a region's box, which
    // lies inside the matrix.
    int32_t* const box = reinterpret_cast<int32_t*>(Room().Windowed());
    std::vector<std::pair<int, int>> chain;
    int cursor_i = 1, cursor_j = 1;
    for (;;) {
        // The first border cell in row order (borders lie in rows 1 .. q - 2, columns 1 ..
        // r - 2 only).
        bool found = false;
        for (; cursor_i <= q - 2 && !found; ++cursor_i) {
            const uint64_t* row = bits + size_t(cursor_i) * words;
            for (size_t w = size_t(cursor_j) / 64; w < words; ++w) {
                uint64_t m = row[w];
                if (w == size_t(cursor_j) / 64)
                    m &= ~uint64_t(0) << (cursor_j % 64);
                if (m) {
                    cursor_j = static_cast<int>(w * 64) + std::countr_zero(m);
                    found = true;
                    break;
                }
            }
            if (found)
                break;
            cursor_j = 1;
        }
        if (!found)
            break;
        // The region: every border cell reached through the eight neighbours.
        chain.clear();
        {
            const auto [word, mask] = bit(cursor_i, cursor_j);
            *word &= ~mask;
        }
        chain.emplace_back(cursor_i, cursor_j);
        int x_lo = cursor_i, x_hi = cursor_i, y_lo = cursor_j, y_hi = cursor_j;
        for (size_t k = 0; k < chain.size(); ++k) {
            const auto [t, u] = chain[k];
            static constexpr int kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
            for (const auto& s : kStep) {
                const int x = t + s[0], y = u + s[1];
                if (x < 1 || x > q - 2 || y < 1 || y > r - 2)
                    continue;
                const auto [word, mask] = bit(x, y);
                if (!(*word & mask))
                    continue;
                *word &= ~mask;
                chain.emplace_back(x, y);
                x_lo = std::min(x_lo, x);
                x_hi = std::max(x_hi, x);
                y_lo = std::min(y_lo, y);
                y_hi = std::max(y_hi, y);
            }
        }
        if (x_hi == x_lo || y_hi == y_lo)
            continue;
        bool stopped = false;
        SimilaritySection row = BestRegionLine(lp, r, x_lo, x_hi, y_lo, y_hi, o.time_warp,
                                               box, o.keep_going, &stopped);
        if (stopped || !Going())
            return false;
        const long long best = static_cast<long long>(row.score);
        if (draw)
            Frame(kImageRegions, kBlue, row);
        if (best < static_cast<long long>(o.section_position) * 100) {
            row.score = 0;
            row.cells = 0;
            if (draw)
                Cross(kImageRegions, kGreen, row);
        }
        area.push_back(row);
    }
    area.push_back(SimilaritySection{});  // the empty row after the last section
    return true;
}

}  // namespace

// Every line of one slope c visits the diagonals of the box in runs: cell m lies on the diagonal
// of its start moved by off[m] - m, which changes only where the offsets do not grow by one. With
// the box's cells turned into sums along their diagonals, a run costs two reads, so a line costs
// one read pair per run (1 + about 2|c|) instead of one read per cell. A line is not summed when
// the row maxima of the rows it crosses cannot beat the best line found so far, and is left as
// soon as its sum and the row maxima of the rows still ahead cannot; the straight lines (c = 0,
// one run each) are summed first, so that the best found so far is high from the start.
SimilaritySection BestRegionLine(const uint8_t* lp, int r, int x_lo, int x_hi, int y_lo,
                                 int y_hi, double time_warp, int32_t* box,
                                 const std::function<bool()>& keep_going, bool* stopped)
{
    const int Wd = x_hi - x_lo, H = y_hi - y_lo;
    const int A = Wd / 2, Bn = H / 2;
    if (A <= 0 || Bn <= 0)
        return {};
    const int C = std::max(1, static_cast<int>(Wd * time_warp * 0.5));
    const int nc = 2 * C + 1;
    // Offsets of every slope; the runs (first m of each, then Wd); the cells counted from a start
    // b rows into the box (the line stops counting where it passes y_hi).
    std::vector<int> off(size_t(nc) * size_t(Wd));
    std::vector<int> runs;
    std::vector<size_t> run_at(size_t(nc) + 1);
    std::vector<int> ylen(size_t(nc) * size_t(Bn)), ylen_max(size_t(Bn), 0);
    for (int k = 0; k < nc; ++k) {
        const int cc = k - C;
        const double slope = double(Wd - 2 * cc) / double(Wd);
        int* o = off.data() + size_t(k) * size_t(Wd);
        run_at[size_t(k)] = runs.size();
        for (int m = 0; m < Wd; ++m) {
            o[m] = static_cast<int>(m * slope);
            if (m > 0 && o[m] < o[m - 1])
                return BestRegionLineDirect(lp, r, x_lo, x_hi, y_lo, y_hi, C);
            if (m == 0 || o[m] - o[m - 1] != 1)
                runs.push_back(m);
        }
        runs.push_back(Wd);
        for (int b = 0; b < Bn; ++b) {
            const int n = static_cast<int>(std::upper_bound(o, o + Wd, H - b) - o);
            ylen[size_t(k) * size_t(Bn) + size_t(b)] = n;
            ylen_max[size_t(b)] = std::max(ylen_max[size_t(b)], n);
        }
    }
    run_at[size_t(nc)] = runs.size();
    // The box's cells, copied row by row; prefix sums of the row maxima: rows x_lo + i ..
    // x_lo + j - 1 sum at most rmax[j] - rmax[i].
    const size_t span = size_t(H) + 1;
    int32_t* const cell = box;
    auto at = [cell, span, x_lo, y_lo](int x, int y) -> int32_t& {
        return cell[size_t(x - x_lo) * span + size_t(y - y_lo)];
    };
    std::vector<long long> rmax(size_t(Wd) + 2, 0);
    for (int i = 0; i <= Wd; ++i) {
        const uint8_t* from = lp + size_t(x_lo + i) * size_t(r) + size_t(y_lo);
        int32_t* to = cell + size_t(i) * span;
        int m = 0;
        for (size_t y = 0; y < span; ++y) {
            to[y] = from[y];
            m = std::max(m, int(from[y]));
        }
        rmax[size_t(i) + 1] = rmax[size_t(i)] + m;
    }
    // The copy's cells become sums along their diagonals (from the box's first row or column).
    for (int x = x_lo + 1; x <= x_hi; ++x)
        for (int y = y_lo + 1; y <= y_hi; ++y)
            at(x, y) += at(x - 1, y - 1);
    auto run_sum = [&](int x1, int y1, int n) -> long long {
        const long long before = x1 > x_lo && y1 > y_lo ? at(x1 - 1, y1 - 1) : 0;
        return at(x1 + n - 1, y1 + n - 1) - before;
    };

    long long best = 0;
    int best_a = 0, best_b = 0, best_c = 0;
    bool found = false;
    SimilaritySection row;
    const auto beats = [&](long long v, int aa, int bb, int cc) {
        return v > best
            || (found && v == best && std::tie(aa, bb, cc) < std::tie(best_a, best_b, best_c));
    };
    // Sums the line of slope index k from (a, b) over its first len cells; false when it was
    // left because it cannot beat the best line.
    const auto line = [&](int aa, int bb, int k, int len, long long& sum) {
        const int X = x_lo + aa, Y = y_lo + bb;
        const int* o = off.data() + size_t(k) * size_t(Wd);
        const int* run = runs.data() + run_at[size_t(k)];
        sum = 0;
        for (; run[0] < len; ++run) {
            const int m0 = run[0], m1 = std::min(run[1], len);
            sum += run_sum(X + m0, Y + o[m0], m1 - m0);
            if (m1 < len
                && !beats(sum + rmax[size_t(aa + len)] - rmax[size_t(aa + m1)], aa, bb, k - C))
                return false;
        }
        return true;
    };
    const auto take = [&](int aa, int bb, int k, int len, long long sum) {
        best = sum;
        best_a = aa;
        best_b = bb;
        best_c = k - C;
        found = true;
        const int* o = off.data() + size_t(k) * size_t(Wd);
        row = {double(x_lo + aa), double(y_lo + bb), double(x_lo + aa + len - 1),
               double(y_lo + bb + o[len - 1]), double(sum), double(len)};
    };
    const auto cells = [&](int aa, int bb, int k) {
        return std::min(std::min(Wd, Wd - aa + 1), ylen[size_t(k) * size_t(Bn) + size_t(bb)]);
    };
    for (int aa = 0; aa < A; ++aa)
        for (int bb = 0; bb < Bn; ++bb) {
            const int len = cells(aa, bb, C);
            const long long sum = run_sum(x_lo + aa, y_lo + bb, len);
            if (beats(sum, aa, bb, 0))
                take(aa, bb, C, len, sum);
        }
    bool going = true;
    for (int aa = 0; aa < A && going; ++aa) {
        if (keep_going && !keep_going()) {
            going = false;
            row = {};
            break;
        }
        const int xlen = std::min(Wd, Wd - aa + 1);
        for (int bb = 0; bb < Bn; ++bb) {
            const int most = std::min(xlen, ylen_max[size_t(bb)]);
            if (!beats(rmax[size_t(aa + most)] - rmax[size_t(aa)], aa, bb, -C))
                continue;
            for (int k = 0; k < nc; ++k) {
                if (k == C)
                    continue;
                const int len = cells(aa, bb, k);
                if (!beats(rmax[size_t(aa + len)] - rmax[size_t(aa)], aa, bb, k - C))
                    continue;
                long long sum = 0;
                if (line(aa, bb, k, len, sum) && beats(sum, aa, bb, k - C))
                    take(aa, bb, k, len, sum);
            }
        }
    }
    if (stopped)
        *stopped = !going;
    return row;
}

void PruneSections(std::vector<SimilaritySection>& area, std::vector<SimilarityMark>* marks)
{
    const bool draw = marks != nullptr;
    auto Cross = [marks](int target, uint32_t colour, const SimilaritySection& s) {
        marks->push_back({SimilarityMark::Cross, target, colour, int(s.start1), int(s.start2),
                          int(s.end1), int(s.end2), QString(), 1});
    };
    const size_t N = area.size() - 1;
    const auto by_score = [](const SimilaritySection& x, const SimilaritySection& y) {
        return x.score > y.score;
    };
    for (size_t pass = 0; pass < N; ++pass) {
        std::stable_sort(area.begin(), area.end(), by_score);
        area[0].score = -area[0].score;
        const SimilaritySection B = area[0];
        for (size_t j = 1; j < area.size(); ++j) {
            SimilaritySection& s = area[j];
            if (!(s.score > 0))
                continue;
            const SimilaritySection before = s;
            bool rejected = false;
            if (s.end1 > B.start1 && s.start1 < B.end1) {
                if ((B.start1 > s.start1 && s.end1 > B.end1)
                    || (B.start1 < s.start1 && s.end1 < B.end1)) {
                    rejected = true;
                } else if (B.start1 < s.start1) {
                    const double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
                    s.start1 = B.end1;
                    s.start2 = S2 + (E2 - S2) * (B.end1 - S1) / (E1 - S1);
                    s.score *= (E1 - B.end1) / (E1 - S1);
                } else {
                    const double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
                    s.end1 = B.start1;
                    s.end2 = S2 + (E2 - S2) * (B.start1 - S1) / (E1 - S1);
                    s.score *= (B.start1 - S1) / (E1 - S1);
                }
            }
            if (!rejected && s.score != 0 && s.end2 > B.start2 && s.start2 < B.end2) {
                if ((B.start2 > s.start2 && s.end2 > B.end2)
                    || (B.start2 < s.start2 && s.end2 < B.end2)) {
                    rejected = true;
                } else {
                    const double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
                    if (B.start2 >= S2) {
                        s.end2 = B.start2;
                        s.end1 = S1 + (E1 - S1) * (B.start2 - S2) / (E2 - S2);
                    } else {
                        s.start2 = B.end2;
                        s.start1 = S1 + (E1 - S1) * (B.end2 - S2) / (E2 - S2);
                    }
                    s.score *= (s.end2 - s.start2) / (E2 - S2);
                }
            }
            if (!rejected && (s.end1 - s.start1 < 3 || s.end2 - s.start2 < 3))
                rejected = true;
            if (rejected) {
                s.score = 0;
                if (draw)
                    Cross(kImageRegions, kWhite, before);
            }
        }
    }
    for (SimilaritySection& s : area)
        s.score = -s.score + 0.0;  // kept sections positive; rejected ones stay 0
    std::stable_sort(area.begin(), area.end(), by_score);
}

namespace {

void Scoring::Measure(std::vector<SimilaritySection>& area)
{
    const size_t N = area.size() - 1;
    const long long least = static_cast<long long>(o.section_position) * 100;
    for (size_t k = 0; k < N; ++k) {
        SimilaritySection& s = area[k];
        if (s.score == 0)
            continue;
        if (draw)
            Frame(kImageRegions, kRed, s);
        const int x1 = static_cast<int>(s.start1), x2 = static_cast<int>(s.end1);
        const int y1 = static_cast<int>(s.start2), y2 = static_cast<int>(s.end2);
        const double slope = double(y2 - y1) / double(std::max(x2 - x1, 1));
        long long sum = 0;
        int cells = 0;
        for (int m = x1; m <= x2; ++m) {
            const int y = static_cast<int>((m - x1) * slope + y1);
            const int v = (m >= 0 && m < q && y >= 0 && y < r) ? LP(m, y) : 0;
            if (v != 0) {
                ++cells;
                sum += v;
            }
            if (draw)
                Mark(SimilarityMark::FillSquare, kImageAll, v != 0 ? ScoreColor(v) : kWhite,
                     m - 2, y - 2, m + 2, y + 2);
        }
        s.cells = cells;
        s.score = double(sum);
        if (sum < least) {
            s.score = 0;
            if (draw) {
                Cross(kImageRegions, kYellow, s);
                Cross(kImageAll, kYellow, s);
            }
        }
    }
    int F = 0;
    for (int f = s1; f < s1 + q; ++f)
        if (Sound1(f))
            ++F;
    F = std::max(F, 1);
    if (draw) {
        Mark(SimilarityMark::FillSquare, SimilarityMark::kStrip1, kWhite, 0, 130, q, 155);
        Mark(SimilarityMark::FillSquare, SimilarityMark::kStrip2, kWhite, 130, 0, 145, r);
    }
    long long L = 0, K = 0;
    double S = 0;
    for (size_t k = 0; k < N; ++k) {
        const SimilaritySection& s = area[k];
        if (s.score == 0)
            continue;
        int length = static_cast<int>(s.end1 - s.start1 - 1);
        if (length == 0)
            length = 1;
        L += length + 1;
        S += s.score;
        K += static_cast<long long>(s.cells);
        if (draw) {
            SimilarityMark text{SimilarityMark::Text, SimilarityMark::kStrip1, kRed,
                                static_cast<int>(s.start1 + 3), 140, 0, 0,
                                QString::number(static_cast<long long>(s.score / s.cells))
                                    + QLatin1Char('%'),
                                1};
            res.marks.push_back(text);
        }
        res.kept.push_back({float(s.start1), float(s.end1), float(s.start2), float(s.end2),
                            float(s.score / s.cells)});
    }
    if (draw)
        for (size_t k = N; k-- > 0;) {
            const SimilaritySection& s = area[k];
            if (s.score == 0)
                continue;
            Mark(SimilarityMark::Outline, SimilarityMark::kAllButFramesAndRegions, kYellow,
                 int(s.start1), int(s.start2), int(s.end1), int(s.end2), 2);
            Mark(SimilarityMark::LineX, SimilarityMark::kStrip1, kYellow, int(s.start1), 0,
                 int(s.end1), 240, 2);
            Mark(SimilarityMark::LineY, SimilarityMark::kStrip2, kYellow, 0, int(s.start2), 240,
                 int(s.end2), 2);
        }
    res.similarity = double(L * 100 / F);
    res.accuracy = res.similarity == 0 ? -1.0 : S / double(std::max<long long>(K, 1));
}

}  // namespace

SequentialOutcome SequentialMatch(std::vector<SimilaritySection>& area, int q, double similarity,
                                  double accuracy, const SimilarityOptions& o)
{
    SequentialOutcome res;
    std::stable_sort(area.begin(), area.end(),
                     [](const SimilaritySection& x, const SimilaritySection& y) {
                         return x.start1 < y.start1;
                     });
    const double T = o.match_tolerance;
    float breaks = 0;
    const SimilaritySection* prev = nullptr;
    for (const SimilaritySection& s : area) {
        if (s.score == 0)
            continue;
        if (prev) {
            const SimilaritySection& A = *prev;
            const SimilaritySection& B = s;
            if (A.start2 > B.start2 + 5 || std::fabs(A.end1 - B.start1) > T
                || std::fabs(A.end2 - B.start2) > T) {
                const double la = A.end1 - A.start1, lb = B.end1 - B.start1;
                breaks += static_cast<float>(lb < la ? lb : la);
            }
        }
        prev = &s;
    }
    res.order_break_sum = breaks;
    const float seq = (1.0f - 2.0f * breaks / float(q)) * 100.0f;
    res.sequential = similarity == 0 ? -1.0 : double(seq);
    double x = o.use_similarity ? similarity : 100.0;
    if (o.use_accuracy)
        x = x * accuracy * 0.01;
    if (o.use_sequential) {
        const double c = res.sequential * 0.01;
        x = x * c + 0.5 * x * (1 - c);
    }
    res.score = x;
    return res;
}

int LocalSimilarityPercent(double distance) { return Step(distance, kLocalBounds, kLocalValues); }

int IntervalSimilarityPercent(double distance)
{
    return Step(distance, kIntervalBounds, kIntervalValues);
}

int SyllableSimilarityPercent(double distance)
{
    return Step(distance, kSegmentBounds, kSegmentValues);
}

double PeriodThreshold(int position)
{
    if (position >= 0 && position <= 14)
        return kIntervalBounds[position];
    return position == 15 ? 1000.0 : -1.0;
}

bool ThresholdForPosition(int position, ThresholdRow& row)
{
    if (position < 0 || position > 15)
        return false;
    row = kThresholds[position];
    return true;
}

uint32_t ScoreColor(int p)
{
    if (p >= 96)
        return 0xFFFF0000u;
    if (p >= 86)
        return 0xFFFFFF00u;
    if (p >= 76)
        return 0xFF00FF00u;
    if (p >= 66)
        return 0xFF008000u;
    if (p >= 50)
        return 0xFF808000u;
    if (p >= 35)
        return 0xFF0000FFu;
    return 0xFF808080u;
}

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

SimilaritySound SimilaritySound::From(const CKX_FeatureCalc& calc)
{
    SimilaritySound s;
    s.pitch_norm = calc.pitch_norm.data();
    s.FM_norm = calc.FM_norm.data();
    s.entropy_norm = calc.entropy_norm.data();
    s.goodness_norm = calc.goodness_norm.data();
    s.am_norm = calc.am_norm.data();
    s.sound = calc.sound_frames.data();
    size_t n = size_t(std::max(calc.frames, 0));
    for (size_t size : {calc.pitch_norm.size(), calc.FM_norm.size(), calc.entropy_norm.size(),
                        calc.goodness_norm.size(), calc.am_norm.size(),
                        calc.sound_frames.size()})
        n = std::min(n, size);
    s.frames = static_cast<int>(n);
    return s;
}

QString SpacingWarning(double ms1, double ms2, double rate2)
{
    if (!(ms1 > 0) || !(ms2 > 0) || std::abs(ms1 - ms2) <= 0.01 * std::max(ms1, ms2))
        return {};
    // The whole advance of sound 2 whose frames come nearest to sound 1's spacing.
    int advance = static_cast<int>(std::lround(ms1 * rate2 / 1000.0));
    double best = frame_clock::SpacingMs(advance, rate2);
    for (const int other : {advance - 1, advance + 1}) {
        const double ms = frame_clock::SpacingMs(other, rate2);
        if (ms > 0 && std::abs(ms - ms1) < std::abs(best - ms1)) {
            advance = other;
            best = ms;
        }
    }
    auto ms = [](double v) { return QString::number(v, 'f', 3); };
    QString text = QStringLiteral(
                       "The frames of sound 1 are %1 ms apart and those of sound 2 %2 ms apart. "
                       "Similarity compares the sounds frame by frame, so the two intervals are "
                       "compared at different time scales.")
                       .arg(ms(ms1), ms(ms2));
    if (best > 0)
        text += QStringLiteral(" To compare them at one scale, set the advance slider of sound 2 "
                               "to %1 ms (%2 samples at %3 Hz) and analyse sound 2 again.")
                    .arg(best, 0, 'f', 2)  // as the slider's label shows it
                    .arg(advance)
                    .arg(rate2, 0, 'f', 0);
    return text;
}

QString ScoringRefusal(const SimilaritySound& a, int s1, int e1, const SimilaritySound& b,
                       int s2, int e2, const SimilarityOptions& o)
{
    if (!(o.W() > 0))
        return QStringLiteral(
            "Similarity cannot be scored: every feature weight is off. Check at least one of "
            "pitch, FM, entropy, goodness and AM among the similarity weights of the Options "
            "window.");
    for (const SimilaritySound* s : {&a, &b})
        if (s->frames <= 0 || !s->pitch_norm || !s->FM_norm || !s->entropy_norm
            || !s->goodness_norm || !s->am_norm || !s->sound)
            return QStringLiteral("Please open and analyse both sounds before scoring.");
    const int q = e1 - s1, r = e2 - s2;
    if (s1 < 0 || e1 > a.frames || s2 < 0 || e2 > b.frames)
        return QStringLiteral("The outlined intervals lie outside their sounds (sound 1: "
                              "frames %1 to %2 of %3; sound 2: frames %4 to %5 of %6). Please "
                              "outline them again.")
            .arg(s1).arg(e1).arg(a.frames).arg(s2).arg(e2).arg(b.frames);
    if (q < 2 || r < 2)
        return QStringLiteral("Please outline an interval of at least 2 frames in each sound "
                              "(sound 1: %1 frames, sound 2: %2 frames).")
            .arg(q).arg(r);
    const double pairs = double(q) * double(r);
    const bool images = o.images || o.mean_values;
    const double bytes = pairs * (8.0 + (images ? 4.0 * int(kImageCount) : 0.0));
    if (bytes > kScoringMemoryLimit)
        return QStringLiteral("The intervals are too long to score together: %1 frames of "
                              "sound 1 against %2 frames of sound 2 would need %3 MiB for the "
                              "similarity matrices%4, more than 1024 MiB. Please outline "
                              "shorter intervals%5.")
            .arg(q)
            .arg(r)
            .arg(static_cast<long long>(bytes / (1024.0 * 1024.0)))
            .arg(images ? QStringLiteral(" and images") : QString())
            .arg(images && !o.mean_values ? QStringLiteral(" or score without images")
                                          : QString());
    return {};
}

SimilarityResult ScoreIntervals(const SimilaritySound& a, int s1, int e1,
                                const SimilaritySound& b, int s2, int e2,
                                const SimilarityOptions& options)
{
    SimilarityResult res;
    res.refusal = ScoringRefusal(a, s1, e1, b, s2, e2, options);
    if (!res.refusal.isEmpty())
        return res;
    CleanVectorState();
    res.q = e1 - s1;
    res.r = e2 - s2;
    Scoring sc{a, b, s1, s2, res.q, res.r, options, res, {}, nullptr, nullptr,
               options.images || options.mean_values};
    if (sc.draw)
        sc.pictures = options.pictures & ((1u << kImageCount) - 1);
    const auto stop = [&res] {
        SimilarityResult stopped;
        stopped.refusal = QStringLiteral("The scoring was stopped.");
        stopped.stopped = true;
        res = std::move(stopped);
        return res;
    };
    if (!sc.Build())
        return stop();
    if (options.symmetric) {
        sc.Symmetric();
    } else {
        std::vector<SimilaritySection> area;
        if (!sc.Trace(area))
            return stop();
        PruneSections(area, sc.draw ? &res.marks : nullptr);
        sc.Measure(area);
        const SequentialOutcome seq =
            SequentialMatch(area, res.q, res.similarity, res.accuracy, options);
        res.sequential = seq.sequential;
        res.score = seq.score;
        res.order_break_sum = seq.order_break_sum;
        res.sections = std::move(area);
    }
    return res;
}

SimilarityPictures::Excerpt::Excerpt(const SimilaritySound& s, int start, int end)
{
    const float* from[5] = {s.pitch_norm, s.FM_norm, s.entropy_norm, s.goodness_norm, s.am_norm};
    for (size_t f = 0; f < 5; ++f)
        features[f].assign(from[f] + start, from[f] + end);
    sound.assign(s.sound + start, s.sound + end);
}

SimilaritySound SimilarityPictures::Excerpt::Sound() const
{
    SimilaritySound s;
    s.pitch_norm = features[0].data();
    s.FM_norm = features[1].data();
    s.entropy_norm = features[2].data();
    s.goodness_norm = features[3].data();
    s.am_norm = features[4].data();
    s.sound = sound.data();
    s.frames = static_cast<int>(sound.size());
    return s;
}

SimilarityPictures::SimilarityPictures(const SimilaritySound& a, int s1, int e1,
                                       const SimilaritySound& b, int s2, int e2,
                                       const SimilarityOptions& o)
{
    if (!ScoringRefusal(a, s1, e1, b, s2, e2, o).isEmpty())
        return;
    // The windows reach P frames past the intervals' ends (inside the files).
    const int P = o.interval_position + 1;
    a_ = Excerpt(a, s1, std::min(a.frames, e1 + P));
    b_ = Excerpt(b, s2, std::min(b.frames, e2 + P));
    q_ = e1 - s1;
    r_ = e2 - s2;
    o_ = o;
    o_.keep_going = {};
    o_.export_matrix = false;
    o_.keep_matrices = false;
    o_.room = nullptr;
}

Rgb32Picture SimilarityPictures::Draw(int image, SimilarityRoom* room) const
{
    if (IsNull() || image < 0 || image >= kImageCount)
        return {};
    CleanVectorState();
    const SimilaritySound a = a_.Sound(), b = b_.Sound();
    SimilarityOptions o = o_;
    o.images = true;
    o.pictures = 1u << image;
    o.room = room;
    SimilarityResult res;
    res.q = q_;
    res.r = r_;
    Scoring sc{a, b, 0, 0, q_, r_, o, res, {}, nullptr, nullptr, true};
    sc.pictures = o.pictures;
    sc.Build();
    if (image == kImageRegions && !o.symmetric)
        sc.MarkBorders();
    return std::move(res.images[size_t(image)]);
}

double KolmogorovSmirnov(const float* values1, const uint8_t* flags1, int start1, int end1,
                         const float* values2, const uint8_t* flags2, int start2, int end2)
{
    std::vector<float> x, y;
    for (int f = std::max(start1, 0); f < end1; ++f)
        if (flags1[f])
            x.push_back(values1[f]);
    for (int f = std::max(start2, 0); f < end2; ++f)
        if (flags2[f])
            y.push_back(values2[f]);
    const size_t n1 = x.size(), n2 = y.size();
    if (n1 < 5 || n2 < 5)
        return 0;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    size_t k = 0, l = 0;
    double F1 = 0, F2 = 0, D = 0;
    while (k < n1 && l < n2) {
        const float d1 = x[k], d2 = y[l];
        if (d1 <= d2)
            F1 = double(++k) / double(n1);
        if (d2 <= d1)
            F2 = double(++l) / double(n2);
        D = std::max(D, std::fabs(F2 - F1));
    }
    return D;
}

double SegmentedDistance(const SyllableMeasures& s1, const SyllableMeasures& s2,
                         const SyllableMeasures& dev)
{
    double sum = 0;
    for (size_t k = 0; k < s1.size(); ++k) {
        const double d = s1[k] - s2[k];
        sum += (d * d) / (dev[k] * dev[k]);
    }
    return sum / 11.0;
}

QString ListNumber(double value) { return ListCellText(value, 5); }

}  // namespace explore
