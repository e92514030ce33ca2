// The parameter block: construction, control bindings and the handlers of the Options window's
// controls. Time stamps and feature scales have files of their own.
#include "processing/option.h"

#include "engine/frame_clock.h"
#include "engine/tapers.h"

#include "store/dataform.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

// The global parameter block that Prepare and other code read. The destructor resets it only when
// it points at the block being destroyed.
Toption* option = nullptr;
// An optional hook that runs after each taper table is built: at construction and on every
// data-window change.
std::function<void()> Toption::taperBuilder;

// ---------------------------------------------------------------- control models

void OptTrackBar::setPosition(int position)
{
    // The value is clamped first. With a range of 0..10, setPosition(15) stores 10, and it runs
    // onChange only when the position was not already 10.
    position = std::clamp(position, min_, max_);
    if (position == position_)
        return;
    position_ = position;
    if (onChange)
        onChange();
}

void OptTrackBar::setPositionAndNotify(int position)
{
    // The comparison uses the clamped value, the one setPosition would store. When it differs,
    // setPosition stores it and runs onChange; otherwise onChange runs directly. Either way
    // onChange runs exactly once.
    if (std::clamp(position, min_, max_) != position_)
        setPosition(position);
    else if (onChange)
        onChange();
}

void OptRadioGroup::setItemIndex(int index)
{
    // -1 (no choice) is accepted. For a group of three items, 3 or -2 change nothing and run
    // nothing.
    if (index < -1 || index >= items_.size() || index == index_)
        return;
    index_ = index;
    if (onClick)
        onClick();
}

void OptRadioGroup::setItemIndexAndNotify(int index)
{
    // Indexes out of range are refused before either branch, so onClick never runs for them.
    if (index < -1 || index >= items_.size())
        return;
    if (index != index_)
        setItemIndex(index);
    else if (onClick)
        onClick();
}

void OptCheckBox::setChecked(bool checked)
{
    if (checked == checked_)
        return;
    checked_ = checked;
    if (onClick)
        onClick();
}

// ---------------------------------------------------------------- construction

Toption::Toption(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("option"));
    BindControls();
    // The two seg_active values are set before the members are first derived from the controls.
    seg_active.hp_big = 5.0e7;
    seg_active.hp_small = 5000.0;
    // The first pass derives every member from the controls' starting positions, so the block is
    // complete even without a database.
    FollowControls();

    // With a database, the saved slider positions replace the starting ones, and every member is
    // derived again from them.
    if (DataForm) {
        // The default scale holds the sliders' starting positions.
        scale = std::make_unique<platform::db::Table>(DataForm->MyConnection1,
                                                      QStringLiteral("feature_scale"));
        // A missing feature_scale table is created; an existing one is opened.
        if (!DataForm->HasTable(QStringLiteral("feature_scale")))
            CreateFeatureScaleTable();
        else
            OpenScaleQuietly();
        TakeSavedPositions();
        FollowControls();
    }
    // The input and output folders are checked here, and a warning box may be shown during
    // construction.
    testClick();
    // The taper table is built for the FFT_window derived above, and then the hook runs, the same
    // order as on a data-window change.
    BuildTaperTable(FFT_window);
    if (taperBuilder)
        taperBuilder();
    OpenScaleQuietly();
}

Toption::~Toption()
{
    // Destroying some other Toption leaves the global pointing at the current one.
    if (option == this)
        option = nullptr;
}

std::function<void()> Toption::Handler(void (Toption::*handler)())
{
    // The wrapper emits controlsChanged after the handler both when it returns and when it throws.
    // A throw is passed on after the signal.
    return [this, handler] {
        try {
            (this->*handler)();
        } catch (...) {
            emit controlsChanged();
            throw;
        }
        emit controlsChanged();
    };
}

void Toption::BindScaleSlider(OptTrackBar& bar, double Toption::*label, double factor,
                              double offset)
{
    // The label is (position + offset) × factor: pitchTB at position 1500 with factor 0.001 gives
    // 1.5. These sliders emit controlsChanged themselves and have no handler of their own.
    bar.onChange = [this, &bar, label, factor, offset] {
        this->*label = (bar.position() + offset) * factor;
        emit controlsChanged();
    };
}

