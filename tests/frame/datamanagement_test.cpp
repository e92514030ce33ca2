#include "store/dataform.h"
#include "frame/ui/datamanagement.h"
#include "app/startform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "support/left_click.h"
#include "support/testdb.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::db::DbError;
using platform::db::quoteIdentifier;

namespace {

class DataManagementTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        w_ = std::make_unique<TDataManagement>();
    }
    void TearDown() override
    {
        w_.reset();
        delete StartForm;
        DbTest::TearDown();
    }
    // Answers the table dialog with this table (empty: Cancel).
    void chooseTable(const QString& name)
    {
        gateway().tableChooser = [name](int) { return name.isEmpty() ? QString() : name; };
    }
    // Moves the input focus into the "Manage tables" page, or out of it, as a click would.
    void focusDataTable(bool inside)
    {
        TDataManagement& w = *w_;
        if (!w.isVisible()) {
            w.show();
            QApplication::setActiveWindow(&w);
        }
        if (inside) {
            w.datapages->setCurrentWidget(w.data_table);
            w.CountRecs->setFocus();
        } else {
            w.datapages->setCurrentWidget(w.TabSheet1);
            w.animals->setFocus();
        }
        QApplication::processEvents();
    }
    // The permission bits of a file.
    static int fileMode(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return static_cast<int>(st.st_mode & 07777);
    }
    int count(const QString& table)
    {
        return admin().scalar("SELECT COUNT(*) FROM " + quoteIdentifier(table)).toInt();
    }
    std::unique_ptr<TDataManagement> w_;
};

TEST_F(DataManagementTest, PagesAndStartState)
{
    TDataManagement& w = *w_;
    EXPECT_EQ(w.objectName(), "DataManagement");
    EXPECT_EQ(w.windowTitle(), "Data Management, BRX2011.01");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    const struct {
        const char* name;
        const char* caption;
        bool tab;
    } pages[] = {
        {"TabSheet1", "Main", true},          {"animals_table", "Manage animals", true},
        {"action_table", "Actions", false},   {"data_table", "Manage tables", true},
        {"notebook", "Lab notebook", false},  {"matlab", "Export data", false},
        {"wave", "Sort wave files", false},   {"Export", "Export data", true},
    };
    ASSERT_EQ(w.datapages->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w.datapages->widget(i)->objectName(), pages[i].name);
        EXPECT_EQ(w.datapages->tabText(i), pages[i].caption);
        EXPECT_EQ(w.datapages->isTabVisible(i), pages[i].tab) << pages[i].name;
    }
    EXPECT_EQ(w.datapages->currentWidget(), w.data_table);
    EXPECT_EQ(w.manage_tables->currentWidget(), w.backup);
    EXPECT_EQ(w.manage_tables->tabText(0), "Backup && Restore");
    EXPECT_EQ(w.manage_tables->tabText(2), "Create && delete tables");
    // The grid shows the settings table until a table is opened; the line above it names that
    // table and counts its rows, as the grid does.
    EXPECT_EQ(w.CRDBGrid1->dataSet(), &gateway().settings);
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 13);
    EXPECT_EQ(w.table_name->text(), gateway().settings.tableName());
    EXPECT_EQ(w.recordsNum->text(), "13");
    EXPECT_EQ(w.CRDBGrid1->findChild<QLabel*>("record_count")->text(), "Records: 13");
    // The sorter's folder list starts in the data folder; the notebook starts editable.
    EXPECT_EQ(w.DirectoryListBox1->directory(),
              QDir(platform::mapPath("c:\\brx\\")).absolutePath());
    EXPECT_TRUE(w.allow_action_animal_changes->isChecked());
    EXPECT_FALSE(w.file1->isReadOnly());
    EXPECT_TRUE(w.Add_experiment_record->isEnabled());
    EXPECT_FALSE(w.allow_action_changes->isChecked());
    EXPECT_TRUE(w.action_type->isReadOnly());
    EXPECT_FALSE(w.add_action->isEnabled());
    EXPECT_EQ(w.age_lb->text(), "-999");
    EXPECT_EQ(gateway().export_step, 1000);
    EXPECT_TRUE(w.backup_error->isHidden());
    EXPECT_TRUE(w.Button1->isHidden());
    EXPECT_TRUE(w.SimToExcel->isHidden());
    EXPECT_EQ(w.resource_location->text(), "\\data\\");

    // The clock: full names, two blanks on each side of "at", a 12-hour clock.
    EXPECT_EQ(w.Timer1->interval(), 1000);
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(QRegularExpression("^\\w+, \\w+ \\d{1,2}, \\d{4}  at  \\d\\d:\\d\\d:\\d\\d \\S+$")
                    .match(w.date_Label->text())
                    .hasMatch())
        << w.date_Label->text().toStdString();
}

