#pragma once
// Toption, the program-wide parameter block (global `option`). The windows read and write its
// members directly and write a sound file's context into it before each analysis; a run of the
// engine takes what it needs from it once, as a RunParameters value (Snapshot), and never reads
// or writes the block itself.
//
// The block also keeps the state of every control of the Options window (track bars, radio
// groups, check boxes, numeric labels) and the handlers of those controls. Setting a control
// from code runs its handler, as a user's move does; the Options window is only a view over
// these models. Every member that a control stands for holds what that control shows, from the
// block's construction on: the constructor derives them from the controls' positions as their
// handlers do, so no window has to move a control first for its analysis to use the values the
// Options window shows. A window whose own control stands for a member moves the Options control
// (its handler derives the member), never the member alone.
#include "processing/optcontrols.h"
#include "engine/run_parameters.h"
#include "engine/segmentationset.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>

namespace platform::db {
class Table;
}
class SegmentationPanel;

class Toption : public QObject {
    Q_OBJECT
public:
    // Sets the defaults and derives every member a control stands for from that control (no
    // settings row is written). With the gateway in place (global DataForm), the data window,
    // advance and frequency range start where settings row 1 saved them (the batch and
    // exploration windows load them from there too), and the feature-scale table is created
    // when it is missing and opened; then runs the folder test and has the tapers built for the
    // data window.
    explicit Toption(QObject* parent = nullptr);
    ~Toption() override;
    Toption(const Toption&) = delete;
    Toption& operator=(const Toption&) = delete;

    // The block rebuilds the program's tapers for FFT_window at construction and whenever the
    // data window changes; this observer, when set, runs after each rebuild.
    static std::function<void()> taperBuilder;

    // ================================================================= data members
    QString serial_text;
    float frequency_factor = 1.0f;
    int FFT_window = 409;
    int display_row_step = 1;
    int amplitude_baseline = 70;
    // The window that set up the block last: 0 exploration, 1 live, 2 batch window. Segmentation
    // panels do not read it: each serves the owner it was made with.
    int segmentation_context = 0;
    int ms_of_day = 0;
    int channel_index = 0;
    bool pitch_dynamic = true;
    bool pitch_mean_frequency = false;
    double serial_number = 0.0;
    SegmentationSet seg_active;
    SegmentationSet seg_sound1;
    SegmentationSet seg_sound2;
    // The members below that a control stands for start as their controls show them (the
    // constructor derives them again from the controls).
    float harmonic_pitch_thresh = 21 * 86.0f;
    float syllable_duration_save = 420.0f;
    float bout_duration_save = 420.0f;
    float bout_stop_frames = 71.0f;
    float entropy_detect_thresh = -4.0f;
    float file_syllable_count = 0.0f;
    float min_syllables_per_file = 1.0f;
    float min_peak_bin = 5.0f;
    float min_freq_bin = 20.0f;
    float advance_window = 44.0f;
    float max_freq_bin = 200.0f;
    float upper_pitch_bin = 3.0f;
    // The rate the Options window's labels are shown for (advanceTb, windowTB,
    // frequency_range_val) and its bin width. No run changes them: the rate and bin width of a
    // run belong to the engine that made it (CKX_FeatureCalc::sampling_rate, bin_width).
    float bin_width = 43.0f;
    float sampling_rate = 44100.0f;
    float lower_pitch_bin = 49.0f;
    float goodness_pitch_thresh = 100.0f;
    float entropy_pitch_thresh = -2.0f;
    float noise_ratio_thresh = 0.5f;
    // The top of the frequency range shown, in Hz: the Options window's frequency_range_val,
    // or the range label of the window that analyses (by its sound's rate).
    float frequency_range_hz = 44100.0f / 4;
    bool show_feature_curve = false;
    bool pitch_cepstrum = true;
    int page_start1 = 0, page_start2 = 0;
    int page_pos1 = 0, page_pos2 = 0;
    int frame_count1 = 0, frame_count2 = 0;
    int yin_min_freq = 300;
    bool pagination1 = false, pagination2 = false;
    bool opening_sound1 = false;
    int spectrum_range = 260;  // bins of 43 Hz: twice the position of spectrum_rangeTb
    int min_syllable_dur = 5;
    int min_stop_dur = 3;
    int live_channel = 0;
    int slave_output_type[10] = {};
    int problems_before_halt = 10;
    int frames_saved = 0;
    int bird_age = 0;
    double file_datetime = 0.0;  // days since 30 December 1899, the fraction is the time of day
    QString syllable_table;
    QString sound_file[11];
    QString output_folder_sound[12];
    QString error_code_text;
    QString output_error_text;
    QString undeleted_file;
    QString raw_features_table = QStringLiteral("raw_features_default");
    QString bird_ID;
    int display_rows = 256;
    int slow_execution_ms = 0;
    int year = 2005, month = 0, day = 0, minute = 0, hour = 0, second = 0, millisecond = 0;
    int syllable_tally[9][6] = {};
    bool continuity_on = true;
    bool save_raw_features = true;
    bool save_syllables = true;
    bool delete_rejected = false;
    bool return_to_launcher = true;
    bool simple_pitch_averaging = false;
    bool no_overwrite = false;
    bool move_sound_files = true;
    bool keep_file_names = true;
    bool stop_processing = false;
    bool save_memory = false;
    bool alloc_frame_buffers = false;
    bool tapers_changed = false;
    bool delete_pending = false;
    bool boost_amplitude = false;
    bool noise_detect_on = false;
    bool accept_all_files = false;
    bool slave_columns = false;
    bool cluster_from_explore = false;
    bool day_is_age = false;
    bool freq_range_high = false;
    bool freq_range_low = false;
    bool fine_segmentation_on = false;
    bool open_sound_warning = true;
    // The Similarity page's interval-size warning was given: it comes once per run of the
    // program, whichever exploration window moves the slider first.
    bool interval_warning_given = false;
    // Written by the exploration window's detection choice; nothing computes with them.
    bool detect_both = false;
    bool detect_either = false;

