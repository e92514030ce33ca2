// "Manage tables": the grid of the table opened last, the commands that open, create, empty
// and delete tables and databases, and backup and restore.
#include "store/dataform.h"
#include "store/sqldump.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/launcherlink.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/idle.h"
#include "platform/ui/windowfit.h"
#include "platform/ui/workprogress.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

// Runs a gateway command, then shows the gateway's state (also after an error, which goes on
// to the application's error report).
template <typename F>
void runCommand(TDataManagement* w, F&& f)
{
    // After's destructor runs whenever this function leaves, including when f throws, so the
    // gateway state and the settings table name are shown after an error too, while the exception
    // still goes on to the caller; declaring it before f runs is what puts the refresh after the
    // command.
    struct After {
        TDataManagement* w;
        ~After()
        {
            w->ShowGatewayState();
            if (launcher_link)
                launcher_link->ShowSettingsTableName();
        }
    } after{w};
    // With no DataForm no command runs, but After already exists, so the state is still shown.
    if (DataForm)
        f(*DataForm);
}

}  // namespace

// Builds the page's widgets on data_table, then connects their clicks; the connects come last
// because they need the button pointers that the builders fill in.
void TDataManagement::BuildTablesPage()
{
    QWidget* p = ui::PageBody(data_table);
    ui::Label(p, nullptr, QStringLiteral("Records:"), {8, 10, 60, 20});
    recordsNum = ui::Named(new ui::NumLabel(p), "recordsNum", {70, 10, 90, 20});
    ui::Label(p, nullptr, QStringLiteral("Table Name:"), {170, 10, 80, 20});
    table_name = ui::Label(p, "table_name", QStringLiteral("--"), {250, 10, 260, 20});
    CountRecs = ui::Button(p, "CountRecs", QStringLiteral("count"), {520, 6, 80, 28});
    BitBtn32 = ui::Button(p, "BitBtn32", QStringLiteral("Help"), {610, 6, 80, 28});
    update_display =
        ui::Button(p, "update_display", QStringLiteral("Update Display"), {700, 6, 130, 28});

    // The grid lets the user sort, filter, search, edit and select several rows, and shows its
    // record count.
    CRDBGrid1 = ui::Named(new ui::DBGrid(p), "CRDBGrid1", {8, 40, 1150, 300});
    ui::DBGrid::Options o;
    o.sorting = true;
    o.filterBar = true;
    o.searchBar = true;
    o.recordCount = true;
    o.editing = true;
    o.multiSelect = true;
    CRDBGrid1->setOptions(o);

    // The "&&" in the tab captions shows a single ampersand in Qt, since one "&" would mark a
    // shortcut key. The backup tab is the one shown first.
    manage_tables = ui::Named(new QTabWidget(p), "manage_tables", {8, 350, 1150, 300});
    backup = new QWidget;
    backup->setObjectName(QStringLiteral("backup"));
    view_tables = new QWidget;
    view_tables->setObjectName(QStringLiteral("view_tables"));
    create_tables = new QWidget;
    create_tables->setObjectName(QStringLiteral("create_tables"));
    manage_tables->addTab(backup, QStringLiteral("Backup && Restore"));
    manage_tables->addTab(view_tables, QStringLiteral("View tables"));
    manage_tables->addTab(create_tables, QStringLiteral("Create && delete tables"));
    manage_tables->setCurrentWidget(backup);

    // View tables: each button with its explanation.
    struct ViewItem {
        // Points at the member field, so the loop below stores each new button where the rest of
        // the class finds it.
        QPushButton** button;
        const char* name;
        const char* caption;
        QStringList lines;
    };
    const ViewItem views[] = {
        {&openTable, "openTable", "Open Syllables Table",
         {"Syllable table stores records ", "of syllable features, including",
          "duration, mean pitch, etc.  "}},
        {&open_raw, "open_raw", "Open raw features Table",
         {"Raw features table stores", "millisecond by millisecond ", "records of feature vectors",
          "E.g., pitch contours over ", "time, etc.  "}},
        {&open_FILE_table, "open_FILE_table", "Open FILE  table",
         {"File tables save name and ", "attributes of files with indices",
          "to Raw Features table file", "indices "}},
        {&open_Similarity, "open_Similarity", "Open Similarity Table",
         {"Similarity table stores data", "from saved similarity scores "}},
        {&open_settings, "open_settings", "Open settings  table",
         {"Setting table stores BRX2011 ", "global variables and  basic ",
          "data about procedures. ", "E.g., spectral analysis vars. "}},
    };
    // Columns step by 220 for 200-wide buttons, leaving a 20-pixel gap: the five items start at x
    // = 10, 230, 450, 670 and 890.
    int x = 10;
    for (const ViewItem& v : views) {
        *v.button = ui::Button(view_tables, v.name, QLatin1String(v.caption), {x, 10, 200, 32});
        // The memo under each button gets the button's name plus "_text", e.g. "openTable_text".
        ui::Memo(view_tables, nullptr, v.lines, {x, 50, 200, 110})
            ->setObjectName(QLatin1String(v.name) + QStringLiteral("_text"));
        x += 220;
    }

    struct CreateItem {
        QPushButton** button;
        const char* name;
        const char* caption;
    };
    const CreateItem creates[] = {
        {&new_table, "new_table", "Create syllable  table"},
        {&BitBtn9, "BitBtn9", "Create raw features table"},
        {&new_file_tableB, "new_file_tableB", "Create file  table"},
        {&new_settings, "new_settings", "Create settings  table"},
        {&empty_table, "empty_table", "Empty table"},
        {&delTable, "delTable", "Delete Table"},
        {&BitBtn5, "BitBtn5", "Create Database"},
        {&BitBtn4, "BitBtn4", "Change Database"},
    };
    // The eight buttons fill four columns and two rows: for i = 5, the column is 5 % 4 = 1 and the
    // row is 5 / 4 = 1, giving x = 240 and y = 70.
    for (int i = 0; i < 8; ++i)
        *creates[i].button =
            ui::Button(create_tables, creates[i].name, QLatin1String(creates[i].caption),
                       {10 + 230 * (i % 4), 20 + 50 * (i / 4), 210, 34});

    backup_table =
        ui::Button(backup, "backup_table", QStringLiteral("Backup Table"), {10, 20, 200, 34});
    restore_table =
        ui::Button(backup, "restore_table", QStringLiteral("Restore Table"), {10, 70, 200, 34});
    backup_all =
        ui::Button(backup, "backup_all", QStringLiteral("Backup BRX database"), {230, 20, 200, 34});
    restore_all = ui::Button(backup, "restore_all", QStringLiteral("Restore BRX database"),
                             {230, 70, 200, 34});
    // The bars run from 0 to 100 because DumpStep feeds them the dumper's and restorer's percent()
    // directly.
    backup_progress = ui::Named(new QProgressBar(backup), "backup_progress");
    backup_progress->setRange(0, 100);
    backup_progress->setValue(0);
    backup_progress->setGeometry(450, 26, 400, 22);
    restore_progress = ui::Named(new QProgressBar(backup), "restore_progress");
    restore_progress->setRange(0, 100);
    restore_progress->setValue(0);
    restore_progress->setGeometry(450, 76, 400, 22);
    // The error label stays hidden until a backup or restore fails. Each new start hides it again.
    backup_error =
        ui::Label(backup, "backup_error",
                  QStringLiteral("Sorry, backup failed. Please try again. "), {10, 120, 600, 20});
    backup_error->setStyleSheet(QStringLiteral("color: red;"));
    backup_error->hide();
    StaticText21 =
        ui::Label(backup, "StaticText21",
                  QStringLiteral("Note: backup and restore are time consuming. Do not exit "
                                 "BRX before the progress bars are filled. "),
                  {10, 150, 800, 20});

    connect(CountRecs, &QPushButton::clicked, this, [this] {
        countedKey_.clear();
        runCommand(this, [](TDataForm& g) { g.CountRecsClick(); });
    });
    connect(update_display, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.update_displayClick(); }); });
    // These connect straight to members and not through runCommand, so they get no gateway-state
    // refresh afterwards.
    connect(BitBtn32, &QPushButton::clicked, this, &TDataManagement::BitBtn32Click);
    connect(openTable, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.openTableClick(); }); });
    connect(open_raw, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.open_rawClick(); }); });
    connect(open_FILE_table, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.open_FILE_tableClick(); }); });
    connect(open_Similarity, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.open_SimilarityClick(); }); });
    connect(open_settings, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.open_settingsClick(); }); });
    connect(new_table, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.new_tableClick(); }); });
    connect(BitBtn9, &QPushButton::clicked, this, &TDataManagement::New_table_rawClick);
    connect(new_file_tableB, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.new_file_tableBClick(); }); });
    connect(new_settings, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.new_settingsClick(); }); });
    connect(empty_table, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.empty_tableClick(); }); });
    connect(delTable, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.delTableClick(); }); });
    connect(BitBtn5, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.BitBtn5Click(); }); });
    connect(BitBtn4, &QPushButton::clicked, this,
            [this] { runCommand(this, [](TDataForm& g) { g.BitBtn4Click(); }); });
    connect(backup_table, &QPushButton::clicked, this, &TDataManagement::backup_tableClick);
    connect(backup_all, &QPushButton::clicked, this, &TDataManagement::backup_allClick);
    connect(restore_table, &QPushButton::clicked, this, &TDataManagement::restore_tableClick);
    connect(restore_all, &QPushButton::clicked, this, &TDataManagement::restore_allClick);
}

