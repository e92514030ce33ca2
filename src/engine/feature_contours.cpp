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
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/option.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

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
    return k >= 0 && k < 256 ? row[k] : 0.0f;
}

struct ContourExtent {
    bool seen = false;
    int first = 0, last = 0, low = 0, high = 0;
    int duration() const { return seen ? last - first : 0; }
    int span() const { return seen ? high - low : 0; }
};

} // namespace

void CKX_FeatureCalc::AddDerivativeRow(int f)
{
    std::memcpy(recent_rows[f & 3], deriv_row, sizeof(float) * 256);
    if (float* row = DerivRow(f))
        std::memcpy(row, deriv_row, sizeof(float) * 256);
    for (int k = 0; k < 256; ++k)
        if (deriv_row[k] > max_deriv)
            max_deriv = deriv_row[k];
    if (option->continuity_on && f - 2 >= 3)
        DetectContourPoints(f - 2);
}

void CKX_FeatureCalc::DetectContourPoints(int l)
{
    const float* Dm1 = recent_rows[(l - 1) & 3];
    const float* D0 = recent_rows[l & 3];
    const float* Dp1 = recent_rows[(l + 1) & 3];
    const float* Dp2 = recent_rows[(l + 2) & 3];
    const double f = option->contour_thresh.position() * 0.01;
    const float bw = option->bin_width != 0 ? option->bin_width : 1.0f;
    const double ent = std::fabs(static_cast<double>(feature_util::valueAt(entropy, l))) * f;
    const double centre = feature_util::valueAt(mean_frequency, l) / bw;
    const int kFrom = std::clamp(static_cast<int>(option->min_freq_bin), 0, 256);
    const float kTo = std::min(option->max_freq_bin, 240.0f);
    const int kEnd = kTo > 0 ? std::min(static_cast<int>(std::ceil(kTo)), 240) : 0;
    // The final scale is at least the present one.
    const double sNow = max_deriv * 0.01;
    const size_t before = contour_candidates.size();
    auto keep = [&](int k, float bound, bool upper) {
        if (upper && sNow > 0 && bound <= sNow)
            return;
        contour_candidates.push_back({bound, static_cast<int16_t>(k), static_cast<int16_t>(upper)});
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
    } else {
        for (int k = kFrom; k < std::min(2, kEnd); ++k)
            general(k);
        // The common case: a threshold of 0 or more, bins 2 and up. A point needs m > 0 and a
        // neighbour n < 0 of a confirmed pattern; at scale s it passes when
        // max over the patterns of min(m, -n) > h s.
        // weighted[k] = that maximum x max(1, bins from the mean frequency), so that the point
        // passes at scale s when weighted[k] / (|entropy| x threshold) > s.
        float weighted[240];
        const float c = static_cast<float>(centre);
        const int k0 = std::max(kFrom, 2);
        for (int k = k0; k < kEnd; ++k) {
            // Written without branches, so that the bins are worked on several at a time.
            const float m = D0[k];
            float b = negativeOr0(Dm1[k] * Dp2[k], -Dp1[k]);
            b = std::max(b, negativeOr0(D0[k - 1] * D0[k + 2], -D0[k + 1]));
            b = std::max(b, negativeOr0(Dm1[k - 1] * Dp2[k + 2], -Dp1[k + 1]));
            b = std::max(b, negativeOr0(Dm1[k + 1] * Dp2[k - 2], -Dp1[k - 1]));
            const float g = std::max(std::fabs(static_cast<float>(k) - c), 1.0f);
            weighted[k] = negativeOr0(-m, std::min(m, b) * g);
        }
        // Points that a scale of at least the present one can still pass.
        const float e = static_cast<float>(ent);
        const float limit = sNow > 0 ? static_cast<float>(sNow) * e : 0.0f;
        for (int k = k0; k < kEnd; ++k)
            if (weighted[k] > limit)
                contour_candidates.push_back({e > 0 ? weighted[k] / e : kInf, static_cast<int16_t>(k), 1});
    }
    candidate_count[static_cast<size_t>(l)] =
        static_cast<uint8_t>(contour_candidates.size() - before);
}

