// A feature-vector list of a 60 s interval (60000 rows x 13 columns) filled, saved as the
// window's XML list file and loaded again, beside writing and reading the same cells as
// tab-separated text with QTextStream. The XML round trip should take at most 3x the text's.
#include "support/bench_support.h"

#include "explore/feature_lists.h"
#include "platform/reporttable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRows = 60000;
constexpr int kColumns = 13;

// The cells a feature-vector row holds: the frame's time, eleven feature values and the page
// start, as the window writes them.
platform::ReportTable FilledList()
{
    platform::ReportTable t = explore::EmptyList(explore::ListKind::Vector);
    t.setRowCount(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        // Rows are numbered from 1 here. Column 1 holds the frame time, written with the time cell
        // length.
        t.setCell(r, 1, explore::ListCellText(r * 1.0f, explore::kTimeCellLength));
        for (int c = 2; c <= 12; ++c)
            t.setCell(r, c, explore::ListCellText(static_cast<float>(std::sin(r * 0.01 + c) * 1000)));
        // Page start of the row, by integer division. For example, r = 2345 gives 2345 / 1000 = 2,
        // then 2 * 1000 = 2000.
        t.setCell(r, 13, QString::number((r / 1000) * 1000));
    }
    return t;
}

// Adds the save time alone to `save` and returns the whole save-plus-load time. It returns -1 if
// saving gives an error text, if loading fails, or if the row count read back differs.
double XmlRoundTrip(const platform::ReportTable& list, const QString& path, double& save)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!platform::SaveReportXml(list, path, explore::kVectorIdentifier).isEmpty())
        return -1;
    save += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    platform::ReportTable read;
    if (!platform::LoadReportXml(read, path, explore::kVectorIdentifier).loaded()
        || read.rowCount() != list.rowCount())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Writes each row as one tab-joined line, then reads the lines back into a new table. The table
// grows by one row per line, so only the row count is compared, not the cells. It returns -1 if
// either open fails or the counts differ.
double TextRoundTrip(const platform::ReportTable& list, const QString& path)
{
    const auto t0 = std::chrono::steady_clock::now();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        QTextStream out(&f);
        for (int r = 1; r <= list.rowCount(); ++r)
            out << list.row(r).join(QLatin1Char('\t')) << '\n';
    }
    platform::ReportTable read(kColumns);
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        QTextStream in(&f);
        int r = 0;
        QString line;
        while (in.readLineInto(&line)) {
            // The row count is raised before the cells are set, so row r exists when its cells are
            // written; a blank line still makes a row.
            read.setRowCount(++r);
            const QStringList cells = line.split(QLatin1Char('\t'));
            for (int c = 0; c < cells.size(); ++c)
                read.setCell(r, c + 1, cells.at(c));
        }
    }
    if (read.rowCount() != list.rowCount())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_VectorListFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString xml = dir.filePath(QStringLiteral("vector.xml"));
    const QString text = dir.filePath(QStringLiteral("vector.txt"));
    double fill = 0, xml_s = 0, text_s = 0, save_s = 0;
    int runs = 0;
    for (auto _ : state) {
        // Filling is timed apart, so neither round trip includes building the table.
        const auto t0 = std::chrono::steady_clock::now();
        const platform::ReportTable list = FilledList();
        fill += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double x = XmlRoundTrip(list, xml, save_s);
        const double t = TextRoundTrip(list, text);
        // One failed round trip ends the benchmark at once and sets no counters.
        if (x < 0 || t < 0) {
            state.SkipWithError("a list file could not be written or read back");
            return;
        }
        xml_s += x;
        text_s += t;
        ++runs;
    }
    // With no completed run, the averages below would divide by zero, so nothing is reported.
    if (runs == 0)
        return;
    state.counters["fill_s"] = fill / runs;
    state.counters["xml_s"] = xml_s / runs;
    state.counters["xml_save_s"] = save_s / runs;
    state.counters["text_s"] = text_s / runs;
    // A ratio of the summed times, not of per-run ratios.
    state.counters["xml_over_text"] = xml_s / text_s;
    // Both round trips rewrite the same paths each run, so this is the size of the last run's
    // file.
    state.counters["xml_MB"] = QFileInfo(xml).size() / 1e6;
    std::printf("XML save+load %.3f s, tab-separated text %.3f s: %.2fx (limit 3x)\n",
                xml_s / runs, text_s / runs, xml_s / text_s);
}
BENCHMARK(BM_VectorListFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