// ---------------------------------------------------------------- backup and restore

void TDataManagement::SetDumpButtonsEnabled(bool on)
{
    // All four buttons are switched together, so a running backup or restore can't be joined by a
    // second one from this page.
    for (QPushButton* b : {backup_table, restore_table, backup_all, restore_all})
        b->setEnabled(on);
}

// Takes ownership of the dumper and keeps the idle handle in dumpIdle_, which DumpFinished needs
// to unregister the step callback.
void TDataManagement::StartDump(std::unique_ptr<CSqlDumper> dumper)
{
    dumper_ = std::move(dumper);
    SetDumpButtonsEnabled(false);
    // DumpStep returns true while work remains, so the dispatcher keeps calling until it returns
    // false.
    dumpIdle_ = ui::IdleDispatcher::instance().add(this, [this](bool& done) { done = !DumpStep(); });
}

void TDataManagement::backup_tableClick()
{
    // Nothing starts while DumpRunning() reports a job, or without a DataForm to supply the
    // connection and dialogs.
    if (DumpRunning() || !DataForm)
        return;
    backup_error->hide();
    // tableChooser may be unset. An empty name, from either case, ends the click quietly.
    const QString table = DataForm->tableChooser ? DataForm->tableChooser(0) : QString();
    if (table.isEmpty())
        return;
    // An empty path means the dialog was cancelled.
    const QString path =
        DataForm->ExecuteSaveDialog(DataForm->SaveDialog1, QStringLiteral("Backup Table"));
    if (path.isEmpty())
        return;
    // The dumper gets a one-name list here, and the path is passed through platform::mapPath
    // before use.
    StartDump(std::make_unique<CSqlDumper>(DataForm->MyConnection1, QStringList{table},
                                           platform::mapPath(path)));
}