TEST_F(DataManagementTest, MainPageButtonsLandOnTheirPages)
{
    TDataManagement& w = *w_;
    const struct {
        QPushButton* button;
        QWidget* page;
        QWidget* inner;
    } cases[] = {
        {w.view_data_btn, w.data_table, w.view_tables},
        {w.backup_btn, w.data_table, w.backup},
        {w.create_table_btn, w.data_table, w.create_tables},
        {w.animals, w.animals_table, nullptr},
        {w.export_btn, w.Export, nullptr},
    };
    for (const auto& c : cases) {
        w.datapages->setCurrentWidget(w.TabSheet1);
        c.button->click();
        EXPECT_EQ(w.datapages->currentWidget(), c.page) << c.button->objectName().toStdString();
        if (c.inner) {
            EXPECT_EQ(w.manage_tables->currentWidget(), c.inner);
        }
    }
    w.datapages->setCurrentWidget(w.TabSheet1);
    w.export_data->click();
    EXPECT_EQ(w.datapages->currentWidget(), w.Export);
}

TEST_F(DataManagementTest, LauncherOpensItAndClosingReturnsToTheCaller)
{
    TDataManagement& w = *w_;
    StartForm = new TStartForm;
    StartForm->SetModule("data_management", [&w] { return &w; });
    StartForm->show();
    gateway().return_to_start = false;
    StartForm->data_management->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(StartForm->isVisible());
    EXPECT_TRUE(gateway().return_to_start);
    gateway().data_table_shown = true;
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(StartForm->isVisible());
    EXPECT_FALSE(gateway().data_table_shown);

    // From the exploration window: its page, and the launcher stays hidden after closing.
    StartForm->hide();
    w.datapages->setCurrentWidget(w.Export);
    w.ShowFromExploration(TDataManagement::AnimalsPage);
    EXPECT_EQ(w.datapages->currentWidget(), w.animals_table);
    EXPECT_FALSE(gateway().return_to_start);
    w.close();
    EXPECT_FALSE(StartForm->isVisible());
    // The page that was active stays for the next showing.
    StartForm->show();
    StartForm->data_management->click();
    EXPECT_EQ(w.datapages->currentWidget(), w.animals_table);
    w.close();
}

TEST_F(DataManagementTest, TheGridShowsAnOpenedTableOnlyWhileTheTablesPageHasTheFocus)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_a");
    admin().exec("INSERT INTO syll_a (bird_ID) VALUES ('x'), ('y')");
    admin().exec("CREATE TABLE similarity_b LIKE similarity");
    admin().exec("INSERT INTO similarity_b (song1) VALUES ('s')");

    focusDataTable(true);
    ASSERT_TRUE(g.data_table_shown) << "the focus did not reach the page";
    chooseTable("syll_a");
    w.openTable->click();
    EXPECT_EQ(w.table_name->text(), "syll_a");
    EXPECT_EQ(w.recordsNum->text(), "2");
    EXPECT_EQ(w.CRDBGrid1->dataSet(), &g.Records);
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 2);

    // Through the notebook's "Clear filters" the focus is outside: counted, not shown. The
    // line above the empty grid names no table and counts none.
    focusDataTable(false);
    EXPECT_FALSE(g.data_table_shown);
    chooseTable("similarity_b");
    w.notebook_clear_filters->click();
    EXPECT_EQ(g.Records.tableName(), "similarity_b");
    EXPECT_EQ(g.recordsNum, 1);
    EXPECT_EQ(g.table_name, "similarity_b");
    EXPECT_EQ(w.CRDBGrid1->dataSet(), nullptr);
    EXPECT_EQ(w.recordsNum->text(), "0");
    EXPECT_EQ(w.table_name->text(), "--");

    // "Update Display" shows the table component whatever the focus, and the line names it.
    w.update_display->click();
    EXPECT_EQ(w.CRDBGrid1->dataSet(), &g.Records);
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 1);
    EXPECT_EQ(w.recordsNum->text(), "1");
    EXPECT_EQ(w.table_name->text(), "similarity_b");

    // Showing the window again clears the flag.
    focusDataTable(true);
    EXPECT_TRUE(g.data_table_shown);
    w.hide();
    w.show();
    EXPECT_FALSE(g.data_table_shown);
}

