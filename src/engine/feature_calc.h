#pragma once
// CKX_FeatureCalc, the feature engine. For one sound at a time it computes the acoustic
// features of every analysis frame from two tapered spectra (amplitude, Wiener entropy, FM, AM,
// pitch and its goodness, mean frequency, the spectral-derivative row), measures up to five
// slave channels, finds frequency contours and the continuity features, computes the duration
// of acoustic states, segments the frames into syllables and bouts, and keeps one Features
// record per syllable. Every analysing window owns one; the windows read its members directly.
// The engine only computes: what becomes of its results (rows in tables, sound files moved) is
// the filer's work (processing/run_filer.h), which reads them from here.
//
// A run over a file goes:
//   BeginRun (parameters of the run, facts of the file) -> for every frame: fill WindowInput(),
//   CalcFrame(), MeasureSlaveChannels(), ClearWindowInput() -> FinishRun (whole-file passes,
//   acceptance).
// The parameters of a run are the engine's own copy (RunParameters, taken from the parameter
// block by the window that starts the run); what the run finds (sampling_rate, bin_width,
// ms_per_frame, frames) are the engine's members. The computation never reads or writes the
// parameter block, so engines of different windows and rates run side by side.
// Per-frame arrays are indexed by frame number 1 .. frames; index 0 holds no frame and stays 0.
// Everything that depends on the file's length is allocated by BeginRun; the frame
// computation allocates nothing, but for the contour candidates of a sound that holds more of
// them than a song. What a run holds per frame does not grow with what the sound holds when the
// run's windows can be read again (SetFrameSource; the whole-file and page runs do).
#include "engine/feature_image.h"
#include "engine/features.h"
#include "engine/frame_geometry.h"
#include "engine/run_memory.h"
#include "engine/run_parameters.h"
#include "engine/yin.h"
#include "platform/fft.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CWavIterator;
struct RawFeatureRow;

class CKX_FeatureCalc {
public:
    CKX_FeatureCalc();
    virtual ~CKX_FeatureCalc();
    CKX_FeatureCalc(const CKX_FeatureCalc&) = delete;
    CKX_FeatureCalc& operator=(const CKX_FeatureCalc&) = delete;

    // ================================================================= run
    // The most samples a whole-file run reads (samples are counted in 32-bit numbers): the
    // callers refuse a longer sound (AnalysisLengthRefusal) rather than have its end left out.
    static constexpr int64_t kMostRunSamples = 2000000000;
    // The most frames a whole-file run computes on `samples` samples with a data window of
    // `window` samples and an advance of `advance` samples (at least 0).
    static int MaxFrames(int samples, int window, float advance);

