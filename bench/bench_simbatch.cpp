// The similarity batch of the exploration window on a real database server: 100 "Table1 x
// Table2" comparisons (two syllable tables of ten rows, the longest syllables the window found
// in the real song, each row's interval widened by the buffer), run through the page's "Do it now!" and
// stepped by the idle dispatcher, beside the same 100 scorings called directly on the engine's
// arrays.
//
// Counters: batch_s (the run: both loads of the file, the rows read, 100 scorings and their rows
// saved, idle stepping), direct_s (the 100 scorings alone), ratio = batch_s / direct_s (the
// run beside its scorings alone, the two analyses of the file included), loads_s (the file
// analysed as sound 1 and as sound 2, with images, as a run does), one_pair_s (the same run on
// tables of one row each: the loads, the rows read and one comparison), rows_s (the 100 score
// rows stored as a run stores them: together, in one transaction), pair_s = (batch_s -
// one_pair_s) / 99 (what one more comparison costs in the run: the loads cancel out, as both
// runs make them alike), window_ratio = pair_s / (direct_s / 100) - 1 (the window's work
// around each scoring beside the scoring itself: at most 0.5), window_ratio_without_rows (the
// same less a row's share of rows_s), step_ratio = (batch_s - loads_s) / direct_s (the run less
// the loads as measured outside it, beside the scorings), rows (the `similarity` rows the run
// wrote: 100) and pair_frames (mean frames of an interval). The direct scorings keep their
// matrices' room, as the window does. Every time is the least of nine runs.
//
// The wall-clock figures above move with the load of the machine (pair_s is a difference of two
// of them). The window's work per comparison is therefore measured again in processor time of
// the thread that runs the window (the window steps its batch on it, one comparison a step; the
// server's own work is not counted), over a run of 900 comparisons (two tables of 30 rows, the
// same syllables again). Its steps after the first (which loads the file twice) hold 899
// comparisons and the rows' commit at the end, and nothing else; after each of them the
// scoring of its pair is called directly, so that the two are timed under the same load. Each
// step and each scoring is timed on its own, and the least of the nine rounds taken for each.
// Counters: many_steps, many_steps_cpu_s (the 899 steps), many_direct_cpu_s (their 899
// scorings alone), pair_cpu_s = many_steps_cpu_s / 899, and window_cpu_ratio =
// many_steps_cpu_s / many_direct_cpu_s - 1: the window's work around each scoring beside the
// scoring itself.

// Needs the server of VIRELLE_DB_SOCKET (or VIRELLE_DB_HOST / VIRELLE_DB_PORT), logging in as the
// OS user's own account: scripts/bench_simbatch.sh starts a throwaway one and runs this program.
#include "processing/option.h"
#include "explore/similarity.h"
#include "explore/similarity_batch.h"
#include "explore/ui/exploration.h"
#include "explore/ui/opensound.h"
#include "store/dataform.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "support/bench_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 10;      // rows per table: 100 pairs
constexpr int kBuffer = 40;    // frames added before and after each syllable
constexpr int kManyRows = 30;  // rows per table of the processor-time measure: 900 pairs