TEST_F(DataManagementTest, EditingACellPostsItAtOnce)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_e");
    admin().exec("INSERT INTO syll_e (bird_ID, duration) VALUES ('x', 1), ('y', 2)");
    chooseTable("syll_e");
    g.data_table_shown = true;
    g.openTableClick();
    ASSERT_EQ(w.CRDBGrid1->dataSet(), &g.Records);
    auto* proxy = w.CRDBGrid1->link()->proxy();
    const int column = w.CRDBGrid1->link()->model()->fieldColumn("duration");
    EXPECT_TRUE(proxy->setData(proxy->index(1, column), "42.5"));
    EXPECT_EQ(admin().scalar("SELECT duration FROM syll_e WHERE bird_ID='y'").toDouble(), 42.5);
    QApplication::processEvents();
    EXPECT_EQ(w.CRDBGrid1->CellText(1, "duration"), "42.5");
    // A value the column refuses is reported and nothing changes.
    ui::DialogScript::clear();
    EXPECT_FALSE(proxy->setData(proxy->index(0, column), "long"));
    EXPECT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(admin().scalar("SELECT duration FROM syll_e WHERE bird_ID='x'").toDouble(), 1.0);
    EXPECT_EQ(g.Records.state(), platform::db::Table::State::Browse);
}

TEST_F(DataManagementTest, DestructiveCommandsAskFirst)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_del");
    admin().exec("INSERT INTO syll_del (bird_ID) VALUES ('x'), ('y')");
    chooseTable("syll_del");
    g.openTableClick();

    // Empty table names the table and empties only on Yes.
    ui::DialogScript::answer(ui::mrNo);
    w.empty_table->click();
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith(
        "Are you sure? All records will be deleted"));
    EXPECT_TRUE(ui::DialogScript::shown().back().text.contains("syll_del"));
    EXPECT_EQ(count("syll_del"), 2);
    ui::DialogScript::answer(ui::mrYes);
    w.empty_table->click();
    EXPECT_EQ(count("syll_del"), 0);
    EXPECT_TRUE(g.Records.active());

    // Delete Table: the typed name, then a question naming it.
    ui::DialogScript::clear();
    ui::DialogScript::answerText("syll_del");
    ui::DialogScript::answer(ui::mrNo);
    w.delTable->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 2);
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "Delete Table");
    EXPECT_EQ(ui::DialogScript::shown()[0].text, "Table name must be accurately typed!");
    EXPECT_TRUE(ui::DialogScript::shown()[1].text.contains("syll_del"));
    EXPECT_TRUE(tables().contains("syll_del"));
    ui::DialogScript::answerText("syll_del");
    ui::DialogScript::answer(ui::mrYes);
    w.delTable->click();
    EXPECT_FALSE(tables().contains("syll_del"));
    // A name that is no table name is refused before anything is asked or run.
    ui::DialogScript::clear();
    ui::DialogScript::answerText("x; DROP TABLE animals");
    EXPECT_THROW(g.delTableClick(), DbError);
    EXPECT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(tables().contains("animals"));
}

TEST_F(DataManagementTest, ChangeAndCreateDatabase)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    const QString other = dbName_ + "_o";
    admin().exec("CREATE DATABASE " + quoteIdentifier(other));

    ui::DialogScript::answerText(other.toUpper());
    w.BitBtn4->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "Change Database");
    EXPECT_EQ(ui::DialogScript::shown().back().text, "Error: database Does not exist");
    EXPECT_EQ(g.MyConnection1.database(), dbName_);
    ui::DialogScript::answerText(other);
    w.BitBtn4->click();
    EXPECT_EQ(g.MyConnection1.database(), other);

    // An existing name: switched to it, with the note.
    g.UseDatabase(dbName_);
    ui::DialogScript::clear();
    ui::DialogScript::answerText(other);
    w.BitBtn5->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].caption, "Create new database");
    EXPECT_EQ(ui::DialogScript::shown().back().text, "Note: database already exist");
    EXPECT_EQ(g.MyConnection1.database(), other);
    // A new name: created, the connection stays where it was.
    const QString created = dbName_ + "_n";
    ui::DialogScript::answerText(created);
    w.BitBtn5->click();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME="
                             + platform::db::quoteText(created))
                  .toInt(),
              1);
    EXPECT_EQ(g.MyConnection1.database(), other);
    g.UseDatabase(dbName_);
    for (const QString& d : {other, created})
        admin().exec("DROP DATABASE IF EXISTS " + quoteIdentifier(d));
}

