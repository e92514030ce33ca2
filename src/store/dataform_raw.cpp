// Raw-feature tables: one row per analysis frame, with five columns per slave channel, and the
// scans that read them back in chunks through HANDLER statements.
#include "store/dataform.h"

#include "platform/dialogs.h"
#include "platform/filemove.h"
#include "platform/paths.h"

#include <QFile>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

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
        MakeTable(name, rawFeaturesStatement(name, std::max(slaves, 0)));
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
        MyConnection1.exec(open);
    } catch (const DbError&) {
        // A handler of that name is still open from an earlier scan: close it and open again.
        // Any other failure shows in the second open.
        try {
            MyConnection1.exec(QStringLiteral("HANDLER ") + alias + QStringLiteral(" close;"));
        } catch (const DbError&) {
        }
        MyConnection1.exec(open);
    }
    // The handler stands before the first row: the first chunk begins with it.
}

std::vector<RawFeatureRow> TDataForm::ReadRawScanNext(const QString& table, int count)
{
    platform::db::Query rows(MyConnection1);
    rows.open(QStringLiteral("HANDLER ") + handlerName(table) + QStringLiteral(" read next limit ")
              + QString::number(std::max(count, 0)) + QStringLiteral(";"));
    if (rows.fieldCount() < 2 + RawFeatureRow::kFeatures)
        throw DbError(QStringLiteral("The table %1 holds no raw-feature rows: it has %2 columns, "
                                     "not the %3 of a frame's time, file index and features.")
                          .arg(table)
                          .arg(rows.fieldCount())
                          .arg(2 + RawFeatureRow::kFeatures));
    std::vector<RawFeatureRow> read(static_cast<size_t>(rows.recordCount()));
    size_t i = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++i) {
        RawFeatureRow& r = read[i];
        r.time = rows.field(0).asInt64();
        r.file_index = rows.field(1).asInteger();
        for (int k = 0; k < RawFeatureRow::kFeatures; ++k)
            r.features[k] = rows.field(2 + k).asFloat();
    }
    return read;
}

QString TDataForm::LoadRawFeatureRows(const std::string& text, const QString& table,
                                      int slave_count)
{
    bool given = false;
    return LoadRawFeatureRows(
        [&](std::string& block) {
            if (given)
                return false;
            given = true;
            block = text;
            return true;
        },
        table, slave_count);
}

QString TDataForm::LoadRawFeatureRows(const std::function<bool(std::string& block)>& next_block,
                                      const QString& table, int slave_count)
{
    // The table name is checked before anything is written.
    const QString statement_table = quoteIdentifier(table);
    const QString path = platform::makeScratchFile(QStringLiteral("features_out"),
                                                   QStringLiteral(".txt"));
    struct Remover {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{path};

    // The reason is taken right at the call that failed: Qt's text of a short write says
    // nothing ("Unknown error"), the system's says why ("No space left on device").
    QFile file(path);
    errno = 0;
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    qint64 written = 0;  // lines
    std::string block;
    while (ok) {
        block.clear();
        if (!next_block(block))
            break;
        written += std::count(block.begin(), block.end(), '\n');
        errno = 0;
        ok = file.write(block.data(), static_cast<qint64>(block.size()))
             == static_cast<qint64>(block.size());
    }
    if (ok) {
        errno = 0;
        ok = file.flush();
    }
    if (ok) {
        errno = 0;
        file.close();
        ok = file.error() == QFileDevice::NoError;
    }
    if (!ok)
        throw std::runtime_error(("Cannot write the raw-feature rows to " + path + ": "
                                  + platform::fileFailure(file, errno))
                                     .toStdString());

    // The lines fill the columns they were written for, also in a table with more slave
    // channels (whose other columns keep their default).
    QStringList columns;
    for (const QString& c : RawFeatureColumns(std::clamp(slave_count, 0, kMaxRawSlaves)))
        columns << quoteIdentifier(c);
    const QString statement = QStringLiteral("LOAD DATA LOCAL INFILE ")
                              + platform::db::quoteText(path) + QStringLiteral(" into table ")
                              + statement_table + QStringLiteral(" (")
                              + columns.join(QLatin1Char(',')) + QLatin1Char(')');
    const qint64 loaded = RunCommand(statement);

    // A load turns refused rows (a duplicate key) and changed values into warnings: every line
    // must be in, as written.
    QStringList warnings;
    QSqlQuery shown = MyConnection1.run(QStringLiteral("SHOW WARNINGS LIMIT 3"));
    while (shown.next())
        warnings << shown.value(2).toString();
    if (loaded != written || !warnings.isEmpty())
        throw RowsRefused(
            QStringLiteral("The raw-feature table %1 did not take the %2 rows as written (%3 "
                           "loaded); the server said: %4")
                .arg(table)
                .arg(written)
                .arg(loaded)
                .arg(warnings.isEmpty() ? QStringLiteral("nothing") : warnings.join("; ")));
    return statement;
}
