// The syllable-table panel of the two sound pages: the animal of a sound, the current syllable
// table (open, new, view, empty, delete the last row, export), the file's clusters drawn on the
// sonogram, raw features and the file's comments; and the syllables of a sound saved as rows.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "processing/run_filer.h"
#include "engine/ui/image_control.h"
#include "explore/exploration_store.h"
#include "explore/syllable_tables.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/launcherlink.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/workprogress.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using platform::db::DbError;

namespace {

const QString kNotUpdated = QStringLiteral(
    "Warning, Virelle failed to update the table.  If syllables were detected (light blue "
    "underline apears bellow each syllable in the display) ");
const QString kNotUpdatedTail = QStringLiteral(
    " than you must reload the table: click 'Change table' and open the table again.");

// The animal text of a label: "NA" when no animal is shown.
QString AnimalText(const QLabel* label)
{
    // Trimming first means a label holding only spaces, or a lone "-" with spaces around it, also
    // gives "NA", so no syllable row gets an empty animal.
    const QString text = label->text().trimmed();
    return text.isEmpty() || text == QLatin1String("-") ? QStringLiteral("NA") : text;
}

}  // namespace

// ---------------------------------------------------------------- the panel's controls

void TForm1::BuildTableControls(int n)
{
    // Any n other than 1 picks sound 2's controls, so callers are expected to pass only 1 or 2.
    SoundControls& c = n == 1 ? s1 : s2;
    TableControls& t = n == 1 ? t1 : t2;
    // The table buttons fill the "Tables" tab of the data controls in two columns; "Load
    // animal" goes on the "Settings" tab (the animal fills the page's settings row).
    QWidget* tab = c.data_control->widget(0);
    QFont small = tab->font();
    small.setPointSize(7);
    int slot = 0;
    // Lays buttons out in two columns in the order they are made: the column is slot % 2 (98
    // pixels apart) and the row is slot / 2 (23 pixels apart). Slot 5, for example, goes to column
    // 1, row 2, at x = 100, y = 48, with size 96 by 22.
    auto button = [&](const char* name, const char* caption) {
        auto* b = ui::Button(tab, name, QLatin1String(caption),
                             {2 + (slot % 2) * 98, 2 + (slot / 2) * 23, 96, 22});
        b->setFont(small);
        b->setToolTip(QLatin1String(caption));
        ++slot;
        return b;
    };
    // Sound 1 makes ten buttons, including the alternative open button and the window-wide matlab
    // button. Sound 2 makes eight and no alternative open button, which is why the open loop below
    // tests each pointer before connecting it.
    if (n == 1) {
        t.openTable = button("openTable", "Open syllable table");
        t.open_table_alt = button("open_table_alt", "Open syllable table with clusters");
        t.new_table = button("new_table", "New syllabe table");
        t.view_recs = button("view_recs", "View table records");
        t.remove_rec = button("remove_rec", "Delete last row");
        t.delete_all = button("delete_all", "Delete all data");
        t.ToExcel = button("ToExcel", "Export table to Excel ");
        matlab = button("matlab", "Export to Matlab");
        t.clusters = button("clusters", "View Clusters");
        t.cluster_table = button("cluster_table", "Cluster it!");
    } else {
        t.openTable = button("openTable2", "Open");
        t.new_table = button("new_table2", "New");
        t.view_recs = button("view_recs2", "View table");
        t.remove_rec = button("BitBtn48", "Delete row");
        t.delete_all = button("delete_all2", "Delete");
        t.ToExcel = button("ToExcel2", "Export to Excel ");
        t.clusters = button("cluster2", "View Clusters");
        t.cluster_table = button("BitBtn12", "Cluster it!");
    }
    // widget(1) is the "Settings" tab, while the buttons above went on widget(0).
    t.new_bird = ui::Button(c.data_control->widget(1), n == 1 ? "new_bird" : "new_bird2",
                            QStringLiteral("Load animal"), {2, 2, 120, 24});

    // The comment's "Save" beside its memo.
    QWidget* body = c.file_comments->parentWidget();
    // The "Save" goes on the memo's parent at a fixed position, not on the Tables tab.
    t.save_comments = ui::Button(body, n == 1 ? "save_comments" : "save_comments2",
                                 QStringLiteral("Save"), {560, 556, 80, 20});

    // "Cluster it!" needs the launcher's clustering module.
    t.cluster_table->setEnabled(launcher_link && launcher_link->ClusteringEnabled());

    // Several lambdas capture their own button and pass it as the sender, so one handler serves
    // both pages and works out the sound by comparing it with t1's or t2's button.
    connect(t.new_bird, &QPushButton::clicked, this, [this, b = t.new_bird] { new_birdClick(b); });
    for (QPushButton* open : {t.openTable, t.open_table_alt})
        if (open)
            connect(open, &QPushButton::clicked, this, [this, open] { openTableClick(open); });
    connect(t.new_table, &QPushButton::clicked, this, [this] { new_tableClick(); });
    connect(t.view_recs, &QPushButton::clicked, this, [this] { view_recsClick(); });
    connect(t.remove_rec, &QPushButton::clicked, this,
            [this, b = t.remove_rec] { remove_recClick(b); });
    connect(t.delete_all, &QPushButton::clicked, this,
            [this, b = t.delete_all] { delete_allClick(b); });
    connect(t.ToExcel, &QPushButton::clicked, this, [this] { ToExcelClick(); });
    connect(t.clusters, &QPushButton::clicked, this, [this, b = t.clusters] { clustersClick(b); });
    connect(t.cluster_table, &QPushButton::clicked, this, [this] { cluster_tableClick(); });
    connect(t.save_comments, &QPushButton::clicked, this,
            [this, b = t.save_comments] { save_commentsClick(b); });
    // Only sound 1's radio group holds the raw-features state. Sound 2's radio and name box
    // forward to sound 1's handlers, which mirror the result back.
    if (n == 1) {
        connect(matlab, &QPushButton::clicked, this, [this] { matlabClick(); });
        connect(c.raw_features, &RadioGroup::itemClicked, this, [this] { raw_featuresClick(); });
    } else {
        connect(c.raw_features, &RadioGroup::itemClicked, this, [this] { raw_features_2Click(); });
        connect(c.raw_features_edit, &QLineEdit::textChanged, this,
                [this] { raw_features2Change(); });
    }
}

