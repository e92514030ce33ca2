// Frame features: every feature of a frame against an independent double-precision computation,
// and the known answers of synthetic signals (tone, harmonic stack, chirp, noise, silence).
#include "feature_test_util.h"

#include <cmath>
#include <numeric>

using namespace fx;

namespace {

// Pitch expectations in this fixture follow the non-dynamic pitch; the dynamic-pitch test turns
// the option back on for itself.
class FrameFeatureTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        option->pitch_dynamic = false;
    }

    // Mean of a per-frame array over frames from .. to.
    static double Mean(const std::vector<float>& v, int from, int to)
    {
        // Inclusive range, so from == to gives that single frame's value; from must not exceed to,
        // or the count in the division is zero or negative.
        double s = 0;
        for (int i = from; i <= to; ++i)
            s += v[static_cast<size_t>(i)];
        return s / (to - from + 1);
    }
};

// The two flags default to false, so cases written with only a name and a signal run with the
// normal frequency range and no amplitude boost.
struct RefCase {
    const char* name;
    std::vector<float> signal;
    bool high = false;
    bool boost = false;
};

} // namespace

// At four frames of each signal, the engine's features are compared with ReferenceFrame, computed
// in double precision from the same window and tapers. The engine stores features truncated to one
// or two decimals, so the reference is truncated the same way and one step of slack is allowed.
// For example, 53.47 dB becomes trunc(534.7) / 10 = 53.4.
TEST_F(FrameFeatureTest, EveryFeatureMatchesAnIndependentComputation)
{
    const double rate = 44100;
    const int n = 44100 / 4;
    // The envelope 4000 x (1.2 + sin) stays between 800 and 8800 and never reaches zero, so every
    // frame has a nonzero, 30 Hz modulated loudness.
    std::vector<float> am = Tone(n, rate, 2500, 1.0);
    for (int i = 0; i < n; ++i)
        am[static_cast<size_t>(i)] *= static_cast<float>(4000 * (1.2 + std::sin(2 * kPi * 30 * i / rate)));
    std::vector<float> noisy = Harmonics(n, rate, 700, 6, 5000);
    AddInto(noisy, Noise(n, 300, 7), 0);
    const std::vector<RefCase> cases = {
        {"tone", Tone(n, rate, 3000, 8000)},
        {"harmonic stack", Harmonics(n, rate, 650, 8, 9000)},
        {"chirp", Chirp(n, rate, 2000, 7000, 7000)},
        {"white noise", Noise(n, 1000, 1)},
        {"amplitude modulated tone", am},
        {"stack in noise", noisy},
        {"stack at 900 Hz", Harmonics(n, rate, 900, 8, 9000)},
        {"stack, high frequency range", Harmonics(n, rate, 650, 8, 9000), true},
        {"chirp, boosted", Chirp(n, rate, 1000, 3000, 2000), false, true},
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.name);
        option->freq_range_high = c.high;
        option->boost_amplitude = c.boost;
        CKX_FeatureCalc calc;
        FeedFrames(calc, c.signal, static_cast<float>(rate), 60);
        const int L = option->FFT_window;
        for (int f : {5, 23, 41, 58}) {
            SCOPED_TRACE(f);
            const size_t F = static_cast<size_t>(f);
            // The reference reads L samples starting 44 samples per frame into the signal,
            // beginning with frame 1 at sample 0.
            std::vector<float> window(c.signal.begin() + (f - 1) * 44,
                                      c.signal.begin() + (f - 1) * 44 + L);
            // In the high range the reference gets the window's first half stretched to full
            // length. Each sample is first doubled, then the odd positions are replaced by the
            // mean of their neighbours. For example, a, b, c becomes a, (a+b)/2, b, (b+c)/2, c.
            // The last odd position keeps its copy, because the loop stops before L - 1.
            if (c.high) {
                // The first half of the window at twice the rate.
                std::vector<float> w2(window.size());
                for (int i = L - 1; i >= 0; --i)
                    w2[static_cast<size_t>(i)] = window[static_cast<size_t>(i / 2)];
                for (int i = 1; i < L - 2; i += 2)
                    w2[static_cast<size_t>(i)] = 0.5f * w2[static_cast<size_t>(i - 1)] + 0.5f * w2[static_cast<size_t>(i + 1)];
                window = w2;
            }
            const RefFrame r = ReferenceFrame(window.data(), L, calc.taper1, calc.taper2, calc.bin_width);
            // Stretching halves every frequency in the reference window, so its pitch and mean
            // frequency are doubled, along with their tolerances.
            const double freqFactor = c.high ? 2 : 1;
            EXPECT_NEAR(calc.amplitude[F], std::trunc(r.amplitude * 10) / 10, 0.1001);
            EXPECT_NEAR(calc.mean_frequency_amp[F], std::trunc(r.mean_frequency_amp * 10) / 10, 0.1001);
            EXPECT_NEAR(calc.entropy[F], std::trunc(r.entropy * 100) / 100, 0.01001);
            EXPECT_NEAR(calc.FM[F], std::trunc(r.FM * 10) / 10, 0.1001);
            if (r.AM != 0) {
                EXPECT_NEAR(calc.am[F], std::trunc(r.AM * 100) / 100, 0.01001);
            }
            // Goodness can be large, so the slack grows by 1e-4 of its value on top of the
            // truncation step.
            EXPECT_NEAR(calc.goodness[F], std::trunc(r.goodness * 10) / 10, 0.1001 + r.goodness * 1e-4);
            EXPECT_NEAR(calc.pitch[F], std::trunc(r.pitch) * freqFactor, 1.001 * freqFactor);
            EXPECT_NEAR(calc.mean_frequency[F], std::trunc(r.mean_frequency) * freqFactor,
                        1.001 * freqFactor + r.mean_frequency * 1e-4);
            // The peak bin is an integer and must match exactly.
            EXPECT_EQ(calc.principal_frequency[F], r.peak_bin);
        }
    }
}