    // Prepares the engine for a file: takes `parameters` as the run's own, releases the previous
    // file's data, resets every per-run value, sets sampling_rate, bin_width and ms_per_frame
    // (the file's own frame spacing), takes the tapers, and
    // allocates the per-frame arrays, rows and slave records for `capacity` frames (frame
    // numbers 1 .. capacity - 1) but at least samples / advance entries. False (nothing
    // allocated) when the file holds fewer samples than one advance or a transform is missing.
    bool BeginRun(const RunParameters& parameters, float sample_rate, int samples, int slaves,
                  int capacity);
    // The parameters of the last run (or as last set).
    const RunParameters& Parameters() const { return params; }
    // New parameters for what the engine does with the frames it has, between runs: a window
    // that re-segments them, or segments raw-feature rows, hands it a fresh snapshot first.
    // The facts of the last run (sampling_rate, bin_width, ms_per_frame, frames) stay.
    void SetParameters(const RunParameters& parameters);
    // Only the segmentation and image settings of `parameters`; the analysis parameters of the
    // last run stay as they were, so its frames are segmented and drawn as they were computed.
    void SetSegmentation(const RunParameters& parameters);
    // The input of the first transform: the driver writes the frame's window here (FFT_window
    // values; the rest stays 0).
    float* WindowInput() { return plan_a.Input(); }
    // How the run's windows can be read again: source(f, window) writes the window of frame f
    // as it was written to WindowInput() (the rest of the window stays 0) and answers whether
    // it could. Set after BeginRun and before the first frame (BeginRun clears it): the
    // contour candidates then keep a bounded amount per frame and the frames that need it are
    // computed again at the end of the run. Cleared by passing nullptr.
    void SetFrameSource(std::function<bool(int frame, float* window)> source)
    {
        frame_source = std::move(source);
    }
    // Whether one more frame fits the arrays of this run.
    bool HasRoomForFrame() const { return frame + 1 < frames_allocated; }
    // Computes the next frame (frame + 1) from the window in WindowInput() and stores it.
    // False when a transform failed or no frame fits any more.
    bool CalcFrame();
    // The slave channels' measures of the current frame (readers of the slave channels 1..n,
    // in order); every slave position moves on by the frame advance.
    // False when a transform failed.
    bool MeasureSlaveChannels(CWavIterator* const* slaves);
    // Moves every slave position on by `samples` (the extra sample of the 44-sample advance).
    void AdvanceSlaves(int samples);
    // Fills the pitch array from the YIN track of the reader for `frames_n` frames of a run
    // whose first window starts at sample `run_start`, the file's frame `frames_before` + 1.
    void TrackPitch(CWavIterator& reader, int64_t run_start, int64_t frames_before, int frames_n,
                    int advance);
    // After the last frame: derivative-row scaling, continuity, DAS, syllable date, smoothing
    // and thresholds, segmentation, bouts; frames = frame. Answers whether the file is
    // accepted (sound detected or accept_all_files).
    bool FinishRun();
    // The segmentation of a run's frames 1 .. frame - 1 (smoothing and adaptive threshold as
    // set, syllables, bouts, the syllable still open at the end); frames = frame.
    void SegmentRun();
    // The frames of the last run segmented again from their start by the present segmentation
    // settings (SetSegmentation): the syllables found before are dropped, and the syllables,
    // their count, the longest syllable and bout and the sound and bout marks are those a run
    // at these settings finds.
    void Resegment();

    // The most memory (bytes) a run of this engine with `parameters` over a sound of `samples`
    // samples and `slaves` slave channels holds at once (a page run with `page`): what it keeps
    // per frame and the fixed part (image rows and columns of the images the window shows, the
    // working rows of its passes). The estimate follows what BeginRun and the passes make.
    size_t RunMemory(const RunParameters& parameters, int64_t samples, int slaves,
                     bool page = false) const;
    // The memory the engine holds from its runs, which its next run uses again (bytes).
    size_t HeldMemory() const;

    // ================================================================= file runs and output
    // The most frames a page run computes: frames 1 .. kPageFrames - 1.
    static constexpr int kPageFrames = frame_geometry::kPageFrames;
    // Analyses the whole file of readers[0] with the slave channels readers[1 .. slaves]
    // (0 to 5), with `parameters` (the window's Toption::Snapshot()): frame loop, whole-file
    // passes, segmentation and, with draw_images, the three images. Answers 1 when the file is
    // accepted (sound detected, or accept_all_files), 0 when it is not, when it holds fewer
    // samples than one advance or a transform failed. The readers are closed after a completed
    // run.
    int Calc(const RunParameters& parameters, CWavIterator* const* readers, int slaves);
    // The same for one page: the file's frames from first_frame + 1 on, each read from the
    // sample where a run over the whole file reads it (frame_clock::FrameStartSample), while
    // their windows start at or before end_sample, at most kPageFrames - 1 of them; the arrays
    // hold exactly those frames (numbered from 1: the page's frame i is the file's frame
    // first_frame + i).
    int CalcRange(const RunParameters& parameters, CWavIterator* const* readers, int slaves,
                  int first_frame, int64_t end_sample);
    // How a run pauses for the slow-execution setting (milliseconds); tests replace it. It
    // holds no state of a run.
    static std::function<void(int)> pause;

    // The power spectrum of one feature curve of the last run (range 0..2: 200, 500 or 5000
    // bins; feature 0..9; filter 0 none, 1 first difference), in rhythm_spectrum; nullptr when
    // an argument is out of range or the transform failed.
    const float* RhythmSpectrum(int range, int feature, int filter);
    static int RhythmBins(int range) { return range == 0 ? 200 : range == 1 ? 500 : 5000; }
    // Clears the three images and, with draw_images, adds a column per frame of the run (every
    // fifth frame, at most 633 columns, with save_memory) to each image the window shows.
    void BuildImages();
    // The columns of frame k for the images the window shows.
    void AddImageSlices(int k);
    // The images of an engine, as bits of images_shown.
    enum ImageKind : unsigned {
        kDerivativeImage = 1,
        kSonogramImage = 2,
        kContourImage = 4,
        kAllImages = 7,
    };