void Toption::BindControls()
{
    advance.onChange = Handler(&Toption::advanceChange);
    data_window.onChange = Handler(&Toption::data_windowChange);
    spectrum_rangeTb.onChange = Handler(&Toption::spectrum_rangeTbChange);
    frequency_range.onChange = Handler(&Toption::frequency_rangeChange);
    // Both sliders rerun max_freqChange, which derives max_freq_bin and max_freq_Tb again from
    // max_freq. Their own positions are read directly by Snapshot.
    contour_biasTB.onChange = Handler(&Toption::max_freqChange);
    contour_thresh.onChange = Handler(&Toption::max_freqChange);

    min_freq.onChange = Handler(&Toption::min_freqChange);
    max_freq.onChange = Handler(&Toption::max_freqChange);
    amp_baseTb.onChange = Handler(&Toption::amp_baseTbChange);
    pitch_averaging.onClick = Handler(&Toption::pitch_averagingClick);
    pitch_method.onClick = Handler(&Toption::pitch_methodClick);
    harmonic_pitch.onChange = Handler(&Toption::harmonic_pitchChange);
    goodness_thresh_TB.onChange = Handler(&Toption::goodness_thresh_TBChange);
    entropy_threshold_TB.onChange = Handler(&Toption::entropy_threshold_TBChange);
    upper_cepst.onChange = Handler(&Toption::upper_cepstChange);
    lower_cepst.onChange = Handler(&Toption::lower_cepstChange);
    minfr_tb.onChange = Handler(&Toption::minfr_tbChange);
    state_transition_TB.onChange = Handler(&Toption::state_transition_TBChange);
    // The DAS reads the position itself; a move has the windows that show it follow.
    missmatchesTb.onChange = [this] { emit controlsChanged(); };
    calc_continuity.onClick = Handler(&Toption::calc_continuityClick);

    s_min_fr_tb.onChange = Handler(&Toption::s_min_fr_tbChange);
    s_max_fr_tb.onChange = Handler(&Toption::s_max_fr_tbChange);

    BindScaleSlider(pitchTB, &Toption::pitchOpLb, 0.001);
    BindScaleSlider(PitchDVTB, &Toption::PitchDVLB, 0.001);
    BindScaleSlider(FMTB, &Toption::FMOpLb, 0.01);
    BindScaleSlider(FMDVTB, &Toption::FMDVLB, 0.01);
    // A negative factor flips the sign: EntropyTB at 2000 gives -2.0, and TrackBar6 at 300 with
    // factor -0.01 gives -3.0.
    BindScaleSlider(EntropyTB, &Toption::EntropyOpLb, -0.001);
    BindScaleSlider(EntropyDVTB, &Toption::EntropyDVLB, 0.001);
    BindScaleSlider(PgoodTB, &Toption::PgoodOpLb, 0.001);
    BindScaleSlider(PgoodDVTB, &Toption::PgoodDVLB, 0.001);
    BindScaleSlider(AMTB, &Toption::AMOpLb, 0.01);
    BindScaleSlider(AMDVTB, &Toption::AMDVLB, 0.01);
    BindScaleSlider(TrackBar2, &Toption::medianPitch, 1);
    BindScaleSlider(TrackBar3, &Toption::deviationPitch, 1);
    BindScaleSlider(TrackBar4, &Toption::medianFM, 0.1);
    BindScaleSlider(TrackBar5, &Toption::deviationFM, 0.1);
    BindScaleSlider(TrackBar6, &Toption::medianEntropy, -0.01);
    BindScaleSlider(TrackBar7, &Toption::deviationEntropy, 0.01);
    BindScaleSlider(TrackBar8, &Toption::medianPeakFr, 1);
    BindScaleSlider(TrackBar9, &Toption::deviationPeakFr, 1);
    BindScaleSlider(TrackBar1, &Toption::medianPgood, 1);
    BindScaleSlider(TrackBar10, &Toption::deviationPgood, 1);
    BindScaleSlider(TrackBar11, &Toption::medianVarPitch, 1000);
    BindScaleSlider(TrackBar12, &Toption::deviationVarPitch, 1000);
    BindScaleSlider(TrackBar14, &Toption::medianVarEnt, 0.001);
    BindScaleSlider(TrackBar13, &Toption::deviationVarEnt, 0.001);
    BindScaleSlider(ContTB, &Toption::medianVarFM, 1);
    BindScaleSlider(ContDVTB, &Toption::deviationVarFM, 1);
    BindScaleSlider(TrackBar15, &Toption::medianVarPeakFr, 5000);
    BindScaleSlider(TrackBar16, &Toption::deviationVarPeakFr, 5000);
    BindScaleSlider(TrackBar17, &Toption::medianVarPGood, 100);
    BindScaleSlider(TrackBar18, &Toption::deviationVarPGood, 100);
    BindScaleSlider(TrackBar20, &Toption::medianDuration, 1);
    BindScaleSlider(TrackBar19, &Toption::deviationDuration, 0.1);
    BindScaleSlider(TrackBar21, &Toption::medianStop, 1);
    BindScaleSlider(TrackBar22, &Toption::deviationStop, 1);
    BindScaleSlider(cont_t_medianTb, &Toption::cont_t_medianVal, 1);
    BindScaleSlider(cont_t_madTb, &Toption::cont_t_madVal, 1);
    BindScaleSlider(cont_f_medianTb, &Toption::cont_f_medianVal, 1);
    BindScaleSlider(cont_f_madTb, &Toption::cont_f_madVal, 1);
    // Slope: a median from -1 to 1 around the slider's middle, a deviation from 0 to 1;
    // amplitude: median and deviation in dB.
    BindScaleSlider(TrackBar27, &Toption::median_slope, 0.0001, -10000);
    BindScaleSlider(TrackBar28, &Toption::slope_madVal, 0.0001);
    BindScaleSlider(TrackBar23, &Toption::mean_amplitude, 1);
    BindScaleSlider(TrackBar24, &Toption::deviation_amplitude, 1);

    min_syllable_durTb.onChange = Handler(&Toption::min_syllable_durTbChange);
    min_stop_durTb.onChange = Handler(&Toption::min_stop_durTbChange);
    bout_stop.onChange = Handler(&Toption::bout_stopChange);
    min_peak_freq.onChange = Handler(&Toption::min_peak_freqChange);
    Entropy_threshold.onChange = Handler(&Toption::Entropy_thresholdChange);
    noise_detect.onClick = Handler(&Toption::noise_detectClick);
    Noise_ratio.onChange = Handler(&Toption::Noise_ratioChange);
    fine_segmentation.onClick = Handler(&Toption::fine_segmentationClick);
    HP_small.onChange = Handler(&Toption::HP_smallChange);
    HP_big.onChange = Handler(&Toption::HP_bigChange);

    SyllMinDurTb.onChange = Handler(&Toption::SyllMinDurTbChange);
    BoutMinDurTB.onChange = Handler(&Toption::BoutMinDurTBChange);
    min_syllables.onChange = Handler(&Toption::min_syllablesChange);
    problems_track.onChange = Handler(&Toption::problems_trackChange);

    pitchWTB.onChange = Handler(&Toption::pitchWTBChange);
    FMWTB.onChange = Handler(&Toption::FMWTBChange);
    entropyWTB.onChange = Handler(&Toption::entropyWTBChange);
    goodnessWTB.onChange = Handler(&Toption::goodnessWTBChange);
    AMWTB.onChange = Handler(&Toption::AMWTBChange);
    TimeWarpTB.onChange = Handler(&Toption::TimeWarpTBChange);

    allow_overwrite.onClick = Handler(&Toption::allow_overwriteClick);
    boost_amp.onClick = Handler(&Toption::boost_ampClick);
    age_or_day.onClick = Handler(&Toption::age_or_dayClick);
}

