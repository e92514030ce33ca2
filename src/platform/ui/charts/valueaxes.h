#pragma once
// A series shown against two value axes of its own chart, at the bottom and at the left.
#include <QAbstractSeries>
#include <QChart>
#include <QValueAxis>

namespace ui {

struct ValueAxes {
    QValueAxis* x = nullptr;
    QValueAxis* y = nullptr;
};

// Adds `series` to `chart` with a new value axis at the bottom and one at the left, both
// attached to it; the chart owns all three.
inline ValueAxes AddWithValueAxes(QChart* chart, QAbstractSeries* series)
{
    chart->addSeries(series);
    ValueAxes axes{new QValueAxis, new QValueAxis};
    chart->addAxis(axes.x, Qt::AlignBottom);
    chart->addAxis(axes.y, Qt::AlignLeft);
    series->attachAxis(axes.x);
    series->attachAxis(axes.y);
    return axes;
}

}  // namespace ui
