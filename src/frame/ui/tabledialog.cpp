/*
 * Shows the server's databases and, for the shown database kept in shown_, the tables whose names
 * start with the chosen type's prefix. Clicking a database only changes shown_. The program's
 * connection moves to it through CommitDatabase, run on OK, on New Table and after Choose.
 * Deleting a table or database needs confirmation and is refused for the server's own databases.
 * Choose makes a fresh dialog for each request and makes it the global tableDialog; InstallChooser
 * registers Choose with DataForm.
 */
#include "frame/ui/tabledialog.h"

#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TtableDialog* tableDialog = nullptr;

namespace {

// The captions and prefixes share indexes with the radio button ids 0 to 5; prefix 0 is empty and
// means every table.
const char* const kTypeCaptions[] = {"All tables",  "Syllable tables",   "Raw features tables",
                                     "File tables", "Similarity tables", "Settings"};
const char* const kTypePrefixes[] = {"", "syl", "raw", "fil", "sim", "set"};

}  // namespace

TtableDialog::TtableDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("tableDialog"));
    setWindowTitle(QStringLiteral("Table manipulations"));
    setFixedSize(697, 520);

    databases_caption =
        ui::Label(this, "databases_caption", QStringLiteral("Database name"), {12, 8, 200, 18});
    databases = ui::Named(new QListWidget(this), "databases", {12, 28, 200, 360});

    tables_caption =
        ui::Label(this, "tables_caption", QStringLiteral("Table Name"), {224, 8, 260, 18});
    tables = ui::Named(new QListWidget(this), "tables", {224, 28, 260, 360});
    // The filter lets the Delete key (or the keypad point) delete the selected table.
    tables->installEventFilter(this);

    show_type = ui::Named(new QGroupBox(QStringLiteral("Show type:"), this), "show_type",
                          {500, 28, 185, 200});
    show_type_items = ui::Named(new QButtonGroup(this), "show_type_items");
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(QLatin1String(kTypeCaptions[i]), show_type);
        r->setObjectName(QStringLiteral("show_type_%1").arg(i));
        r->setGeometry(12, 24 + 28 * i, 165, 22);
        // Each button's id is its index, so checkedId gives the item index directly.
        show_type_items->addButton(r, i);
    }
    // Item 0 is checked before the idToggled connection exists, so no listing runs here; the
    // tables are listed explicitly further down.
    show_type_items->button(0)->setChecked(true);

    name_caption =
        ui::Label(this, "name_caption", QStringLiteral("table name:"), {12, 402, 80, 22});
    nameLb = ui::Named(new QLineEdit(this), "nameLb", {92, 400, 240, 24});
    nameLb->setEnabled(false);
    records_caption =
        ui::Label(this, "records_caption", QStringLiteral("records:"), {348, 402, 60, 22});
    count_recs = ui::Label(this, "count_recs", QStringLiteral("0"), {410, 402, 100, 22});

    const QString hint = QStringLiteral("you may press the 'delete' key instead");
    new_db = ui::Button(this, "new_db", QStringLiteral("New Database"), {12, 440, 120, 30});
    delete_db =
        ui::Button(this, "delete_db", QStringLiteral("Delete Database"), {140, 440, 120, 30});
    new_tbl = ui::Button(this, "new_tbl", QStringLiteral("New Table"), {268, 440, 120, 30});
    Delete_tbl =
        ui::Button(this, "Delete_tbl", QStringLiteral("Delete Table"), {396, 440, 120, 30});
    for (QPushButton* b : {new_db, delete_db, new_tbl, Delete_tbl})
        b->setToolTip(hint);

    OKBtn = ui::Button(this, "OKBtn", QStringLiteral("OK"), {500, 480, 85, 30});
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    // OK stays disabled until a database or a table is clicked.
    OKBtn->setEnabled(false);
    CancelBtn = ui::Button(this, "CancelBtn", QStringLiteral("Cancel"), {600, 480, 85, 30});

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too
    connect(databases, &QListWidget::itemClicked, this, [this] { databasesClick(); });
    connect(tables, &QListWidget::itemClicked, this, [this] { tablesClick(); });
    connect(tables, &QListWidget::itemDoubleClicked, this, [this] { tablesDblClick(); });
    connect(show_type_items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            show_typeClick();
    });
    connect(Delete_tbl, &QPushButton::clicked, this, &TtableDialog::Delete_tblClick);
    connect(new_tbl, &QPushButton::clicked, this, &TtableDialog::new_tblClick);
    connect(new_db, &QPushButton::clicked, this, &TtableDialog::new_dbClick);
    connect(delete_db, &QPushButton::clicked, this, &TtableDialog::delete_dbClick);

    // Without a DataForm both lists stay empty and shown_ stays empty.
    if (DataForm) {
        shown_ = DataForm->MyConnection1.database();
        FillDatabases();
        ListTables(0);
    }
    UpdateButtons();
}

