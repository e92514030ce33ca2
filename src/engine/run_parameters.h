#pragma once
// RunParameters: everything one run of the feature engine reads, as one value. A window takes
// it from the parameter block (Toption::Snapshot) when it starts a run and hands it to the
// engine, which keeps its own copy for the whole run and for what it does with the run's frames
// afterwards (re-segmentation, images, rhythm). Several engines can run at once, each with the
// parameters it was started with; nothing of a run is read from, or written to, a shared block.
//
// Members keep the names, units and types of the parameter block's members they are taken from,
// so that a value computes the same in the engine as it did in the block. Control positions are
// taken as the integers the controls hold.
#include "engine/segmentationset.h"

#include <QString>

// How frames are segmented into syllables and bouts, and what a file needs to be accepted.
// A window that changes these between runs hands them to its engine again
// (CKX_FeatureCalc::SetSegmentation) and re-segments the frames it has.
struct SegmentationParameters {
    // The segmentation choices in effect (the block's seg_active; the smoothing lambdas the
    // block starts with).
    SegmentationSet set{.hp_small = 5000.0, .hp_big = 5.0e7};
    // The frequency range in Hz, by which slider positions of pitch and mean frequency become
    // thresholds (SliderToThreshold).
    float frequency_range_hz = 11025.0f;
    // Silent frames a syllable bridges, and the frames a syllable must exceed to be kept.
    int min_stop_dur = 3;
    int min_syllable_dur = 5;
    // Silent frames a bout bridges.
    float bout_stop_frames = 71.0f;
    // Pitch averaged plainly (true) or weighted by goodness of pitch (false).
    bool simple_pitch_averaging = false;
    // Sound is detected in a file with more syllables than this, and a syllable or bout longer
    // than these (frames).
    float min_syllables_per_file = 1.0f;
    float syllable_duration_save = 420.0f;
    float bout_duration_save = 420.0f;
    // Every file is accepted, whatever it holds.
    bool accept_all_files = false;

    bool operator==(const SegmentationParameters&) const = default;
};

// How the engine's images are built and drawn.
struct ImageParameters {
    int display_rows = 256;     // spectral rows drawn
    int display_row_step = 1;   // spectral rows per pixel row
    bool save_memory = false;   // every fifth frame only, at most 633 columns
    bool show_feature_curve = false;

    bool operator==(const ImageParameters&) const = default;
};

// The recording a file run's syllables are dated and named by.
struct RecordingStamp {
    QString bird_ID;
    double serial_number = 0.0;
    // The day field holds the animal's age (and the month -1) instead of the day of the month.
    bool day_is_age = false;
    int bird_age = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;

    bool operator==(const RecordingStamp&) const = default;
};

// The defaults are a fresh parameter block's, which are what the Options window shows at start-up.
struct RunParameters {
    // ---- frame geometry
    int FFT_window = 409;         // data window, samples (fitted by frame_geometry::DataWindow)
    float advance_window = 44.0f; // advance, samples (44: 44.1 on average)

    // ---- spectrum
    int spectrum_range = 260;     // bins analysed per frame
    float min_freq_bin = 20.0f;   // the band of the features: min_freq_bin <= bin < max_freq_bin
    float max_freq_bin = 200.0f;
    bool freq_range_high = false; // the window resampled at twice the rate
    bool freq_range_low = false;  // every other sample of a window twice as long
    bool boost_amplitude = false; // the windows times 5
    int amplitude_baseline = 70;  // dB taken off the amplitude
    bool noise_detect_on = false; // the power below min_peak_bin counts as noise
    float min_peak_bin = 5.0f;
    float noise_ratio_thresh = 0.5f;

    // ---- pitch
    bool pitch_cepstrum = true;        // cepstral pitch (false: the YIN track)
    bool pitch_mean_frequency = false; // the peak bin's frequency instead of the cepstrum's
    bool pitch_dynamic = true;         // the mean frequency where the pitch is unreliable
    float upper_pitch_bin = 3.0f;      // cepstrum bins searched: upper_pitch_bin .. lower_pitch_bin
    float lower_pitch_bin = 49.0f;
    float goodness_pitch_thresh = 100.0f;
    float entropy_pitch_thresh = -2.0f;
    float harmonic_pitch_thresh = 1806.0f;
    int yin_min_freq = 300;

    // ---- per-frame feature scale (medians and deviations of log pitch, FM, Wiener entropy,
    // log goodness and AM), by which DAS compares frames
    double pitchOpLb = 6.5338, PitchDVLB = 0.6873;
    double FMOpLb = 44.1, FMDVLB = 22.6;
    double EntropyOpLb = -1.81, EntropyDVLB = 0.937;
    double PgoodOpLb = 5.3859, PgoodDVLB = 0.5396;
    double AMOpLb = 0, AMDVLB = 0.127;

    // ---- continuity and DAS
    bool continuity_on = true;
    int contour_thresh = 12;          // contour threshold, percent (track bar position)
    int contour_bias = 10;            // bins per point of a contour point's score
    int das_mismatches = 10;          // consecutive frames that end a state
    double state_transition_Num = 2.5; // distance beyond which a frame lies outside a state

    // ---- slave channels
    int slave_band_from = 10;         // the band of the slave spectra, bins
    int slave_band_to = 59;
    int slave_output_type[10] = {};   // per slave channel: 0 none, 1 sum, 2 absolute, 3 power

    // ---- segmentation, images and the recording
    SegmentationParameters segmentation;
    ImageParameters image;
    RecordingStamp recording;

    // ---- execution
    // Milliseconds the run pauses after every 100 frames (0: none).
    int slow_execution_ms = 0;

    bool operator==(const RunParameters&) const = default;
};
