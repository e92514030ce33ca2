// Duration of acoustic states (DAS), and the two quick scans by which the long-file viewer and
// the open-sound dialog draw a coarse derivative image of a file without a full analysis.
#include "engine/feature_calc.h"
#include "engine/run_memory.h"

#include "engine/frame_geometry.h"
#include "engine/wav_iterator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using frame_geometry::kCepstrumPoints;

// Eight floats worked on at once (the compiler's vector extension), and the lanes of a
// comparison of them.
typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));
typedef int Int4 __attribute__((vector_size(16)));

#define VIRELLE_INLINE inline __attribute__((always_inline))

// Room on both sides of every row below, holding values that are not numbers: no frame lies
// farther than T from them, so reading a few places beyond a row's frames changes nothing.
constexpr int kRoom = 8;

// The features of every frame by residue class modulo a grid step d (frames r, r + d,
// r + 2d, ... side by side), so that the grid frames a scan tests lie next to one another.
struct StateGrid {
    const float* rows[4]; // frame r + t x d at rows[q][start[r] + kRoom + t]
    const size_t* start;
    int d;
};

// What the scans read: the features frame after frame, and on a coarse grid (step M) and a
// fine one (step M / 5).
struct StateRows {
    const float* linear[4]; // frame j at linear[q][j + kRoom]
    StateGrid coarse, fine;
    int M;
    float T;
    // Boxes of the features of the frames from frame 1 on, level by level: on level L one box
    // for every 2^BoxBits(L) frames (box b from frame b x 2^BoxBits(L)): its least values at
    // boxes[L][8b ..], its greatest at boxes[L][8b + 4 ..].
    const float* boxes[5];
    // The largest squared distance from frame i to the far corner of a box at which every
    // frame of the box certainly lies within T of frame i as the scans compute it; below 0
    // when no box is to be trusted.
    double inside;
};

// Boxes of 64 frames on the lowest level, each level's eight times as long as the one below.
constexpr int kLevels = 5;
constexpr int BoxBits(int L)
{
    return 6 + 3 * L;
}

// The rows of one grid, in four vectors of the engine's (kept from run to run).
class GridRows {
public:
    GridRows(const float* const from[4], int n, int d, std::vector<float>* rows)
        : d_(d), start_(static_cast<size_t>(d) + 1), rows_(rows)
    {
        for (int r = 0; r < d; ++r)
            start_[static_cast<size_t>(r) + 1] = start_[static_cast<size_t>(r)] +
                static_cast<size_t>((r <= n ? (n - r) / d + 1 : 0) + 2 * kRoom);
        for (int q = 0; q < 4; ++q) {
            run_memory::Assign(rows_[q], start_.back(), std::numeric_limits<float>::quiet_NaN());
            for (int r = 0; r < d; ++r)
                for (int j = r, t = 0; j <= n; j += d, ++t)
                    rows_[q][start_[static_cast<size_t>(r)] + kRoom + static_cast<size_t>(t)] = from[q][j];
        }
    }

    StateGrid Grid() const
    {
        return {{rows_[0].data(), rows_[1].data(), rows_[2].data(), rows_[3].data()}, start_.data(), d_};
    }

private:
    int d_;
    std::vector<size_t> start_;
    std::vector<float>* rows_;
};

