// The parameter block without a database: defaults, thresholds, the controls' handlers.
#include "processing/option.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "support/block_controls.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A fixture that builds a fresh parameter block for each test with no database, after clearing the
// scripted dialog record, the data form pointer and the taper hook, so no test sees what an
// earlier one left behind.
class OptionBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::DialogScript::clear();
        DataForm = nullptr;
        // The hook is cleared before the block is made because the constructor runs it once (see
        // DataWindowRebuildsTheTapers), so a hook set by another test does not run here.
        Toption::taperBuilder = nullptr;
        block = std::make_unique<Toption>();
    }
    void TearDown() override
    {
        // The block is destroyed while the hook and dialog record still hold this test's state;
        // both are then reset for the next test.
        block.reset();
        Toption::taperBuilder = nullptr;
        ui::DialogScript::clear();
    }
    // Home folder the block's c:\BRX paths map to during a test, as the sounds, fine and blocked
    // folders show; declared before block, so it is built first.
    testdb::ScopedHome home;
    std::unique_ptr<Toption> block;
};

TEST_F(OptionBlock, MembersHoldWhatTheirControlsShowFromTheStart)
{
    const Toption& o = *block;
    // Every member a control stands for, as that control shows it, before any control moved.
    EXPECT_EQ(blockcontrols::OutOfStep(o), QStringList());
    // The values the analyses take at start-up.
    EXPECT_EQ(o.FFT_window, 409);
    // At frequency range position 2 the factor is 1; AdvanceAndFrequencyRange shows it halves to
    // 0.5 at position 1.
    EXPECT_FLOAT_EQ(o.frequency_factor, 1.0f);
    EXPECT_EQ(o.display_row_step, 1);
    EXPECT_EQ(o.amplitude_baseline, 70);
    // Dynamic alternation, as the exploration and batch windows show it; no window computes
    // the fundamental frequency unless it is chosen.
    EXPECT_EQ(o.pitch_method.itemIndex(), 2);
    EXPECT_TRUE(o.pitch_dynamic);
    EXPECT_FALSE(o.pitch_mean_frequency);
    EXPECT_TRUE(o.pitch_cepstrum);
    EXPECT_TRUE(o.dynamic_pitch.visible);
    EXPECT_TRUE(o.cepst_bounds.visible);
    EXPECT_FLOAT_EQ(o.harmonic_pitch_thresh, 1806.0f);
    EXPECT_FLOAT_EQ(o.syllable_duration_save, 420.0f);
    EXPECT_FLOAT_EQ(o.bout_duration_save, 420.0f);
    EXPECT_FLOAT_EQ(o.bout_stop_frames, 71.0f);
    EXPECT_FLOAT_EQ(o.entropy_detect_thresh, -4.0f);
    EXPECT_FLOAT_EQ(o.min_syllables_per_file, 1.0f);
    EXPECT_FLOAT_EQ(o.min_peak_bin, 5.0f);
    EXPECT_FLOAT_EQ(o.min_freq_bin, 20.0f);
    EXPECT_FLOAT_EQ(o.max_freq_bin, 200.0f);
    EXPECT_FLOAT_EQ(o.advance_window, 44.0f);
    EXPECT_FLOAT_EQ(o.upper_pitch_bin, 3.0f);
    EXPECT_FLOAT_EQ(o.lower_pitch_bin, 49.0f);
    EXPECT_FLOAT_EQ(o.bin_width, 43.0f);
    EXPECT_FLOAT_EQ(o.sampling_rate, 44100.0f);
    EXPECT_FLOAT_EQ(o.goodness_pitch_thresh, 100.0f);
    EXPECT_FLOAT_EQ(o.entropy_pitch_thresh, -2.0f);
    EXPECT_FLOAT_EQ(o.noise_ratio_thresh, 0.5f);
    // 11025 Hz matches frequency_range position 2, checked below; position 3 gives 22050 and
    // position 1 gives 5512.5.
    EXPECT_FLOAT_EQ(o.frequency_range_hz, 11025.0f);
    EXPECT_EQ(o.yin_min_freq, 300);
    EXPECT_EQ(o.spectrum_range, 260);
    EXPECT_EQ(o.min_syllable_dur, 5);
    // The shortest gap that ends a syllable stays what every analysis has taken; the slider
    // shows it.
    EXPECT_EQ(o.min_stop_dur, 3);
    EXPECT_EQ(o.min_stop_durTb.position(), 3);
    EXPECT_EQ(o.problems_before_halt, 10);
    EXPECT_EQ(o.display_rows, 256);
    EXPECT_EQ(o.year, 2005);
    EXPECT_EQ(o.month, 0);
    EXPECT_EQ(o.raw_features_table, "raw_features_default");
    for (int v : o.slave_output_type)
        EXPECT_EQ(v, 0);
    EXPECT_TRUE(o.continuity_on);
    EXPECT_TRUE(o.save_raw_features);
    EXPECT_TRUE(o.save_syllables);
    EXPECT_TRUE(o.return_to_launcher);
    EXPECT_TRUE(o.move_sound_files);
    EXPECT_TRUE(o.keep_file_names);
    EXPECT_TRUE(o.open_sound_warning);
    EXPECT_FALSE(o.no_overwrite);
    EXPECT_FALSE(o.day_is_age);
    EXPECT_FALSE(o.tapers_changed);
    // Segmentation sets.
    EXPECT_DOUBLE_EQ(o.seg_active.hp_big, 5.0e7);
    EXPECT_DOUBLE_EQ(o.seg_active.hp_small, 5000.0);
    EXPECT_EQ(o.seg_active.pri_segmented_feature, 0);
    // The two sound sets start at zero; only the active set carries the start-up hp_big and
    // hp_small.
    EXPECT_DOUBLE_EQ(o.seg_sound1.hp_big, 0.0);
    EXPECT_DOUBLE_EQ(o.seg_sound2.hp_small, 0.0);
    // Controls at their starting positions.
    EXPECT_EQ(o.min_freq.position(), 20);
    EXPECT_EQ(o.max_freq.position(), 200);
    EXPECT_EQ(o.advance.position(), 44);
    EXPECT_EQ(o.data_window.position(), 409);
    EXPECT_EQ(o.frequency_range.position(), 2);
    EXPECT_DOUBLE_EQ(o.frequency_range_val, 11025.0);
    EXPECT_EQ(o.format.itemIndex(), 2);
    EXPECT_EQ(o.lower_cepst.position(), 49);
    // advanceTb starts at 1.0, not 44 / 44.1; AdvanceAndFrequencyRange shows it becomes 10 once
    // advance moves to 441.
    EXPECT_DOUBLE_EQ(o.advanceTb, 1.0);
    EXPECT_DOUBLE_EQ(o.min_stop_durN, 3.0);
    EXPECT_DOUBLE_EQ(o.SyllDurLow, 420.0);
    EXPECT_DOUBLE_EQ(o.state_transition_Num, 2.5);
    EXPECT_DOUBLE_EQ(o.TimeWarpLB, 0.05);
    // The folder test ran: the sound folder exists and output folder 0 is set.
    EXPECT_TRUE(QDir(home.path() + "/sounds").exists());
    // Folder 0 holds this fixed text although the folder was made under home; a test click in
    // FolderTestReportsFoldersThatCannotBeMade writes the same value back.
    EXPECT_EQ(o.output_folder_sound[0], "c:\\BRX\\sounds\\");
}

