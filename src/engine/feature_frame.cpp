// The features of one analysis frame: two tapered spectra, their power and time and frequency
// derivatives per bin, and from them amplitude, Wiener entropy, FM, AM, the derivative row, the
// cepstral pitch and its goodness, the mean frequency and the peak bin. Also the moves of one
// frame's values between the current-frame members and the per-frame arrays.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/frame_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Four doubles worked on at once (the compiler's vector extension).
typedef double Double4 __attribute__((vector_size(32)));

using frame_geometry::kCepstrumPoints;
using frame_geometry::kRowBins;
using frame_geometry::kSpectrumBins;
using frame_geometry::kTransformPoints;

// std::frexp of a positive double, read off its bits: the binary exponent e and the mantissa
// p / 2^e in [0.5, 1). Zero, subnormal, infinite and not-a-number values go to std::frexp, so
// that every value gives what std::frexp gives.
inline double Mantissa(double p, long long& exponentSum)
{
    uint64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    const uint64_t field = (bits >> 52) & 0x7FF;
    if (field == 0 || field == 0x7FF) {
        int e;
        const double m = std::frexp(p, &e);
        exponentSum += e;
        return m;
    }
    exponentSum += static_cast<long long>(field) - 1022;
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t{0x3FE} << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    return m;
}

// The first integer k in [from, to) with k >= x, or `to` (also when x is not a number).
inline int FirstBinAtLeast(float x, int from, int to)
{
    if (!(x <= static_cast<float>(to)))
        return to;
    if (x <= static_cast<float>(from))
        return from;
    return std::clamp(static_cast<int>(std::ceil(x)), from, to);
}

// The first integer k in [from, to) with !(k < x), or `to`; `from` when x is not a number.
inline int FirstBinNotBelow(float x, int from, int to)
{
    if (x != x)
        return from;
    return FirstBinAtLeast(x, from, to);
}

// The loops below are made once for the processor's wider vectors and once for any; every
// lane computes what one value at a time would.

// Power, time and frequency derivative of bins 0 .. range - 1 of the spectra A and B.
__attribute__((target_clones("avx2", "default")))
void SpectraOfBins(const kxFFTAPI::Complex* A, const kxFFTAPI::Complex* B, int range, double* pw,
                   float* td, float* fd)
{
    for (int k = 0; k < range; ++k) {
        const double are = A[k].re, aim = A[k].im, bre = B[k].re, bim = B[k].im;
        pw[k] = are * are + bre * bre + aim * aim + bim * bim;
        td[k] = static_cast<float>(-are * bre - aim * bim);
        fd[k] = static_cast<float>(aim * bre - are * bim);
    }
}

// cep[k] = row[k] / pw[k] for k in [from, to), 0 where pw[k] is 0.
__attribute__((target_clones("avx2", "default")))
void RatiosToPower(const double* pw, const float* row, float* cep, int from, int to)
{
    // Four bins at a time: empty bins are divided by 1 and then left at 0.
    int k = from;
    for (; k + 4 <= to; k += 4) {
        const Double4 p = {pw[k], pw[k + 1], pw[k + 2], pw[k + 3]};
        const Double4 d = {row[k], row[k + 1], row[k + 2], row[k + 3]};
        const Double4 zero = {0.0, 0.0, 0.0, 0.0}, one = {1.0, 1.0, 1.0, 1.0};
        const auto empty = p == zero;
        const Double4 ratio = d / (empty ? one : p);
        for (int j = 0; j < 4; ++j)
            cep[k + j] = empty[j] ? 0.0f : static_cast<float>(ratio[j]);
    }
    for (; k < to; ++k)
        cep[k] = pw[k] != 0 ? static_cast<float>(row[k] / pw[k]) : 0.0f;
}

// x[i] *= taper[i] * boost for the first L samples of both windows.
__attribute__((target_clones("avx2", "default")))
void TaperWindows(float* xa, float* xb, const float* t1, const float* t2, int L, float boost)
{
    for (int i = 0; i < L; ++i) {
        xa[i] *= t1[i] * boost;
        xb[i] *= t2[i] * boost;
    }
}

} // namespace

bool CKX_FeatureCalc::TransformWindow()
{
    const RunParameters& o = params;
    const int L = static_cast<int>(taper1.size());
    float* xa = plan_a.Input();
    float* xb = plan_b.Input();
    // The window's samples beyond L are 0 in both inputs (plan_b's input is written here only).
    if (o.freq_range_high) {
        // The first half of the window, resampled at twice the rate.
        for (int i = L - 1; i >= 0; --i)
            xa[i] = xa[i / 2];
        for (int i = 1; i < L - 2; i += 2)
            xa[i] = 0.5f * xa[i - 1] + 0.5f * xa[i + 1];
    }
    std::memcpy(xb, xa, sizeof(float) * static_cast<size_t>(L));
    TaperWindows(xa, xb, taper1.data(), taper2.data(), L, o.boost_amplitude ? 5.0f : 1.0f);
    try {
        plan_a.Run();
        plan_b.Run();
    } catch (...) {
        return false;
    }
    return true;
}

