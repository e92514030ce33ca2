// Frequency contours: points where the spectral derivative turns from a strong positive to a
// strong negative value, linked from frame to frame into labelled contours, and the three
// per-frame features derived from the contours present in each frame: continuity in time
// (mean duration of the contours, frames), continuity in frequency (mean span, bins) and the
// slope value.
//
// The derivative rows are compared in percent of the largest derivative value of the whole run,
// which is known only after the last frame. The points are therefore looked for while the frames
// are computed, on the last four rows as they come: each candidate keeps the range of final
// scales for which it passes the thresholds, and the continuity pass keeps those whose range
// holds the final scale. A candidate that no larger scale can make a point is dropped at once.
//
// What a run keeps of its candidates does not grow with what the sound holds. They are listed
// with their bounds while the list is short (kListedBudget). Beyond that, when the run's
// windows can be read again (SetFrameSource), a candidate that passes unless the final scale
// grows to more than kSureFactor times the present one is kept as one bit of the frame's bit
// set, with the least such bound of the frame, and the others are listed, at most
// kListedPerFrame of them: a frame whose bits the final scale does not settle, or whose list
// overflowed, has its rows computed again at the end and its candidates looked for anew.
// Without a frame source every candidate is listed.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/frame_geometry.h"
#include "engine/run_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using frame_geometry::kRowBins;
using frame_geometry::kSpectrumBins;

// Four floats worked on at once (the compiler's vector extension).
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

constexpr float kInf = std::numeric_limits<float>::infinity();

// A candidate is kept as a bit when its bound is above this many times the present scale.
constexpr double kSureFactor = 64;
// The most candidates a frame lists with their bounds when its windows can be read again.
constexpr int kListedPerFrame = 16;
// candidate_count of a frame whose candidates are looked for again at the end.
constexpr uint8_t kLookAgain = 255;

// The final scales s (> 0) for which a condition holds: lo < s < hi.
struct ScaleRange {
    float lo, hi;
    static ScaleRange all() { return {-1.0f, kInf}; }
    static ScaleRange none() { return {kInf, -1.0f}; }
    bool empty() const { return !(lo < hi); }
    ScaleRange operator&(const ScaleRange& o) const { return {std::max(lo, o.lo), std::min(hi, o.hi)}; }
    // For the ranges of one point, which all bound s from the same side.
    ScaleRange operator|(const ScaleRange& o) const { return {std::min(lo, o.lo), std::max(hi, o.hi)}; }
};

// Where w / s > h, for a value w of bin `bin` (bin 0 is never scaled).
ScaleRange above(double w, int bin, double h)
{
    if (bin == 0)
        return w > h ? ScaleRange::all() : ScaleRange::none();
    if (h > 0)
        return w > 0 ? ScaleRange{-1.0f, static_cast<float>(w / h)} : ScaleRange::none();
    if (h < 0)
        return w >= 0 ? ScaleRange::all() : ScaleRange{static_cast<float>(w / h), kInf};
    return w > 0 ? ScaleRange::all() : ScaleRange::none();
}

// v where x < 0, else 0, without a branch. Adding 0 turns -0 into +0, which is not below 0.
inline float negativeOr0(float x, float v)
{
    const float y = x + 0.0f;
    uint32_t bits, value;
    std::memcpy(&bits, &y, 4);
    std::memcpy(&value, &v, 4);
    value &= 0u - (bits >> 31);
    float r;
    std::memcpy(&r, &value, 4);
    return r;
}

inline float cell(const float* row, int k)
{
    return k >= 0 && k < kRowBins ? row[k] : 0.0f;
}

// For bins k0 .. kEnd - 1 (2 <= k0, kEnd <= 240) of the rows of frames l - 1 .. l + 2: the
// largest min(m, -n) over the confirmed sign changes from the bin's value m > 0 to a neighbour
// n < 0, times max(1, bins from the centre c); 0 where there is none. Written without
// branches, so that the bins are worked on several at a time; made once for the processor's
// wider vectors and once for any.
__attribute__((target_clones("avx2", "default")))
void WeightedBins(const float* const rows[4], int k0, int kEnd, float c, float* weighted)
{
    const float* Dm1 = rows[0];
    const float* D0 = rows[1];
    const float* Dp1 = rows[2];
    const float* Dp2 = rows[3];
    for (int k = k0; k < kEnd; ++k) {
        const float m = D0[k];
        float b = negativeOr0(Dm1[k] * Dp2[k], -Dp1[k]);
        b = std::max(b, negativeOr0(D0[k - 1] * D0[k + 2], -D0[k + 1]));
        b = std::max(b, negativeOr0(Dm1[k - 1] * Dp2[k + 2], -Dp1[k + 1]));
        b = std::max(b, negativeOr0(Dm1[k + 1] * Dp2[k - 2], -Dp1[k - 1]));
        const float g = std::max(std::fabs(static_cast<float>(k) - c), 1.0f);
        weighted[k] = negativeOr0(-m, std::min(m, b) * g);
    }
}