// The boxes of the features of the frames 1 .. n on every level, into `to` (kept from run to
// run), level after level from the lowest; at[L]: where level L starts. Per box the least
// values of the four features, then the greatest. A box with a value that is not a finite
// number holds +inf as least and -inf as greatest values, so that no frame is taken to be near
// all of its frames.
void MakeBoxes(const float* const linear[4], int n, std::vector<float>& to, size_t at[kLevels])
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    size_t count[kLevels], total = 0;
    for (int L = 0; L < kLevels; ++L) {
        count[L] = (static_cast<size_t>(n) >> BoxBits(L)) + 1;
        at[L] = 8 * total;
        total += count[L];
    }
    run_memory::Assign(to, 8 * total, 0.0f);
    for (size_t b = 0; b < total; ++b)
        for (int q = 0; q < 4; ++q) {
            to[8 * b + static_cast<size_t>(q)] = inf;
            to[8 * b + 4 + static_cast<size_t>(q)] = -inf;
        }
    std::vector<char> bad(total, 0);
    // Frame 0 is never scanned: it is left out.
    for (int j = 1; j <= n; ++j) {
        const size_t b = static_cast<size_t>(j >> BoxBits(0));
        float* box = &to[8 * b];
        for (int q = 0; q < 4; ++q) {
            const float v = linear[q][j + kRoom];
            if (!std::isfinite(v))
                bad[b] = 1;
            box[q] = std::min(box[q], v);
            box[4 + q] = std::max(box[4 + q], v);
        }
    }
    for (int L = 1; L < kLevels; ++L)
        for (size_t b = 0; b < count[L - 1]; ++b) {
            const size_t from = at[L - 1] / 8 + b, into = at[L] / 8 + (b >> (BoxBits(L) - BoxBits(L - 1)));
            bad[into] |= bad[from];
            for (size_t q = 0; q < 4; ++q) {
                to[8 * into + q] = std::min(to[8 * into + q], to[8 * from + q]);
                to[8 * into + 4 + q] = std::max(to[8 * into + 4 + q], to[8 * from + 4 + q]);
            }
        }
    for (size_t b = 0; b < total; ++b)
        if (bad[b])
            for (int q = 0; q < 4; ++q) {
                to[8 * b + static_cast<size_t>(q)] = inf;
                to[8 * b + 4 + static_cast<size_t>(q)] = -inf;
            }
}

// The bound of StateRows::inside for the threshold T. The scans compute a squared distance in
// single precision as a sum of four squares, within a relative error of a few units of 2^-24
// of the true one; a true distance within T (1 - 1e-5) is therefore computed within T. A
// threshold too small for that margin (or below 0, or not a number) trusts no box.
double InsideBound(float T)
{
    return std::isfinite(T) && T >= 1e-30f ? static_cast<double>(T) * (1 - 1e-5) : -1.0;
}

// Frame i's features in every lane.
struct Centre {
    Float8 q[4];
    Float8 T;
    double v[4]; // and once, for the boxes
};

VIRELLE_INLINE Centre CentreOf(const StateRows& s, int i)
{
    Centre c;
    for (int q = 0; q < 4; ++q) {
        const float v = s.linear[q][i + kRoom];
        c.q[q] = Float8{v, v, v, v, v, v, v, v};
        c.v[q] = v;
    }
    c.T = Float8{s.T, s.T, s.T, s.T, s.T, s.T, s.T, s.T};
    return c;
}

// Bits 0 .. 7: which of the eight frames at rows[q][k ..] lie outside the state of the centre.
// The distance is written as for one frame (a * a + b * b + c * c + d * d), so that every lane
// computes what a frame-by-frame test computes.
VIRELLE_INLINE uint32_t Outside8(const Centre& c, const float* const rows[4], size_t k)
{
    Float8 x[4];
    std::memcpy(&x[0], rows[0] + k, sizeof x[0]);
    std::memcpy(&x[1], rows[1] + k, sizeof x[1]);
    std::memcpy(&x[2], rows[2] + k, sizeof x[2]);
    std::memcpy(&x[3], rows[3] + k, sizeof x[3]);
    const Float8 a = c.q[0] - x[0], b = c.q[1] - x[1], e = c.q[2] - x[2], g = c.q[3] - x[3];
    const Int8 out = a * a + b * b + e * e + g * g > c.T;
    const Int8 weights = {1, 2, 4, 8, 16, 32, 64, 128};
    const Int8 bits = out & weights;
    const Int4 four = __builtin_shufflevector(bits, bits, 0, 1, 2, 3) |
                      __builtin_shufflevector(bits, bits, 4, 5, 6, 7);
    const Int4 two = four | __builtin_shufflevector(four, four, 2, 3, 0, 1);
    return static_cast<uint32_t>(two[0] | two[1]);
}