// ---------------------------------------------------------------- syllables

void TForm1::SaveAllSyllables(int sound)
{
    if (!DataForm || !option)
        return;
    TDataForm& g = *DataForm;
    // Unlike the other handlers, this one takes the sound as 0 or 1: 0 means page 1, and any other
    // value means page 2.
    const int n = sound == 0 ? 1 : 2;
    Sound s = S(n);
    // The rows go to the table the sound's page names.
    const QString table = PageTable(n);
    if (table.isEmpty())
        return;
    // A page's syllables start at its own frames; a row names the file's frame.
    const int offset = PageOffset(n);
    try {
        // This count is taken before any row is written so that it can be compared with the count
        // shown afterwards.
        const int before = g.CountRecords(table);
        RunFiler filer(DataForm);
        filer.choices.tables.syllable_table = table;
        filer.file_name = s.c.name->text();
        const QString animal = AnimalText(s.c.bird_name);
        // Every syllable found raises the file's syllable counter, but only one whose start lies
        // strictly between s.start and s.end is saved. The test uses the page's own frames, before
        // the offset is added, so a syllable exactly at either bound is skipped.
        for (const Features& found : s.calc.syllables) {
            option->file_syllable_count += 1;
            s.calc.syllable = found;
            s.calc.syllable.bird_ID = animal;
            if (s.start < found.start_on && found.start_on < s.end) {
                s.calc.syllable.start_on = found.start_on + offset;
                filer.SaveSyllableRow(s.calc.syllable, s.calc.ms_per_frame);
            }
        }
        // The warning appears only when the shown count equals the count before. A failed count
        // returns -1, which differs from it and so brings no warning.
        if (ShowTableCount(table) == before)
            ui::messageBox(kNotUpdated + kNotUpdatedTail, QString(), ui::btnOk, ui::Icon::Error);
    } catch (const DbError& e) {
        TellProblem(e);
        // After a database error the labels are still refreshed, so they show how many rows got
        // written before it.
        ShowTableCount(table);
    }
    // The beep sounds after a save or a caught error, but not after the early returns above.
    QApplication::beep();
}

int TForm1::ShowSyllableCount()
{
    // Counts whichever table DataForm's Records currently names, and returns -1 when there is no
    // DataForm.
    return DataForm ? ShowTableCount(DataForm->Records.tableName()) : -1;
}

