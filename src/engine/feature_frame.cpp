// The features of one analysis frame: two tapered spectra, their power and time and frequency
// derivatives per bin, and from them amplitude, Wiener entropy, FM, AM, the derivative row, the
// cepstral pitch and its goodness, the mean frequency and the peak bin. Also the moves of one
// frame's values between the current-frame members and the per-frame arrays.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/option.h"

#include <algorithm>
#include <cmath>
#include <cstring>


bool CKX_FeatureCalc::CalcFrame()
{
    if (!HasRoomForFrame() || !plan_a.Valid() || !plan_b.Valid() || !plan_cepstrum.Valid())
        return false;
    frame += 1;
    const int f = frame;
    const Toption& o = *option;
    const int L = static_cast<int>(taper1.size());

    float* xa = plan_a.Input();
    float* xb = plan_b.Input();
    std::memcpy(xb, xa, sizeof(float) * 1024);
    if (o.freq_range_high) {
        // The first half of the window, resampled at twice the rate.
        for (int i = L - 1; i >= 0; --i)
            xa[i] = xa[i / 2];
        for (int i = 1; i < L - 2; i += 2)
            xa[i] = 0.5f * xa[i - 1] + 0.5f * xa[i + 1];
        std::memcpy(xb, xa, sizeof(float) * static_cast<size_t>(L));
    }
    const float boost = o.boost_amplitude ? 5.0f : 1.0f;
    for (int i = 0; i < L; ++i) {
        xa[i] *= taper1[static_cast<size_t>(i)] * boost;
        xb[i] *= taper2[static_cast<size_t>(i)] * boost;
    }
    try {
        plan_a.Run();
        plan_b.Run();
    } catch (...) {
        return false;
    }

    const kxFFTAPI::Complex* A = plan_a.Output();
    const kxFFTAPI::Complex* B = plan_b.Output();
    const int range = std::clamp(o.spectrum_range, 0, 512);
    const float minBin = o.min_freq_bin;
    const float maxBin = o.max_freq_bin;
    const float minPeakBin = o.min_peak_bin;
    const bool noiseOn = o.noise_detect_on;
    float* sonogram = SonogramRow(f);

    // Power and the time and frequency derivatives of every analysed bin, and the first
    // taper's power for the sonogram row.
    const int sonogramBins = sonogram ? std::min(range, 256) : 0;
    for (int k = 0; k < range; ++k) {
        const double are = A[k].re, aim = A[k].im, bre = B[k].re, bim = B[k].im;
        power[k] = are * are + bre * bre + aim * aim + bim * bim;
        time_deriv[k] = static_cast<float>(-are * bre - aim * bim);
        freq_deriv[k] = static_cast<float>(aim * bre - are * bim);
    }
    for (int k = 0; k < sonogramBins; ++k)
        sonogram[k] = A[k].re * A[k].re + A[k].im * A[k].im + 1.0f;
    // Bins beyond the analysed range are empty in this frame.
    for (int k = range; k < 512; ++k) {
        power[k] = 0;
        time_deriv[k] = 0;
        freq_deriv[k] = 0;
    }

    // The band: bins k with min_freq_bin <= k < max_freq_bin that have power.
    const int kLo = std::clamp(static_cast<int>(std::ceil(minBin)), 0, range);
    const int kHi = std::clamp(static_cast<int>(std::ceil(maxBin)), kLo, range);
    double P = 0, low = 0, tdSum = 0, S1 = 0, S2 = 0;
    double peakBinPower = 0, maxTd2 = 0, maxFd2 = 0;
    int peakBin = 0;
    // ln of the band's powers, summed as the logarithm of their product: binary exponents
    // added up, mantissas (in [0.5, 1), at most 512 of them, so no underflow) multiplied.
    long long exponentSum = 0;
    double mantissaProduct = 1;
    for (int k = kLo; k < kHi; ++k) {
        const double p = power[k];
        if (p == 0)
            continue;
        const double td = time_deriv[k], fd = freq_deriv[k];
        const double td2 = td * td, fd2 = fd * fd;
        maxTd2 = std::max(maxTd2, td2);
        maxFd2 = std::max(maxFd2, fd2);
        if (p > peakBinPower) {
            peakBinPower = p;
            peakBin = k;
        }
        if (noiseOn && k < minPeakBin)
            low += p;
        P += p;
        const double D = fd2 + td2;
        S1 += k * D;
        S2 += D;
        tdSum += td;
        int e;
        mantissaProduct *= std::frexp(p, &e);
        exponentSum += e;
    }
    if (peakBinPower > peak_power)
        peak_power = static_cast<float>(peakBinPower);
    const double bandSum = P;
    const double logSum = exponentSum * 0.69314718055994530942 + std::log(mantissaProduct);
    for (int k = 0; k < sonogramBins; ++k)
        sonogram[k] = std::log(sonogram[k]) * 3000.0f + 1.0f;
    if (sonogram)
        for (int k = range; k < 256; ++k)
            sonogram[k] = 1.0f;

    max_time_deriv2 = static_cast<float>(maxTd2);
    max_freq_deriv2 = static_cast<float>(maxFd2);
    log_power_sum = static_cast<float>(logSum);
    band_power_sum = static_cast<float>(bandSum);
    peak_bin_power = static_cast<float>(peakBinPower);
    low_band_power = low;
    principal_frequency[static_cast<size_t>(f)] = static_cast<float>(peakBin);

    const double m = S2 < 1 ? S1 : S1 / S2;
    if (P == 0)
        P = 1;
    const double AM = tdSum / P;
    if (AM != 0)
        frame_record.am = PackValue<int16_t>(AM * 100);
    double noiseShare = 0;
    if (noiseOn) {
        noiseShare = low / (P < 1 ? 1 : P);
        low_band_power = noiseShare;
    }
    double amp = 10 * std::log10(P + 1) - o.amplitude_baseline;
    if (noiseShare > o.noise_ratio_thresh)
        amp = 0;
    frame_record.amplitude = PackValue<int16_t>(amp * 10);

    const int b = static_cast<int>(m);
    double Pm = 0;
    if (b > 4 && b < 200)
        for (int k = b - 5; k <= b + 5; ++k)
            Pm += power[k];
    frame_record.mean_frequency_amp =
        PackValue<int16_t>((10 * std::log10(Pm + 1) - o.amplitude_baseline) * 10);

    const double W = static_cast<double>(maxBin) - static_cast<double>(minBin);
    const double wienerEntropy = bandSum == 0 ? 0 : logSum / W - std::log(bandSum / W);
    const double fm = (maxFd2 == 0 || maxTd2 == 0) ? 0 : std::atan(maxTd2 / maxFd2);

    // The derivative row in the direction of the frame's FM, and the cepstrum of its ratio to
    // the power.
    const float sinFM = static_cast<float>(std::sin(fm)), cosFM = static_cast<float>(std::cos(fm));
    float* cep = plan_cepstrum.Input();
    std::memset(cep, 0, sizeof(float) * 512);
    std::fill(deriv_row, deriv_row + 7, 0.0f);
    std::fill(deriv_row + 255, deriv_row + 512, 0.0f);
    for (int k = 7; k <= 254; ++k) {
        const float d = time_deriv[k] * sinFM + freq_deriv[k] * cosFM;
        deriv_row[k] = d;
        if (power[k] != 0 && k >= minBin && k < maxBin)
            cep[k] = static_cast<float>(d / power[k]);
    }
    try {
        plan_cepstrum.Run();
    } catch (...) {
        return false;
    }
    const kxFFTAPI::Complex* C = plan_cepstrum.Output();
    double good = 1;
    int q = 1;
    const int jFrom = std::max(static_cast<int>(o.upper_pitch_bin), 1);
    for (int j = jFrom; j < 257 && j < o.lower_pitch_bin; ++j) {
        const double c = static_cast<double>(C[j].re) * C[j].re + static_cast<double>(C[j].im) * C[j].im;
        if (c > good) {
            good = c;
            q = j;
        }
    }
    double pitchHz;
    if (o.pitch_cepstrum) {
        pitchHz = o.bin_width * 512.0 / q;
        if (o.pitch_mean_frequency)
            pitchHz = static_cast<double>(o.bin_width) * peakBin;
    } else {
        pitchHz = pitch[static_cast<size_t>(f)];
    }

    AddDerivativeRow(f);

    frame_record.pitch = PackValue<int16_t>(pitchHz);
    frame_record.entropy = PackValue<int16_t>(wienerEntropy * 100);
    frame_record.FM = PackValue<int16_t>(fm * 57.2957795 * 10);
    frame_record.goodness = PackValue<int16_t>(good * 10);
    frame_record.mean_frequency = PackValue<int16_t>(o.bin_width * m);

    UnpackFrame(frame_record);
    StoreFrame();
    return true;
}

void CKX_FeatureCalc::UnpackFrame(const FrameFeatures& r)
{
    const Toption& o = *option;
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
    const Toption& o = *option;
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