// The lowest `count` bits of x in reverse order.
VIRELLE_INLINE uint64_t ReverseLow(uint64_t x, int count)
{
    x = ((x & 0x5555555555555555ull) << 1) | ((x >> 1) & 0x5555555555555555ull);
    x = ((x & 0x3333333333333333ull) << 2) | ((x >> 2) & 0x3333333333333333ull);
    x = ((x & 0x0F0F0F0F0F0F0F0Full) << 4) | ((x >> 4) & 0x0F0F0F0F0F0F0F0Full);
    x = __builtin_bswap64(x);
    return count >= 64 ? x : x >> (64 - count);
}

VIRELLE_INLINE uint64_t LowBits(int count)
{
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Whether every frame of the box lies within T of the centre, as the scans compute it: the
// box's corner farthest from the centre does, with the margin of StateRows::inside.
VIRELLE_INLINE bool BoxInside(const Centre& c, const float* box, double inside)
{
    double far = 0;
    for (int q = 0; q < 4; ++q) {
        const double below = c.v[q] - box[q], above = static_cast<double>(box[4 + q]) - c.v[q];
        const double m = below > above ? below : above;
        far += m * m;
    }
    return far <= inside;
}

// Bit b set when grid frame i + (first + b) x step x d lies outside the state of frame i,
// for b = 0 .. count - 1 (count at most 64).
VIRELLE_INLINE uint64_t GridBits(const StateGrid& grid, const Centre& c, int i, int step, int first, int count)
{
    const size_t base = grid.start[i % grid.d] + kRoom;
    const int t0 = i / grid.d; // frame i's place in its class
    uint64_t bits = 0;
    if (step > 0) {
        for (int b = 0; b < count; b += 8)
            bits |= static_cast<uint64_t>(Outside8(c, grid.rows, base + static_cast<size_t>(t0 + first + b))) << b;
        return bits & LowBits(count);
    }
    // Backward the places t0 - first - (count - 1) .. t0 - first, in the order they lie in,
    // eight at a time from the lowest (read a few places lower, so that the groups are whole).
    const int whole = (count + 7) & ~7;
    const size_t low = base + static_cast<size_t>(t0 - first) - static_cast<size_t>(whole - 1);
    for (int m = 0; m < whole; m += 8)
        bits |= static_cast<uint64_t>(Outside8(c, grid.rows, low + static_cast<size_t>(m))) << m;
    return ReverseLow(bits, whole) & LowBits(count);
}

// Bit k set when frame lo + k lies outside the state of frame i, for frames lo .. hi (at most
// 64 of them).
VIRELLE_INLINE uint64_t FrameBits(const StateRows& s, const Centre& c, int lo, int hi)
{
    uint64_t bits = 0;
    for (int j = lo; j <= hi; j += 8)
        bits |= static_cast<uint64_t>(Outside8(c, s.linear, static_cast<size_t>(j + kRoom))) << (j - lo);
    return bits & LowBits(hi - lo + 1);
}

// The first run of M consecutive frames outside the state of frame i among the frames
// i + u x step, u = from .. to (1 <= from <= to), in direction `step` (+1 or -1): the frame at
// which it is complete, or 0 when those frames hold none.
//
// Grid frames are tested first. On a grid of step d, M consecutive frames hold at least
// k = M / d consecutive grid frames: only around k consecutive grid frames that all lie
// outside are the frames between them tested, for a run that holds them. The coarse grid
// (step M, k = 1) serves a frame most others lie near; where many of its grid frames lie
// outside, the scan goes on with the fine grid (step M / 5), on which five in a row must.
VIRELLE_INLINE int ScanRange(const StateRows& s, const Centre& c, int i, int step, int from, int to)
{
    const int M = s.M;
    // Frames are counted from i in the scan's direction: frame u is i + u x step.
    const int lowest = step > 0 ? i + from : i - to, highest = step > 0 ? i + to : i - from;
    // The first run holding grid frames g .. g + k - 1 of a grid of step d: its last frame in
    // the scan's direction, or 0 when there is none.
    auto runAround = [&](int g, int k, int d) {
        const int a = i + ((g + k - 1) * d - (M - 1)) * step, b = i + (g * d + (M - 1)) * step;
        int lo = a < b ? a : b, hi = a < b ? b : a;
        lo = lo < lowest ? lowest : lo;
        hi = hi > highest ? highest : hi;
        if (hi - lo + 1 < M)
            return 0;
        const uint64_t out = FrameBits(s, c, lo, hi);
        // Bit j of runs: frames lo + j .. lo + j + M - 1 all lie outside.
        uint64_t runs = out;
        for (int q = 1; q < M; ++q)
            runs &= out >> q;
        if (!runs)
            return 0;
        // Forward the run nearest to frame i ends at its last frame; backward at its first.
        return step > 0 ? lo + __builtin_ctzll(runs) + M - 1 : lo + 63 - __builtin_clzll(runs);
    };

    // The coarse grid, 64 grid frames at a time, while few of them lie outside. Every run
    // holds one of its frames.
    const int coarse = to / M;      // grid frames .. coarse
    int done = from - 1;            // frames from .. done are settled: no run holds any of them
    for (int first = (from + M - 1) / M; first <= coarse; first += 64) {
        const int count = coarse - first + 1 < 64 ? coarse - first + 1 : 64;
        uint64_t out = GridBits(s.coarse, c, i, step, first, count);
        if (__builtin_popcountll(out) > 6)
            break;
        for (; out; out &= out - 1)
            if (const int end = runAround(first + __builtin_ctzll(out), 1, M))
                return end;
        done = (first + count - 1) * M;
    }

    // The fine grid from there on; a word holds k - 1 grid frames of the word before and up
    // to 65 - k new ones.
    const int d = s.fine.d, k = M / d;
    const int grid = to / d;
    const int fresh = 65 - k;
    uint64_t carried = 0;
    for (int first = done / d + 1; first <= grid; first += fresh) {
        const int count = grid - first + 1 < fresh ? grid - first + 1 : fresh;
        const uint64_t word = carried | (GridBits(s.fine, c, i, step, first, count) << (k - 1));
        carried = k > 1 ? word >> fresh : 0;
        // Bit b of tuples: grid frames first - (k - 1) + b .. + k - 1 all lie outside.
        uint64_t tuples = word;
        for (int q = 1; q < k; ++q)
            tuples &= word >> q;
        for (; tuples; tuples &= tuples - 1)
            if (const int end = runAround(first - (k - 1) + __builtin_ctzll(tuples), k, d))
                return end;
    }
    return 0;
}

// One scan of DAS from frame i in direction `step` (+1 or -1) over the frames up to `last`
// (inclusive): the frame at which M consecutive frames outside the state of frame i are
// complete, or `last` when there are no such frames.
//
// No run holds a frame of a box (of any level) that lies wholly within the state: such
// boxes are passed over, and the frames between them scanned a few blocks at a time. A
// long steady sound (silence, a held tone) is thus crossed in a few steps.
VIRELLE_INLINE int ScanState(const StateRows& s, const Centre& c, int i, int step, int last)
{
    const int span = (last - i) * step;
    // Offset of the far side of the box of 2^bits frames that holds frame f, in the scan's
    // direction.
    auto farSide = [&](int f, int bits) {
        const int low = f >> bits << bits;
        return step > 0 ? low + (1 << bits) - 1 - i : i - low;
    };
    // Whether the box of level L that holds frame f lies wholly within the state.
    auto blockInside = [&](int f, int L) {
        return BoxInside(c, s.boxes[L] + 8 * static_cast<size_t>(f >> BoxBits(L)), s.inside);
    };
    constexpr int kStretch = 4; // blocks scanned at once at most
    int u = 1;
    while (u <= span) {
        const int f = i + u * step;
        // A block within the state may lie in a box of a higher level that is wholly within
        // it too: the largest such box is passed over.
        if (blockInside(f, 0)) {
            int L = 1;
            while (L < kLevels && blockInside(f, L))
                ++L;
            u = farSide(f, BoxBits(L - 1)) + 1;
            continue;
        }
        // The blocks from here to the next one wholly within the state, kStretch at most.
        int end = farSide(f, BoxBits(0));
        bool closed = false;
        for (int blocks = 1; end < span && blocks < kStretch; ++blocks) {
            const int g = i + (end + 1) * step;
            if ((closed = blockInside(g, 0)))
                break;
            end = farSide(g, BoxBits(0));
        }
        end = end < span ? end : span;
        if (const int e = ScanRange(s, c, i, step, u, end))
            return e;
        // A run may reach past a stretch that ends on frames it did not test: the last M - 1
        // of them are scanned again with the next.
        const int next = closed ? end + 1 : end - (s.M - 2);
        u = next > u ? next : u + 1;
        if (end >= span)
            break;
    }
    return last;
}

// DAS of frames from .. to of a file of n frames into das: from the frame at which the first
// run before a frame is complete to the frame at which the first run after it is complete. The
// rows hold frame base + j at place j (frames base + 1 .. n at least as far as the scans of
// these frames reach). Made once for the processor's wider vectors and once for any.
__attribute__((target_clones("avx2", "default")))
void ScanStates(const StateRows& s, int base, int from, int to, int n, int longest, float* das)
{
    for (int f = from; f <= to; ++f) {
        const int i = f - base;
        const Centre c = CentreOf(s, i);
        // Forward up to the file's last frame, backward down to frame 1; neither scan goes
        // further than `longest` frames.
        const int ahead = ScanState(s, c, i, +1, (n < f + longest ? n : f + longest) - base);
        const int behind = ScanState(s, c, i, -1, (1 > f - longest ? 1 : f - longest) - base);
        das[f] = static_cast<float>(ahead - behind);
    }
}

#undef VIRELLE_INLINE

} // namespace

