// Re-segmentation of raw-feature tables and rhythm spectrograms, driven through the batch
// window on the real server.
#include "batch_fixture.h"
#include "song_files.h"
#include "support/chart_redraws.h"

#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/rhythm_lines.h"
#include "platform/ui/charts/surfaceplot.h"

#include <algorithm>
#include <QAbstractAxis>
#include <QChartView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScatterSeries>
#include <QValueAxis>
#include <QSlider>
#include <QTemporaryDir>

namespace {

using songtest::WriteSong;

// The axes a chart shows, watched: a deleted axis reads as null.
QList<QPointer<QAbstractAxis>> axesOf(QChartView* view)
{
    QList<QPointer<QAbstractAxis>> axes;
    for (QAbstractAxis* axis : view->chart()->axes())
        axes << axis;
    return axes;
}

struct Syll {
    QString file;
    int start_on, duration, month, day;
};

class ResegmentTest : public BatchWindowTest {
protected:
    std::vector<Syll> syllables(const QString& table)
    {
        platform::db::Query q(admin());
        q.open("SELECT file_name, start_on, duration, month, day FROM " + table + " ORDER BY recnum");
        std::vector<Syll> rows;
        for (q.first(); !q.eof(); q.next())
            rows.push_back({q.field(0).asString(), q.field(1).asInteger(), q.field(2).asInteger(),
                            q.field(3).asInteger(), q.field(4).asInteger()});
        return rows;
    }
    // The raw path of the wizard up to "Segment data in the new table", re-segmenting `raw`
    // with the file table `files` into the new table "syll_" + `into`.
    void chooseRawPath(const QStringList& raw, const QString& files, const QString& into)
    {
        click("raw_to_syll");
        EXPECT_EQ(current(), "raw to  syll");
        for (int i = 0; i < w->tables->count(); ++i)
            w->tables->item(i)->setSelected(raw.contains(w->tables->item(i)->text()));
        click("add");
        click("show_rawtosylltables");
        EXPECT_EQ(current(), "segmentation");
        click("segmentation_done");
        EXPECT_EQ(current(), "Do raw-to-syll batch");
        DataForm->tableChooser = [files](int) { return files; };
        click("open_file_table");
        EXPECT_EQ(DataForm->file_table_name, files);
        ui::DialogScript::answerText(into);
        click("create_syllable_table");
        EXPECT_EQ(w->RecordFile1->text(), "syll_" + into);
        click("done_rawtosyll");
        EXPECT_FALSE(w->resegment->isHidden());
    }
};

TEST_F(ResegmentTest, RawTableOfABatchGivesTheBatchSyllables)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    WriteSong(dir.filePath("bird1_June_18_2007_10_31_00.wav"),
              {{150, 260, 2200}, {400, 480, 3100}, {600, 820, 2700}});
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    const auto batch = syllables("syll_bird1");
    ASSERT_EQ(batch.size(), 7u);

    chooseRawPath({"raw_bird1"}, "file_table_bird1", "again");
    click("resegment");
    EXPECT_TRUE(w->running);
    EXPECT_EQ(current(), "progress");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_FALSE(w->raw_mode);
    const auto again = syllables("syll_again");
    ASSERT_EQ(again.size(), batch.size());
    // Onsets and offsets (stored in ms) within two frames.
    const double tolerance = 2 * option->advanceTb + 1;
    for (size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(again[i].file, batch[i].file) << i;
        EXPECT_NEAR(again[i].start_on, batch[i].start_on, tolerance) << i;
        EXPECT_NEAR(again[i].start_on + again[i].duration, batch[i].start_on + batch[i].duration,
                    tolerance)
            << i;
        EXPECT_EQ(again[i].month, 6);
        EXPECT_EQ(again[i].day, 18);
    }
    EXPECT_EQ(w->counter->text(), "7");
}

