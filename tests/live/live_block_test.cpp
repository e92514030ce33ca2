// A live channel analyses its first file alike whatever ran before it in the program: right
// after start-up and after the batch window was opened and closed, the same recording gives the
// same rows; and it takes the bout gap and the bout criterion the Options window shows when the
// file is analysed, whether they were moved before or after the window opened.
#include "live_test_base.h"

#include "app/startform.h"
#include "live/live_rules.h"
#include "live/ui/soundlive.h"
#include "platform/ui/numlabel.h"
#include "processing/ui/batchwindow.h"
#include "processing/ui/optionswindow.h"
#include "processing/ui/segmentationframe.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <map>

namespace {

class LiveFirstFile : public LiveTestBase<Tsound_live> {
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        // Channel 1's animal, tables and threshold; its files are the song.
        DataForm->WriteSettingValue(3, "bird_ID", "b1");
        DataForm->WriteSettingValue(3, "syllable_table", "syll_b1");
        DataForm->WriteSettingValue(3, "hatching_date", "2007-05-01");
        DataForm->WriteSettingValue(3, "deriv_thresh", "60");
        for (int ch = 0; ch < Tsound_live::N; ++ch)
            DataForm->WriteSettingValue(ch + 3, "save", "0");
    }
    void TearDown() override
    {
        delete w;
        w = nullptr;
        LiveTestBase::TearDown();
    }

    // The live window from the launcher; channel 1 saves syllables and raw features of the
    // one file the recorder writes for it; answers the rows of its tables. `opened` runs once
    // the window has opened, before Start; unless `own_criterion` is false, the window's "or
    // if bout duration is longer than" is then moved to 20 (28 frames).
    QStringList FirstFileRows(const std::function<void()>& opened = {}, bool own_criterion = true)
    {
        StartForm->live->click();
        w = sound_live;
        EXPECT_NE(w, nullptr);
        w->on_start_timerTimer();
        w->clock = [this] { return now_ms; };
        if (opened)
            opened();
        w->save[0]->setCurrentIndex(live::kAll);
        // The song's bouts are kept when longer than 28 frames.
        if (own_criterion)
            w->BoutMinDurTB->setValue(20);
        RunRecorder({"--channels", "1", "--files", "1", "--seconds", "3", "--start",
                     "2007-06-18 10:15:00"});
        Start();
        EXPECT_TRUE(w->monitoring);
        for (int i = 0; i < 200 && !Files(In(0)).isEmpty(); ++i)
            Tick();
        EXPECT_TRUE(Files(In(0)).isEmpty());
        w->stopClick();
        QStringList rows = tables().contains(QLatin1String("syll_b1")) ? Rows("syll_b1")
                                                                        : QStringList();
        for (const QString& table : tables())
            if (table.startsWith(QLatin1String("raw_b1_")))
                rows << Rows(table);
        return rows;
    }
    // Every row of a table, every column but the row number, in the order stored.
    QStringList Rows(const QString& table)
    {
        QStringList rows;
        QSqlQuery q = admin().run("SELECT * FROM " + table);
        while (q.next()) {
            QStringList values;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                if (r.fieldName(i) != QLatin1String("recnum"))
                    values << q.value(i).toString();
            rows << table + ": " + values.join(' ');
        }
        return rows;
    }
    // The program ends; the tables and the filed sound are dropped, and the program starts
    // again on the same database and data root.
    void StartAgain()
    {
        QDir(platform::mapPath(w->chan_out[0]->text())).removeRecursively();
        delete w;
        w = nullptr;
        DestroyStartupObjects();
        for (const QString& table : tables())
            if (table == QLatin1String("syll_b1") || table.startsWith(QLatin1String("raw_b1_"))
                || table == QLatin1String("file_table_b1") || table == QLatin1String("bouts"))
                admin().exec(QStringLiteral("DROP TABLE %1").arg(table));
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
};

TEST_F(LiveFirstFile, RightAfterStartAndAfterTheBatchWindowTheRowsAreTheSame)
{
    const QStringList fresh = FirstFileRows();
    ASSERT_GT(fresh.filter("syll_b1: ").size(), 0);
    ASSERT_GT(fresh.filter("raw_b1_").size(), 0);

    StartAgain();
    // The batch window opened and closed before the live window opens.
    StartForm->batch->click();
    Tbatch* batch = batch_window;
    ASSERT_NE(batch, nullptr);
    batch->close();
    delete batch;
    const QStringList after_batch = FirstFileRows();

    EXPECT_EQ(after_batch.size(), fresh.size());
    EXPECT_EQ(after_batch, fresh);
}

// The Options window's "Bout ends when stop>" moved as a user moves it.
void MoveOptionsGap(int frames)
{
    ASSERT_NE(OptionsWindow, nullptr);
    auto* slider = OptionsWindow->findChild<QSlider*>("bout_stop");
    ASSERT_NE(slider, nullptr);
    slider->setValue(frames);
    ASSERT_EQ(slider->value(), frames);
}

TEST_F(LiveFirstFile, TheBoutGapIsTheOptionsWindowsWhenTheFileIsAnalysed)
{
    // Before, the window kept the gap the block held when it opened (71 frames) and wrote it
    // back with every file, and a channel's "segmetation" button put it back too.
    struct Case {
        const char* what;
        int gap;
        bool before_opening;
        bool channel_panel;  // channel 1's "segmetation" pressed after the move, then Save
    };
    const Case cases[] = {
        {"10 before the window opens", 10, true, false},
        {"10 after it opened, before Start", 10, false, false},
        {"10 after it opened, then the channel's panel", 10, false, true},
        {"120 before the window opens", 120, true, false},
        {"120 after it opened, then the channel's panel", 120, false, true},
    };
    std::map<int, QStringList> rows_of_gap;
    std::map<int, QString> longest_bout_of_gap;
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first)
            StartAgain();
        first = false;
        if (c.before_opening)
            MoveOptionsGap(c.gap);
        const QStringList rows = FirstFileRows([&] {
            if (c.before_opening)
                return;
            MoveOptionsGap(c.gap);
            if (c.channel_panel) {
                w->show_segmentation_panel[0]->click();
                EXPECT_EQ(w->Frame1->min_stop_durTb->value(), c.gap);
                w->Frame1->save->click();
            }
        });
        ASSERT_GT(rows.filter("syll_b1: ").size(), 0);
        // The block holds the gap the Options window shows, after the file too.
        EXPECT_EQ(OptionsWindow->findChild<QSlider*>("bout_stop")->value(), c.gap);
        EXPECT_EQ(option->bout_stop.position(), c.gap);
        EXPECT_FLOAT_EQ(option->bout_stop_frames, static_cast<float>(c.gap));
        const QString longest = w->bout_dur[0]->text();
        if (!rows_of_gap.count(c.gap)) {
            rows_of_gap[c.gap] = rows;
            longest_bout_of_gap[c.gap] = longest;
            continue;
        }
        EXPECT_EQ(longest, longest_bout_of_gap[c.gap]);
        EXPECT_EQ(rows.size(), rows_of_gap[c.gap].size());
        EXPECT_EQ(rows, rows_of_gap[c.gap]);
    }
    // The gap made a difference to the bouts of the song.
    EXPECT_NE(longest_bout_of_gap[10], longest_bout_of_gap[120]);
}

