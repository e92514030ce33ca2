/*
 * Runs the repeated redraws and the mark check that the header declares. Run redraws, paints each
 * view into an image, and takes the series list and the resident size once at the end of the
 * warm-up and again at the end. ShownAgainstKept matches each scatter series against the marks the
 * chart keeps for that series' colour, then matches the total of the points shown against the
 * chart's mark count.
 */
#include "support/chart_redraws.h"

#include "charts/ui/markchart.h"

#include <QChart>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScatterSeries>
#include <QStringList>

namespace redraws {

long long ResidentBytes()
{
    // Only Linux provides this file; elsewhere the open fails and the answer is 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) {
            // "VmRSS:     81304 kB"
            const QList<QByteArray> fields = line.mid(6).simplified().split(' ');
            // "VmRSS:     81304 kB" loses its label to mid(6), simplified() leaves "81304 kB", and
            // the first field gives 81304 * 1024 = 83255296 bytes.
            return fields.isEmpty() ? 0 : fields.front().toLongLong() * 1024;
        }
    return 0;
}

namespace {

QList<QAbstractSeries*> SeriesOf(const QList<QChartView*>& views)
{
    QList<QAbstractSeries*> series;
    for (QChartView* view : views)
        series += view->chart()->series();
    return series;
}

}  // namespace

Outcome Run(const QList<QChartView*>& views, int times, int warmup,
            const std::function<void()>& redraw)
{
    Outcome o;
    long long before = 0;
    for (int i = 0; i < times; ++i) {
        redraw();
        for (QChartView* view : views) {
            // A view not yet laid out can have size zero; the 100×80 floor still gives it
            // something to paint on.
            QImage screen(view->size().expandedTo(QSize(100, 80)), QImage::Format_RGB32);
            QPainter painter(&screen);
            view->render(&painter);
        }
        // i counts from 0, so this runs right after the warmup-th redraw. With warmup at 0 or
        // above times it never runs: after_warmup stays empty, before stays 0 and growth_mb
        // becomes the whole resident size.
        if (i + 1 == warmup) {
            o.after_warmup = SeriesOf(views);
            before = ResidentBytes();
        }
    }
    o.after_last = SeriesOf(views);
    // The result is in MiB and can be negative when memory was returned.
    o.growth_mb = double(ResidentBytes() - before) / (1024.0 * 1024.0);
    return o;
}

QString ShownAgainstKept(const TMarkChart& chart, int kind)
{
    QStringList problems;
    int shown = 0;
    for (QAbstractSeries* abstract : chart.chart()->series()) {
        auto* series = qobject_cast<QScatterSeries*>(abstract);
        if (!series)
            continue;
        const QList<QPointF> points = series->points();
        shown += int(points.size());
        if (points.isEmpty())
            continue;
        // The marks are looked up by the series' RGB colour, so two series of one colour read the
        // same marks.
        const std::vector<QPointF> kept = chart.Marks(series->color().rgb(), kind);
        if (points != QList<QPointF>(kept.begin(), kept.end()))
            problems << QStringLiteral("the series of colour %1 shows %2 points, the chart "
                                       "keeps %3")
                            .arg(series->color().name())
                            .arg(points.size())
                            .arg(kept.size());
    }
    // This catches marks the chart keeps that no series shows, which the per-series comparison
    // above cannot see.
    if (shown != chart.MarkCount())
        problems << QStringLiteral("%1 points shown, %2 marks kept")
                        .arg(shown)
                        .arg(chart.MarkCount());
    return problems.join(QStringLiteral("; "));
}

}  // namespace redraws
