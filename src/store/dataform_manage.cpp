// The commands of the Data Management window that need no window: opening similarity and
// raw-feature tables into the grid, emptying and deleting tables, changing and creating
// databases, raw tables, numbering recording days, and the Excel export of a syllable table.
#include "store/dataform.h"

#include "store/xlsxexport.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QFileInfo>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

std::function<bool(const QString&)> TDataForm::openDocument;

namespace {

// A text typed for a whole number, as the class library converts it: an error otherwise.
int typedInteger(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

bool confirm(const QString& text)
{
    return ui::messageBox(text, QStringLiteral("Confirm"), ui::btnYes | ui::btnNo,
                          ui::Icon::Warning)
           == ui::mrYes;
}

}  // namespace

void TDataForm::open_SimilarityClick()
{
    ListAllTables();
    const QString chosen = tableChooser ? tableChooser(4) : QString();
    if (chosen.isEmpty())
        return;
    OpenTableOn(*current_table, chosen);
    CountRecsClick();
    table_name = chosen;
    MyQuery1.close();
    BindDataSource(current_table);
}

void TDataForm::open_rawClick()
{
    sql_text = PickRawTable();
    if (sql_text.isEmpty())
        return;
    const QString chosen = sql_text;
    OpenTableOn(*current_table, chosen);
    // Counted like every table opened, so that the count shown is this table's.
    CountRecsClick();
    table_name = chosen;
    BindDataSource(current_table);
}

void TDataForm::update_displayClick()
{
    Records.close();
    Records.open();
    DataSource1.dataset = &Records;
    DataSource1.enabled = true;
    emit stateChanged();
}

void TDataForm::empty_tableClick()
{
    const QString table = Records.tableName();
    if (!confirm(QStringLiteral("Are you sure? All records will be deleted from the table %1.")
                     .arg(table)))
        return;
    Records.close();
    try {
        RunCommand(QStringLiteral("DELETE FROM ") + quoteIdentifier(table));
    } catch (...) {
        Records.open();
        throw;
    }
    Records.open();
    emit stateChanged();
}

void TDataForm::delTableClick()
{
    QString name;
    if (!ui::inputQuery(QStringLiteral("Delete Table"),
                        QStringLiteral("Table name must be accurately typed!"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty())
        return;
    quoteIdentifier(name); // refuses what is no table name before anything is asked
    if (!confirm(QStringLiteral("Are you sure? This will permanently delete the table %1 of the "
                                "database %2.")
                     .arg(name, MyConnection1.database())))
        return;
    DropTable(name);
    emit stateChanged();
}

void TDataForm::BitBtn4Click()
{
    QString name;
    if (!ui::inputQuery(QStringLiteral("Change Database"), QStringLiteral("Type name of database"),
                        name))
        return;
    if (HasDatabase(name)) {
        UseDatabase(name);
        emit stateChanged();
    } else {
        ui::messageBox(QStringLiteral("Error: database Does not exist"), QStringLiteral("Error"),
                       ui::btnOk, ui::Icon::Error);
    }
}

void TDataForm::BitBtn5Click()
{
    QString name;
    if (!ui::inputQuery(QStringLiteral("Create new database"),
                        QStringLiteral("Type name of new database"), name)
        || name.isEmpty())
        return;
    if (HasDatabase(name)) {
        UseDatabase(name);
        ui::messageBox(QStringLiteral("Note: database already exist"), QStringLiteral("Note"),
                       ui::btnOk, ui::Icon::Information);
        emit stateChanged();
    } else {
        CreateDatabase(name);
    }
}

void TDataForm::New_table_rawClick(const QString& slaves)
{
    QString name;
    if (!ui::inputQuery(QStringLiteral("New Raw Table"),
                        QStringLiteral("Table name must start with a letter, e.g., Bird_109raw:"),
                        name))
        return;
    const int channels = typedInteger(slaves);
    CreateRawFeaturesTable(name, channels);
}

void TDataForm::Add_daysClick(const std::function<void()>& rowDone)
{
    current_table = &Records;
    Records.setLimit(0);
    // Whatever happens, the table component fetches on demand again afterwards.
    struct Restore {
        platform::db::Table& t;
        ~Restore() { t.setLimit(60000); }
    } restore{Records};

    openTableClick();
    Records.refresh(); // every row, the limit lifted
    const int n = Records.recordCount();
    if (n == 0)
        return;

    const int hourColumn = Records.fieldIndex(QStringLiteral("hour"));
    Records.fieldIndex(QStringLiteral("day"));
    // The table's single-column primary key, when it has one, addresses the rows.
    QStringList keys;
    {
        platform::db::Query k(MyConnection1);
        k.open(QStringLiteral("SHOW KEYS FROM ") + quoteIdentifier(Records.tableName())
               + QStringLiteral(" WHERE Key_name='PRIMARY'"));
        for (k.first(); !k.eof(); k.next())
            keys << k.fieldByName(QStringLiteral("Column_name")).asString();
    }
    const int keyColumn = keys.size() == 1 ? Records.fieldIndex(keys[0]) : -1;

    // The hours (and keys) in the order the table delivers its rows.
    std::vector<int> hours(static_cast<size_t>(n));
    std::vector<QVariant> keyValues(static_cast<size_t>(n));
    for (int from = 0; from < n; from += 5000) {
        const auto rows = Records.rowsAt(from, 5000);
        for (size_t i = 0; i < rows.size(); ++i) {
            hours[from + i] = platform::db::Value(rows[i][hourColumn]).asInteger();
            if (keyColumn >= 0)
                keyValues[from + i] = rows[i][keyColumn];
        }
    }

    // Row 1 gives the first hour; rows 2 on are numbered while the row after the one numbered
    // lies before the last two rows (a one-row table gets its row numbered).
    std::vector<std::pair<int, int>> numbered; // 1-based row, day
    int previous = hours[0];
    int dayCount = 1;
    int row = n >= 2 ? 2 : 1;
    do {
        const int hour = hours[static_cast<size_t>(row - 1)];
        if (hour < previous)
            ++dayCount;
        numbered.emplace_back(row, dayCount);
        if (row < n)
            ++row;
        previous = hour;
    } while (row < n - 2);

    const QString table = quoteIdentifier(Records.tableName());
    if (keyColumn >= 0) {
        const QString key = quoteIdentifier(keys[0]);
        for (size_t from = 0; from < numbered.size(); from += 1000) {
            const size_t to = std::min(numbered.size(), from + 1000);
            QString cases, list;
            for (size_t i = from; i < to; ++i) {
                const QString k = platform::db::sqlLiteral(keyValues[numbered[i].first - 1]);
                cases += QStringLiteral(" WHEN ") + k + QStringLiteral(" THEN ")
                         + QString::number(numbered[i].second);
                list += (i == from ? QString() : QStringLiteral(",")) + k;
            }
            RunCommand(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET `day` = CASE ")
                       + key + cases + QStringLiteral(" END WHERE ") + key + QStringLiteral(" IN (")
                       + list + ')');
            if (rowDone)
                for (size_t i = from; i < to; ++i)
                    rowDone();
        }
    } else {
        for (const auto& [r, d] : numbered) {
            Records.setRecNo(r);
            Records.edit();
            try {
                Records.setField(QStringLiteral("day"), d);
                Records.post();
            } catch (...) {
                Records.cancel();
                throw;
            }
            if (rowDone)
                rowDone();
        }
    }
    Records.setLimit(60000);
    Records.refresh();
}

void TDataForm::Button1Click()
{
    MyQuery1.open();
    DataSource1.dataset = &MyQuery1;
    DataSource1.enabled = true;
    emit stateChanged();
}

namespace {

// Where a file dialog opens: a proposal without a folder of its own ("backup", or nothing yet)
// is placed in the data root, never in the program's working folder.
QString InDataRoot(const QString& proposal)
{
    if (platform::mapsToLocalPath(proposal))
        return proposal;
    if (proposal.isEmpty())
        return platform::brxHome();
    return platform::brxHome() + QLatin1Char('/') + proposal;
}

}  // namespace

QString TDataForm::ExecuteSaveDialog(FileDialogState& dialog, const QString& caption)
{
    QString proposal = InDataRoot(dialog.fileName);
    const QFileInfo last(proposal);
    if (!dialog.defaultExt.isEmpty() && !last.suffix().isEmpty()
        && last.suffix().compare(dialog.defaultExt, Qt::CaseInsensitive) != 0)
        proposal = proposal.left(proposal.size() - last.suffix().size()) + dialog.defaultExt;
    QString chosen = ui::getSaveFileName(caption, proposal, dialog.filter);
    if (chosen.isEmpty())
        return {};
    if (QFileInfo(chosen).suffix().isEmpty() && !dialog.defaultExt.isEmpty())
        chosen += '.' + dialog.defaultExt;
    dialog.fileName = chosen;
    sql_text = chosen;
    return chosen;
}

QString TDataForm::ExecuteOpenDialog(FileDialogState& dialog, const QString& caption)
{
    const QString chosen = ui::getOpenFileName(caption, InDataRoot(dialog.fileName), dialog.filter);
    if (chosen.isEmpty())
        return {};
    dialog.fileName = chosen;
    sql_text = chosen;
    return chosen;
}

void TDataForm::ToExelClick(const std::function<void(int percent)>& progress,
                             const std::function<void()>& workEnded)
{
    // The dialog is shared with the backup: it proposes "sql" again on every way out.
    struct Restore {
        FileDialogState& d;
        QString ext, filter;
        ~Restore()
        {
            d.defaultExt = ext;
            d.filter = filter;
        }
    } restore{SaveDialog1, SaveDialog1.defaultExt, SaveDialog1.filter};
    SaveDialog1.defaultExt = QStringLiteral("xlsx");
    SaveDialog1.filter = QStringLiteral("Excel workbook (*.xlsx)");

    const QString table = Song1.tableName();
    const QString chosen =
        ExecuteSaveDialog(SaveDialog1, QStringLiteral("Export the table %1 to Excel").arg(table));
    if (chosen.isEmpty())
        return;
    const QString path = platform::mapPath(chosen);
    if (QFileInfo::exists(path)
        && ui::messageBox(QStringLiteral("The file %1 exists. Replace it?").arg(chosen),
                          QStringLiteral("Confirm"), ui::btnYes | ui::btnNo, ui::Icon::Question)
               != ui::mrYes)
        return;
    qint64 rows = 0;
    const QString error = CXlsxExport::Export(MyConnection1, table, path, &rows, progress);
    // The window takes the user's input again before a box asks for it. Before, a failure
    // after the bar had started showed its box while input was still dropped: nothing could
    // answer it.
    if (workEnded)
        workEnded();
    if (!error.isEmpty()) {
        ui::messageBox(QStringLiteral("The table %1 could not be exported to %2: %3")
                           .arg(table, path, error),
                       QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // Where the workbook went is always said, and that no program opened it when none did.
    // Before, nothing was said unless the desktop's opener could not even be started.
    const bool opened = openDocument && openDocument(path);
    const QString written =
        QStringLiteral("The table %1 was exported to %2 (%3 rows)").arg(table, path).arg(rows);
    if (opened)
        ui::messageBox(written + QLatin1Char('.'), QStringLiteral("Export to Excel"), ui::btnOk,
                       ui::Icon::Information);
    else
        ui::messageBox(written
                           + QStringLiteral(", but no program could be started to open the "
                                            "workbook."),
                       QStringLiteral("Export to Excel"), ui::btnOk, ui::Icon::Warning);
}
