// The feature-map window opened from the launcher, on tables of the test's database: opening
// syllable and raw-feature tables, movie frames in the clusters' colours, the morning blink on
// the 3-D chart, the jumps, the histogram and closing.
#include "app/startform.h"
#include "app/startup.h"
#include "charts/ui/markchart.h"
#include "frame/ui/datamanagement.h"
#include "maps/ui/dvdmap.h"
#include "platform/dialogs.h"
#include "platform/ui/charts/scatter3d.h"
#include "platform/ui/charts/surfaceplot.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/selectiontrackbar.h"
#include "platform/ui/speedbuttons.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "support/chart_redraws.h"
#include "support/launcher_windows.h"
#include "support/testdb.h"
#include "support/windowfit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>

class MapWindowTest : public LauncherWindowTest<TDVD_map> {
protected:
    TDVD_map* open() { return openFrom(StartForm->dvd, DVD_map); }
    // A syllable table of n rows: day 10 + i / per_day, hour 8 + (i / per_hour) % 10, cluster
    // 1 + i % 3, duration 50 + i % 40, mean FM 20 + i % 30.
    void makeTable(const QString& name, int n, int per_day = 3000, int per_hour = 300)
    {
        DataForm->CreateSyllableTable(name);
        admin().exec(QStringLiteral(
                         "INSERT INTO %1 (serial_number, bird_ID, start_on, duration, mean_FM, "
                         "mean_pitch, mean_entropy, day, hour, minute, second, cluster, file_name) "
                         "SELECT 39508 + FLOOR((seq - 1) / %3) + 0.36000000, 'b', seq * 200, "
                         "50 + (seq - 1) % 40, 20 + (seq - 1) % 30, 1000, -2, "
                         "10 + FLOOR((seq - 1) / %3), 8 + FLOOR((seq - 1) / %4) % 10, 0, 0, "
                         "1 + (seq - 1) % 3, CONCAT('f', seq, '.wav') FROM seq_1_to_%2")
                         .arg(name)
                         .arg(n)
                         .arg(per_day)
                         .arg(per_hour));
    }
    void choose(TDVD_map* w, const QString& table)
    {
        DataForm->tableChooser = [table](int) { return table; };
        w->open_table->click();
    }
};

TEST_F(MapWindowTest, OpensFromTheLauncherAndFits)
{
    TDVD_map* w = open();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->display->currentIndex(), 1);
    EXPECT_FALSE(w->play->isEnabled());
    EXPECT_FALSE(w->Location->isEnabled());
    EXPECT_FALSE(w->do_histogram->isEnabled());
    EXPECT_EQ(option->display_rows, 256);
    // At the window's opening size every page stands whole, with each axis's feature choices.
    auto* axes = qobject_cast<QTabWidget*>(w->featureX->parentWidget()->parentWidget());
    ASSERT_NE(axes, nullptr);
    for (int page = 0; page < w->display->count(); ++page) {
        w->display->setCurrentIndex(page);
        EXPECT_WINDOW_FITS(w, w->display->tabText(page).toStdString());
        for (int axis = 0; axis < axes->count(); ++axis) {
            axes->setCurrentIndex(axis);
            windowfit::Settle();
            EXPECT_TRUE(windowfit::TextsWhole(w))
                << w->display->tabText(page).toStdString() << ", "
                << axes->tabText(axis).toStdString();
        }
    }
    // Once a table opens (one too small to play names itself all the same), each fact of the
    // top row stands whole beside its own caption, apart from the next.
    makeTable("syll_small", 340);
    choose(w, "syll_small");
    ASSERT_EQ(w->table_name->text(), "syll_small");
    ASSERT_EQ(w->recordsNum->text(), "340");
    windowfit::Settle();
    EXPECT_TRUE(windowfit::TextsWhole(w));
    for (const QLabel* value :
         {w->table_name, w->recordsNum, w->bird_name, w->model, w->training, w->current_age})
        EXPECT_TRUE(windowfit::BesideItsCaption(value, w));
    w->close();
    EXPECT_EQ(option->display_rows, 128);
    EXPECT_TRUE(StartForm->isVisible());
}