// Bit j set where x[j] > limit, for j = 0 .. 31.
inline uint32_t BitsAbove(const float* x, float limit)
{
    const Float4 l = {limit, limit, limit, limit};
    uint32_t bits = 0;
    for (int j = 0; j < 32; j += 4) {
        Float4 v;
        std::memcpy(&v, x + j, sizeof v);
        const Int4 above = (v > l) & Int4{1, 2, 4, 8};
        bits |= static_cast<uint32_t>(above[0] | above[1] | above[2] | above[3]) << j;
    }
    return bits;
}

// Whether a candidate with this bound is a point at the final scale.
inline bool Passes(double scale, float bound, bool upper)
{
    return upper ? scale < bound : scale > bound;
}

inline void SetBit(uint32_t* bits, int k)
{
    bits[k >> 5] |= 1u << (k & 31);
}

inline bool AnyBit(const uint32_t* bits)
{
    for (int w = 0; w < CKX_FeatureCalc::kPointWords; ++w)
        if (bits[w])
            return true;
    return false;
}

struct ContourExtent {
    bool seen = false;
    int first = 0, last = 0, low = 0, high = 0;
    int duration() const { return seen ? last - first : 0; }
    int span() const { return seen ? high - low : 0; }
};

// The first bit at or after bin t of a frame's bit set, or kRowBins.
inline int NextBit(const uint32_t* bits, int t)
{
    for (int w = t >> 5; w < CKX_FeatureCalc::kPointWords; ++w) {
        const uint32_t x = w == (t >> 5) ? bits[w] & (~0u << (t & 31)) : bits[w];
        if (x)
            return w * 32 + __builtin_ctz(x);
    }
    return kRowBins;
}

inline bool HasBit(const uint32_t* bits, int k)
{
    return k >= 0 && k < kRowBins && ((bits[k >> 5] >> (k & 31)) & 1u) != 0;
}

// Labels the contour points frame by frame: a point continues the contour of a neighbour in
// the previous frame; a run of adjacent points continues one contour or starts a new one
// together. The label rows start as copies of the points (1 in every point's bin), and only
// bins 4 .. b - 5 (and the rest of a run that starts there) are labelled.
class ContourLabeller {
public:
    explicit ContourLabeller(int b) : b_(b) {}

    // The labels of frame o (a frame with points, after the frames before it) from its point
    // bits; labelled(bin, label) for every point labelled, in the order of the bins.
    template <typename Labelled>
    void Frame(int o, const uint32_t* bits, Labelled&& labelled)
    {
        // The row of the older of the two frames kept is emptied and takes this frame.
        const int c = held_[0] < held_[1] ? 0 : 1;
        int32_t* cur = rows_[c];
        if (heldBits_[c])
            for (int w = 0; w < CKX_FeatureCalc::kPointWords; ++w)
                for (uint32_t x = heldBits_[c][w]; x; x &= x - 1)
                    cur[w * 32 + __builtin_ctz(x)] = 0;
        for (int w = 0; w < CKX_FeatureCalc::kPointWords; ++w)
            for (uint32_t x = bits[w]; x; x &= x - 1)
                cur[w * 32 + __builtin_ctz(x)] = 1;
        // The previous frame's labels, when it had points; none otherwise. (Every bin looked at
        // below lies in 3 .. 255.)
        const int32_t* prev = held_[1 - c] == o - 1 ? rows_[1 - c] : none_;
        auto before = [prev](int k) { return prev[k]; };
        for (int t = NextBit(bits, 4); t <= b_ - 5; t = NextBit(bits, t)) {
            int label = before(t) ? before(t) : before(t + 1) ? before(t + 1) : before(t - 1);
            if (label) {
                cur[t] = label;
                labelled(t, label);
                ++t;
                continue;
            }
            if (HasBit(bits, t + 1)) {
                int run = 0;
                while (HasBit(bits, t + run))
                    ++run;
                for (int j = t - 1; j <= t + run + 1 && j < kRowBins; ++j)
                    if (before(j)) {
                        label = before(j);
                        break;
                    }
                if (!label)
                    label = ++lastLabel_;
                for (int j = 0; j < run; ++j) {
                    cur[t + j] = label;
                    labelled(t + j, label);
                }
                t += run;
                continue;
            }
            label = ++lastLabel_;
            cur[t] = label;
            labelled(t, label);
            ++t;
        }
        held_[c] = o;
        heldBits_[c] = bits;
        last_ = c;
    }

