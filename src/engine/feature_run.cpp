// The YIN pitch track of a run.
#include "engine/feature_calc.h"
#include "engine/frame_clock.h"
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

void CKX_FeatureCalc::TrackPitch(CWavIterator& reader, int64_t run_start, int64_t frames_before,
                                 int frames_n, int advance)
{
    const int rate = static_cast<int>(sampling_rate);
    const int64_t file_samples = reader.SampleCount();
    if (frames_n <= 0 || advance < 1 || run_start < 0 || run_start >= file_samples)
        return;
    // Frame f of the run (the file's frame frames_before + f) takes the track one advance after
    // the sample where its window starts, on the file's own frame clock, so a page reads the
    // same samples as a run over the whole file. The tracker starts early enough before the
    // run's first sample to have settled there as it would have in a whole run.
    const int W = YinWindow(rate, params.yin_min_freq);
    InitYin(rate, params.yin_min_freq);
    const int64_t first = run_start - std::min<int64_t>(run_start, 4LL * W);
    auto sampleOf = [&](int64_t f) {
        return frame_clock::FrameStartSample(frames_before + std::max<int64_t>(f, 1), advance)
               + (f >= 1 ? advance : 0);
    };
    const int n = std::min<int>(frames_n, static_cast<int>(pitch.size()) - 1);
    if (n < 0)
        return;
    const int64_t last = std::min<int64_t>(sampleOf(n), file_samples - 1);
    const int64_t count = std::min<int64_t>(last - first + 1, 2000000000);
    if (count <= 0)
        return;
    yin_track.assign(static_cast<size_t>(count), 0.0f);
    // The samples are read and tracked a block at a time (the reader gives a position the same
    // value however it is read): the track keeps a value per sample, the samples are not kept.
    constexpr int64_t kBlock = int64_t{1} << 16;
    yin_samples.assign(static_cast<size_t>(std::min(count, kBlock)), 0.0f);
    int64_t position = first;
    for (int64_t at = 0; at < count; at += kBlock) {
        const int64_t n = std::min(kBlock, count - at);
        std::fill_n(yin_samples.begin(), n, 0.0f);
        reader.ReadSamples(position, yin_samples.data(), n);
        float* out = yin_track.data() + at;
        for (int64_t i = 0; i < n; ++i) {
            try {
                out[i] = yin.Tick(yin_samples[static_cast<size_t>(i)]);
            } catch (...) {
                // A sample the tracker fails on keeps the value before it.
                out[i] = at + i > 0 ? out[i - 1] : 0.0f;
            }
        }
    }

    const int upper = params.freq_range_high ? rate / 2 : params.freq_range_low ? rate / 8 : rate / 4;
    for (int k = 0; k <= n; ++k) {
        const int64_t at = sampleOf(k) - first;
        const float v = at < count ? rate * yin_track[static_cast<size_t>(at)] : 0.0f;
        pitch[static_cast<size_t>(k)] = v >= 10 && v <= upper ? v : 0.0f;
    }
}
