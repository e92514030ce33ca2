/*
 * Tests the table-manipulation dialog against a test database server: listing databases and
 * tables, filtering tables by kind through the show-type radio group, showing a clicked table's
 * name and record count, creating and deleting tables and databases behind confirmation boxes, and
 * the static chooser other forms use to pick a table. SetUp gives each test a second database,
 * named after the fixture's own plus "_b", and TearDown drops it together with the "_c" database
 * one test creates. Answers to boxes are queued through ui::DialogScript before the action that
 * shows them, and the boxes shown are read back afterwards. The program's connection, reached
 * through gateway(), keeps its database unless OK is pressed in the chooser or the database in use
 * is deleted.
 */
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/okdialogs.h"
#include "app/startform.h"
#include "app/startup.h"
#include "frame/ui/tabledialog.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <gtest/gtest.h>

using platform::db::DbError;
using platform::db::quoteIdentifier;

namespace {

// Texts of a list widget in row order, so a test can compare what the dialog shows with what the
// database holds.
QStringList lines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A sorted copy, so a listing can be compared without relying on the order the dialog lists it in.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

class TableDialogTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Derived from the fixture's database name so TearDown can find and drop it by the same
        // rule.
        other_ = dbName_ + "_b";
        admin().exec("CREATE DATABASE " + quoteIdentifier(other_));
        // Makes the program's data form before any test builds a dialog; several tests check its
        // connection afterwards.
        gateway();
    }
    void TearDown() override
    {
        // IF EXISTS keeps teardown quiet when a test already deleted the database or never made
        // it.
        for (const QString& db : {other_, dbName_ + "_c"})
            admin().exec("DROP DATABASE IF EXISTS " + quoteIdentifier(db));
        DbTest::TearDown();
    }
    void click(QListWidget* list, const QString& line)
    {
        // Exactly one match is required, so a missing or ambiguous line fails with its text
        // printed; the assertion only leaves this helper, not the test.
        const auto found = list->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line.toStdString();
        list->setCurrentItem(found[0]);
        // The row is made current before the signal, as a mouse click would, because the handlers
        // react to itemClicked and may read the current item.
        emit list->itemClicked(found[0]);
    }
    void makeTables(const QStringList& names, const QString& database = {})
    {
        // One int column is enough for listing and counting rows.
        for (const QString& n : names)
            admin().exec("CREATE TABLE "
                         + quoteIdentifier(database.isEmpty() ? n : database + "." + n)
                         + " (id int)");
    }
    QString other_;
};

TEST_F(TableDialogTest, ConstructionListsDatabasesAndTables)
{
    TtableDialog d;
    EXPECT_EQ(d.windowTitle(), "Table manipulations");
    EXPECT_EQ(d.size(), QSize(697, 520));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(lines(d.databases).contains(dbName_));
    EXPECT_TRUE(lines(d.databases).contains(other_));
    ASSERT_GE(d.databases->currentRow(), 0);
    EXPECT_EQ(d.databases->currentItem()->text(), dbName_);
    EXPECT_EQ(sorted(lines(d.tables)), tables());
    EXPECT_EQ(d.SelectedTable(), "");
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_EQ(d.ShowType(), 0);
    EXPECT_FALSE(d.nameLb->isEnabled());
    EXPECT_EQ(d.count_recs->text(), "0");
    EXPECT_EQ(d.show_type->title(), "Show type:");
    QStringList captions;
    for (auto* b : d.show_type_items->buttons())
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{"All tables", "Syllable tables", "Raw features tables",
                                     "File tables", "Similarity tables", "Settings"}));
    for (QPushButton* b : {d.new_db, d.delete_db, d.new_tbl, d.Delete_tbl})
        EXPECT_EQ(b->toolTip(), "you may press the 'delete' key instead") << b->text().toStdString();
    EXPECT_EQ(d.new_db->text(), "New Database");
    EXPECT_EQ(d.Delete_tbl->text(), "Delete Table");
}

