// The Options window driven offscreen, on the real server.
#include "processing/option.h"
#include "processing/ui/optionswindow.h"
#include "store/dataform.h"
#include "frame/ui/okdialogs.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "support/other_program_lock.h"
#include "support/testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets its own database from DbTest and the program's start-up objects built on it. w is
// the Options window that start-up leaves in OptionsWindow, so every test starts from the same
// window state.
class OptionsWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The taper hook is a static. An earlier test may have left one installed
        // (WindowAndAdvanceSlidersWriteRowsOneAndTwo sets one), so it is cleared before start-up
        // sets the data window.
        Toption::taperBuilder = nullptr;
        // The program's start-up, on the test's database.
        CreateStartupObjects();
        w = OptionsWindow;
    }
    void TearDown() override
    {
        // Start-up objects go first, in reverse of SetUp, so they are destroyed while the database
        // they were built on still exists.
        DestroyStartupObjects();
        DbTest::TearDown();
    }
    // Reads one column of one settings row, as text, through the admin connection. key is spliced
    // between backquotes, so callers pass fixed column names. For example, setting(1,
    // "advance_window") gives "441" after the advance slider is set to 441.
    QString setting(int num, const QString& key)
    {
        return admin()
            .scalar("SELECT `" + key + "` FROM settings WHERE num=" + QString::number(num))
            .toString();
    }
    // Looks up the window's child by object name. A missing child records a nonfatal failure
    // naming it and returns null, so a caller that must go on ASSERTs on the result first.
    template <class T>
    T* find(const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    TOptionsWindow* w = nullptr;
};