TEST_F(FrameFeatureTest, ToneGivesItsFrequencyAsMeanFrequencyAndPeak)
{
    for (double bin : {40.0, 63.0, 97.0, 180.0}) {
        SCOPED_TRACE(bin);
        const double rate = 44100;
        // A bin is rate / 1024 wide, so this places the tone on the bin's own frequency; for
        // example, bin 40 is about 1722.7 Hz.
        const double freq = bin * rate / 1024;
        CKX_FeatureCalc calc;
        FeedFrames(calc, Tone(8000, rate, freq, 10000), static_cast<float>(rate), 40);
        for (int f = 2; f <= 39; ++f) {
            // The power of a bin is the sum of both tapers' spectra; the second taper's spectrum
            // is 0 at the tone and largest beside it, so the peak bin may lie one bin off.
            EXPECT_NEAR(calc.principal_frequency[static_cast<size_t>(f)], bin, 1.0);
            // The tolerance is half a bin, about 21.5 Hz at 44.1 kHz.
            EXPECT_NEAR(calc.mean_frequency[static_cast<size_t>(f)], freq, 0.5 * rate / 1024);
        }
        // A pure tone is the least noise-like sound: far below white noise's entropy.
        EXPECT_LT(Mean(calc.entropy, 2, 39), -3.0);
    }
}

TEST_F(FrameFeatureTest, DynamicPitchOfAToneIsItsMeanFrequency)
{
    // With dynamic pitch on, a pure tone's pitch must equal its frequency to within half a bin.
    option->pitch_dynamic = true;
    const double rate = 44100;
    CKX_FeatureCalc calc;
    FeedFrames(calc, Tone(8000, rate, 3100, 10000), static_cast<float>(rate), 40);
    for (int f = 2; f <= 39; ++f)
        EXPECT_NEAR(calc.pitch[static_cast<size_t>(f)], 3100, 0.5 * rate / 1024);
}

TEST_F(FrameFeatureTest, HarmonicStackGivesItsFundamentalAsCepstralPitch)
{
    for (double f0 : {420.0, 520.0, 620.0, 700.0}) {
        SCOPED_TRACE(f0);
        const double rate = 44100;
        CKX_FeatureCalc calc;
        FeedFrames(calc, Harmonics(8000, rate, f0, 10, 8000), static_cast<float>(rate), 40);
        // Quefrency bins are whole numbers: the pitch lies within one quefrency step.
        const double q = 512 * (rate / 1024) / f0;
        const double tolerance = 1.01 * f0 / std::floor(q);
        for (int f = 2; f <= 39; ++f)
            EXPECT_NEAR(calc.pitch[static_cast<size_t>(f)], f0, tolerance);
        // Averaged over frames 2 .. 39, a ten-harmonic stack must give a goodness above 100.
        EXPECT_GT(Mean(calc.goodness, 2, 39), 100.0);
    }
}

