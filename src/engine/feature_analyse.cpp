// The analysis of one sound file, whole or one page of it: the frame loop over the master
// channel's windows, the slave channels, the whole-file passes and the images.
#include "engine/feature_calc.h"

#include "engine/frame_clock.h"
#include "engine/frame_geometry.h"
#include "engine/wav_iterator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

std::function<void(int)> CKX_FeatureCalc::pause = [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
};

namespace {

// One analysis run: where its windows start and where the loop stops.
struct RunPlan {
    int64_t start = 0;          // sample of the first window
    int64_t frames_before = 0;  // frames of the file before the first window's
    bool whole = true;          // whole file: stop before the last full window; page: at end
    int64_t end_sample = 0;     // page: the last sample a window may start at
    int alloc_samples = 0;      // samples the arrays are sized for (frames = this / advance)
    int capacity = 0;           // frame entries of the arrays (frames 1 .. capacity - 1)
    int pitch_frames = 0;       // frames the pitch track gives values for
};

void closeReaders(CWavIterator* const* readers, int slaves)
{
    for (int i = 0; i <= slaves; ++i)
        if (readers[i])
            readers[i]->Close();
}

// Where the windows of a run are read: one window per frame, `advance` samples apart (44.1 on
// average for an advance of 44: one sample more every tenth frame). With the low frequency
// range every other sample of a window twice as long is taken.
class WindowCursor {
public:
    // `frames_before`: the frames of the file before the run's first (its windows keep the
    // file's clock, the extra sample coming where it comes in a run over the whole file).
    WindowCursor(CWavIterator& reader, int64_t start, int window, int advance, bool low,
                 int64_t frames_before)
        : reader_(reader), start_(start), L_(window), advance_(advance), low_(low),
          twice_(low ? static_cast<size_t>(2 * window) : 0),
          first_extra_(static_cast<int>(frames_before % frame_clock::kCorrectionPeriod))
    {
        Restart();
    }

    // Back to the run's first window.
    void Restart()
    {
        position_ = start_;
        extra_ = first_extra_;
        frame_ = 1;
        read_ = false;
    }
    // The read position: -1 once a read reached the end of the file.
    int64_t Position() const { return position_; }

    // Writes the window of the present frame into `in` (L values; fewer at the end of the
    // file, the rest left as it was).
    void Read(float* in)
    {
        read_ = true;
        if (low_) {
            std::fill(twice_.begin(), twice_.end(), 0.0f);
            reader_.ReadSamples(position_, twice_.data(), 2 * L_);
            for (int i = 0; i < L_; ++i)
                in[i] = twice_[static_cast<size_t>(2 * i)];
        } else {
            reader_.ReadSamples(position_, in, L_);
        }
    }
    // Moves the read position as Read does, without reading.
    void Skip()
    {
        read_ = true;
        if (position_ < 0)
            return;
        const int64_t count = reader_.SampleCount();
        if (position_ >= count) {
            position_ = -1;
            return;
        }
        position_ += std::min<int64_t>(low_ ? 2 * L_ : L_, count - position_);
        if (position_ == count)
            position_ = -1;
    }
    // From the end of this frame's window to the start of the next one.
    void Next()
    {
        position_ -= (low_ ? 2 * L_ : L_) - advance_;
        if (advance_ == frame_clock::kCorrectedAdvance) {
            if (extra_ == frame_clock::kCorrectionPeriod - 1) {
                position_ += 1;
                extra_ = 0;
                moved_extra_ = true;
            } else {
                ++extra_;
                moved_extra_ = false;
            }
        } else {
            moved_extra_ = false;
        }
        ++frame_;
        read_ = false;
    }
    // Whether the last Next moved one sample further.
    bool MovedExtra() const { return moved_extra_; }

