#pragma once
// The computations behind the exploration window's copies of the analysis settings and its
// settings templates: frequency limits in Hz and as the Options window's bin sliders, the
// shadings over the images, the minimum peak bin, and the values a template row applies.
#include <QString>
#include <array>

namespace explore {

// The top frequency the range slider (1, 2, 3) shows at `rate`: rate / 8, / 4, / 2.
double RangeTop(double rate, int range_position);
// A frequency-limit slider's position (0 .. 10000, 0 the top) in Hz:
// (1 - position x 0.0001) x 0.9 x rate / 2^(4 - range position).
double FrequencyLimit(int position, double rate, int range_position);
// The Options window's min_freq / max_freq position for a limit of `hz` at `bin_width` Hz per
// bin: the bins doubled at range 1, as they are at 2, halved at 3.
int LimitSliderPosition(double hz, double bin_width, int range_position);

// Rows of a sound image a shading covers.
struct Shade {
    int top = 0;
    int height = 0;
};
// Below the lower limit: from row position / 45 + 25 to the image's row 250.
Shade HighPassShade(int position);
// Above the upper limit: from the top, position / 45 + 10 rows.
Shade LowPassShade(int position);

// The minimum peak bin of the minimum peak frequency slider (position div 86, toward zero).
inline int MinPeakBin(int position)
{
    return position / 86;
}

// The columns of `feature_scale` a template applies, in the order it applies them.
inline constexpr int kTemplateColumns = 8;
inline constexpr const char* kTemplateColumnNames[kTemplateColumns] = {
    "deriv_thresh", "entropy_thresh", "display_contrast", "frequency_range",
    "FFT_window",   "advance_window", "hp_big",           "hp_small"};

struct TemplateValues {
    int deriv_thresh = 0, entropy_thresh = 0, display_contrast = 0, frequency_range = 0,
        FFT_window = 0, advance_window = 0, hp_big = 0, hp_small = 0;
    // The first column without a whole-number value (empty when all have one).
    QString missing;
};
// A template row's texts, in the order of kTemplateColumnNames; a real number counts by its
// whole part.
TemplateValues ParseTemplate(const std::array<QString, kTemplateColumns>& texts);

}  // namespace explore
