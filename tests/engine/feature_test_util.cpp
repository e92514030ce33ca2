/*
 * Test helpers for the feature engine. EngineTest swaps its own parameter block into the global
 * option and puts the previous pointer back afterwards. The signal functions build float sample
 * vectors, and WriteWave stores them as 16-bit wave files. FeedFrames and AnalyseWave drive the
 * engine on single windows or on whole files, and ReferenceFrame recomputes one frame's features
 * with direct DFT sums. All three read the global option, so their results follow the block set in
 * SetUp.
 */
#include "feature_test_util.h"

#include "engine/wav_iterator.h"
#include "wav_builder.h"


#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>

namespace fx {

void EngineTest::SetUp()
{
    home_ = std::make_unique<testdb::ScopedHome>();
    // The old pointer is kept so TearDown can restore it, and block_ owns the new block for as
    // long as option points at it.
    previous_ = option;
    block_ = std::make_unique<Toption>();
    option = block_.get();
    // The band, the cepstral pitch bound and the keeping criteria these tests' signals were made
    // for (the program starts with the Options window's: bins 20 .. 200 and bound 49, which
    // would cut the lowest pitches and the widest band of these signals).
    option->min_freq_bin = 5;
    option->max_freq_bin = 245;
    option->lower_pitch_bin = 55;
    option->harmonic_pitch_thresh = 1800;
    option->bout_stop_frames = 7;
    option->min_syllables_per_file = 0;
    option->syllable_duration_save = 300;
    option->bout_duration_save = 100;
}

void EngineTest::TearDown()
{
    // The global is restored before block_ is freed, so option never points at a freed block.
    option = previous_;
    block_.reset();
    home_.reset();
}

void EngineTest::SegmentByAmplitude(float threshold_db)
{
    SegmentationSet& s = option->seg_active;
    s.pri_segmented_feature = 0;
    // Maps dB to the derivative threshold: for example, 40 dB gives 125 - 50 = 75.
    s.deriv_thresh = 125.0f - threshold_db / 0.8f;
    s.pri_lt = false;
    s.smooth_feature = false;
    s.adapt_thresh = false;
    s.sec_segmentation = false;
}

std::vector<float> Tone(int n, double rate, double freq, double amp, double phase)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amp * std::sin(2 * kPi * freq * i / rate + phase));
    return x;
}

std::vector<float> Harmonics(int n, double rate, double f0, int count, double amp)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int h = 1; h <= count; ++h)
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] +=
                static_cast<float>(amp / h * std::sin(2 * kPi * f0 * h * i / rate + 0.3 * h));
    return x;
}

std::vector<float> Chirp(int n, double rate, double f0, double f1, double amp)
{
    std::vector<float> x(static_cast<size_t>(n));
    const double T = n / rate;
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        x[static_cast<size_t>(i)] =
            static_cast<float>(amp * std::sin(2 * kPi * (f0 * t + 0.5 * (f1 - f0) / T * t * t)));
    }
    return x;
}

std::vector<float> Noise(int n, double sigma, unsigned seed)
{
    // A fixed seed gives the same noise on every run.
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, sigma);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
        v = static_cast<float>(dist(gen));
    return x;
}

void AddInto(std::vector<float>& to, const std::vector<float>& x, int at)
{
    // Samples that would land past the end of `to` are dropped, so a part may run over the end of
    // the song.
    for (size_t i = 0; i < x.size() && at + i < to.size(); ++i)
        to[at + i] += x[i];
}

std::vector<float> Song(int n, double rate, const std::vector<SongPart>& parts, unsigned seed)
{
    // The background noise has sigma 3, far below the syllables, whose first harmonic has
    // amplitude 6000.
    std::vector<float> x = Noise(n, 3.0, seed);
    for (const SongPart& p : parts) {
        std::vector<float> s = Harmonics(p.length, rate, p.f0, 4, 6000);
        // 2 ms ramps at both ends.
        const int ramp = static_cast<int>(rate * 0.002);
        for (int i = 0; i < ramp && i < p.length; ++i) {
            const float g = static_cast<float>(i) / ramp;
            s[static_cast<size_t>(i)] *= g;
            s[static_cast<size_t>(p.length - 1 - i)] *= g;
        }
        AddInto(x, s, p.onset);
    }
    return x;
}

