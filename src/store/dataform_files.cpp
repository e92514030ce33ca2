// File tables: one row per accepted sound file, with the file index that ties it to its frames
// in a raw-feature table; the next index of each recording channel is kept in next_file_index.
#include "store/dataform.h"

#include "platform/dialogs.h"
#include "platform/numfmt.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <algorithm>
#include <utility>

using platform::formatReal;
using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

// The server lock that claims the next file index of a table the index keys, a file table or
// a raw-feature table (named in SQL: after the session's database and the table).
QString FileIndexClaimName(const QString& table)
{
    return QStringLiteral("LOWER(CONCAT('virelle_file_index.', DATABASE(), '.', %1))")
        .arg(quoteText(table));
}

// The server lock that keeps one claimed index of a table until the transaction that claimed
// it has ended (a lock name holds at most 64 characters).
QString IndexClaimName(const QString& table, int index)
{
    return QStringLiteral("CONCAT('virelle_file.', MD5(%1), '.', %2)")
        .arg(FileIndexClaimName(table))
        .arg(index);
}

// The same name, from the table's claim as the server named it.
QString IndexClaimText(const QString& table_claim, int index)
{
    return QStringLiteral("virelle_file.%1.%2")
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(table_claim.toUtf8(), QCryptographicHash::Md5).toHex()))
        .arg(index);
}

constexpr int kClaimWaitSeconds = 30;

void requireChannel(int channel)
{
    if (channel < 0 || channel >= 10)
        throw DbError(QStringLiteral("There is no recording channel %1 (channels are 0 to 9).")
                          .arg(channel));
}

}  // namespace

QString TDataForm::TooLongProblem(const QString& what, const QString& text, int limit)
{
    // The server counts characters, not bytes or UTF-16 units.
    const qsizetype n = text.toUcs4().size();
    if (n <= limit)
        return {};
    return QStringLiteral("%1 \"%2\" has %3 characters, more than the %4 its column holds.")
        .arg(what, text)
        .arg(n)
        .arg(limit);
}

int TDataForm::ColumnChars(const QString& table, const QString& column)
{
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    const QString schema = dot < 0 ? QStringLiteral("DATABASE()") : quoteText(table.left(dot));
    const QVariant n = MyConnection1.scalar(
        QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                       "TABLE_SCHEMA=")
        + schema + QStringLiteral(" AND TABLE_NAME=") + quoteText(table.mid(dot + 1))
        + QStringLiteral(" AND COLUMN_NAME=") + quoteText(column));
    return n.isNull() ? 0 : static_cast<int>(std::min<qint64>(n.toLongLong(), 1 << 30));
}

QString TDataForm::LettersProblem(const QString& table,
                                  const std::vector<platform::db::ColumnText>& texts)
{
    return platform::db::lettersProblem(MyConnection1, quoteIdentifier(table), texts);
}

int TDataForm::InsertFileRow(const QString& bird_ID, const QString& path, double file_age,
                             int bird_age, int channel, const QString& raw_table)
{
    return InsertFileRowInto(file_table_name, bird_ID, path, file_age, bird_age, channel,
                             raw_table);
}

