// Slave channels: for every analysis frame, each further channel recorded with the sound (a
// brain signal, say) is measured over the centre of the frame's window: an amplitude measure,
// and the peak, peak power, Wiener entropy and mean power of its first-difference spectrum in
// the band of the Options window.
#include "engine/feature_calc.h"

#include "engine/frame_geometry.h"
#include "engine/wav_iterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SlaveFrame CKX_FeatureCalc::ExtraChannelMeasures(int output_type, CWavIterator& reader,
                                                 int64_t position, int offset, int count)
{
    const int L = static_cast<int>(taper1.size());
    if (slave_samples.size() < static_cast<size_t>(L))
        slave_samples.resize(static_cast<size_t>(L));
    float* x = slave_samples.data();
    std::fill(x, x + L, 0.0f);
    int64_t p = position;
    reader.ReadSamples(p, x, L);

    SlaveFrame r;
    // Amplitude over samples offset + 1 .. offset + count - 1 of the window.
    double sum = 0;
    for (int i = 1; i < count; ++i) {
        const int j = offset + i;
        const double v = j >= 0 && j < L ? x[j] : 0.0;
        if (output_type == 1)
            sum += v;
        else if (output_type == 2)
            sum += std::fabs(v);
        else
            sum += v * v;
    }
    if (output_type == 3)
        sum = 10 * std::sqrt(sum);
    r.amplitude = PackValue<int16_t>(count != 0 ? sum / count * 0.1 : 0.0);

    // First-difference spectrum under the first taper.
    float* in = plan_a.Input();
    std::memset(in, 0, sizeof(float) * frame_geometry::kTransformPoints);
    for (int j = 1; j < L; ++j)
        in[j] = (x[j] - x[j - 1]) * taper1[static_cast<size_t>(j)];
    plan_a.Run();
    const kxFFTAPI::Complex* out = plan_a.Output();
    const int from = std::clamp(params.slave_band_from, 0, frame_geometry::kSpectrumBins);
    const int to = std::clamp(params.slave_band_to, 0, frame_geometry::kSpectrumBins);
    double peak = 0, logSum = 0, bandSum = 0;
    int peakBin = 0;
    for (int j = from; j < to; ++j) {
        const double pw = static_cast<double>(out[j].re) * out[j].re +
                          static_cast<double>(out[j].im) * out[j].im;
        power[j] = pw;
        if (pw > peak) {
            peak = pw;
            peakBin = j;
        }
        if (pw != 0) {
            logSum += std::log(pw);
            bandSum += pw;
        }
    }
    // An empty band (both sliders at one position) measures nothing.
    const int B = to - from;
    const double mean = B > 0 ? bandSum / B : 0.0;
    const double wienerEntropy = (B <= 0 || bandSum == 0) ? 0.0 : logSum / B - std::log(mean);
    r.peak_bin = PackValue<int8_t>(peakBin - 100);
    r.peak_power = PackValue<uint16_t>(std::log(peak < 1 ? 1.0 : peak) * 1000);
    r.entropy = PackValue<int8_t>(wienerEntropy * 10);
    r.band_power = PackValue<int16_t>(std::log(mean < 1 ? 1.0 : mean) * 1000);
    return r;
}

bool CKX_FeatureCalc::MeasureSlaveChannels(CWavIterator* const* slaves)
{
    if (slave_count <= 0)
        return true;
    const int L = static_cast<int>(taper1.size());
    SlaveFrame* records = SlaveFrames(frame);
    bool traced = false;
    for (int k = 0; k < slave_count; ++k) {
        const int type = params.slave_output_type[k];
        if (type >= 1 && type <= 3 && slaves && slaves[k]) {
            try {
                slave_measure = ExtraChannelMeasures(type, *slaves[k], slave_pos[k], L / 2 - 22, 44);
            } catch (...) {
                return false;
            }
        }
        if (records)
            records[k] = slave_measure;
        slave_pos[k] += run_advance;
        if (slave_trace_tick % 4 == 0 && slave_trace_index < 1000) {
            slave_trace[k][slave_trace_index] = slave_measure.amplitude;
            traced = true;
        }
    }
    if (traced)
        slave_trace_index += 1;
    slave_trace_tick += 1;
    return true;
}

void CKX_FeatureCalc::AdvanceSlaves(int samples)
{
    for (int k = 0; k < slave_count; ++k)
        slave_pos[k] += samples;
}
