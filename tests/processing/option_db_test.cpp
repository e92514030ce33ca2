// The parameter block against the real server: settings rows written by the sliders, and the
// feature scales.
#include "processing/option.h"
#include "store/dataform.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "support/block_controls.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

namespace {

class OptionDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        Toption::taperBuilder = nullptr;
    }
    void TearDown() override
    {
        block.reset();
        DbTest::TearDown();
    }
    Toption& make()
    {
        block = std::make_unique<Toption>();
        return *block;
    }
    QString setting(int num, const QString& key)
    {
        return admin()
            .scalar("SELECT `" + key + "` FROM settings ORDER BY num LIMIT 1 OFFSET "
                    + QString::number(num - 1))
            .toString();
    }
    double scaleValue(const QString& domain, const QString& column)
    {
        return admin()
            .scalar("SELECT `" + column
                    + "` FROM feature_scale WHERE domain=" + platform::db::quoteText(domain))
            .toDouble();
    }
    std::unique_ptr<Toption> block;
};

// The data window, advance and frequency range start where the block saved them in settings
// row 1, which the batch and exploration windows load when they open: whichever window comes
// first, the program analyses with the same ones. Taking them writes nothing.
TEST_F(OptionDb, DataWindowAdvanceAndRangeStartWhereRowOneSavedThem)
{
    admin().exec("UPDATE settings SET FFT_window=600, advance_window=100, frequency_range=3 "
                 "WHERE num=1");
    admin().exec("UPDATE settings SET FFT_window=300, advance_window=50 WHERE num=2");
    int builds = 0;
    Toption::taperBuilder = [&builds] { ++builds; };
    const Toption& o = make();
    Toption::taperBuilder = nullptr;
    EXPECT_EQ(o.data_window.position(), 600);
    EXPECT_EQ(o.advance.position(), 100);
    EXPECT_EQ(o.frequency_range.position(), 3);
    EXPECT_EQ(o.FFT_window, 600);
    EXPECT_FLOAT_EQ(o.advance_window, 100.0f);
    EXPECT_DOUBLE_EQ(o.frequency_range_val, 22050.0);
    EXPECT_FLOAT_EQ(o.frequency_range_hz, 22050.0f);
    EXPECT_TRUE(o.freq_range_high);
    EXPECT_DOUBLE_EQ(o.min_freq_Tb, 20 * 43.0 * 2);
    EXPECT_EQ(blockcontrols::OutOfStep(o), QStringList());
    // The tapers are built once, for the saved window; no row is written.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(setting(2, "FFT_window"), "300");
    EXPECT_EQ(setting(2, "advance_window"), "50");
    EXPECT_EQ(setting(1, "FFT_window"), "600");

    // A row out of a slider's range gives the slider's end.
    block.reset();
    admin().exec("UPDATE settings SET frequency_range=9 WHERE num=1");
    EXPECT_EQ(make().frequency_range.position(), 3);
}

TEST_F(OptionDb, SlidersWriteTheirSettingsRows)
{
    Toption& o = make();
    o.advance.setPosition(441);
    EXPECT_DOUBLE_EQ(o.advanceTb, 10.0);
    EXPECT_EQ(setting(1, "advance_window"), "441");
    EXPECT_EQ(setting(2, "advance_window"), "441");
    EXPECT_EQ(setting(3, "advance_window"), "44");

    o.data_window.setPosition(512);
    EXPECT_EQ(setting(1, "FFT_window"), "512");
    EXPECT_EQ(setting(2, "FFT_window"), "512");
    EXPECT_EQ(setting(3, "FFT_window"), "441");

    o.frequency_range.setPosition(3);
    EXPECT_EQ(setting(1, "frequency_range"), "3");
    EXPECT_EQ(setting(2, "frequency_range"), "2");
}

