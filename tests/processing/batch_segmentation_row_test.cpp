// The batch window's segmentation page: after a file is analysed alone, every change of the
// segmentation marks its syllables again, and the summary row under the sonogram ("# of syll",
// "max syll dur", "max bout dur") tells of the marks drawn, as an analysis at those settings
// does.
#include "batch_fixture.h"
#include "support/windowfit.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QTableWidget>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <vector>

namespace {

class BatchSegmentationRowTest : public BatchWindowTest {
protected:
    // The summary row's "# of syll", "max syll dur" and "max bout dur".
    std::array<QString, 3> row() const
    {
        std::array<QString, 3> r;
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem* item = w->analysis_summary->item(1, 4 + c);
            r[static_cast<size_t>(c)] = item ? item->text() : QString();
        }
        return r;
    }
    // The longest run of marked frames of a mark array (from frame `first` to the last frame a
    // run segments, frames - 1), and how many runs it has.
    struct Runs {
        int count = 0;
        int longest = 0;
    };
    Runs runs(const std::vector<uint8_t>& marks, int first) const
    {
        Runs r;
        int run = 0;
        const int n = std::min<int>(w->feature_calc.frames - 1, static_cast<int>(marks.size()) - 1);
        for (int i = first; i <= n + 1; ++i) {
            if (i <= n && marks[static_cast<size_t>(i)]) {
                ++run;
                continue;
            }
            if (run > 0)
                ++r.count;
            r.longest = std::max(r.longest, run);
            run = 0;
        }
        return r;
    }
    // Ticks the box when it is not as wanted, as the user's click does.
    static void setBox(QCheckBox* box, bool on)
    {
        if (box->isChecked() != on)
            box->click();
        ASSERT_EQ(box->isChecked(), on);
    }
};

}  // namespace

TEST_F(BatchSegmentationRowTest, TheRowFollowsEveryChangeOfTheBoxesAsAnAnalysisShowsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav",
                            dir.filePath("gy6or6_June_18_2007_10_30_00.wav")));
    walkWizard("gy6or6", 3, dir.path(), false);
    TFrame1& panel = *w->Frame1;
    for (QCheckBox* box : {panel.smoothGraphCB, panel.adaptThreshCB, panel.secondaryFeatureCB})
        setBox(box, false);
    // One analysis of the file alone.
    doubleClickSoundFile(0);
    const std::array<QString, 3> analysed = row();
    ASSERT_GT(analysed[0].toInt(), 10);

    std::vector<std::array<QString, 3>> seen;
    for (int combination = 0; combination < 8; ++combination) {
        const bool smooth = combination & 1, adapt = combination & 2, secondary = combination & 4;
        SCOPED_TRACE(testing::Message() << "smooth " << smooth << ", adaptive " << adapt
                                        << ", secondary " << secondary);
        // The boxes changed after the one analysis: the marks are drawn again.
        setBox(panel.smoothGraphCB, smooth);
        setBox(panel.adaptThreshCB, adapt);
        setBox(panel.secondaryFeatureCB, secondary);
        const std::array<QString, 3> shown = row();
        const std::vector<uint8_t> marks = w->feature_calc.sound_frames;
        const std::vector<uint8_t> bouts = w->feature_calc.bout_frames;
        seen.push_back(shown);

        // The row tells of the marks drawn: no more syllables than marked stretches, none
        // longer than the longest, and the longest bout is the longest bout drawn.
        const double ms = w->feature_calc.ms_per_frame;
        const Runs marked = runs(marks, 1);
        EXPECT_LE(shown[0].toInt(), marked.count);
        EXPECT_LE(shown[1].toDouble(), marked.longest * ms + 1e-9);
        // A bout that begins with the file's first sound frame is drawn from frame 0.
        EXPECT_DOUBLE_EQ(shown[2].toDouble(), runs(bouts, 0).longest * ms);

        // And it is what an analysis of the file at these settings shows, with the same marks.
        doubleClickSoundFile(0);
        EXPECT_EQ(row(), shown);
        EXPECT_EQ(w->feature_calc.sound_frames, marks);
    }
    // The boxes do change what is found.
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 2);
}

TEST_F(BatchSegmentationRowTest, TheLongestBoutFollowsTheMinimumStopAndTheRowStandsWhole)
{
    // The minimum stop duration is the gap that ends a bout: moving it marks the bouts again,
    // and the row's longest bout is the one an analysis at that gap finds. "Bout ends when
    // stop>" only decides which files are saved: it changes no mark and no figure.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav",
                            dir.filePath("gy6or6_June_18_2007_10_30_00.wav")));
    walkWizard("gy6or6", 3, dir.path(), false);
    TFrame1& panel = *w->Frame1;
    for (QCheckBox* box : {panel.smoothGraphCB, panel.adaptThreshCB, panel.secondaryFeatureCB})
        setBox(box, true);
    panel.min_stop_durTb->triggerAction(QAbstractSlider::SliderToMaximum);
    doubleClickSoundFile(0);
    const std::array<QString, 3> analysed = row();

    // As the Home key moves it.
    panel.min_stop_durTb->triggerAction(QAbstractSlider::SliderToMinimum);
    const std::array<QString, 3> shown = row();
    EXPECT_NE(shown[2], analysed[2]) << "the longest bout kept the gap analysed last";
    EXPECT_DOUBLE_EQ(shown[2].toDouble(),
                     runs(w->feature_calc.bout_frames, 0).longest * w->feature_calc.ms_per_frame);
    const std::vector<uint8_t> bouts = w->feature_calc.bout_frames;
    doubleClickSoundFile(0);
    EXPECT_EQ(row(), shown);
    EXPECT_EQ(w->feature_calc.bout_frames, bouts);

    panel.bout_stop->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(row(), shown);

    // The row's captions and figures stand whole in view beside the sonogram.
    windowfit::Settle();
    QTableWidget* grid = w->analysis_summary;
    const QRect view = grid->viewport()->rect();
    for (int r = 0; r < 2; ++r) {
        for (int c = 4; c <= 6; ++c) {
            const QTableWidgetItem* item = grid->item(r, c);
            ASSERT_NE(item, nullptr);
            const QRect cell = grid->visualItemRect(item);
            EXPECT_TRUE(view.contains(cell)) << item->text().toStdString();
            EXPECT_LE(grid->fontMetrics().horizontalAdvance(item->text()), cell.width())
                << item->text().toStdString();
        }
    }
}
