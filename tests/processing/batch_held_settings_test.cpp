// The batch window opened while another program holds settings row 1 (a transaction that locked
// it): the window reads the row and uses it, whatever becomes of the values its controls write
// back; the real song is segmented with the stored threshold. A slider moved while another
// program holds the row is told of with the advice that fits it.
#include "batch_fixture.h"
#include "support/other_program_lock.h"

#include <QFile>
#include <QSlider>
#include <QTest>
#include <QTemporaryDir>

namespace {

class BatchOpenedUnderAHeldRow : public BatchWindowTest {
protected:
    void BeforeOpening() override
    {
        // Thresholds apart from the window's own starting positions, so the controls' handlers
        // write them back as they are read.
        admin().exec("UPDATE settings SET deriv_thresh=75, entropy_thresh=100 WHERE num=1");
        other.open(testdb::user(), QString(), dbName_, testdb::server());
        other.exec("START TRANSACTION");
        QSqlQuery rows = other.run("SELECT * FROM settings WHERE num=1 FOR UPDATE");
        while (rows.next()) {
        }
    }

    // The syllables the batch stores for the real 44.1 kHz song, with the window as it is.
    int SyllablesOfTheSong(const QString& name)
    {
        QTemporaryDir dir;
        EXPECT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav",
                                dir.filePath("gy6or6_June_18_2007_10_30_00.wav")));
        walkWizard(name, 0, dir.path(), false);
        click("batch_process");
        runIdle();
        EXPECT_FALSE(w->running);
        return admin().scalar("SELECT COUNT(*) FROM syll_" + name).toInt();
    }

    platform::db::Connection other;
};

TEST_F(BatchOpenedUnderAHeldRow, TheStoredThresholdIsUsedAndOnlyTheWriteBackIsTold)
{
    // At most one short box, about the write-back only; no "default settings" box.
    const QStringList shown = ui::DialogScript::shownTexts();
    EXPECT_LE(shown.size(), 1) << shown.join("\n|\n").toStdString();
    for (const QString& box : shown)
        EXPECT_TRUE(box.startsWith("The settings read from the settings table settings are in "
                                   "use; "))
            << box.toStdString();
    EXPECT_EQ(w->derivTB->value(), 75);
    EXPECT_EQ(w->entropyTb->value(), 100);
    other.exec("ROLLBACK");

    const int held = SyllablesOfTheSong("held");
    // The same window opened with no other program on the row.
    reopen();
    EXPECT_EQ(w->derivTB->value(), 75);
    EXPECT_EQ(SyllablesOfTheSong("free"), held);
    EXPECT_GT(held, 0);
}

// A slider of the parameters page moved while another program holds settings row 1: the
// window analyses with the new position, and the box that says the row did not take it
// advises setting it again (no Save of the window stores the slider's position).
TEST_F(BatchWindowTest, ASliderWriteUnderAHeldRowAdvisesSettingItAgain)
{
    const QString stored = "SELECT FFT_window FROM settings WHERE num=1";
    const int before = admin().scalar(stored).toInt();
    OtherProgramLock other(dbName_, OtherProgramLock::RowOfSettings(1), "ROLLBACK");
    ASSERT_TRUE(other.Taken()) << other.Error();
    ui::DialogScript::clear();
    // The user's step of the slider, a key press.
    QSlider* slider = find<QSlider>("data_window");
    const int moved = slider->value() + slider->pageStep();
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_FALSE(other.Released());
    EXPECT_EQ(option->data_window.position(), moved);
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("The FFT_window \"%1\" of row 1 of the settings "
                                                 "table settings is not saved: another program "
                                                 "holds that row. Set it again when that "
                                                 "program is done with it.")
                                      .arg(moved)))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("Save it again")) << shown[0].toStdString();
    other.Release();
    EXPECT_EQ(admin().scalar(stored).toInt(), before);
}

// The same sliders moved by the program (a value read, another window followed) while another
// program holds settings row 1: the refusal is told in the same box as a key's, and nothing is
// thrown out of the slider's handler; the window goes on with the new position.
TEST_F(BatchWindowTest, ASliderTheProgramMovesUnderAHeldRowIsToldInTheSameBox)
{
    const struct {
        const char* slider;
        const char* key;
        OptTrackBar Toption::*bar;
    } cases[] = {
        {"data_window", "FFT_window", &Toption::data_window},
        {"advance", "advance_window", &Toption::advance},
        {"frequency_range", "frequency_range", &Toption::frequency_range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        const QString stored = QStringLiteral("SELECT %1 FROM settings WHERE num=1").arg(c.key);
        const QString before = admin().scalar(stored).toString();
        OtherProgramLock other(dbName_, OtherProgramLock::RowOfSettings(1), "ROLLBACK");
        ASSERT_TRUE(other.Taken()) << other.Error();
        ui::DialogScript::clear();
        QSlider* slider = find<QSlider>(c.slider);
        const int moved = slider->value() < slider->maximum() ? slider->value() + 1
                                                              : slider->value() - 1;
        EXPECT_NO_THROW(slider->setValue(moved));
        EXPECT_FALSE(other.Released());
        EXPECT_EQ((option->*c.bar).position(), moved);
        const QStringList shown = ui::DialogScript::shownTexts();
        ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("The %1 \"%2\" of row 1 of the settings "
                                                     "table settings is not saved: another "
                                                     "program holds that row. Set it again")
                                          .arg(c.key)
                                          .arg(moved)))
            << shown[0].toStdString();
        other.Release();
        EXPECT_EQ(admin().scalar(stored).toString(), before);
    }
}

}  // namespace