int TDataForm::InsertFileRowInto(const QString& file_table, const QString& bird_ID,
                                 const QString& path, double file_age, int bird_age, int channel,
                                 const QString& raw_table)
{
    requireChannel(channel);
    const QString name = platform::fileNameOf(path);
    // Nothing is stored cut: a text that does not fit its column refuses the file.
    for (const QString& problem :
         {TooLongProblem(QStringLiteral("The animal name"), bird_ID, kAnimalChars),
          TooLongProblem(QStringLiteral("The file name"), name, kFileTableNameChars)})
        if (!problem.isEmpty())
            throw RowsRefused(problem);
    const QString letters =
        LettersProblem(file_table, {{QStringLiteral("bird_ID"), QStringLiteral("animal name"), bird_ID},
                                    {QStringLiteral("file_name"), QStringLiteral("file name"), name}});
    if (!letters.isEmpty())
        throw LettersRefused(letters);
    const QString table = quoteIdentifier(file_table);
    const QString raw = raw_table.isEmpty() ? QString() : quoteIdentifier(raw_table);

    // One writer at a time takes an index of this file table and of the raw-feature table,
    // whose rows the index keys too: two file tables may share one raw-feature table (two
    // batches of one name). The two claims are taken in the order of their names, so no two
    // writers each hold one and wait for the other's. In a file transaction the claims end once
    // the index is taken: the next writer sees the file row written under them before it is
    // committed, and the index's own claims (below) until the transaction ends. Otherwise the
    // claims are kept until the rows are committed, and the next writer then finds them.
    const QString second_claim =
        raw.isEmpty() ? QStringLiteral("NULL") : FileIndexClaimName(raw_table);
    // The second claim is waited for only once the first is had.
    QSqlQuery claim = MyConnection1.run(
        QStringLiteral("SELECT GET_LOCK(a, %1), IF(b IS NULL, 1, IF(IS_USED_LOCK(a) = "
                       "CONNECTION_ID(), GET_LOCK(b, %1), 0)), @@in_transaction, a, b, n FROM "
                       "(SELECT IF(n > m, m, n) AS a, IF(n = m, NULL, IF(n > m, n, m)) AS b, n "
                       "FROM (SELECT %2 AS n, IFNULL(%3, %2) AS m) AS u) AS t")
            .arg(kClaimWaitSeconds)
            .arg(FileIndexClaimName(file_table), second_claim));
    if (!claim.next())
        throw DbError(QStringLiteral("The server gave no lock for the file index of %1.")
                          .arg(file_table));
    // The claims in the order they were taken.
    QStringList claims{claim.value(3).toString()};
    if (!claim.value(4).isNull())
        claims << claim.value(4).toString();
    // The file table's claim: its name keys the claim of each index of the file table.
    const QString lock = claim.value(5).toString();
    const QVariant first = claim.value(0);
    const QVariant second = claim.value(1);
    if (first.toInt() != 1 || second.toInt() != 1 || first.isNull() || second.isNull()) {
        if (!first.isNull() && first.toInt() == 1)
            ReleaseClaim(claims[0]);
        if (claims.size() > 1 && !second.isNull() && second.toInt() == 1)
            ReleaseClaim(claims[1]);
        if (first.isNull() || (first.toInt() == 1 && second.isNull()))
            throw DbError(QStringLiteral("The server gave no lock for the file index of %1.")
                              .arg(file_table));
        const QString waited = claims.value(first.toInt() == 1 ? 1 : 0);
        throw RowsRefused(QStringLiteral("Another writer held the file index of %1 for more than "
                                         "%2 seconds; the file was not stored.")
                              .arg(waited == lock ? file_table : raw_table)
                              .arg(kClaimWaitSeconds));
    }
    const bool in_transaction = claim.value(2).toInt() != 0;
    const bool short_claim = in_transaction && file_transaction;
    for (const QString& c : claims) {
        if (file_index_locks.contains(c))
            MyConnection1.exec(QStringLiteral("DO RELEASE_LOCK(") + quoteText(c) + ')');  // held once
        else if (!short_claim)
            file_index_locks << c;
    }
    auto releaseClaims = [&] {
        QStringList released;
        for (const QString& c : claims)
            released << QStringLiteral("RELEASE_LOCK(") + quoteText(c) + ')';
        return QStringLiteral("DO ") + released.join(QStringLiteral(", "));
    };

    int index = next_file_index[channel];
    try {
        // The file transaction reads the latest rows, committed or not; other reads are
        // locking reads, which see the rows committed by other writers whatever this
        // transaction read before. The raw-feature table counts too: its rows may outlive the
        // file rows that named them (a file table deleted and made again).
        const QString latest = short_claim ? QString() : QStringLiteral(" LOCK IN SHARE MODE");
        const QVariant file_max = MyConnection1.scalar(
            QStringLiteral("SELECT MAX(file_index) FROM ") + table + latest);
        if (!file_max.isNull())
            index = std::max(index, file_max.toInt() + 1);
        QString raw_lock;
        if (!raw.isEmpty()) {
            const QVariant raw_max = MyConnection1.scalar(
                QStringLiteral("SELECT file_index FROM ") + raw
                + QStringLiteral(" ORDER BY file_index DESC LIMIT 1") + latest);
            if (!raw_max.isNull())
                index = std::max(index, raw_max.toInt() + 1);
            // An index another writer took under the raw-feature table's claim and whose
            // frame rows it has not loaded yet (its file row is in another file table) is
            // still its own: it holds the index's claim until its transaction ends.
            const QString raw_claim = claims[0] == lock ? claims.value(1) : claims[0];
            while (MyConnection1
                       .scalar(QStringLiteral("SELECT IS_FREE_LOCK(")
                               + quoteText(IndexClaimText(raw_claim, index)) + ')')
                       .toInt()
                   != 1)
                ++index;
            raw_lock = IndexClaimText(raw_claim, index);
        }
        sql_text = QStringLiteral("INSERT INTO ") + table
                   + QStringLiteral(" (bird_ID, file_index, file_name, file_age, bird_age)VALUES(")
                   + quoteText(bird_ID) + QStringLiteral(",") + QString::number(index)
                   + QStringLiteral(", ") + quoteText(name) + QStringLiteral(" ,")
                   + formatReal(file_age) + QStringLiteral(",") + QString::number(bird_age)
                   + QStringLiteral(")");
        // The index is used up even when the server refuses the row.
        next_file_index[channel] = index + 1;
        MyConnection1.exec(sql_text);
        if (in_transaction) {
            // The index stays claimed until the transaction ends, in the file table and in the
            // raw-feature table: a question whether its rows were stored waits for that, and
            // so does another writer of the raw-feature table.
            QStringList mine{IndexClaimText(lock, index)};
            if (!raw_lock.isEmpty())
                mine << raw_lock;
            QStringList takes;
            for (const QString& m : mine)
                takes << QStringLiteral("GET_LOCK(%1, 0)").arg(quoteText(m));
            MyConnection1.exec(QStringLiteral("DO ") + takes.join(QStringLiteral(", ")));
            file_index_locks << mine;
        }
        if (short_claim) {
            // Said to the server, not swallowed: a server that stops answering here fails the
            // file with its own reason.
            MyConnection1.exec(releaseClaims());
        }
    } catch (...) {
        if (short_claim)
            for (const QString& c : claims)
                ReleaseClaim(c);
        if (!in_transaction)
            ReleaseFileIndexClaim();
        throw;
    }
    if (!in_transaction)
        ReleaseFileIndexClaim();
    return index;
}