void Toption::TakeSavedPositions()
{
    // Without a database nothing is read, and the starting positions stay.
    if (!DataForm)
        return;
    // The handlers do not run: nothing is written back, the constructor derives the members.
    const struct {
        const char* key;
        OptTrackBar Toption::*bar;
    } saved[] = {
        {"FFT_window", &Toption::data_window},
        {"advance_window", &Toption::advance},
        {"frequency_range", &Toption::frequency_range},
    };
    for (const auto& s : saved) {
        // No row or no whole number: the starting position stays; the windows that read the
        // row say so when they open.
        try {
            bool whole = false;
            const int position =
                DataForm->ReadSettingText(1, QLatin1String(s.key)).trimmed().toInt(&whole);
            if (whole) {
                OptTrackBar& bar = this->*s.bar;
                // The handler is taken out while the position is set, so no handler runs, nothing
                // is saved back and no taper is rebuilt. It is put back afterwards. setPosition
                // still clamps the saved value to the slider's range.
                const std::function<void()> handler = std::exchange(bar.onChange, nullptr);
                bar.setPosition(position);
                bar.onChange = handler;
            }
        } catch (const std::exception&) {
        }
    }
}

void Toption::FollowControls()
{
    // The frame spacing and the frequency factor first: labels below are shown with them.
    FollowAdvance();
    // The Follow functions are used rather than the Change handlers, so deriving the members saves
    // no settings rows and rebuilds no tapers.
    FollowDataWindow();
    spectrum_rangeTbChange();
    // This also reruns the four frequency-label handlers with the new frequency_factor.
    FollowFrequencyRange();

    amp_baseTbChange();
    pitch_averagingClick();
    pitch_methodClick();
    harmonic_pitchChange();
    goodness_thresh_TBChange();
    entropy_threshold_TBChange();
    minfr_tbChange();
    state_transition_TBChange();
    calc_continuityClick();
    s_min_fr_tbChange();
    s_max_fr_tbChange();

    // These labels multiply by advanceTb, which FollowAdvance set at the start.
    min_syllable_durTbChange();
    min_stop_durTbChange();
    bout_stopChange();
    min_peak_freqChange();
    Entropy_thresholdChange();
    noise_detectClick();
    Noise_ratioChange();
    fine_segmentationClick();
    HP_smallChange();
    HP_bigChange();

    SyllMinDurTbChange();
    BoutMinDurTBChange();
    min_syllablesChange();
    problems_trackChange();

    pitchWTBChange();
    FMWTBChange();
    entropyWTBChange();
    goodnessWTBChange();
    AMWTBChange();
    TimeWarpTBChange();

    allow_overwriteClick();
    boost_ampClick();
    age_or_dayClick();
}

