/*
 * Holds the check box tables of the 3-D feature space: eleven per-frame features and twenty-one
 * interval measures, each with a box name, a caption, an axis title and whether it starts checked.
 * The two tables are function-local statics, so each is built on first use and shared after that.
 * FirstThreeChecked picks the plotted axes from the checked flags in table order.
 * IntervalMeasureLabel names the statistics label that one of the first four measures reads for a
 * sound. MeanValuesPoint scales the three measure values into one plotted point.
 */
#include "explore/feature_space.h"

namespace explore {

const std::array<FeatureSpaceChoice, kFrameFeatureCount>& FrameFeatureChoices()
{
    // Pitch, FM (deriv) and Entropy start checked, so the default axes are indices 1, 5 and 8.
    static const std::array<FeatureSpaceChoice, kFrameFeatureCount> kChoices = {{
        {"FS_amp", "Amplitude", "Amplitude", false},
        {"FS_pitch", "Pitch", "Pitch", true},
        {"FS_meanFr", "Mean Fr.", "Mean Frequency", false},
        {"FS_principalCF", "Principal CF", "Principal Contour Frequency", false},
        {"FS_goodness", "Pitch Goodness", "Goodness of pitch", false},
        {"FS_FM", "FM (deriv)", "FM", true},
        {"FS_slope", "FM (contour)", "Slope", false},
        {"FS_AM", "AM", "AM", false},
        {"FS_entropy", "Entropy", "Wiener entropy", true},
        {"FS_continuity_t", "Continuity tm", "Continuity over time", false},
        {"FS_continuity_fr", "Continuity Fr.", "Continuity over frequency", false},
    }};
    return kChoices;
}

const std::array<FeatureSpaceChoice, kIntervalMeasureCount>& IntervalMeasureChoices()
{
    // Only the first three measures start checked, so the default axes are 0, 1 and 2.
    static const std::array<FeatureSpaceChoice, kIntervalMeasureCount> kChoices = {{
        {"pitchFS", "pitch average", "Mean Pitch", true},
        {"FMFS", "FM average", "Mean FM", true},
        {"entropyFS", "entropy average", "Mean Entropy", true},
        {"pgoodFS", "pitch goodness average", "Mean Pitch goodness", false},
        {"pitchDVFS", "pitch diversity", "Pitch diversity", false},
        {"FMDVFS", "FM diversity", "FM diversity", false},
        {"entropyDVFS", "entropy diversity", "Entropy diversity", false},
        {"continuityDVFS", "continuity diversity", "Continuity diversity", false},
        {"OverallDVFS", "overall diversity", "Overall diversity", false},
        {"pitchPrFS", "pitch periodicity", "Pitch periodicity", false},
        {"entropyPrFS", "entropy periodicity", "Entropy periodicity", false},
        {"FMPrFS", "FM periodicity", "FM periodicity", false},
        {"contPrFS", "continuity periodicity", "Continuity periodicity", false},
        {"overallPrFS", "overall periodicity", "Overall periodicity", false},
        {"pitchKSFS", "pitch KS", "Pitch KS", false},
        {"entropyKSFS", "entropy KS", "Entropy KS", false},
        {"FMKSFS", "FM KS", "FM KS", false},
        {"contKSFS", "continuity KS", "Continuity KS", false},
        {"overallKSFS", "overall KS", "Overall KS", false},
        {"periodFS", "period", "Period", false},
        {"informationFS", "information", "Information", false},
    }};
    return kChoices;
}

QString IntervalMeasureLabel(int measure, int sound)
{
    static const char* const kStems[4] = {"pitch", "FM", "ent", "pgood"};
    // Measures 4 to 20 have no label and give "". A sound other than 2 gets the sound-1 label:
    // measure 0 gives "pitchAvgL", or "pitch2AvgL" for sound 2, and measure 3 gives "pgoodAvgL".
    if (measure < 0 || measure >= 4)
        return {};
    return QLatin1String(kStems[measure]) + (sound == 2 ? QStringLiteral("2") : QString())
           + QStringLiteral("AvgL");
}

std::vector<int> FirstThreeChecked(const std::vector<bool>& checked)
{
    std::vector<int> taken;
    // Stops at the third hit, so later checks are ignored. For {F,T,T,F,T,T} the result is
    // {1,2,4}.
    for (int i = 0; i < static_cast<int>(checked.size()) && taken.size() < 3; ++i)
        if (checked[static_cast<size_t>(i)])
            taken.push_back(i);
    return taken;
}

std::array<double, 3> MeanValuesPoint(double first, double second, double third)
{
    // Example: means 2.5, 0.3 and -1.2 plot at (25, 3, -12).
    return {10 * first, 10 * second, 10 * third};
}

}  // namespace explore
