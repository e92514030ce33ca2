#pragma once
// The vocalization activity chart of a live channel, as both live windows show it: the hours of
// the day across, the syllables counted in each quarter hour up, one series of points per kind
// of syllable in a colour of its own.
#include "live/live_rules.h"

#include <QString>

#include <array>

class QChart;
class QChartView;
class QScatterSeries;

namespace live {

// The series of one chart, by kind.
using ActivitySeries = std::array<QScatterSeries*, kKinds>;

// A new chart titled `title`: hours 0 to 24, counts 0 to 10 with a whole number at every tick,
// and a series per kind (named after it, points of `marker_size`), answered in `series`.
QChart* ActivityChart(const QString& title, qreal marker_size, ActivitySeries& series);

// Shows channel ch of `history` in the chart of `view`: each quarter hour's count at the hour it
// belongs to; the count axis grows with the largest count (0 to 10 at the least).
void ShowActivity(QChartView* view, const ActivitySeries& series, const ActivityHistory& history,
                  int ch);

}  // namespace live