// ---------------------------------------------------------------- the snapshot of a run

RunParameters Toption::Snapshot() const
{
    // Most fields come from derived members. The contour, DAS and slave-band fields are taken from
    // slider positions instead.
    RunParameters p;
    p.FFT_window = FFT_window;
    p.advance_window = advance_window;

    p.spectrum_range = spectrum_range;
    p.min_freq_bin = min_freq_bin;
    p.max_freq_bin = max_freq_bin;
    p.freq_range_high = freq_range_high;
    p.freq_range_low = freq_range_low;
    p.boost_amplitude = boost_amplitude;
    p.amplitude_baseline = amplitude_baseline;
    p.noise_detect_on = noise_detect_on;
    p.min_peak_bin = min_peak_bin;
    p.noise_ratio_thresh = noise_ratio_thresh;

    p.pitch_cepstrum = pitch_cepstrum;
    p.pitch_mean_frequency = pitch_mean_frequency;
    p.pitch_dynamic = pitch_dynamic;
    p.upper_pitch_bin = upper_pitch_bin;
    p.lower_pitch_bin = lower_pitch_bin;
    p.goodness_pitch_thresh = goodness_pitch_thresh;
    p.entropy_pitch_thresh = entropy_pitch_thresh;
    p.harmonic_pitch_thresh = harmonic_pitch_thresh;
    p.yin_min_freq = yin_min_freq;

    p.pitchOpLb = pitchOpLb;
    p.PitchDVLB = PitchDVLB;
    p.FMOpLb = FMOpLb;
    p.FMDVLB = FMDVLB;
    p.EntropyOpLb = EntropyOpLb;
    p.EntropyDVLB = EntropyDVLB;
    p.PgoodOpLb = PgoodOpLb;
    p.PgoodDVLB = PgoodDVLB;
    p.AMOpLb = AMOpLb;
    p.AMDVLB = AMDVLB;

    p.continuity_on = continuity_on;
    p.contour_thresh = contour_thresh.position();
    p.contour_bias = contour_biasTB.position();
    p.das_mismatches = missmatchesTb.position();
    p.state_transition_Num = state_transition_Num;

    p.slave_band_from = s_min_fr_tb.position();
    p.slave_band_to = s_max_fr_tb.position();
    // slave_output_type is copied element by element into the snapshot's array.
    std::copy(std::begin(slave_output_type), std::end(slave_output_type),
              std::begin(p.slave_output_type));

    SegmentationParameters& s = p.segmentation;
    s.set = seg_active;
    s.frequency_range_hz = frequency_range_hz;
    s.min_stop_dur = min_stop_dur;
    s.min_syllable_dur = min_syllable_dur;
    s.bout_stop_frames = bout_stop_frames;
    s.simple_pitch_averaging = simple_pitch_averaging;
    s.min_syllables_per_file = min_syllables_per_file;
    s.syllable_duration_save = syllable_duration_save;
    s.bout_duration_save = bout_duration_save;
    s.accept_all_files = accept_all_files;

    p.image.display_rows = display_rows;
    p.image.display_row_step = display_row_step;
    p.image.save_memory = save_memory;
    p.image.show_feature_curve = show_feature_curve;

    RecordingStamp& r = p.recording;
    r.bird_ID = bird_ID;
    r.serial_number = serial_number;
    r.day_is_age = day_is_age;
    r.bird_age = bird_age;
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.minute = minute;
    r.second = second;

    p.slow_execution_ms = slow_execution_ms;
    return p;
}