void WriteWave(const QString& path, const std::vector<float>& samples, int rate)
{
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp<double>(samples[i], -32768, 32767)));
    // ASSERT_TRUE inside a void helper returns only from WriteWave, so the caller's test goes on
    // after a failed write.
    ASSERT_TRUE(wavtest::writeFile(path, wavtest::monoWave(pcm, static_cast<uint32_t>(rate))));
}

bool FeedFrames(CKX_FeatureCalc& calc, const std::vector<float>& x, float rate, int count,
                int slaves)
{
    const int L = option->FFT_window;
    const int advance = static_cast<int>(option->advance_window);
    EXPECT_TRUE(calc.BeginRun(option->Snapshot(), rate, static_cast<int>(x.size()), slaves, count + 1));
    for (int f = 1; f <= count; ++f) {
        // Frame f starts at (f - 1)·advance: with an advance of 44, frame 3 starts at sample 88.
        // Window samples past the end of x are filled with zeros.
        const size_t start = static_cast<size_t>((f - 1) * advance);
        float* in = calc.WindowInput();
        for (int i = 0; i < L; ++i)
            in[i] = start + i < x.size() ? x[start + i] : 0.0f;
        EXPECT_TRUE(calc.CalcFrame());
        calc.ClearWindowInput();
    }
    return calc.FinishRun();
}

int AnalyseWave(CKX_FeatureCalc& calc, const QString& path)
{
    CWavIterator reader;
    if (reader.Open(path) == CWavIterator::kOpenFailed) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        // An unopenable file gives -1 along with a non-fatal test failure.
        return -1;
    }
    CWavIterator* readers[] = {&reader};
    return calc.Calc(option->Snapshot(), readers, 0);
}