TEST_F(OptionsWindowTest, PagesAndControlsAtStartingPositions)
{
    EXPECT_EQ(w->windowTitle(), "Options and Settings 2.062");
    // In a Qt tab title, "&&" shows as a single "&". A lone "&" would mark a shortcut letter
    // instead.
    const QStringList tabs = {"View settings",           "frequency analysis",
                              "feature calculation",     "slave features calculations",
                              "Feature normalization",   "Syllable detection",
                              "Vocalization detection",  "similarity score options",
                              "Input && output settings"};
    ASSERT_EQ(w->PageControl1->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(w->PageControl1->tabText(i), tabs[i]);
    EXPECT_EQ(w->PageControl1->tabText(w->PageControl1->currentIndex()), "feature calculation");

    // Name, range and opening position of each slider, as loaded from settings row 1 of the test
    // database.
    const struct {
        const char* name;
        int min, max, position;
    } sliders[] = {
        // The data window where settings row 1 saved it (441 in a new settings table).
        {"advance", 10, 1000, 44},          {"data_window", 20, 1023, 441},
        {"spectrum_rangeTb", 10, 256, 130}, {"frequency_range", 1, 3, 2},
        {"min_freq", 1, 200, 20},           {"max_freq", 1, 400, 200},
        {"lower_cepst", 1, 100, 49},        {"min_peak_freq", -100, 10000, 500},
        {"pitchTB", 1, 10000, 6534},        {"TrackBar19", 1, 4000, 967},
        {"TrackBar27", 1, 20000, 700},      {"HP_big", 200, 900, 500},
        {"SyllMinDurTb", 0, 3000, 300},     {"TimeWarpTB", 0, 50, 5},
        {"sldrBrightness", 1, 15000, 7000}, {"problems_track", 0, 30, 10},
        {"min_stop_durTb", 1, 100, 3},
    };
    for (const auto& s : sliders) {
        QSlider* c = find<QSlider>(s.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->minimum(), s.min) << s.name;
        EXPECT_EQ(c->maximum(), s.max) << s.name;
        EXPECT_EQ(c->value(), s.position) << s.name;
    }
    // Item 2 of pitch_method keeps the dynamic_pitch panel shown. TheWindowFollowsTheBlock checks
    // the items that hide it.
    EXPECT_EQ(find<RadioGroup>("pitch_method")->itemIndex(), 2);
    EXPECT_FALSE(find<QWidget>("dynamic_pitch")->isHidden());
    EXPECT_EQ(find<RadioGroup>("format")->itemIndex(), 2);
    EXPECT_EQ(find<RadioGroup>("format")->title(), "Time stamp:");
    EXPECT_EQ(find<RadioGroup>("age_or_day")->itemIndex(), 1);
    EXPECT_TRUE(find<QCheckBox>("allow_overwrite")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("calc_continuity")->isHidden());
    // The default folder shows as the folder it maps to.
    EXPECT_EQ(find<QLineEdit>("in_sound")->text(), platform::brxHome() + "/sounds/");
    // The advance of 44 samples shows as 1.0 ms, the 44.1-sample average spacing at 44.1 kHz, not
    // 44/44.1 ≈ 0.998.
    EXPECT_DOUBLE_EQ(find<NumLabel>("advanceTb")->value(), 1.0);
    // 1185 belongs to the current feature scale "zebra finch". FeatureScalesFromTheWindow returns
    // to it and sees the same value.
    EXPECT_DOUBLE_EQ(find<NumLabel>("medianPitch")->value(), 1185);
    EXPECT_EQ(w->DBText1->text(), "zebra finch");
    // The members hold what the controls show.
    EXPECT_FLOAT_EQ(option->min_freq_bin, 20.0f);
    EXPECT_FLOAT_EQ(option->lower_pitch_bin, 49.0f);
}

// Every slider of the window shows its value in a number beside it, in its row. Before, six
// sliders whose position is their value (the engine or a feature scale reads the position)
// showed none: "Mismatches to reject", the contour bias and threshold, the amplitude threshold,
// the noise ratio and the display contrast.
TEST_F(OptionsWindowTest, EverySliderShowsItsValueBesideIt)
{
    const QList<QGridLayout*> grids = w->findChildren<QGridLayout*>();
    const QList<QSlider*> sliders = w->findChildren<QSlider*>();
    ASSERT_FALSE(sliders.isEmpty());
    for (QSlider* slider : sliders) {
        QGridLayout* grid = nullptr;
        // indexOf finds only direct items of a grid. The last grid that holds the slider is the
        // one used.
        for (QGridLayout* g : grids)
            if (g->indexOf(slider) >= 0)
                grid = g;
        ASSERT_NE(grid, nullptr) << slider->objectName().toStdString();
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(slider), &row, &column, &rows, &columns);
        // The cell just past the slider's span: a slider at column 1 spanning 2 columns is
        // followed by column 3. An empty cell gives null, hence the beside check before the cast.
        QLayoutItem* beside = grid->itemAtPosition(row, column + columns);
        EXPECT_TRUE(beside && qobject_cast<NumLabel*>(beside->widget()))
            << slider->objectName().toStdString() << " shows no value beside it";
    }

    // Those that show their position, as the window opens and as the user moves them.
    const struct {
        const char* slider;
        const char* value;
        int opening, moved;
    } shown[] = {
        {"contour_biasTB", "contour_bias_val", 10, 150},
        {"contour_thresh", "contour_thresh_val", 12, -40},
        {"missmatchesTb", "missmatches_val", 10, 3},
        {"Amplitude_thresh", "Amplitude_thresh_val", 24, 61},
        {"Noise_ratio", "Noise_ratio_val", 50, 0},
        {"sldrBrightness", "sldrBrightness_val", 7000, 12345},
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.slider);
        NumLabel* value = find<NumLabel>(c.value);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), QString::number(c.opening));
        // setValue emits valueChanged synchronously, so the label must already show the new number
        // on the next line, with no event loop run.
        find<QSlider>(c.slider)->setValue(c.moved);
        EXPECT_EQ(value->text(), QString::number(c.moved));
    }
    // The move of missmatchesTb to 3 reaches the block's control as well as the label.
    EXPECT_EQ(option->missmatchesTb.position(), 3);
}