    // The labels of the last frame (0 where it has no point).
    const int32_t* Labels() const { return rows_[last_]; }
    // The least label in the last frame, whose point bits are `bits`: every contour with a
    // smaller label has ended. (A point left unlabelled holds 1.)
    int LeastLabel(const uint32_t* bits) const
    {
        int least = std::numeric_limits<int>::max();
        for (int w = 0; w < CKX_FeatureCalc::kPointWords; ++w)
            for (uint32_t x = bits[w]; x; x &= x - 1)
                least = std::min(least, rows_[last_][w * 32 + __builtin_ctz(x)]);
        return least;
    }
    int LastLabel() const { return lastLabel_; }

private:
    int b_;
    int32_t rows_[2][kRowBins] = {};
    int32_t none_[kRowBins] = {};
    int held_[2] = {-2, -2};
    const uint32_t* heldBits_[2] = {nullptr, nullptr};
    int last_ = 0;
    int lastLabel_ = 0;
};

} // namespace

// ---------------------------------------------------------------- candidates while the frames come

template <typename Sink>
void CKX_FeatureCalc::FindCandidates(const float* const rows[4], int l, double sNow, Sink&& sink) const
{
    const float* Dm1 = rows[0];
    const float* D0 = rows[1];
    const float* Dp1 = rows[2];
    const float* Dp2 = rows[3];
    const double f = params.contour_thresh * 0.01;
    const float bw = bin_width != 0 ? bin_width : 1.0f;
    const double ent = std::fabs(static_cast<double>(feature_util::valueAt(entropy, l))) * f;
    const double centre = feature_util::valueAt(mean_frequency, l) / bw;
    const int kFrom = std::clamp(static_cast<int>(params.min_freq_bin), 0, kRowBins);
    const float kTo = std::min(params.max_freq_bin, 240.0f);
    const int kEnd = kTo > 0 ? std::min(static_cast<int>(std::ceil(kTo)), 240) : 0;
    // The final scale is at least the present one.
    auto keep = [&](int k, float bound, bool upper) {
        if (upper && sNow > 0 && bound <= sNow)
            return;
        sink(k, bound, upper);
    };

    // Any threshold, any bin: the scales at which m / s > h and, for one of the patterns,
    // n / s < -h (bin 0 is never scaled).
    auto general = [&](int k) {
        const double m = D0[k];
        if (m == 0)
            return;
        const double d = std::fabs(k - centre);
        const double h = ent / (d >= 1 ? d : 1);
        const ScaleRange mAbove = above(m, k, h);
        if (mAbove.empty())
            return;
        ScaleRange point = ScaleRange::none();
        // A sign change from m to a neighbour n, confirmed by a sign change between the outer
        // points of the same line: over time, over frequency, and along both diagonals.
        auto pattern = [&](double n, int nBin, double outer1, double outer2) {
            if (m * n < 0 && outer1 * outer2 < 0)
                point = point | (mAbove & above(-n, nBin, h));
        };
        pattern(cell(Dp1, k), k, cell(Dm1, k), cell(Dp2, k));
        pattern(cell(D0, k + 1), k + 1, cell(D0, k - 1), cell(D0, k + 2));
        pattern(cell(Dp1, k + 1), k + 1, cell(Dm1, k - 1), cell(Dp2, k + 2));
        pattern(cell(Dp1, k - 1), k - 1, cell(Dm1, k + 1), cell(Dp2, k - 2));
        if (point.empty())
            return;
        if (point.hi < kInf)
            keep(k, point.hi, true);
        else if (point.lo < 0)
            keep(k, kInf, true); // at every scale
        else
            keep(k, point.lo, false);
    };

    if (ent < 0) {
        for (int k = kFrom; k < kEnd; ++k)
            general(k);
        return;
    }
    for (int k = kFrom; k < std::min(2, kEnd); ++k)
        general(k);
    // The common case: a threshold of 0 or more, bins 2 and up. A point needs m > 0 and a
    // neighbour n < 0 of a confirmed pattern; at scale s it passes when
    // max over the patterns of min(m, -n) > h s.
    // weighted[k] = that maximum x max(1, bins from the mean frequency), so that the point
    // passes at scale s when weighted[k] / (|entropy| x threshold) > s.
    float weighted[kRowBins] = {}; // 0 outside k0 .. kEnd - 1: never above the limit (>= 0)
    const int k0 = std::max(kFrom, 2);
    WeightedBins(rows, k0, kEnd, static_cast<float>(centre), weighted);
    // Points that a scale of at least the present one can still pass.
    const float e = static_cast<float>(ent);
    const float limit = sNow > 0 ? static_cast<float>(sNow) * e : 0.0f;
    // The bins that pass, as bits first (without a branch per bin), then one after another.
    for (int w = 0; w < kPointWords; ++w)
        for (uint32_t x = BitsAbove(weighted + w * 32, limit); x; x &= x - 1) {
            const int k = w * 32 + __builtin_ctz(x);
            sink(k, e > 0 ? weighted[k] / e : kInf, true);
        }
}

