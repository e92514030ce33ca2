// The engine object: construction, the per-run preparation and release of its data, the
// syllable accumulators, and the whole-file passes that follow the last frame.
#include "engine/feature_calc.h"

#include "engine/frame_clock.h"
#include "engine/frame_geometry.h"
#include "engine/run_memory.h"
#include "engine/tapers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using frame_geometry::kRowBins;

// Empties a per-run container. Its memory stays with the engine for the next run, so that a
// window analysing file after file does not map fresh pages for every file; with giveBack the
// memory goes back too.
template <typename T>
void release(std::vector<T>& v, bool giveBack = false)
{
    if (giveBack)
        std::vector<T>().swap(v);
    else
        v.clear();
}

} // namespace

CKX_FeatureCalc::CKX_FeatureCalc()
{
    syllables.reserve(100);
    plan_a.Create(frame_geometry::kTransformPoints);
    plan_b.Create(frame_geometry::kTransformPoints);
    plan_cepstrum.Create(frame_geometry::kCepstrumPoints);
    plan_rhythm.Create(32768);
    ApplyImageSettings();
}

CKX_FeatureCalc::~CKX_FeatureCalc() = default;

int CKX_FeatureCalc::MaxFrames(int samples, int window, float advance)
{
    const int step = static_cast<int>(advance);
    if (step < 1)
        return 0;
    // Frames are computed while (frames so far) x step < samples - (window + advance).
    const double limit = static_cast<double>(samples) - (window + static_cast<double>(advance));
    if (limit <= 0)
        return 0;
    const double k = std::ceil(limit / step);
    return static_cast<int>(std::min(k, 2.0e9));
}

// ---------------------------------------------------------------- release and clearing

void CKX_FeatureCalc::FreeFrameData()
{
    ReleaseFrameData(false);
}

void CKX_FeatureCalc::ReleaseMemory()
{
    ReleaseFrameData(true);
    release(yin_track, true);
    release(yin_samples, true);
    for (auto* rows : {das_rows.linear, das_rows.coarse, das_rows.fine})
        for (int q = 0; q < 4; ++q)
            release(rows[q], true);
    release(das_rows.boxes, true);
}

void CKX_FeatureCalc::ReleaseFrameData(bool giveBack)
{
    // The room of the rows and columns may still be being mapped.
    row_mapping.Wait();
    ClearWindowInput();
    ClearRhythmInput();
    for (CKX_FeatureImage* image : {&deriv_image, &sonogram_image, &contour_image}) {
        if (giveBack)
            image->Release();
        else
            image->Clear();
        image->sound_flags = nullptr;
        image->bout_flags = nullptr;
    }

    // The rows keep their memory and their size for the next run, which clears only the rows
    // it leaves unwritten.
    if (giveBack) {
        deriv_rows.Release();
        sonogram_rows.Release();
        sonogram_pending.Release();
        deriv_rows_used = sonogram_rows_used = 0;
    }
    row_count = 0;
    deriv_rows_kept = sonogram_rows_kept = false;
    deriv_rows_divisor = 0;
    rows_allocated = false;

    if (giveBack) {
        contour_map.Release();
        contour_map_written = 0;
    }
    release(contour_candidates, giveBack);
    release(candidate_count, giveBack);
    release(point_bits, giveBack);
    release(sure_floor, giveBack);
    release(max_deriv_rises, giveBack);
    frame_source = nullptr;
    std::memset(recent_rows, 0, sizeof recent_rows);
    contour_row_count = 0;
    contour_maps_allocated = false;

    for (std::vector<float>* v : {&pitch, &FM, &am, &entropy, &goodness, &mean_frequency,
                                  &amplitude, &mean_frequency_amp, &pitch_norm, &FM_norm,
                                  &entropy_norm, &goodness_norm, &am_norm, &principal_frequency,
                                  &smoothed_feature, &continuity_t, &continuity_f, &slope, &DAS})
        release(*v, giveBack);
    release(adaptive_threshold, giveBack);
    release(feature_minus_threshold, giveBack);
    release(sound_frames, giveBack);
    release(bout_frames, giveBack);
    frame_arrays_allocated = false;

    release(slave_frames, giveBack);
    slave_frames_allocated = false;
    frames_allocated = 0;
}

