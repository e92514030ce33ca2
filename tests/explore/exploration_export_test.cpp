// The exploration window's "Export table to Excel": an export that fails once its rows are
// written shows its box after the window has the user's input again, and the box takes a click.
#include "explore_fixture.h"

#include "platform/ui/qtdialogs.h"
#include "support/real_box.h"

#include <QTabWidget>
#include <QTemporaryDir>

namespace {

class ExplorationExportTest : public ExploreWindowTest {};

TEST_F(ExplorationExportTest, AFailedExportShowsABoxThatTakesAClick)
{
    // The gateway the program started with.
    TDataForm& g = *DataForm;
    g.CreateSyllableTable("syll_explore");
    admin().exec("INSERT INTO syll_explore (bird_ID, duration, mean_pitch, file_name) SELECT "
                 "CONCAT('b', seq MOD 7), seq * 1.25, 400 + seq MOD 997, CONCAT('song', seq, "
                 "'.wav') FROM seq_1_to_3000");
    g.tableChooser = [](int) { return QStringLiteral("syll_explore"); };
    w->t1.openTable->click();
    g.tableChooser = nullptr;
    ASSERT_EQ(w->s1.table_name->text(), "syll_explore");

    // The target is a folder that holds a file.
    QTemporaryDir out;
    const QString target = out.filePath("x.xlsx");
    ASSERT_TRUE(QDir().mkdir(target));
    QFile inside(target + "/kept.txt");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();

    const auto previousOpen = TDataForm::openDocument;
    TDataForm::openDocument = [](const QString&) { return true; };
    ui::installQtDialogs();
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(target);
    ui::DialogScript::answer(ui::mrYes);
    ui::DialogScript::answerInRealWindow();
    // The "Tables" tab of sound 1 stands in front, so its button takes the user's click.
    w->s1.data_control->setCurrentIndex(0);
    QApplication::processEvents();
    {
        RealBoxClick click;
        MouseClick(w->t1.ToExcel);
        EXPECT_TRUE(click.shown());
        EXPECT_TRUE(click.tookClick()) << "the box took no click";
        EXPECT_FALSE(click.waitCursorOverBox());
        EXPECT_TRUE(click.text().endsWith("the written workbook cannot take the file's place: Is "
                                          "a directory"))
            << click.text().toStdString();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The window takes a click again: the same button shows its save dialog.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(QString());
    MouseClick(w->t1.ToExcel);
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].kind, "save");
    TDataForm::openDocument = previousOpen;
}

}  // namespace
