#pragma once
// The high-pass "equalize" filter: a second-order Butterworth high-pass with its cut-off at 200 Hz
// for 44100 Hz (bilinear transform), on 16-bit samples. The coefficients are fixed, whatever the
// rate of the file.
#include "engine/pcm_buffer.h"

#include <cstdint>
#include <string>

class CKX_PcmEq : public CKX_PcmBufferFilter {
public:
    // Input gain (the feed-forward coefficient) and the two feedback coefficients.
    static constexpr double kGain = 0.98005248796546;
    static constexpr double kFeedback1 = 1.9597070338;
    static constexpr double kFeedback2 = 0.9605029194;

    CKX_PcmEq() = default;
    ~CKX_PcmEq() override = default;

    // Filters the samples in place, continuing from the current state. Outputs beyond the 16-bit
    // range are held at its limits.
    void FilterPcm(int16_t* samples, int count) override;

    void ResetState() override;
    State SaveState() const override;
    void RestoreState(const State& state) override;
    std::string Settings() const override;

    // The samples this filter has filtered since it was made (the work of the runs it served).
    int64_t FilteredSamples() const { return filtered_; }

private:
    int64_t filtered_ = 0;
    // Inputs after the gain: x[n-2], x[n-1], x[n]; outputs: y[n-2], y[n-1], y[n].
    float x_[3] = {0, 0, 0};
    float y_[3] = {0, 0, 0};
};