void CKX_FeatureCalc::CalcDAS()
{
    CalcDAS(kStateBlock);
}

void CKX_FeatureCalc::CalcDAS(int block)
{
    const int n = frame;
    // The DAS array comes with the continuity pass; without it there is nothing to fill.
    if (n <= 0 || DAS.size() < static_cast<size_t>(n) + 1 || pitch_norm.size() < static_cast<size_t>(n) + 1)
        return;
    std::fill(DAS.begin(), DAS.begin() + n, 0.0f);
    if (n - 11 < 10)
        return;
    block = std::max(block, 1);
    const int M = std::max(params.das_mismatches, 1); // the track bar holds 1 .. 20
    const float T = static_cast<float>(params.state_transition_Num);
    std::vector<float>* linear = das_rows.linear;
    // The frames 10 .. n - 11 a block at a time. The rows of a block hold the frames its scans
    // can reach (kLongestState on either side of it, within 1 .. n), so what the rows of a run
    // take is bounded whatever the file's length; a scan finds what it finds on the rows of the
    // whole file, as the rows hold every frame it may look at.
    for (int first = 10; first <= n - 11; first += block) {
        const int last = std::min(n - 11, first + (block - 1));
        const int base = std::max(1, first - kLongestState) - 1;
        const int m = std::min(n, last + kLongestState) - base;
        // Place j of the rows is frame base + j.
        const float* const features[4] = {pitch_norm.data() + base, FM_norm.data() + base,
                                          entropy_norm.data() + base, goodness_norm.data() + base};
        for (int q = 0; q < 4; ++q) {
            run_memory::Assign(linear[q], static_cast<size_t>(m) + 1 + 2 * kRoom,
                               std::numeric_limits<float>::quiet_NaN());
            std::copy(features[q], features[q] + m + 1, linear[q].begin() + kRoom);
        }
        const GridRows coarse(features, m, M, das_rows.coarse),
            fine(features, m, std::max(M / 5, 1), das_rows.fine);
        const float* const rowsOf[4] = {linear[0].data(), linear[1].data(), linear[2].data(), linear[3].data()};
        size_t at[kLevels];
        MakeBoxes(rowsOf, m, das_rows.boxes, at);
        StateRows rows{{rowsOf[0], rowsOf[1], rowsOf[2], rowsOf[3]},
                       coarse.Grid(), fine.Grid(), M, T,
                       {}, InsideBound(T)};
        for (int L = 0; L < kLevels; ++L)
            rows.boxes[L] = das_rows.boxes.data() + at[L];
        ScanStates(rows, base, first, last, n, kLongestState, DAS.data());
    }
}

