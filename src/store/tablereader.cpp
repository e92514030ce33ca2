/*
 * Reads a table's rows in chunks as text. The constructor learns the columns and their type flags,
 * the primary-key columns in key order and the row count, and builds one select list that turns
 * every value into text. Each call to next() then fetches the following chunk. With a primary key,
 * chunks follow key order after the last key read, which is kept in lastKey_ between calls;
 * without one, chunks are taken by row offset (rowsRead_). Calls to next() go in order, and
 * reading stops once a chunk comes back shorter than chunk_.
 */
#include "store/tablereader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

// Writes a key value back as SQL for the WHERE clause of next(): a binary column's hexadecimal
// text as an X'' literal, any other value quoted by quoteText, numbers included.
QString literal(const TableColumn& column, const TableValue& v)
{
    if (v.null)
        return QStringLiteral("NULL");
    if (column.binary)
        return QStringLiteral("X'") + v.text + '\'';
    return quoteText(v.text);
}

}  // namespace

bool CTableReader::isNumericType(const QString& type)
{
    static const QStringList numeric = {"tinyint", "smallint", "mediumint", "int",  "integer",
                                        "bigint",  "decimal",  "numeric",   "float", "double",
                                        "real",    "dec",      "fixed"};
    return numeric.contains(type);
}

bool CTableReader::isBinaryType(const QString& type)
{
    static const QStringList binary = {
        "binary",   "varbinary",  "tinyblob",   "blob",       "mediumblob",
        "longblob", "bit",        "geometry",   "point",      "linestring",
        "polygon",  "multipoint", "multilinestring", "multipolygon", "geometrycollection"};
    return binary.contains(type);
}

bool CTableReader::isTemporalType(const QString& type)
{
    return type == QLatin1String("date") || type == QLatin1String("datetime")
           || type == QLatin1String("timestamp");
}

CTableReader::CTableReader(platform::db::Connection& connection, const QString& table, int chunk)
    : conn_(&connection), table_(table), chunk_(std::max(1, chunk))
{
    const QString name = quoteIdentifier(table);
    QSqlQuery cols = connection.run(QStringLiteral("SHOW COLUMNS FROM ") + name);
    while (cols.next()) {
        TableColumn c;
        c.name = cols.value(0).toString();
        const QString type = cols.value(1).toString().toLower();
        // Keeps only the type's first word, which the type lists below are matched against:
        // "int(11) unsigned" gives "int", "decimal(10,2)" gives "decimal".
        c.type = type.section('(', 0, 0).section(' ', 0, 0);
        c.numeric = isNumericType(c.type);
        c.binary = isBinaryType(c.type);
        c.temporal = isTemporalType(c.type);
        // The sixth column of SHOW COLUMNS is Extra, which names a generated column "VIRTUAL
        // GENERATED" or "STORED GENERATED".
        c.generated = cols.value(5).toString().contains(QLatin1String("GENERATED"),
                                                        Qt::CaseInsensitive);
        columns_ << c;
    }
    QSqlQuery keys = connection.run(QStringLiteral("SHOW KEYS FROM ") + name
                                              + QStringLiteral(" WHERE Key_name='PRIMARY'"));
    // Seq_in_index is the column's place in the key, counted from 1; the map sorts by it, so
    // keyColumns_ comes out in key order however the server lists the rows.
    QMap<int, QString> byPosition;
    while (keys.next())
        byPosition[keys.value(QStringLiteral("Seq_in_index")).toInt()] =
            keys.value(QStringLiteral("Column_name")).toString();
    // Each key column's name is looked up among columns_ without regard to case, and its index is
    // appended.
    for (const QString& k : byPosition) {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_[i].name.compare(k, Qt::CaseInsensitive) == 0)
                keyColumns_ << i;
    }

    // Every value as text: floats through double (a float's own text has too few digits to
    // read back the same), binary values as hexadecimal.
    QStringList list;
    for (const TableColumn& c : columns_) {
        const QString col = quoteIdentifier(c.name);
        if (c.binary)
            list << QStringLiteral("HEX(") + col + ')';
        else if (c.type == QLatin1String("float"))
            list << QStringLiteral("CAST(CAST(") + col + QStringLiteral(" AS DOUBLE) AS CHAR)");
        else
            list << QStringLiteral("CAST(") + col + QStringLiteral(" AS CHAR)");
    }
    select_ = list.join(',');
    QSqlQuery count = connection.run(QStringLiteral("SELECT COUNT(*) FROM ") + name);
    // The count is taken once, before any chunk is read, so rows added or removed later do not
    // change rowCount().
    rowCount_ = count.next() ? count.value(0).toLongLong() : 0;
}

