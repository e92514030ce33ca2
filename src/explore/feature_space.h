#pragma once
// The choices of the exploration window's 3-D feature space: the per-frame features and the
// interval measures a user can put on the three axes, in the order they are taken, their axis
// names, and which three of the checked ones are plotted. No widgets here.
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace explore {

// The per-frame features of "Raw features", in the order they are taken.
enum class FrameFeature {
    Amplitude,
    Pitch,
    MeanFrequency,
    PrincipalFrequency,
    Goodness,
    FM,
    Slope,
    AM,
    Entropy,
    ContinuityTime,
    ContinuityFrequency,
};
constexpr int kFrameFeatureCount = 11;

struct FeatureSpaceChoice {
    const char* box;       // the check box's name
    const char* caption;   // its caption
    const char* axis;      // the axis named after it
    bool checked;          // checked at start
};

// The 11 check boxes of featuresBox1, in table order.
const std::array<FeatureSpaceChoice, kFrameFeatureCount>& FrameFeatureChoices();

// The 21 interval measures of featuresBox2, in table order. The first four read the statistics
// labels of the sound (stem + "AvgL", for sound 2 stem + "2AvgL"); the others no part of the
// window computes, and they plot 0.
constexpr int kIntervalMeasureCount = 21;
const std::array<FeatureSpaceChoice, kIntervalMeasureCount>& IntervalMeasureChoices();
// The statistics label a measure reads for sound 1 or 2 ("" for the measures plotted as 0).
QString IntervalMeasureLabel(int measure, int sound);

// The first three checked of `checked` (in table order); fewer than three when fewer are
// checked.
std::vector<int> FirstThreeChecked(const std::vector<bool>& checked);

// The point of one Draw of "mean values": each measure x 10.
std::array<double, 3> MeanValuesPoint(double first, double second, double third);

}  // namespace explore