void CKX_FeatureCalc::AddWindowSlice()
{
    if (draw_windows == 0)
        return;
    auto slice = std::make_unique<CKX_FeatImgSlice>();
    for (int i = 1; i <= 127; ++i) {
        const double v = std::trunc(-(power[2 * i] * viewer_gain));
        slice->rows[i] = v < -64000 ? int16_t(-32000) : PackValue<int16_t>(v + 32000);
    }
    deriv_image.AddSlice(std::move(slice));
}

bool CKX_FeatureCalc::QuickScan(CWavIterator& reader)
{
    FreeFrameData();
    max_deriv = 0;
    viewer_pos = 0;
    read_pos = reader.FirstSample();
    file_samples = reader.SampleCount();
    frame = 0;
    float* in = plan_cepstrum.Input();
    const kxFFTAPI::Complex* out = plan_cepstrum.Output();
    if (!in) {
        reader.Close();
        return false;
    }
    // A thousand columns over the whole file, each of one window of the viewer's transform.
    constexpr int kColumns = 1000;
    constexpr int N = kCepstrumPoints;
    while (file_samples >= viewer_pos + 2 * N) {
        ++frame;
        reader.ReadSamples(read_pos, in, N);
        try {
            plan_cepstrum.Run();
        } catch (...) {
            reader.Close();
            return false;
        }
        for (int j = 0; j < N / 2; ++j) {
            power[j] = static_cast<double>(out[j].re) * out[j].re +
                       static_cast<double>(out[j].im) * out[j].im;
            max_deriv = std::max(max_deriv, power[j]);
        }
        AddWindowSlice();
        std::memset(in, 0, sizeof(float) * N);
        const int s = file_samples / kColumns;
        read_pos = read_pos - (N - s);
        viewer_pos += s;
        if (read_pos < 0 || frame >= kColumns) {
            reader.Close();
            return true;
        }
    }
    reader.Close();
    return false;
}