TEST_F(OptionsWindowTest, WindowAndAdvanceSlidersWriteRowsOneAndTwo)
{
    // The advance slider writes rows 1 and 2; row 3 keeps 44. 441 samples show as 10.0 ms at 44.1
    // kHz.
    find<QSlider>("advance")->setValue(441);
    EXPECT_EQ(setting(1, "advance_window"), "441");
    EXPECT_EQ(setting(2, "advance_window"), "441");
    EXPECT_EQ(setting(3, "advance_window"), "44");
    EXPECT_FLOAT_EQ(option->advance_window, 441.0f);
    EXPECT_DOUBLE_EQ(find<NumLabel>("advanceTb")->value(), 10.0);

    int builds = 0;
    // The hook captures builds by reference. A data-window change must rebuild the taper exactly
    // once. The hook is cleared afterwards so the static holds no lambda bound to this test's
    // local.
    Toption::taperBuilder = [&] { ++builds; };
    find<QSlider>("data_window")->setValue(600);
    EXPECT_EQ(setting(1, "FFT_window"), "600");
    EXPECT_EQ(setting(2, "FFT_window"), "600");
    EXPECT_EQ(setting(3, "FFT_window"), "441");
    EXPECT_EQ(option->FFT_window, 600);
    EXPECT_EQ(builds, 1);
    Toption::taperBuilder = nullptr;

    // frequency_range writes row 1 only; row 2 keeps 2. Its value label and min_freq_Tb follow the
    // new range.
    find<QSlider>("frequency_range")->setValue(1);
    EXPECT_EQ(setting(1, "frequency_range"), "1");
    EXPECT_EQ(setting(2, "frequency_range"), "2");
    EXPECT_DOUBLE_EQ(find<NumLabel>("frequency_range_val")->value(), 5512.5);
    EXPECT_DOUBLE_EQ(find<NumLabel>("min_freq_Tb")->value(), 430.0);
    // None of these writes showed a dialog.
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
}

TEST_F(OptionsWindowTest, TheWindowFollowsTheBlock)
{
    // Other windows set a control of the block and its handler runs; the window shows it.
    option->advance.setPosition(220);
    // Setting the block's control moves the window's slider, updates its ms label and writes
    // settings row 1, with no action on the window.
    EXPECT_EQ(find<QSlider>("advance")->value(), 220);
    // 220 samples at 44100 Hz is 220 × 1000 / 44100 ≈ 4.989 ms.
    EXPECT_NEAR(find<NumLabel>("advanceTb")->value(), 220 * 1000.0 / 44100, 1e-12);
    EXPECT_EQ(setting(1, "advance_window"), "220");
    // Item 0 hides dynamic_pitch and shows cepst_bounds.
    option->pitch_method.setItemIndex(0);
    EXPECT_EQ(find<RadioGroup>("pitch_method")->itemIndex(), 0);
    EXPECT_TRUE(find<QWidget>("dynamic_pitch")->isHidden());
    EXPECT_FALSE(find<QWidget>("cepst_bounds")->isHidden());
    // And the user's choice reaches the block.
    find<RadioGroup>("pitch_method")->setItemIndex(3);
    EXPECT_FALSE(option->pitch_cepstrum);
    EXPECT_TRUE(find<QWidget>("dynamic_pitch")->isHidden());
    EXPECT_TRUE(find<QWidget>("cepst_bounds")->isHidden());
    find<QCheckBox>("boost_amp")->setChecked(true);
    EXPECT_TRUE(option->boost_amplitude);
    find<QPushButton>("fine_segmentation")->click();
    EXPECT_FALSE(find<QWidget>("segmentation_pannel")->isHidden());
    find<QLineEdit>("out_sound")->setText("c:\\brx\\elsewhere\\");
    EXPECT_EQ(option->out_sound, "c:\\brx\\elsewhere\\");
    w->test->click();
    EXPECT_TRUE(QDir(home_->path() + "/elsewhere").exists());
    // Labels that other windows write directly show when the window is shown.
    option->medianPitch = 2222;
    w->show();
    EXPECT_DOUBLE_EQ(find<NumLabel>("medianPitch")->value(), 2222);
    w->hide();
}

TEST_F(OptionsWindowTest, CaptionContinuityRunsTheAdvanceHandler)
{
    // At 22050 Hz, the advance label must come out in that rate's milliseconds.
    option->sampling_rate = 22050;
    QLabel* caption = find<QLabel>("continuty_t");
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the advance handler has run before the checks. It
    // writes row 2 with the slider's 44.
    QApplication::sendEvent(caption, &press);
    // Frames of 44 samples lie 44.1 samples apart on average: 2 ms at 22.05 kHz.
    EXPECT_DOUBLE_EQ(option->advanceTb, 44.1 * 1000.0 / 22050);
    EXPECT_EQ(setting(2, "advance_window"), "44");
}