    // ================================================================= controls
    // ---- tab "frequency analysis"
    OptTrackBar advance{10, 1000, 44};
    OptTrackBar data_window{20, 1023, 409};
    OptTrackBar spectrum_rangeTb{10, 256, 130};
    OptTrackBar frequency_range{1, 3, 2};
    OptTrackBar contour_biasTB{1, 200, 10};
    OptTrackBar contour_thresh{-100, 100, 12};
    double advanceTb = 1.0;  // ms per frame at sampling_rate (the real mean frame spacing)
    double windowTB = 409 / 44.1;
    double spectrum_rangeN = 130 * 86;
    double frequency_range_val = 44100.0 / 4;

    // ---- tab "feature calculation"
    OptTrackBar min_freq{1, 200, 20};
    OptTrackBar max_freq{1, 400, 200};
    OptTrackBar amp_baseTb{1, 100, 70};
    OptRadioGroup pitch_averaging{{QStringLiteral("simple pitch averaging"),
                                   QStringLiteral("adjust pitch by its goodness  ")},
                                  1};
    OptRadioGroup pitch_method{
        {QStringLiteral("Cepstrum (pitch=peak spectrum of log spectrum)"),
         QStringLiteral("Mean Frequency"),
         QStringLiteral("Dynanic alternation between Cepstrum and Mean Frequency"),
         QStringLiteral("Fundamental frequency (yinacf algorithm)")},
        2};
    OptPanel dynamic_pitch{true};
    OptPanel cepst_bounds{true};
    OptTrackBar harmonic_pitch{1, 100, 21};
    OptTrackBar goodness_thresh_TB{20, 400, 100};
    OptTrackBar entropy_threshold_TB{1, 60, 20};
    OptTrackBar upper_cepst{1, 100, 3};
    OptTrackBar lower_cepst{1, 100, 49};
    OptTrackBar minfr_tb{100, 1000, 300};
    OptTrackBar state_transition_TB{0, 100, 25};
    OptTrackBar missmatchesTb{1, 20, 10};
    OptCheckBox calc_continuity{true};
    double min_freq_Tb = 20 * 43;
    double max_freq_Tb = 200 * 43;
    double amp_base = 70;
    double harmonic_pitch_threshB = 21 * 86;
    double goodness_thresh = 100;
    double Entropy_thresh = -2.0;
    double upper_cepstN = 86.0 * 256 / 3;
    double lower_cepstN = 86.0 * 256 / 49;
    double minfr = 300;
    double state_transition_Num = 2.5;  // the DAS state-transition threshold

    // ---- tab "slave features calculations"
    OptTrackBar s_min_fr_tb{1, 200, 10};
    OptTrackBar s_max_fr_tb{1, 200, 59};
    double s_min_fr = 10 * 43;
    double s_max_fr = 59 * 43;

