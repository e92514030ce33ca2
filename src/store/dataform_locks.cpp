// How the gateway's writes meet the locks of other programs on a table: a column's widening,
// which needs the table to itself for a moment, and the writes of settings rows, which wait a
// short time for a held row or table; and who the server shows holding a table.
#include "store/dataform.h"

#include "platform/action.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

using platform::db::DbError;
using platform::db::quoteText;

namespace {

// The server's answer to a statement that waited its whole lock time (a row lock or a metadata
// lock), and to an ALTER ... NOWAIT that found the table held.
constexpr int kLockWaitTimeout = 1205;

}  // namespace

bool TDataForm::WidenColumn(platform::db::Connection& connection, const QString& table,
                            const QString& column, const QString& definition, int wait_ms)
{
    // The ALTER must have the table to itself for a moment. Another program whose transaction
    // has read or written the table holds it until that transaction ends; an ALTER that waited
    // for it would hold every other program's statements on the table behind it. So it never
    // waits: it is tried again and again within a short span, and then given up. The server's
    // own work holds the table too, for a moment at a time: right after rows were updated, its
    // clean-up of their old versions refuses an ALTER ... NOWAIT now and then with no other
    // program on the database, and the next try a few milliseconds later has the table.
    // The column keeps its character set and collation: a MODIFY without them takes the
    // table's, which may be narrower (a table restored with another default), and would turn
    // the texts already stored, and the ones written next, into question marks.
    const QString keep =
        connection
            .scalar(QStringLiteral("SELECT CONCAT(' CHARACTER SET ', CHARACTER_SET_NAME, "
                                   "' COLLATE ', COLLATION_NAME) FROM information_schema.COLUMNS "
                                   "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=%1 AND "
                                   "COLUMN_NAME=%2")
                        .arg(quoteText(table), quoteText(column)))
            .toString();
    // They stand right after the type, the first word of the definition.
    QString typed = definition;
    const qsizetype type_end = typed.indexOf(QLatin1Char(' '));
    typed.insert(type_end < 0 ? typed.size() : type_end, keep);
    const QString alter = QStringLiteral("ALTER TABLE ") + platform::db::quoteIdentifier(table)
                          + QStringLiteral(" NOWAIT MODIFY ")
                          + platform::db::quoteIdentifier(column) + QLatin1Char(' ') + typed;
    constexpr int kStepMs = 20;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            connection.exec(alter);
            return true;
        } catch (const DbError& e) {
            if (e.code() != kLockWaitTimeout)
                throw;
            // Past the short span, only the server's own work is waited for a little longer (on
            // a busy machine its clean-up takes longer): a table another program holds is given
            // up at once.
            if (waited.elapsed() >= wait_ms
                && (waited.elapsed() >= kServerWorkWaitMs
                    || OtherHolder(connection, table) != TableHolder::NoneShown))
                return false;
            QThread::msleep(kStepMs);
        }
    }
}

