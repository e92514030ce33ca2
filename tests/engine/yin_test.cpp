/*
 * Tests a pitch tracker that takes one sample at a time and answers with a frequency in cycles per
 * sample, or 0 when it finds no pitch. The helpers below give a tracker a window sized for a
 * lowest frequency, run a whole buffer through RunYinTrack, and build harmonic tones with
 * whole-number samples. The tests check window and ring sizes, silence, tones and a chirp. They
 * also check that the running difference function matches a direct sum after two million samples,
 * and that ClearState matches a fresh tracker.
 */
#include "engine/yin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Every helper and expected value uses this rate, so 441 Hz expects 441 / 44100 = 0.01, a period
// of 100 samples.
constexpr double kRate = 44100.0;

// Both window arguments get the same size: 147 at 44100 Hz with a 300 Hz floor.
YinACF<float> tracker(double rate = kRate, double minFrequency = 300)
{
    YinACF<float> yin;
    const int W = YinWindow(rate, minFrequency);
    EXPECT_TRUE(yin.SetWindow(W, W));
    return yin;
}

// Gives one estimate per input sample, so output index i answers after sample i.
std::vector<float> track(YinACF<float>& yin, const std::vector<float>& x)
{
    std::vector<float> out(x.size());
    RunYinTrack(yin, x.data(), static_cast<int64_t>(x.size()), out.data());
    return out;
}

// Partial h is at (h + 1) * f0 with amplitude amplitudes[h] and phase 0.3 * h; the {3000, 6000,
// 4000, 2000} case at 440 Hz puts its largest partial at 880 Hz, not the fundamental.
std::vector<float> harmonicTone(double f0, size_t n, const std::vector<double>& amplitudes)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        double v = 0;
        for (size_t h = 0; h < amplitudes.size(); ++h)
            v += amplitudes[h] * std::sin(2 * std::numbers::pi * f0 * (h + 1) * i / kRate + 0.3 * h);
        // Truncating toward zero gives the tracker whole-number input, unlike the noise test.
        x[i] = static_cast<float>(std::trunc(v));
    }
    return x;
}

TEST(Yin, WindowAndRingSizes)
{
    // The three cases fit rounding rate / frequency upward: 73.5 gives 74 and 106.7 gives 107.
    EXPECT_EQ(YinWindow(44100, 300), 147);
    EXPECT_EQ(YinWindow(22050, 300), 74);
    EXPECT_EQ(YinWindow(32000, 300), 107);
    YinACF<float> yin;
    ASSERT_TRUE(yin.SetWindow(74, 74));
    // Both counts are odd, so (count - 1) / 2 names a middle candidate, which the chirp test uses.
    EXPECT_EQ(yin.SolutionCount(), 75);
    ASSERT_TRUE(yin.SetWindow(147, 147));
    EXPECT_EQ(yin.SolutionCount(), 147);
    EXPECT_FLOAT_EQ(yin.Threshold(), 0.1f);
    // Windows too short to hold a dip (a lowest frequency near the rate) answer 0 and stay safe.
    for (const int W : {1, 2, 3}) {
        ASSERT_TRUE(yin.SetWindow(W, W));
        for (float v : harmonicTone(5000, 500, {8000}))
            ASSERT_EQ(yin.Tick(v), 0.0f) << W;
    }
    // A window that cannot be used leaves an empty tracker that answers 0.
    EXPECT_FALSE(yin.SetWindow(0, 5));
    EXPECT_EQ(yin.Tick(123.0f), 0.0f);
}

TEST(Yin, SilenceHasNoPitch)
{
    YinACF<float> yin = tracker();
    const std::vector<float> out = track(yin, std::vector<float>(5000, 0.0f));
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    const auto& newest = yin.SolutionAt(yin.SolutionCount() - 1);
    for (int tau = 1; tau < yin.Window(); ++tau) {
        ASSERT_EQ(newest.d[static_cast<size_t>(tau)], 0.0);
        ASSERT_EQ(newest.dprime[static_cast<size_t>(tau)], 0.0f);
    }
    EXPECT_EQ(newest.dip, 0);
}