// A raw-feature table of three sound files whose amplitude is 60 for 50 frames and 0 for the
// next 50, written row by row; file 1 ends inside a syllable, which is dropped as a file run
// drops a syllable still open at its end when others were closed.
class ChunkedResegmentTest : public ResegmentTest {
protected:
    void BeforeOpening() override
    {
        admin().exec("CREATE TABLE files_x (bird_ID char(20), file_index int, file_name "
                     "char(80), file_age double, bird_age int)");
        const int lengths[] = {39980, 40050, 39970};
        const double ages[] = {39251.5, 39252.25, 39253.75};
        for (int f = 0; f < 3; ++f)
            admin().exec(QString("INSERT INTO files_x VALUES ('b', %1, 'f%1.wav', %2, 0)")
                             .arg(f)
                             .arg(ages[f], 0, 'f', 2));
        DataForm->CreateRawFeaturesTable("raw_39", 0);
        for (int f = 0; f < 3; ++f) {
            QString values;
            for (int r = 1; r <= lengths[f]; ++r) {
                const int amplitude = (r - 1) % 100 < 50 ? 60 : 0;
                values += QString("%1(%2,%3,%4,0,0,0,0,0,0,0,0,0,0,0)")
                              .arg(values.isEmpty() ? "" : ",")
                              .arg(r * 10)
                              .arg(f)
                              .arg(amplitude);
                if (r % 5000 == 0 || r == lengths[f]) {
                    admin().exec("INSERT INTO raw_39 VALUES " + values);
                    values.clear();
                }
            }
        }
        admin().exec("UPDATE settings SET deriv_thresh=100 WHERE num=1");
    }
};

TEST_F(ChunkedResegmentTest, RowsReadInChunksOfAtMost50000)
{
    w->age_or_day->setItemIndex(0);  // day=age
    EXPECT_TRUE(option->day_is_age);
    w->hatched->setDate(QDate(2007, 5, 1));
    chooseRawPath({"raw_39"}, "files_x", "x");
    click("resegment");
    EXPECT_EQ(option->day, 39);  // from the table's name
    const int expected_rows[] = {50000, 100000, 120000};
    for (int rows : expected_rows) {
        ui::IdleDispatcher::instance().runOnce();
        EXPECT_EQ(w->raw_scan.rows_done, rows);
        EXPECT_TRUE(w->running);
    }
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->status->text(), "The batch is now complete");

    const auto rows = syllables("syll_x");
    // 400 syllables per file; the one still open where file 1 ends is not one of them.
    std::map<QString, int> per_file;
    for (const auto& s : rows)
        ++per_file[s.file];
    EXPECT_EQ(per_file["f0.wav"], 400);
    EXPECT_EQ(per_file["f1.wav"], 400);
    EXPECT_EQ(per_file["f2.wav"], 400);
    EXPECT_EQ(w->counter->text(), "1200");
    // One frame numbering per file, across the chunks: a syllable every 100 frames, from the
    // file's first row on (a syllable starts at its second frame; times are in ms); ages from
    // the reference date. The rows lie 10 units (1 ms) apart: the file's frame spacing.
    const double ms = 1.0;
    int k = 0;
    for (const auto& s : rows) {
        if (s.file == "f1.wav") {
            EXPECT_NEAR(s.start_on, (2 + 100 * k) * ms, 1) << k;
            EXPECT_NEAR(s.duration, 50 * ms, 1) << k;
            EXPECT_EQ(s.day, 49);
            EXPECT_EQ(s.month, -1);
            ++k;
        }
    }
    EXPECT_EQ(k, 400);
    EXPECT_NEAR(rows.front().start_on, 2 * ms, 1);
    EXPECT_EQ(rows.front().day, 48);
    EXPECT_EQ(rows.back().day, 50);
}

// Two tables in one run: the last file of the first table keeps its own syllables, and the
// second table's day comes from its own name.
TEST_F(ChunkedResegmentTest, EachTableOfARunKeepsItsLastFile)
{
    admin().exec("CREATE TABLE raw_40 LIKE raw_39");
    admin().exec("INSERT INTO raw_40 SELECT * FROM raw_39 WHERE file_index=1");
    chooseRawPath({"raw_39", "raw_40"}, "files_x", "z");
    click("resegment");
    for (int i = 0; i < 20 && w->running; ++i) {
        ui::IdleDispatcher::instance().runOnce();
        if (w->running && w->table_batch_list->currentRow() == 1) {
            EXPECT_EQ(option->day, 40);
        }
    }
    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->table_batch_list->currentRow(), 1);
    std::map<QString, int> per_file;
    for (const auto& s : syllables("syll_z"))
        ++per_file[s.file];
    EXPECT_EQ(per_file["f0.wav"], 400);
    EXPECT_EQ(per_file["f1.wav"], 400 + 400);
    EXPECT_EQ(per_file["f2.wav"], 400);
    EXPECT_EQ(w->counter->text(), "1600");
}