void TDataForm::StartFileTransaction()
{
    MyConnection1.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"));
    MyConnection1.exec(QStringLiteral("START TRANSACTION"));
    file_transaction = true;
}

void TDataForm::ReleaseFileIndexClaim()
{
    file_transaction = false;
    const QStringList locks = std::exchange(file_index_locks, {});
    for (const QString& lock : locks)
        ReleaseClaim(lock);
}

void TDataForm::ReleaseClaim(const QString& lock)
{
    // A connection that is gone holds no locks any more: nothing is asked of its server (which
    // may just have failed to answer), and no connection is made again for it.
    if (!MyConnection1.isOpen())
        return;
    try {
        MyConnection1.exec(QStringLiteral("DO RELEASE_LOCK(") + quoteText(lock) + ')');
    } catch (const DbError&) {
        // Lost while releasing: gone with the connection.
    }
}

bool TDataForm::FileRowStored(const QString& file_table, int index, const QString& name)
{
    const QString table = quoteIdentifier(file_table);
    // The session that claimed the index holds its claim until the server has ended it, its
    // transaction committed or undone: once the claim is had, the table says which.
    QSqlQuery claim = MyConnection1.run(
        QStringLiteral("SELECT GET_LOCK(n, %1), n FROM (SELECT %2 AS n) AS t")
            .arg(kClaimWaitSeconds)
            .arg(IndexClaimName(file_table, index)));
    if (!claim.next() || claim.value(0).toInt() != 1)
        throw DbError(QStringLiteral("The file index of %1 stayed claimed for more than %2 "
                                     "seconds, so whether file %3 was stored cannot be told.")
                          .arg(file_table)
                          .arg(kClaimWaitSeconds)
                          .arg(index));
    const QString lock = claim.value(1).toString();
    struct Release {
        TDataForm& gateway;
        QString lock;
        ~Release() { gateway.ReleaseClaim(lock); }
    } release{*this, lock};
    return MyConnection1
               .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table
                       + QStringLiteral(" WHERE file_index=") + QString::number(index)
                       + QStringLiteral(" AND ") + platform::db::sameText(QStringLiteral("file_name"), name))
               .toInt()
           > 0;
}