// The cases trace each feature's rule: feature 0 gives (125 - x) * 0.8, so 25 gives 80 and 200
// gives -60, and features 9 and 4000000000 fall back to it. Features 1 and 2 scale 125 - x by
// range / 125 in whole numbers: 8000 gives 64, so x 25 gives 6400; 11025 gives 88, so x 0 gives
// 11000; 124 gives 0. Feature 5 is 1 - x / 62.5, feature 6 is -0.064 x, and features 3, 4, 7 and 8
// multiply 125 - x by 36, 0.72, 2.4 and 2.4.
TEST(SliderToThreshold, ByFeature)
{
    const struct {
        unsigned feature;
        float x;
        int range;
        float expected;
    } cases[] = {
        {0, 25, 0, 80.0f},       {0, 125, 0, 0.0f},           {0, 200, 0, -60.0f},
        {9, 25, 0, 80.0f},       {4000000000u, 25, 0, 80.0f}, {1, 25, 8000, 6400.0f},
        {2, 25, 8000, 6400.0f},  {1, 25, 124, 0.0f},          {1, 0, 124, 0.0f},
        {1, 130, 8000, -320.0f}, {2, 0, 11025, 11000.0f},     {3, 25, 0, 3600.0f},
        {4, 25, 0, 72.0f},       {4, 126, 0, -0.72f},         {5, 62.5f, 0, 0.0f},
        {5, 0, 0, 1.0f},         {5, 100, 0, -0.6f},          {6, 0, 0, 0.0f},
        {6, 50, 0, -3.2f},       {6, 100, 0, -6.4f},          {7, 25, 0, 240.0f},
        {8, 125, 0, 0.0f},       {8, 135, 0, -24.0f},
    };
    // EXPECT_FLOAT_EQ allows a few units in the last place; the exact checks below pin the
    // rounding itself.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Toption::SliderToThreshold(c.feature, c.x, c.range), c.expected)
            << "feature " << c.feature << " x " << c.x << " range " << c.range;
    // Rounded once to single precision: the exact float nearest to the extended product.
    EXPECT_EQ(Toption::SliderToThreshold(0, 1, 0), static_cast<float>(124 * 0.8L));
    // Feature 4 at x 3 leaves 122, multiplied by the double 0.72 widened to long double, then
    // rounded once to float.
    EXPECT_EQ(Toption::SliderToThreshold(4, 3, 0),
              static_cast<float>(122 * static_cast<long double>(0.72)));
}