void CKX_FeatureCalc::AddDerivativeRow(int f)
{
    std::memcpy(recent_rows[f & 3], deriv_row, sizeof(float) * kRowBins);
    if (float* row = DerivRow(f)) {
        std::memcpy(row, deriv_row, sizeof(float) * kRowBins);
        deriv_rows_used = std::max(deriv_rows_used, f + 1);
    }
    // The row's largest value, four bins at a time (a value that is not a number is passed
    // over, as a comparison with it is false), then into the run's largest.
    Float4 top = {-kInf, -kInf, -kInf, -kInf};
    for (int k = 0; k < kRowBins; k += 4) {
        Float4 x;
        std::memcpy(&x, deriv_row + k, sizeof x);
        top = x > top ? x : top;
    }
    float rowMax = top[0];
    for (int j = 1; j < 4; ++j)
        rowMax = top[j] > rowMax ? top[j] : rowMax;
    if (rowMax > max_deriv) {
        max_deriv = rowMax;
        max_deriv_rises.push_back({f, rowMax});
    }
    if (params.continuity_on && f - 2 >= 3)
        DetectContourPoints(f - 2);
}

void CKX_FeatureCalc::DetectContourPoints(int l)
{
    if (l < 0 || static_cast<size_t>(l) >= candidate_count.size())
        return;
    const float* rows[4] = {recent_rows[(l - 1) & 3], recent_rows[l & 3], recent_rows[(l + 1) & 3],
                            recent_rows[(l + 2) & 3]};
    const double sNow = max_deriv * 0.01;
    const size_t before = contour_candidates.size();
    uint32_t* bits = PointBits(l);
    std::fill(bits, bits + kPointWords, 0u);
    float& floor = sure_floor[static_cast<size_t>(l)];
    floor = kInf;
    // Every candidate is listed while the list is short, or when the windows cannot be read
    // again.
    const bool listAll = !frame_source || contour_candidates.size() < kListedBudget;
    const double sure = listAll ? std::numeric_limits<double>::infinity() : kSureFactor * sNow;
    const size_t most = listAll ? kPointWords * 32 : kListedPerFrame;
    bool overflow = false;
    FindCandidates(rows, l, sNow, [&](int k, float bound, bool upper) {
        if (upper && bound > sure) {
            SetBit(bits, k);
            floor = std::min(floor, bound);
        } else if (contour_candidates.size() - before < most) {
            contour_candidates.push_back({bound, static_cast<int16_t>(k), static_cast<int16_t>(upper)});
        } else {
            overflow = true;
        }
    });
    if (overflow) {
        // The frame is looked at again at the end; nothing of it is kept now.
        contour_candidates.resize(before);
        std::fill(bits, bits + kPointWords, 0u);
        floor = kInf;
        candidate_count[static_cast<size_t>(l)] = kLookAgain;
        return;
    }
    candidate_count[static_cast<size_t>(l)] = static_cast<uint8_t>(contour_candidates.size() - before);
}