TEST_F(TableDialogTest, FilterByKind)
{
    // Names probe prefix matching, as the expected lists show: "rawish" is raw but "xraw_b" is
    // not, "syl2" is syllable but "my_syll" is not, "fil" is a file table. The fixture's own
    // file_table, similarity, similarity_sections and settings also appear under their kinds.
    makeTables({"raw_a", "rawish", "xraw_b", "syll_c", "syl2", "file_d", "fil", "sim_e",
                "settings2", "my_syll"});
    TtableDialog d;
    const struct {
        int type;
        QStringList expected;
    } cases[] = {
        {1, {"syl2", "syll_c"}},
        {2, {"raw_a", "rawish"}},
        {3, {"fil", "file_d", "file_table"}},
        {4, {"sim_e", "similarity", "similarity_sections"}},
        {5, {"settings", "settings2"}},
        {0, tables()},
    };
    // Type 0 comes last so the dialog is back to listing every table.
    for (const auto& c : cases) {
        d.SetShowType(c.type); // the radio group's handler lists the tables
        EXPECT_EQ(sorted(lines(d.tables)), c.expected) << c.type;
    }
    // Choosing the shown type again lists again.
    admin().exec("CREATE TABLE raw_new (id int)");
    d.SetShowType(2);
    d.show_typeClick();
    EXPECT_EQ(sorted(lines(d.tables)), (QStringList{"raw_a", "raw_new", "rawish"}));
}

TEST_F(TableDialogTest, AnotherDatabaseListsAllItsTablesUntilATypeIsChosen)
{
    // The other database holds one table of each of two kinds and one of neither, so a filtered
    // and an unfiltered listing differ.
    makeTables({"raw_o", "syll_o", "plain"}, other_);
    makeTables({"syll_here"});
    TtableDialog d;
    d.SetShowType(1);
    EXPECT_EQ(lines(d.tables), (QStringList{"syll_here"}));

    // Clicking another database lists all its tables, "plain" included, while ShowType still
    // reports 1, the first row is selected and OK is enabled.
    click(d.databases, other_);
    // Browsing another database does not change the program's.
    EXPECT_EQ(gateway().MyConnection1.database(), dbName_);
    EXPECT_EQ(d.ShownDatabase(), other_);
    EXPECT_EQ(sorted(lines(d.tables)), (QStringList{"plain", "raw_o", "syll_o"}));
    EXPECT_EQ(d.tables->currentRow(), 0);
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_EQ(d.ShowType(), 1);

    d.SetShowType(2);
    EXPECT_EQ(lines(d.tables), (QStringList{"raw_o"}));
    // A table clicked, then another type: that type's tables of the database in use.
    click(d.tables, "raw_o");
    // Counting works in the browsed database, not only the connection's; the new table is empty.
    EXPECT_EQ(d.count_recs->text(), "0");
    d.SetShowType(1);
    EXPECT_EQ(lines(d.tables), (QStringList{"syll_o"}));
    EXPECT_EQ(gateway().MyConnection1.database(), dbName_);
}

TEST_F(TableDialogTest, TheProgramsDatabaseChangesOnlyOnOk)
{
    makeTables({"syll_o"}, other_);
    TtableDialog::InstallChooser();
    // Cancel runs first, so the connection is checked still on the program's database before OK
    // moves it.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // The scripted handler stands in for the modal loop: it browses, picks a table, presses a
        // button and returns the result Choose sees.
        ui::DialogScript::answerModal([this, ok](QObject* o) {
            auto* d = static_cast<TtableDialog*>(o);
            click(d->databases, other_);
            click(d->tables, "syll_o");
            (ok ? d->OKBtn : d->CancelBtn)->click();
            return ok ? int(ui::mrOk) : int(ui::mrCancel);
        });
        const QString chosen = TtableDialog::Choose(1);
        EXPECT_EQ(chosen, ok ? QString("syll_o") : QString());
        EXPECT_EQ(gateway().MyConnection1.database(), ok ? other_ : dbName_);
    }
}