TEST(SegmentationSetConstants, PositionsAndLambdas)
{
    // Position 50 gives 5000, the start-up hp_small of the active set.
    EXPECT_DOUBLE_EQ(SegmentationSet::HpSmallFromPosition(50), 5000.0);
    // hp_big is e raised to position / 30: 500 gives e^16.67, about 1.73e7, and 200 gives e^6.67,
    // about 785.77.
    EXPECT_NEAR(SegmentationSet::HpBigFromPosition(500), 1.7307769e7, 10.0);
    EXPECT_NEAR(SegmentationSet::HpBigFromPosition(200), 785.77, 0.01);
    // The exponent is the single-precision 500/30, not the double one.
    EXPECT_DOUBLE_EQ(SegmentationSet::HpBigFromPosition(500), std::exp(double(16.666666f)));
    EXPECT_NE(SegmentationSet::HpBigFromPosition(500), std::exp(500.0 / 30.0));
    // Every slider position shows again after the round trip through the lambda.
    for (int p = 200; p <= 900; ++p)
        ASSERT_EQ(SegmentationSet::HpBigPosition(SegmentationSet::HpBigFromPosition(p)), p) << p;
    // Positions 0 to 100 survive the hp_small round trip, as 200 to 900 do for hp_big.
    for (int p = 0; p <= 100; ++p)
        ASSERT_EQ(SegmentationSet::HpSmallPosition(SegmentationSet::HpSmallFromPosition(p)), p)
            << p;
    // A zero lambda, which no exponential gives, comes back as position 0.
    EXPECT_EQ(SegmentationSet::HpBigPosition(0.0), 0);
}