    // ================================================================= engine object
    CKX_FeatureImage* DerivImage() { return &deriv_image; }
    CKX_FeatureImage* SonogramImage() { return &sonogram_image; }
    CKX_FeatureImage* ContourImage() { return &contour_image; }
    void SetDrawWindows(int value) { draw_windows = value; }
    // Empties what a run made: image columns, rows, contour maps, per-frame arrays, slave
    // records. Their memory stays with the engine for its next run.
    void FreeFrameData();
    // The same, and their memory goes back (the engine's window has closed).
    void ReleaseMemory();
    // Empties the inputs of the two transforms.
    void ClearWindowInput();
    // Empties the first `samples` values of WindowInput(), where a window of that many samples
    // was written (the rest of the input is 0 already).
    void ClearWindowInput(int samples);
    void ClearRhythmInput();
    void ClearSyllableStats();

    // ================================================================= frame computation
    void UnpackFrame(const FrameFeatures& record);
    void StoreFrame();
    void RestoreFrame(int N);
    // One slave channel's measures for the frame whose window starts at `position`.
    // The reader's own position does not move. Throws when the transform fails.
    SlaveFrame ExtraChannelMeasures(int output_type, CWavIterator& reader, int64_t position,
                                    int offset, int count);
    // The slave records of frame f (slave_count of them), or nullptr.
    SlaveFrame* SlaveFrames(int f);
    const SlaveFrame* SlaveFrames(int f) const;
    // The rows of the derivative and sonogram images and of the contour map are kept for the
    // frames the derivative image can show, 0 .. ImageRows() - 1 (nothing else reads them).
    int ImageRows() const { return deriv_image.max_slices + 2; }
    // Rows of kRowBins values of frame f (nullptr for frames without a kept row); after a run,
    // the derivative rows are in percent of the run's largest value.
    float* DerivRow(int f);
    float* SonogramRow(int f);
    uint8_t* ContourMapRow(int f);
    // Words of a frame's bit set of contour candidates (one bit per bin).
    static constexpr int kPointWords = 8;
    // Contour candidates a run lists with their bounds before it keeps them as bits, when its
    // windows can be read again (8 MB).
    static constexpr size_t kListedBudget = size_t{1} << 20;
    int RowCount() const { return row_count; }
    int ContourRowCount() const { return contour_row_count; }
    // The derivative row of frame f is complete in deriv_row: keep it, take it into max_deriv,
    // and look for the contour points of frame f - 2, whose neighbourhood is now known
    // (called by CalcFrame for every frame, in order).
    void AddDerivativeRow(int f);

    // ================================================================= YIN pitch
    void InitYin(int sample_rate, int min_frequency);
    void RunYin(int n, const float* samples, float* out);

    // ================================================================= continuity and DAS
    // The contour points of frames 3 .. a - 4 (among those found while the frames were
    // computed, at the run's final derivative scale), their contour labels, and the continuity
    // features of frames 0 .. a - 1 from the contours in bins below b.
    void CalcContinuity(int a, int b);
    // The duration of acoustic states: for every frame i from 10 to frames - 11, the frames
    // from the first run of M (missmatchesTb) consecutive frames farther than
    // state_transition_Num from frame i before it, to the first such run after it, or to the
    // file's ends. Neither side is looked at further than kLongestState frames.
    void CalcDAS();
    // The same, its frames taken `block` at a time (CalcDAS takes kStateBlock): the results
    // are the same whatever the block.
    void CalcDAS(int block);
    // The longest stretch DAS counts on one side of a frame: 32767 frames, the largest count
    // its 16-bit columns and record fields hold.
    static constexpr int kLongestState = 32767;
    // Frames whose DAS is computed together: the rows the computation reads hold these and
    // kLongestState more on either side (some 28 MB), however long the file.
    static constexpr int kStateBlock = 1 << 19;