TEST_F(TableDialogTest, ServerDatabasesAreNeverOfferedForDeletion)
{
    TtableDialog d;
    EXPECT_TRUE(d.delete_db->isEnabled());
    // The server's own schemas; each must stay listed but lose every delete and create button.
    for (const char* own : {"mysql", "information_schema", "performance_schema", "sys"}) {
        SCOPED_TRACE(own);
        click(d.databases, own);
        EXPECT_FALSE(d.delete_db->isEnabled());
        EXPECT_FALSE(d.Delete_tbl->isEnabled());
        EXPECT_FALSE(d.new_tbl->isEnabled());
        // Neither the buttons' handlers nor the Delete key delete anything there.
        ui::DialogScript::clear();
        // Called directly, past the disabled button, to show the handler itself refuses; no box
        // must appear.
        d.delete_dbClick();
        // These schemas may hold no tables, so the Delete key is tried only when one can be
        // selected.
        if (d.tables->count() > 0) {
            d.tables->setCurrentRow(0);
            QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(d.tables, &del);
        }
        EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
        EXPECT_TRUE(lines(d.databases).contains(own));
    }
    click(d.databases, dbName_);
    EXPECT_TRUE(d.delete_db->isEnabled());
    EXPECT_TRUE(d.Delete_tbl->isEnabled());
    EXPECT_EQ(gateway().MyConnection1.database(), dbName_);
}

TEST_F(TableDialogTest, ClickingATableShowsItsNameAndCount)
{
    makeTables({"syll_c"});
    // Three rows: both the label and the data form's record_count must read 3.
    admin().exec("INSERT INTO syll_c VALUES (1), (2), (3)");
    TtableDialog d;
    click(d.tables, "syll_c");
    EXPECT_EQ(d.nameLb->text(), "syll_c");
    EXPECT_EQ(d.count_recs->text(), "3");
    EXPECT_EQ(gateway().record_count, 3);
    EXPECT_TRUE(d.OKBtn->isEnabled());

    // A table that cannot be counted is offered for deletion.
    makeTables({"gone"});
    // A view over a dropped table is listed but cannot be counted.
    admin().exec("CREATE VIEW syl_broken AS SELECT * FROM gone");
    admin().exec("DROP TABLE gone");
    // Lists again so the new view appears.
    d.show_typeClick();
    ui::DialogScript::clear();
    // First answer dismisses the corruption message, the second declines the deletion, so the view
    // survives.
    ui::DialogScript::answer(ui::mrOk);
    ui::DialogScript::answer(ui::mrNo);
    click(d.tables, "syl_broken");
    ASSERT_EQ(ui::DialogScript::shown().size(), 2);
    EXPECT_EQ(ui::DialogScript::shown()[0].text, "Table is corrupted");
    EXPECT_EQ(ui::DialogScript::shown()[1].text,
              "Are you sure? This will permanently delete the table.");
    EXPECT_TRUE(tables().contains("syl_broken"));
    EXPECT_EQ(d.nameLb->text(), "syl_broken");
}

TEST_F(TableDialogTest, DeleteTableAsksFirst)
{
    makeTables({"raw_a", "raw_b", "raw_c"});
    TtableDialog d;
    // Type 2 lists only the three raw tables, which the No case below checks is unchanged.
    d.SetShowType(2);

    // No keeps the table.
    click(d.tables, "raw_a");
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrNo);
    d.Delete_tbl->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].text,
              "Are you sure? This will permanently delete the table.");
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "Delete table raw_a");
    EXPECT_TRUE(tables().contains("raw_a"));
    EXPECT_EQ(lines(d.tables).size(), 3);

    // Yes drops it and lists every table of the database again, the first one selected.
    ui::DialogScript::answer(ui::mrYes);
    d.Delete_tbl->click();
    EXPECT_FALSE(tables().contains("raw_a"));
    EXPECT_EQ(sorted(lines(d.tables)), tables());
    EXPECT_EQ(d.tables->currentRow(), 0);

    // The Delete key and the keypad's decimal point do the same.
    click(d.tables, "raw_b");
    ui::DialogScript::answer(ui::mrYes);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(d.tables, &del);
    EXPECT_FALSE(tables().contains("raw_b"));
    click(d.tables, "raw_c");
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrNo);
    // The keypad decimal point, sent with its text, which the dialog treats like Delete.
    QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, Qt::KeypadModifier, ".");
    QApplication::sendEvent(d.tables, &point);
    EXPECT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(tables().contains("raw_c"));
    // Nothing selected: nothing to ask.
    d.tables->setCurrentRow(-1);
    ui::DialogScript::clear();
    d.Delete_tbl->click();
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
}

