// Explore & Score opened while another program holds settings rows 1 and 2 (a transaction that
// locked them): the window reads both rows and uses them, whatever becomes of the values its
// controls write back, and opens on its syllable table.
#include "explore_fixture.h"
#include "support/other_program_lock.h"

#include <QSqlQuery>

#include <functional>

namespace {

class ExploreOpenedUnderHeldRows : public ExploreWindowTest {
protected:
    void BeforeOpening() override
    {
        // Values apart from the controls' starting positions, so their handlers write them back.
        seed(1, "deriv_thresh", "80");
        seed(1, "entropy_thresh", "100");
        seed(1, "display_contrast", "6000");
        seed(1, "FFT_window", "512");
        seed(2, "deriv_thresh", "70");
        other.open(testdb::user(), QString(), dbName_, testdb::server());
        other.exec("START TRANSACTION");
        QSqlQuery rows = other.run("SELECT * FROM settings WHERE num IN (1, 2) FOR UPDATE");
        while (rows.next()) {
        }
    }
    void TearDown() override
    {
        other.exec("ROLLBACK");
        ExploreWindowTest::TearDown();
    }

    platform::db::Connection other;
};

TEST_F(ExploreOpenedUnderHeldRows, TheRowsReadAreUsedAndOnlyTheWriteBackIsTold)
{
    // One short box, about the write-back only; no "default settings" box, no box per control.
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("The settings read from the settings table settings are in "
                                    "use; "))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("another program holds the row or the table"))
        << shown[0].toStdString();
    EXPECT_EQ(w->s1.table_name->text(), "recs0");
    EXPECT_EQ(w->s2.table_name->text(), "recs0");
    EXPECT_EQ(option->syllable_table, "recs0");
    EXPECT_EQ(w->s1.derivTB->value(), 80);
    EXPECT_EQ(w->s1.entropyTb->value(), 100);
    EXPECT_EQ(w->s2.derivTB->value(), 70);
    EXPECT_EQ(w->s1.brightness->value(), 6000);
    // The rows are as the other program left them.
    EXPECT_EQ(setting(1, "deriv_thresh"), "80");
    EXPECT_EQ(setting(2, "FFT_window"), "441");
}

// Sliders that write settings row 1 as they change, moved by the program (a value read, the
// Open Sound dialog's slider followed) while another program holds the row: the refusal is told
// in a box, as a key's is, and nothing is thrown out of the slider's handler.
TEST_F(ExploreWindowTest, ASliderTheProgramMovesUnderAHeldRowIsToldInABox)
{
    const struct {
        const char* name;
        std::function<QSlider*(TForm1&)> slider;
        const char* key;
    } cases[] = {
        {"FFT window", [](TForm1& f) { return f.s1.data_window; }, "FFT_window"},
        {"advance", [](TForm1& f) { return f.s1.advance; }, "advance_window"},
        {"frequency range", [](TForm1& f) { return f.s1.frequency_range; }, "frequency_range"},
        {"paging threshold", [](TForm1&) { return open_sound->paginate_tb; }, "pagination_thresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = setting(1, c.key);
        OtherProgramLock other(dbName_, OtherProgramLock::RowOfSettings(1), "ROLLBACK");
        ASSERT_TRUE(other.Taken()) << other.Error();
        ui::DialogScript::clear();
        QSlider* slider = c.slider(*w);
        const int moved = slider->value() < slider->maximum() ? slider->value() + 1
                                                              : slider->value() - 1;
        EXPECT_NO_THROW(slider->setValue(moved));
        EXPECT_FALSE(other.Released());
        const QStringList shown = messages();
        ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("The %1 \"%2\" of row 1 of the settings "
                                                     "table settings is not saved: another "
                                                     "program holds that row. Set it again")
                                          .arg(QLatin1String(c.key))
                                          .arg(moved)))
            << shown[0].toStdString();
        other.Release();
        EXPECT_EQ(setting(1, c.key), before);
    }
}

}  // namespace
