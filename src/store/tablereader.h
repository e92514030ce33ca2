#pragma once
// Reads a whole table of the connection's current database in chunks, every value as the exact
// text the server holds (floats widened so they read back to the same bits, binary values as
// hexadecimal), in primary-key order when the table has a primary key. Used by the backup and
// by the Excel export, so neither needs a table's rows in memory at once.
#include "platform/db.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

struct TableColumn {
    QString name;
    QString type;          // the column type's first word, lower case ("int", "varchar", "float")
    bool numeric = false;  // written without quotes
    bool binary = false;   // read as hexadecimal
    bool temporal = false; // date, datetime or timestamp
    bool generated = false;
};

// One value: null, or the text (hexadecimal digits for a binary column).
struct TableValue {
    bool null = true;
    QString text;
};

class CTableReader {
public:
    // Reads the table's columns and primary key; throws DbError when the table cannot be read.
    CTableReader(platform::db::Connection& connection, const QString& table, int chunk = 1000);

    const QString& table() const { return table_; }
    const QVector<TableColumn>& columns() const { return columns_; }
    // The table's row count when reading began.
    qint64 rowCount() const { return rowCount_; }
    qint64 rowsRead() const { return rowsRead_; }

    // The next chunk of rows (one TableValue per column); false when every row has been read.
    bool next(std::vector<QVector<TableValue>>& rows);

    // Column types.
    static bool isNumericType(const QString& type);
    static bool isBinaryType(const QString& type);
    static bool isTemporalType(const QString& type);

private:
    platform::db::Connection* conn_;
    QString table_;
    int chunk_;
    QVector<TableColumn> columns_;
    QVector<int> keyColumns_; // indexes into columns_
    QString select_;          // the select list
    qint64 rowCount_ = 0;
    qint64 rowsRead_ = 0;
    QVector<TableValue> lastKey_;
    bool done_ = false;
};