// A write the table refuses is told in the error box, naming the rows; it is not thrown out of
// the slider's handler, which runs whoever moved the slider.
TEST_F(OptionDb, AFailedWriteKeepsTheNewValueAndIsReported)
{
    Toption& o = make();
    int builds = 0;
    Toption::taperBuilder = [&] { ++builds; };
    admin().exec("DROP TABLE settings");
    ui::DialogScript::clear();
    EXPECT_NO_THROW(o.data_window.setPosition(300));
    QStringList told = ui::DialogScript::shownTexts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("FFT_window")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("1, 2")) << told[0].toStdString();
    EXPECT_EQ(o.FFT_window, 300);
    EXPECT_TRUE(o.tapers_changed);
    EXPECT_EQ(builds, 1);
    EXPECT_NO_THROW(o.advance.setPosition(100));
    EXPECT_FLOAT_EQ(o.advance_window, 100.0f);
    EXPECT_NO_THROW(o.frequency_range.setPosition(1));
    EXPECT_TRUE(o.freq_range_low);
    told = ui::DialogScript::shownTexts();
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[1].contains("advance_window")) << told[1].toStdString();
    EXPECT_TRUE(told[2].contains("frequency_range")) << told[2].toStdString();
    Toption::taperBuilder = nullptr;
}

TEST_F(OptionDb, FirstStartCreatesTheDefaultScale)
{
    Toption& o = make();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM feature_scale").toInt(), 1);
    const struct {
        const char* column;
        double value;
    } cells[] = {
        {"frequency_range", 2},
        {"deriv_thresh", 24},
        {"entropy_thresh", 200},
        {"display_contrast", 7000},
        {"FFT_window", 409},
        {"advance_window", 44},
        {"hp_big", 500},
        {"hp_small", 50},
        {"fine_segmentation", 0},
        {"pagination", 0},
        {"log_pitch_median", 6.5338},
        {"log_pitch_mad", 0.6873},
        {"fm_median", 44.1},
        {"fm_mad", 22.6},
        {"am_median", 0},
        {"am_mad", 0.127},
        {"entropy_median", -1.81},
        {"entropy_mad", 0.937},
        {"log_goodness_of_pitch_median", 5.3859},
        {"log_goodness_of_pitch_mad", 0.5396},
        {"syllable_duration_median", 74},
        {"syllable_duration_mad", 52.4},
        {"syllable_mean_pitch_median", 1185},
        {"syllable_mean_pitch_mad", 840.663},
        {"syllable_mean_FM_median", 41.2},
        {"syllable_mean_FM_mad", 10.0941},
        {"syllable_mean_entropy_median", -2.23},
        {"syllable_mean_entropy_mad", 0.7884},
        {"syllable_mean_goodness_of_pitch_median", 264.2},
        {"syllable_mean_goodness_of_pitch_mad", 190.8184},
        {"syllable_mean_peak_frequency_median", 3799},
        {"syllable_mean_peak_frequency_mad", 1001},
        {"syllable_var_pitch_median", 1471000},
        {"syllable_var_pitch_mad", 1766924},
        {"syllable_var_FM_median", 535},
        {"syllable_var_FM_mad", 140.5581},
        {"syllable_var_entropy_median", 0.34},
        {"syllable_var_entropy_mad", 0.3976},
        {"syllable_var_goodness_of_pitch_median", 25100},
        {"syllable_var_goodness_of_pitch_mad", 75795},
        {"syllable_var_peak_frequency_median", 665000},
        {"syllable_var_peak_frequency_mad", 808350},
    };
    for (const auto& c : cells)
        EXPECT_NEAR(scaleValue("zebra finch", c.column), c.value,
                    1e-6 * std::max(1.0, std::abs(c.value)))
            << c.column;
    EXPECT_EQ(o.CurrentScaleDomain(), "zebra finch");
    // A second start finds the table and adds nothing.
    block.reset();
    make();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM feature_scale").toInt(), 1);
}