TEST_F(FrameFeatureTest, WhiteNoiseEntropyIsThatOfTwoTaperSpectra)
{
    // Each bin's power is the sum of two independent squared Gaussian pairs (a gamma variable
    // of shape 2): E ln X - ln E X = digamma(2) - ln 2 = 1 - Euler's gamma - ln 2.
    const double expected = 1 - 0.5772156649 - std::log(2.0);
    const double rate = 44100;
    for (double sigma : {10.0, 3000.0}) {
        SCOPED_TRACE(sigma);
        CKX_FeatureCalc calc;
        FeedFrames(calc, Noise(44100, sigma, 42), static_cast<float>(rate), 900);
        EXPECT_NEAR(Mean(calc.entropy, 1, 900), expected, 0.03);
    }
}

TEST_F(FrameFeatureTest, SilenceGivesTheValuesOfAnEmptyWindow)
{
    for (bool cepstrum : {true, false}) {
        option->pitch_cepstrum = cepstrum;
        CKX_FeatureCalc calc;
        FeedFrames(calc, std::vector<float>(4000, 0.0f), 44100, 20);
        for (int f = 1; f <= 20; ++f) {
            const size_t F = static_cast<size_t>(f);
            // The amplitude is truncated toward zero, so 10 log10(2) - 70 ≈ -66.99 is stored as
            // -66.9.
            EXPECT_FLOAT_EQ(calc.amplitude[F], std::trunc((10 * std::log10(2.0) - 70) * 10) / 10);
            EXPECT_EQ(calc.entropy[F], 0);
            EXPECT_EQ(calc.FM[F], 0);
            EXPECT_EQ(calc.am[F], 0);
            EXPECT_EQ(calc.goodness[F], 1);
            EXPECT_EQ(calc.mean_frequency[F], 0);
            EXPECT_EQ(calc.principal_frequency[F], 0);
            // Cepstral pitch of an empty window: bin width x 512 (the YIN array holds 0 here).
            EXPECT_EQ(calc.pitch[F], cepstrum ? std::trunc(44100 * 0.5f / 512 * 512) : 0.0f);
        }
        // With every frame silent, no syllable is counted and no sound is reported.
        EXPECT_EQ(calc.syllable_number, 0);
        EXPECT_FALSE(calc.SoundDetected());
    }
}

TEST_F(FrameFeatureTest, EntropyAndFMDoNotDependOnLoudness)
{
    const double rate = 44100;
    std::vector<float> quiet = Chirp(12000, rate, 1500, 6000, 300);
    AddInto(quiet, Harmonics(12000, rate, 500, 5, 200), 0);
    // 16 times louder: the features that describe spectral shape must agree within one truncation
    // step.
    std::vector<float> loud = quiet;
    for (float& v : loud)
        v *= 16;
    CKX_FeatureCalc a, b;
    FeedFrames(a, quiet, static_cast<float>(rate), 200);
    FeedFrames(b, loud, static_cast<float>(rate), 200);
    for (int f = 1; f <= 200; ++f) {
        const size_t F = static_cast<size_t>(f);
        EXPECT_NEAR(a.entropy[F], b.entropy[F], 0.0101);
        EXPECT_NEAR(a.FM[F], b.FM[F], 0.101);
        EXPECT_NEAR(a.mean_frequency[F], b.mean_frequency[F], 1.01);
        // 16 times the amplitude is 256 times the power: 24.08 dB more.
        EXPECT_NEAR(b.amplitude[F] - a.amplitude[F], 20 * std::log10(16.0), 0.21);
    }
}

TEST_F(FrameFeatureTest, FasterSweepsHaveLargerFM)
{
    const double rate = 44100;
    double previous = -1;
    // A tone whose frequency moves up and down between 1.5 and 4.5 kHz at `sweep` Hz per
    // second (a triangle), with continuous phase; 0 is a steady 3 kHz tone.
    for (double sweep : {0.0, 5000.0, 20000.0, 60000.0, 150000.0}) {
        SCOPED_TRACE(sweep);
        std::vector<float> x(8500);
        double phase = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            double freq = 3000;
            if (sweep > 0) {
                // Each period rises 3000 Hz and falls 3000 Hz, so it lasts 6000 / sweep seconds.
                // At 150000 Hz/s that is 0.04 s, about 4.8 periods in 8500 samples. At 5000 Hz/s
                // only part of one rise fits.
                const double period = 2 * 3000 / sweep;
                const double u = std::fmod(t, period) / period;
                freq = 1500 + 3000 * (u < 0.5 ? 2 * u : 2 - 2 * u);
            }
            // The phase is accumulated rather than computed from the current frequency, so the
            // waveform has no jumps where the frequency changes.
            phase += 2 * kPi * freq / rate;
            x[i] = static_cast<float>(8000 * std::sin(phase));
        }
        CKX_FeatureCalc calc;
        FeedFrames(calc, x, static_cast<float>(rate), 180);
        const double fm = Mean(calc.FM, 1, 180);
        if (sweep == 0) {
            EXPECT_LT(fm, 5.0);
        }
        // Mean FM must rise strictly with each faster sweep. The starting value of -1 lets the
        // steady tone pass this check with any non-negative FM.
        EXPECT_GT(fm, previous);
        previous = fm;
    }
    EXPECT_GT(previous, 60.0);
}

