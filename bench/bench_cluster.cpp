// Analyze of 19 000 syllables, stage by stage: reading the interval from the server, the pair
// distances, sorting the pairs, merging them into clusters and the shown slot_time, at the default
// distance threshold (0.015) and at the largest (0.2); beside a plain loop that computes every
// pair's mean squared difference over the same columns in float32.
//
// The syllables are those of a batch of the real recordings (tests/data/birdsong, run through
// the batch window), their rows repeated with small jitter up to 19 000.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT):
// scripts/bench_cluster.sh starts a throwaway one and runs this program.
#include "app/startform.h"
#include "app/startup.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "processing/ui/batchwindow.h"
#include "store/dataform.h"
#include "tables/cluster_store.h"
#include "tables/clustering.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kSyllables = 19000;

// The database, the batch table of the real recordings and the 19 000-row table made of it.
struct Fixture {
    bench::RunHome home{QStringLiteral("cluster")};
    platform::db::Connection& admin = home.admin();
    int batch_rows = 0;
    bool ready = false;
    QString problem;

    Fixture()
    {
        problem = home.problem();
        if (!problem.isEmpty())
            return;
        int i = 0;
        for (const char* name : {"bf_gy6or6_song_16bit_44k.wav", "bf_gy6or6_song_16bit_32k.wav"})
            QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/") + QLatin1String(name),
                        home.path() + QStringLiteral("/sounds/bird_June_18_2007_10_%1_00.wav").arg(i++));
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();

        StartForm->batch->click();
        Tbatch* w = batch_window;
        w->batch_mode->setItemIndex(1);
        w->batch_name1->setText(QStringLiteral("real"));
        w->batch_choices->click();
        w->save1->setItemIndex(1);  // syllables only
        w->goto_parameters->click();
        w->features_calc->click();
        w->DirectoryListBox1->setDirectory(home.path() + "/sounds");
        w->to_segmentationClick();
        w->derivTB->setValue(75);
        w->to_review->click();
        w->batch_process->click();
        while (w->running)
            ui::IdleDispatcher::instance().runOnce();
        delete w;

        batch_rows = admin.scalar("SELECT COUNT(*) FROM syll_real").toInt();
        if (batch_rows == 0) {
            problem = QStringLiteral("the batch of the real recordings gave no syllables");
            return;
        }
        // The batch's rows again and again, each copy's features moved by up to 0.5 %.
        DataForm->CreateSyllableTable(QStringLiteral("syll_bench"));
        admin.exec(QStringLiteral(
                       "INSERT INTO syll_bench (serial_number, bird_ID, duration, mean_pitch, "
                       "mean_entropy, mean_FM, mean_mean_frequency, mean_goodness_of_pitch, "
                       "var_pitch, var_FM, var_entropy, var_goodness_of_pitch, file_name) "
                       "SELECT r.serial_number, r.bird_ID, r.duration * j, r.mean_pitch * j, "
                       "r.mean_entropy * j, r.mean_FM * j, r.mean_mean_frequency * j, "
                       "r.mean_goodness_of_pitch * j, r.var_pitch * j, r.var_FM * j, "
                       "r.var_entropy * j, r.var_goodness_of_pitch * j, r.file_name "
                       "FROM (SELECT seq, 1 + (CAST((seq * 7919) MOD 101 AS SIGNED) - 50) * 0.0001 AS j "
                       "FROM seq_1_to_%1) s JOIN syll_real r ORDER BY s.seq, r.recnum LIMIT %2")
                       .arg(kSyllables / batch_rows + 1)
                       .arg(kSyllables + 10));
        DataForm->Records.setTableName(QStringLiteral("syll_bench"));
        ready = true;
    }
    ~Fixture()
    {
        DestroyStartupObjects();
    }
};

Fixture& Shared()
{
    return bench::SharedFixture<Fixture>();
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

const std::array<bool, clustering::kItems> kFlags = {true, true, true, true, true, true,
                                                     false, false, false, false, false};

void BM_Analyze(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError(f.problem.toStdString().c_str());
        return;
    }
    const float threshold = float(state.range(0)) * 0.001f;
    double read = 0, distances = 0, sort = 0, merge = 0, slot_time = 0;
    std::size_t pairs = 0;
    int clusters = 0;
    bool refused = false;
    // One clusterer for the run, as a window keeps one: later analyses reuse its room.
    CSyllableClusters k;
    for (auto _ : state) {
        CFeatureMatrix matrix;
        auto t = std::chrono::steady_clock::now();
        clustering::IntervalRequest request;
        request.recnum_above = 0;
        request.duration_above = 0;
        request.duration_below = 100000;
        request.limit = kSyllables;
        const auto reading = clustering::ReadInterval(*DataForm, request, kFlags,
                                                      clustering::ScaleOf(*option), matrix, false);
        read += Seconds(t);

        t = std::chrono::steady_clock::now();
        const auto result = k.ComputePairDistances(std::move(matrix), reading.n, kFlags, threshold);
        distances += Seconds(t);
        if (result != CSyllableClusters::PairsResult::done) {
            refused = true;
            continue;
        }
        pairs = k.pair_list.size();

        t = std::chrono::steady_clock::now();
        k.SortPairs();
        sort += Seconds(t);

        t = std::chrono::steady_clock::now();
        k.ClusterPairs((long long)pairs, MergeLimits{});
        merge += Seconds(t);
        clusters = k.ClusterCount();

        t = std::chrono::steady_clock::now();
        CClusterTracer tracer;
        std::vector<CClusterTracer::TraceMeans> means;
        std::size_t shown = 0;
        for (int q = 0; q < 15; ++q) {
            means.push_back(CClusterTracer::FromColumnMeans(k.SlotMeans(q)));
            shown += k.SlotMembers(q).size();
        }
        benchmark::DoNotOptimize(tracer.Nearest(means));
        benchmark::DoNotOptimize(shown);
        slot_time += Seconds(t);
    }
    const double n = double(state.iterations());
    state.counters["read_s"] = read / n;
    state.counters["distances_s"] = distances / n;
    state.counters["sort_s"] = sort / n;
    state.counters["merge_s"] = merge / n;
    state.counters["slots_s"] = slot_time / n;
    state.counters["without_read_s"] = (distances + sort + merge + slot_time) / n;
    state.counters["pairs"] = double(pairs);
    state.counters["clusters"] = clusters;
    state.counters["refused_too_many_pairs"] = refused ? 1 : 0;
    state.counters["batch_rows"] = f.batch_rows;
}
BENCHMARK(BM_Analyze)->Arg(15)->Arg(200)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// Every pair's mean squared difference over the same six columns, in float32, one pair at a
// time over the matrix rows.
void BM_PlainPairLoop(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError(f.problem.toStdString().c_str());
        return;
    }
    CFeatureMatrix matrix;
    clustering::IntervalRequest request;
    request.duration_below = 100000;
    request.limit = kSyllables;
    const int n = clustering::ReadInterval(*DataForm, request, kFlags,
                                           clustering::ScaleOf(*option), matrix, false)
                      .n;
    const std::vector<int> columns = CSyllableClusters::ComparedColumns(kFlags);
    const float k = float(columns.size());
    for (auto _ : state) {
        float total = 0;
        for (int a = 1; a <= n; ++a) {
            const float* ra = matrix.row(a);
            for (int b = a + 1; b <= n; ++b) {
                const float* rb = matrix.row(b);
                float s = 0;
                for (int c : columns) {
                    const float d = ra[c] - rb[c];
                    s = s + d * d;
                }
                total = total + s / k;
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainPairLoop)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