TEST_F(ChunkedResegmentTest, DayOfMonthAndBreak)
{
    chooseRawPath({"raw_39"}, "files_x", "y");
    click("resegment");
    ui::IdleDispatcher::instance().runOnce();
    click("breakIt");
    EXPECT_FALSE(w->running);
    EXPECT_TRUE(w->raw_mode);
    for (int i = 0; i < 3; ++i)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(w->raw_scan.rows_done, 50000);
    // Only the first file was complete: its syllables are in, dated by day of the month.
    const auto rows = syllables("syll_y");
    ASSERT_EQ(rows.size(), 400u);
    EXPECT_EQ(rows[0].day, 18);
    EXPECT_EQ(rows[0].month, 6);
}

TEST_F(ChunkedResegmentTest, NoRunWithoutADestinationTable)
{
    click("raw_to_syll");
    EXPECT_EQ(w->tables->count(), 1);
    w->tables->item(0)->setSelected(true);
    click("add");
    click("show_rawtosylltables");
    click("segmentation_done");
    click("done_rawtosyll");
    option->syllable_table.clear();
    click("resegment");
    EXPECT_FALSE(w->running);
    EXPECT_EQ(ui::DialogScript::shownTexts().last(),
              "Please create or choose the syllable table the new syllables go to.");
}

TEST_F(ChunkedResegmentTest, RawPathPagesAndTableList)
{
    admin().exec("CREATE TABLE rawish (a int)");
    admin().exec("CREATE TABLE syll_q (a int)");
    click("raw_to_syll");
    EXPECT_TRUE(w->raw_mode);
    EXPECT_EQ(current(), "raw to  syll");
    EXPECT_FALSE(w->file_panel->isHidden());
    QStringList listed;
    for (int i = 0; i < w->tables->count(); ++i)
        listed << w->tables->item(i)->text();
    EXPECT_EQ(listed, QStringList({"raw_39", "rawish"}));
    w->tables->item(1)->setSelected(true);
    w->tables->item(0)->setSelected(true);
    click("add");
    ASSERT_EQ(w->table_batch_list->count(), 2);
    EXPECT_EQ(w->table_batch_list->item(0)->text(), "raw_39");
    w->table_batch_list->setCurrentRow(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
    QCoreApplication::sendEvent(w->table_batch_list, &press);
    EXPECT_EQ(w->table_batch_list->count(), 1);
    click("show_rawtosylltables");
    EXPECT_EQ(w->raw_recs->text(), "120000");
    EXPECT_EQ(w->sonogram->currentWidget(), w->table_features);
    EXPECT_FALSE(w->create_tables_panel->isHidden());
    EXPECT_EQ(revealed(), QStringList({"start", "raw to  syll", "segmentation", "set slaves",
                                       "-> brain syllable table"}));
    click("segmentation_done");
    EXPECT_EQ(revealed(), QStringList({"start", "raw to  syll", "segmentation",
                                       "Do raw-to-syll batch", "set slaves",
                                       "-> brain syllable table"}));

    // The plot of the next rows keeps its series and axes.
    const QList<QPointer<QAbstractAxis>> before = axesOf(w->multi_chart2);
    ASSERT_EQ(before.size(), 2);
    const QList<QAbstractSeries*> series = w->multi_chart2->chart()->series();
    ASSERT_EQ(series.size(), 1);
    click("forward");
    EXPECT_EQ(axesOf(w->multi_chart2), before);
    ASSERT_EQ(w->multi_chart2->chart()->series(), series);
    EXPECT_EQ(static_cast<QScatterSeries*>(series.front())->count(), 4999);
}

// "from the start" and "next rows" plot the table's first rows again: over 200 plots the chart
// keeps its series and axes, shows the rows of one plot, and the program's memory stays where
// it was.
TEST_F(ResegmentTest, PlotsOfTheRowsKeepTheirSeriesAndMemory)
{
    DataForm->CreateRawFeaturesTable("raw_plot", 0);
    admin().exec("INSERT INTO raw_plot (time, file_index, amplitude) SELECT seq * 10, 0, seq % 90 "
                 "FROM seq_1_to_600");
    click("raw_to_syll");
    for (int i = 0; i < w->tables->count(); ++i)
        w->tables->item(i)->setSelected(w->tables->item(i)->text() == "raw_plot");
    click("add");
    click("show_rawtosylltables");
    ASSERT_EQ(w->multi_chart2->chart()->series().size(), 1);
    const QList<QPointer<QAbstractAxis>> axes = axesOf(w->multi_chart2);
    const redraws::Outcome o = redraws::Run({w->multi_chart2}, 200, 20, [this] {
        click("BitBtn15");
        click("BitBtn14");
    });
    EXPECT_EQ(o.after_warmup.size(), 1);
    EXPECT_EQ(o.after_last, o.after_warmup);
    EXPECT_EQ(axesOf(w->multi_chart2), axes);
    // The 600 rows at 1 .. 600, the amplitude axis 0 .. 100 and the rows' axis 0 .. 5000.
    const auto* plot = static_cast<QScatterSeries*>(o.after_last.front());
    ASSERT_EQ(plot->count(), 600);
    EXPECT_EQ(plot->at(0).x(), 1);
    EXPECT_EQ(plot->at(599).x(), 600);
    QChart* chart = w->multi_chart2->chart();
    const auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    const auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->max(), 5000);
    EXPECT_EQ(y->max(), 100);
    // A chart that took a new series and axes at every plot grew by some 90 MB over these 180.
    if (redraws::kResidentMemoryTells) {
        EXPECT_LT(o.growth_mb, 20) << "resident memory grew by " << o.growth_mb << " MB";
    }
}

