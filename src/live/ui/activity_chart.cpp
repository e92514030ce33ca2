// The vocalization activity chart of a live channel.
#include "live/ui/activity_chart.h"

#include <QChart>
#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

namespace live {

namespace {

// Six colours of their own, one per kind (the chart theme repeats its first after five).
const QColor kKindColours[kKinds] = {QColor(32, 120, 220), QColor(90, 170, 60),
                                     QColor(240, 150, 20), QColor(120, 80, 200),
                                     QColor(210, 60, 50),  QColor(20, 170, 170)};
// Title k names kind k as TallyKind numbers the kinds, matching kKindColours by index.
const char* const kKindTitles[kKinds] = {"Low FM notes", "High FM notes",     "High pitch notes",
                                         "Low FM calls", "High FM syllables", "High pitch syllables"};

}  // namespace

// The chart takes ownership of the axes and series added to it; the caller owns the chart and gets
// the series pointers through `series`.
QChart* ActivityChart(const QString& title, qreal marker_size, ActivitySeries& series)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    auto* x = new QValueAxis;
    x->setRange(0, 24);
    x->setLabelFormat(QStringLiteral("%d"));
    auto* y = new QValueAxis;
    y->setRange(0, 10);
    // Whole numbers at every tick: 0, 2, .. 10.
    y->setTickCount(6);
    y->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (int k = 0; k < kKinds; ++k) {
        auto* s = new QScatterSeries;
        s->setName(QString::fromLatin1(kKindTitles[k]));
        s->setMarkerSize(marker_size);
        s->setColor(kKindColours[k]);
        s->setBorderColor(kKindColours[k]);
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        // Kept by kind so that ShowActivity can replace each series' points in place.
        series[static_cast<size_t>(k)] = s;
    }
    return chart;
}

void ShowActivity(QChartView* view, const ActivitySeries& series, const ActivityHistory& history,
                  int ch)
{
    // The largest count of any kind in any bin, which sets the count axis.
    int top = 0;
    for (int k = 0; k < kKinds; ++k) {
        QList<QPointF> points;
        points.reserve(kBins);
        for (int l = 0; l < kBins; ++l) {
            const int y = history.Count(ch, k, l);
            top = std::max(top, y);
            // Integer division: bins 4 .. 7 all plot at hour 1, so an hour's four quarter hours
            // stack at one x, and bins 96 .. 99 sit at 24.
            points << QPointF(l / 4, y);
        }
        series[static_cast<size_t>(k)]->replace(points);
    }
    // Only the first vertical axis is resized; a chart with none keeps its range.
    const auto axes = view->chart()->axes(Qt::Vertical);
    if (!axes.isEmpty())
        if (auto* y = qobject_cast<QValueAxis*>(axes.front()))
            y->setRange(0, std::max(10, top + top / 10 + 1));
}

}  // namespace live