RefFrame ReferenceFrame(const float* window, int L, const std::vector<float>& taper1,
                        const std::vector<float>& taper2, double bin_width)
{
    const Toption& o = *option;
    // The factor applies to both tapered spectra, so it raises power 25 times.
    const double boost = o.boost_amplitude ? 5.0 : 1.0;
    const int range = std::min(o.spectrum_range, 512);
    std::vector<std::complex<double>> A(static_cast<size_t>(range)), B(static_cast<size_t>(range));
    for (int k = 0; k < range; ++k) {
        std::complex<double> a, b;
        for (int i = 0; i < L; ++i) {
            // The angle uses 1024 points, so the L-sample window is transformed as if zero-padded
            // to 1024.
            const double ang = -2 * kPi * static_cast<double>(i) * k / 1024.0;
            const std::complex<double> e(std::cos(ang), std::sin(ang));
            a += static_cast<double>(window[i]) * taper1[static_cast<size_t>(i)] * boost * e;
            b += static_cast<double>(window[i]) * taper2[static_cast<size_t>(i)] * boost * e;
        }
        A[static_cast<size_t>(k)] = a;
        B[static_cast<size_t>(k)] = b;
    }
    std::vector<double> power(512, 0.0), td(512, 0.0), fd(512, 0.0);
    double P = 0, logSum = 0, S1 = 0, S2 = 0, tdSum = 0, maxTd2 = 0, maxFd2 = 0, peak = 0, low = 0;
    RefFrame r;
    for (int k = 0; k < range; ++k) {
        const std::complex<double> a = A[static_cast<size_t>(k)], b = B[static_cast<size_t>(k)];
        const size_t K = static_cast<size_t>(k);
        power[K] = std::norm(a) + std::norm(b);
        // -Re(a conj b) and Im(a conj b)
        td[K] = -(a * std::conj(b)).real();
        fd[K] = (a * std::conj(b)).imag();
        // Only bins in [min_freq_bin, max_freq_bin) with nonzero power count toward the sums,
        // which keeps the log below finite.
        if (k >= o.min_freq_bin && k < o.max_freq_bin && power[K] != 0) {
            maxTd2 = std::max(maxTd2, td[K] * td[K]);
            maxFd2 = std::max(maxFd2, fd[K] * fd[K]);
            if (power[K] > peak) {
                peak = power[K];
                r.peak_bin = k;
            }
            if (o.noise_detect_on && k < o.min_peak_bin)
                low += power[K];
            P += power[K];
            logSum += std::log(power[K]);
            const double D = td[K] * td[K] + fd[K] * fd[K];
            S1 += k * D;
            S2 += D;
            tdSum += td[K];
        }
    }
    const double bandSum = P;
    // m is the bin average weighted by D. When the weights sum to less than 1, the raw sum S1 is
    // used instead.
    const double m = S2 < 1 ? S1 : S1 / S2;
    // P is set to 1 so the AM division cannot fail, while bandSum keeps the true value for the
    // entropy.
    if (P == 0)
        P = 1;
    r.AM = tdSum / P;
    const double share = o.noise_detect_on ? low / std::max(P, 1.0) : 0.0;
    r.amplitude = 10 * std::log10(P + 1) - o.amplitude_baseline;
    if (share > o.noise_ratio_thresh)
        r.amplitude = 0;
    const int b = static_cast<int>(m);
    double Pm = 0;
    // The bounds keep b - 5 .. b + 5 inside 0 .. 204, within power.
    if (b > 4 && b < 200)
        for (int k = b - 5; k <= b + 5; ++k)
            Pm += power[static_cast<size_t>(k)];
    r.mean_frequency_amp = 10 * std::log10(Pm + 1) - o.amplitude_baseline;
    const double W = o.max_freq_bin - o.min_freq_bin;
    // Mean log power minus the log of mean power over the band width W. This is 0 when all W bins
    // hold equal nonzero power.
    r.entropy = bandSum == 0 ? 0 : logSum / W - std::log(bandSum / W);
    // The angle lies in 0 .. π/2 radians and is turned into degrees for FM.
    const double fm = (maxTd2 == 0 || maxFd2 == 0) ? 0 : std::atan(maxTd2 / maxFd2);
    r.FM = fm * 180 / kPi;
    r.mean_frequency = bin_width * m;

    std::vector<double> cep(512, 0.0);
    // Each bin's derivative is projected along angle fm and divided by its power, and only bins
    // inside the band are kept.
    for (int k = 7; k <= 254; ++k) {
        const double d = td[static_cast<size_t>(k)] * std::sin(fm) + fd[static_cast<size_t>(k)] * std::cos(fm);
        if (power[static_cast<size_t>(k)] != 0 && k >= o.min_freq_bin && k < o.max_freq_bin)
            cep[static_cast<size_t>(k)] = d / power[static_cast<size_t>(k)];
    }
    double good = 1;
    int q = 1;
    // The search covers quefrencies upper_pitch_bin .. lower_pitch_bin - 1 with 512-point DFT sums
    // of the cepstral input.
    for (int j = static_cast<int>(o.upper_pitch_bin); j < o.lower_pitch_bin; ++j) {
        std::complex<double> c;
        for (int k = 0; k < 512; ++k) {
            const double ang = -2 * kPi * static_cast<double>(k) * j / 512.0;
            c += cep[static_cast<size_t>(k)] * std::complex<double>(std::cos(ang), std::sin(ang));
        }
        // good starts at 1 and q at 1, so if no quefrency beats a norm of 1, goodness is 1 and
        // pitch is bin_width·512.
        if (std::norm(c) > good) {
            good = std::norm(c);
            q = j;
        }
    }
    r.goodness = good;
    // For example, bin_width 44100/1024 ≈ 43.07 Hz and q = 20 give 1102.5 Hz.
    r.pitch = bin_width * 512.0 / q;
    return r;
}

} // namespace fx