void TDataForm::RenameFileRow(int index, const QString& name)
{
    RenameFileRowIn(file_table_name, index, name);
}

void TDataForm::RenameFileRowIn(const QString& file_table, int index, const QString& name)
{
    const QString problem =
        TooLongProblem(QStringLiteral("The file name"), name, kFileTableNameChars);
    if (!problem.isEmpty())
        throw RowsRefused(problem);
    const QString letters = LettersProblem(
        file_table, {{QStringLiteral("file_name"), QStringLiteral("file name"), name}});
    if (!letters.isEmpty())
        throw LettersRefused(letters);
    MyConnection1.exec(QStringLiteral("UPDATE ") + quoteIdentifier(file_table)
                       + QStringLiteral(" SET file_name=") + quoteText(name)
                       + QStringLiteral(" WHERE file_index=") + QString::number(index));
}

int TDataForm::MaxFileIndex(int channel)
{
    requireChannel(channel);
    const QString statement =
        QStringLiteral("select max(file_index) from ") + quoteIdentifier(file_table_name);
    if (!HasTable(file_table_name))
        CreateFileTable();
    const platform::db::Value max(MyConnection1.scalar(statement));
    if (max.isNull())
        return 0;
    next_file_index[channel] = max.asInteger() + 1;
    return max.asInteger();
}

QString TDataForm::FileNameByIndex(const QString& table, int index)
{
    const platform::db::Value name(
        MyConnection1.scalar(QStringLiteral("SELECT file_name FROM ") + quoteIdentifier(table)
                             + QStringLiteral(" where file_index=") + QString::number(index)));
    return name.isNull() ? QString() : name.asString();
}

double TDataForm::FileAgeByIndex(const QString& table, int index)
{
    const platform::db::Value age(
        MyConnection1.scalar(QStringLiteral("SELECT file_age FROM ") + quoteIdentifier(table)
                             + QStringLiteral(" where file_index=") + QString::number(index)));
    return age.isNull() ? 0 : age.asFloat();
}

QVector<TDataForm::FiledFileRow> TDataForm::FiledFileRows(const QString& file_table)
{
    QVector<FiledFileRow> rows;
    if (!HasTable(file_table))
        return rows;
    QSqlQuery q = MyConnection1.run(QStringLiteral("SELECT file_name, file_age FROM ")
                                    + quoteIdentifier(file_table));
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toDouble()});
    return rows;
}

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
        OpenTableOn(*current_table, file_table_name);
    } catch (...) {
        file_table_name = previousFileTable;
        table_name = previousLabel;
        throw;
    }
    BindDataSource(current_table);
}