void CKX_FeatureCalc::ClearWindowInput()
{
    if (plan_a.Input())
        std::memset(plan_a.Input(), 0, sizeof(float) * static_cast<size_t>(plan_a.Size()));
    if (plan_b.Input())
        std::memset(plan_b.Input(), 0, sizeof(float) * static_cast<size_t>(plan_b.Size()));
}

void CKX_FeatureCalc::ClearWindowInput(int samples)
{
    if (plan_a.Input())
        std::memset(plan_a.Input(), 0,
                    sizeof(float) * static_cast<size_t>(std::clamp(samples, 0, plan_a.Size())));
}

void CKX_FeatureCalc::ClearRhythmInput()
{
    if (plan_rhythm.Input())
        std::memset(plan_rhythm.Input(), 0,
                    sizeof(float) * static_cast<size_t>(plan_rhythm.Size()));
}

void CKX_FeatureCalc::ClearSyllableStats()
{
    syllable_frames = 0;
    stats = SyllableStats{};
}

void CKX_FeatureCalc::AllocFrameArrays(int n)
{
    const size_t size = static_cast<size_t>(std::max(n, 0));
    for (std::vector<float>* v :
         {&pitch, &FM, &am, &entropy, &goodness, &mean_frequency, &amplitude,
          &mean_frequency_amp, &pitch_norm, &FM_norm, &entropy_norm, &goodness_norm, &am_norm,
          &principal_frequency})
        run_memory::Assign(*v, size, 0.0f);
    run_memory::Assign(sound_frames, size, uint8_t{0});
    run_memory::Assign(bout_frames, size, uint8_t{0});
    // The smoothed feature and the threshold curves are made by the pass that fills them
    // (AdaptiveThresholds), when the segmentation asks for them; until then they hold no value
    // and read 0.
    frame_arrays_allocated = true;
}

void CKX_FeatureCalc::AllocThresholdCurves()
{
    const size_t size = amplitude.size();
    if (smoothed_feature.size() != size)
        run_memory::Assign(smoothed_feature, size, 0.0f);
    if (adaptive_threshold.size() != size)
        run_memory::Assign(adaptive_threshold, size, 0.0);
    if (feature_minus_threshold.size() != size)
        run_memory::Assign(feature_minus_threshold, size, 0.0);
}

void CKX_FeatureCalc::GiveBackLargeRoom()
{
    auto giveBack = [](auto& v) {
        if (v.capacity() * sizeof(v[0]) > kKeptRoomBytes)
            release(v, true);
        else
            v.clear();
    };
    giveBack(candidate_count);
    giveBack(point_bits);
    giveBack(sure_floor);
}

// ---------------------------------------------------------------- rows

float* CKX_FeatureCalc::DerivRow(int f)
{
    if (deriv_rows_divisor != 0)
        DivideDerivRows();
    return KeptDerivRow(f);
}

float* CKX_FeatureCalc::KeptDerivRow(int f)
{
    return deriv_rows_kept && f >= 0 && f < row_count
               ? deriv_rows.data() + static_cast<size_t>(f) * kRowBins
               : nullptr;
}

void CKX_FeatureCalc::DivideDerivRows()
{
    const double scale = deriv_rows_divisor;
    deriv_rows_divisor = 0;
    for (int f = 1; f < deriv_rows_divided_end; ++f) {
        float* row = KeptDerivRow(f);
        if (!row)
            break;
        for (int k = 1; k < kRowBins; ++k)
            row[k] = static_cast<float>(row[k] / scale);
    }
}