// ---------------------------------------------------------------- the points at the final scale

bool CKX_FeatureCalc::RecomputeDerivativeRow(int f, float* row)
{
    if (!frame_source || !plan_a.Valid() || !plan_b.Valid())
        return false;
    float* in = plan_a.Input();
    std::memset(in, 0, sizeof(float) * static_cast<size_t>(plan_a.Size()));
    if (!frame_source(f, in) || !TransformWindow())
        return false;
    double pw[kSpectrumBins];
    float td[kSpectrumBins], fd[kSpectrumBins];
    const int range = AnalysedBins();
    SpectralDerivatives(range, pw, td, fd);
    double maxTd2, maxFd2;
    BandMaxima(range, pw, td, fd, maxTd2, maxFd2);
    DerivativeRowOf(FrameFM(maxTd2, maxFd2), td, fd, row);
    return true;
}

double CKX_FeatureCalc::ScaleWhenDetected(int l) const
{
    // Frame l was looked at when the row of frame l + 2 had been added.
    auto after = std::upper_bound(max_deriv_rises.begin(), max_deriv_rises.end(), l + 2,
                                  [](int f, const std::pair<int, float>& rise) { return f < rise.first; });
    return after == max_deriv_rises.begin() ? 0.0 : static_cast<double>(std::prev(after)->second) * 0.01;
}

int CKX_FeatureCalc::FindContourPoints(int a, double scale)
{
    const int last = std::min(a - 4, static_cast<int>(candidate_count.size()) - 1);
    std::vector<int> again; // frames whose candidates are looked for anew
    size_t next = 0;
    for (int l = 0; l <= last; ++l) {
        const uint8_t count = candidate_count[static_cast<size_t>(l)];
        uint32_t* bits = PointBits(l);
        if (count == kLookAgain || (AnyBit(bits) && !(scale < sure_floor[static_cast<size_t>(l)]))) {
            std::fill(bits, bits + kPointWords, 0u);
            if (count != kLookAgain)
                next += count;
            again.push_back(l);
            candidate_count[static_cast<size_t>(l)] = 0;
            sure_floor[static_cast<size_t>(l)] = kInf;
            continue;
        }
        // The bits pass, and from now on they are the frame's points; the listed candidates
        // that pass join them.
        sure_floor[static_cast<size_t>(l)] = kInf;
        const size_t end = next + count;
        for (; next < end && next < contour_candidates.size(); ++next) {
            const ContourCandidate& c = contour_candidates[next];
            if (Passes(scale, c.bound, c.upper != 0))
                SetBit(bits, c.bin);
        }
    }
    contour_frames_again = static_cast<int>(again.size());
    if (!again.empty()) {
        if (!frame_source)
            throw std::runtime_error("The contour candidates of a frame cannot be looked for again.");
        // The rows of frames l - 1 .. l + 2, computed again in frame order, four kept at a time.
        float rows[4][kSpectrumBins];
        int held[4] = {-1, -1, -1, -1};
        for (int l : again) {
            for (int f = l - 1; f <= l + 2; ++f)
                if (held[f & 3] != f) {
                    if (!RecomputeDerivativeRow(f, rows[f & 3]))
                        throw std::runtime_error("The window of a frame could not be read again.");
                    held[f & 3] = f;
                }
            const float* four[4] = {rows[(l - 1) & 3], rows[l & 3], rows[(l + 1) & 3], rows[(l + 2) & 3]};
            uint32_t* bits = PointBits(l);
            FindCandidates(four, l, ScaleWhenDetected(l), [&](int k, float bound, bool upper) {
                if (Passes(scale, bound, upper))
                    SetBit(bits, k);
            });
        }
    }
    // The contour map shows the points of the frames it keeps.
    for (int l = 0; l <= last && l < contour_row_count; ++l) {
        const uint32_t* bits = PointBits(l);
        uint8_t* row = ContourMapRow(l);
        for (int w = 0; w < kPointWords; ++w)
            for (uint32_t x = bits[w]; x; x &= x - 1)
                row[w * 32 + __builtin_ctz(x)] = 1;
    }
    return last;
}