bool CKX_FeatureCalc::ScanWindows(CWavIterator& reader, int count, bool even)
{
    if (count <= 0)
        return true;
    float* in = plan_cepstrum.Input();
    const kxFFTAPI::Complex* out = plan_cepstrum.Output();
    if (!in)
        return false;
    // The viewer's windows go through the cepstrum's transform.
    const int L = frame_geometry::DataWindow(params.FFT_window, kCepstrumPoints);
    if (taper1.size() != static_cast<size_t>(L))
        TakeTapers(L);
    const int step = even ? file_samples / count : static_cast<int>(params.advance_window);
    const int back = L - step;
    const float boost = params.boost_amplitude ? 5.0f : 1.0f;
    const int bins = std::min(std::max(params.spectrum_range, 0), kCepstrumPoints / 2 + 1);
    std::vector<float> twice;
    if (params.freq_range_low)
        twice.assign(static_cast<size_t>(2 * L), 0.0f);
    int done = 0;
    for (;;) {
        if (file_samples < viewer_pos + 2 * L)
            return false;
        ++frame;
        for (int i = 0; i < L; ++i)
            in[i] *= taper1[static_cast<size_t>(i)] * boost;
        try {
            plan_cepstrum.Run();
        } catch (...) {
            return false;
        }
        for (int j = 0; j < bins; ++j) {
            power[j] = static_cast<double>(out[j].re) * out[j].re +
                       static_cast<double>(out[j].im) * out[j].im;
            max_deriv = std::max(max_deriv, power[j]);
        }
        AddWindowSlice();
        std::memset(in, 0, sizeof(float) * kCepstrumPoints);
        read_pos -= back;
        viewer_pos -= back;
        if (read_pos < 0)
            return true;
        if (params.freq_range_low) {
            std::fill(twice.begin(), twice.end(), 0.0f);
            reader.ReadSamples(read_pos, twice.data(), 2 * L);
            for (int i = 0; i < L; ++i)
                in[i] = twice[static_cast<size_t>(2 * i)];
            viewer_pos += 2 * L;
        } else {
            reader.ReadSamples(read_pos, in, L);
            viewer_pos += L;
        }
        if (read_pos < 0 || ++done >= count)
            return true;
    }
}