// ---------------------------------------------------------------- thresholds

float Toption::SliderToThreshold(unsigned feature, float x, int range)
{
    // Forwards to SegmentationSet::SliderToThreshold.
    return SegmentationSet::SliderToThreshold(feature, x, range);
}

// ---------------------------------------------------------------- settings rows

void Toption::WriteSettingRows(const QString& key, int value, std::initializer_list<int> rows)
{
    // Without a database nothing is saved and nothing is told.
    if (!DataForm)
        return;
    QStringList failed;
    QString reason;
    platform::db::DbError cause{QString()};
    // Every row is tried, even after one fails. The message then names all the failed rows, as in
    // "FFT_window = 512 is in effect, but it could not be saved in settings row 1, 2: …", but
    // gives only the last reason.
    for (int row : rows) {
        try {
            DataForm->WriteSettingValue(row, key, QString::number(value));
        } catch (const platform::db::DbError& e) {
            failed << QString::number(row);
            reason = e.message();
            // cause keeps the last DbError. A row that failed with another kind of exception
            // changes only the reason.
            cause = e;
        } catch (const std::exception& e) {
            failed << QString::number(row);
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    if (!failed.isEmpty()) {
        platform::db::DbError failure(
            QStringLiteral("%1 = %2 is in effect, but it could not be saved in settings row %3: %4")
                .arg(key)
                .arg(value)
                .arg(failed.join(QStringLiteral(", ")))
                .arg(reason));
        // A dead connection is told of once in an action. The handler runs whether the user or
        // the program moved the slider: the refusal is told here, never thrown out of it.
        failure.tellWith(cause);
        TDataForm::TellRefused(failure);
    }
}

// ---------------------------------------------------------------- tab "frequency analysis"

void Toption::FollowAdvance()
{
    const int pos = advance.position();
    // advance_window is the raw position. advanceTb is the frame spacing in ms that
    // frame_clock::SpacingMs gives for that position and the sampling rate.
    advance_window = static_cast<float>(pos);
    advanceTb = frame_clock::SpacingMs(pos, sampling_rate);
}

void Toption::advanceChange()
{
    FollowAdvance();
    // The new advance is saved to settings rows 1 and 2. FollowAdvance alone, as used at
    // construction, saves nothing.
    WriteSettingRows(QStringLiteral("advance_window"), advance.position(), {1, 2});
}

void Toption::FollowDataWindow()
{
    const int pos = data_window.position();
    // windowTB is the window length in ms at 44.1 samples per ms: 512 gives about 11.6.
    windowTB = pos / 44.1;
    FFT_window = pos;
}

void Toption::data_windowChange()
{
    FollowDataWindow();
    // A new data window invalidates the tapers. The flag is raised, the table is rebuilt for the
    // new FFT_window and the hook runs, all before the value is saved.
    tapers_changed = true;
    BuildTaperTable(FFT_window);
    if (taperBuilder)
        taperBuilder();
    WriteSettingRows(QStringLiteral("FFT_window"), FFT_window, {1, 2});
}

void Toption::spectrum_rangeTbChange()
{
    // The label counts 86 Hz a step: each step is two spectral bins of 43 Hz, and the engine
    // analyses the bins below what the label shows.
    const int pos = spectrum_rangeTb.position();
    // For example, position 10 gives a spectrum_range of 20 bins and a label of 860 Hz.
    spectrum_range = 2 * pos;
    spectrum_rangeN = pos * 86.0;
}

void Toption::frequency_rangeChange()
{
    FollowFrequencyRange();
    // This is saved only to row 1, whereas advance and FFT_window go to rows 1 and 2.
    WriteSettingRows(QStringLiteral("frequency_range"), frequency_range.position(), {1});
}

void Toption::FollowFrequencyRange()
{
    const int pos = frequency_range.position();
    // d is 2^(4 − pos): position 2 gives d = 4, so at 44100 Hz frequency_range_val is 11025;
    // position 3 gives d = 2 and 22050.
    const int d = static_cast<int>(std::pow(2.0, 4 - pos));
    frequency_range_val = static_cast<double>(sampling_rate) / d;
    frequency_range_hz = static_cast<float>(frequency_range_val);
    // Only positions 1 to 3 set the factor and the band flags: 0.5 with the low flag, 1 with
    // neither flag, and 2 with the high flag. Any other position leaves all three as they were.
    switch (pos) {
        case 1:
            frequency_factor = 0.5f;
            freq_range_low = true;
            freq_range_high = false;
            break;
        case 2:
            frequency_factor = 1.0f;
            freq_range_low = false;
            freq_range_high = false;
            break;
        case 3:
            frequency_factor = 2.0f;
            freq_range_low = false;
            freq_range_high = true;
            break;
        default:
            break;
    }
    // The frequency labels are scaled by frequency_factor, so they are refreshed after it is set.
    RefreshFrequencyLabels();
}

void Toption::RefreshFrequencyLabels()
{
    min_freqChange();
    max_freqChange();
    upper_cepstChange();
    lower_cepstChange();
}

void Toption::UseCepstralPitch()
{
    // YIN (index 3) is switched to cepstrum. Since the index changes, setItemIndex runs
    // pitch_methodClick through its bound handler.
    if (pitch_method.itemIndex() == 3)
        pitch_method.setItemIndex(0);
}

// ---------------------------------------------------------------- tab "feature calculation"

void Toption::min_freqChange()
{
    const int pos = min_freq.position();
    min_freq_bin = static_cast<float>(pos);
    // Each step is a 43 Hz bin: position 20 gives 860 Hz at factor 1 and 1720 Hz at factor 2.
    min_freq_Tb = pos * 43.0 * frequency_factor;
}

void Toption::max_freqChange()
{
    const int pos = max_freq.position();
    max_freq_bin = static_cast<float>(pos);
    max_freq_Tb = pos * 43.0 * frequency_factor;
}

void Toption::amp_baseTbChange()
{
    amp_base = amp_baseTb.position();
    amplitude_baseline = static_cast<int>(amp_base);
}

void Toption::pitch_averagingClick()
{
    // Index 0 means simple averaging; any other index, including -1, means it is off.
    simple_pitch_averaging = pitch_averaging.itemIndex() == 0;
}

void Toption::pitch_methodClick()
{
    // pitch_cepstrum stays true for the cepstrum, mean-frequency and dynamic methods; only YIN
    // turns it off. Index -1 leaves every flag and panel as it was.
    switch (pitch_method.itemIndex()) {
        case 0:  // cepstrum
            dynamic_pitch.visible = false;
            cepst_bounds.visible = true;
            pitch_mean_frequency = false;
            pitch_dynamic = false;
            pitch_cepstrum = true;
            break;
        case 1:  // mean frequency
            dynamic_pitch.visible = false;
            cepst_bounds.visible = false;
            pitch_mean_frequency = true;
            pitch_dynamic = false;
            pitch_cepstrum = true;
            break;
        case 2:  // dynamic alternation
            dynamic_pitch.visible = true;
            cepst_bounds.visible = true;
            pitch_mean_frequency = false;
            pitch_dynamic = true;
            pitch_cepstrum = true;
            break;
        case 3:  // fundamental frequency (YIN)
            dynamic_pitch.visible = false;
            cepst_bounds.visible = false;
            pitch_mean_frequency = false;
            pitch_dynamic = false;
            pitch_cepstrum = false;
            break;
        default:
            break;
    }
}

void Toption::harmonic_pitchChange()
{
    const int pos = harmonic_pitch.position();
    // The threshold is the position × 86 without scaling, while the label threshB is scaled by
    // frequency_factor: position 10 gives 860, and at factor 2 the label shows 1720.
    harmonic_pitch_thresh = static_cast<float>(pos * 86);
    harmonic_pitch_threshB = pos * 86.0 * frequency_factor;
}

void Toption::goodness_thresh_TBChange()
{
    goodness_pitch_thresh = static_cast<float>(goodness_thresh_TB.position());
    // Both the float used by the run and the label keep the raw position.
    goodness_thresh = goodness_thresh_TB.position();
}

void Toption::entropy_threshold_TBChange()
{
    // 0.1 per step, negated: position 30 gives -3.0.
    entropy_pitch_thresh = static_cast<float>(entropy_threshold_TB.position() * -0.1);
    Entropy_thresh = entropy_pitch_thresh;
}

void Toption::upper_cepstChange()
{
    const int pos = upper_cepst.position();
    // The label turns a cepstral bin into a frequency: at factor 1, position 64 gives 86 × 256 /
    // 64 = 344.
    upper_cepstN = frequency_factor * 86.0 * 256.0 / pos;
    upper_pitch_bin = static_cast<float>(pos);
}

void Toption::lower_cepstChange()
{
    const int pos = lower_cepst.position();
    lower_cepstN = frequency_factor * 86.0 * 256.0 / pos;
    lower_pitch_bin = static_cast<float>(pos);
}

void Toption::minfr_tbChange()
{
    minfr = minfr_tb.position();
    // The same position is both the label and the YIN lower frequency limit.
    yin_min_freq = minfr_tb.position();
}

void Toption::state_transition_TBChange()
{
    // The DAS reads the label; before this handler the slider moved nothing.
    state_transition_Num = state_transition_TB.position() * 0.1;
}

void Toption::calc_continuityClick()
{
    continuity_on = calc_continuity.checked();
}

// ---------------------------------------------------------------- tab "slave features"

void Toption::s_min_fr_tbChange()
{
    // 43 Hz per step, not scaled by frequency_factor: position 100 gives 4300.
    s_min_fr = s_min_fr_tb.position() * 43.0;
}

void Toption::s_max_fr_tbChange()
{
    s_max_fr = s_max_fr_tb.position() * 43.0;
}

// ---------------------------------------------------------------- tab "Syllable detection"

void Toption::min_syllable_durTbChange()
{
    min_syllable_dur = min_syllable_durTb.position();
    // The duration in frames is turned into ms by advanceTb: at a spacing of 1.6 ms, 10 frames
    // give 16.
    min_syllable_durN = min_syllable_dur * advanceTb;
}

void Toption::min_stop_durTbChange()
{
    min_stop_dur = min_stop_durTb.position();
    min_stop_durN = min_stop_dur * advanceTb;
}

void Toption::bout_stopChange()
{
    bout_stop_frames = static_cast<float>(bout_stop.position());
    bout_Stop_N = bout_stop.position() * advanceTb;
}

void Toption::min_peak_freqChange()
{
    const int pos = min_peak_freq.position();
    // This is integer division: 200 gives 2 and 85 gives 0. min_peak keeps the full position,
    // scaled by frequency_factor.
    min_peak_bin = static_cast<float>(pos / 86);  // integer division, toward zero
    min_peak = pos * static_cast<double>(frequency_factor);
}

void Toption::Entropy_thresholdChange()
{
    // 0.02 per step, negated: position 50 gives -1.0.
    entropy_detect_thresh = static_cast<float>(Entropy_threshold.position() * -0.02);
    enttreshL = entropy_detect_thresh;
}

void Toption::noise_detectClick()
{
    // Index 0 turns detection off; any other index, including -1, turns it on.
    noise_detect_on = noise_detect.itemIndex() != 0;
}

void Toption::Noise_ratioChange()
{
    // 0.01 per step: position 150 gives 1.5.
    noise_ratio_thresh = static_cast<float>(Noise_ratio.position() * 0.01);
}

void Toption::fine_segmentationClick()
{
    // The checkbox only shows or hides the fine-segmentation panel; no segmentation value changes
    // here.
    segmentation_pannel.visible = fine_segmentation.checked();
}

void Toption::HP_smallChange()
{
    hp_small_num = HP_small.position();
}

void Toption::HP_bigChange()
{
    hp_big_num = HP_big.position();
}

// ---------------------------------------------------------------- tab "Vocalization detection"

void Toption::SyllMinDurTbChange()
{
    // 1.4 per step: position 10 gives 14.
    syllable_duration_save = static_cast<float>(SyllMinDurTb.position() * 1.4);
    SyllDurLow = syllable_duration_save;
}

void Toption::BoutMinDurTBChange()
{
    bout_duration_save = static_cast<float>(BoutMinDurTB.position() * 1.4);
    BoutDurLow = bout_duration_save;
}

void Toption::min_syllablesChange()
{
    min_syllables_per_file = static_cast<float>(min_syllables.position());
    mean_syllable_num = min_syllables.position();
}

void Toption::problems_trackChange()
{
    problems_num = problems_track.position();
    // The same position goes to both the label and the run's halt count.
    problems_before_halt = static_cast<int>(problems_num);
}

// ---------------------------------------------------------------- tab "similarity score options"

void Toption::pitchWTBChange()
{
    // The weights are 0.1 per step, so position 10 gives 1.0. The time warp below is 0.01 per
    // step.
    pitchWLb = pitchWTB.position() * 0.1;
}
void Toption::FMWTBChange()
{
    FMWLB = FMWTB.position() * 0.1;
}
void Toption::entropyWTBChange()
{
    entropyWLB = entropyWTB.position() * 0.1;
}
void Toption::goodnessWTBChange()
{
    goodnessWLB = goodnessWTB.position() * 0.1;
}
void Toption::AMWTBChange()
{
    AMWLB = AMWTB.position() * 0.1;
}
void Toption::TimeWarpTBChange()
{
    TimeWarpLB = TimeWarpTB.position() * 0.01;
}

// ---------------------------------------------------------------- tab "Input && output settings"

void Toption::allow_overwriteClick()
{
    // The flag is inverted: a checked box allows overwriting, so no_overwrite is false.
    no_overwrite = !allow_overwrite.checked();
}

void Toption::boost_ampClick()
{
    boost_amplitude = boost_amp.checked();
}

void Toption::age_or_dayClick()
{
    // Index 0 means the day field holds the bird's age; any other index, including -1, means it
    // does not.
    day_is_age = age_or_day.itemIndex() == 0;
}

void Toption::testClick()
{
    // A folder that maps to no place here is named in the warning and never made.
    auto test = [](const QString& folder, const QString& warning) {
        const QString real = platform::mapPath(folder);
        // A folder that exists and maps to a local path returns at once, without ensureFolder
        // being called.
        if (QDir(real).exists() && platform::mapsToLocalPath(folder))
            return;
        if (platform::ensureFolder(real))
            return;
        // The unmapped-path text is added to the warning only when the folder does not map to a
        // local path.
        ui::messageBox(platform::mapsToLocalPath(folder)
                           ? warning
                           : warning + QStringLiteral("\n\n") + platform::unmappedPathText(folder),
                       QStringLiteral("Options and Settings"), ui::btnOk, ui::Icon::Warning);
    };
    test(in_sound, QStringLiteral("input sound folder cannot be created: please go to 'input "
                                  "setting' change folder names and click 'test'"));
    test(out_sound, QStringLiteral("output sound folder cannot be created: please go to 'input "
                                   "setting' change folder names and click 'test'"));
    output_folder_sound[0] = QStringLiteral("c:\\BRX\\sounds\\");
}