TtableDialog::~TtableDialog()
{
    // The global is cleared only when it still points here, so deleting a replaced dialog leaves
    // the newer one registered.
    if (tableDialog == this)
        tableDialog = nullptr;
}

void TtableDialog::showEvent(QShowEvent* e)
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

int TtableDialog::ShowType() const
{
    // Answers -1 when no button is checked.
    return show_type_items->checkedId();
}

void TtableDialog::SetShowType(int index)
{
    if (QAbstractButton* b = show_type_items->button(index))
        b->setChecked(true);
}

QString TtableDialog::TypePrefix(int index)
{
    // An out-of-range index, including -1 from ShowType, gives an empty prefix, which ListTables
    // treats as every table. Example: index 2 gives "raw".
    if (index < 0 || index > 5)
        return {};
    return QLatin1String(kTypePrefixes[index]);
}

QString TtableDialog::SelectedTable() const
{
    const QListWidgetItem* item = tables->currentRow() >= 0 ? tables->item(tables->currentRow())
                                                            : nullptr;
    return item ? item->text() : QString();
}

bool TtableDialog::IsServerDatabase(const QString& name)
{
    // The comparison ignores case, so "MySQL" counts as a server database.
    for (const char* own : {"mysql", "information_schema", "performance_schema", "sys"})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TtableDialog::SelectedDatabase() const
{
    const QListWidgetItem* item =
        databases->currentRow() >= 0 ? databases->item(databases->currentRow()) : nullptr;
    return item ? item->text() : QString();
}

void TtableDialog::UpdateButtons()
{
    const QString selected = SelectedDatabase();
    // Database deletion follows the selected line, while the table buttons follow shown_.
    delete_db->setEnabled(!selected.isEmpty() && !IsServerDatabase(selected));
    Delete_tbl->setEnabled(!IsServerDatabase(shown_));
    new_tbl->setEnabled(!IsServerDatabase(shown_));
}

void TtableDialog::FillDatabases()
{
    const QStringList listed = DataForm->ListDatabases();
    databases->clear();
    int chosen = -1;
    for (const QString& name : listed) {
        databases->addItem(name);
        if (name.compare(shown_, Qt::CaseInsensitive) == 0)
            chosen = databases->count() - 1;
    }
    // When shown_ is no longer listed, the connection's database is looked up instead. If that is
    // missing too, row 0 is highlighted while shown_ keeps the connection's name.
    if (chosen < 0) // the shown database is gone: back to the program's
        shown_ = DataForm->MyConnection1.database();
    for (int i = 0; chosen < 0 && i < databases->count(); ++i)
        if (databases->item(i)->text().compare(shown_, Qt::CaseInsensitive) == 0)
            chosen = i;
    if (databases->count() > 0)
        databases->setCurrentRow(chosen >= 0 ? chosen : 0);
    // The table list is not refilled here; only its first existing line is selected.
    if (tables->count() > 0)
        tables->setCurrentRow(0);
    UpdateButtons();
}

void TtableDialog::ListTables(int type)
{
    const QString prefix = TypePrefix(type);
    tables->clear();
    // With no database shown (the one in use was deleted) there is nothing to list; the
    // user picks a database first.
    if (shown_.isEmpty())
        return;
    for (const QString& name : DataForm->ListTablesIn(shown_)) {
        // The first three characters are compared case-sensitively, so "syl_song1" is listed under
        // syllable tables but "SYL_song1" is not.
        if (prefix.isEmpty() || name.left(3) == prefix)
            tables->addItem(name);
    }
}

void TtableDialog::CommitDatabase()
{
    if (!DataForm || shown_.isEmpty())
        return;
    // The connection switches only when the names differ, ignoring case, so repeated calls do
    // nothing.
    if (shown_.compare(DataForm->MyConnection1.database(), Qt::CaseInsensitive) != 0)
        DataForm->UseDatabase(shown_);
}

void TtableDialog::accept()
{
    CommitDatabase();
    QDialog::accept();
}

void TtableDialog::databasesClick()
{
    OKBtn->setEnabled(true);
    const QString name = SelectedDatabase();
    if (name.isEmpty() || !DataForm)
        return;
    shown_ = name;
    // Lists with type 0, so every table of the new database appears, whichever type button is
    // checked.
    ListTables(0);
    if (tables->count() > 0)
        tables->setCurrentRow(0);
    UpdateButtons();
}

void TtableDialog::tablesClick()
{
    OKBtn->setEnabled(true);
    const QString name = SelectedTable();
    if (name.isEmpty() || !DataForm)
        return;
    nameLb->setText(name);
    try {
        // Any std::exception from counting is taken as a corrupted table and leads to
        // Delete_tblClick, which still asks before deleting.
        count_recs->setText(QString::number(DataForm->CountRecordsIn(shown_, name)));
    } catch (const std::exception&) {
        ui::messageBox(QStringLiteral("Table is corrupted"), QString(), ui::btnOk,
                       ui::Icon::Warning);
        Delete_tblClick();
    }
}

void TtableDialog::tablesDblClick()
{
    accept();
}

void TtableDialog::show_typeClick()
{
    if (DataForm)
        ListTables(ShowType());
}

void TtableDialog::Delete_tblClick()
{
    const QString name = SelectedTable();
    if (name.isEmpty() || !DataForm || IsServerDatabase(shown_))
        return;
    // The box's title names what would go.
    if (ui::messageBox(QStringLiteral("Are you sure? This will permanently delete the table."),
                       QStringLiteral("Delete table %1").arg(name), ui::btnYes | ui::btnNo,
                       ui::Icon::Question)
        != ui::mrYes)
        return;
    // The name is qualified with the shown database, as "birds.syl1" for table "syl1" in "birds";
    // with no shown database the bare name is used.
    DataForm->DropTable(shown_.isEmpty() ? name : shown_ + '.' + name);
    // Reruns the database click to relist the tables of the selected database after the drop.
    databasesClick();
}

void TtableDialog::new_tblClick()
{
    if (!DataForm || IsServerDatabase(shown_))
        return;
    // The table is made in the shown database and opened there, so that database becomes the
    // program's, as it would on OK.
    CommitDatabase();
    DataForm->new_tableClick();
    databasesClick();
}

void TtableDialog::new_dbClick()
{
    if (!DataForm)
        return;
    QString name;
    // A cancelled query or an empty name does nothing; otherwise the name is passed on as typed.
    if (!ui::inputQuery(QStringLiteral("New Database"),
                        QStringLiteral("Database name must start with a letter, e.g., mydata:"),
                        name)
        || name.isEmpty())
        return;
    DataForm->CreateDatabase(name);
    // shown_ is unchanged, so the list keeps highlighting the shown database rather than the new
    // one.
    FillDatabases();
}

void TtableDialog::delete_dbClick()
{
    const QString name = SelectedDatabase();
    if (name.isEmpty() || !DataForm || IsServerDatabase(name))
        return;
    if (ui::messageBox(QStringLiteral("Are you sure? This will permanently delete the database."),
                       QStringLiteral("Delete database %1").arg(name), ui::btnYes | ui::btnNo,
                       ui::Icon::Question)
        != ui::mrYes)
        return;
    // The name is quoted as an identifier. If the dropped database was shown, FillDatabases falls
    // back to the connection's database.
    DataForm->RunCommand(QStringLiteral("DROP DATABASE ") + platform::db::quoteIdentifier(name));
    FillDatabases();
}

bool TtableDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tables && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // The keypad's decimal key, reported as period or comma depending on the layout, deletes
        // as well.
        const bool keypadPoint = (k->modifiers() & Qt::KeypadModifier)
                                 && (k->key() == Qt::Key_Period || k->key() == Qt::Key_Comma);
        if (k->key() == Qt::Key_Delete || keypadPoint) {
            Delete_tblClick();
            // Returning true consumes the key, so the list does not handle it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TtableDialog::Choose(int showType)
{
    // Each use gets a fresh dialog; the one it replaces is released once it is not shown.
    TtableDialog* previous = tableDialog;
    // Each call builds a new dialog, so its lists reflect the server at that moment.
    auto* d = new TtableDialog;
    tableDialog = d;
    // The previous dialog is released only when it is hidden.
    if (previous && !previous->isVisible())
        previous->deleteLater();
    d->SetShowType(showType);
    // SetShowType triggers the listing only when the checked button changes; this call also covers
    // type 0, which is already checked.
    d->show_typeClick();
    if (ui::execModal(d) != ui::mrOk)
        return QString();
    // CommitDatabase does nothing when the connection already uses shown_, for example after
    // accept has committed it.
    d->CommitDatabase();
    const QString chosen = d->SelectedTable();
    // Without a selection SelectedTable gives a null string, which becomes an empty non-null one,
    // so callers can tell OK with nothing chosen from Cancel.
    return chosen.isEmpty() ? QStringLiteral("") : chosen;
}

void TtableDialog::InstallChooser()
{
    if (DataForm)
        DataForm->tableChooser = &TtableDialog::Choose;
}