int CKX_FeatureCalc::AnalysedBins() const
{
    return std::clamp(params.spectrum_range, 0, kSpectrumBins);
}

void CKX_FeatureCalc::SpectralDerivatives(int range, double* pw, float* td, float* fd) const
{
    SpectraOfBins(plan_a.Output(), plan_b.Output(), range, pw, td, fd);
    // Bins beyond the analysed range are empty in this frame.
    for (int k = range; k < kSpectrumBins; ++k) {
        pw[k] = 0;
        td[k] = 0;
        fd[k] = 0;
    }
}

void CKX_FeatureCalc::BandLimits(int range, int& from, int& to) const
{
    from = std::clamp(static_cast<int>(std::ceil(params.min_freq_bin)), 0, range);
    to = std::clamp(static_cast<int>(std::ceil(params.max_freq_bin)), from, range);
}

void CKX_FeatureCalc::BandMaxima(int range, const double* pw, const float* td, const float* fd,
                                 double& maxTd2, double& maxFd2) const
{
    int from, to;
    BandLimits(range, from, to);
    maxTd2 = 0;
    maxFd2 = 0;
    for (int k = from; k < to; ++k) {
        if (pw[k] == 0)
            continue;
        const double t = td[k], f = fd[k];
        maxTd2 = std::max(maxTd2, t * t);
        maxFd2 = std::max(maxFd2, f * f);
    }
}

CKX_FeatureCalc::BandSums CKX_FeatureCalc::SumBand(int range) const
{
    const RunParameters& o = params;
    int from, to;
    BandLimits(range, from, to);
    // With noise detection, the bins below min_peak_bin also add to the low band.
    const float minPeakBin = o.min_peak_bin;
    const int lowEnd = o.noise_detect_on ? FirstBinNotBelow(minPeakBin, from, to) : from;

    // Every sum runs from the lowest bin up, one bin after another, as the features expect;
    // the sums are kept in locals so that they stay in registers.
    double P = 0, low = 0, tdSum = 0, S1 = 0, S2 = 0, peakBinPower = 0, maxTd2 = 0, maxFd2 = 0;
    int peakBin = 0;
    // ln of the band's powers, summed as the logarithm of their product: binary exponents
    // added up, mantissas (in [0.5, 1), at most 512 of them, so no underflow) multiplied.
    long long exponentSum = 0;
    double mantissaProduct = 1;
    const double* pw = power;
    const float* tdk = time_deriv;
    const float* fdk = freq_deriv;
    auto add = [&](int k, bool lowBand) {
        const double p = pw[k];
        if (p == 0)
            return;
        const double td = tdk[k], fd = fdk[k];
        const double td2 = td * td, fd2 = fd * fd;
        maxTd2 = std::max(maxTd2, td2);
        maxFd2 = std::max(maxFd2, fd2);
        if (p > peakBinPower) {
            peakBinPower = p;
            peakBin = k;
        }
        if (lowBand)
            low += p;
        P += p;
        const double D = fd2 + td2;
        S1 += k * D;
        S2 += D;
        tdSum += td;
        mantissaProduct *= Mantissa(p, exponentSum);
    };
    for (int k = from; k < lowEnd; ++k)
        add(k, true);
    for (int k = lowEnd; k < to; ++k)
        add(k, false);

    BandSums s;
    s.P = P;
    s.low = low;
    s.tdSum = tdSum;
    s.S1 = S1;
    s.S2 = S2;
    s.peakBinPower = peakBinPower;
    s.maxTd2 = maxTd2;
    s.maxFd2 = maxFd2;
    s.peakBin = peakBin;
    s.logSum = exponentSum * 0.69314718055994530942 + std::log(mantissaProduct);
    return s;
}

void CKX_FeatureCalc::SonogramPowerRow(float* sonogram, int range) const
{
    // The first spectrum's power + 1; its logarithm is taken when the row is read (SonogramRow).
    const kxFFTAPI::Complex* A = plan_a.Output();
    const int bins = std::min(range, kRowBins);
    for (int k = 0; k < bins; ++k)
        sonogram[k] = A[k].re * A[k].re + A[k].im * A[k].im + 1.0f;
    for (int k = range; k < kRowBins; ++k)
        sonogram[k] = 1.0f;
}

double CKX_FeatureCalc::FrameFM(double maxTd2, double maxFd2)
{
    return (maxFd2 == 0 || maxTd2 == 0) ? 0 : std::atan(maxTd2 / maxFd2);
}