TEST_F(DataManagementTest, RawTablesAndAddDays)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    // Open raw features Table counts the table it opens, like every table-opening command.
    admin().exec("CREATE TABLE raw_a (`time` int, file_index int, PRIMARY KEY (file_index, `time`))");
    admin().exec("INSERT INTO raw_a VALUES (1, 1), (2, 1)");
    g.recordsNum = 7;
    w.ShowGatewayState();
    focusDataTable(true);
    chooseTable("raw_a");
    w.open_raw->click();
    EXPECT_EQ(g.Records.tableName(), "raw_a");
    EXPECT_EQ(w.table_name->text(), "raw_a");
    EXPECT_EQ(w.recordsNum->text(), "2");

    // Create raw features table: the slave count must be a number before anything is made.
    w.slaves->setText("two");
    ui::DialogScript::answerText("rawbird");
    EXPECT_THROW(g.New_table_rawClick(w.slaves->text()), DbError);
    EXPECT_FALSE(tables().contains("rawbird"));
    w.slaves->setText("2");
    ui::DialogScript::answerText("rawbird");
    w.New_table_raw->click();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                             + platform::db::quoteText(dbName_) + " AND TABLE_NAME='rawbird'")
                  .toInt(),
              24);

    // Add days: rows 2 to N-3 numbered from the hours.
    g.CreateSyllableTable("syll_days");
    for (int h : {5, 7, 23, 1, 2, 0, 3, 4})
        admin().exec(QStringLiteral("INSERT INTO syll_days (hour, day) VALUES (%1, 99)").arg(h));
    chooseTable("syll_days");
    w.Add_days->click();
    platform::db::Query q(admin());
    q.open("SELECT day FROM syll_days ORDER BY recnum");
    QStringList days;
    for (q.first(); !q.eof(); q.next())
        days << q.field(0).asString();
    EXPECT_EQ(days, (QStringList{"99", "1", "1", "2", "2", "99", "99", "99"}));
    EXPECT_EQ(w.progress->value(), 4);
    EXPECT_EQ(g.Records.limit(), 60000);
    EXPECT_EQ(g.current_table, &g.Records);

    // A table of one row gets its row numbered 1; an empty table is left alone.
    g.CreateSyllableTable("syll_one");
    admin().exec("INSERT INTO syll_one (hour, day) VALUES (9, 99)");
    chooseTable("syll_one");
    w.Add_days->click();
    EXPECT_EQ(admin().scalar("SELECT day FROM syll_one").toInt(), 1);
    g.CreateSyllableTable("syll_none");
    chooseTable("syll_none");
    w.Add_days->click();
    EXPECT_EQ(count("syll_none"), 0);
}