float* CKX_FeatureCalc::SonogramRow(int f)
{
    if (!sonogram_rows_kept || f < 0 || f >= row_count)
        return nullptr;
    float* row = sonogram_rows.data() + static_cast<size_t>(f) * kRowBins;
    // A row is kept as power + 1 until it is first read: ln x 3000 + 1 of its bins then.
    if (uint16_t& pending = sonogram_pending[static_cast<size_t>(f)]) {
        const int bins = pending - 1;
        for (int k = 0; k < bins; ++k)
            row[k] = std::log(row[k]) * 3000.0f + 1.0f;
        pending = 0;
    }
    return row;
}

uint8_t* CKX_FeatureCalc::ContourMapRow(int f)
{
    return f >= 0 && f < contour_row_count ? contour_map.data() + static_cast<size_t>(f) * kRowBins
                                           : nullptr;
}

SlaveFrame* CKX_FeatureCalc::SlaveFrames(int f)
{
    if (slave_count <= 0 || f < 0 || f >= frames_allocated ||
        slave_frames.size() < static_cast<size_t>(frames_allocated) * slave_count)
        return nullptr;
    return slave_frames.data() + static_cast<size_t>(f) * slave_count;
}

const SlaveFrame* CKX_FeatureCalc::SlaveFrames(int f) const
{
    return const_cast<CKX_FeatureCalc*>(this)->SlaveFrames(f);
}

// ---------------------------------------------------------------- run

void CKX_FeatureCalc::SetParameters(const RunParameters& parameters)
{
    params = parameters;
    ApplyImageSettings();
}

void CKX_FeatureCalc::SetSegmentation(const RunParameters& parameters)
{
    params.segmentation = parameters.segmentation;
    params.image = parameters.image;
    ApplyImageSettings();
}

void CKX_FeatureCalc::ApplyImageSettings()
{
    CKX_ImageSettings s;
    s.rows = params.image.display_rows;
    s.step = params.image.display_row_step;
    s.save_memory = params.image.save_memory;
    s.show_feature_curve = params.image.show_feature_curve;
    s.adapt_thresh = params.segmentation.set.adapt_thresh;
    s.smooth_feature = params.segmentation.set.smooth_feature;
    s.primary_feature = params.segmentation.set.pri_segmented_feature;
    for (CKX_FeatureImage* image : {&deriv_image, &sonogram_image, &contour_image})
        image->settings = s;
}

bool CKX_FeatureCalc::BeginRun(const RunParameters& parameters, float sample_rate, int samples,
                               int slaves, int capacity)
{
    SetParameters(parameters);
    peak_power = 0;
    error_code_text = QStringLiteral("0");
    slave_trace_tick = 0;
    FreeFrameData();
    slave_count = std::clamp(slaves, 0, 5);

    const int L = frame_geometry::DataWindow(params.FFT_window);
    TakeTapers(L);

    syllable_number = 0;
    max_deriv = 0;
    max_syll_dur = 0;
    syllable_frames = 0;
    silence_run = 1000;
    gap_count = 1000;
    best_contour_label = 0;
    contour_frames_again = 0;
    max_bout_dur = 0;
    bout_run = 0;
    longest_bout_end = 0;
    frames = 0;
    cur_sound = 0;
    row_loaded = false;
    frame_record = FrameFeatures{};
    slave_measure = SlaveFrame{};
    slave_trace_index = 0;
    std::fill(std::begin(slave_pos), std::end(slave_pos), 0);
    std::memset(slave_trace, 0, sizeof slave_trace);
    std::fill(std::begin(power), std::end(power), 0.0);
    std::fill(std::begin(time_deriv), std::end(time_deriv), 0.0f);
    std::fill(std::begin(freq_deriv), std::end(freq_deriv), 0.0f);
    std::fill(std::begin(deriv_row), std::end(deriv_row), 0.0f);
    release(yin_track);
    release(yin_samples);

    sampling_rate = sample_rate;
    bin_width = sample_rate * 0.5f / static_cast<float>(frame_geometry::kSpectrumBins);

    frame = 0;
    deriv_rows_divisor = 0;
    run_advance = static_cast<int>(params.advance_window);
    ms_per_frame = frame_clock::SpacingMs(run_advance, sample_rate);
    if (run_advance < 1 || samples < run_advance || !plan_a.Valid() || !plan_b.Valid() ||
        !plan_cepstrum.Valid())
        return false;
    frames_allocated = std::max(samples / run_advance, capacity);

    AllocFrameArrays(frames_allocated);
    for (CKX_FeatureImage* image : {&deriv_image, &sonogram_image, &contour_image}) {
        image->sound_flags = sound_frames.data();
        image->bout_flags = bout_frames.data();
    }
    if (slave_count > 0) {
        slave_frames.assign(static_cast<size_t>(frames_allocated) * slave_count, SlaveFrame{});
        slave_frames_allocated = true;
        if (slave_samples.size() < static_cast<size_t>(L))
            slave_samples.resize(static_cast<size_t>(L));
    }
    ClearSyllableStats();
    row_count = std::min(frames_allocated + 2, ImageRows());
    PrepareRows();
    // The contour candidates of a run that looks for contours: a count, a bit set and the
    // bits' least bound per frame, and room for the candidates of a song; only what is used is
    // ever touched.
    if (params.continuity_on) {
        run_memory::Reserve(contour_candidates,
                            std::min(static_cast<size_t>(frames_allocated) * 16, kListedBudget),
                            false);
        max_deriv_rises.reserve(256);
        run_memory::Assign(candidate_count, static_cast<size_t>(frames_allocated), uint8_t{0});
        run_memory::Assign(point_bits, static_cast<size_t>(frames_allocated) * kPointWords, 0u);
        run_memory::Assign(sure_floor, static_cast<size_t>(frames_allocated),
                           std::numeric_limits<float>::infinity());
    }
    return true;
}