    // ================================================================= segmentation
    bool IsSoundFrame(int N);
    void SegmentFrame(int N);
    // Marks the frames of the last run again as sound, or as silence within the gap tolerance
    // after sound (min_stop_dur), by the present segmentation settings, as the run marked
    // them; the syllables found stay as they are.
    void MarkSoundFrames();
    void EndSyllable();
    void FillBouts();
    bool SoundDetected() const;
    // Current-frame values (and the syllable's time of day) from one row of a raw-feature
    // table; the next SegmentFrame segments that row. Answers the row's file_index.
    int LoadFrameFromRow(const RawFeatureRow& row);
    // The rows of one sound file as the frames of a run: the file's k-th row is frame k, as the
    // filer wrote them, and `frame` is the row count; the syllable's time of day is the first
    // row's. SegmentRun then segments them as the run that wrote them did. The images, which
    // showed the frames of a run, are emptied.
    void LoadRowsAsFrames(const std::vector<RawFeatureRow>& rows);

    // ================================================================= smoothing
    // The smoothed feature and the threshold curves (smoothed feature, adaptive threshold,
    // feature minus threshold) of the run's frames; made by the first AdaptiveThresholds of a
    // run whose segmentation asks for them, and empty (read as 0) until then.
    void AdaptiveThresholds();
    // Makes the three curves, one entry for every entry of the per-frame arrays (0 where no
    // value is written), when they have not that many.
    void AllocThresholdCurves();
    int SmoothTrend(const float* values, int n, double lambda, double* out, int trend);
    int SmoothTrendF(const float* values, int n, double lambda, float* out, int trend);

    // ================================================================= viewer scans
    bool QuickScan(CWavIterator& reader);
    // The viewer's windows, with the data window, advance, boost, spectrum range and frequency
    // range of the engine's parameters (SetParameters).
    bool ScanWindows(CWavIterator& reader, int count, bool even);
    // The input of the viewer's transform: ScanWindows expects its first window here.
    float* ScanInput() { return plan_cepstrum.Input(); }
    void AddWindowSlice();

    // ================================================================= members
    uint8_t draw_images = 0;
    // The images the engine's window shows (ImageKind bits): BuildImages fills only these, and
    // a run keeps the rows of only these (set before the run; all three unless the window
    // shows fewer).
    unsigned images_shown = kAllImages;
    // The window draws its images narrower than their frames, or draws few of its runs' images
    // (set before the run): BuildImages gives each image shown a column source over the run's
    // kept rows, which makes the columns a block at a time as the picture is drawn, instead of
    // one held column per frame. The source lasts until the engine's next run.
    bool images_drawn_reduced = false;
    // Images shown whose held columns are made when they are first read rather than by
    // BuildImages (set before the run; none unless the window draws one image at a time): the
    // same columns, from the run's kept rows and the feature rows of the build. Their room is
    // not made during the run.
    unsigned images_deferred = 0;
    int64_t read_pos = 0;
    CKX_FeatureImage deriv_image;
    CKX_FeatureImage sonogram_image;
    CKX_FeatureImage contour_image;
    int max_bout_dur = 0;
    int bout_run = 0;
    int max_syll_dur = 0;
    int silence_run = 1000;
    int syllable_number = 0;
    int longest_bout_end = 0;
    int frames = 0;
    // Milliseconds between two frames of the file of the last run: the run's mean advance in
    // samples over the file's own sample rate (re-segmentation takes it from the rows' times).
    // Every time of a frame is its number times this; 0 before the first run.
    double ms_per_frame = 0;
    // The sample rate of the file of the last run (Hz) and the width of one spectrum bin
    // (Hz: half the rate over kSpectrumBins). Before the first run: those of a 44.1 kHz sound,
    // with the bin width of 43 Hz by which raw-feature rows are segmented before any file is
    // analysed.
    float sampling_rate = 44100.0f;
    float bin_width = 43.0f;
    // How the last run's whole-file passes went: "0", or "1" when the continuity pass failed.
    QString error_code_text = QStringLiteral("0");
    int slave_count = 0;
    int frames_allocated = 0;

    // Current-frame values.
    float cur_entropy = 0, cur_goodness = 0;
    double cur_pitch = 0;
    float cur_FM = 0, cur_am = 0, cur_amplitude = 0, cur_mean_frequency_amp = 0,
          cur_mean_frequency = 0, cur_continuity_f = 0, cur_continuity_t = 0,
          cur_principal_frequency = 0, cur_slope = 0;

    float viewer_gain = 1.0f;
    int viewer_pos = 0;

