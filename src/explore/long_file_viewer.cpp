#include "explore/long_file_viewer.h"

#include "engine/frame_geometry.h"

#include <algorithm>

namespace explore {

// ---------------------------------------------------------------- the pager

void ViewerPager::Prepare()
{
    // Nothing is loaded until Open succeeds: there is nothing to step forward to.
    forward_ = false;
    back_ = false;
    count_page_ = true;
    scanner_.ClearStrips();
    scanner_.Close();
    loaded_ = false;
}

bool ViewerPager::Open(const QString& path)
{
    if (!scanner_.Open(path))
        return false;
    loaded_ = true;
    forward_ = true;
    page_ = 1;
    starts_.assign(1, 0);
    // The coarse scan leaves the file at its end: page 1 starts again at sample 0.
    scanner_.QuickScan();
    if (!scanner_.Start(0)) {
        forward_ = false;
        return true;
    }
    for (int s = 0; s < kStrips; ++s) {
        const bool ended = !scanner_.ScanStrip(kWindowsPerStrip);
        scanner_.DrawStrip(s);
        if (ended) {
            forward_ = false;
            return true;
        }
    }
    return true;
}

void ViewerPager::ShowPage(int64_t start)
{
    back_ = true;
    scanner_.ClearStrips();
    if (start > scanner_.FileSamples() + 2 * static_cast<int64_t>(scanner_.WindowLength()))
        return;
    scanner_.NewFilter();
    if (!scanner_.Start(start)) {
        forward_ = false;
        return;
    }
    for (int s = 0; s < kStrips; ++s) {
        const bool ended = !scanner_.ScanStrip(kWindowsPerStrip);
        if (s == 0) {
            if (!ended && count_page_) {
                ++page_;
                starts_.push_back(start);
            } else if (!starts_.empty() && !ended) {
                starts_.back() = start;
            }
        }
        scanner_.DrawStrip(s);
        if (ended) {
            forward_ = false;
            return;
        }
    }
    count_page_ = true;
}

void ViewerPager::Forward()
{
    if (!loaded_)
        return;
    ShowPage(scanner_.Position());
}

void ViewerPager::Back()
{
    forward_ = loaded_;
    if (page_ <= 1 || !loaded_)
        return;
    // The page before the one shown starts where it started when it was shown.
    const int64_t start = starts_.size() >= 2 ? starts_[starts_.size() - 2] : 0;
    --page_;
    starts_.resize(static_cast<size_t>(page_));
    if (page_ == 1)
        back_ = false;
    scanner_.NewFilter();
    if (!scanner_.Start(start))
        return;
    for (int s = 0; s < kStrips; ++s) {
        scanner_.ScanStrip(kWindowsPerStrip);
        scanner_.DrawStrip(s);
    }
    // The next step forward shows the next page under a new number.
    count_page_ = true;
}

void ViewerPager::RedrawSamePage()
{
    if (!loaded_)
        return;
    count_page_ = false;
    ShowPage(page_start());
}

void ViewerPager::RedrawAsNewPage()
{
    if (!loaded_)
        return;
    ShowPage(page_start());
}

// ---------------------------------------------------------------- the engine's scanner

EngineViewerScanner::EngineViewerScanner()
{
    calc_.SetDrawWindows(1);
    calc_.draw_images = 1;
}

EngineViewerScanner::~EngineViewerScanner()
{
    reader_.Close();
}

void EngineViewerScanner::SetParameters(const RunParameters& parameters)
{
    params_ = parameters;
    calc_.SetParameters(params_);
}

bool EngineViewerScanner::Open(const QString& path)
{
    path_ = path;
    channel_ = stereo_channel;
    calc_.SetDrawWindows(1);
    calc_.draw_images = 1;
    open_error_.clear();
    if (reader_.Open(path, channel_) == CWavIterator::kOpenFailed) {
        open_error_ = reader_.ErrorText();
        reader_.Close();
        return false;
    }
    NewFilter();
    return true;
}

void EngineViewerScanner::Close()
{
    reader_.Close();
    filter_.reset();
}

void EngineViewerScanner::QuickScan()
{
    calc_.QuickScan(reader_);
}

void EngineViewerScanner::NewFilter()
{
    if (!reader_.IsOpen())
        return;
    // The new filter takes up the states the last one reached at the file's block starts: a
    // page far into the file is filtered from the state a run from sample 0 leaves at its
    // start, without the filter running over every sample before it again at each step.
    CWavFilterStates reached = reader_.TakeFilterStates();
    auto filter = std::make_unique<CKX_PcmEq>();
    reader_.SetFilter(filter.get());
    reader_.AdoptFilterStates(std::move(reached));
    filter_ = std::move(filter);
}

int EngineViewerScanner::WindowLength() const
{
    return frame_geometry::DataWindow(params_.FFT_window, frame_geometry::kCepstrumPoints);
}

bool EngineViewerScanner::Start(int64_t sample)
{
    if (!reader_.IsOpen()) {
        if (reader_.Open(path_, channel_) == CWavIterator::kOpenFailed)
            return false;
        NewFilter();
    }
    calc_.file_samples = static_cast<int>(std::min<int64_t>(reader_.SampleCount(), INT32_MAX));
    sample = std::clamp<int64_t>(sample, 0, reader_.SampleCount());
    const int L = WindowLength();
    float* in = calc_.ScanInput();
    if (!in)
        return false;
    std::fill(in, in + frame_geometry::kCepstrumPoints, 0.0f);
    // The first window, as the scan reads each next one: L samples, or in the low range every
    // other sample of 2L.
    calc_.read_pos = sample;
    if (params_.freq_range_low) {
        std::vector<float> twice(static_cast<size_t>(2 * L), 0.0f);
        reader_.ReadSamples(calc_.read_pos, twice.data(), 2 * L);
        for (int i = 0; i < L; ++i)
            in[i] = twice[static_cast<size_t>(2 * i)];
        calc_.viewer_pos = static_cast<int>(sample + 2 * L);
    } else {
        reader_.ReadSamples(calc_.read_pos, in, L);
        calc_.viewer_pos = static_cast<int>(sample + L);
    }
    calc_.read_pos = sample + (params_.freq_range_low ? 2 * L : L);
    calc_.frame = 0;
    return true;
}

bool EngineViewerScanner::ScanStrip(int count)
{
    // Each strip shows its own windows only.
    calc_.deriv_image.Clear();
    return calc_.ScanWindows(reader_, count, false);
}

int64_t EngineViewerScanner::Position() const
{
    // The scan has read the next window already: it starts one window (two in the low range)
    // before the viewer position.
    const int L = WindowLength();
    return std::max<int64_t>(0, calc_.viewer_pos - (params_.freq_range_low ? 2 * L : L));
}

void EngineViewerScanner::DrawStrip(int strip)
{
    if (strip < 0 || strip >= static_cast<int>(strips.size()) || !strips[size_t(strip)])
        return;
    calc_.DerivImage()->DrawPlain(*strips[size_t(strip)]);
}

void EngineViewerScanner::ClearStrips()
{
    if (clear_strips)
        clear_strips();
}

}  // namespace explore
