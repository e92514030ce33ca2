#pragma once
// The long-file viewer: a long sound file paged as five strips of 1000 analysis windows each,
// forward and back, redrawn in place when the gain, the advance or the frequency range change.
// ViewerPager keeps the page and its steps; it drives a ViewerScanner, which is an engine and a
// reader of the viewer's own (EngineViewerScanner) or a test's double. No widgets here.
#include "engine/feature_calc.h"
#include "engine/pcm_eq.h"
#include "engine/run_parameters.h"
#include "engine/wav_iterator.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace explore {

// What the pager drives.
class ViewerScanner {
public:
    virtual ~ViewerScanner() = default;
    // Opens the file; false when it cannot be read (nothing open then).
    virtual bool Open(const QString& path) = 0;
    virtual void Close() = 0;
    // The coarse scan of the whole file; it may close the file.
    virtual void QuickScan() = 0;
    // A new high-pass filter on the reader, from a fresh state (filtering each sample as a run
    // from sample 0 does).
    virtual void NewFilter() = 0;
    // Scanning goes on from the window that starts at `sample` (the file opened again when the
    // coarse scan closed it). False when the file cannot be read.
    virtual bool Start(int64_t sample) = 0;
    // Scans `count` windows into an emptied image; false when the file ended first.
    virtual bool ScanStrip(int count) = 0;
    // The sample where the next window starts.
    virtual int64_t Position() const = 0;
    virtual int64_t FileSamples() const = 0;
    // The analysis window length N in samples.
    virtual int WindowLength() const = 0;
    // Strip 0 .. 4 (Image10 .. Image14) shows the image of the last scan.
    virtual void DrawStrip(int strip) = 0;
    // All five strips are emptied.
    virtual void ClearStrips() = 0;
};

class ViewerPager {
public:
    static constexpr int kStrips = 5;
    static constexpr int kWindowsPerStrip = 1000;

    explicit ViewerPager(ViewerScanner& scanner) : scanner_(scanner) {}

    // Before the file dialog: forward on, back off, strips emptied, the file closed.
    void Prepare();
    // After the dialog's OK: opens the file and shows page 1 from sample 0. False (nothing
    // loaded, strips empty) when the file cannot be opened.
    bool Open(const QString& path);
    // The next page (the last step of the three redraws, too).
    void Forward();
    // The page before the one shown.
    void Back();
    // The page shown drawn again under the same number (a new gain).
    void RedrawSamePage();
    // The page shown drawn again from its first window, counted as a new page (a new advance
    // or frequency range).
    void RedrawAsNewPage();

    bool loaded() const { return loaded_; }
    int page() const { return page_; }
    bool count_page() const { return count_page_; }
    bool forward_enabled() const { return forward_; }
    bool back_enabled() const { return back_; }
    // The first sample of the page shown.
    int64_t page_start() const { return starts_.empty() ? 0 : starts_.back(); }

private:
    // One page from the window at `start`: the forward step's strips.
    void ShowPage(int64_t start);

    ViewerScanner& scanner_;
    bool loaded_ = false;
    bool count_page_ = false;
    bool forward_ = true;
    bool back_ = false;
    int page_ = 1;
    // The first sample of pages 1 .. page_.
    std::vector<int64_t> starts_;
};

// The scanner of the exploration window's viewer: an engine and a reader of its own, the
// filters it attaches, and the five strip controls it draws into.
class EngineViewerScanner : public ViewerScanner {
public:
    EngineViewerScanner();
    ~EngineViewerScanner() override;

    CKX_FeatureCalc& Engine() { return calc_; }
    CWavIterator& Reader() { return reader_; }
    // The parameters the next scans use (the window's snapshot before each step).
    void SetParameters(const RunParameters& parameters);
    // The channel of a stereo file the next file is read from (the Options window's choice:
    // 0 left, 1 right, 2 the stronger one); a file keeps the channel it was opened with.
    int stereo_channel = CWavIterator::UseLeft;
    std::array<CKX_ImageControl*, 5> strips{};
    // Empties the five strips.
    std::function<void()> clear_strips;

    bool Open(const QString& path) override;
    void Close() override;
    void QuickScan() override;
    void NewFilter() override;
    bool Start(int64_t sample) override;
    bool ScanStrip(int count) override;
    int64_t Position() const override;
    int64_t FileSamples() const override { return calc_.file_samples; }
    int WindowLength() const override;
    void DrawStrip(int strip) override;
    void ClearStrips() override;

    const QString& Path() const { return path_; }
    // The filter of the step shown (a new one each step); nullptr before a file is open.
    const CKX_PcmEq* Filter() const { return filter_.get(); }
    // Why the last Open failed (the reader's reason); empty after an Open that succeeded.
    const QString& OpenError() const { return open_error_; }

private:
    CKX_FeatureCalc calc_;
    CWavIterator reader_;
    // The filter attached to the reader (each step attaches a new one, which takes up the
    // states the one before reached).
    std::unique_ptr<CKX_PcmEq> filter_;
    RunParameters params_;
    QString path_;
    int channel_ = CWavIterator::UseLeft;  // the channel the open file is read from
    QString open_error_;
};

}  // namespace explore