    // Per-frame feature arrays.
    std::vector<float> pitch, FM, am, entropy, goodness, mean_frequency, amplitude,
        mean_frequency_amp, pitch_norm, FM_norm, entropy_norm, goodness_norm, am_norm;
    std::vector<float> slave_samples;
    // continuity_t, continuity_f, slope and DAS exist only after a continuity pass.
    std::vector<float> continuity_t, continuity_f, principal_frequency, slope, DAS;
    std::vector<double> adaptive_threshold, feature_minus_threshold;
    std::vector<float> smoothed_feature;
    std::vector<uint8_t> sound_frames, bout_frames;
    float slave_trace[10][1000] = {};
    std::vector<SlaveFrame> slave_frames; // slave_count records per frame, frame after frame
    int slave_trace_tick = 0;
    int file_samples = 0;
    std::vector<Features> syllables;
    Features syllable;
    SlaveFrame slave_measure;
    float peak_power = 0;
    std::vector<float> yin_track;
    YinACF<float> yin;
    std::vector<float> yin_samples;
    std::vector<float> taper1, taper2;
    kxFFTAPI::CFFT_R2C plan_a, plan_b, plan_cepstrum, plan_rhythm;
    int draw_windows = 0;
    uint8_t cur_sound = 0;
    double syllable_frames = 0;
    int frame = 0;
    float freq_deriv[frame_geometry::kSpectrumBins] = {};
    float time_deriv[frame_geometry::kSpectrumBins] = {};
    float deriv_row[frame_geometry::kSpectrumBins] = {};
    double power[frame_geometry::kSpectrumBins] = {};
    float rhythm_spectrum[5100] = {};
    float max_freq_deriv2 = 0, max_time_deriv2 = 0, log_power_sum = 0, band_power_sum = 0,
          peak_bin_power = 0;
    double low_band_power = 0;

    // Accumulators of the syllable being measured.
    struct SyllableStats {
        double pitch = 0, plain_pitch = 0, goodness_weight = 0, principal = 0, entropy = 0,
               FM = 0, goodness = 0, am = 0, mean_frequency = 0, amplitude = 0,
               continuity_t = 0, continuity_f = 0, slope = 0;
        double pitch2 = 0, entropy2 = 0, FM2 = 0, goodness2 = 0, am2 = 0, mean_frequency2 = 0,
               amplitude2 = 0;
        float min_pitch = 99999, min_principal = 99999, min_FM = 99999, min_entropy = 99999,
              min_mean_frequency = 99999, min_slope = 99999;
        float max_pitch = 0, max_principal = 0, max_FM = 0, max_mean_frequency = 0,
              max_amplitude = 0, max_continuity_f = 0, max_continuity_t = 0;
        float max_entropy = -99999, max_slope = -99999;
    } stats;

    double max_deriv = 0;
    bool frame_arrays_allocated = false;
    // Rows of kRowBins per frame: 1 at a contour point. Its first contour_map_written bytes may
    // hold points of earlier runs; the rest reads 0.
    run_memory::ZeroRoom<uint8_t> contour_map;
    size_t contour_map_written = 0;
    run_memory::ZeroRoom<float> deriv_rows;  // rows of kRowBins per frame: the derivative image
    // Rows of kRowBins per frame: ln power x 3000 + 1, read through SonogramRow (a row holds
    // power + 1 in its first sonogram_pending[f] - 1 bins until it is first read).
    run_memory::ZeroRoom<float> sonogram_rows;
    run_memory::ZeroRoom<uint16_t> sonogram_pending;
    // Maps the new room of the rows and of the held columns while a run goes on (declared
    // after the rows: it ends first).
    run_memory::Populator row_mapping;
    bool slave_frames_allocated = false, rows_allocated = false, contour_maps_allocated = false;

    // Segmentation state of the run: silent frames since the last sound frame.
    int gap_count = 1000;
    // The best contour label of the last frame that had contour points.
    int best_contour_label = 0;
    // The rows the duration of acoustic states reads (the four features frame after frame, and
    // on its two grids, and the boxes that bound them block by block), kept with their memory
    // from run to run.
    struct DASRows {
        std::vector<float> linear[4], coarse[4], fine[4], boxes;
    } das_rows;
    // Frames of the last run whose contour candidates were looked for again at its end, from
    // their windows read again (see SetFrameSource).
    int contour_frames_again = 0;

private:
    // The parameters of the run (BeginRun), or as set since (SetParameters, SetSegmentation).
    RunParameters params;
    // The image settings of params into the three images.
    void ApplyImageSettings();