TEST_F(TableDialogTest, NewTableAndDatabases)
{
    TtableDialog d;
    // The typed name gets the "syll_" prefix, and the data form's Records switches to the new
    // table.
    ui::DialogScript::answerText("fromdialog");
    d.new_tbl->click();
    EXPECT_TRUE(lines(d.tables).contains("syll_fromdialog"));
    EXPECT_EQ(gateway().Records.tableName(), "syll_fromdialog");

    // New Database: the typed name; Cancel does nothing; a name that is no name is refused.
    const QString made = dbName_ + "_c";
    ui::DialogScript::clear();
    ui::DialogScript::answerText(made);
    d.new_db->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "New Database");
    EXPECT_EQ(ui::DialogScript::shown()[0].text,
              "Database name must start with a letter, e.g., mydata:");
    EXPECT_TRUE(lines(d.databases).contains(made));
    // Creating a database leaves the current one selected.
    EXPECT_EQ(d.databases->currentItem()->text(), dbName_);
    ui::DialogScript::answerText("x", false);
    d.new_db->click();
    ui::DialogScript::answerText("1db; DROP DATABASE mysql");
    // Called directly so the DbError reaches EXPECT_THROW; a name starting with a digit and
    // carrying SQL is refused rather than run.
    EXPECT_THROW(d.new_dbClick(), DbError);

    // Delete Database asks first.
    click(d.databases, made);
    // The listing before deletion; deleting the browsed database must leave it unchanged.
    const QStringList shownTables = lines(d.tables);
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrNo);
    d.delete_db->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].text,
              "Are you sure? This will permanently delete the database.");
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "Delete database " + made);
    EXPECT_TRUE(lines(d.databases).contains(made));
    ui::DialogScript::answer(ui::mrYes);
    d.delete_db->click();
    EXPECT_FALSE(lines(d.databases).contains(made));
    EXPECT_EQ(lines(d.tables), shownTables);
}

TEST_F(TableDialogTest, DeletingTheDatabaseInUseLeavesADialogThatStillOpens)
{
    TDataForm& g = gateway();
    // The program now uses the second database, so the dialog opens on it.
    g.UseDatabase(other_);
    TtableDialog d;
    ASSERT_EQ(d.databases->currentItem()->text(), other_);
    ui::DialogScript::answer(ui::mrYes);
    d.delete_db->click();
    EXPECT_FALSE(lines(d.databases).contains(other_));
    // Deleting the database in use leaves the connection with none.
    EXPECT_EQ(g.MyConnection1.database(), "");
    TtableDialog fresh;
    // With no database in use a new dialog lists no tables until one is clicked.
    EXPECT_TRUE(lines(fresh.tables).isEmpty());
    click(fresh.databases, dbName_);
    EXPECT_EQ(sorted(lines(fresh.tables)), tables());
}

