// Batches in parallel: 1, 2 and 3 processes of the program, each running the batch window over a
// folder of its own (4 one-minute recordings, raw features and syllables saved), all filing into
// one database of one server, with one batch name for all (one file table, raw-feature and
// syllable table) or a name each. Reports the wall time from the start of the processes to the
// end of the last, and checks that every file was filed once under an index of its own.
//
// The benchmark starts itself once per process with "--batch-process NAME FOLDER"; that process
// runs one batch through the window offscreen, as bench_batch does, and ends.
//
// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT):
// scripts/bench_with_server.sh bench_batch_processes starts a throwaway one and runs this program.
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "processing/ui/batchwindow.h"
#include "store/dataform.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFilesPerProcess = 4;
constexpr int kSeconds = 60;

// One batch through the window: `name`, the files of `folder`. Returns the files accepted.
int RunOneBatch(const QString& name, const QString& folder)
{
    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    StartForm->batch->click();
    Tbatch* w = batch_window;
    w->batch_mode->setItemIndex(1);
    w->batch_name1->setText(name);
    w->batch_choices->click();
    w->save1->setItemIndex(0);  // raw features and syllables
    w->goto_parameters->click();
    w->features_calc->click();
    w->DirectoryListBox1->setDirectory(folder);
    w->to_segmentationClick();
    w->derivTB->setValue(75);
    w->to_review->click();
    if (w->Draw1->isChecked())
        w->Draw1->click();
    w->batch_process->click();
    while (w->running) {
        QCoreApplication::processEvents();
        ui::IdleDispatcher::instance().runOnce();
    }
    const int accepted = w->tally.files_accepted;
    delete w;
    DestroyStartupObjects();
    return accepted;
}

void BM_BatchesInParallel(benchmark::State& state)
{
    const int processes = static_cast<int>(state.range(0));
    const bool one_name = state.range(1) != 0;
    bench::RunHome home(QStringLiteral("processes"));
    if (!home.problem().isEmpty()) {
        state.SkipWithError(home.problem().toStdString().c_str());
        return;
    }
    int rate = 44100;
    const QByteArray wave = bench::WaveBytes(bench::SongOfSeconds(kSeconds, rate), rate);
    for (int p = 0; p < processes; ++p) {
        const QString folder = home.path() + QStringLiteral("/sounds/p%1").arg(p);
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerProcess; ++i) {
            QFile f(folder + QStringLiteral("/bench_June_18_2007_1%1_%2_00.wav")
                                 .arg(p)
                                 .arg(i, 2, 10, QChar('0')));
            f.open(QIODevice::WriteOnly);
            f.write(wave);
        }
    }
    // The first start makes the database's tables; the runs then start together.
    {
        QProcess first;
        first.start(QCoreApplication::applicationFilePath(), {"--make-tables"});
        first.waitForFinished(-1);
    }
    double seconds = 0;
    bool failed = false;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> running;
        QElapsedTimer clock;
        clock.start();
        for (int p = 0; p < processes; ++p) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const QString name = one_name ? QStringLiteral("shared") : QStringLiteral("own%1").arg(p);
            process->start(QCoreApplication::applicationFilePath(),
                           {"--batch-process", name, home.path() + QStringLiteral("/sounds/p%1").arg(p)});
            running.push_back(std::move(process));
        }
        for (auto& process : running) {
            process->waitForFinished(-1);
            const QString out = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
            if (process->exitCode() != 0 || out != QString::number(kFilesPerProcess)) {
                failed = true;
                state.SkipWithError(("a batch process failed: " + out).toStdString().c_str());
            }
        }
        seconds += clock.elapsed() / 1000.0;
    }
    if (failed)
        return;
    // Every file once, under an index of its own in its file table.
    int filed = 0;
    int indexes = 0;
    for (int p = 0; p < (one_name ? 1 : processes); ++p) {
        const QString table =
            one_name ? QStringLiteral("file_table_shared") : QStringLiteral("file_table_own%1").arg(p);
        filed += home.admin().scalar("SELECT COUNT(*) FROM " + table).toInt();
        indexes += home.admin().scalar("SELECT COUNT(DISTINCT file_index) FROM " + table).toInt();
    }
    if (filed != processes * kFilesPerProcess || indexes != filed)
        state.SkipWithError("files were lost or share an index");
    state.counters["wall_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["files"] = filed;
    state.SetLabel(one_name ? "one batch name" : "a batch name each");
}

BENCHMARK(BM_BatchesInParallel)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    const bool make_tables = argc >= 2 && std::strcmp(argv[1], "--make-tables") == 0;
    const bool batch = argc >= 4 && std::strcmp(argv[1], "--batch-process") == 0;
    if (!make_tables && !batch)
        return bench::RunBenchmarks(argc, argv);
    // One program of the benchmark's: the tables made, or one batch run.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString name = batch ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString folder = batch ? QString::fromLocal8Bit(argv[3]) : QString();
    int one = 1;
    ui::Application app(one, argv);
    ui::DialogScript::setScripted(true);
    if (make_tables) {
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
        DestroyStartupObjects();
        return 0;
    }
    std::printf("%d\n", RunOneBatch(name, folder));
    std::fflush(stdout);
    return 0;
}