    void ReleaseFrameData(bool giveBack);
    // Room a run makes for its passes and no longer needs once they are done is kept for the
    // next run only up to this size each; larger room (a long file's) goes back at once.
    static constexpr size_t kKeptRoomBytes = size_t{16} << 20;
    // Gives back the room of the contour candidates (per frame) where it is larger than
    // kKeptRoomBytes; the rest is emptied and kept.
    void GiveBackLargeRoom();

    // The image rows of a run of row_count rows, for the images shown, without clearing the
    // rows an earlier run used (FinishRun clears those this run leaves unwritten).
    void PrepareRows();
    // Clears the rows an earlier run wrote that this run (frames 1 .. frame) did not.
    void ClearUnwrittenRows();
    void AllocFrameArrays(int n);
    void AddFrameToStats();
    // Marks frame N of the run (sound, or silence within the gap tolerance after sound) and
    // counts `gap`, the silent frames since the last sound frame.
    void MarkFrame(int N, bool sound, int& gap);
    // Value of feature `index` (segmentation numbering) at frame N, 0 where it has none.
    float SegmentationFeature(int index, int N) const;
    // The same feature among the current-frame values.
    float CurrentFeature(int index) const;
    // The sound test of frame N, on the per-frame arrays or on the current-frame values.
    bool SoundTest(int N, bool from_current);
    uint32_t* PointBits(int l) { return point_bits.data() + static_cast<size_t>(l) * kPointWords; }
    // The two tapers for a window of L samples.
    void TakeTapers(int L);
    // Contour candidates of frame l from the last four derivative rows, kept as bits or
    // listed (feature_contours.cpp).
    void DetectContourPoints(int l);
    // The contour candidates of frame l in the rows of frames l - 1 .. l + 2 (kRowBins values
    // each), when the largest derivative value so far gives the scale sNow: sink(bin, bound,
    // upper) for each, in the order of the bins.
    template <typename Sink>
    void FindCandidates(const float* const rows[4], int l, double sNow, Sink&& sink) const;
    // The derivative row of frame f computed again from its window (frame source); false when
    // the window could not be read or a transform failed.
    bool RecomputeDerivativeRow(int f, float* row);
    // The scale (percent of the largest derivative value) when frame l was looked at.
    double ScaleWhenDetected(int l) const;
    // The points of frames 0 .. a - 4 at the final scale, as the frames' bits and in the
    // contour map; answers the last frame that can hold points.
    int FindContourPoints(int a, double scale);
    // The contour being tracked from frame to frame and the best contour of the last frame.
    struct ContinuityTrack {
        int tracked;
        int best;
        int shared;
    };
    // A contour's duration (frames) and span (bins) over its points taken.
    struct ContourLength {
        int duration = 0;
        int span = 0;
    };
    // The continuity features of frame w from its contour labels (labels[bins[i]] for the
    // count bins that have one, below the pass's top bin), the contours' lengths by label
    // (none beyond lengthCount), labels from capLabel on counted as capLabel, and the score
    // a point loses by its bin.
    void FrameContinuity(int w, const int32_t* labels, const int32_t* bins, int count,
                         const ContourLength* lengths, int lengthCount, int capLabel,
                         const int* binScore, ContinuityTrack& track);