TEST_F(TableDialogTest, ChooseAnswersTheSelectedTable)
{
    makeTables({"raw_a", "raw_b"});
    // Routes the data form's table choice through the dialog; the modal handler checks it gets the
    // global tableDialog, opened with type 2 for a raw table.
    TtableDialog::InstallChooser();
    TDataForm& g = gateway();

    ui::DialogScript::answerModal([this](QObject* o) {
        auto* d = qobject_cast<TtableDialog*>(o);
        EXPECT_EQ(d, tableDialog);
        EXPECT_EQ(d->ShowType(), 2);
        EXPECT_EQ(lines(d->tables), (QStringList{"raw_a", "raw_b"}));
        click(d->tables, "raw_b");
        // A double-click accepts the dialog with the clicked table.
        emit d->tables->itemDoubleClicked(d->tables->currentItem());
        return d->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
    });
    EXPECT_EQ(g.PickRawTable(), "raw_b");

    ui::DialogScript::answerModal([](QObject* o) {
        static_cast<TtableDialog*>(o)->CancelBtn->click();
        return int(ui::mrCancel);
    });
    // Cancel answers a null string.
    EXPECT_TRUE(TtableDialog::Choose(2).isNull());

    ui::DialogScript::answerModal([](QObject* o) {
        auto* d = static_cast<TtableDialog*>(o);
        // OK forced with nothing selected answers an empty but non-null string, which callers can
        // tell apart from Cancel.
        d->OKBtn->setEnabled(true);
        d->OKBtn->click();
        return d->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
    });
    const QString none = TtableDialog::Choose(2);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isNull());

    // Opening a syllable table through the dialog.
    makeTables({"syll_pick"});
    admin().exec("INSERT INTO syll_pick VALUES (1), (2)");
    ui::DialogScript::answerModal([this](QObject* o) {
        auto* d = static_cast<TtableDialog*>(o);
        EXPECT_EQ(d->ShowType(), 1);
        click(d->tables, "syll_pick");
        d->OKBtn->click();
        return int(ui::mrOk);
    });
    // Opening a table goes through the chooser with type 1, then loads the chosen table, its two
    // rows and its name into the data form.
    g.openTableClick();
    EXPECT_EQ(g.Records.tableName(), "syll_pick");
    EXPECT_EQ(g.record_count, 2);
    EXPECT_EQ(g.table_name, "syll_pick");
}

TEST_F(TableDialogTest, LauncherSettingsChoiceGoesThroughTheDialog)
{
    TDataForm& g = gateway();
    TtableDialog::InstallChooser();
    TStartForm f;
    // Names the new settings table the launcher creates, so the chooser below lists it beside
    // "settings".
    ui::DialogScript::answerText("settings_lab2");
    f.new_settings->click();
    EXPECT_EQ(f.settings_table->text(), "settings_lab2");

    ui::DialogScript::answerModal([this](QObject* o) {
        auto* d = static_cast<TtableDialog*>(o);
        EXPECT_EQ(d->ShowType(), 5);
        EXPECT_EQ(sorted(lines(d->tables)), (QStringList{"settings", "settings_lab2"}));
        click(d->tables, "settings");
        d->OKBtn->click();
        return int(ui::mrOk);
    });
    f.change_settings->click();
    EXPECT_EQ(f.settings_table->text(), "settings");
    EXPECT_EQ(g.settings.tableName(), "settings");

    // Cancel keeps the settings table; no pending answers shows the dialog was really opened and
    // answered.
    ui::DialogScript::answerModal([](QObject*) { return int(ui::mrCancel); });
    f.change_settings->click();
    EXPECT_EQ(g.settings.tableName(), "settings");
    EXPECT_EQ(ui::DialogScript::pending(), 0);
}

TEST_F(TableDialogTest, StartUpMakesTheDialogAndInstallsTheChooser)
{
    // Drops the fixture's data form and the global pointer so start-up builds them anew.
    gateway_.reset();
    DataForm = nullptr;
    CreateStartupObjects();
    ASSERT_NE(tableDialog, nullptr);
    EXPECT_TRUE(bool(DataForm->tableChooser));
    EXPECT_TRUE(lines(tableDialog->databases).contains(dbName_));
    // The animals dialog and the Data Management window exist from start-up; the launcher's
    // button shows the one window.
    ASSERT_NE(animals_form, nullptr);
    ASSERT_NE(DataManagement, nullptr);
    EXPECT_TRUE(StartForm->data_management->isEnabled());
    // The launcher hides while Data Management shows and returns when that window closes.
    StartForm->show();
    StartForm->data_management->click();
    EXPECT_TRUE(DataManagement->isVisible());
    EXPECT_FALSE(StartForm->isVisible());
    DataManagement->close();
    EXPECT_TRUE(StartForm->isVisible());
    // Start-up objects are freed by hand; pointers other code reads afterwards are reset to
    // nullptr.
    delete DataManagement;
    delete animals_form;
    animals_form = nullptr;
    delete tableDialog;
    delete OKHelpBottomDlg;
    OKHelpBottomDlg = nullptr;
    delete StartForm;
    delete DataForm;
}

}  // namespace
