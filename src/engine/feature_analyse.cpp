// The analysis of one sound file, whole or one page of it: the frame loop over the master
// channel's windows, the slave channels, the whole-file passes and the images.
#include "engine/feature_calc.h"

#include "engine/frame_clock.h"
#include "engine/option.h"
#include "engine/wav_iterator.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

std::function<void(int)> CKX_FeatureCalc::pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

namespace {

// One analysis run: where its windows start and where the loop stops.
struct RunPlan {
    int64_t start = 0;          // sample of the first window
    bool whole = true;          // whole file: stop before the last full window; page: at end
    int64_t end_sample = 0;     // page: the last sample a window may start at
    int alloc_samples = 0;      // samples the arrays are sized for (frames = this / advance)
    int capacity = 0;           // frame entries of the arrays (frames 1 .. capacity - 1)
    int64_t pitch_samples = 0;  // samples of the pitch track
    int pitch_frames = 0;       // frames the pitch track is spread over
};

void closeReaders(CWavIterator* const* readers, int slaves)
{
    for (int i = 0; i <= slaves; ++i)
        if (readers[i])
            readers[i]->Close();
}

int run(CKX_FeatureCalc& calc, CWavIterator* const* readers, int slaves, const RunPlan& plan)
{
    const Toption& o = *option;
    CWavIterator& master = *readers[0];
    const int L = std::clamp(o.FFT_window, 1, 1024);
    const int advance = static_cast<int>(o.advance_window);
    if (!calc.BeginRun(static_cast<float>(master.SampleRate()), plan.alloc_samples, slaves,
                       plan.capacity))
        return 0;
    if (!o.pitch_cepstrum && plan.pitch_samples > 0)
        calc.TrackPitch(master, plan.start,
                        static_cast<int>(std::min<int64_t>(plan.pitch_samples, 2000000000)),
                        plan.pitch_frames);

    const bool low = o.freq_range_low;
    std::vector<float> twice(low ? static_cast<size_t>(2 * L) : 0);
    int64_t position = plan.start;
    auto readWindow = [&] {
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
    const double limit =
        static_cast<double>(master.SampleCount()) - (L + static_cast<double>(o.advance_window));
    double d = static_cast<double>(plan.start);
    int extra = 0;
    const int pause_ms = o.slow_execution_ms;
    while ((plan.whole ? d < limit : d <= static_cast<double>(plan.end_sample)) && position != -1
           && calc.HasRoomForFrame()) {
        if (pause_ms != 0 && calc.frame % 100 == 0 && CKX_FeatureCalc::pause)
            CKX_FeatureCalc::pause(pause_ms);
        d += advance;
        if (!calc.CalcFrame() || !calc.MeasureSlaveChannels(readers + 1))
            return 0;
        calc.ClearWindowInput();
        position -= back;
        // An advance of 44 samples moves one sample further every tenth frame: 44.1 on average.
        if (advance == frame_clock::kCorrectedAdvance) {
            if (extra == frame_clock::kCorrectionPeriod - 1) {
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
    calc.BuildImages();
    closeReaders(readers, slaves);
    return accepted ? 1 : 0;
}

}  // namespace

int CKX_FeatureCalc::Calc(CWavIterator* const* readers, int slaves)
{
    if (!readers || !readers[0] || !option)
        return 0;
    slaves = std::clamp(slaves, 0, 5);
    const int L = std::clamp(option->FFT_window, 1, 1024);
    const int advance = static_cast<int>(option->advance_window);
    const int samples = static_cast<int>(std::min<int64_t>(readers[0]->SampleCount(), 2000000000));
    RunPlan plan;
    plan.whole = true;
    plan.alloc_samples = samples;
    plan.capacity = MaxFrames(samples, L, option->advance_window) + 1;
    plan.pitch_samples = samples;
    plan.pitch_frames = advance > 0 ? samples / advance : 0;
    return run(*this, readers, slaves, plan);
}

int CKX_FeatureCalc::CalcRange(CWavIterator* const* readers, int slaves, int first_frame,
                               int64_t end_sample)
{
    if (!readers || !readers[0] || !option)
        return 0;
    slaves = std::clamp(slaves, 0, 5);
    const int L = std::clamp(option->FFT_window, 1, 1024);
    const int advance = static_cast<int>(option->advance_window);
    if (advance < 1 || first_frame < 0)
        return 0;
    RunPlan plan;
    plan.whole = false;
    plan.start = static_cast<int64_t>(first_frame * static_cast<double>(option->advance_window));
    // Windows start inside the file.
    plan.end_sample = std::min<int64_t>(end_sample, readers[0]->SampleCount() - 1);
    // The frames of the page: windows from the page's start on, one advance apart, while they
    // start at or before the end sample; at most kPageFrames - 1 of them.
    int64_t count =
        plan.end_sample >= plan.start ? (plan.end_sample - plan.start) / advance + 1 : 0;
    count = std::min<int64_t>(count, kPageFrames - 1);
    plan.alloc_samples = static_cast<int>(count * advance);
    plan.capacity = static_cast<int>(count) + 1;
    plan.pitch_samples = static_cast<int64_t>(L + kPageFrames * static_cast<double>(option->advance_window));
    plan.pitch_frames = kPageFrames;
    return run(*this, readers, slaves, plan);
}