TEST_F(MapWindowTest, RefusesOtherTablesAndSmallTables)
{
    TDVD_map* w = open();
    admin().exec("CREATE TABLE other (id int, x int)");
    choose(w, "other");
    EXPECT_TRUE(ui::DialogScript::shownTexts().join('\n').contains(
        "Table type was not recognized as syllable table or as raw features table"));
    EXPECT_FALSE(w->play->isEnabled());

    makeTable("syll_six", 6000);
    ui::DialogScript::clear();
    choose(w, "syll_six");
    EXPECT_TRUE(ui::DialogScript::shownTexts().join('\n').contains(
        "Table do not contain enough data, try reducing \"syllables shown\" and reopen."));
    EXPECT_FALSE(w->play->isEnabled());

    makeTable("syll_eight", 8000);
    ui::DialogScript::clear();
    choose(w, "syll_eight");
    EXPECT_TRUE(w->play->isEnabled());
    EXPECT_TRUE(w->do_histogram->isEnabled());
    EXPECT_EQ(w->Location->minimum(), 4000);
    EXPECT_EQ(w->Location->maximum(), 8000);
    EXPECT_EQ(w->Location->value(), 4000);
    EXPECT_EQ(w->table_name->text(), "syll_eight");
    EXPECT_TRUE(w->date->text().contains("2008")) << w->date->text().toStdString();

    // A table too small for the interval, opened after one that plays, plays nothing, and the
    // message names the control that sets the interval as the window captions it.
    makeTable("syll_few", 100);
    ui::DialogScript::clear();
    choose(w, "syll_few");
    EXPECT_TRUE(ui::DialogScript::shownTexts().join('\n').contains(
        "Table do not contain enough data, try decreasing \"syllables shown\" and then reopen."));
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == "syllables shown"; }));
    EXPECT_FALSE(w->play->isEnabled());
    EXPECT_FALSE(w->do_histogram->isEnabled());
}

TEST_F(MapWindowTest, TwoDFramesInTheClustersColoursAndTrimming)
{
    makeTable("syll_movie", 10000);
    TDVD_map* w = open();
    choose(w, "syll_movie");
    w->color_scheme->setItemIndex(0);
    w->Timer1Timer();
    EXPECT_EQ(w->Location->value(), 4500);
    EXPECT_EQ(w->chart_items, 500);
    // Clusters 1, 2, 3: red, blue, lime; nothing silver.
    EXPECT_GT(w->chart->MarkCount(qRgb(255, 0, 0)), 100);
    EXPECT_GT(w->chart->MarkCount(qRgb(0, 0, 255)), 100);
    EXPECT_GT(w->chart->MarkCount(qRgb(0, 255, 0)), 100);
    EXPECT_EQ(w->chart->MarkCount(qRgb(192, 192, 192)), 0);
    for (int i = 0; i < 9; ++i)
        w->Timer1Timer();
    EXPECT_EQ(w->chart->MarkCount(), 4000);
    EXPECT_FALSE(w->Timer1->isActive());  // the steps ran by hand

    // The presets.
    w->syntax_mode->click();
    EXPECT_EQ(w->interval->value(), 350);
    EXPECT_TRUE(w->line->isChecked());
    EXPECT_TRUE(w->clear->isChecked());
    EXPECT_EQ(w->Timer1->interval(), 20);
    // Syllables 200 ms apart are joined when a bout ends only after a longer gap.
    w->bout_termination_dur->setValue(200);
    w->Timer1Timer();
    EXPECT_EQ(w->chart->MarkCount(), 0);  // lines, no markers
    EXPECT_GT(w->chart->SegmentCount(), 0);
    w->cluster_mode->click();
    EXPECT_EQ(w->Timer1->interval(), 50);
    EXPECT_FALSE(w->line->isChecked());
}