TEST_F(OptionsWindowTest, AFailedWriteIsShownAndTheValueStays)
{
    // With the table gone, every write fails.
    admin().exec("DROP TABLE settings");
    // Boxes from earlier steps are dropped, so only this write's box is counted.
    ui::DialogScript::clear();
    find<QSlider>("advance")->setValue(300);
    // The failed write leaves the new value in the block and on the slider; only one box reports
    // it, naming the column.
    EXPECT_FLOAT_EQ(option->advance_window, 300.0f);
    EXPECT_EQ(find<QSlider>("advance")->value(), 300);
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.contains("advance_window"));
}

// A slider's write that another program's lock on its row keeps out: no Save stores the slider's
// position again, so the box advises setting it again, never saving it again.
TEST_F(OptionsWindowTest, ASliderWriteUnderAHeldRowAdvisesSettingItAgain)
{
    OtherProgramLock other(dbName_, OtherProgramLock::RowOfSettings(1), "ROLLBACK");
    ASSERT_TRUE(other.Taken()) << other.Error();
    ui::DialogScript::clear();
    find<QSlider>("advance")->setValue(300);
    // setValue returned while the other program still held the row, so the write gave up rather
    // than waiting for the lock.
    EXPECT_FALSE(other.Released());
    EXPECT_FLOAT_EQ(option->advance_window, 300.0f);
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    const QString box = ui::DialogScript::shown()[0].text;
    EXPECT_TRUE(box.contains("advance_window \"300\" of row 1"
                             " of the settings table settings is not saved: another program holds "
                             "that row. Set it again when that program is done with it."))
        << box.toStdString();
    // Only "set it again" advice is given: no Save stores a slider's position.
    EXPECT_FALSE(box.contains("Save it again")) << box.toStdString();
}

TEST_F(OptionsWindowTest, FeatureScalesFromTheWindow)
{
    // This position becomes the new scale's median pitch, shown as 2000 once canary is selected
    // again.
    find<QSlider>("TrackBar2")->setValue(2000);
    // Queues the reply the name prompt will get, so the new scale is named canary without user
    // input.
    ui::DialogScript::answerText("canary");
    w->newScale->click();
    EXPECT_EQ(w->DBText1->text(), "canary");
    // The count becomes 2: zebra finch plus canary.
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM feature_scale").toInt(), 2);
    w->CSpinButton1Up->click();
    EXPECT_EQ(w->DBText1->text(), "zebra finch");
    EXPECT_DOUBLE_EQ(find<NumLabel>("medianPitch")->value(), 1185);
    w->CSpinButton1Down->click();
    EXPECT_EQ(w->DBText1->text(), "canary");
    EXPECT_DOUBLE_EQ(find<NumLabel>("medianPitch")->value(), 2000);
}

TEST_F(OptionsWindowTest, ViewSettingsShowsTheRows)
{
    // The grid stays disabled and empty until updateButton loads the settings rows.
    EXPECT_FALSE(w->CRDBGrid1->isEnabled());
    w->updateButton->click();
    EXPECT_TRUE(w->CRDBGrid1->isEnabled());
    EXPECT_EQ(w->CRDBGrid1->rowCount(), 13);
    EXPECT_EQ(w->CRDBGrid1->horizontalHeaderItem(0)->text(), "num");
    // Row index 4 is the fifth row; column 1 follows num.
    EXPECT_EQ(w->CRDBGrid1->item(4, 1)->text(), "4");  // bird_ID of row 5
}

TEST_F(OptionsWindowTest, OpenedFromTheLauncherAndClosed)
{
    StartForm->show();
    option->return_to_launcher = false;
    ASSERT_TRUE(StartForm->options->isEnabled());
    // Opening from the launcher hides it and sets return_to_launcher, so closing the window shows
    // the launcher again.
    StartForm->options->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(StartForm->isVisible());
    EXPECT_TRUE(option->return_to_launcher);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(StartForm->isVisible());

    // Opened from a module: the launcher stays hidden.
    StartForm->hide();
    option->return_to_launcher = false;
    // Opened this way, return_to_launcher stays false, so closing leaves the launcher hidden.
    ShowOptionsWindow();
    EXPECT_TRUE(w->isVisible());
    w->close();
    EXPECT_FALSE(StartForm->isVisible());

    // The "start" button shows the launcher.
    w->start->click();
    EXPECT_TRUE(StartForm->isVisible());
}

}  // namespace