void CKX_FeatureCalc::DerivativeRowOf(double fm, const float* td, const float* fd, float* row)
{
    // The derivative in the direction of the frame's FM.
    const float sinFM = static_cast<float>(std::sin(fm)), cosFM = static_cast<float>(std::cos(fm));
    std::fill(row, row + 7, 0.0f);
    std::fill(row + 255, row + kSpectrumBins, 0.0f);
    for (int k = 7; k <= 254; ++k)
        row[k] = td[k] * sinFM + fd[k] * cosFM;
}

void CKX_FeatureCalc::CepstrumInput(float* cep) const
{
    // The derivative row's ratio to the power, in the band and where there is power.
    std::memset(cep, 0, sizeof(float) * kCepstrumPoints);
    const int from = FirstBinAtLeast(params.min_freq_bin, 7, 255);
    const int to = std::max(from, FirstBinNotBelow(params.max_freq_bin, 7, 255));
    RatiosToPower(power, deriv_row, cep, from, to);
}

bool CKX_FeatureCalc::CepstralPeak(double& good, int& q)
{
    try {
        plan_cepstrum.Run();
    } catch (...) {
        return false;
    }
    const RunParameters& o = params;
    const kxFFTAPI::Complex* C = plan_cepstrum.Output();
    good = 1;
    q = 1;
    const int jFrom = std::max(static_cast<int>(o.upper_pitch_bin), 1);
    for (int j = jFrom; j < 257 && j < o.lower_pitch_bin; ++j) {
        const double c = static_cast<double>(C[j].re) * C[j].re + static_cast<double>(C[j].im) * C[j].im;
        if (c > good) {
            good = c;
            q = j;
        }
    }
    return true;
}

void CKX_FeatureCalc::PackBandFeatures(const BandSums& s, int f)
{
    const RunParameters& o = params;
    if (s.peakBinPower > peak_power)
        peak_power = static_cast<float>(s.peakBinPower);
    max_time_deriv2 = static_cast<float>(s.maxTd2);
    max_freq_deriv2 = static_cast<float>(s.maxFd2);
    log_power_sum = static_cast<float>(s.logSum);
    band_power_sum = static_cast<float>(s.P);
    peak_bin_power = static_cast<float>(s.peakBinPower);
    low_band_power = s.low;
    principal_frequency[static_cast<size_t>(f)] = static_cast<float>(s.peakBin);

    double P = s.P == 0 ? 1 : s.P;
    const double AM = s.tdSum / P;
    if (AM != 0)
        frame_record.am = PackValue<int16_t>(AM * 100);
    double noiseShare = 0;
    if (o.noise_detect_on) {
        noiseShare = s.low / (P < 1 ? 1 : P);
        low_band_power = noiseShare;
    }
    double amp = 10 * std::log10(P + 1) - o.amplitude_baseline;
    if (noiseShare > o.noise_ratio_thresh)
        amp = 0;
    frame_record.amplitude = PackValue<int16_t>(amp * 10);

    // The power around the mean frequency.
    const int b = static_cast<int>(s.MeanBin());
    double Pm = 0;
    if (b > 4 && b < 200)
        for (int k = b - 5; k <= b + 5; ++k)
            Pm += power[k];
    frame_record.mean_frequency_amp =
        PackValue<int16_t>((10 * std::log10(Pm + 1) - o.amplitude_baseline) * 10);

    const double W = static_cast<double>(o.max_freq_bin) - static_cast<double>(o.min_freq_bin);
    const double wienerEntropy = s.P == 0 ? 0 : s.logSum / W - std::log(s.P / W);
    frame_record.entropy = PackValue<int16_t>(wienerEntropy * 100);
    frame_record.FM = PackValue<int16_t>(FrameFM(s.maxTd2, s.maxFd2) * 57.2957795 * 10);
    frame_record.mean_frequency = PackValue<int16_t>(bin_width * s.MeanBin());
}