// A movie that clears its chart at every frame (the 2-D movie with "clear" ticked, the raw-feature
// movie) keeps the chart's series over 200 frames: each frame shows its own rows alone, and the
// program's memory stays where it was.
TEST_F(MapWindowTest, MovieFramesKeepTheChartsSeriesAndMemory)
{
    makeTable("syll_frames", 10000);
    DataForm->CreateRawFeaturesTable("raw_frames", 0);
    admin().exec("INSERT INTO raw_frames (time, file_index, amplitude, pitch, goodness, FM, "
                 "entropy) SELECT seq * 10, 1, 60, 2000, 500 + seq % 100, 100 + seq % 50, -300 "
                 "FROM seq_1_to_9000");
    struct Case {
        const char* table;
        bool raw;
        int marks;  // the marks of one frame
    };
    for (const Case& c : {Case{"syll_frames", false, 1000}, Case{"raw_frames", true, 1000}}) {
        SCOPED_TRACE(c.table);
        TDVD_map* w = open();
        // 1000 rows a frame, 20 rows further on at every frame, the chart cleared each time.
        w->interval->setValue(1000);
        w->slide->setValue(20);
        if (!w->clear->isChecked())
            w->clear->click();
        w->color_scheme->setItemIndex(0);
        choose(w, c.table);
        ASSERT_TRUE(w->play->isEnabled());
        ASSERT_EQ(w->raw_mode, c.raw);
        TMarkChart* chart = c.raw ? w->raw_features_chart : w->chart;
        const redraws::Outcome o = redraws::Run({chart}, 200, 20, [w] { w->Timer1Timer(); });
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
            << ui::DialogScript::shownTexts().join("\n").toStdString();
        // Clusters 1 to 3 in three colours; raw frames in red.
        EXPECT_EQ(o.after_warmup.size(), c.raw ? 1 : 3);
        EXPECT_EQ(o.after_last, o.after_warmup);
        EXPECT_EQ(chart->MarkCount(), c.marks);
        EXPECT_EQ(redraws::ShownAgainstKept(*chart, w->marker_kind), "");
        // A chart that made new series at every frame grew by some 120 MB over these 180
        // frames; reading the rows takes next to nothing.
        if (redraws::kResidentMemoryTells) {
            EXPECT_LT(o.growth_mb, 25) << "resident memory grew by " << o.growth_mb << " MB";
        }
        w->close();
    }
}

TEST_F(MapWindowTest, LinesAreItemsTrimmedWithTheirMarksAndTakeTheLineWidth)
{
    makeTable("syll_lines", 20000);
    TDVD_map* w = open();
    // The movie opens at its starting pace: 35 ms a frame, shown as 30.
    EXPECT_EQ(w->Timer1->interval(), 35);
    EXPECT_EQ(w->speed_val->value(), 30);
    choose(w, "syll_lines");
    EXPECT_EQ(w->Timer1->interval(), 35);
    w->color_scheme->setItemIndex(0);
    w->cluster_mode->click();
    EXPECT_EQ(w->Timer1->interval(), 50);
    w->line->click();
    ASSERT_TRUE(w->line->isChecked());
    // The syllables' gaps are at most 200 ms: every syllable joins the one before it.
    w->bout_termination_dur->setValue(500);
    qsizetype series_at_ten = 0;
    for (int frame = 1; frame <= 16; ++frame) {
        w->Timer1Timer();
        if (frame == 10)
            series_at_ten = w->chart->chart()->series().size();
    }
    // 4000 syllables shown: each with its mark and the line into it, the older ones trimmed.
    EXPECT_EQ(w->chart_items, 4000);
    EXPECT_EQ(w->chart->ItemCount(), 4000);
    EXPECT_EQ(w->chart->MarkCount(), 4000);
    EXPECT_GT(w->chart->SegmentCount(), 3900);
    EXPECT_LE(w->chart->SegmentCount(), 4000);
    // No chart series per line: the chart's series stay those of the marks' colours.
    EXPECT_EQ(w->chart->chart()->series().size(), series_at_ten);
    EXPECT_LE(series_at_ten, 3);

    // The line width sets the pen; its label shows the position plus one.
    w->line_width->setValue(5);
    EXPECT_EQ(w->chart->LineWidth(), 5);
    EXPECT_EQ(w->line_val->value(), 6);
    // A drawn line is as wide as the pen.
    w->chart->resize(600, 400);
    w->chart->ClearGraph();
    w->chart->SetRange(0, 10, 0, 10);
    w->chart->MoveTo(qRgb(0, 0, 255), 1, 5);
    w->chart->DrawTo(9, 5);
    w->chart->Redraw();
    const QImage img = w->chart->grab().toImage();
    int widest = 0;
    for (int x = 0; x < img.width(); ++x) {
        int run = 0;
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) == qRgb(0, 0, 255))
                ++run;
        widest = std::max(widest, run);
    }
    EXPECT_EQ(widest, 5);
}

