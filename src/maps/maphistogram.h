#pragma once
// Feature histograms of the feature-map window (100 bins per column, one column per day or per
// count of syllables) and the per-cluster daily statistics, without widgets.
#include "maps/featuremap.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace maps {

// The bins of one histogram column.
class HistogramColumn {
public:
    static constexpr int kBins = 100;
    // v is the value placed on the bins (0..100). With trimming a value outside 0 <= v < 100
    // is dropped; without it v is kept within 0..99.
    void Add(double v, bool trim);
    void Clear();
    int count = 0;
    std::array<int, kBins> bins{};
};

// Where a value lands: (value - m) / s, times 10 plus 50 with the automatic scale.
double HistogramPlace(double value, double m, double s, bool autoscale);

struct HistogramSettings {
    bool daily = true;
    int per_column = 2000;    // syllables per column when not daily
    bool trim = true;
    bool autoscale = false;
    double m = 0, s = 5;      // the median and MAD, or the minimum and a hundredth of the range
    int code = 0;             // the feature code of the X axis (0..14)
    int stop_margin = 2200;   // the walk stops this far before the end of the control
};

// The scale of a manual range; false (with the message to show) when the texts are no numbers
// or name no range.
bool ManualScale(const QString& min_text, const QString& max_text, double& m, double& s,
                 QString& message);

// A finished column: the fraction of its values in each bin.
struct HistogramOutput {
    std::array<double, HistogramColumn::kBins> fraction{};
    int column = 1;  // 1-based column number
};

// What the histogram walks: the time control and the rows its last move read.
class HistogramCursor : public TimeCursor {
public:
    virtual const std::vector<SyllableRow>& Rows() const = 0;
    virtual int Step() const = 0;  // rows per move
};

// Walks the control from its position to near its end and hands each finished column (more
// than 100 values) to `column`. `current_day` is the day the first column starts with and the
// day read last when it returns.
void BuildHistogram(HistogramCursor& cursor, const HistogramSettings& settings,
                    FeatureReader& reader, int& current_day,
                    const std::function<void(const HistogramOutput&)>& column);

// Daily means and 100-sample medians of nine features per cluster (1 to 10).
class ClusterStats {
public:
    static constexpr int kClusters = 11;
    static constexpr int kFeatures = 9;
    static constexpr int kRing = 100;
    // Adds a row; answers the lines it completes. Clusters outside 1..10 are skipped.
    QStringList Add(const SyllableRow& row);

    std::array<std::array<double, kFeatures>, kClusters> daily_sums{};
    std::array<int, kClusters> daily_count{};
    std::array<std::array<std::array<float, kRing + 1>, kClusters>, kFeatures> sample_rings{};
    std::array<int, kClusters> ring_fill{};
    std::array<int, kClusters> ring_day{};
};

// A number in its shortest general form with up to 15 significant digits.
QString GeneralNumber(double v);

}  // namespace maps