TEST_F(DataManagementTest, BackupAndRestoreFromThePage)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    admin().exec("INSERT INTO animals (bird_name, details) VALUES ('B1', 'it''s kept')");
    const QString file = dir.filePath("brx.sql");

    // The save dialog proposes "backup" in the data root the first time, not in the working
    // folder.
    ui::DialogScript::answerPath(file);
    w.backup_all->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].text, home_->path() + "/backup");
    EXPECT_TRUE(w.DumpRunning());
    EXPECT_FALSE(w.backup_all->isEnabled());
    while (w.DumpStep()) {
    }
    EXPECT_FALSE(w.DumpRunning());
    EXPECT_TRUE(w.backup_all->isEnabled());
    EXPECT_EQ(w.backup_progress->value(), 100);
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith("Backup complete: 9 table(s)"))
        << ui::DialogScript::shown().back().text.toStdString();
    EXPECT_TRUE(w.backup_error->isHidden());
    // It holds all the lab's data: its owner alone reads it.
    EXPECT_EQ(fileMode(file), 0600);

    admin().exec("UPDATE animals SET details='lost' WHERE bird_name='B1'");
    admin().exec("DROP TABLE recs0");

    // A restore that would replace tables asks first; No runs nothing. Its dialog opens in the
    // data root the first time.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(file);
    ui::DialogScript::answer(ui::mrNo);
    w.restore_all->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].kind, "open");
    EXPECT_EQ(ui::DialogScript::shown()[0].text, home_->path());
    EXPECT_TRUE(ui::DialogScript::shown().back().text.contains("animals"));
    EXPECT_FALSE(w.DumpRunning());
    EXPECT_FALSE(tables().contains("recs0"));

    ui::DialogScript::answerPath(file);
    ui::DialogScript::answer(ui::mrYes);
    w.restore_table->click();
    ASSERT_TRUE(w.DumpRunning());
    while (w.DumpStep()) {
    }
    EXPECT_EQ(w.restore_progress->value(), 100);
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith("Restore complete"));
    EXPECT_EQ(admin().scalar("SELECT details FROM animals WHERE bird_name='B1'").toString(),
              "it's kept");
    EXPECT_TRUE(tables().contains("recs0"));
    // The animals shown were read again.
    EXPECT_EQ(ui::CurrentFieldText(&g.birds, "details"), "it's kept");

    // The next backup proposes the last name; one table from the table dialog. A backup that
    // replaces a file readable by others is private all the same.
    ui::DialogScript::clear();
    chooseTable("animals");
    QFile older(dir.filePath("animals.sql"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.close();
    ASSERT_EQ(::chmod(QFile::encodeName(older.fileName()).constData(), 0644), 0);
    ui::DialogScript::answerPath(dir.filePath("animals.sql"));
    w.backup_table->click();
    EXPECT_EQ(ui::DialogScript::shown()[0].text, file);
    while (w.DumpStep()) {
    }
    EXPECT_EQ(fileMode(dir.filePath("animals.sql")), 0600);
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith("Backup complete: 1 table(s) and 1 row(s)"));

    // A failure shows the page's error label and the reason.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(dir.filePath("no/such/folder.sql"));
    w.backup_all->click();
    while (w.DumpStep()) {
    }
    EXPECT_FALSE(w.backup_error->isHidden());
    EXPECT_EQ(w.backup_error->text(), "Sorry, error occured");
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith("The backup failed"));
    // The next command hides it again; a failing restore names the statement.
    QFile bad(dir.filePath("bad.sql"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("CREATE TABLE t_ok (a int);\nINSERT INTO nowhere VALUES (1);\n");
    bad.close();
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(dir.filePath("bad.sql"));
    w.restore_table->click();
    EXPECT_TRUE(w.backup_error->isHidden());
    while (w.DumpStep()) {
    }
    EXPECT_FALSE(w.backup_error->isHidden());
    const QString shown = ui::DialogScript::shown().back().text;
    EXPECT_TRUE(shown.contains("statement 2")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("INSERT INTO nowhere VALUES (1)"));
    EXPECT_TRUE(shown.contains("nowhere"));
}

// A backup cut short is refused before the question and before anything runs; a restore over
// a table another program holds says so within its short wait, while the other still holds it.
TEST_F(DataManagementTest, ACutBackupOrAHeldTableStopsTheRestoreAndKeepsTheTables)
{
    TDataManagement& w = *w_;
    QTemporaryDir dir;
    admin().exec("INSERT INTO animals (bird_name) VALUES ('B1'), ('B2')");
    const QString file = dir.filePath("brx.sql");
    ui::DialogScript::answerPath(file);
    w.backup_all->click();
    while (w.DumpStep()) {
    }
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray text = whole.readAll();
    const QByteArray drop = "DROP TABLE IF EXISTS `animals`;\n";
    const qsizetype at = text.indexOf(drop);
    ASSERT_GT(at, 0);
    QFile cut(dir.filePath("cut.sql"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(text.left(at + drop.size()));
    cut.close();

    ui::DialogScript::clear();
    ui::DialogScript::answerPath(cut.fileName());
    w.restore_table->click();
    EXPECT_FALSE(w.DumpRunning());
    ASSERT_EQ(ui::DialogScript::shown().size(), 2); // the file dialog, then the refusal
    const QString refusal = ui::DialogScript::shown().back().text;
    EXPECT_TRUE(refusal.contains("is a backup cut short")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("on the table animals")) << refusal.toStdString();
    EXPECT_FALSE(w.backup_error->isHidden());
    EXPECT_EQ(count("animals"), 2);

    // The whole file over a table that another program holds.
    platform::db::Connection other;
    other.open(testdb::user(), "", dbName_, testdb::server());
    other.exec("LOCK TABLES animals WRITE");
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(file);
    ui::DialogScript::answer(ui::mrYes);
    w.restore_table->click();
    while (w.DumpStep()) {
    }
    const QString told = ui::DialogScript::shown().back().text;
    EXPECT_TRUE(told.contains("Another program is using the table animals")) << told.toStdString();
    EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM animals").toInt(), 2);
    other.exec("UNLOCK TABLES");
    EXPECT_EQ(count("animals"), 2);
}

// A grid whose rows could not be read (the connection lost while a restore ran and the tables
// were read again after it) says so, and reads them again at its next use: when the window is
// shown again, or the grid clicked. Before, it read "Records: 0" for the rest of the run.
TEST_F(DataManagementTest, AGridThatCouldNotBeReadSaysSoAndReadsAgainAtItsNextUse)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    QTemporaryDir dir;
    admin().exec("INSERT INTO animals (bird_name) VALUES ('B1'), ('B2'), ('B3')");
    g.birds.refresh();
    w.show();
    w.datapages->setCurrentWidget(w.animals_table);
    QApplication::processEvents();
    auto footer = [&w] { return w.animals_grid->countLabel()->text(); };
    EXPECT_EQ(footer(), "Records: 3");

    const QString file = dir.filePath("animals.sql");
    chooseTable("animals");
    ui::DialogScript::answerPath(file);
    w.backup_table->click();
    while (w.DumpStep()) {
    }
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(file);
    ui::DialogScript::answer(ui::mrYes);
    w.restore_table->click();
    // The connection is lost while the rows of animals go in, and again when the table is
    // read after the restore.
    g.MyConnection1.answerLost = [](const QString& sql) {
        return sql.contains("INSERT INTO `animals`") || sql.startsWith("SELECT * FROM `animals`");
    };
    while (w.DumpStep()) {
    }
    EXPECT_TRUE(ui::DialogScript::shown().back().text.startsWith("The restore stopped"));
    EXPECT_EQ(footer(), "Records: could not be read");
    EXPECT_FALSE(w.animals_grid->countLabel()->toolTip().isEmpty());

    // The server answers again: the window shown again reads the rows.
    g.MyConnection1.answerLost = nullptr;
    w.hide();
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(footer(), "Records: 3");

    // A reading that fails again; a click into the grid reads the rows.
    g.MyConnection1.answerLost = [](const QString& sql) {
        return sql.startsWith("SELECT * FROM `animals`");
    };
    EXPECT_THROW(g.birds.refresh(), DbError);
    ui::SyncDataControls();
    EXPECT_EQ(footer(), "Records: could not be read");
    g.MyConnection1.answerLost = nullptr;
    LeftClickAt(w.animals_grid->view()->viewport(), QPointF(5, 5));
    EXPECT_EQ(footer(), "Records: 3");
}

TEST_F(DataManagementTest, TheCountAboveTheGridTellsOfTheTableTheGridShows)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_a");
    admin().exec("INSERT INTO syll_a (bird_ID) VALUES ('a'), ('b'), ('c'), ('d'), ('e')");
    auto gridCount = [&w] { return w.CRDBGrid1->findChild<QLabel*>("record_count")->text(); };

    focusDataTable(true);
    chooseTable("syll_a");
    w.openTable->click();
    EXPECT_EQ(w.table_name->text(), "syll_a");
    EXPECT_EQ(w.recordsNum->text(), "5");
    EXPECT_EQ(gridCount(), "Records: 5");

    // The grid reads up to its row limit and says so; the line above counts the whole table.
    g.Records.setLimit(3);
    w.update_display->click();
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 3);
    EXPECT_EQ(gridCount(), "Records: 3 (row limit reached)");
    EXPECT_EQ(w.recordsNum->text(), "5");
    g.Records.setLimit(60000);
    w.update_display->click();

    // Another command that counts (a batch counting its syllable table) leaves the line
    // telling of the table shown.
    g.CreateSyllableTable("syll_other");
    g.CountRecords("syll_other");
    EXPECT_EQ(w.table_name->text(), "syll_a");
    EXPECT_EQ(w.recordsNum->text(), "5");

    // After a restore the grid and the count show the table as restored.
    QTemporaryDir dir;
    chooseTable("syll_a");
    ui::DialogScript::answerPath(dir.filePath("syll_a.sql"));
    w.backup_table->click();
    while (w.DumpStep()) {
    }
    admin().exec("DELETE FROM syll_a");
    w.update_display->click();
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 0);
    EXPECT_EQ(w.recordsNum->text(), "0");
    ui::DialogScript::answerPath(dir.filePath("syll_a.sql"));
    ui::DialogScript::answer(ui::mrYes);
    w.restore_table->click();
    while (w.DumpStep()) {
    }
    EXPECT_EQ(count("syll_a"), 5);
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 5);
    EXPECT_EQ(gridCount(), "Records: 5");
    EXPECT_EQ(w.recordsNum->text(), "5");
}