TEST_F(BatchWindowTest, RhythmBatchSumsFilesIntoLines)
{
    QTemporaryDir dir;
    for (int i = 0; i < 6; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    click("rhythm_batch");
    EXPECT_TRUE(w->rhythm_mode);
    EXPECT_EQ(current(), "sound_files");
    w->DirectoryListBox1->setDirectory(dir.path());
    click("show_files");
    clickSoundFile(0);
    click("to_segmentation");
    EXPECT_EQ(current(), "set rhythm");
    w->files_per_rhythmcalc->setValue(3);
    w->rhythms_per_folder->setValue(2);
    EXPECT_EQ(w->files_per_rhythm_val->text(), "3");
    w->file_selection->setItemIndex(0);
    ui::DialogScript::clear();
    click("start_rhythm_batch");
    EXPECT_EQ(current(), "rhythm");
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Rythm Batch done"}));
    EXPECT_EQ(w->rhythm_lines.rhythm_line, 3);
    auto lineSum = [this](int row) {
        double s = 0;
        for (int b = 0; b < w->rhythm_spect->Columns(); ++b)
            s += w->rhythm_spect->Value(b, row);
        return s;
    };
    EXPECT_EQ(lineSum(0), 0);
    EXPECT_GT(lineSum(1), 0);
    EXPECT_GT(lineSum(2), 0);
    EXPECT_EQ(lineSum(3), 0);
    EXPECT_EQ(w->rhythm_spect->Columns(), 500);
    // The same six files: the two lines are alike, and the largest value is scaled to 1000.
    double top = 0;
    for (int b = 0; b < 500; ++b)
        top = std::max({top, w->rhythm_spect->Value(b, 1), w->rhythm_spect->Value(b, 2)});
    EXPECT_NEAR(top, 1000, 1);
    EXPECT_NEAR(lineSum(1), lineSum(2), lineSum(1) * 0.01);

    // "Calc Rhythm" after single files: three of them make the next line.
    for (int i = 0; i < 3; ++i) {
        doubleClickSoundFile(std::max(w->soundList->currentRow(), 0));
        click("calc_rhythm");
    }
    EXPECT_EQ(w->rhythm_lines.rhythm_line, 4);
    EXPECT_GT(lineSum(3), 0);

    // Each column's chart keeps its series and axes: over 200 columns it shows the spectrum of
    // one column, and the program's memory stays where it was.
    const QList<QPointer<QAbstractAxis>> before = axesOf(w->rhythm_chart);
    ASSERT_EQ(before.size(), 2);
    const redraws::Outcome o =
        redraws::Run({w->rhythm_chart}, 200, 20, [this] { click("calc_rhythm"); });
    EXPECT_EQ(o.after_warmup.size(), 1);
    EXPECT_EQ(o.after_last, o.after_warmup);
    EXPECT_EQ(axesOf(w->rhythm_chart), before);
    EXPECT_EQ(static_cast<QXYSeries*>(o.after_last.front())->count(), 500);
    // A chart that took a new series and axes at every column grew by some 36 MB over these 180.
    if (redraws::kResidentMemoryTells) {
        EXPECT_LT(o.growth_mb, 8) << "resident memory grew by " << o.growth_mb << " MB";
    }
}

}  // namespace