    // ---- tab "Feature normalization": the current feature scale lives in these labels
    OptTrackBar pitchTB{1, 10000, 6534};
    OptTrackBar PitchDVTB{1, 10000, 687};
    OptTrackBar FMTB{1, 10000, 4410};
    OptTrackBar FMDVTB{1, 10000, 2260};
    OptTrackBar EntropyTB{1, 10000, 1810};
    OptTrackBar EntropyDVTB{1, 10000, 937};
    OptTrackBar PgoodTB{1, 10000, 5386};
    OptTrackBar PgoodDVTB{1, 10000, 540};
    OptTrackBar AMTB{-100, 100, 1};
    OptTrackBar AMDVTB{1, 300, 127};
    OptTrackBar TrackBar2{100, 15000, 1638};
    OptTrackBar TrackBar3{1, 16000, 1000};
    OptTrackBar TrackBar4{1, 900, 383};
    OptTrackBar TrackBar5{1, 450, 126};
    OptTrackBar TrackBar6{1, 1000, 250};
    OptTrackBar TrackBar7{1, 400, 84};
    OptTrackBar TrackBar8{1, 20000, 700};
    OptTrackBar TrackBar9{1, 10000, 100};
    OptTrackBar TrackBar1{1, 5000, 1820};
    OptTrackBar TrackBar10{1, 6000, 1440};
    OptTrackBar TrackBar11{1, 5000, 5000};
    OptTrackBar TrackBar12{1, 5000, 5000};
    OptTrackBar TrackBar14{1, 3000, 487};
    OptTrackBar TrackBar13{1, 3000, 46};
    OptTrackBar ContTB{1, 1000, 278};
    OptTrackBar ContDVTB{1, 1000, 131};
    OptTrackBar TrackBar15{1, 1000, 966};
    OptTrackBar TrackBar16{1, 1000, 60};
    OptTrackBar TrackBar17{1, 1000, 998};
    OptTrackBar TrackBar18{1, 4500, 903};
    OptTrackBar TrackBar20{1, 1000, 127};
    OptTrackBar TrackBar19{1, 4000, 967};
    OptTrackBar TrackBar21{0, 500, 50};
    OptTrackBar TrackBar22{1, 500, 50};
    OptTrackBar cont_t_medianTb{1, 2000, 400};
    OptTrackBar cont_t_madTb{1, 3000, 400};
    OptTrackBar cont_f_medianTb{1, 2000, 400};
    OptTrackBar cont_f_madTb{1, 2000, 400};
    OptTrackBar TrackBar27{1, 20000, 700};
    OptTrackBar TrackBar28{1, 10000, 100};
    OptTrackBar TrackBar23{0, 500, 50};
    OptTrackBar TrackBar24{1, 500, 50};
    // per-frame medians and deviations (log pitch, FM, Wiener entropy, log goodness, AM)
    double pitchOpLb = 6.5338, PitchDVLB = 0.6873;
    double FMOpLb = 44.1, FMDVLB = 22.6;
    double EntropyOpLb = -1.81, EntropyDVLB = 0.937;
    double PgoodOpLb = 5.3859, PgoodDVLB = 0.5396;
    double AMOpLb = 0, AMDVLB = 0.127;
    // per-syllable medians and deviations
    double medianPitch = 1185, deviationPitch = 840.663;
    double medianFM = 41.2, deviationFM = 10.0941;
    double medianEntropy = -2.23, deviationEntropy = 0.7884;
    double medianPeakFr = 3799, deviationPeakFr = 1001;
    double medianPgood = 264.2, deviationPgood = 190.8184;
    double medianVarPitch = 1471000, deviationVarPitch = 1766924;
    double medianVarEnt = 0.34, deviationVarEnt = 0.3976;
    double medianVarFM = 535, deviationVarFM = 140.5581;
    double medianVarPeakFr = 665000, deviationVarPeakFr = 808350;
    double medianVarPGood = 25100, deviationVarPGood = 75795;
    double medianDuration = 74, deviationDuration = 52.4;
    double medianStop = 50, deviationStop = 50;
    double cont_t_medianVal = 400, cont_t_madVal = 400;
    double cont_f_medianVal = 400, cont_f_madVal = 400;
    double median_slope = -0.2, slope_madVal = 0.2;
    double mean_amplitude = 40, deviation_amplitude = 7;

