#pragma once
// One set of segmentation choices: how the engine decides, frame by frame, whether a frame
// belongs to a syllable. The parameter block holds three: the active set, which a run takes into
// its parameters, and the sets of the exploration window's two sounds.

struct SegmentationSet {
    // Primary feature: 0 Amplitude, 1 Pitch, 2 Mean frequency, 3 Goodness of pitch, 4 FM, 5 AM,
    // 6 Wiener entropy, 7 Continuity (t), 8 Continuity (f).
    int pri_segmented_feature = 0;
    // Secondary feature, same numbering.
    int sec_segmented_feature = 0;
    // Primary comparison: false ">" (sound where the feature is above the threshold), true "<".
    bool pri_lt = false;
    // Secondary comparison: 0 ">", 1 "<".
    int sec_lt = 0;
    // How the secondary criterion joins the primary one: 0 AND, 1 OR.
    int sec_logic = 0;
    bool smooth_feature = false;
    bool adapt_thresh = false;
    bool sec_segmentation = false;
    // Smoothing lambda of the feature curve (slider position x 100).
    double hp_small = 0.0;
    // Smoothing lambda of the adaptive threshold (e raised to position / 30).
    double hp_big = 0.0;
    // Primary and secondary thresholds as slider positions (see SliderToThreshold).
    float deriv_thresh = 0.0f;
    float entropy_thresh = 0.0f;

    bool operator==(const SegmentationSet&) const = default;

    // What the primary feature of a frame is compared with, as the engine tests each frame: the
    // feature as measured or its smoothed curve, against the fixed threshold of the slider or
    // the adaptive threshold curve. A frame loaded from a raw-feature row has no curves of its
    // own and is tested plainly.
    struct PrimaryTest {
        bool smoothed = false;
        bool adaptive = false;
    };
    PrimaryTest Primary(bool from_raw_row = false) const
    {
        return {smooth_feature && !from_raw_row, adapt_thresh && !from_raw_row};
    }

    // The threshold of a segmentation slider position x for feature 0..8 (any other index
    // counts as amplitude); range is the frequency range in whole Hz.
    static float SliderToThreshold(unsigned feature, float x, int range);

    // Slider positions and the lambdas they stand for. Every window and the settings rows go
    // through these, so a value saved by one window loads the same in another.
    static double HpSmallFromPosition(int position);
    static double HpBigFromPosition(int position);
    // The position that shows a lambda again (inverse of the two above).
    static int HpSmallPosition(double hp_small);
    static int HpBigPosition(double hp_big);
};
