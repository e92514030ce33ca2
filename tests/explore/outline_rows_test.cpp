// The feature lists of the exploration window fed by the measuring half, on the real song: rows
// of statistics, of feature vectors and of features at the pointer; selecting a row brings its
// place back (whole sound and paged); the lists' editing commands.
#include "explore_fixture.h"

#include "platform/ui/reportlist.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

class OutlineRowsTest : public ExploreWindowTest {
protected:
    // Opens the 44.1 kHz song as sound 1, whole (paging 0) or page by page (1).
    void openSong(int paging = 0)
    {
        open(1, {Song44k(), paging, {}});
        ASSERT_TRUE(w->sound1_loaded);
        w->display->setCurrentPage(w->Song1);
        ui::DialogScript::clear();
    }
    // Outlines frames a .. b of sound 1 by two manual clicks.
    void outline(int a, int b)
    {
        w->s1.CalcMode->setItemIndex(0);
        if (w->outline_state1 != 0)
            w->Image1MouseDown(Qt::LeftButton, a, 100);  // a click on a done interval clears it
        w->Image1MouseDown(Qt::LeftButton, a, 100);
        w->Image1MouseDown(Qt::LeftButton, b, 100);
    }
    // The first frame of a run of `length` sound frames of sound 1 from frame `from` on.
    int soundRun(int from, int length) const
    {
        const auto& f = w->calc1.sound_frames;
        for (int i = from; i + length < static_cast<int>(f.size()); ++i) {
            bool inside = true;
            for (int k = 0; k < length && inside; ++k)
                inside = f[static_cast<size_t>(i + k)] != 0;
            if (inside)
                return i;
        }
        return -1;
    }
    QRgb pixel(int x) const { return w->s1.image->Picture().pixel(x, 100); }
};

TEST_F(OutlineRowsTest, StatisticsRowKeepsTheLabelsAndBringsTheIntervalBack)
{
    openSong();
    const int a = soundRun(50, 40);
    ASSERT_GT(a, 0);
    const int b = a + 40;
    w->s1.features_display->setCurrentIndex(2);
    outline(a, b);
    ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();
    ui::ReportList& list = *w->StatisticsList(1);
    const int row = w->stats_row1;
    const int rows_before = list.rowCount();
    const double pitch = w->m1.stats[2].avg->value();
    w->m1.comments->setText(QStringLiteral("a's note"));
    w->m1.AddBt->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(list.rowCount(), rows_before + 1);
    EXPECT_EQ(w->stats_row1, row + 1);
    const double ms = w->calc1.ms_per_frame;
    EXPECT_NEAR(list.cell(row, 13).toDouble(), a * ms, 0.01);
    EXPECT_NEAR(list.cell(row, 25).toDouble(), b * ms, 0.01);
    EXPECT_NEAR(list.cell(row, 3).toDouble(), pitch, 1.0);  // the pitch column
    for (int column : {12, 24, 36, 48})
        EXPECT_EQ(list.cell(row, column), "a's note") << column;
    EXPECT_EQ(list.cell(row, 49), "-1000");  // no page: the whole sound

    // Another interval, then the row again: its interval is measured and marked once more.
    const int c = soundRun(b + 60, 20);
    ASSERT_GT(c, 0);
    outline(c, c + 20);
    ASSERT_NE(w->m1.stats[2].avg->value(), pitch);
    w->feature_statistics_ViewSelectCell(1, row);
    EXPECT_NEAR(w->m1.stats[2].avg->value(), pitch, 1e-6);
    EXPECT_NEAR(w->m1.begin->value(), a * ms, 1e-6);
    EXPECT_EQ(pixel(a), kRed);
    EXPECT_EQ(pixel(b), kBlue);

    // The empty last row changes nothing.
    w->Image1MouseDown(Qt::LeftButton, c, 100);
    w->Image1MouseDown(Qt::LeftButton, c + 20, 100);
    const double shown = w->m1.begin->value();
    w->feature_statistics_ViewSelectCell(1, list.rowCount());
    EXPECT_EQ(w->m1.begin->value(), shown);
}

TEST_F(OutlineRowsTest, VectorRowsOneFrameEachAndContinued)
{
    openSong();
    w->s1.features_display->setCurrentIndex(1);
    // Without an outline: the message, no row.
    w->m1.add_raw_features->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("You need to outline an interval first"));
    ui::ReportList& list = *w->VectorList(1);
    EXPECT_EQ(list.rowCount(), 1);

    const int a = soundRun(50, 5);
    ASSERT_GT(a, 0);
    outline(a, a + 100);
    ASSERT_EQ(w->outline_state1, 2);
    w->m1.add_raw_features->click();
    EXPECT_EQ(w->vector_row1, 99);
    EXPECT_EQ(list.rowCount(), 100);
    const double ms = w->calc1.ms_per_frame;
    EXPECT_NEAR(list.cell(1, 1).toDouble(), (a + 1) * ms, 0.01);
    EXPECT_NEAR(list.cell(99, 1).toDouble(), (a + 99) * ms, 0.01);
    EXPECT_EQ(list.cell(99, 13), "-1000");
    EXPECT_TRUE(list.cell(100, 1).isEmpty());
    // A second press continues the list.
    w->m1.add_raw_features->click();
    EXPECT_EQ(w->vector_row1, 198);
    EXPECT_NEAR(list.cell(100, 1).toDouble(), (a + 1) * ms, 0.01);

    // Selecting a vector row marks its frame on its own sound only.
    const QImage before2 = w->s2.image->Picture();
    w->feature_vector_listSelectCell(1, 50);
    EXPECT_EQ(pixel(a + 50), kRed);
    EXPECT_EQ(w->s2.image->Picture(), before2);
}

