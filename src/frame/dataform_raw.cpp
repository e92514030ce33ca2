// Raw-feature tables: one row per analysis frame, with five columns per slave channel, and the
// scans that read them back in chunks through HANDLER statements.
#include "frame/dataform.h"

#include "platform/dialogs.h"

using platform::db::DbError;
using platform::db::quoteIdentifier;

QStringList RawFeatureColumns(int slaves)
{
    QStringList columns = {QStringLiteral("time"), QStringLiteral("file_index")};
    for (const char* c : {"amplitude", "mean_frequency_amp", "pitch", "mean_frequency", "FM", "am",
                          "goodness", "entropy", "principal_frequency", "slope", "continuity_t",
                          "continuity_f"})
        columns << QLatin1String(c);
    for (int k = 1; k <= slaves; ++k)
        for (const char* c :
             {"_amplitude", "_entropy", "_PeakFr", "_PeakFr_power", "_highpass_power"})
            columns << QStringLiteral("s%1%2").arg(k).arg(QLatin1String(c));
    return columns;
}

namespace {

QString rawFeaturesStatement(const QString& name, int slaves)
{
    QString s = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name)
                + QStringLiteral(" (  `time` int(9) NOT NULL default '0',"
                                 "`file_index` int(7) NOT NULL default '0',");
    for (const QString& c : RawFeatureColumns(slaves).mid(2))
        s += QStringLiteral("`%1` smallint(6) NOT NULL default '0',").arg(c);
    return s + QStringLiteral("PRIMARY KEY(`file_index`, `time`));");
}

void warn(const QString& text)
{
    ui::messageBox(text, QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
}

// The name a scan's handler is known by: the table name without its database.
QString handlerName(const QString& table)
{
    const qsizetype dot = table.lastIndexOf('.');
    return quoteIdentifier(dot >= 0 ? table.mid(dot + 1) : table);
}

}  // namespace

QString TDataForm::CreateRawFeaturesTable(const QString& name, int slaves)
{
    if (name.isEmpty()) {
        warn(QStringLiteral("failed to generate raw feature table (empty name string)"));
        return {};
    }
    if (!CheckTypedTableName(name))
        return {};
    if (!HasTable(name)) {
        RunCommand(rawFeaturesStatement(name, std::max(slaves, 0)));
        return name;
    }
    if (CountSlaveChannels(name, slaves) != 0)
        return name;
    warn(QStringLiteral("Existing table does not contain enough fields for the slave channels."));
    return {};
}

int TDataForm::CountSlaveChannels(const QString& name, int slaves)
{
    if (slaves == 0)
        return 1;
    // The columns are counted on a query of our own, so no component or row set of the
    // gateway changes.
    platform::db::Query columns(MyConnection1);
    columns.open(QStringLiteral("SHOW COLUMNS FROM ") + quoteIdentifier(name));
    const int fields = columns.recordCount();
    if (fields < 14 + 5 * slaves)
        return 0;
    return (fields - 14) / 5;
}

void TDataForm::OpenRawScan(const QString& database, const QString& table)
{
    // The table is named with its database, so the connection stays on its own database.
    const QString alias = handlerName(table);
    const QString source =
        database.isEmpty() ? quoteIdentifier(table) : quoteIdentifier(database) + '.' + alias;
    const QString open = QStringLiteral("HANDLER ") + source + QStringLiteral(" open as ") + alias
                         + QStringLiteral(";");
    try {
        RunCommand(open);
    } catch (const DbError&) {
        // A handler of that name is still open from an earlier scan: close it and open again.
        // Any other failure shows in the second open.
        try {
            RunCommand(QStringLiteral("HANDLER ") + alias + QStringLiteral(" close;"));
        } catch (const DbError&) {
        }
        RunCommand(open);
    }
    // The handler stands before the first row: the first chunk begins with it.
}

void TDataForm::ReadRawScanNext(const QString& table, int count)
{
    RunQuery(QStringLiteral("HANDLER ") + handlerName(table) + QStringLiteral(" read next limit ")
             + QString::number(std::max(count, 0)) + QStringLiteral(";"));
    if (MyQuery1.active())
        MyQuery1.first();
}
