// A closed batch window gives back what its last run made: the engine's per-frame arrays, rows
// and image columns, and the sonogram picture; a run still going on keeps them until it ends.
#include "batch_fixture.h"
#include "song_files.h"

#include <QTemporaryDir>

namespace {

using songtest::WriteSong;

// Whether the engine still holds memory of a run.
bool HoldsRunData(const CKX_FeatureCalc& e)
{
    return e.frames_allocated > 0 || e.pitch.capacity() > 0 || e.amplitude.capacity() > 0 ||
           e.DAS.capacity() > 0 || e.deriv_rows.capacity() > 0 || e.contour_map.capacity() > 0;
}

TEST_F(BatchWindowTest, ClosingTheWindowGivesBackTheRunsData)
{
    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 3, dir.path(), false);

    for (bool duringTheRun : {false, true}) {
        SCOPED_TRACE(duringTheRun ? "closed during the run" : "closed after the run");
        w->show();
        w->soundList->setCurrentRow(0);
        click("batch_process");
        ASSERT_TRUE(w->running);
        if (duringTheRun) {
            ui::IdleDispatcher::instance().runOnce();
            w->close();
            // The run goes on with its data.
            EXPECT_TRUE(w->running);
            EXPECT_TRUE(HoldsRunData(w->feature_calc));
            runIdle();
            // One idle event after the end of the run.
            ui::IdleDispatcher::instance().runOnce();
        } else {
            runIdle();
            EXPECT_TRUE(HoldsRunData(w->feature_calc));
            w->close();
        }
        EXPECT_EQ(w->tally.files_processed, 2);
        EXPECT_FALSE(HoldsRunData(w->feature_calc));
        EXPECT_EQ(w->feature_calc.DerivImage()->SliceCount(), 0);
        EXPECT_TRUE(w->image_copy.isNull());
        EXPECT_TRUE(StartForm->isVisible());
    }
}

} // namespace