// ---------------------------------------------------------------- continuity

void CKX_FeatureCalc::FrameContinuity(int w, const int32_t* labels, const int32_t* bins, int count,
                                      const ContourLength* lengths, int lengthCount, int capLabel,
                                      const int* binScore, ContinuityTrack& track)
{
    const size_t W = static_cast<size_t>(w);
    if (count == 0) {
        continuity_t[W] = 0;
        slope[W] = 0;
        track.tracked = 0;
        return;
    }
    // The tracked contour, at its first bin from 4 up.
    bool found = false;
    int trackedBin = 0;
    if (track.tracked != 0)
        for (int i = 0; i < count; ++i)
            if (bins[i] >= 4 && labels[bins[i]] == track.tracked) {
                found = true;
                trackedBin = bins[i];
                break;
            }
    // Durations and spans are whole numbers: their sums are exact in any order.
    long long durationSum = 0, spanSum = 0;
    int bestBin = 0, bestScore = -100;
    for (int i = 0; i < count; ++i) {
        const int n = std::min(labels[bins[i]], capLabel);
        const ContourLength length = n < lengthCount ? lengths[n] : ContourLength{};
        durationSum += length.duration;
        spanSum += length.span;
        const int score = length.duration - binScore[bins[i]];
        if (score > bestScore) {
            bestScore = score;
            bestBin = bins[i];
            track.best = n;
        }
    }
    continuity_t[W] = static_cast<float>(static_cast<double>(durationSum) / count);
    continuity_f[W] = static_cast<float>(static_cast<double>(spanSum) / count);
    slope[W] = 1;
    if (found) {
        if (trackedBin != bestBin)
            slope[W] = static_cast<float>(trackedBin);
    } else {
        track.tracked = track.best;
    }
    if (track.best != track.shared)
        slope[W] = -slope[W];
    track.shared = track.best;
}

