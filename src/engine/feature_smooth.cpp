// The smoothed segmentation feature and the adaptive threshold curve of a whole analysis.
#include "engine/feature_calc.h"

#include "engine/hp_trend.h"

#include <algorithm>

// Forwards to hp::Trend with double output and returns whatever it returns; SmoothTrendF below is
// the same with float output.
int CKX_FeatureCalc::SmoothTrend(const float* values, int n, double lambda, double* out,
                                 int trend)
{
    return hp::Trend<double>(values, n, lambda, out, trend);
}

int CKX_FeatureCalc::SmoothTrendF(const float* values, int n, double lambda, float* out,
                                  int trend)
{
    return hp::Trend<float>(values, n, lambda, out, trend);
}

void CKX_FeatureCalc::AdaptiveThresholds()
{
    // The curves hold a value for every entry of the per-frame arrays.
    const int n = std::min<int>(frame, static_cast<int>(amplitude.size()));
    // With fewer than ten frames the curves keep whatever they held before.
    if (n < 10)
        return;
    AllocThresholdCurves();
    const SegmentationSet& s = params.segmentation.set;
    const int pri = s.pri_segmented_feature;

    // Both smoothings read this one copy of the primary segmentation feature, so the smoothed
    // feature and the threshold curve come from the same values.
    std::vector<float> work(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        work[static_cast<size_t>(i)] = SegmentationFeature(pri, i);

    try {
        SmoothTrendF(work.data(), n, s.smooth_feature ? s.hp_small : 0.0,
                     smoothed_feature.data(), 1);
    } catch (...) {
        // On failure the whole smoothed curve, not just its first n entries, is set to 1.
        std::fill(smoothed_feature.begin(), smoothed_feature.end(), 1.0f);
    }
    const float T = SegmentationSet::SliderToThreshold(
        static_cast<unsigned>(pri), s.deriv_thresh,
        static_cast<int>(params.segmentation.frequency_range_hz));
    if (s.adapt_thresh) {
        try {
            // The threshold curve uses hp_big, while the feature above uses hp_small.
            SmoothTrend(work.data(), n, s.hp_big, adaptive_threshold.data(), 1);
        } catch (...) {
            std::fill(adaptive_threshold.begin(), adaptive_threshold.end(), 1.0);
        }
        // Shift the curve so that its mean is the slider's threshold.
        float sum = 0;
        for (int i = 0; i < n; ++i)
            sum += static_cast<float>(adaptive_threshold[static_cast<size_t>(i)]);
        const float mean = sum / static_cast<float>(n);
        // Example: if the curve's mean is 5 and T is 3, then h is 2, every value drops by 2, and
        // the mean becomes 3.
        const float h = mean - T;
        for (int i = 0; i < n; ++i)
            adaptive_threshold[static_cast<size_t>(i)] -= h;
        // Positive where the smoothed feature lies above the threshold curve.
        for (int i = 0; i < n; ++i)
            feature_minus_threshold[static_cast<size_t>(i)] =
                smoothed_feature[static_cast<size_t>(i)] - adaptive_threshold[static_cast<size_t>(i)];
    } else {
        // Without adaptation the threshold is the flat value T.
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            adaptive_threshold[i] = T;
            feature_minus_threshold[i] = smoothed_feature[i] - T;
        }
    }
}