TEST_F(MapWindowTest, TheThreeDMoviesLinesAreTrimmedWithTheirMarks)
{
    makeTable("syll_lines3d", 20000);
    TDVD_map* w = open();
    choose(w, "syll_lines3d");
    w->display->setCurrentIndex(3);
    w->cluster_mode->click();
    w->line->click();
    w->bout_termination_dur->setValue(500);
    for (int frame = 0; frame < 16; ++frame)
        w->Timer1Timer();
    // Each syllable's mark and its line point are one item: 4000 syllables, 4000 items.
    EXPECT_EQ(w->chart_items, 4000);
    EXPECT_EQ(w->chart3D->ItemCount(), 4000);
}

TEST_F(MapWindowTest, CumulativeDotsAreSquaresOfFourToOnePixels)
{
    makeTable("syll_dots", 8000);
    // Every syllable the same: its dots land on one square.
    admin().exec("UPDATE syll_dots SET duration = 50, mean_FM = 20, cluster = 1");
    TDVD_map* w = open();
    choose(w, "syll_dots");
    w->color_scheme->setItemIndex(0);
    w->display->setCurrentIndex(2);
    if (w->jitter->isChecked())
        w->jitter->click();
    for (int item : {0, 1, 2, 3}) {
        SCOPED_TRACE(item);
        w->clear_map->click();
        w->dot_size->setItemIndex(item);
        w->Timer1Timer();
        int red = 0;
        for (int y = 0; y < w->bitmap.height(); ++y)
            for (int x = 0; x < w->bitmap.width(); ++x)
                if (w->bitmap.pixel(x, y) == qRgb(255, 0, 0))
                    ++red;
        EXPECT_EQ(red, (4 - item) * (4 - item));
    }
}

TEST_F(MapWindowTest, ThreeDFrameMarksAndTheMorningBlink)
{
    // Days of 4500 syllables: the first steps stay in day 10, then day 11 begins.
    makeTable("syll_days", 12000, 4500);
    TDVD_map* w = open();
    choose(w, "syll_days");
    w->display->setCurrentIndex(3);
    w->color_scheme->setItemIndex(0);
    w->morning_blink->setChecked(true);
    w->dot_size->setItemIndex(0);
    w->Timer1Timer();  // reads 4501.., day 11: the first frame takes its day
    EXPECT_EQ(w->chart3D->ItemCount(), 500);
    EXPECT_EQ(w->chart3D->AxisName(2), "mean_entropy");
    w->chart3D->SetBoundBox(TScatter3D::BoundBox::None);
    QImage img = w->chart3D->Render(QSize(400, 400));
    // A syllable of cluster 1 (red): duration 50 + 0, FM 20 + 0 scaled by the Options' scales.
    const double x = (50 - option->medianDuration) / option->deviationDuration;
    const double y = (20 - option->medianFM) / option->deviationFM;
    const double z = (-2 - option->medianEntropy) / option->deviationEntropy;
    const QPoint at = w->chart3D->Project(x, y, z, QSize(400, 400)).toPoint();
    const QRgb seen = img.pixel(at);
    EXPECT_TRUE(seen == qRgb(255, 0, 0) || seen == qRgb(0, 0, 255) || seen == qRgb(0, 255, 0))
        << std::hex << seen;
    EXPECT_EQ(w->chart3D->ChartColor(), qRgb(255, 255, 255));
    // A jump to the next morning, and the frame after it turns yellow.
    w->next_morningClick();
    EXPECT_EQ(w->current_day, 12);
    w->Timer1Timer();
    EXPECT_EQ(w->chart3D->ChartColor(), qRgb(255, 255, 0));
    img = w->chart3D->Render(QSize(400, 400));
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 255, 0));
}

