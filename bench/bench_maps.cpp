// Frames per second of the feature-map window's 2-D and 3-D movies of a 100 000-row syllable
// table with the "Clusters" preset (4000 syllables shown, 500 read per frame): each frame is one
// step of the movie timer, the query of its rows included, and the chart painted. The target is
// 20 frames per second, the rate of the preset's 50 ms timer.
//
// BM_MovieWithLines: the same preset with "draw lines" ticked (every syllable joined to the one
// before it), 500 frames: at least 20 frames per second, and the resident memory after the last
// frame as after the 50th (rss_growth_mb near 0), since the lines are trimmed with the marks.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT):
// scripts/bench_maps.sh starts a throwaway one and runs this program.
#include "app/startform.h"
#include "app/startup.h"
#include "charts/ui/markchart.h"
#include "maps/ui/dvdmap.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/charts/scatter3d.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QChart>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

struct Fixture {
    bench::RunHome home{QStringLiteral("maps")};
    platform::db::Connection& admin = home.admin();
    TDVD_map* window = nullptr;
    QString problem;

    Fixture()
    {
        problem = home.problem();
        if (!problem.isEmpty())
            return;
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
        DataForm->CreateSyllableTable("syll_bench");
        // Ten days of syllables in 18 clusters, features spread about the Options' medians.
        admin.exec(QStringLiteral(
                       "INSERT INTO syll_bench (serial_number, bird_ID, start_on, duration, "
                       "mean_FM, mean_pitch, mean_entropy, day, hour, minute, second, cluster, "
                       "file_name) SELECT 39508 + FLOOR((seq - 1) / 10000) + 0.36, 'b', seq * 200, "
                       "30 + (seq * 7) % 150, 20 + (seq * 13) % 45, 500 + (seq * 31) % 3000, "
                       "-4 + ((seq * 17) % 300) / 100, 10 + FLOOR((seq - 1) / 10000), "
                       "7 + FLOOR((seq - 1) / 1000) % 10, 0, 0, 1 + seq % 18, "
                       "CONCAT('f', FLOOR(seq / 50), '.wav') FROM seq_1_to_%1")
                       .arg(kRows));
        StartForm->dvd->click();
        window = DVD_map;
        DataForm->tableChooser = [](int) { return QStringLiteral("syll_bench"); };
        window->open_table->click();
        window->color_scheme->setItemIndex(0);
        window->cluster_mode->click();
        window->resize(1260, 740);
    }
    ~Fixture()
    {
        if (window)
            delete window;
        if (!problem.isEmpty())
            return;
        DestroyStartupObjects();
    }
};

Fixture& fixture()
{
    return bench::SharedFixture<Fixture>();
}

// One frame: the timer's step, then the chart painted as the screen would.
void BM_Movie(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.problem.isEmpty()) {
        state.SkipWithError(f.problem.toStdString().c_str());
        return;
    }
    const bool three_d = state.range(0) == 3;
    TDVD_map* w = f.window;
    w->display->setCurrentIndex(three_d ? 3 : 1);
    w->stopClick();
    w->chart3D->Clear();
    QWidget* chart = three_d ? static_cast<QWidget*>(w->chart3D) : static_cast<QWidget*>(w->chart);
    QImage frame(chart->size().expandedTo(QSize(640, 480)), QImage::Format_RGB32);
    // The chart fills up to 4000 syllables before the frames are timed.
    for (int i = 0; i < 8; ++i)
        w->Timer1Timer();
    for (auto _ : state) {
        w->Timer1Timer();
        chart->render(&frame);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shown"] = three_d ? w->chart3D->ItemCount() : w->chart->MarkCount();
}
BENCHMARK(BM_Movie)->Arg(2)->Arg(3)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory of the process (Linux), in megabytes.
double ResidentMegabytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

void BM_MovieWithLines(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.problem.isEmpty()) {
        state.SkipWithError(f.problem.toStdString().c_str());
        return;
    }
    TDVD_map* w = f.window;
    w->display->setCurrentIndex(1);
    w->cluster_mode->click();
    w->stopClick();
    if (!w->line->isChecked())
        w->line->click();
    w->bout_termination_dur->setValue(500);
    QImage frame(w->chart->size().expandedTo(QSize(640, 480)), QImage::Format_RGB32);
    int frames = 0;
    double rss_at_50 = 0;
    for (auto _ : state) {
        w->Timer1Timer();
        static_cast<QWidget*>(w->chart)->render(&frame);
        if (++frames == 50)
            rss_at_50 = ResidentMegabytes();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shown"] = w->chart->ItemCount();
    state.counters["segments"] = w->chart->SegmentCount();
    state.counters["series"] = double(w->chart->chart()->series().size());
    state.counters["rss_mb"] = ResidentMegabytes();
    state.counters["rss_growth_mb"] = ResidentMegabytes() - rss_at_50;
    w->line->click();
}
BENCHMARK(BM_MovieWithLines)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