    // ---- the steps of CalcFrame
    // The sums over the band's bins (min_freq_bin <= k < max_freq_bin, with power) of a frame.
    struct BandSums {
        double P = 0, low = 0, tdSum = 0, S1 = 0, S2 = 0;
        double peakBinPower = 0, maxTd2 = 0, maxFd2 = 0, logSum = 0;
        int peakBin = 0;
        // The mean frequency in bins: the derivative-weighted mean bin.
        double MeanBin() const { return S2 < 1 ? S1 : S1 / S2; }
    };
    // The window in plan_a's input, resampled for the high frequency range, goes to plan_b's
    // input too; both are tapered and transformed. False when a transform failed.
    bool TransformWindow();
    // Bins analysed per frame (spectrum_range within a spectrum).
    int AnalysedBins() const;
    // Power, time and frequency derivative of the bins below `range` of the two spectra;
    // zeros above.
    void SpectralDerivatives(int range, double* pw, float* td, float* fd) const;
    // The band's first and last + 1 bins within the analysed range.
    void BandLimits(int range, int& from, int& to) const;
    // The largest squared time and frequency derivatives of the band's bins with power.
    void BandMaxima(int range, const double* pw, const float* td, const float* fd,
                    double& maxTd2, double& maxFd2) const;
    BandSums SumBand(int range) const;
    // The sonogram row (kRowBins values) of the first spectrum as power + 1.
    void SonogramPowerRow(float* sonogram, int range) const;
    // The frame's FM (radians) from the band's largest squared derivatives.
    static double FrameFM(double maxTd2, double maxFd2);
    // The derivative row (kSpectrumBins values, bins 7 .. 254 set) in the direction of fm.
    static void DerivativeRowOf(double fm, const float* td, const float* fd, float* row);
    // The cepstrum's input: the derivative row over the power, in the band.
    void CepstrumInput(float* cep) const;
    // Runs the cepstrum and finds its peak among the pitch bins; false when it failed.
    bool CepstralPeak(double& good, int& q);
    // Amplitude, AM, mean-frequency amplitude, entropy, FM, mean frequency and the peak bin of
    // frame f into frame_record and the engine's members.
    void PackBandFeatures(const BandSums& s, int f);

    // A place where the derivative changes sign as a contour point does, with the final
    // scales at which it passes the thresholds: below `bound` (upper) or above it.
    struct ContourCandidate {
        float bound;
        int16_t bin;
        int16_t upper;
    };
    std::vector<ContourCandidate> contour_candidates; // listed candidates, frame after frame
    std::vector<uint8_t> candidate_count;             // listed candidates of each frame
    std::vector<uint32_t> point_bits;   // kPointWords per frame: kept candidates, then points
    std::vector<float> sure_floor;      // per frame: the least bound of its bits
    // The frames whose rows raised the largest derivative value, with the new value.
    std::vector<std::pair<int, float>> max_deriv_rises;
    std::function<bool(int, float*)> frame_source;
    // The last four derivative rows, unscaled, by frame % 4.
    float recent_rows[4][frame_geometry::kRowBins] = {};

    // What an image column of a frame needs besides the run's rows, fixed when the images are
    // built (a window may change the parameters after the run without building them again).
    struct ColumnScales {
        double bin_width = 1;      // the frequency unit of the feature rows
        int primary_feature = 0;   // the feature whose scale the segmentation curves take
        float deriv_gain = 0;      // from a derivative row value to a spectral row
    };
    ColumnScales ImageColumnScales() const;
    // The columns of frame k for the images the window shows, at these scales.
    void AddImageSlices(int k, const ColumnScales& scales);
    // The 16 feature rows of frame k's columns.
    void ImageFeatureRows(int k, const ColumnScales& scales, int16_t f[16]) const;
    // The column of frame k of one image (ImageKind): every row of it is written.
    void FillImageColumn(unsigned kind, int k, const ColumnScales& scales, const int16_t f[16],
                         CKX_FeatImgSlice& column);

    FrameFeatures frame_record;  // the packed record of the frame computation
    int row_count = 0;           // rows of deriv_rows / sonogram_rows
    bool deriv_rows_kept = false, sonogram_rows_kept = false;  // by this run
    // Rows 1 .. deriv_rows_divided_end - 1 of deriv_rows still wait to be divided by this
    // (FinishRun) when it is not 0: DerivRow divides them all, an image column the values it
    // takes.
    double deriv_rows_divisor = 0;
    int deriv_rows_divided_end = 0;
    // The row of frame f as it is kept (not divided yet while deriv_rows_divisor is not 0).
    float* KeptDerivRow(int f);
    void DivideDerivRows();
    // Leading rows of deriv_rows / sonogram_rows that may still hold values of a run (the
    // others are 0); the arrays keep their size from run to run.
    int deriv_rows_used = 0, sonogram_rows_used = 0;
    int contour_row_count = 0;   // rows of contour_map
    int64_t slave_pos[5] = {};   // read positions of the slave readers
    int slave_trace_index = 0;
    int run_advance = 0;         // the advance of this run, in whole samples
    bool row_loaded = false;     // the current frame came from a raw-feature row
};