int TForm1::ShowTableCount(const QString& table)
{
    // -1 stands for an unknown count: there is no DataForm, the name is empty, or the query
    // failed. It is shown as "NA".
    int count = -1;
    if (DataForm && !table.isEmpty()) {
        try {
            count = DataForm->CountRecords(table);
        } catch (const DbError& e) {
            TellProblem(e);
        }
    }
    const QString text = count < 0 ? QStringLiteral("NA") : QString::number(count);
    // Each count stands beside the name of the table it counts: the sound pages' tables and the
    // batch's two. A label that names another table keeps its count.
    const std::pair<QLabel*, QLabel*> shown[] = {{s1.table_name, s1.RecordsNum},
                                                 {s2.table_name, s2.RecordsNum},
                                                 {table1L, table1_numL},
                                                 {table2L, table2_numL}};
    // Names are matched without regard to case. A table named by several labels updates all their
    // counts, and a table named by none updates nothing.
    for (const auto& [name, number] : shown)
        if (name && number && name->text().compare(table, Qt::CaseInsensitive) == 0)
            number->setText(text);
    return count;
}

// ---------------------------------------------------------------- the animal

void TForm1::new_birdClick(QObject* sender)
{
    if (!animals_form || !option)
        return;
    // Any sender other than t2's button, null included, counts as sound 1.
    const int n = sender == t2.new_bird ? 2 : 1;
    SoundControls& c = n == 1 ? s1 : s2;
    // The current animal is copied before the dialog opens, so it stays in option even when the
    // dialog is cancelled.
    option->bird_ID = c.bird_name->text();
    Tanimals_form& a = *animals_form;
    if (a.Open(0) != ui::mrOk)
        return;
    c.bird_name->setText(a.name->text());
    c.age->setText(QString::number(a.age->value()));
    c.details->setText(a.bird_comments->text());
    try {
        // The page's labels are already changed before this step. A database error here stops the
        // handler before SelectAnimalTables runs.
        if (a.new_animal_ok)
            a.AddNewAnimal();
        // The page's own settings row takes the animal.
        a.ApplyAnimalToSettings(n);
    } catch (const DbError& e) {
        TellProblem(e);
        return;
    }
    SelectAnimalTables(n == 2);
}

// ---------------------------------------------------------------- the syllable table

void TForm1::openTableClick(QObject* sender)
{
    if (!DataForm || !option)
        return;
    TDataForm& g = *DataForm;
    try {
        // Points the data form at Records before its open dialog runs, so the table chosen there
        // becomes Records' table name.
        g.current_table = &g.Records;
        g.openTableClick();
        const QString name = g.Records.tableName();
        // Nothing on the page changes when the named table does not exist, for example when the
        // dialog chose none.
        if (!g.HasTable(name))
            return;
        // The sound is page 1 for page 1's two open buttons, for BitBtn21, or when the display
        // shows Song1; otherwise it is sound 2.
        const bool sound1 = sender == t1.openTable || sender == t1.open_table_alt
                            || sender == BitBtn21 || display->currentPage() == Song1;
        SoundControls& c = sound1 ? s1 : s2;
        c.table_name->setText(name);
        // Records is the batch's table 1 whichever page opened it.
        table1L->setText(name);
        ShowTableCount(name);
        // The page's own settings row stores the table, while option->syllable_table holds it for
        // the whole window.
        WriteSetting(sound1 ? 1 : 2, QStringLiteral("syllable_table"), name);
        option->syllable_table = name;
        g.AddCommentsColumn(name);
    } catch (const DbError& e) {
        TellProblem(e);
    }
}

void TForm1::new_tableClick()
{
    if (!DataForm || !option)
        return;
    TDataForm& g = *DataForm;
    try {
        g.current_table = &g.Records;
        g.new_tableClick();
        const QString name = g.Records.tableName();
        // A new table is named on both pages, unlike one that is opened, yet its setting is
        // written to row 1 only.
        for (SoundControls* c : {&s1, &s2})
            c->table_name->setText(name);
        table1L->setText(name);
        ShowTableCount(name);
        WriteSetting(1, QStringLiteral("syllable_table"), name);
        option->syllable_table = name;
    } catch (const DbError& e) {
        TellProblem(e);
    }
}

void TForm1::view_recsClick()
{
    if (!DataForm || !DataManagement)
        return;
    TDataForm& g = *DataForm;
    try {
        // Closing and reopening makes Records reread its rows before the data source shows them.
        g.Records.close();
        g.Records.open();
        g.DataSource1.dataset = &g.Records;
        g.DataSource1.enabled = true;
        emit g.stateChanged();
    } catch (const DbError& e) {
        TellProblem(e);
        return;
    }
    DataManagement->ShowFromExploration(TDataManagement::TablesPage);
}

void TForm1::matlabClick()
{
    // The Matlab instructions are on the "Export data" page.
    if (DataManagement)
        DataManagement->ShowFromExploration(TDataManagement::ExportPage);
}

