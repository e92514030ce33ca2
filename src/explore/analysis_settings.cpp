/*
 * Turns slider positions and range choices into frequency limits, slider positions and shading
 * rectangles. It also parses the template's text columns into integer settings.
 */
#include "explore/analysis_settings.h"

#include <algorithm>
#include <cmath>

namespace explore {

namespace {

int RangeDivisor(int range_position)
{
    // Range position 1 or lower divides by 8, 2 by 4, 3 or higher by 2.
    return 1 << std::clamp(4 - range_position, 1, 3);
}

}  // namespace

double RangeTop(double rate, int range_position)
{
    return rate / RangeDivisor(range_position);
}

double FrequencyLimit(int position, double rate, int range_position)
{
    // Example: position 1000, rate 44100 and range 2 give 0.9 × 0.9 × 44100 / 4 = 8930.25 Hz.
    return (1 - position * 0.0001) * 0.9 * rate / RangeDivisor(range_position);
}

int LimitSliderPosition(double hz, double bin_width, int range_position)
{
    // The bin count is truncated. Example: 1000 Hz with 43 Hz bins gives 23, which range 1 doubles
    // to 46 and range 3 halves to 11.
    const int bins = bin_width > 0 ? static_cast<int>(hz / bin_width) : 0;
    switch (range_position) {
        case 1: return bins * 2;
        case 3: return bins / 2;
        default: return bins;
    }
}

Shade HighPassShade(int position)
{
    Shade s;
    // Position 0 gives top 25 and height 225; position 4500 gives top 125 and height 125.
    s.top = static_cast<int>(position / 45.0 + 25);
    s.height = 250 - s.top;
    return s;
}

Shade LowPassShade(int position)
{
    Shade s;
    s.top = 0;
    s.height = static_cast<int>(position / 45.0 + 10);
    return s;
}

TemplateValues ParseTemplate(const std::array<QString, kTemplateColumns>& texts)
{
    TemplateValues v;
    int* fields[kTemplateColumns] = {&v.deriv_thresh,    &v.entropy_thresh, &v.display_contrast,
                                     &v.frequency_range, &v.FFT_window,     &v.advance_window,
                                     &v.hp_big,          &v.hp_small};
    // Each text is tried as an integer, then as a finite number under 2e9 in magnitude that is
    // truncated ("12.7" gives 12). The first column that fails is named in missing and v is
    // returned at once: earlier fields are filled, later ones keep their defaults.
    for (int i = 0; i < kTemplateColumns; ++i) {
        const QString t = texts[static_cast<size_t>(i)].trimmed();
        bool ok = false;
        int value = t.toInt(&ok);
        if (!ok) {
            const double d = t.toDouble(&ok);
            ok = ok && std::isfinite(d) && std::abs(d) < 2e9;
            value = ok ? static_cast<int>(d) : 0;
        }
        if (!ok) {
            v.missing = QLatin1String(kTemplateColumnNames[i]);
            return v;
        }
        *fields[i] = value;
    }
    return v;
}

}  // namespace explore