TEST_F(OutlineRowsTest, PointerRowsReturnAndTheirEditing)
{
    openSong();
    w->s1.features_display->setCurrentIndex(0);
    ui::ReportList& list = *w->PointerList(1);
    const int x1 = 300, x2 = 700;
    // A left click on "Features at pointer" lists the features at the click.
    w->Image1MouseDown(Qt::LeftButton, x1, 100);
    w->Image1MouseDown(Qt::LeftButton, x2, 100);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(w->pointer_row1, 3);
    const double ms = w->calc1.ms_per_frame;
    EXPECT_NEAR(list.cell(1, 1).toDouble(), x1 * ms, 0.01);
    EXPECT_NEAR(list.cell(2, 1).toDouble(), x2 * ms, 0.01);

    // Selecting row 1 marks its frame, scrolls there and shows its values in the readout.
    w->feature_at_pointer_listSelectCell(1);
    EXPECT_EQ(pixel(x1), kRed);
    EXPECT_EQ(w->paging1.timeL->value(), list.cell(1, 1).toDouble());
    EXPECT_EQ(w->paging1.pitchL->value(), list.cell(1, 3).toDouble());
    EXPECT_EQ(w->s1.scroll->horizontalScrollBar()->value(), 0);  // 300 - 500 is not positive

    // Copy: the column names and the rows, tab-separated.
    w->features_to_clipboard->click();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1].split('\t').first(), list.cell(1, 1));

    // Delete row without a selection: the message and nothing goes.
    ui::DialogScript::clear();
    w->delete_feature_row->click();
    EXPECT_EQ(messages(), QStringList{"No row selected. Please click on a row to highlight it and "
                                      "try again"});
    EXPECT_EQ(list.rowCount(), 3);
    list.selectRow(1);
    w->delete_feature_row->click();
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(w->pointer_row1, 2);
    EXPECT_NEAR(list.cell(1, 1).toDouble(), x2 * ms, 0.01);
    // Delete all: the empty row only, named columns kept.
    w->Clear_featurelist->click();
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(w->pointer_row1, 1);
    EXPECT_EQ(list.columnName(1), explore::ListColumnNames(explore::ListKind::Pointer).value(0));
}

TEST_F(OutlineRowsTest, PagedReturnsLoadTheirPage)
{
    openSong(1);
    ASSERT_TRUE(w->pagination1) << "the song opened whole, not page by page";
    ASSERT_GT(w->frame_count1, 2500) << "the song is too short for a page at 1700";
    const double ms = w->calc1.ms_per_frame;
    ui::ReportList& list = *w->StatisticsList(1);
    // A statistics row of frames 2000 .. 2100: the page from 1700, marks at 300 and 400.
    const int row = w->stats_row1;
    list.setCell(row, 13, QString::number(2000 * ms));
    list.setCell(row, 25, QString::number(2100 * ms));
    list.setCell(row, 49, QString::number(1000));
    list.addRow();
    ++w->stats_row1;
    w->feature_statistics_ViewSelectCell(1, row);
    // page_start1 is the frame after the page shown.
    EXPECT_EQ(w->page_start1, 1700 + 1000);
    EXPECT_EQ(pixel(300), kRed);
    EXPECT_EQ(pixel(400), kBlue);

    // A pointer row at frame 200: the first page, marked at 200.
    ui::ReportList& points = *w->PointerList(1);
    points.setCell(1, 1, QString::number(200 * ms));
    points.addRow();
    w->pointer_row1 = 2;
    w->feature_at_pointer_listSelectCell(1);
    EXPECT_EQ(w->page_start1, 1000);
    EXPECT_EQ(pixel(200), kRed);
}

TEST_F(OutlineRowsTest, PopupItemsFollowTheOutlineAndSwitchPages)
{
    openSong();
    // Sound 2 never loaded: "Similarity" is disabled.
    w->EnableFeatureMenuItems(0);
    EXPECT_FALSE(w->similarity2->isEnabled());
    // "Go to other sound" from the Rhythm page shows sound 1.
    w->display->setCurrentPage(w->Rhythm);
    w->gotoothersound1->trigger();
    EXPECT_EQ(w->display->currentPage(), w->Song1);
    // A click on the name label toggles its transparency.
    EXPECT_FALSE(w->s1.name->autoFillBackground());
    w->songnameClick();
    EXPECT_TRUE(w->s1.name->autoFillBackground());
    w->songnameClick();
    EXPECT_FALSE(w->s1.name->autoFillBackground());
}

}  // namespace