void TDataManagement::backup_allClick()
{
    if (DumpRunning() || !DataForm)
        return;
    backup_error->hide();
    const QString path =
        DataForm->ExecuteSaveDialog(DataForm->SaveDialog1, QStringLiteral("Backup BRX database"));
    if (path.isEmpty())
        return;
    // The same dumper is built with an empty table list in place of a single name.
    StartDump(std::make_unique<CSqlDumper>(DataForm->MyConnection1, QStringList(),
                                           platform::mapPath(path)));
}

void TDataManagement::restore_tableClick()
{
    if (DumpRunning() || !DataForm)
        return;
    backup_error->hide();
    const QString path =
        DataForm->ExecuteOpenDialog(DataForm->OpenDialog1, QStringLiteral("Restore"));
    if (path.isEmpty())
        return;
    // The restorer stays local until the user confirms: on any early return below, the unique_ptr
    // drops it and nothing has run.
    auto restorer = std::make_unique<CSqlRestorer>(DataForm->MyConnection1, platform::mapPath(path));
    // The whole script is read for the tables it replaces before anything is asked: the bar,
    // the wait cursor and the window's repaint show the reading. Before, the window stood
    // unpainted until the question came.
    QStringList replaced;
    {
        // The WorkProgress lives only in this block, so its hold on restore_progress ends before
        // the bar is reset for the restore itself.
        ui::WorkProgress reading(restore_progress);
        replaced = restorer->tablesReplaced([&reading](int percent) { reading.report(percent); });
    }
    // The bar is the restore's again.
    restore_progress->setValue(0);
    // A backup cut short is refused before anything is asked or run.
    if (const QString cut = restorer->cutShort(); !cut.isEmpty()) {
        // A cut-short script shows the red label and the reason, and no confirmation is asked.
        backup_error->setText(QStringLiteral("Sorry, error occured"));
        backup_error->show();
        ui::messageBox(cut, QStringLiteral("Restore"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // The user is asked only when the script replaces tables. For example, replaced =
    // {"syllables", "settings"} shows "syllables, settings" as %3. A script that replaces none
    // runs without asking, and any answer but Yes returns.
    if (!replaced.isEmpty()
        && ui::messageBox(QStringLiteral("Restoring %1 replaces these tables of the database %2: "
                                         "%3. Continue?")
                              .arg(path, DataForm->MyConnection1.database(),
                                   replaced.join(QStringLiteral(", "))),
                          QStringLiteral("Confirm"), ui::btnYes | ui::btnNo, ui::Icon::Warning)
               != ui::mrYes)
        return;
    // This takes the same idle path as StartDump, which only accepts a dumper; from here on,
    // DumpStep drives the restore.
    restorer_ = std::move(restorer);
    SetDumpButtonsEnabled(false);
    dumpIdle_ = ui::IdleDispatcher::instance().add(this, [this](bool& done) { done = !DumpStep(); });
}

void TDataManagement::restore_allClick()
{
    // The whole-database restore uses the same flow: the script chosen in the dialog decides which
    // tables are restored.
    restore_tableClick();
}

bool TDataManagement::DumpStep()
{
    // The dumper is checked first, and only one of the two jobs is set at a time because the
    // buttons are disabled while one runs.
    if (dumper_) {
        dumper_->step();
        backup_progress->setValue(dumper_->percent());
        if (!dumper_->finished())
            return true;
        DumpFinished();
        return false;
    }
    if (restorer_) {
        restorer_->step();
        restore_progress->setValue(restorer_->percent());
        if (!restorer_->finished())
            return true;
        RestoreFinished();
        return false;
    }
    // With no job left, false tells the dispatcher that it is done.
    return false;
}

void TDataManagement::DumpFinished()
{
    // The idle entry is removed, and dumper_ is moved into d so the member is empty again while
    // the dumper stays alive to report below.
    ui::IdleDispatcher::instance().remove(dumpIdle_);
    std::unique_ptr<CSqlDumper> d = std::move(dumper_);
    SetDumpButtonsEnabled(true);
    // On failure, the red label and a box with the dumper's error are shown.
    if (d->failed()) {
        backup_error->setText(QStringLiteral("Sorry, error occured"));
        backup_error->show();
        ui::messageBox(QStringLiteral("The backup failed: %1\nNo backup file was written.")
                           .arg(d->error()),
                       QStringLiteral("Backup"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // For example, 3 tables and 1200 rows to out.sql read "Backup complete: 3 table(s) and 1200
    // row(s) written to out.sql."
    ui::messageBox(QStringLiteral("Backup complete: %1 table(s) and %2 row(s) written to %3.")
                       .arg(d->tablesWritten())
                       .arg(d->rowsWritten())
                       .arg(d->path()),
                   QStringLiteral("Backup"), ui::btnOk, ui::Icon::Information);
}

void TDataManagement::RestoreFinished()
{
    ui::IdleDispatcher::instance().remove(dumpIdle_);
    // As in DumpFinished, restorer_ is emptied but kept alive in r for its results.
    std::unique_ptr<CSqlRestorer> r = std::move(restorer_);
    SetDumpButtonsEnabled(true);
    // The tables shown may have been replaced: read them again, the grid's too.
    if (DataForm) {
        // These are DataForm's fixed row sets. The grid's own set is added only if it is not one
        // of them, so no set is read twice.
        std::vector<platform::db::RowSet*> shown = {&DataForm->birds, &DataForm->actions,
                                                    &DataForm->experiments, &DataForm->settings};
        if (platform::db::RowSet* grid = CRDBGrid1->dataSet();
            grid && std::find(shown.begin(), shown.end(), grid) == shown.end())
            shown.push_back(grid);
        // Only the tables the restore wrote into are read again: a table it did not reach may
        // be one that another program holds, and reading it would wait for that program.
        const QString database = DataForm->MyConnection1.database();
        // A table counts as touched when a name matches it without regard to case, bare or
        // qualified with the database: with database "db1" and table "settings", both "settings"
        // and "DB1.SETTINGS" match.
        auto touched = [&](const platform::db::Table& t) {
            for (const QString& name : r->tablesTouched())
                if (name.compare(t.tableName(), Qt::CaseInsensitive) == 0
                    || name.compare(database + '.' + t.tableName(), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        for (platform::db::RowSet* set : shown) {
            // Only Tables are filtered by touched. Other row sets, such as queries, are always
            // read again.
            if (auto* t = dynamic_cast<platform::db::Table*>(set); t && !touched(*t))
                continue;
            try {
                // An inactive set is read again from scratch. An active Table is refreshed and an
                // active Query is reopened.
                if (!set->active())
                    set->readAgain(); // one whose reading failed before
                else if (auto* t = dynamic_cast<platform::db::Table*>(set))
                    t->refresh();
                else if (auto* q = dynamic_cast<platform::db::Query*>(set))
                    q->open();
            } catch (const platform::db::DbError&) {
                // Left closed with the reason: its grids say that it could not be read, and
                // read it again at their next use. Before, it was shown as empty for the rest
                // of the run.
            }
        }
        // SyncDataControls runs after all sets are read again, so bound controls see the new data.
        ui::SyncDataControls();
        // ShowGatewayState can throw DbError here, which would otherwise end the method before the
        // restore's result is shown.
        try {
            ShowGatewayState();
        } catch (const platform::db::DbError&) {
            // The count above the grid stays; the restore's own box is what must be told.
        }
    }
    // A failure is reported only after the rereading, so the grids already show what the partial
    // restore left behind.
    if (r->failed()) {
        backup_error->setText(QStringLiteral("Sorry, error occured"));
        backup_error->show();
        // The reason and a short excerpt of the statement, in lines the box shows whole.
        // Before, up to 1000 characters of the statement stood in the box as read: a file that
        // is no backup showed its raw bytes, and long lines ran past the box's edge.
        ui::messageBox(r->failureText(), QStringLiteral("Restore"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // On success, the box reports the restorer's statementsRun() count.
    ui::messageBox(QStringLiteral("Restore complete: %1 statement(s) run.").arg(r->statementsRun()),
                   QStringLiteral("Restore"), ui::btnOk, ui::Icon::Information);
}
