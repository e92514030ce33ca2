// The slave traces of the window with slave channels, drawn again at every master file: over two
// hundred files each trace chart keeps its one series, shows the trace of the last file alone,
// and the program's memory stays where it was.
#include "sal_fixture.h"

#include "support/chart_redraws.h"

#include <QChartView>
#include <QScatterSeries>

TEST_F(SalTest, TraceChartsKeepTheirSeriesAndMemoryOverTwoHundredFiles)
{
    w->slave_active[0]->setChecked(true);
    w->slave_active[1]->setChecked(true);
    Record({"--slaves", "2", "--files", "205", "--seconds", "1", "--start",
            "2007-06-18 10:15:00"});
    Start();
    ASSERT_TRUE(w->monitoring);
    TMarkChart* one = w->RChart[0];
    TMarkChart* two = w->RChart[1];
    // One redraw: the ticks that take the next master file and its slaves' files.
    auto next_file = [&] {
        const int before = w->step_times.files;
        for (int i = 0; i < 40 && w->step_times.files == before; ++i)
            Tick();
    };
    const redraws::Outcome o = redraws::Run({one, two}, 200, 20, next_file);
    EXPECT_EQ(w->step_times.files, 200);
    ASSERT_EQ(o.after_warmup.size(), 2);
    EXPECT_EQ(o.after_last, o.after_warmup);
    // The last file's trace alone: 1000 marks at 0 .. 999.
    for (TMarkChart* chart : {one, two}) {
        EXPECT_EQ(chart->MarkCount(), 1000);
        EXPECT_EQ(redraws::ShownAgainstKept(*chart, 1), "");
        const auto* series = qobject_cast<QScatterSeries*>(chart->chart()->series().front());
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->at(0).x(), 0);
        EXPECT_EQ(series->at(999).x(), 999);
    }
    // Charts that made new series at every file grew by some 260 MB over these 180 files (the
    // items of a removed series wait for the event loop, which a test does not run); filing
    // the files themselves takes next to nothing.
    if (redraws::kResidentMemoryTells) {
        EXPECT_LT(o.growth_mb, 40) << "resident memory grew by " << o.growth_mb << " MB";
    }
    w->stopClick();
}
