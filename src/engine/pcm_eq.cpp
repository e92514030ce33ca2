/*
 * Runs a fixed second-order high-pass recurrence over 16-bit blocks, one sample at a time. The
 * last three gained inputs and outputs are its state. SaveState packs them into the first six of
 * eight floats and RestoreState reads them back, so a block can be filtered from whatever state
 * its boundary left.
 */
#include "engine/pcm_eq.h"

#include <algorithm>
#include <cstdio>

void CKX_PcmEq::FilterPcm(int16_t* samples, int count)
{
    filtered_ += std::max(count, 0);
    for (int i = 0; i < count; ++i) {
        x_[0] = x_[1];
        x_[1] = x_[2];
        x_[2] = static_cast<float>(static_cast<long double>(samples[i]) * kGain);
        y_[0] = y_[1];
        y_[1] = y_[2];
        // y[n] = x[n] - 2x[n-1] + x[n-2] + a1 y[n-1] - a2 y[n-2], worked in long double.
        const long double y = static_cast<long double>(x_[2]) - 2.0L * x_[1] + x_[0]
                              + static_cast<long double>(kFeedback1) * y_[1]
                              - static_cast<long double>(kFeedback2) * y_[0];
        // The unclamped output stays in y_, so the feedback uses the real value and not the held
        // one.
        y_[2] = static_cast<float>(y);
        // Truncate toward zero, then hold at the 16-bit limits.
        const float out = std::clamp(y_[2], -32768.0f, 32767.0f);
        // 40000.7 becomes 32767, and -12.9 becomes -12.
        samples[i] = static_cast<int16_t>(out);
    }
}

void CKX_PcmEq::ResetState()
{
    std::fill(std::begin(x_), std::end(x_), 0.0f);
    std::fill(std::begin(y_), std::end(y_), 0.0f);
}

CKX_PcmBufferFilter::State CKX_PcmEq::SaveState() const
{
    return {x_[0], x_[1], x_[2], y_[0], y_[1], y_[2], 0.0f, 0.0f};
}

void CKX_PcmEq::RestoreState(const State& state)
{
    std::copy_n(state.begin(), 3, x_);
    std::copy_n(state.begin() + 3, 3, y_);
}

std::string CKX_PcmEq::Settings() const
{
    // The coefficients decide the output; they are fixed, so every high-pass filter of the
    // program filters alike.
    char text[96];
    // With 17 significant digits, each double prints exactly, so equal strings mean equal
    // coefficients.
    std::snprintf(text, sizeof text, "high-pass %.17g %.17g %.17g", kGain, kFeedback1, kFeedback2);
    return text;
}