TEST_F(MapWindowTest, JumpsAndTheSelectionLoop)
{
    makeTable("syll_jump", 10000, 5000, 700);
    TDVD_map* w = open();
    choose(w, "syll_jump");
    const int h = w->current_hour;
    w->next_hourClick();
    EXPECT_EQ(w->current_hour, h + 1);
    EXPECT_EQ(w->Location->value() % 700, 0);
    w->previous_hourClick();
    EXPECT_EQ(w->current_hour, h);
    // The last hour: the jump ends at the end.
    w->Location->setValue(9900);
    w->next_hourClick();
    EXPECT_EQ(w->Location->value(), w->Location->maximum());
    // A selection 4500..5500 loops.
    w->Location->setValue(4500);
    w->Location->SetSelection(4500, 5500);
    w->Timer1Timer();
    EXPECT_EQ(w->Location->value(), 5000);
    w->Timer1Timer();
    EXPECT_EQ(w->Location->value(), 4500);
}

TEST_F(MapWindowTest, RawTableOpensOnPage4AndPlays)
{
    DataForm->CreateRawFeaturesTable("raw_bird", 0);
    admin().exec("INSERT INTO raw_bird (time, file_index, amplitude, pitch, goodness, FM, entropy) "
                 "SELECT seq * 10, 1, 60, 2000, 500 + seq % 100, 100 + seq % 50, -300 "
                 "FROM seq_1_to_9000");
    TDVD_map* w = open();
    choose(w, "raw_bird");
    EXPECT_TRUE(w->raw_mode);
    EXPECT_EQ(w->display->currentIndex(), 4);
    EXPECT_EQ(w->raw_features_chart->Range(), QRectF(0, 0, 3000, 1000));
    EXPECT_FALSE(w->featureX->isVisible());
    w->color_scheme->setItemIndex(0);  // has no cluster column: the raw movie still plays
    w->Timer1Timer();
    EXPECT_EQ(w->raw_features_chart->MarkCount(qRgb(255, 0, 0)), 4000);
    EXPECT_TRUE(ui::DialogScript::shownTexts().filter("Could not read data!").isEmpty());
    w->rawFeatureX->setItemIndex(1);
    EXPECT_EQ(w->raw_features_chart->Range().width(), 10000);
}

TEST_F(MapWindowTest, HistogramOfDaysAndSaving)
{
    makeTable("syll_hist", 20000, 3000);
    TDVD_map* w = open();
    choose(w, "syll_hist");
    w->Location->setValue(4000);
    w->histInt->setValue(500);
    w->do_histogramClick();
    EXPECT_GE(w->dur_hist->Columns(), 1);
    double sum = 0;
    for (int c = 0; c < w->dur_hist->Columns(); ++c)
        for (int r = 0; r < 100; ++r)
            sum += w->dur_hist->Value(c, r);
    EXPECT_GT(sum, 1000);
    QTemporaryDir dir;
    ui::DialogScript::answerPath(dir.filePath("hist"));
    w->save_histo->click();
    QImage bmp;
    EXPECT_TRUE(bmp.load(dir.filePath("hist"), "BMP"));

    // A manual scale without a range is refused before anything changes.
    w->max_val->setText("0");
    const int pos = w->Location->value();
    ui::DialogScript::clear();
    w->do_histogramClick();
    EXPECT_EQ(w->Location->value(), pos);
    EXPECT_FALSE(ui::DialogScript::shownTexts().isEmpty());
}

// The age under the movie counts from the animal of the table shown: a table whose animal is not
// known shows no age, not one counted from the animal of the table opened before.
TEST_F(MapWindowTest, AgeCountsFromTheAnimalOfTheTableShown)
{
    makeTable("syll_nobody", 8000);
    TDVD_map* w = open();
    // As after a table whose animal hatched on 1 February 2008.
    w->hatch_date = QDate(1899, 12, 30).daysTo(QDate(2008, 2, 1));
    w->current_age->setText("180");
    choose(w, "syll_nobody");
    ASSERT_TRUE(w->play->isEnabled());
    w->Timer1Timer();
    EXPECT_EQ(w->current_age->text(), "-");
    EXPECT_EQ(w->hatch_date, 0);
}