// Each case moves one slider through a member pointer, checks the position held, then checks what
// its handler derived. Cases run in order on one block, so advance never moves and advanceTb stays
// 1.0 throughout.
TEST_F(OptionBlock, SliderHandlersSetTheirParameters)
{
    Toption& o = *block;
    struct Case {
        const char* name;
        OptTrackBar Toption::*bar;
        int position;
        std::function<void(const Toption&)> check;
    };
    // min_peak_bin follows position / 86 truncated toward zero: -85 gives 0, -86 gives -1, 171
    // gives 1, while min_peak keeps the raw 171.
    const Case cases[] = {
        {"min_peak_freq -85", &Toption::min_peak_freq, -85,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.min_peak_bin, 0.0f); }},
        {"min_peak_freq -86", &Toption::min_peak_freq, -86,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.min_peak_bin, -1.0f); }},
        {"min_peak_freq 171", &Toption::min_peak_freq, 171,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.min_peak_bin, 1.0f);
             EXPECT_DOUBLE_EQ(t.min_peak, 171.0);
         }},
        {"min_freq", &Toption::min_freq, 30,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.min_freq_bin, 30.0f);
             // Labels in Hz are bins times 43 at range 2: 30 * 43 = 1290.
             EXPECT_DOUBLE_EQ(t.min_freq_Tb, 1290.0);
         }},
        {"max_freq", &Toption::max_freq, 250,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.max_freq_bin, 250.0f);
             // 250 * 43 = 10750; this position 250 is what the contour checks below expect the
             // max_freq handler to restore.
             EXPECT_DOUBLE_EQ(t.max_freq_Tb, 10750.0);
         }},
        {"amp_baseTb", &Toption::amp_baseTb, 55,
         [](const Toption& t) { EXPECT_EQ(t.amplitude_baseline, 55); }},
        {"harmonic_pitch", &Toption::harmonic_pitch, 10,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.harmonic_pitch_thresh, 860.0f);
             // Ten steps of 86 Hz give 860 in both the float threshold and the double label.
             EXPECT_DOUBLE_EQ(t.harmonic_pitch_threshB, 860.0);
         }},
        {"goodness_thresh_TB", &Toption::goodness_thresh_TB, 150,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.goodness_pitch_thresh, 150.0f); }},
        {"entropy_threshold_TB", &Toption::entropy_threshold_TB, 30,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.entropy_pitch_thresh, -3.0f);
             // The double label holds the float -3.0 widened, so it equals the float threshold
             // exactly.
             EXPECT_DOUBLE_EQ(t.Entropy_thresh, double(-3.0f));
         }},
        {"upper_cepst", &Toption::upper_cepst, 4,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.upper_pitch_bin, 4.0f);
             // Cepstral labels divide 86 * 256 = 22016 by the bin: 22016 / 4 = 5504.
             EXPECT_DOUBLE_EQ(t.upper_cepstN, 5504.0);
         }},
        {"lower_cepst", &Toption::lower_cepst, 64,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.lower_pitch_bin, 64.0f);
             // 22016 / 64 = 344.
             EXPECT_DOUBLE_EQ(t.lower_cepstN, 344.0);
         }},
        {"minfr_tb", &Toption::minfr_tb, 450,
         [](const Toption& t) { EXPECT_EQ(t.yin_min_freq, 450); }},
        {"spectrum_rangeTb", &Toption::spectrum_rangeTb, 200,
         [](const Toption& t) {
             // 17200 Hz shown: the bins of 43 Hz below it.
             EXPECT_EQ(t.spectrum_range, 400);
             // The shown 17200 is position 200 times 86, and 17200 / 43 gives the 400 bins checked
             // above.
             EXPECT_DOUBLE_EQ(t.spectrum_rangeN, 17200.0);
         }},
        {"Noise_ratio", &Toption::Noise_ratio, 30,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.noise_ratio_thresh, 0.3f); }},
        {"s_max_fr_tb", &Toption::s_max_fr_tb, 100,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.s_max_fr, 4300.0); }},
        {"min_syllable_durTb", &Toption::min_syllable_durTb, 12,
         [](const Toption& t) {
             EXPECT_EQ(t.min_syllable_dur, 12);
             EXPECT_DOUBLE_EQ(t.min_syllable_durN, 12.0);  // x advanceTb, still 1.0
         }},
        {"min_stop_durTb", &Toption::min_stop_durTb, 9,
         [](const Toption& t) { EXPECT_EQ(t.min_stop_dur, 9); }},
        {"bout_stop", &Toption::bout_stop, 100,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.bout_stop_frames, 100.0f); }},
        {"Entropy_threshold", &Toption::Entropy_threshold, 150,
         [](const Toption& t) {
             EXPECT_FLOAT_EQ(t.entropy_detect_thresh, -3.0f);
             // The double label mirrors the float detection threshold widened; 150 gives -3.0, as
             // entropy_threshold_TB 30 does.
             EXPECT_DOUBLE_EQ(t.enttreshL, double(t.entropy_detect_thresh));
         }},
        {"HP_big", &Toption::HP_big, 600,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.hp_big_num, 600.0); }},
        {"SyllMinDurTb", &Toption::SyllMinDurTb, 100,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.syllable_duration_save, 140.0f); }},
        {"BoutMinDurTB", &Toption::BoutMinDurTB, 3,
         [](const Toption& t) {
             // The position is scaled by 1.4 in double and stored as float, so the expected value
             // is cast the same way; SyllMinDurTb 100 gives 140 by the same factor.
             EXPECT_FLOAT_EQ(t.bout_duration_save, static_cast<float>(3 * 1.4));
         }},
        {"min_syllables", &Toption::min_syllables, 4,
         [](const Toption& t) { EXPECT_FLOAT_EQ(t.min_syllables_per_file, 4.0f); }},
        {"problems_track", &Toption::problems_track, 0,
         [](const Toption& t) { EXPECT_EQ(t.problems_before_halt, 0); }},
        {"TimeWarpTB", &Toption::TimeWarpTB, 20,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.TimeWarpLB, 0.2); }},
        {"AMWTB", &Toption::AMWTB, 3, [](const Toption& t) { EXPECT_DOUBLE_EQ(t.AMWLB, 0.3); }},
        {"pitchTB", &Toption::pitchTB, 7000,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.pitchOpLb, 7.0); }},
        {"EntropyTB", &Toption::EntropyTB, 2000,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.EntropyOpLb, -2.0); }},
        {"TrackBar6", &Toption::TrackBar6, 300,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.medianEntropy, -3.0); }},
        {"TrackBar11", &Toption::TrackBar11, 1500,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.medianVarPitch, 1500000.0); }},
        {"TrackBar19", &Toption::TrackBar19, 500,
         [](const Toption& t) { EXPECT_DOUBLE_EQ(t.deviationDuration, 50.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (o.*c.bar).setPosition(c.position);
        // setPosition clamps, so this check shows each case's position lies inside its slider's
        // range.
        EXPECT_EQ((o.*c.bar).position(), c.position);
        c.check(o);
    }
    // The contour sliders run the max_freq handler.
    o.max_freq_bin = 1;
    // max_freq_bin is spoiled first so the check can pass only if the handler ran and restored 250
    // from the max_freq slider the case above left there.
    o.contour_biasTB.setPosition(50);
    EXPECT_FLOAT_EQ(o.max_freq_bin, 250.0f);
    // Spoiled again so the second check proves contour_thresh runs the handler too.
    o.max_freq_bin = 1;
    o.contour_thresh.setPosition(-50);
    EXPECT_FLOAT_EQ(o.max_freq_bin, 250.0f);
}

// These four sliders leave the peak-frequency and stop labels loaded from a scale untouched: 8000
// gives a median slope of -0.2, 2000 a slope deviation of 0.2, and the amplitude sliders copy 40
// and 7 as they are.
TEST_F(OptionBlock, SlopeAndAmplitudeSlidersSetOnlyTheirOwnLabels)
{
    Toption& o = *block;
    o.medianPeakFr = 3799;  // as loaded from a scale
    o.deviationPeakFr = 1001;
    o.medianStop = 12;
    o.TrackBar27.setPosition(8000);
    o.TrackBar28.setPosition(2000);
    o.TrackBar23.setPosition(40);
    o.TrackBar24.setPosition(7);
    EXPECT_DOUBLE_EQ(o.median_slope, -0.2);
    EXPECT_DOUBLE_EQ(o.slope_madVal, 0.2);
    EXPECT_DOUBLE_EQ(o.mean_amplitude, 40);
    EXPECT_DOUBLE_EQ(o.deviation_amplitude, 7);
    // The three labels set by hand before the moves still hold their values.
    EXPECT_DOUBLE_EQ(o.medianPeakFr, 3799);
    EXPECT_DOUBLE_EQ(o.deviationPeakFr, 1001);
    EXPECT_DOUBLE_EQ(o.medianStop, 12);
}

TEST_F(OptionBlock, ControlsRunHandlersOnlyOnARealChangeAndStayInRange)
{
    Toption& o = *block;
    // Same position: no handler, the member keeps what was written into it.
    o.min_freq_bin = 5;
    o.min_freq.setPosition(20);
    EXPECT_FLOAT_EQ(o.min_freq_bin, 5.0f);
    // Out of range: clamped.
    o.min_freq.setPosition(5000);
    EXPECT_EQ(o.min_freq.position(), 200);
    EXPECT_FLOAT_EQ(o.min_freq_bin, 200.0f);
    o.frequency_range.setPosition(-4);
    // Below the lowest position the range slider clamps to 1.
    EXPECT_EQ(o.frequency_range.position(), 1);
    // A radio index outside the items is refused.
    o.pitch_method.setItemIndex(7);
    // The index stays 2 and the dynamic flag of that method remains set.
    EXPECT_EQ(o.pitch_method.itemIndex(), 2);
    EXPECT_TRUE(o.pitch_dynamic);
    int notices = 0;
    QObject::connect(&o, &Toption::controlsChanged, [&] { ++notices; });
    o.TimeWarpTB.setPosition(6);
    // At least one notice is required, not exactly one.
    EXPECT_GE(notices, 1);
}

TEST_F(OptionBlock, AdvanceAndFrequencyRange)
{
    Toption& o = *block;
    o.advance.setPosition(441);
    EXPECT_FLOAT_EQ(o.advance_window, 441.0f);
    // advanceTb is the advance in ms at 44.1 samples per ms: 441 / 44.1 = 10.
    EXPECT_DOUBLE_EQ(o.advanceTb, 10.0);
    // ms labels follow the new advance at their own next change
    o.bout_stop.setPosition(20);
    // bout_Stop_N is the position times advanceTb: 20 * 10 = 200.
    EXPECT_DOUBLE_EQ(o.bout_Stop_N, 200.0);

    o.frequency_range.setPosition(3);
    EXPECT_DOUBLE_EQ(o.frequency_range_val, 22050.0);
    EXPECT_TRUE(o.freq_range_high);
    EXPECT_FALSE(o.freq_range_low);
    // Range-2 label values: bins times 43 Hz, and 86 * 256 over the cepstral bins; range 3 doubles
    // them and range 1 halves them.
    const double min2 = 20 * 43.0, max2 = 200 * 43.0, up2 = 86.0 * 256 / 3, low2 = 86.0 * 256 / 49;
    EXPECT_DOUBLE_EQ(o.min_freq_Tb, 2 * min2);
    o.harmonic_pitch.setPosition(30);
    // At range 3 each harmonic step is 86 Hz doubled: 30 * 86 * 2 = 5160.
    EXPECT_DOUBLE_EQ(o.harmonic_pitch_threshB, 30 * 86.0 * 2);

    o.frequency_range.setPosition(1);
    EXPECT_DOUBLE_EQ(o.frequency_range_val, 5512.5);
    EXPECT_FLOAT_EQ(o.frequency_factor, 0.5f);
    EXPECT_TRUE(o.freq_range_low);
    EXPECT_FALSE(o.freq_range_high);
    EXPECT_DOUBLE_EQ(o.min_freq_Tb, min2 / 2);
    EXPECT_DOUBLE_EQ(o.max_freq_Tb, max2 / 2);
    EXPECT_DOUBLE_EQ(o.upper_cepstN, up2 / 2);
    EXPECT_DOUBLE_EQ(o.lower_cepstN, low2 / 2);
    // The bins take the slider positions once the labels are refreshed.
    EXPECT_FLOAT_EQ(o.min_freq_bin, 20.0f);
    EXPECT_FLOAT_EQ(o.max_freq_bin, 200.0f);
    // harmonic_pitch's label follows only at its own next change
    EXPECT_DOUBLE_EQ(o.harmonic_pitch_threshB, 30 * 86.0 * 2);

    // Back at position 2 both flags clear and the factor returns to 1.
    o.frequency_range.setPosition(2);
    EXPECT_FLOAT_EQ(o.frequency_factor, 1.0f);
    EXPECT_FALSE(o.freq_range_low);
    EXPECT_FALSE(o.freq_range_high);
    EXPECT_DOUBLE_EQ(o.frequency_range_val, 11025.0);
}

TEST_F(OptionBlock, DataWindowRebuildsTheTapers)
{
    Toption& o = *block;
    int builds = 0;
    bool flagSeen = false;
    int windowSeen = 0;
    // The hook records what the block holds when it runs, proving FFT_window and tapers_changed
    // are set before the tapers are built.
    Toption::taperBuilder = [&] {
        ++builds;
        flagSeen = o.tapers_changed;
        windowSeen = o.FFT_window;
    };
    o.data_window.setPosition(512);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(flagSeen);
    EXPECT_EQ(windowSeen, 512);
    // windowTB is the window in ms: 512 / 44.1, about 11.61.
    EXPECT_NEAR(o.windowTB, 512 / 44.1, 1e-12);
    // The start-up build too.
    builds = 0;
    Toption::taperBuilder = [&] { ++builds; };
    // A second block built while the fixture's lives; its construction runs the hook once, for the
    // default 409 window.
    Toption fresh;
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(fresh.FFT_window, 409);
}

TEST_F(OptionBlock, RadioGroupsAndCheckBoxes)
{
    Toption& o = *block;
    // Mean frequency (item 1) hides both panels, dynamic (item 2) shows both, and item 3 clears
    // every pitch flag.
    const struct {
        int item;
        bool dynamicPanel, cepstPanel, meanFreq, dynamic, cepstrum;
    } methods[] = {
        {0, false, true, false, false, true},
        {1, false, false, true, false, true},
        {2, true, true, false, true, true},
        {3, false, false, false, false, false},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.item);
        // Handlers run only on a real change, so the group first moves to another item: 3 before
        // items 0 to 2, 0 before item 3.
        o.pitch_method.setItemIndex(m.item == 3 ? 0 : 3);  // make the next set a change
        o.pitch_method.setItemIndex(m.item);
        EXPECT_EQ(o.dynamic_pitch.visible, m.dynamicPanel);
        EXPECT_EQ(o.cepst_bounds.visible, m.cepstPanel);
        EXPECT_EQ(o.pitch_mean_frequency, m.meanFreq);
        EXPECT_EQ(o.pitch_dynamic, m.dynamic);
        EXPECT_EQ(o.pitch_cepstrum, m.cepstrum);
    }
    o.pitch_averaging.setItemIndex(0);
    EXPECT_TRUE(o.simple_pitch_averaging);
    o.pitch_averaging.setItemIndex(1);
    EXPECT_FALSE(o.simple_pitch_averaging);
    o.noise_detect.setItemIndex(1);
    EXPECT_TRUE(o.noise_detect_on);
    o.noise_detect.setItemIndex(0);
    EXPECT_FALSE(o.noise_detect_on);
    // Item 0 of age_or_day makes the day an age.
    o.age_or_day.setItemIndex(0);
    EXPECT_TRUE(o.day_is_age);
    // The box is inverted: unchecking allow_overwrite sets no_overwrite.
    o.allow_overwrite.setChecked(false);
    EXPECT_TRUE(o.no_overwrite);
    o.boost_amp.setChecked(true);
    EXPECT_TRUE(o.boost_amplitude);
    o.calc_continuity.setChecked(false);
    EXPECT_FALSE(o.continuity_on);
    o.fine_segmentation.setChecked(true);
    EXPECT_TRUE(o.segmentation_pannel.visible);
    o.fine_segmentation.setChecked(false);
    EXPECT_FALSE(o.segmentation_pannel.visible);
}