TDataForm::TableHolder TDataForm::OtherHolder(platform::db::Connection& connection,
                                              const QString& table)
{
    // The metadata locks on the table of the client connections other than this one. A lock of
    // the server's own work (the clean-up after rows were updated) belongs to no connection
    // (thread 0); a transaction prepared by a program that has gone (XA) shows no lock at all.
    // An account without the PROCESS privilege is shown the locks of every connection but finds
    // only its own user's connections in the process list: for it, a lock of a connection it
    // cannot find there is another program's too.
    const QString sql =
        QStringLiteral(
            "SELECT COUNT(*), COALESCE(MAX(m.LOCK_MODE IN ('MDL_SHARED_READ_ONLY', "
            "'MDL_SHARED_NO_WRITE', 'MDL_SHARED_NO_READ_WRITE', 'MDL_EXCLUSIVE')), 0) "
            "FROM information_schema.METADATA_LOCK_INFO m "
            "LEFT JOIN information_schema.PROCESSLIST p ON p.ID = m.THREAD_ID "
            "WHERE m.LOCK_TYPE = 'Table metadata lock' AND m.TABLE_SCHEMA = DATABASE() "
            "AND m.TABLE_NAME = %1 AND m.THREAD_ID <> CONNECTION_ID() "
            "AND (p.ID IS NOT NULL AND p.COMMAND <> 'Daemon' "
            "OR p.ID IS NULL AND m.THREAD_ID <> 0 AND NOT EXISTS (SELECT 1 FROM "
            "information_schema.USER_PRIVILEGES WHERE PRIVILEGE_TYPE = 'PROCESS' "
            "AND REPLACE(GRANTEE, '''', '') = CURRENT_USER()))")
            .arg(quoteText(table));
    try {
        QSqlQuery q = connection.run(sql);
        if (!q.next() || q.value(0).toInt() == 0)
            return TableHolder::NoneShown;
        return q.value(1).toInt() != 0 ? TableHolder::Table : TableHolder::Rows;
    } catch (const DbError&) {
        // A server without the metadata_lock_info plugin (one a lab points the program at)
        // shows no locks: no program is named.
        return TableHolder::NoneShown;
    }
}

QString TDataForm::WithLockWait(const QString& statement, int seconds)
{
    return QStringLiteral("SET STATEMENT lock_wait_timeout=%1, innodb_lock_wait_timeout=%1 FOR ")
               .arg(seconds)
           + statement;
}

bool TDataForm::IsLockWaitTimeout(const DbError& e)
{
    return e.code() == kLockWaitTimeout;
}

namespace {

// What a settings write that was not made wrote, for its message: "The bird_ID "zf_5" of row 4
// of the settings table settings", or "A new row of the settings table settings".
QString SettingsWriteNamed(const QString& table, const platform::db::Table::RowWrite& write)
{
    if (write.row == 0)
        return QStringLiteral("A new row of the settings table %1").arg(table);
    QStringList values;
    for (const auto& [field, value] : write.values)
        values << QStringLiteral("%1 \"%2\"").arg(field, value.toString());
    return QStringLiteral("The %1 of row %2 of the settings table %3")
        .arg(values.join(QStringLiteral(", ")))
        .arg(write.row)
        .arg(table);
}

}  // namespace

void TDataForm::WriteSettingsRow(platform::db::Table& table,
                                 const platform::db::Table::RowWrite& write)
{
    platform::db::Connection& connection = table.connection();
    if (!IsSettingsLayout(table)) {
        connection.exec(write.statement);
        return;
    }
    // A settings write waits a short time for another program's lock on its row or its table
    // (by default the server waits 50 s for a row and the statement's whole time for a table).
    // Once one write of an action ran out of that time, the later ones of the same action are
    // tried without a wait: a save of many settings under a held table would wait a second for
    // each.
    platform::ActionEnds* ends = platform::ActionEnds::ofApplication();
    const quint64 frame = ends ? ends->currentFrame() : 0;
    const int wait = frame != 0 && frame == settings_wait_ran_out_in_ ? 0 : kSettingLockWaitSeconds;
    try {
        connection.exec(WithLockWait(write.statement, wait));
    } catch (const DbError& e) {
        if (!IsLockWaitTimeout(e))
            throw;
        settings_wait_ran_out_in_ = frame;
        QString why;
        switch (OtherHolder(connection, table.tableName())) {
        case TableHolder::Table:
            why = QStringLiteral("another program holds the table. Save it again when that "
                                 "program is done with it.");
            break;
        case TableHolder::Rows:
            why = write.row == 0 ? QStringLiteral("another program is using the table. Save it "
                                                  "again when that program is done with it.")
                                 : QStringLiteral("another program holds that row. Save it again "
                                                  "when that program is done with it.");
            break;
        case TableHolder::NoneShown:
            why = QStringLiteral("the row or the table was busy on the server. Save it again.");
            break;
        }
        throw SettingRefused(SettingsWriteNamed(table.tableName(), write)
                                 + QStringLiteral(" is not saved: ") + why,
                             e.code(), e.statement());
    }
}
