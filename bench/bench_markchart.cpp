// Memory and time of a redraw of the mark chart as the window with slave channels redraws a
// slave's trace at every master file: the chart cleared, 1000 marks of kind 1 added, shown and
// painted. The baseline is a bare Qt Charts scatter series of the same colour and marker, kept,
// whose 1000 points are replaced at each redraw and painted alike.
//
// rss_kb_per_redraw: the resident memory after the timed redraws less after a warm-up of 50,
// per redraw. It is near 0 for both. Before the mark chart kept its series (a clear removed and
// deleted them, and Qt Charts deletes a removed series' drawing only back in the event loop) a
// redraw took some 740 kB and 24 ms here against 2.9 ms now and 1.7 ms for the baseline, on a
// machine shared with other builds.
// series: the chart's series after the run (1 for both).
#include "charts/ui/markchart.h"
#include "support/bench_support.h"

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace {

constexpr int kMarks = 1000;
constexpr int kWarmup = 50;
constexpr QRgb kTrace = 0xFF0000C0;

// The trace of the n-th file: a slowly changing amplitude, different at every file.
double TraceValue(int file, int i)
{
    return 250 + 200 * std::sin(0.01 * i + 0.1 * file);
}

// Redraws `view` through `redraw` (given the redraw's number), painting it each time as the
// screen would; the warm-up first, then the timed redraws.
void Measure(benchmark::State& state, QChartView* view, const std::function<void(int)>& redraw)
{
    QImage screen(view->size(), QImage::Format_RGB32);
    int n = 0;
    auto once = [&] {
        redraw(n++);
        QPainter painter(&screen);
        view->render(&painter);
    };
    for (int i = 0; i < kWarmup; ++i)
        once();
    const long long before = bench::ResidentBytes();
    for (auto _ : state)
        once();
    const double timed = double(n - kWarmup);
    state.counters["rss_kb_per_redraw"] = double(bench::ResidentBytes() - before) / 1024.0 / timed;
    state.counters["series"] = double(view->chart()->series().size());
}

void BM_MarkChartTrace(benchmark::State& state)
{
    TMarkChart chart;
    chart.resize(240, 80);
    chart.SetRange(0, 780, 0, 500);
    Measure(state, &chart, [&chart](int file) {
        chart.ClearGraph();
        for (int i = 0; i < kMarks; ++i)
            chart.MarkAt(kTrace, 1, i, TraceValue(file, i));
        chart.Redraw();
    });
}
BENCHMARK(BM_MarkChartTrace)->Iterations(500)->Unit(benchmark::kMillisecond);

// The baseline: one series kept, its points replaced.
void BM_KeptSeriesTrace(benchmark::State& state)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    QChartView view(chart);
    view.resize(240, 80);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setRange(0, 780);
    y->setRange(0, 500);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* series = new QScatterSeries;
    series->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    series->setMarkerSize(4);
    series->setColor(QColor(kTrace));
    series->setBorderColor(QColor(kTrace));
    series->setPen(Qt::NoPen);
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    Measure(state, &view, [series](int file) {
        QList<QPointF> points;
        points.reserve(kMarks);
        for (int i = 0; i < kMarks; ++i)
            points << QPointF(i, TraceValue(file, i));
        series->replace(points);
    });
}
BENCHMARK(BM_KeptSeriesTrace)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
