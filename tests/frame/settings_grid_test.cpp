// Texts typed into the settings grid of the Data Management window: a folder is kept whole (its
// column widened) up to 255 characters and refused with its limit past that; other texts are
// refused with their column's limit as the column is at the write, also when a restore or
// another program made it narrower after the grid was opened. The server never cuts a text.
#include "frame/ui/datamanagement.h"
#include "app/startform.h"
#include "platform/dialogs.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class SettingsGridTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        w_ = std::make_unique<TDataManagement>();
        w_->show();
        QApplication::setActiveWindow(w_.get());
        w_->datapages->setCurrentWidget(w_->data_table);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        w_.reset();
        delete StartForm;
        DbTest::TearDown();
    }

    // Pastes `text` into the cell of settings row `num`, column `field`, and confirms it with
    // Enter, as the user does.
    void TypeIntoCell(int num, const QString& field, const QString& text)
    {
        // The grid has followed the table's last change, as between two edits of the user.
        QApplication::processEvents();
        ui::DBGrid* grid = w_->CRDBGrid1;
        ASSERT_EQ(grid->dataSet(), &gateway().settings);
        platform::db::DataSetModel* model = grid->link()->model();
        const QModelIndex cell = grid->link()->proxy()->mapFromSource(
            model->index(num - 1, model->fieldColumn(field)));
        ASSERT_TRUE(cell.isValid());
        QTableView* view = grid->view();
        view->setCurrentIndex(cell);
        view->edit(cell);
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QApplication::clipboard()->setText(text);
        editor->selectAll();
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(editor, &paste);
        ASSERT_EQ(editor->text(), text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();
    }

    QString Stored(int num, const QString& field)
    {
        return admin()
            .scalar("SELECT " + platform::db::quoteIdentifier(field)
                    + " FROM settings WHERE num=" + QString::number(num))
            .toString();
    }
    int Width(const QString& field) { return gateway().ColumnChars("settings", field); }

    // Runs a backup or restore of the page to its end.
    void RunDump()
    {
        while (w_->DumpStep()) {
        }
    }

    std::unique_ptr<TDataManagement> w_;
};

// A backup of the settings table as it was made (folders of 50 characters) is restored while the
// grid is open, after a long folder had widened the column. A folder of 57 characters typed then
// is kept whole: the column, 50 again, is widened at the write.
TEST_F(SettingsGridTest, AFolderTypedAfterARestoreOfANarrowerTableIsKeptWhole)
{
    TDataForm& g = gateway();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("settings.sql");
    g.tableChooser = [](int) { return QStringLiteral("settings"); };
    ui::DialogScript::answerPath(file);
    w_->backup_table->click();
    RunDump();
    ASSERT_TRUE(ui::DialogScript::shownTexts().last().startsWith("Backup complete: 1 table(s)"));

    // Since then the batch kept a long sounds folder: the column holds 255.
    g.WriteSettingValue(1, "input_folder",
                        "/home/lab/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching");
    ASSERT_EQ(Width("input_folder"), 255);

    // The older backup is restored from the page, as a user does; the grid stays open.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(file);
    ui::DialogScript::answer(ui::mrYes);
    w_->restore_table->click();
    RunDump();
    ASSERT_TRUE(ui::DialogScript::shownTexts().last().startsWith("Restore complete"))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    ASSERT_EQ(Width("input_folder"), 50);

    const QString folder = "/home/lab/zebra_finch_colony_2007/bird4/day_43_recordings";
    ASSERT_EQ(folder.size(), 57);
    ui::DialogScript::clear();
    TypeIntoCell(4, "input_folder", folder);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
    EXPECT_EQ(Stored(4, "input_folder"), folder);
    EXPECT_EQ(Width("input_folder"), 255);
    QApplication::processEvents();
    EXPECT_EQ(w_->CRDBGrid1->CellText(3, "input_folder"), folder);
}

// Texts typed into the grid's cells, each against its column as it is at the write.
TEST_F(SettingsGridTest, TextsAreKeptWholeOrRefusedWithTheirLimit)
{
    const QString umlauts = QString::fromUtf8("/mnt/aufnahmen/V\xC3\xB6gel/") + QString(234, 'k');
    ASSERT_EQ(umlauts.toUcs4().size(), 255);
    const struct {
        int num;
        const char* field;
        QString text;
        // Run before typing: another program changes the table after the grid was opened.
        const char* other;
        // "": stored whole; else a part of the box's text.
        const char* refused;
        int width; // the column's width afterwards
    } cases[] = {
        {4, "input_folder", "/home/lab/zebra_finch_colony_2007/bird4/day_43_recordings", "", "",
         255},
        {5, "output_folder_sound", umlauts, "", "", 255},
        {6, "sonogram_folder", QString(256, 's'), "",
         "has 256 characters, more than the 255 its column holds", 50},
        {7, "bird_ID", "abcdefghijk", "", "has 11 characters, more than the 10 its column holds",
         10},
        // Not a folder: it keeps its width.
        {8, "syllable_table", "syll_" + QString(46, 't'), "",
         "has 51 characters, more than the 50 its column holds", 50},
        // Narrowed by another program after the grid read the width of 50.
        {9, "output_folder_features", QString(30, 'o'),
         "ALTER TABLE settings MODIFY output_folder_features varchar(20) NOT NULL",
         "has 30 characters, more than the 20 its column holds", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        if (*c.other)
            admin().exec(QLatin1String(c.other));
        const QString before = Stored(c.num, c.field);
        ui::DialogScript::clear();
        TypeIntoCell(c.num, c.field, c.text);
        const QStringList shown = ui::DialogScript::shownTexts();
        if (*c.refused) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains(QLatin1String(c.refused))) << shown[0].toStdString();
            EXPECT_EQ(Stored(c.num, c.field), before);
        } else {
            EXPECT_EQ(shown, QStringList());
            EXPECT_EQ(Stored(c.num, c.field), c.text);
        }
        EXPECT_EQ(Width(c.field), c.width);
    }
}

// Another program's transaction has read the settings table: a long folder typed into the grid
// cannot widen its column then. The box says so at once and the row keeps what it had; once the
// other program is done, the folder is kept whole.
TEST_F(SettingsGridTest, AFolderWhoseTableAnotherProgramHoldsIsNotStored)
{
    const QString folder = "/home/lab/zebra_finch_colony_2007/bird6/sonograms_of_day_43";
    const QString before = Stored(6, "sonogram_folder");
    platform::db::Connection other;
    testdb::holdTable(other, dbName_, "settings");
    ui::DialogScript::clear();
    TypeIntoCell(6, "sonogram_folder", folder);
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("The sonogram_folder \"" + folder + "\" is not saved: another "
                                    "program is using the settings table settings"))
        << shown[0].toStdString();
    EXPECT_EQ(Stored(6, "sonogram_folder"), before);
    EXPECT_EQ(Width("sonogram_folder"), 50);

    other.exec("ROLLBACK");
    ui::DialogScript::clear();
    TypeIntoCell(6, "sonogram_folder", folder);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
    EXPECT_EQ(Stored(6, "sonogram_folder"), folder);
}

}  // namespace