void CKX_FeatureCalc::CalcContinuity(int a, int b)
{
    a = std::max(a, 0);
    b = std::clamp(b, 10, kRowBins);

    // 1. Fresh map and feature arrays for this analysis.
    contour_row_count = (images_shown & kContourImage) != 0 ? std::min(a, ImageRows()) : 0;
    const size_t map_bytes = static_cast<size_t>(contour_row_count) * kRowBins;
    if (contour_map.size() < map_bytes) {
        row_mapping.Wait();  // the room may be being mapped
        contour_map.Grow(map_bytes);
    }
    // Only what earlier runs wrote is cleared: the rest of the room reads 0.
    if (const size_t written = std::min(contour_map_written, map_bytes))
        std::memset(contour_map.data(), 0, written);
    contour_map_written = std::max(contour_map_written, map_bytes);
    for (std::vector<float>* v : {&continuity_t, &continuity_f, &slope, &DAS})
        run_memory::Assign(*v, static_cast<size_t>(a) + 10, 0.0f);

    // 2. The contour points: candidates of frames 3 .. a - 4 that pass at the final scale.
    const double scale = max_deriv * 0.01 != 0 ? max_deriv * 0.01 : 1.0;
    const int last = FindContourPoints(a, scale);

    // 3. How many points each contour has, taking at most 10 x a points in the order of the
    // labels: a contour whose label comes later has none of them. The frames are labelled
    // until the contours that can have points among those taken have all ended (a contour
    // ends in the first frame without it, and its label never comes back).
    // A contour needs a point in bins 4 .. b - 5: every such point is labelled. A point below
    // or above those bins holds 1, which the next frame's points can continue as label 1 at
    // any time: with such points label 1 never ends.
    bool labelled = false, edges = false;
    for (int l = 0; l <= last; ++l) {
        const uint32_t* bits = PointBits(l);
        const int first = NextBit(bits, 0);
        labelled = labelled || NextBit(bits, 4) <= b - 5;
        edges = edges || first < 4 || NextBit(bits, b - 4) < kRowBins;
    }
    if (!labelled)
        return;
    const int neverEnds = edges ? 1 : std::numeric_limits<int>::max(); // a label that stays
    const long long cap = 10LL * a;
    const int capLabel = static_cast<int>(std::min<long long>(cap, 2000000000LL));
    std::vector<uint32_t> taken; // per label: its points, then those of them taken
    int settled = 0;             // labels 1 .. settled have ended
    long long settledPoints = 0; // their points
    {
        ContourLabeller labeller(b);
        for (int l = 0; l <= last && settledPoints < cap; ++l) {
            int live = std::numeric_limits<int>::max();
            if (AnyBit(PointBits(l))) {
                labeller.Frame(l, PointBits(l), [&](int, int label) {
                    if (label > capLabel)
                        return;
                    if (taken.size() <= static_cast<size_t>(label))
                        taken.resize(std::max<size_t>(static_cast<size_t>(label) + 1, taken.size() * 2), 0);
                    uint32_t& n = taken[static_cast<size_t>(label)];
                    n += n != UINT32_MAX;
                });
                live = labeller.LeastLabel(PointBits(l));
            }
            live = std::min(live, neverEnds);
            const int ended = std::min(live - 1, std::min(labeller.LastLabel(), capLabel));
            for (; settled < ended && settledPoints < cap; ++settled)
                settledPoints += taken[static_cast<size_t>(settled) + 1];
        }
        // After the last frame every contour has ended. (The points taken are known once
        // those of the contours before have all been counted.)
        const int all = std::min(static_cast<int>(taken.size()) - 1, capLabel);
        for (; settled < all && settledPoints < cap; ++settled)
            settledPoints += taken[static_cast<size_t>(settled) + 1];
    }
    size_t lastTaken = 0;
    {
        long long before = 0; // points of the labels before
        const size_t end = std::min(taken.size(), static_cast<size_t>(settled) + 1);
        for (size_t l = 1; l < end; ++l) {
            const long long n = taken[l];
            taken[l] = static_cast<uint32_t>(std::clamp<long long>(cap - before, 0, n));
            before += n;
            if (taken[l] > 0)
                lastTaken = l;
        }
        taken.resize(lastTaken + 1);
    }

    // 4. The extent of every contour over the points taken, labelling the frames until those
    // contours have all ended.
    std::vector<ContourExtent> table(lastTaken + 1);
    {
        ContourLabeller labeller(b);
        for (int l = 0; l <= last; ++l) {
            if (!AnyBit(PointBits(l))) {
                if (labeller.LastLabel() >= static_cast<int>(lastTaken) && neverEnds > 1)
                    break;
                continue;
            }
            labeller.Frame(l, PointBits(l), [&](int bin, int label) {
                const size_t n = static_cast<size_t>(label);
                if (n > lastTaken || taken[n] == 0)
                    return;
                taken[n] -= 1;
                ContourExtent& e = table[n];
                if (!e.seen) {
                    e = {true, l, l, bin, bin};
                } else {
                    e.first = std::min(e.first, l);
                    e.last = std::max(e.last, l);
                    e.low = std::min(e.low, bin);
                    e.high = std::max(e.high, bin);
                }
            });
            if (labeller.LastLabel() >= static_cast<int>(lastTaken) &&
                std::min(labeller.LeastLabel(PointBits(l)), neverEnds) > static_cast<int>(lastTaken))
                break;
        }
    }
    taken = {};

    // 5. Per frame: the contours present, the best of them, and the one being tracked.
    std::vector<ContourLength> lengths(table.size());
    for (size_t n = 0; n < table.size(); ++n)
        lengths[n] = {table[n].duration(), std::abs(table[n].span())};
    table = {};
    // A point's score is its contour's duration less its bin / bias.
    int binScore[kRowBins];
    const int bias = std::max(params.contour_bias, 1);
    for (int k = 0; k < kRowBins; ++k)
        binScore[k] = k / bias;
    ContinuityTrack track{0, 1, best_contour_label};
    ContourLabeller labeller(b);
    int32_t present[kRowBins];
    for (int w = 0; w < a; ++w) {
        int count = 0;
        const int32_t* labels = nullptr;
        if (w <= last && AnyBit(PointBits(w))) {
            labeller.Frame(w, PointBits(w), [](int, int) {});
            labels = labeller.Labels();
            for (int k = NextBit(PointBits(w), 0); k < b; k = NextBit(PointBits(w), k + 1))
                present[count++] = k;
        }
        FrameContinuity(w, labels, present, count, lengths.data(), static_cast<int>(lengths.size()),
                        capLabel, binScore, track);
    }
    best_contour_label = track.shared;
}