    // ---- tab "Syllable detection"
    OptTrackBar min_syllable_durTb{1, 100, 5};
    OptTrackBar min_stop_durTb{1, 100, 3};
    OptTrackBar bout_stop{10, 200, 71};
    OptTrackBar min_peak_freq{-100, 10000, 500};
    OptTrackBar Entropy_threshold{0, 500, 200};
    OptTrackBar Amplitude_thresh{0, 100, 24};
    OptTrackBar Noise_ratio{0, 100, 50};
    OptRadioGroup noise_detect{{QStringLiteral("Off"), QStringLiteral("On")}, 0};
    OptRadioGroup sound_detection_terms{
        {QStringLiteral("animal sound must exceeds both entropy and derive power thresholds"),
         QStringLiteral("animal sound must exceeds either entropy or derive power threshold")},
        1};
    OptTrackBar sldrBrightness{1, 15000, 7000};
    OptCheckBox fine_segmentation{false};  // toggle button
    OptPanel segmentation_pannel{false};
    OptTrackBar HP_small{1, 100, 50};
    OptTrackBar HP_big{200, 900, 500};
    double min_syllable_durN = 5;
    double min_stop_durN = 3;
    double bout_Stop_N = 71;
    double min_peak = 500;
    double enttreshL = -4.0;
    double hp_small_num = 50;
    double hp_big_num = 500;

    // ---- tab "Vocalization detection"
    OptTrackBar SyllMinDurTb{0, 3000, 300};
    OptTrackBar BoutMinDurTB{0, 3000, 300};
    OptTrackBar min_syllables{1, 10, 1};
    OptTrackBar problems_track{0, 30, 10};
    double SyllDurLow = 420;
    double BoutDurLow = 420;
    double mean_syllable_num = 1;
    double problems_num = 10;

    // ---- tab "similarity score options"
    OptTrackBar pitchWTB{0, 10, 10};
    OptTrackBar FMWTB{0, 10, 10};
    OptTrackBar entropyWTB{0, 10, 10};
    OptTrackBar goodnessWTB{0, 10, 10};
    OptTrackBar AMWTB{0, 10, 10};
    OptTrackBar TimeWarpTB{0, 50, 5};
    double pitchWLb = 1.0, FMWLB = 1.0, entropyWLB = 1.0, goodnessWLB = 1.0, AMWLB = 1.0;
    double TimeWarpLB = 0.05;
    OptCheckBox pitchWCb{true};
    OptCheckBox FMWCB{true};
    OptCheckBox entropyWCB{true};
    OptCheckBox goodnessWCB{true};
    OptCheckBox AMWCB{true};

    // ---- tab "Input && output settings"
    QString in_sound = QStringLiteral("c:\\BRX\\sounds\\");
    QString out_sound = QStringLiteral("c:\\BRX\\sounds\\");
    OptCheckBox allow_overwrite{true};
    OptCheckBox boost_amp{false};
    OptRadioGroup channel{{QStringLiteral("use left channel"), QStringLiteral("use right channel"),
                           QStringLiteral("use the channel with stronger sound")},
                          0};
    OptRadioGroup age_or_day{{QStringLiteral("day=age"), QStringLiteral("day=day of month")}, 1};
    OptRadioGroup format{
        {QStringLiteral("I do not care about time stamp (index by file order)"),
         QStringLiteral("I would like BRX2 to extract time stamp from the file age (when data "
                        "were first saved to file)"),
         QStringLiteral("I would like BRX2 to extract time stamp from the file names (best for "
                        "files recorded by BRX2)")},
        2};

    // ---- feature scales (table `feature_scale`, on the gateway's connection)
    // The current row is the current scale; null when there is no gateway.
    std::unique_ptr<platform::db::Table> scale;

    // ================================================================= operations
    // What a run of the engine needs, as the block holds it now.
    RunParameters Snapshot() const;

    // The threshold of a segmentation slider position x for feature 0..8 (any other index
    // counts as amplitude); range is the frequency range in whole Hz
    // (SegmentationSet::SliderToThreshold).
    static float SliderToThreshold(unsigned feature, float x, int range);

    // Sets file_datetime, year .. millisecond, ms_of_day, serial_text and serial_number of a
    // sound file from the clock, its age or its name, as `format` says. Throws
    // std::runtime_error, changing nothing, when the file's age is needed and cannot be read.
    void ExtractTimeStamp(const QString& path);
    // Whether the name of the sound file gives its recording time (the third `format` item
    // takes the time from the name then, else from the file's age).
    static bool NameGivesTime(const QString& path);
    // The serial_number ExtractTimeStamp gives the sound file with the `format` item `source`
    // (1 file age, 2 file name), as a file row stores it; none for the clock (0), which gives
    // another time at every run, and when the file's age cannot be read.
    static std::optional<double> RecordingSerial(const QString& path, int source);
    // 1..12 for "January".."December" (exact, with case), else 0; also sets `month`.
    int MonthNumber(const QString& name);
    // Day counts since 30 December 1899 with the time of day as fraction, and back.
    static double EncodeDateTime(const QDate& date, const QTime& time);
    static QDateTime DecodeDateTime(double value);
    // serial_text for a day count and the milliseconds since midnight: "39154.5" is 5 ms after
    // midnight of day 39154.
    static QString SerialText(qint64 day_count, int ms_of_day);