void TForm1::ToExcelClick()
{
    if (!DataForm)
        return;
    try {
        // Export reads Song1, so it is first pointed at the table Records holds.
        DataForm->Song1.setTableName(DataForm->Records.tableName());
        // No bar of its own here: the wait cursor and a window that repaints while it runs.
        // Input comes back before any box that tells how it went.
        ui::WorkProgress progress;
        // The two callbacks forward the export's percentage to the wait cursor's progress, and end
        // it, before any result box appears.
        DataForm->ToExelClick([&progress](int percent) { progress.report(percent); },
                              [&progress] { progress.end(); });
    } catch (const DbError& e) {
        TellProblem(e);
    }
}

QString TForm1::PageTable(int sound)
{
    // The returned name is trimmed, and an empty one has already been warned about, so callers
    // simply return when it is empty.
    const QString table = S(sound).c.table_name->text().trimmed();
    if (table.isEmpty())
        ui::messageBox(QStringLiteral("No syllable table is named on this page: open a table or "
                                      "make a new one first."),
                       QString(), ui::btnOk, ui::Icon::Warning);
    return table;
}

void TForm1::delete_allClick(QObject* sender)
{
    if (!DataForm)
        return;
    // The table named on the page of the button, whatever table was opened last elsewhere.
    const QString table = PageTable(SoundOfSender(sender, t1.delete_all, t2.delete_all));
    if (table.isEmpty())
        return;
    if (ui::messageBox(QStringLiteral("Are you sure? All records will be deleted!"),
                       QStringLiteral("Syllable table ") + table, ui::btnYes | ui::btnNo,
                       ui::Icon::Warning)
        != ui::mrYes)
        return;
    TDataForm& g = *DataForm;
    // When Records is showing this table, it is closed during the delete and opened again so that
    // it rereads the now empty table.
    const bool shown = g.Records.tableName().compare(table, Qt::CaseInsensitive) == 0;
    try {
        if (shown)
            g.Records.close();
        // The table name is quoted as an identifier, so it is not inserted into the command raw.
        g.RunCommand(QStringLiteral("DELETE FROM ") + platform::db::quoteIdentifier(table));
        if (shown)
            g.Records.open();
    } catch (const DbError& e) {
        TellProblem(e);
    }
    // The count is refreshed whether or not the delete succeeded.
    ShowTableCount(table);
}

void TForm1::remove_recClick(QObject* sender)
{
    if (!DataForm)
        return;
    const QString table = PageTable(SoundOfSender(sender, t1.remove_rec, t2.remove_rec));
    if (table.isEmpty())
        return;
    TDataForm& g = *DataForm;
    try {
        // Records is refreshed only when it is open on this very table; otherwise the count label
        // alone shows the change.
        explore::DeleteLastSyllableRow(g, table);
        if (g.Records.active() && g.Records.tableName().compare(table, Qt::CaseInsensitive) == 0)
            g.Records.refresh();
    } catch (const DbError& e) {
        TellProblem(e);
    }
    ShowTableCount(table);
}

// ---------------------------------------------------------------- clusters

void TForm1::clustersClick(QObject* sender)
{
    if (!DataForm || !option)
        return;
    // A null sender, as sent by cluster_tableClick, leaves the choice to the page on display.
    const bool sound1 = sender == t1.clusters || display->currentPage() == Song1;
    Sound s = S(sound1 ? 1 : 2);
    std::vector<explore::FileCluster> rows;
    try {
        // Clusters are read from option->syllable_table, the table opened last, rather than from
        // the name on this page.
        rows = explore::ReadFileClusters(*DataForm, option->syllable_table, s.c.name->text());
    } catch (const DbError& e) {
        TellProblem(e);
        return;
    }
    if (rows.empty()) {
        ui::messageBox(
            QStringLiteral("Could not find syllable table for this file. If you already made one "
                           "click 'change table' otherwise, click 'new table'. Note that for "
                           "clustering, it is recomended to have at least 50 syllables in your "
                           "table"),
            QString(), ui::btnOk, ui::Icon::Warning);
        return;
    }
    const double advance = s.c.advanceTb->value();
    bool any = false;
    for (const explore::FileCluster& r : rows) {
        // Rows with cluster 0 are skipped and do not count as a cluster found.
        if (r.cluster == 0)
            continue;
        any = true;
        const explore::ClusterMark m = explore::ClusterMarkOf(r.start_on, r.duration, advance);
        // A mark with negative length is not drawn, but its row still counts as a cluster found,
        // which suppresses the message below.
        if (m.length < 0)
            continue;
        s.c.image->SetBrushColor(QColor::fromRgb(explore::ClusterColour(r.cluster)));
        // Each cluster is drawn as a coloured band 10 to 15 pixels from the top of the sonogram,
        // spanning the mark's frames.
        s.c.image->FillRect(m.first, 10, m.first + m.length, 15);
    }
    if (!any)
        ui::messageBox(QStringLiteral("I found syllable records, but I could not find clusters for "
                                      "this file."),
                       QString(), ui::btnOk, ui::Icon::Warning);
}

