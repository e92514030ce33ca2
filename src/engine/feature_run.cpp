// The YIN pitch track of a run.
#include "engine/feature_calc.h"
#include "engine/wav_iterator.h"

#include <algorithm>
#include <vector>

void CKX_FeatureCalc::InitYin(int sample_rate, int min_frequency)
{
    const int W = YinWindow(sample_rate, min_frequency);
    yin.SetWindow(W, W);
}

void CKX_FeatureCalc::RunYin(int n, const float* samples, float* out)
{
    for (int i = 0; i < n; ++i) {
        try {
            out[i] = yin.Tick(samples[i]);
        } catch (...) {
            out[i] = i > 0 ? out[i - 1] : 0.0f;
        }
    }
}

void CKX_FeatureCalc::TrackPitch(CWavIterator& reader, int64_t first, int count, int frames_n)
{
    const int rate = static_cast<int>(sampling_rate);
    if (count <= 0 || frames_n <= 0)
        return;
    InitYin(rate, params.yin_min_freq);
    yin_samples.assign(static_cast<size_t>(count), 0.0f);
    yin_track.assign(static_cast<size_t>(count), 0.0f);
    int64_t position = first;
    reader.ReadSamples(position, yin_samples.data(), count);
    RunYin(count, yin_samples.data(), yin_track.data());

    const int s = count / frames_n;
    const int upper = params.freq_range_high ? rate / 2 : params.freq_range_low ? rate / 8 : rate / 4;
    const int n = std::min<int>(frames_n, static_cast<int>(pitch.size()));
    for (int k = 0; k < n; ++k) {
        const float v = rate * yin_track[static_cast<size_t>(s) * k];
        pitch[static_cast<size_t>(k)] = v >= 10 && v <= upper ? v : 0.0f;
    }
}