TEST_F(OptionDb, SaveBrowseAndLoadScales)
{
    Toption& o = make();
    // A canary scale from moved sliders.
    o.pitchTB.setPosition(7000);
    o.TrackBar2.setPosition(3000);
    o.TrackBar19.setPosition(500);
    o.HP_big.setPosition(600);
    o.advance.setPosition(100);
    o.pagination1 = true;
    const double shownPitch = o.medianPitch;
    ui::DialogScript::answerText("canary");
    o.newScaleClick();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM feature_scale").toInt(), 2);
    EXPECT_NEAR(scaleValue("canary", "log_pitch_median"), 7.0, 1e-9);
    EXPECT_NEAR(scaleValue("canary", "syllable_mean_pitch_median"), 3000, 1e-9);
    EXPECT_NEAR(scaleValue("canary", "syllable_duration_mad"), 50, 1e-9);
    EXPECT_NEAR(scaleValue("canary", "hp_big"), 600, 1e-9);
    EXPECT_NEAR(scaleValue("canary", "advance_window"), 100, 1e-9);
    EXPECT_NEAR(scaleValue("canary", "pagination"), 1, 1e-9);
    EXPECT_NEAR(scaleValue("canary", "fm_median"), 44.1, 1e-4);  // unchanged label
    EXPECT_DOUBLE_EQ(o.medianPitch, shownPitch);                 // saving changes no label
    EXPECT_EQ(ui::DialogScript::shown().back().caption, "Feature scale settings");
    EXPECT_EQ(ui::DialogScript::shown().back().text,
              "Type a name for the new settings, e.g., 'canary'");

    // Names of zero or one character and a cancelled box store nothing.
    ui::DialogScript::answerText("x");
    o.newScaleClick();
    ui::DialogScript::answerText("", false);
    o.newScaleClick();
    // A name with quotes is stored as typed.
    ui::DialogScript::answerText("O'Brien's \"finch\"");
    o.newScaleClick();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM feature_scale").toInt(), 3);
    EXPECT_EQ(o.CurrentScaleDomain(), "O'Brien's \"finch\"");

    // Browse: up to the first row loads the zebra finch values.
    o.CSpinButton1UpClick();
    o.CSpinButton1UpClick();
    EXPECT_EQ(o.CurrentScaleDomain(), "zebra finch");
    EXPECT_NEAR(o.pitchOpLb, 6.5338, 1e-9);
    EXPECT_NEAR(o.medianPitch, 1185, 1e-9);
    EXPECT_NEAR(o.deviationDuration, 52.4, 1e-9);
    EXPECT_NEAR(o.deviationVarPeakFr, 808350, 1e-9);
    // Up on the first row reloads the same row.
    o.medianPitch = 0;
    o.CSpinButton1UpClick();
    EXPECT_EQ(o.CurrentScaleDomain(), "zebra finch");
    EXPECT_NEAR(o.medianPitch, 1185, 1e-9);
    // Down to the canary row.
    o.CSpinButton1DownClick();
    EXPECT_EQ(o.CurrentScaleDomain(), "canary");
    EXPECT_NEAR(o.pitchOpLb, 7.0, 1e-9);
    EXPECT_NEAR(o.medianPitch, 3000, 1e-9);
    EXPECT_NEAR(o.deviationDuration, 50, 1e-9);
    // Down on the last row reloads it.
    o.CSpinButton1DownClick();
    o.CSpinButton1DownClick();
    o.CSpinButton1DownClick();
    EXPECT_EQ(o.CurrentScaleDomain(), "O'Brien's \"finch\"");
}

TEST_F(OptionDb, WorksWithoutTheScaleTable)
{
    make();
    admin().exec("DROP TABLE feature_scale");
    block.reset();
    // The table comes back at the next start; without it the block still works.
    Toption& again = make();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM feature_scale").toInt(), 1);
    admin().exec("DROP TABLE feature_scale");
    again.scale->close();
    again.CSpinButton1DownClick();
    EXPECT_EQ(again.CurrentScaleDomain(), "");
    ui::DialogScript::answerText("canary");
    EXPECT_THROW(again.newScaleClick(), platform::db::DbError);
}

}  // namespace