// Processor time of the calling thread so far.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SimilarityBatchTables(benchmark::State& state)
{
    bench::RunHome home(QStringLiteral("simbatch"));
    if (!home.problem().isEmpty()) {
        state.SkipWithError(home.problem().toStdString().c_str());
        return;
    }
    const QString song = home.sounds() + "/song.wav";
    QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"), song);

    Toption::taperBuilder = nullptr;
    CreateStartupObjects();
    StartForm->single->click();
    TForm1* w = Form1;

    // The song opened whole as sound 1: its syllables make both tables.
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        d.DirectoryListBox1->setDirectory(home.sounds());
        d.sound_list->setCurrentRow(0);
        d.sound_listClick();
        d.pagination->setItemIndex(0);
        d.OKBtnClick();
        return static_cast<int>(ui::mrOk);
    });
    w->s1.open_button->click();
    const double ms = w->calc1.ms_per_frame;
    std::vector<Features> syllables = w->calc1.syllables;
    std::sort(syllables.begin(), syllables.end(),
              [](const Features& a, const Features& b) { return a.duration > b.duration; });
    if (syllables.size() < 2 || ms <= 0) {
        state.SkipWithError(QStringLiteral("the song gave %1 syllables at %2 ms per frame")
                                .arg(syllables.size())
                                .arg(ms)
                                .toStdString()
                                .c_str());
        delete w;
        DestroyStartupObjects();
        return;
    }
    TDataForm& g = *DataForm;
    for (const char* table : {"syll_bench1", "syll_bench2", "syll_one1", "syll_one2", "syll_many1", "syll_many2"})
        g.CreateSyllableTable(QLatin1String(table));
    std::vector<explore::BatchRow> rows1, rows2, many1, many2;
    // The pairs of the 900 comparisons, in the order the run takes them (every row of the first
    // table against the first row of the second, then against its second row, ...).
    std::vector<std::pair<const explore::BatchRow*, const explore::BatchRow*>> many_pairs;
    for (int i = 0; i < 2 * kManyRows; ++i) {
        const Features& f = syllables[static_cast<size_t>(i) % syllables.size()];
        explore::BatchRow r{i + 1, QStringLiteral("song.wav"), f.start_on * ms, f.duration * ms};
        (i < kManyRows ? many1 : many2).push_back(r);
        home.admin().exec(QStringLiteral("INSERT INTO %1 (file_name, start_on, duration) VALUES "
                                         "('song.wav', %2, %3)")
                              .arg(i < kManyRows ? "syll_many1" : "syll_many2")
                              .arg(r.start_on, 0, 'g', 15)
                              .arg(r.duration, 0, 'g', 15));
    }
    for (int i = 0; i < 2 * kRows; ++i) {
        // The longest syllables, again from the first when the song has fewer.
        const Features& f = syllables[static_cast<size_t>(i) % syllables.size()];
        explore::BatchRow r{i + 1, QStringLiteral("song.wav"), f.start_on * ms, f.duration * ms};
        (i < kRows ? rows1 : rows2).push_back(r);
        home.admin().exec(QStringLiteral("INSERT INTO %1 (file_name, start_on, duration) VALUES "
                                         "('song.wav', %2, %3)")
                              .arg(i < kRows ? "syll_bench1" : "syll_bench2")
                              .arg(r.start_on, 0, 'g', 15)
                              .arg(r.duration, 0, 'g', 15));
        // The first row of each table alone: a run of one comparison.
        if (i == 0 || i == kRows)
            home.admin().exec(QStringLiteral("INSERT INTO %1 (file_name, start_on, duration) "
                                             "VALUES ('song.wav', %2, %3)")
                                  .arg(i == 0 ? "syll_one1" : "syll_one2")
                                  .arg(r.start_on, 0, 'g', 15)
                                  .arg(r.duration, 0, 'g', 15));
    }
    for (const explore::BatchRow& r2 : many2)
        for (const explore::BatchRow& r1 : many1)
            many_pairs.emplace_back(&r1, &r2);
    const QString divisor = QString::number(ms, 'g', 9);
    const float divisor_value = divisor.toFloat();

    std::vector<double> batch, one_pair, direct, loads, saves;
    // Per step of the run of 900 comparisons and per scoring of its pairs: the least processor
    // time of the rounds (a disturbance from other work on the machine seldom hits the same
    // step in every round).
    std::vector<double> step_least, scoring_least;
    std::vector<double> steps_cpu; // processor time of each step of the last run
    int many_steps = 0;
    explore::SimilarityRoom room;
    int rows_written = 0;
    double frames = 0;
    // The run through the page on two tables, as a user starts it; its time.
    // `between`, when given, is called after each step with the step's index.
    const auto run = [&](const char* table1, const char* table2,
                         const std::function<void(size_t)>& between = nullptr) {
        home.admin().exec("DELETE FROM similarity");
        g.Records.close();
        g.Records.setTableName(QLatin1String(table1));
        g.Records1.close();
        g.Records1.setTableName(QLatin1String(table2));
        // Scored without the similarity pictures, as the direct scorings are.
        if (w->gui->isChecked())
            w->gui->click();
        w->SetBatchMode(3);
        w->folder->setText(home.sounds() + "/");
        w->folder2->setText(home.sounds() + "/");
        w->to_ms->setText(divisor);
        w->to_ms_start->setText(divisor);
        w->buffer->setText(QString::number(kBuffer));
        QElapsedTimer clock;
        clock.start();
        w->DoBatch->click();
        steps_cpu.clear();
        while (w->batch.batch_running) {
            const double step = ThreadSeconds();
            ui::IdleDispatcher::instance().runOnce();
            steps_cpu.push_back(ThreadSeconds() - step);
            if (between)
                between(steps_cpu.size() - 1);
        }
        return clock.nsecsElapsed() / 1e9;
    };
    for (auto _ : state) {
        one_pair.push_back(run("syll_one1", "syll_one2"));
        batch.push_back(run("syll_bench1", "syll_bench2"));
        rows_written = home.admin().scalar("SELECT COUNT(*) FROM similarity").toInt();
        // Between the steps of the run of 900 comparisons, the scoring of one of its pairs
        // called directly, so that each step and a scoring are timed under the same load.
        std::unique_ptr<explore::SimilaritySound> sound;
        explore::SimilarityOptions direct_options;
        direct_options.images = false;
        direct_options.room = &room;
        run("syll_many1", "syll_many2", [&](size_t k) {
            if (k == 0) {
                // The first step loaded the file.
                sound = std::make_unique<explore::SimilaritySound>(explore::SimilaritySound::From(w->calc1));
                return;
            }
            if (k >= many_pairs.size())
                return;
            const auto [r1, r2] = many_pairs[k];
            auto f1 = explore::BatchInterval(r1->start_on, r1->duration, divisor_value, divisor_value, kBuffer);
            auto f2 = explore::BatchInterval(r2->start_on, r2->duration, divisor_value, divisor_value, kBuffer);
            for (explore::BatchFrames* f : {&f1, &f2}) {
                f->start = std::clamp(f->start, 0, sound->frames - 1);
                f->end = std::clamp(f->end, 0, sound->frames - 1);
            }
            const double one = ThreadSeconds();
            const explore::SimilarityResult result =
                explore::ScoreIntervals(*sound, f1.start, f1.end, *sound, f2.start, f2.end, direct_options);
            benchmark::DoNotOptimize(result.score);
            scoring_least.resize(many_pairs.size(), 1e30);
            scoring_least[k] = std::min(scoring_least[k], ThreadSeconds() - one);
        });
        // The steps after the first, each the least of the rounds so far.
        many_steps = static_cast<int>(steps_cpu.size());
        step_least.resize(steps_cpu.size(), 1e30);
        for (size_t k = 1; k < steps_cpu.size(); ++k)
            step_least[k] = std::min(step_least[k], steps_cpu[k]);
        QElapsedTimer clock;

        // The same scorings called directly on the engine's arrays.
        const explore::SimilaritySound a = explore::SimilaritySound::From(w->calc1);
        explore::SimilarityOptions options;
        options.images = false;
        options.room = &room;  // kept from scoring to scoring, as the window keeps its own
        // The scorings of two tables; their frames added to `frames`.
        const auto score = [&](const std::vector<explore::BatchRow>& t1, const std::vector<explore::BatchRow>& t2) {
            for (const explore::BatchRow& r2 : t2)
                for (const explore::BatchRow& r1 : t1) {
                    auto f1 = explore::BatchInterval(r1.start_on, r1.duration, divisor_value,
                                                     divisor_value, kBuffer);
                    auto f2 = explore::BatchInterval(r2.start_on, r2.duration, divisor_value,
                                                     divisor_value, kBuffer);
                    for (explore::BatchFrames* f : {&f1, &f2}) {
                        f->start = std::clamp(f->start, 0, a.frames - 1);
                        f->end = std::clamp(f->end, 0, a.frames - 1);
                    }
                    frames += f1.end - f1.start + f2.end - f2.start;
                    const explore::SimilarityResult result =
                        explore::ScoreIntervals(a, f1.start, f1.end, a, f2.start, f2.end, options);
                    benchmark::DoNotOptimize(result.score);
                }
        };
        frames = 0;
        clock.start();
        score(rows1, rows2);
        direct.push_back(clock.nsecsElapsed() / 1e9);

        // What the run adds to the scorings: the two loads of the file and the 100 rows.
        clock.restart();
        w->LoadSound1(home.sounds() + "/song.wav", 1);
        w->LoadSound2(home.sounds() + "/song.wav", 1);
        loads.push_back(clock.nsecsElapsed() / 1e9);
        SimilarityScoreRow row;
        row.song1 = row.song2 = QStringLiteral("song.wav");
        const std::vector<SimilarityScoreRow> held(kRows * kRows, row);
        clock.restart();
        g.SaveSimilarityScores(held);
        saves.push_back(clock.nsecsElapsed() / 1e9);
    }
    const double b = *std::min_element(batch.begin(), batch.end());
    const double d = *std::min_element(direct.begin(), direct.end());
    state.counters["batch_s"] = b;
    state.counters["direct_s"] = d;
    state.counters["ratio"] = d > 0 ? b / d : 0;
    const double l = *std::min_element(loads.begin(), loads.end());
    state.counters["loads_s"] = l;
    state.counters["step_ratio"] = d > 0 ? (b - l) / d : 0;
    // One comparison more in the run, and one scoring alone.
    constexpr int pairs = kRows * kRows;
    const double one = *std::min_element(one_pair.begin(), one_pair.end());
    state.counters["one_pair_s"] = one;
    const double pair = (b - one) / (pairs - 1);
    const double scoring = d / pairs;
    state.counters["pair_s"] = pair;
    // The window's work around each scoring (the intervals, the strips, the score row, the
    // stepping) beside the scoring itself: at most 0.5.
    state.counters["window_ratio"] = scoring > 0 ? pair / scoring - 1 : 0;
    const double rows_s = *std::min_element(saves.begin(), saves.end());
    state.counters["rows_s"] = rows_s;
    // The same without a row's share of the rows as the server stores them outside the run (one
    // transaction: mostly the server's wait for its log on disk).
    state.counters["window_ratio_without_rows"] =
        scoring > 0 ? (pair - rows_s / pairs) / scoring - 1 : 0;
    // The window's work per comparison in processor time of its thread, over 900 comparisons.
    constexpr int many = kManyRows * kManyRows;
    double m_cpu = 0, d_cpu = 0;
    for (size_t k = 1; k < step_least.size(); ++k)
        m_cpu += step_least[k];
    for (size_t k = 1; k < scoring_least.size(); ++k)
        d_cpu += scoring_least[k];
    const double pair_cpu = m_cpu / (many - 1);
    state.counters["many_steps"] = many_steps;
    state.counters["many_steps_cpu_s"] = m_cpu;
    state.counters["many_direct_cpu_s"] = d_cpu;
    state.counters["pair_cpu_s"] = pair_cpu;
    state.counters["window_cpu_ratio"] = d_cpu > 0 ? m_cpu / d_cpu - 1 : 0;
    state.counters["rows"] = rows_written;
    state.counters["pair_frames"] = frames / (2.0 * kRows * kRows);
    delete w;
    DestroyStartupObjects();
}
BENCHMARK(BM_SimilarityBatchTables)->Iterations(9)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