bool CTableReader::next(std::vector<QVector<TableValue>>& rows)
{
    rows.clear();
    // A table whose columns came back empty, or one already read to its end, gives no rows.
    if (done_ || columns_.isEmpty())
        return false;
    QString sql = QStringLiteral("SELECT ") + select_ + QStringLiteral(" FROM ")
                  + quoteIdentifier(table_);
    if (!keyColumns_.isEmpty()) {
        // The first chunk has no lower bound. For a key (a, b) whose last row read had a=1 and
        // b=5, the clause is (a>1) OR (a=1 AND b>5), so each chunk begins just after the previous
        // one.
        if (!lastKey_.isEmpty()) {
            // The rows after the last key read: (k1 > v1) OR (k1 = v1 AND k2 > v2) ...
            QStringList alternatives;
            for (int i = 0; i < keyColumns_.size(); ++i) {
                QStringList terms;
                for (int j = 0; j <= i; ++j) {
                    const TableColumn& c = columns_[keyColumns_[j]];
                    terms << quoteIdentifier(c.name) + (j < i ? QStringLiteral("=") : QStringLiteral(">"))
                                 + literal(c, lastKey_[j]);
                }
                alternatives << '(' + terms.join(QStringLiteral(" AND ")) + ')';
            }
            sql += QStringLiteral(" WHERE ") + alternatives.join(QStringLiteral(" OR "));
        }
        QStringList order;
        for (int k : keyColumns_)
            order << quoteIdentifier(columns_[k].name);
        sql += QStringLiteral(" ORDER BY ") + order.join(',') + QStringLiteral(" LIMIT ")
               + QString::number(chunk_);
    } else {
        // Without a key the rows are taken by offset: with chunk 1000, the third call asks for
        // LIMIT 2000,1000.
        sql += QStringLiteral(" LIMIT ") + QString::number(rowsRead_) + ','
               + QString::number(chunk_);
    }
    QSqlQuery q = conn_->run(sql);
    const int n = static_cast<int>(columns_.size());
    while (q.next()) {
        QVector<TableValue> row(n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            // A null value keeps TableValue's default, null with empty text.
            if (!v.isNull()) {
                row[i].null = false;
                row[i].text = v.toString();
                // An X'' literal needs an even count of digits; an odd count gets a leading zero,
                // which keeps the value the same.
                if (columns_[i].binary && row[i].text.size() % 2 != 0)
                    row[i].text.prepend('0');
            }
        }
        rows.push_back(std::move(row));
    }
    rowsRead_ += static_cast<qint64>(rows.size());
    // A short chunk means the table is exhausted. When the row count is an exact multiple of
    // chunk_, the call after the last full chunk returns no rows and false.
    if (static_cast<int>(rows.size()) < chunk_)
        done_ = true;
    // Remembers the key of the last row read for the next call's WHERE clause; an empty chunk
    // leaves the key unchanged.
    if (!rows.empty() && !keyColumns_.isEmpty()) {
        lastKey_.clear();
        for (int k : keyColumns_)
            lastKey_ << rows.back()[k];
    }
    return !rows.empty();
}
