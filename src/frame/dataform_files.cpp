// File tables: one row per accepted sound file, with the file index that ties it to its frames
// in a raw-feature table; the next index of each recording channel is kept in next_file_index.
#include "frame/dataform.h"

#include "platform/dialogs.h"
#include "platform/numfmt.h"
#include "platform/paths.h"

using platform::formatReal;
using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

// Only channels 0 to 9 index next_file_index; any other number throws before the array is touched.
void requireChannel(int channel)
{
    if (channel < 0 || channel >= 10)
        throw DbError(QStringLiteral("There is no recording channel %1 (channels are 0 to 9).")
                          .arg(channel));
}

}  // namespace

// Stores the file name without its folders, with the channel's next index, and returns that index.
// With next_file_index[2] at 5, the row gets file_index 5, the counter becomes 6 and 5 is
// returned.
int TDataForm::InsertFileRow(const QString& bird_ID, const QString& path, double file_age,
                             int bird_age, int channel)
{
    requireChannel(channel);
    const int index = next_file_index[channel];
    const QString name = platform::fileNameOf(path);
    sql_text = QStringLiteral("INSERT INTO ") + quoteIdentifier(file_table_name)
               + QStringLiteral(" (bird_ID, file_index, file_name, file_age, bird_age)VALUES(")
               + quoteText(bird_ID) + QStringLiteral(",") + QString::number(index)
               + QStringLiteral(", ") + quoteText(name) + QStringLiteral(" ,")
               + formatReal(file_age) + QStringLiteral(",") + QString::number(bird_age)
               + QStringLiteral(")");
    // The index is used up even when the server refuses the row.
    ++next_file_index[channel];
    MyCommand1.execute(sql_text);
    return next_file_index[channel] - 1;
}

// Takes the highest file_index of the whole table, over all channels, and moves only this
// channel's counter one past it: a maximum of 41 sets 42 and returns 41. An empty table returns 0
// and leaves the counter as it was.
int TDataForm::MaxFileIndex(int channel)
{
    requireChannel(channel);
    const QString statement =
        QStringLiteral("select max(file_index) from ") + quoteIdentifier(file_table_name);
    // A missing table is created first so the query finds a table; the maximum then comes back
    // NULL.
    if (!HasTable(file_table_name))
        CreateFileTable();
    RunQuery(statement);
    const platform::db::Value max = MyQuery1.field(0);
    if (max.isNull())
        return 0;
    next_file_index[channel] = max.asInteger() + 1;
    return max.asInteger();
}

// Runs on MyQuery3, so MyQuery1 and sql_text keep their state; no matching row gives an empty
// string.
QString TDataForm::FileNameByIndex(const QString& table, int index)
{
    MyQuery3.close();
    MyQuery3.open(QStringLiteral("SELECT file_name FROM ") + quoteIdentifier(table)
                  + QStringLiteral(" where file_index=") + QString::number(index));
    if (MyQuery3.isEmpty())
        return {};
    return MyQuery3.field(0).asString();
}

// No matching row gives 0, the same as a stored age of 0.
double TDataForm::FileAgeByIndex(const QString& table, int index)
{
    MyQuery3.close();
    MyQuery3.open(QStringLiteral("SELECT file_age FROM ") + quoteIdentifier(table)
                  + QStringLiteral(" where file_index=") + QString::number(index));
    if (MyQuery3.isEmpty())
        return 0;
    return MyQuery3.field(0).asFloat();
}

// Cancel or an empty answer does nothing. The typed name becomes the file table only when
// CreateFileTable succeeds, and is then also shown as table_name.
void TDataForm::new_file_tableBClick()
{
    QString answer;
    if (!ui::inputQuery(QStringLiteral("New Table"),
                        QStringLiteral("Table name must start with a letter, e.g., Bird_109:"),
                        answer)
        || answer.isEmpty())
        return;
    if (!CheckTypedTableName(answer))
        return;
    const QString previous = file_table_name;
    file_table_name = answer;
    try {
        CreateFileTable();
    } catch (...) {
        file_table_name = previous;
        throw;
    }
    table_name = answer;
    emit stateChanged();
}

void TDataForm::open_FILE_tableClick()
{
    // A null result, from Cancel or with no chooser set, keeps the current file table but still
    // reopens it below; an empty result ends here.
    const QString chosen = tableChooser ? tableChooser(3) : QString();
    if (!chosen.isNull() && chosen.isEmpty())
        return; // OK with nothing selected
    const QString previousFileTable = file_table_name;
    const QString previousLabel = table_name;
    if (!chosen.isEmpty()) {
        file_table_name = chosen;
        MyQuery1.close();
        table_name = chosen;
    }
    // After a choice and after Cancel, the grid's table shows the file table in use.
    try {
        // On failure both names go back; OpenTableOn has already put the component back on its
        // former table.
        OpenTableOn(*current_table, file_table_name);
    } catch (...) {
        file_table_name = previousFileTable;
        table_name = previousLabel;
        throw;
    }
    BindDataSource(current_table);
}