void CKX_FeatureCalc::CalcContinuity(int a, int b)
{
    a = std::max(a, 0);
    b = std::clamp(b, 10, 256);

    // 1. Fresh map and feature arrays for this analysis.
    contour_row_count = std::min(a, ImageRows());
    contour_map.assign(static_cast<size_t>(contour_row_count) * 256, 0);
    for (std::vector<float>* v : {&continuity_t, &continuity_f, &slope, &DAS})
        v->assign(static_cast<size_t>(a) + 10, 0.0f);

    // 2. The contour points: candidates of frames 3 .. a - 4 that pass at the final scale.
    const double scale = max_deriv * 0.01 != 0 ? max_deriv * 0.01 : 1.0;
    std::vector<Contour> points;
    {
        size_t next = 0;
        const int last = std::min(a - 4, static_cast<int>(candidate_count.size()) - 1);
        for (int l = 0; l <= last; ++l) {
            const size_t end = next + candidate_count[static_cast<size_t>(l)];
            for (; next < end && next < contour_candidates.size(); ++next) {
                const ContourCandidate& c = contour_candidates[next];
                if (c.upper ? scale < c.bound : scale > c.bound) {
                    points.push_back({l, c.bin, 1});
                    if (uint8_t* row = ContourMapRow(l))
                        row[c.bin] = 1;
                }
            }
        }
    }

    // 3, 4. Labelling, frame by frame: a point continues the contour of a neighbour in the
    // previous frame; a run of adjacent points continues one contour or starts a new one
    // together. The label rows start as copies of the points (bins 0 .. 254).
    std::vector<Contour> labelled;   // every labelled point, in labelling order
    std::vector<Contour> present;    // every nonzero label in bins 0 .. b - 1, by frame and bin
    labelled.reserve(points.size());
    present.reserve(points.size());
    int32_t prev[256] = {}, cur[256];
    int prevFrame = -1;
    int lastLabel = 0;
    for (size_t i = 0; i < points.size();) {
        const int o = points[i].frame;
        std::fill(std::begin(cur), std::end(cur), 0);
        for (; i < points.size() && points[i].frame == o; ++i)
            if (points[i].bin <= 254)
                cur[points[i].bin] = 1;
        if (prevFrame != o - 1)
            std::fill(std::begin(prev), std::end(prev), 0);
        int t = 4;
        while (t <= b - 5) {
            if (cur[t] == 0) {
                ++t;
                continue;
            }
            int label = prev[t] ? prev[t] : prev[t + 1] ? prev[t + 1] : prev[t - 1];
            if (label) {
                cur[t] = label;
                labelled.push_back({o, static_cast<int16_t>(t), label});
                ++t;
                continue;
            }
            if (t + 1 < 256 && cur[t + 1] != 0) {
                int run = 0;
                while (t + run < 256 && cur[t + run] != 0)
                    ++run;
                for (int j = t - 1; j <= t + run + 1 && j < 256; ++j)
                    if (prev[j]) {
                        label = prev[j];
                        break;
                    }
                if (!label)
                    label = ++lastLabel;
                for (int j = 0; j < run; ++j) {
                    cur[t + j] = label;
                    labelled.push_back({o, static_cast<int16_t>(t + j), label});
                }
                t += run;
                continue;
            }
            label = ++lastLabel;
            cur[t] = label;
            labelled.push_back({o, static_cast<int16_t>(t), label});
            ++t;
        }
        for (int k = 0; k < b; ++k)
            if (cur[k])
                present.push_back({o, static_cast<int16_t>(k), cur[k]});
        std::memcpy(prev, cur, sizeof prev);
        prevFrame = o;
    }
    if (labelled.empty())
        return;

    // 5. Extent of every contour, taking the points in the order of their labels and at most
    // 10 x a of them (only labels up to 10 x a can have a point among those).
    const long long cap = 10LL * a;
    const int capLabel = static_cast<int>(std::min<long long>(cap, 2000000000LL));
    std::vector<ContourExtent> table(static_cast<size_t>(std::min(lastLabel, capLabel)) + 1);
    {
        std::vector<long long> offset(static_cast<size_t>(lastLabel) + 2, 0);
        for (const Contour& c : labelled)
            offset[static_cast<size_t>(c.label) + 1] += 1;
        for (size_t l = 1; l < offset.size(); ++l)
            offset[l] += offset[l - 1];
        std::vector<long long> rank(static_cast<size_t>(lastLabel) + 1, 0);
        for (const Contour& c : labelled) {
            const size_t l = static_cast<size_t>(c.label);
            if (offset[l] + rank[l]++ >= cap)
                continue;
            ContourExtent& e = table[l];
            if (!e.seen) {
                e = {true, c.frame, c.frame, c.bin, c.bin};
            } else {
                e.first = std::min(e.first, c.frame);
                e.last = std::max(e.last, c.frame);
                e.low = std::min<int>(e.low, c.bin);
                e.high = std::max<int>(e.high, c.bin);
            }
        }
    }

    // 6. Per frame: the contours present, the best of them, and the one being tracked.
    const int bias = std::max(option->contour_biasTB.position(), 1);
    int tracked = 0;
    int bestLabel = 1;
    int shared = best_contour_label;
    size_t p = 0;
    for (int w = 0; w < a; ++w) {
        const size_t from = p;
        while (p < present.size() && present[p].frame == w)
            ++p;
        bool found = false;
        int trackedBin = 0;
        if (tracked != 0)
            for (size_t i = from; i < p; ++i)
                if (present[i].bin >= 4 && present[i].label == tracked) {
                    found = true;
                    trackedBin = present[i].bin;
                    break;
                }
        double durationSum = 0, spanSum = 0;
        int count = 0, bestBin = 0, bestScore = -100;
        for (size_t i = from; i < p; ++i) {
            const int n = std::min(present[i].label, capLabel);
            const ContourExtent& e = table[static_cast<size_t>(n)];
            durationSum += e.duration();
            spanSum += std::abs(e.span());
            ++count;
            const int score = e.duration() - present[i].bin / bias;
            if (score > bestScore) {
                bestScore = score;
                bestBin = present[i].bin;
                bestLabel = n;
            }
        }
        const size_t W = static_cast<size_t>(w);
        if (count == 0) {
            continuity_t[W] = 0;
            slope[W] = 0;
            tracked = 0;
            continue;
        }
        continuity_t[W] = static_cast<float>(durationSum / count);
        continuity_f[W] = static_cast<float>(spanSum / count);
        slope[W] = 1;
        if (found) {
            if (trackedBin != bestBin)
                slope[W] = static_cast<float>(trackedBin);
        } else {
            tracked = bestLabel;
        }
        if (bestLabel != shared)
            slope[W] = -slope[W];
        shared = bestLabel;
    }
    best_contour_label = shared;
}
