/*
 * Builds the feature histograms the map window draws column by column, and the per-cluster
 * statistics it writes as text lines. BuildHistogram drives a HistogramCursor forward, places each
 * row's feature value with HistogramPlace, counts it in a HistogramColumn, and hands each finished
 * column to the callback as fractions. ManualScale derives its m and s from typed bounds.
 * ClusterStats carries sums and sample rings across calls, so rows must come in table order.
 */
#include "maps/maphistogram.h"

#include <algorithm>
#include <cmath>

namespace maps {

void HistogramColumn::Add(double v, bool trim)
{
    // Trimmed: values outside [0, kBins) are dropped, and NaN fails the test as well. Untrimmed:
    // NaN counts in bin 0, and other values are clamped into the edge bins.
    if (trim) {
        if (!(v >= 0 && v < kBins))
            return;
    } else {
        if (std::isnan(v))
            v = 0;
        v = std::clamp(v, 0.0, double(kBins - 1));
    }
    ++bins[size_t(std::trunc(v))];
    ++count;
}

void HistogramColumn::Clear()
{
    bins.fill(0);
    count = 0;
}

double HistogramPlace(double value, double m, double s, bool autoscale)
{
    const double v = Scale(value, m, s);
    // Autoscale puts 10 bins per MAD around 50, so +2 MAD lands in bin 70.
    return autoscale ? v * 10 + 50 : v;
}

bool ManualScale(const QString& min_text, const QString& max_text, double& m, double& s,
                 QString& message)
{
    bool ok_min = false, ok_max = false;
    const double lo = min_text.trimmed().toDouble(&ok_min);
    const double hi = max_text.trimmed().toDouble(&ok_max);
    if (!ok_min || !ok_max || !std::isfinite(lo) || !std::isfinite(hi)) {
        message = QStringLiteral("The minimum and the maximum of the manual scale must be numbers.");
        return false;
    }
    if (lo == hi) {
        message = QStringLiteral("The minimum and the maximum of the manual scale must differ.");
        return false;
    }
    m = lo;
    // Without autoscale, lo maps to 0 and hi to 100: bounds 200..1200 give s 10, so 700 falls at
    // 50. Reversed bounds give a negative s.
    s = (hi - lo) * 0.01;
    return true;
}

void BuildHistogram(HistogramCursor& cursor, const HistogramSettings& st,
                    FeatureReader& reader, int& current_day,
                    const std::function<void(const HistogramOutput&)>& column)
{
    HistogramColumn bins;
    HistogramOutput out;
    auto before_end = [&] { return cursor.Position() < cursor.Maximum() - st.stop_margin; };
    bool first = true;
    // The first column is always attempted, even inside the stop margin.
    while (first || before_end()) {
        first = false;
        bins.Clear();
        const int start_day = current_day;
        for (;;) {
            const int before = cursor.Position();
            cursor.SetPosition(before + cursor.Step());
            const bool moved = cursor.Position() != before;
            const auto& rows = cursor.Rows();
            if (moved && !rows.empty()) {
                current_day = rows.front().day;
                // Only the first Step rows are counted, so successive steps do not count a row
                // twice; a negative step counts none.
                const size_t n = std::min(rows.size(), size_t(std::max(0, cursor.Step())));
                for (size_t i = 0; i < n; ++i)
                    bins.Add(HistogramPlace(reader.Value(rows[i], st.code), st.m, st.s,
                                            st.autoscale),
                             st.trim);
            }
            // A column closes on a day change (daily) or at per_column values, and also when the
            // cursor stops moving or reaches the margin.
            const bool more = st.daily ? current_day == start_day : bins.count < st.per_column;
            if (!moved || !more || !before_end())
                break;
        }
        // Columns of 100 values or fewer are dropped and do not advance out.column.
        if (bins.count > 100) {
            for (int b = 0; b < HistogramColumn::kBins; ++b)
                out.fraction[size_t(b)] = double(bins.bins[size_t(b)]) / bins.count;
            column(out);
            ++out.column;
        }
        if (cursor.Position() >= cursor.Maximum())
            break;
    }
}

QString GeneralNumber(double v)
{
    return QString::number(v, 'g', 15);
}

QStringList ClusterStats::Add(const SyllableRow& row)
{
    QStringList lines;
    const int c = row.cluster;
    // Cluster ids below 1 or from kClusters up are ignored.
    if (c < 1 || c >= kClusters)
        return lines;
    const float values[kFeatures] = {row.v[cDuration], row.v[cMeanPitch], row.v[cVarPitch],
                                     row.v[cMeanFM],   row.v[cVarFM],     row.v[cMeanEntropy],
                                     row.v[cVarEntropy], row.v[cMeanGoodness], row.v[cVarGoodness]};
    for (int f = 0; f < kFeatures; ++f)
        daily_sums[size_t(c)][size_t(f)] += values[f];
    ++daily_count[size_t(c)];
    const int day = row.day;
    // On the first row of a new day, an empty ring first flushes the day's running means as a -99
    // line, headed by the old ring_day, and resets the sums. While not full, the ring then takes
    // this row's values.
    if (ring_day[size_t(c)] != day) {
        if (ring_fill[size_t(c)] == 0) {
            QString line = QStringLiteral("-99,%1,%2").arg(ring_day[size_t(c)]).arg(c);
            for (int f = 0; f < kFeatures; ++f) {
                double& sum = daily_sums[size_t(c)][size_t(f)];
                sum /= daily_count[size_t(c)];
                line += QLatin1Char(',') + GeneralNumber(sum);
                sum = 0;
            }
            daily_count[size_t(c)] = 0;
            lines << line;
        }
        if (ring_fill[size_t(c)] < kRing + 1) {
            for (int f = 0; f < kFeatures; ++f)
                sample_rings[size_t(f)][size_t(c)][size_t(ring_fill[size_t(c)])] = values[f];
            ++ring_fill[size_t(c)];
        }
    }
    // A full ring writes one line of sorted entry 50 per feature, then restarts empty under this
    // day.
    if (ring_fill[size_t(c)] == kRing) {
        ring_day[size_t(c)] = day;
        ring_fill[size_t(c)] = 0;
        QString line = QStringLiteral("%1,%2.%3,%4,").arg(day).arg(row.hour).arg(row.minute).arg(c);
        std::vector<float> work;
        work.reserve(kRing);
        for (int f = 0; f < kFeatures; ++f) {
            const auto& ring = sample_rings[size_t(f)][size_t(c)];
            work.assign(ring.begin(), ring.begin() + kRing);
            std::sort(work.begin(), work.end());
            line += GeneralNumber(work[50]) + QLatin1Char(',');
            work.clear();
        }
        lines << line;
    }
    return lines;
}

}  // namespace maps
