// Frequency contours: points where the spectral derivative turns from a strong positive to a
// strong negative value, linked from frame to frame into labelled contours, and the three
// per-frame features derived from the contours present in each frame: continuity in time
// (mean duration of the contours, frames), continuity in frequency (mean span, bins) and the
// slope value.
#include "engine/feature_calc.h"

#include "engine/option.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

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

void CKX_FeatureCalc::CalcContinuity(int a, int b)
{
    a = std::clamp(a, 0, row_count);
    b = std::clamp(b, 10, 256);
    const size_t rows = static_cast<size_t>(a);

    // 1. Fresh maps and feature arrays for this analysis.
    contour_row_count = a;
    contour_map.assign(rows * 256, 0);
    contour_labels.assign(rows * 256, 0);
    for (std::vector<float>* v : {&continuity_t, &continuity_f, &slope, &DAS})
        v->assign(rows + 10, 0.0f);

    // 2. Contour points.
    const double f = option->contour_thresh.position() * 0.01;
    const float bw = option->bin_width != 0 ? option->bin_width : 1.0f;
    const int kFrom = std::max(static_cast<int>(option->min_freq_bin), 0);
    const float kTo = std::min(option->max_freq_bin, 240.0f);
    for (int l = 3; l <= a - 4; ++l) {
        const float* Dm1 = DerivRow(l - 1);
        const float* D0 = DerivRow(l);
        const float* Dp1 = DerivRow(l + 1);
        const float* Dp2 = DerivRow(l + 2);
        const double ent = std::fabs(static_cast<double>(entropy[static_cast<size_t>(l)])) * f;
        const double centre = mean_frequency[static_cast<size_t>(l)] / bw;
        uint8_t* map = ContourMapRow(l);
        for (int k = kFrom; k < kTo && k < 256; ++k) {
            const double d = std::fabs(k - centre);
            const double h = ent / (d >= 1 ? d : 1);
            const double m = D0[k];
            if (!(m > h))
                continue;
            auto turns = [&](double n, double outer1, double outer2) {
                return n < -h && m * n < 0 && outer1 * outer2 < 0;
            };
            if (turns(cell(Dp1, k), cell(Dm1, k), cell(Dp2, k)) ||
                turns(cell(D0, k + 1), cell(D0, k - 1), cell(D0, k + 2)) ||
                turns(cell(Dp1, k + 1), cell(Dm1, k - 1), cell(Dp2, k + 2)) ||
                turns(cell(Dp1, k - 1), cell(Dm1, k + 1), cell(Dp2, k - 2)))
                map[k] = 1;
        }
    }

    // 3. The labels start as a copy of the points.
    for (int o = 0; o < a; ++o) {
        const uint8_t* map = ContourMapRow(o);
        int32_t* lab = ContourLabelRow(o);
        for (int k = 0; k <= 254; ++k)
            lab[k] = map[k];
    }

    // 4. Labelling: a point continues the contour of a neighbour in the previous frame, a run
    // of adjacent points continues one contour or starts a new one together.
    std::vector<Contour> points;
    points.reserve(rows * 10);
    int lastLabel = 0;
    for (int o = 1; o < a; ++o) {
        int32_t* cur = ContourLabelRow(o);
        const int32_t* prev = ContourLabelRow(o - 1);
        int t = 4;
        while (t <= b - 5) {
            if (cur[t] == 0) {
                ++t;
                continue;
            }
            int label = prev[t] ? prev[t] : prev[t + 1] ? prev[t + 1] : prev[t - 1];
            if (label) {
                cur[t] = label;
                points.push_back({o, static_cast<int16_t>(t), label});
                ++t;
                continue;
            }
            if (t + 1 < 256 && cur[t + 1] != 0) {
                int run = 0;
                while (t + run < 256 && cur[t + run] != 0)
                    ++run;
                for (int i = t - 1; i <= t + run + 1 && i < 256; ++i)
                    if (prev[i]) {
                        label = prev[i];
                        break;
                    }
                if (!label)
                    label = ++lastLabel;
                for (int i = 0; i < run; ++i) {
                    cur[t + i] = label;
                    points.push_back({o, static_cast<int16_t>(t + i), label});
                }
                t += run;
                continue;
            }
            label = ++lastLabel;
            cur[t] = label;
            points.push_back({o, static_cast<int16_t>(t), label});
            ++t;
        }
    }
    if (points.empty())
        return;

    // 5. Extent of every contour, taking the points in the order of their labels and at most
    // 10 x a of them.
    const long long cap = 10LL * a;
    const int capLabel = static_cast<int>(std::min<long long>(cap, 2000000000LL));
    // Only labels up to 10 x a can have a point among the first 10 x a.
    std::vector<ContourExtent> table(static_cast<size_t>(std::min(lastLabel, capLabel)) + 1);
    {
        std::vector<long long> offset(static_cast<size_t>(lastLabel) + 2, 0);
        for (const Contour& c : points)
            offset[static_cast<size_t>(c.label) + 1] += 1;
        for (size_t l = 1; l < offset.size(); ++l)
            offset[l] += offset[l - 1];
        std::vector<long long> rank(static_cast<size_t>(lastLabel) + 1, 0);
        for (const Contour& c : points) {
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
    for (int w = 0; w < a; ++w) {
        const int32_t* row = ContourLabelRow(w);
        bool found = false;
        int trackedBin = 0;
        if (tracked != 0)
            for (int t = 4; t < b; ++t)
                if (row[t] == tracked) {
                    found = true;
                    trackedBin = t;
                    break;
                }
        double durationSum = 0, spanSum = 0;
        int count = 0, bestBin = 0, bestScore = -100;
        for (int t = 0; t < b; ++t) {
            if (row[t] == 0)
                continue;
            const int n = std::min(row[t], capLabel);
            const ContourExtent& e = table[static_cast<size_t>(n)];
            durationSum += e.duration();
            spanSum += std::abs(e.span());
            ++count;
            const int score = e.duration() - t / bias;
            if (score > bestScore) {
                bestScore = score;
                bestBin = t;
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