bool CKX_FeatureCalc::CalcFrame()
{
    if (!HasRoomForFrame() || !plan_a.Valid() || !plan_b.Valid() || !plan_cepstrum.Valid())
        return false;
    frame += 1;
    const int f = frame;
    const RunParameters& o = params;

    // 1. The two tapered spectra, their power and derivatives, the sonogram row.
    if (!TransformWindow())
        return false;
    const int range = AnalysedBins();
    SpectralDerivatives(range, power, time_deriv, freq_deriv);
    if (sonogram_rows_kept && f < row_count) {
        SonogramPowerRow(sonogram_rows.data() + static_cast<size_t>(f) * kRowBins, range);
        sonogram_pending[static_cast<size_t>(f)] = static_cast<uint16_t>(std::min(range, kRowBins) + 1);
        sonogram_rows_used = std::max(sonogram_rows_used, f + 1);
    }

    // 2. The band's sums and the features made of them.
    const BandSums band = SumBand(range);
    PackBandFeatures(band, f);

    // 3. The derivative row and the cepstral pitch and goodness.
    DerivativeRowOf(FrameFM(band.maxTd2, band.maxFd2), time_deriv, freq_deriv, deriv_row);
    CepstrumInput(plan_cepstrum.Input());
    double good;
    int q;
    if (!CepstralPeak(good, q))
        return false;
    double pitchHz;
    if (o.pitch_cepstrum) {
        pitchHz = bin_width * static_cast<double>(kSpectrumBins) / q;
        if (o.pitch_mean_frequency)
            pitchHz = static_cast<double>(bin_width) * band.peakBin;
    } else {
        pitchHz = pitch[static_cast<size_t>(f)];
    }
    frame_record.pitch = PackValue<int16_t>(pitchHz);
    frame_record.goodness = PackValue<int16_t>(good * 10);

    // 4. Contour candidates, and the frame's values into the per-frame arrays.
    AddDerivativeRow(f);
    UnpackFrame(frame_record);
    StoreFrame();
    return true;
}

void CKX_FeatureCalc::UnpackFrame(const FrameFeatures& r)
{
    const RunParameters& o = params;
    cur_pitch = r.pitch;
    cur_mean_frequency = r.mean_frequency;
    cur_entropy = r.entropy * 0.01f;
    cur_FM = r.FM * 0.1f;
    cur_amplitude = r.amplitude * 0.1f;
    cur_goodness = r.goodness * 0.1f;
    cur_mean_frequency_amp = r.mean_frequency_amp * 0.1f;
    cur_am = r.am * 0.01f;
    if (o.freq_range_high) {
        cur_pitch *= 2;
        cur_mean_frequency *= 2;
    } else if (o.freq_range_low) {
        cur_pitch *= 0.5;
        cur_mean_frequency *= 0.5f;
    }
    if (o.pitch_dynamic &&
        ((cur_goodness < o.goodness_pitch_thresh && cur_entropy < o.entropy_pitch_thresh) ||
         cur_pitch > o.harmonic_pitch_thresh))
        cur_pitch = cur_mean_frequency;
}

void CKX_FeatureCalc::StoreFrame()
{
    const int i = frame;
    if (i < 0 || static_cast<size_t>(i) >= pitch.size())
        return;
    const RunParameters& o = params;
    const size_t k = static_cast<size_t>(i);
    if (o.pitch_cepstrum)
        pitch[k] = static_cast<float>(cur_pitch);
    FM[k] = cur_FM;
    am[k] = cur_am;
    entropy[k] = cur_entropy;
    goodness[k] = cur_goodness;
    mean_frequency[k] = cur_mean_frequency;
    amplitude[k] = cur_amplitude;
    mean_frequency_amp[k] = cur_mean_frequency_amp;
    sound_frames[k] = cur_sound;

    pitch_norm[k] = pitch[k] > 0
                        ? static_cast<float>((std::log(pitch[k]) - o.pitchOpLb) / o.PitchDVLB)
                        : 0.0f;
    entropy_norm[k] = static_cast<float>((entropy[k] - o.EntropyOpLb) / o.EntropyDVLB);
    FM_norm[k] = static_cast<float>((FM[k] - o.FMOpLb) / o.FMDVLB);
    am_norm[k] = static_cast<float>((am[k] - o.AMOpLb) / o.AMDVLB);
    goodness_norm[k] =
        goodness[k] > 0
            ? static_cast<float>((std::log(goodness[k]) - o.PgoodOpLb) / o.PgoodDVLB)
            : 0.0f;
}

void CKX_FeatureCalc::RestoreFrame(int N)
{
    cur_amplitude = feature_util::valueAt(amplitude, N);
    cur_pitch = feature_util::valueAt(pitch, N);
    cur_goodness = feature_util::valueAt(goodness, N);
    cur_FM = feature_util::valueAt(FM, N);
    cur_am = feature_util::valueAt(am, N);
    cur_entropy = feature_util::valueAt(entropy, N);
    cur_mean_frequency = feature_util::valueAt(mean_frequency, N);
    cur_mean_frequency_amp = feature_util::valueAt(mean_frequency_amp, N);
    cur_continuity_f = feature_util::valueAt(continuity_f, N);
    cur_continuity_t = feature_util::valueAt(continuity_t, N);
    cur_principal_frequency = feature_util::valueAt(principal_frequency, N);
    cur_slope = feature_util::valueAt(DAS, N);
    cur_sound = feature_util::valueAt(sound_frames, N);
}
