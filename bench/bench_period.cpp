// The period and feature-space pages of the exploration window, on their own work:
//  - the mean distance of a 60 s interval (60 000 frames, nine in ten of them sound) beside one
//    pass that only sums its four normalised arrays over the sound frames (mean_ratio, at most 3);
//  - redrawing a 60 000-point path of the 3-D feature space beside drawing the same points as
//    one 2-D polyline with QPainter on a picture of the same size (path_ratio, at most 3).
//
// Counters are medians of several runs in seconds and their ratios. Needs no database server:
// scripts/bench_period.sh builds and runs it.
#include "explore/period.h"
#include "platform/ui/charts/scatter3d.h"
#include "support/bench_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
double Seconds(F&& work, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        t.push_back(clock.nsecsElapsed() / 1e9);
    }
    return Median(t);
}

void BM_MeanDistance60s(benchmark::State& state)
{
    const int frames = 60000;
    std::mt19937 g(5);
    std::normal_distribution<float> n;
    std::vector<float> p(frames + 1), f(frames + 1), e(frames + 1), q(frames + 1);
    std::vector<uint8_t> sound(frames + 1);
    for (int i = 0; i <= frames; ++i) {
        p[size_t(i)] = n(g);
        f[size_t(i)] = n(g);
        e[size_t(i)] = n(g);
        q[size_t(i)] = n(g);
        sound[size_t(i)] = (i % 10) != 0;
    }
    const explore::FrameFeatures features{p.data(), f.data(), e.data(), q.data(), sound.data(),
                                          frames + 1};
    double mean = 0, plain = 0;
    for (auto _ : state) {
        const double m = Seconds([&] { mean = explore::MeanDistance(features, 1, frames); }, 21);
        const double s = Seconds(
            [&] {
                double sum = 0;
                for (int i = 1; i < frames; ++i)
                    if (sound[size_t(i)])
                        sum += static_cast<double>(p[size_t(i)]) + f[size_t(i)] + e[size_t(i)] +
                               q[size_t(i)];
                plain = sum;
            },
            21);
        benchmark::DoNotOptimize(mean);
        benchmark::DoNotOptimize(plain);
        state.counters["mean_s"] = m;
        state.counters["sum_s"] = s;
        state.counters["mean_ratio"] = s > 0 ? m / s : 0;
    }
}
BENCHMARK(BM_MeanDistance60s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeatureSpacePath(benchmark::State& state)
{
    const int points = 60000;
    const QSize size(700, 390);
    TScatter3D chart;
    chart.resize(size);
    std::mt19937 g(9);
    std::normal_distribution<double> n;
    std::vector<std::array<double, 3>> xyz(static_cast<size_t>(points));
    double x = 0, y = 0, z = 0;
    for (auto& v : xyz) {
        x += n(g);
        y += n(g);
        z += n(g);
        v = {x, y, z};
    }
    chart.SetDataColor(qRgb(255, 0, 0));
    chart.MoveTo(xyz[0][0], xyz[0][1], xyz[0][2]);
    for (size_t i = 1; i < xyz.size(); ++i)
        chart.DrawTo(xyz[i][0], xyz[i][1], xyz[i][2]);
    // The same points in 2-D, already projected.
    QPolygonF flat;
    for (const auto& v : xyz)
        flat << chart.Project(v[0], v[1], v[2], size);
    for (auto _ : state) {
        const double path = Seconds([&] { benchmark::DoNotOptimize(chart.Render(size)); }, 9);
        const double line = Seconds(
            [&] {
                QImage image(size, QImage::Format_RGB32);
                QPainter p(&image);
                p.fillRect(image.rect(), Qt::white);
                p.setPen(QColor(255, 0, 0));
                p.drawPolyline(flat);
                p.end();
                benchmark::DoNotOptimize(image);
            },
            9);
        state.counters["path_s"] = path;
        state.counters["polyline_s"] = line;
        state.counters["path_ratio"] = line > 0 ? path / line : 0;
    }
}
BENCHMARK(BM_FeatureSpacePath)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