    // ---- feature scales
    void CreateFeatureScaleTable();
    // The 32 median and deviation columns of the current row of `scale` into their labels.
    void LoadFeatureScale();
    // Stores the current controls and labels as a new row named domain.
    void InsertFeatureScale(const QString& domain);
    // The spin button: down moves to the next row, up to the previous one; both load it.
    void CSpinButton1DownClick();
    void CSpinButton1UpClick();
    // "Save new scale": asks for a name and stores the scale under it.
    void newScaleClick();
    // The domain of the current row ("" without a row).
    QString CurrentScaleDomain() const;

    // ---- handlers (run when their control changes)
    void advanceChange();
    void data_windowChange();
    void spectrum_rangeTbChange();
    void frequency_rangeChange();
    void min_freqChange();
    void max_freqChange();
    void amp_baseTbChange();
    void pitch_averagingClick();
    void pitch_methodClick();
    void harmonic_pitchChange();
    void goodness_thresh_TBChange();
    void entropy_threshold_TBChange();
    void upper_cepstChange();
    void lower_cepstChange();
    void minfr_tbChange();
    void state_transition_TBChange();
    void calc_continuityClick();
    void s_min_fr_tbChange();
    void s_max_fr_tbChange();
    void min_syllable_durTbChange();
    void min_stop_durTbChange();
    void bout_stopChange();
    void min_peak_freqChange();
    void Entropy_thresholdChange();
    void noise_detectClick();
    void Noise_ratioChange();
    void fine_segmentationClick();
    void HP_smallChange();
    void HP_bigChange();
    void SyllMinDurTbChange();
    void BoutMinDurTBChange();
    void min_syllablesChange();
    void problems_trackChange();
    void pitchWTBChange();
    void FMWTBChange();
    void entropyWTBChange();
    void goodnessWTBChange();
    void AMWTBChange();
    void TimeWarpTBChange();
    void allow_overwriteClick();
    void boost_ampClick();
    void age_or_dayClick();
    // Folder test: creates the sound input and output folders when missing.
    void testClick();
    // min_freq, max_freq, upper_cepst and lower_cepst handlers, so that the Hz labels follow
    // frequency_factor.
    void RefreshFrequencyLabels();

    // For the windows whose analysis always takes a cepstral pitch (the batch and live windows,
    // the exploration window's "Pitch (cepst)"): the fundamental-frequency tracker chosen gives
    // way to the cepstrum, which the pitch-method choice then shows; any other method stays.
    void UseCepstralPitch();

    // Moves a segmentation panel's stop sliders: the minimum stop to the bout gap as the Options
    // window's `bout_stop` holds it (the two sliders have one range, and the panel's moves this
    // one; its handler runs), the bout end to show bout_duration_save, the criterion of the
    // Options window's `BoutMinDurTB`, as near as its range of 10 to 200 frames lets it (nothing
    // is written back, so a longer criterion stays in force and its number shows it).
    void MovePanelStops(SegmentationPanel& panel);

signals:
    // A control or a label changed (after its handler ran); the Options window re-shows.
    void controlsChanged();

private:
    void BindControls();
    // The data window, advance and frequency range the block saves in settings row 1, as the
    // positions of their sliders (their starting positions when the row cannot be read).
    void TakeSavedPositions();
    // Every member a control stands for, from that control's position, as the handlers derive
    // it; no settings row is written and the tapers are left to the caller.
    void FollowControls();
    // The parts of the frequency-analysis handlers that derive members and labels.
    void FollowAdvance();
    void FollowDataWindow();
    void FollowFrequencyRange();
    void BindScaleSlider(OptTrackBar& bar, double Toption::*label, double factor,
                         double offset = 0);
    // A control's handler: runs the member handler, then tells the window to re-show.
    std::function<void()> Handler(void (Toption::*handler)());
    // Writes one settings key into the given rows, trying every row; the new value stays in
    // effect in memory either way. The rows that could not be written are told in the error
    // box (TDataForm::TellRefused), not thrown.
    void WriteSettingRows(const QString& key, int value, std::initializer_list<int> rows);
    void OpenScaleQuietly();
};

// The program's one parameter block; made at start-up after the gateway.
extern Toption* option;