TEST_F(MapWindowTest, AStepThatCannotMoveDrawsTheRowsOfTheCurrentStepSize)
{
    // A small table opened at a small interval, then the "Clusters" preset asks for 500 rows a
    // step: the control cannot move (the table is shorter than the interval), and each frame
    // still draws the rows above its position at the new step size, also after Stop and Start.
    makeTable("syll_small", 170);
    TDVD_map* w = open();
    w->interval->setValue(50);
    w->slide->setValue(10);
    choose(w, "syll_small");
    ASSERT_EQ(w->Location->value(), 50);
    w->cluster_mode->click();
    ASSERT_EQ(w->slide->value(), 500);
    w->Timer1Timer();
    EXPECT_EQ(w->Location->value(), 50);
    EXPECT_EQ(w->chart_items, 120);  // recnum 51 .. 170
    w->display->setCurrentIndex(3);
    w->Timer1Timer();
    EXPECT_EQ(w->chart3D->ItemCount(), 120);
    w->stopClick();
    w->display->setCurrentIndex(1);
    w->Timer1Timer();
    EXPECT_EQ(w->chart->MarkCount(), 120);
}

TEST_F(MapWindowTest, StartWithASlidePastTheTablesEndSaysWhatToChange)
{
    // 340 syllables at "syllables shown" 150: the movie moves through 190 positions, and the
    // default slide of 500 would jump past the end on every other tick, drawing nothing.
    makeTable("syll_small", 340);
    TDVD_map* w = open();
    w->interval->setValue(150);
    choose(w, "syll_small");
    ASSERT_EQ(w->slide->value(), 500);
    ASSERT_TRUE(w->play->isEnabled());
    ui::DialogScript::clear();
    w->play->click();
    const QString said = ui::DialogScript::shownTexts().join('\n');
    EXPECT_TRUE(said.contains("\"slide\" (500 syllables)")) << said.toStdString();
    EXPECT_TRUE(said.contains("only 190 syllables lie between the movie's first position"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("Set \"slide\" to 189, or to 152 or less,")) << said.toStdString();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->play->isEnabled());

    // With the slide the message asks for, the movie plays and no frame is empty.
    w->slide->setValue(189);
    ui::DialogScript::clear();
    w->play->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_FALSE(w->play->isEnabled());
    for (int tick = 0; tick < 6; ++tick) {
        w->Timer1Timer();
        EXPECT_GT(w->chart->MarkCount(), 0) << "tick " << tick;
    }
    w->stop->click();

    // Played backward the control never passes the end: the default slide plays.
    w->slide->setValue(500);
    w->backword->click();
    ui::DialogScript::clear();
    w->play->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_TRUE(w->Timer1->isActive());
    w->stop->click();
}