TEST_F(DataManagementTest, TheGridsCountAndTitlesFollowItsFilter)
{
    TDataManagement& w = *w_;
    gateway().CreateSyllableTable("syll_f");
    admin().exec("INSERT INTO syll_f (bird_ID, duration) SELECT 'b', seq FROM seq_1_to_340");
    focusDataTable(true);
    chooseTable("syll_f");
    w.openTable->click();
    auto gridCount = [&w] { return w.CRDBGrid1->findChild<QLabel*>("record_count")->text(); };
    QLineEdit* edit = w.CRDBGrid1->filterEdit("duration");
    ASSERT_NE(edit, nullptr);
    QHeaderView* titles = w.CRDBGrid1->view()->horizontalHeader();
    const int column = w.CRDBGrid1->link()->model()->fieldColumn("duration");
    // Typed into the column's filter edit and confirmed with Enter, as the user does.
    auto filter = [&](const QString& condition) {
        edit->selectAll();
        edit->insert(condition);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        QApplication::processEvents();
    };
    // The column's title stands under its edit.
    auto titleX = [&] {
        return titles->mapTo(w.CRDBGrid1, QPoint(titles->sectionViewportPosition(column), 0)).x();
    };
    auto editX = [&] { return edit->mapTo(w.CRDBGrid1, QPoint(0, 0)).x(); };
    EXPECT_EQ(gridCount(), "Records: 340");
    EXPECT_EQ(editX(), titleX());

    struct Case {
        const char* condition;
        int rows;
    } cases[] = {{">242", 98}, {">1000", 0}, {"", 340}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        filter(QString::fromLatin1(c.condition));
        EXPECT_EQ(w.CRDBGrid1->VisibleRows(), c.rows);
        EXPECT_EQ(gridCount(), QStringLiteral("Records: %1").arg(c.rows));
        EXPECT_EQ(editX(), titleX());
    }
}