TEST_F(FrameFeatureTest, AMFollowsTheRiseAndFallOfLoudness)
{
    const double rate = 44100;
    const int n = 44100 / 2;
    std::vector<float> x = Tone(n, rate, 2000, 1.0);
    // Loudness rising over the first half, falling over the second.
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] *= static_cast<float>(100 + 9000 * std::sin(kPi * i / n));
    CKX_FeatureCalc calc;
    FeedFrames(calc, x, static_cast<float>(rate), 480);
    // The envelope peaks at sample n / 2 = 11025, around frame 250. The earlier frames see rising
    // loudness and positive AM, the later ones falling loudness and negative AM.
    EXPECT_GT(Mean(calc.am, 20, 150), 0);
    EXPECT_LT(Mean(calc.am, 330, 460), 0);
}

TEST_F(FrameFeatureTest, NoiseDetectorSilencesLowFrequencyFrames)
{
    option->min_freq_bin = 1;
    option->min_peak_bin = 5;
    option->noise_ratio_thresh = 0.5f;
    // The hum sits at 2.5 bins, about 108 Hz, below min_peak_bin 5. With the detector on, its
    // frames are zeroed; with it off, they stay above 40 dB.
    const std::vector<float> hum = Tone(6000, 44100, 2.5 * 44100 / 1024, 10000);
    for (bool on : {false, true}) {
        option->noise_detect_on = on;
        CKX_FeatureCalc calc;
        FeedFrames(calc, hum, 44100, 30);
        for (int f = 1; f <= 30; ++f) {
            if (on) {
                EXPECT_EQ(calc.amplitude[static_cast<size_t>(f)], 0);
            } else {
                EXPECT_GT(calc.amplitude[static_cast<size_t>(f)], 40);
            }
        }
    }
}

TEST_F(FrameFeatureTest, BinsAboveTheSpectrumRangeAreEmpty)
{
    // Bins from 130 upward are blanked: sonogram rows hold 1.0 there, derivative rows 0, and the
    // power array 0 through bin 511. Bin 100 still carries the noise.
    option->spectrum_range = 130;
    CKX_FeatureCalc calc;
    FeedFrames(calc, Noise(6000, 2000, 3), 44100, 30);
    for (int f = 1; f < 30; ++f) {
        const float* son = calc.SonogramRow(f);
        const float* der = calc.DerivRow(f);
        for (int k = 130; k < 256; ++k) {
            EXPECT_EQ(son[k], 1.0f);
            EXPECT_EQ(der[k], 0.0f);
        }
        EXPECT_GT(son[100], 1.0f);
    }
    for (int k = 130; k < 512; ++k)
        EXPECT_EQ(calc.power[k], 0.0);
}

TEST_F(FrameFeatureTest, DerivativeRowsEndScaledToPercentOfTheLargest)
{
    // Bin 0 and the last fed frame are left out of the scan, so only the scaled part of the rows
    // is checked. Its largest value must come out at 100 after scaling.
    CKX_FeatureCalc calc;
    FeedFrames(calc, Harmonics(12000, 44100, 800, 6, 7000), 44100, 100);
    float largest = 0;
    for (int f = 1; f < 100; ++f)
        for (int k = 1; k < 256; ++k)
            largest = std::max(largest, calc.DerivRow(f)[k]);
    EXPECT_NEAR(largest, 100.0f, 1e-3);
}

// PackValue truncates toward zero and holds the result at the target type's limits. NaN, and
// negative values in an unsigned type, become 0; for example, -40000 packs to -32768, -128 and 0.
TEST(FeaturePacking, ValuesAreTruncatedAndHeldAtTheLimits)
{
    struct Case {
        double v;
        int16_t i16;
        int8_t i8;
        uint16_t u16;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0},          {12.9, 12, 12, 12},      {-12.9, -12, -12, 0},
        {40000, 32767, 127, 40000}, {-40000, -32768, -128, 0}, {1e12, 32767, 127, 65535},
        {std::nan(""), 0, 0, 0}, {-0.5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(PackValue<int16_t>(c.v), c.i16);
        EXPECT_EQ(PackValue<int8_t>(c.v), c.i8);
        EXPECT_EQ(PackValue<uint16_t>(c.v), c.u16);
    }
}