TEST_F(MapWindowTest, AMovieThatReachesTheTablesEndInAnyStepEndsAndSaysWhy)
{
    // Played forward, a step that would land on the table's last row, above which no syllable
    // lies, ends the movie as Start ends one whose first step would: nothing more is read, the
    // last frame stays drawn, Start is offered again and the window says what to change.
    struct Case {
        int rows, shown, slide;
        int last_position;  // where the movie stands when it ends (0: it plays on)
        int steps;          // steps played before it ends (or played and seen to go on)
        int room;           // syllables between that position and the table's end
        int named;          // the slide the window names, with which the movie plays on
    };
    const Case cases[] = {
        {517, 1, 500, 501, 1, 16, 3},   // the first step plays, the second would pass the end
        {1000, 1, 300, 901, 3, 99, 12}, // three steps play
        {340, 150, 189, 0, 6, 0, 0},    // it wraps to its first position before the end: plays on
        {518, 1, 15, 511, 34, 7, 5},    // a slide below the 16 left at 501 ends later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.shown << " shown, slide "
                                        << c.slide);
        const QString table = QStringLiteral("syll_r%1").arg(c.rows);
        makeTable(table, c.rows);
        TDVD_map* w = open();
        w->interval->setValue(c.shown);
        w->slide->setValue(c.slide);
        choose(w, table);
        ASSERT_TRUE(w->play->isEnabled());
        ui::DialogScript::clear();
        w->play->click();
        ASSERT_TRUE(ui::DialogScript::shownTexts().isEmpty());
        ASSERT_TRUE(w->Timer1->isActive());
        for (int step = 0; step < c.steps; ++step) {
            w->Timer1Timer();
            EXPECT_TRUE(w->Timer1->isActive()) << "step " << step;
            EXPECT_GT(w->chart->MarkCount(), 0) << "step " << step;
        }
        if (c.last_position == 0) {
            EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
            w->stop->click();
            continue;
        }
        ASSERT_EQ(w->Location->value(), c.last_position);
        const int marks = w->chart->MarkCount();
        w->Timer1Timer();
        EXPECT_FALSE(w->Timer1->isActive());
        EXPECT_TRUE(w->play->isEnabled());
        EXPECT_FALSE(w->stop->isEnabled());
        EXPECT_EQ(w->Location->value(), c.last_position);
        EXPECT_EQ(w->chart->MarkCount(), marks);
        const QString said = ui::DialogScript::shownTexts().join('\n');
        EXPECT_TRUE(said.contains("The movie cannot play through this table")) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("\"slide\" (%1 syllables)").arg(c.slide)))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("only %1 syllables lie between").arg(c.room)))
            << said.toStdString();
        const QString named = c.named > c.shown + 2
                                  ? QStringLiteral("Set \"slide\" to %1, or to %2 or less,")
                                        .arg(c.named)
                                        .arg(c.shown + 2)
                                  : QStringLiteral("Set \"slide\" to %1 or less").arg(c.named);
        EXPECT_TRUE(said.contains(named)) << said.toStdString();
        // With the slide it names, Start goes on from there and the movie plays on: past the
        // step that starts it again and through the table twice more, no frame empty.
        w->slide->setValue(c.named);
        ui::DialogScript::clear();
        w->play->click();
        int rounds = 0;
        for (int step = 0; rounds < 3 && step < 5000; ++step) {
            const int before = w->Location->value();
            w->Timer1Timer();
            ASSERT_TRUE(w->Timer1->isActive()) << "step " << step << " from " << before;
            EXPECT_GT(w->chart->MarkCount(), 0) << "step " << step;
            rounds += w->Location->value() <= before;
        }
        EXPECT_EQ(rounds, 3);
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
        w->stop->click();
        w->slide->setValue(c.slide);
        // Played backward the control never passes the end: the movie plays on.
        w->backword->click();
        ui::DialogScript::clear();
        w->play->click();
        for (int step = 0; step < 4; ++step)
            w->Timer1Timer();
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
        w->stop->click();
    }
}

TEST_F(MapWindowTest, DataManagementsHeaderTellsOfItsOwnGridNotOfATableThisWindowOpened)
{
    // The feature map opens a table through the gateway, which counts it; the Data Management
    // window opened afterwards shows no table in its grid, and its header says so.
    makeTable("syll_r0", 517);
    TDVD_map* w = open();
    choose(w, "syll_r0");
    ASSERT_EQ(w->recordsNum->text(), "517");
    StartForm->data_management->click();
    ASSERT_TRUE(DataManagement->isVisible());
    ASSERT_EQ(DataManagement->datapages->currentWidget(), DataManagement->data_table);
    auto gridCount = [] {
        return DataManagement->CRDBGrid1->findChild<QLabel*>("record_count")->text();
    };
    EXPECT_EQ(DataManagement->CRDBGrid1->dataSet(), nullptr);
    EXPECT_EQ(gridCount(), "Records: 0");
    EXPECT_EQ(DataManagement->table_name->text(), "--");
    EXPECT_EQ(DataManagement->recordsNum->text(), "0");
    // "Update Display" shows the table component, which names the map's table: the header
    // names it and counts it with the grid.
    DataManagement->update_display->click();
    EXPECT_EQ(gridCount(), "Records: 517");
    EXPECT_EQ(DataManagement->table_name->text(), "syll_r0");
    EXPECT_EQ(DataManagement->recordsNum->text(), "517");
    DataManagement->close();
}