void TForm1::cluster_tableClick()
{
    // The handler does nothing unless the launcher's clustering module is available, matching the
    // button's enabled state.
    if (!option || !launcher_link || !launcher_link->ClusteringEnabled())
        return;
    option->cluster_from_explore = true;
    launcher_link->OpenClustering();
    // The window is brought back to the front after clustering opens, and then the current page's
    // clusters are drawn.
    show();
    raise();
    activateWindow();
    clustersClick(nullptr);
}

// ---------------------------------------------------------------- raw features

void TForm1::raw_featuresClick()
{
    if (!option)
        return;
    QLineEdit* name = s1.raw_features_edit;
    // Any item other than 1 turns saving off and unlocks the name box, leaving the name it holds.
    if (s1.raw_features->itemIndex() != 1) {
        option->save_raw_features = false;
        name->setReadOnly(false);
        name->setStyleSheet(QStringLiteral("background: white;"));
        return;
    }
    if (!DataForm)
        return;
    TDataForm& g = *DataForm;
    QString table;
    try {
        // The returned name can differ from the one typed, and it is written back into the box
        // below. An empty name means the data form refused it.
        table = g.CreateRawFeaturesTable(name->text().trimmed(), 0);
        if (!table.isEmpty()) {
            g.file_table_name = explore::RawFileTableName(table);
            g.CreateFileTable();
        }
    } catch (const DbError& e) {
        TellProblem(e);
        // Clearing the name on an error sends control down the same path as a refused name.
        table.clear();
    }
    if (table.isEmpty()) {
        // The name was refused (the gateway said why): nothing is saved.
        s1.raw_features->setItemIndex(0);
        return;
    }
    // On success the name box is locked (shown yellow) so the table's name cannot drift while
    // features are being saved.
    option->save_raw_features = true;
    name->setReadOnly(true);
    name->setStyleSheet(QStringLiteral("background: yellow;"));
    name->setText(table);
    option->raw_features_table = table;
}

void TForm1::raw_features_2Click()
{
    // Passes page 2's choice on to sound 1's handler, then copies sound 1's outcome back. If a
    // refused name reset sound 1 to item 0, page 2 shows item 0 too.
    const int choice = s2.raw_features->itemIndex();
    if (s1.raw_features->itemIndex() != choice)
        s1.raw_features->setItemIndex(choice);  // runs raw_featuresClick
    else
        raw_featuresClick();
    s2.raw_features->setItemIndex(s1.raw_features->itemIndex());
    s2.raw_features_edit->setText(s1.raw_features_edit->text());
}

void TForm1::raw_features2Change()
{
    // Text typed on page 2 reaches page 1's box only while that box is unlocked, so a locked
    // table's name stays as it is.
    if (!s1.raw_features_edit->isReadOnly())
        s1.raw_features_edit->setText(s2.raw_features_edit->text());
}

// ---------------------------------------------------------------- comments

void TForm1::save_commentsClick(QObject* sender)
{
    if (!DataForm)
        return;
    // Any sender other than t2's "Save" counts as sound 1.
    const int n = sender == t2.save_comments ? 2 : 1;
    SoundControls& c = n == 2 ? s2 : s1;
    const QString name = c.name->text();
    try {
        // SaveComment receives the stored comment the box stood for. Its answer then replaces
        // that, keyed by the file's name, so the next Save writes over the comment just stored.
        const explore::CommentSave done = explore::SaveComment(
            *DataForm, c.bird_name->text(), name, c.file_comments->toPlainText(), comment_of[n]);
        comment_of[n] = {name, done.stored};
        // When the comment could not be saved as typed, the box shows the text SaveComment
        // returned, and the user is told which file's text was kept.
        if (!done.saved) {
            c.file_comments->setPlainText(done.shown);
            TellProblem(explore::CommentKeptText(name));
        }
        // The placeholder is cleared once the box holds a saved or returned comment.
        c.file_comments->setPlaceholderText(QString());
    } catch (const DbError& e) {
        // A save that did not happen is always said, whatever this action told before.
        e.tellOnce();
        // The database's own message is added after a fixed lead-in, so the user sees why the save
        // failed.
        TellProblem(QStringLiteral("The comments were not saved: ") + e.message());
    }
}