void CKX_FeatureCalc::PrepareRows()
{
    deriv_rows_kept = (images_shown & kDerivativeImage) != 0;
    sonogram_rows_kept = (images_shown & kSonogramImage) != 0;
    rows_allocated = deriv_rows_kept || sonogram_rows_kept;
    const size_t rows = static_cast<size_t>(row_count);
    // New room reads 0 (rows beyond those a run used are 0 already); it is mapped beside the run.
    std::vector<std::pair<void*, size_t>> fresh;
    auto grow = [&fresh](auto& room, size_t n) {
        const std::pair<void*, size_t> added = room.Grow(n);
        if (added.second > 0)
            fresh.push_back(added);
    };
    row_mapping.Wait();
    if (deriv_rows_kept)
        grow(deriv_rows, rows * kRowBins);
    if (sonogram_rows_kept) {
        grow(sonogram_rows, rows * kRowBins);
        grow(sonogram_pending, rows);
    }
    // The contour map of a run that shows the contours (one row per frame, as far as the image
    // keeps rows).
    if ((images_shown & kContourImage) && params.continuity_on)
        grow(contour_map, static_cast<size_t>(std::min(frames_allocated, ImageRows())) * kRowBins);
    // The held columns the images will be built with after the run (a column per frame, or
    // every fifth and at most 633 of them) are made room for now, and mapped beside the run.
    if (draw_images && !images_drawn_reduced) {
        const int columns = params.image.save_memory ? std::min(frames_allocated / 5, 633)
                                                     : frames_allocated;
        CKX_FeatureImage* const images[3] = {&deriv_image, &sonogram_image, &contour_image};
        const unsigned kinds[3] = {kDerivativeImage, kSonogramImage, kContourImage};
        for (int i = 0; i < 3; ++i)
            if ((images_shown & kinds[i]) && !(images_deferred & kinds[i]))
                fresh.push_back(images[i]->Reserve(columns));
    }
    row_mapping.Start(std::move(fresh));
}