TEST_F(DataManagementTest, OlderExportUtility)
{
    TDataManagement& w = *w_;
    TDataForm& g = gateway();
    g.CreateSyllableTable("syll_m");
    QString rows;
    for (int i = 0; i < 250; ++i)
        rows += (i ? "," : "") + QStringLiteral("('b%1')").arg(i);
    admin().exec("INSERT INTO syll_m (bird_ID) VALUES " + rows);
    chooseTable("syll_m");
    w.open_table->click();
    EXPECT_EQ(w.dataCount->text(), "250");
    EXPECT_EQ(w.startTb->maximum(), 250);
    EXPECT_EQ(w.start->text(), "0");
    ASSERT_EQ(w.CheckListBox1->count(), 45);
    EXPECT_EQ(w.CheckListBox1->item(0)->text(), "recnum");
    w.CheckListBox1->item(2)->setCheckState(Qt::Checked);
    w.CheckListBox1->item(40)->setCheckState(Qt::Checked); // beyond the 31 remembered
    w.BitBtn2->click();
    w.open_table->click();
    EXPECT_EQ(w.CheckListBox1->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(w.CheckListBox1->item(40)->checkState(), Qt::Unchecked);

    w.startTb->setValue(200);
    EXPECT_EQ(w.start->text(), "200");
    EXPECT_EQ(w.dataCountTb->maximum(), 50);
    EXPECT_EQ(w.dataCount->text(), "50");
    w.steps_items->button(1)->setChecked(true);
    EXPECT_EQ(g.export_step, 10000);
    w.startTb->setValue(0);
    w.forward->click();
    EXPECT_EQ(w.startTb->value(), 250);
}

}  // namespace