// The Options window's "Longest bout above" moved as a user moves it.
void MoveOptionsCriterion(int position)
{
    ASSERT_NE(OptionsWindow, nullptr);
    auto* slider = OptionsWindow->findChild<QSlider*>("BoutMinDurTB");
    ASSERT_NE(slider, nullptr);
    slider->setValue(position);
    ASSERT_EQ(slider->value(), position);
}

TEST_F(LiveFirstFile, TheBoutCriterionIsTheOptionsWindowsWhenTheFileIsAnalysed)
{
    // Before, a channel kept a file by the window's own "or if bout duration is longer than",
    // which did not follow the Options window's slider: moved there, before the window opened or
    // after, or through a segmentation panel's "Bout ends when stop>", the criterion shown was
    // not the one in force.
    struct Case {
        const char* what;
        int position;  // of the Options slider when the file is analysed
        std::function<void()> before_opening;
        std::function<void()> opened;
    };
    const Case cases[] = {
        {"the window's own slider at 20", 20, {}, [this] { w->BoutMinDurTB->setValue(20); }},
        {"the Options slider at 20 before the window opens", 20, [] { MoveOptionsCriterion(20); },
         {}},
        {"the Options slider at 20 after it opened", 20, {}, [] { MoveOptionsCriterion(20); }},
        // 28 frames: the nearest Options position is 20.
        {"channel 1's bout end at 28, then Save", 20, {},
         [this] {
             w->show_segmentation_panel[0]->click();
             w->Frame1->bout_stop->setValue(28);
             w->Frame1->save->click();
         }},
        {"nothing moved", 300, {}, {}},
        {"the window's slider at 20, then the Options slider at 300", 300, {},
         [this] {
             w->BoutMinDurTB->setValue(20);
             MoveOptionsCriterion(300);
         }},
    };
    std::map<int, QStringList> rows_of_position;
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first)
            StartAgain();
        first = false;
        if (c.before_opening)
            c.before_opening();
        const QStringList rows = FirstFileRows(c.opened, false);
        // The window's slider and number and the panel's number show the criterion in force.
        EXPECT_EQ(option->BoutMinDurTB.position(), c.position);
        EXPECT_FLOAT_EQ(option->bout_duration_save, static_cast<float>(c.position * 1.4));
        EXPECT_EQ(w->BoutMinDurTB->value(), c.position);
        EXPECT_FLOAT_EQ(static_cast<float>(w->BoutDurLow->value()), option->bout_duration_save);
        EXPECT_FLOAT_EQ(static_cast<float>(w->Frame1->bout_Stop_N->value()),
                        option->bout_duration_save);
        if (!rows_of_position.count(c.position)) {
            rows_of_position[c.position] = rows;
            continue;
        }
        EXPECT_EQ(rows.size(), rows_of_position[c.position].size());
        EXPECT_EQ(rows, rows_of_position[c.position]);
    }
    // The song's bouts pass 28 frames, not 420: its file is kept at 20 and rejected at 300.
    EXPECT_GT(rows_of_position[20].filter("syll_b1: ").size(), 0);
    EXPECT_EQ(rows_of_position[300], QStringList());
}

}  // namespace
