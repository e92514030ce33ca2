// The YIN pitch track of a run, and the frame loop over a whole file.
#include "engine/feature_run.h"

#include "engine/feature_calc.h"
#include "engine/option.h"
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
    const int rate = static_cast<int>(option->sampling_rate);
    if (count <= 0 || frames_n <= 0)
        return;
    InitYin(rate, option->yin_min_freq);
    yin_samples.assign(static_cast<size_t>(count), 0.0f);
    yin_track.assign(static_cast<size_t>(count), 0.0f);
    int64_t position = first;
    reader.ReadSamples(position, yin_samples.data(), count);
    RunYin(count, yin_samples.data(), yin_track.data());

    const int s = count / frames_n;
    const int upper = option->freq_range_high ? rate / 2 : option->freq_range_low ? rate / 8 : rate / 4;
    const int n = std::min<int>(frames_n, static_cast<int>(pitch.size()));
    for (int k = 0; k < n; ++k) {
        const float v = rate * yin_track[static_cast<size_t>(s) * k];
        pitch[static_cast<size_t>(k)] = v >= 10 && v <= upper ? v : 0.0f;
    }
}

int AnalyseWholeFile(CKX_FeatureCalc& calc, CWavIterator* const* readers, int slaves)
{
    const Toption& o = *option;
    CWavIterator& master = *readers[0];
    slaves = std::clamp(slaves, 0, 5);
    const int64_t samples = master.SampleCount();
    const int L = std::clamp(o.FFT_window, 1, 1024);
    const int advance = static_cast<int>(o.advance_window);
    const int sampleCount = static_cast<int>(std::min<int64_t>(samples, 2000000000));
    const int capacity = CKX_FeatureCalc::MaxFrames(sampleCount, L, o.advance_window) + 1;
    if (!calc.BeginRun(static_cast<float>(master.SampleRate()), sampleCount, slaves, capacity))
        return 0;

    if (!o.pitch_cepstrum)
        calc.TrackPitch(master, master.FirstSample(), sampleCount, sampleCount / advance);

    const bool low = o.freq_range_low;
    std::vector<float> twice(low ? static_cast<size_t>(2 * L) : 0);
    int64_t position = master.FirstSample();
    auto readWindow = [&]() {
        float* in = calc.WindowInput();
        if (low) {
            std::fill(twice.begin(), twice.end(), 0.0f);
            master.ReadSamples(position, twice.data(), 2 * L);
            for (int i = 0; i < L; ++i)
                in[i] = twice[static_cast<size_t>(2 * i)];
        } else {
            master.ReadSamples(position, in, L);
        }
    };
    readWindow();
    const int back = (low ? 2 * L : L) - advance;
    const double limit = static_cast<double>(samples) - (L + static_cast<double>(o.advance_window));
    double d = 0;
    int extra = 0;
    while (d < limit && position != -1 && calc.HasRoomForFrame()) {
        d += advance;
        if (!calc.CalcFrame() || !calc.MeasureSlaveChannels(readers + 1))
            return 0;
        calc.ClearWindowInput();
        position -= back;
        // An advance of 44 samples moves one sample further every tenth frame: 44.1 on average.
        if (advance == 44) {
            if (extra == 9) {
                position += 1;
                calc.AdvanceSlaves(1);
                extra = 0;
            } else {
                ++extra;
            }
        }
        readWindow();
    }
    const bool accepted = calc.FinishRun();
    for (int i = 0; i <= slaves; ++i)
        if (readers[i])
            readers[i]->Close();
    return accepted ? 1 : 0;
}