TEST(Yin, PureAndHarmonicTones)
{
    const struct {
        const char* name;
        double f0;
        std::vector<double> amplitudes;
        double tolerance;  // relative
    } cases[] = {
        {"period of 100 samples", 441.0, {8000}, 1e-4},
        {"523.25 Hz", 523.25, {8000}, 2e-3},
        {"1500 Hz", 1500.0, {8000}, 5e-3},
        {"harmonics above the fundamental", 440.0, {3000, 6000, 4000, 2000}, 2e-3},
        {"weak fundamental", 620.0, {500, 6000, 5000}, 3e-3},
        {"quiet tone", 700.0, {20}, 3e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YinACF<float> yin = tracker();
        const std::vector<float> out = track(yin, harmonicTone(c.f0, 8000, c.amplitudes));
        const double want = c.f0 / kRate;
        // Once the window and the ring have filled, every estimate is the fundamental.
        for (size_t i = 2 * 147 + 147; i < out.size(); ++i)
            ASSERT_NEAR(out[i], want, want * c.tolerance) << "sample " << i;
    }
}

TEST(Yin, ChirpIsFollowed)
{
    // A linear chirp from 400 Hz to 1200 Hz over one second.
    const double f1 = 400, f2 = 1200, T = 1.0;
    const size_t n = static_cast<size_t>(kRate * T);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        x[i] = static_cast<float>(8000 * std::sin(2 * std::numbers::pi * (f1 * t + (f2 - f1) * t * t / (2 * T))));
    }
    YinACF<float> yin = tracker();
    const std::vector<float> out = track(yin, x);
    // The estimate after sample i describes the window of the candidate made (count - 1) / 2
    // samples earlier, which spans the W + W samples before it.
    const int W = yin.Window();
    // With W = 147 and 147 candidates, the lag is 73 + 147 = 220 samples.
    const double lag = (yin.SolutionCount() - 1) / 2.0 + W;
    for (size_t i = 2000; i < n; i += 500) {
        const double t = (static_cast<double>(i) - lag) / kRate;
        // This is the chirp's frequency at time t: at i = 2000, t = 1780 / 44100 s, about 0.0404
        // s, so f is about 432 Hz.
        const double f = f1 + (f2 - f1) * t / T;
        EXPECT_NEAR(out[i] * kRate, f, f * 0.02) << "sample " << i;
    }
}

TEST(Yin, DifferenceFunctionDoesNotDriftOverLongInput)
{
    // Noise of non-integer values for 45 seconds at 44.1 kHz: the running difference function of
    // the newest candidate still equals the difference function computed directly.
    YinACF<float> yin = tracker();
    const int W = yin.Window();
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    const size_t n = 2000000;
    // Keeps the last 2W samples in a ring indexed by i modulo its size.
    std::vector<float> last(2 * static_cast<size_t>(W));
    for (size_t i = 0; i < n; ++i) {
        const float v = noise(rng) + 0.123f;
        yin.Tick(v);
        last[i % last.size()] = v;
    }
    // Oldest first.
    std::vector<double> s(last.size());
    for (size_t j = 0; j < last.size(); ++j)
        s[j] = last[(n + j) % last.size()];
    const auto& newest = yin.SolutionAt(yin.SolutionCount() - 1);
    // Starting at 1 keeps the expected d * tau / cumulative finite when every d is 0.
    double cumulative = 1.0;
    for (int tau = 1; tau < W; ++tau) {
        double d = 0;
        for (int t = 0; t < W; ++t) {
            const double diff = s[static_cast<size_t>(t)] - s[static_cast<size_t>(t + tau)];
            d += diff * diff;
        }
        // The tolerance is relative, so drift across 2,000,000 float samples would show at any
        // lag.
        ASSERT_NEAR(newest.d[static_cast<size_t>(tau)], d, d * 1e-9) << "lag " << tau;
        cumulative += d;
        ASSERT_NEAR(newest.dprime[static_cast<size_t>(tau)], d * tau / cumulative, 1e-5) << "lag " << tau;
    }
}

TEST(Yin, ClearStateForgetsEverything)
{
    YinACF<float> yin = tracker();
    track(yin, harmonicTone(441, 3000, {8000}));
    yin.ClearState();
    const std::vector<float> again = track(yin, harmonicTone(441, 3000, {8000}));
    YinACF<float> fresh = tracker();
    // Whole vectors are compared exactly, so any state left behind by ClearState changes some
    // estimate.
    EXPECT_EQ(again, track(fresh, harmonicTone(441, 3000, {8000})));
}

}  // namespace