TEST_F(OptionBlock, FolderTestReportsFoldersThatCannotBeMade)
{
    Toption& o = *block;
    // A file where the folder should be: the folder cannot be created.
    QFile blocker(home.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Both paths resolve under home; the input folder cannot be made because a file sits at
    // home/blocked.
    o.in_sound = "c:\\brx\\blocked\\in\\";
    o.out_sound = "c:\\brx\\fine\\out\\";
    // Set to other text so the check below shows the test click writes folder 0 again.
    o.output_folder_sound[0] = "x";
    ui::DialogScript::clear();
    o.testClick();
    // Only the input folder is reported, in one box; the output folder is still made.
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].text,
              "input sound folder cannot be created: please go to 'input setting' change folder "
              "names and click 'test'");
    EXPECT_TRUE(QDir(home.path() + "/fine/out").exists());
    EXPECT_EQ(o.output_folder_sound[0], "c:\\BRX\\sounds\\");

    // A folder that maps to no place here is named, and nothing is made in the working folder.
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    // Runs in an empty temporary working folder, so anything the relative path created would show
    // there.
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    o.in_sound = "c:\\brx\\fine\\in\\";
    o.out_sound = "sound_data\\out\\";
    ui::DialogScript::clear();
    o.testClick();
    // Restored before the asserts, so a failing assert leaves the process in its former working
    // folder.
    QDir::setCurrent(before);
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(
        ui::DialogScript::shown()[0].text.startsWith("output sound folder cannot be created"));
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.contains("\"sound_data\\out\\\""));
    // The relative output path is reported in quotes and nothing is created; the input folder
    // under home is still made.
    EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(home.path() + "/fine/in").exists());
}

}  // namespace

// A mirrored slider hands every change on: its handler runs once whether the position moves,
// stays, or is clamped to where it already is.
TEST(OptTrackBarTest, SetPositionAndNotifyRunsTheHandlerOnceEvenWhenThePositionStays)
{
    // Bounds 10 and 500, starting at 44, as the clamped results 500 and 10 show.
    OptTrackBar bar(10, 500, 44);
    int runs = 0;
    bar.onChange = [&runs] { ++runs; };
    struct Case {
        int position;
        int expected_position;
    };
    // The first case sets 44 where the bar already is, and the repeated 900 clamps to the 500 it
    // already holds; each still runs the handler once.
    for (const Case c : {Case{44, 44}, Case{88, 88}, Case{900, 500}, Case{900, 500}, Case{5, 10}}) {
        const int before = runs;
        bar.setPositionAndNotify(c.position);
        EXPECT_EQ(bar.position(), c.expected_position) << c.position;
        EXPECT_EQ(runs, before + 1) << c.position;
    }
    // The plain setter stays silent when nothing moves.
    const int before = runs;
    // setPosition at the current position 10 runs nothing.
    bar.setPosition(10);
    EXPECT_EQ(runs, before);
}