    // The window of frame f (frames from 1) into `in`, read again: frames are found by
    // walking the read positions from the first window, or from the present one when f is
    // further on.
    bool ReadFrame(int f, float* in)
    {
        if (f < 1)
            return false;
        if (f < frame_ || (f == frame_ && read_))
            Restart();
        while (frame_ < f) {
            if (!read_)
                Skip();
            Next();
        }
        Read(in);
        return true;
    }

private:
    CWavIterator& reader_;
    int64_t start_;
    int L_, advance_;
    bool low_;
    std::vector<float> twice_;
    int first_extra_;
    int64_t position_ = 0;
    int extra_ = 0;
    int frame_ = 1;
    bool read_ = false;        // the present frame's window was read (or skipped)
    bool moved_extra_ = false;
};

int run(CKX_FeatureCalc& calc, const RunParameters& parameters, CWavIterator* const* readers,
        int slaves, const RunPlan& plan)
{
    CWavIterator& master = *readers[0];
    if (!calc.BeginRun(parameters, static_cast<float>(master.SampleRate()), plan.alloc_samples,
                       slaves, plan.capacity))
        return 0;
    // The run's own copy, which nothing changes while it runs.
    const RunParameters& o = calc.Parameters();
    const int L = frame_geometry::DataWindow(o.FFT_window);
    const int advance = static_cast<int>(o.advance_window);
    if (!o.pitch_cepstrum && plan.pitch_frames > 0)
        calc.TrackPitch(master, plan.start, plan.frames_before, plan.pitch_frames, advance);

    WindowCursor windows(master, plan.start, L, advance, o.freq_range_low, plan.frames_before);
    // The windows can be read again at the end of the run, by a cursor of their own.
    WindowCursor again(master, plan.start, L, advance, o.freq_range_low, plan.frames_before);
    calc.SetFrameSource([&again](int f, float* in) { return again.ReadFrame(f, in); });
    struct ClearSource {
        CKX_FeatureCalc& calc;
        ~ClearSource() { calc.SetFrameSource(nullptr); }
    } clearSource{calc};

    windows.Read(calc.WindowInput());
    const double limit =
        static_cast<double>(master.SampleCount()) - (L + static_cast<double>(o.advance_window));
    double d = static_cast<double>(plan.start);
    const int pause_ms = o.slow_execution_ms;
    while ((plan.whole ? d < limit : d <= static_cast<double>(plan.end_sample))
           && windows.Position() != -1 && calc.HasRoomForFrame()) {
        if (pause_ms != 0 && calc.frame % 100 == 0 && CKX_FeatureCalc::pause)
            CKX_FeatureCalc::pause(pause_ms);
        d += advance;
        if (!calc.CalcFrame() || !calc.MeasureSlaveChannels(readers + 1))
            return 0;
        // Only the window's samples were written (a slave measure writes no further).
        calc.ClearWindowInput(L);
        windows.Next();
        if (windows.MovedExtra())
            calc.AdvanceSlaves(1);
        windows.Read(calc.WindowInput());
    }
    const bool accepted = calc.FinishRun();
    calc.ClearWindowInput();
    calc.BuildImages();
    closeReaders(readers, slaves);
    return accepted ? 1 : 0;
}

}  // namespace

int CKX_FeatureCalc::Calc(const RunParameters& parameters, CWavIterator* const* readers, int slaves)
{
    if (!readers || !readers[0])
        return 0;
    slaves = std::clamp(slaves, 0, 5);
    const int L = frame_geometry::DataWindow(parameters.FFT_window);
    const int advance = static_cast<int>(parameters.advance_window);
    const int samples = static_cast<int>(std::min(readers[0]->SampleCount(), kMostRunSamples));
    RunPlan plan;
    plan.whole = true;
    plan.alloc_samples = samples;
    plan.capacity = MaxFrames(samples, L, parameters.advance_window) + 1;
    plan.pitch_frames = advance > 0 ? samples / advance : 0;
    return run(*this, parameters, readers, slaves, plan);
}

int CKX_FeatureCalc::CalcRange(const RunParameters& parameters, CWavIterator* const* readers,
                               int slaves, int first_frame, int64_t end_sample)
{
    if (!readers || !readers[0])
        return 0;
    slaves = std::clamp(slaves, 0, 5);
    const int advance = static_cast<int>(parameters.advance_window);
    if (advance < 1 || first_frame < 0)
        return 0;
    RunPlan plan;
    plan.whole = false;
    // The page's frame 1 is the file's frame first_frame + 1, where a run over the whole file
    // starts it.
    plan.frames_before = first_frame;
    plan.start = frame_clock::FrameStartSample(first_frame + 1, advance);
    // Windows start inside the file.
    plan.end_sample = std::min<int64_t>(end_sample, readers[0]->SampleCount() - 1);
    // The frames of the page: the file's frames from first_frame + 1 on while they start at or
    // before the end sample; at most kPageFrames - 1 of them.
    int64_t count = std::max<int64_t>(
        frame_clock::FramesStartingBy(plan.end_sample, advance) - first_frame, 0);
    count = std::min<int64_t>(count, frame_geometry::kPageFrames - 1);
    plan.alloc_samples = static_cast<int>(count * advance);
    plan.capacity = static_cast<int>(count) + 1;
    plan.pitch_frames = frame_geometry::kPageFrames;
    return run(*this, parameters, readers, slaves, plan);
}