void CKX_FeatureCalc::ClearUnwrittenRows()
{
    // This run wrote the rows of frames 1 .. frame; row 0 holds no frame. Rows beyond those of
    // this run are left to the run that reaches them.
    const size_t first = static_cast<size_t>(std::max(frame, 0)) + 1;
    const size_t rows = static_cast<size_t>(std::max(row_count, 0));
    auto clear = [first, rows](auto& values, size_t width, int& used) {
        const size_t end = std::min(static_cast<size_t>(std::max(used, 0)), values.size() / width);
        const size_t last = std::min(end, rows);
        if (last > 0)
            std::fill_n(values.begin(), width, 0);
        if (first < last)
            std::fill(values.begin() + static_cast<std::ptrdiff_t>(first * width),
                      values.begin() + static_cast<std::ptrdiff_t>(last * width), 0);
        used = static_cast<int>(end > rows ? end : std::min(first, end));
    };
    if (deriv_rows_kept)
        clear(deriv_rows, kRowBins, deriv_rows_used);
    if (sonogram_rows_kept) {
        int used = sonogram_rows_used;
        clear(sonogram_rows, kRowBins, sonogram_rows_used);
        clear(sonogram_pending, 1, used);
    }
}

void CKX_FeatureCalc::TakeTapers(int L)
{
    // The program's taper set, or tapers of the window's own length when the set was made for
    // another length.
    TaperPairPtr tapers = TheMultiTaper().Tapers();
    if (!tapers || tapers->Length() != L)
        tapers = BuildTapers(L);
    taper1.assign(static_cast<size_t>(L), 0.0f);
    taper2.assign(static_cast<size_t>(L), 0.0f);
    if (!tapers)
        return;
    std::copy_n(tapers->first.begin(), std::min(static_cast<size_t>(L), tapers->first.size()),
                taper1.begin());
    std::copy_n(tapers->second.begin(), std::min(static_cast<size_t>(L), tapers->second.size()),
                taper2.begin());
}

bool CKX_FeatureCalc::FinishRun()
{
    const RecordingStamp& recording = params.recording;
    const SegmentationParameters& seg = params.segmentation;
    syllable.bird_ID = recording.bird_ID;
    syllable.serial_number = recording.serial_number;

    if (deriv_rows_divisor != 0)
        DivideDerivRows();  // a run finished twice: its rows as the first finish left them
    ClearUnwrittenRows();
    // The derivative rows in percent of the largest value of the run: divided when they are
    // first read (an image column divides the values it takes as it is made), so a run whose
    // picture is never drawn never divides them.
    double scale = max_deriv * 0.01;
    if (scale == 0)
        scale = 1;
    deriv_rows_divisor = deriv_rows_kept ? scale : 0;
    deriv_rows_divided_end = std::min(frame, row_count);

    if (params.continuity_on) {
        contour_maps_allocated = true;
        try {
            CalcContinuity(frame, 250);
        } catch (...) {
            error_code_text = QStringLiteral("1");
        }
    }
    // The contour candidates are done with.
    GiveBackLargeRoom();
    CalcDAS();

    if (recording.day_is_age) {
        syllable.day = SyllableByte(recording.bird_age);
        syllable.month = SyllableByte(0xFF);
    } else {
        syllable.month = SyllableByte(recording.month);
        syllable.day = SyllableByte(recording.day);
    }
    syllable.hour = SyllableByte(recording.hour);
    syllable.minute = SyllableByte(recording.minute);
    syllable.second = SyllableByte(recording.second);

    SegmentRun();
    return seg.accept_all_files || SoundDetected();
}

void CKX_FeatureCalc::SegmentRun()
{
    const SegmentationParameters& seg = params.segmentation;
    if (seg.set.smooth_feature || seg.set.adapt_thresh)
        AdaptiveThresholds();
    for (int N = 1; N < frame; ++N)
        SegmentFrame(N);
    FillBouts();

    if (syllable_frames != 0 && max_syll_dur == 0)
        max_syll_dur = static_cast<int>(syllable_frames);
    // A syllable still open at the end of a file in which none was closed, when it is longer
    // than the shortest syllable.
    if (max_syll_dur != 0 && syllable_number == 0 && syllable_frames > seg.min_syllable_dur) {
        EndSyllable();
        if (max_bout_dur == 0)
            max_bout_dur = max_syll_dur;
    }
    if (max_bout_dur < bout_run) {
        max_bout_dur = bout_run;
        longest_bout_end = frame;
    }
    frames = frame;
}
