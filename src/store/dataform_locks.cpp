// How the gateway's writes meet the locks of other programs on a table: a column's widening,
// which needs the table to itself for a moment, and the writes of settings rows, which wait a
// short time for a held row or table; and who the server shows holding a table.
#include "store/dataform.h"

#include "platform/action.h"
#include "platform/dialogs.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

using platform::db::DbError;
using platform::db::quoteText;

namespace {

// The server's answer to a statement that waited its whole lock time (a row lock or a metadata
// lock), and to an ALTER ... NOWAIT that found the table held.
constexpr int kLockWaitTimeout = 1205;

}  // namespace

bool TDataForm::LockWaitSpent() const
{
    if (reading_ && reading_->wait_spent_)
        return true;
    if (in_edit_ && edit_wait_spent_)
        return true;
    platform::ActionEnds* ends = platform::ActionEnds::ofApplication();
    const quint64 frame = ends ? ends->currentFrame() : 0;
    return frame != 0 && frame == wait_spent_in_frame_;
}

void TDataForm::SpendLockWait()
{
    if (reading_)
        reading_->wait_spent_ = true;
    if (in_edit_)
        edit_wait_spent_ = true;
    platform::ActionEnds* ends = platform::ActionEnds::ofApplication();
    if (const quint64 frame = ends ? ends->currentFrame() : 0; frame != 0)
        wait_spent_in_frame_ = frame;
}

TDataForm::SaveStoresAgain::SaveStoresAgain(TDataForm* gateway)
    : gateway_(gateway), before_(gateway && gateway->save_stores_again_)
{
    if (gateway_)
        gateway_->save_stores_again_ = true;
}

TDataForm::SaveStoresAgain::~SaveStoresAgain()
{
    if (gateway_)
        gateway_->save_stores_again_ = before_;
}

QString TDataForm::AgainAdvice() const
{
    // Only a value a Save stores again is told to be saved again; any other (a slider, an
    // option) is set again by its control.
    return save_stores_again_ ? QStringLiteral("Save it again") : QStringLiteral("Set it again");
}

void TDataForm::WriteSettingFromBox(const QObject* box, int row, const QString& key,
                                    const QString& value)
{
    // Another box, or a write from elsewhere since (in_edit_ is false there, and ends the
    // edit): a new edit.
    if (box != edit_box_) {
        edit_box_ = box;
        edit_wait_spent_ = false;
    }
    in_edit_ = true;
    struct Leave {
        bool& in_edit;
        ~Leave() { in_edit = false; }
    } leave{in_edit_};
    WriteSettingValue(row, key, value);
}

bool TDataForm::WriteSettingTold(int row, const QString& key, const QString& value)
{
    try {
        WriteSettingValue(row, key, value);
        return true;
    } catch (const DbError& e) {
        TellRefused(e);
        return false;
    }
}

void TDataForm::TellRefused(const DbError& e)
{
    if (e.tellOnce())
        ui::showError(e.message());
}

TDataForm::SettingsReading::SettingsReading(TDataForm* gateway)
    : gateway_(gateway), outer_(gateway ? gateway->reading_ : nullptr)
{
    if (!gateway_)
        return;
    table_ = gateway_->settings.tableName();
    // A reading inside another one belongs to it: a wait spent there is spent here.
    wait_spent_ = outer_ && outer_->wait_spent_;
    gateway_->reading_ = this;
}

TDataForm::SettingsReading::~SettingsReading()
{
    if (!gateway_)
        return;
    gateway_->reading_ = outer_;
    if (outer_) {
        outer_->not_stored_ << not_stored_;
        outer_->held_ = outer_->held_ || held_;
        outer_->wait_spent_ = outer_->wait_spent_ || wait_spent_;
    }
}

QString TDataForm::SettingsReading::NotStoredText() const
{
    if (not_stored_.isEmpty())
        return {};
    // The values are in use whatever the table refused: the box says only what is not in the
    // table, and advises nothing (the table holds the values these came from).
    return QStringLiteral("The settings read from the settings table %1 are in use; %2 could "
                          "not be written back to it%3.")
        .arg(table_, not_stored_.join(QStringLiteral(", ")),
             held_ ? QStringLiteral(" now (another program holds the row or the table)")
                   : QString());
}

void TDataForm::KeepNotWrittenBack(int row, const QString& key, const SettingRefused& e)
{
    const QString what = QStringLiteral("%1 of row %2").arg(key).arg(row);
    if (!reading_->not_stored_.contains(what))
        reading_->not_stored_ << what;
    if (e.code() == kLockWaitTimeout)
        reading_->held_ = true;
}

namespace {

// The bound a read of the settings table runs under.
QString ReadBound(bool wait_spent)
{
    return QStringLiteral("SET STATEMENT lock_wait_timeout=%1 FOR ")
        .arg(wait_spent ? 0 : TDataForm::kSettingLockWaitSeconds);
}

// What a read of the settings table `table` that ran out of its wait is told as.
DbError ReadRefusal(platform::db::Connection& connection, const QString& table, const DbError& e)
{
    return DbError(QStringLiteral("The settings table %1 cannot be read now: %2")
                       .arg(table, TDataForm::Shown(TDataForm::OtherHolder(connection, table))
                                       ? QStringLiteral("another program holds it.")
                                       : QStringLiteral("it was busy on the server.")),
                   e.code(), e.statement());
}

}  // namespace

void TDataForm::GuardSettingsReads()
{
    // The windows read their settings again right after writing them (a save's check of what
    // the rows hold): under another program's LOCK TABLES ... WRITE the read would wait for the
    // whole hold, up to the statement's time. It waits the short time of a write, once in an
    // occasion, and a read that ran out of it is refused, naming the holder.
    settings.setReadGuard({[this](platform::db::Table&) { return ReadBound(LockWaitSpent()); },
                           [this](platform::db::Table& table, const DbError& e) {
                               if (e.code() != kLockWaitTimeout)
                                   return;
                               SpendLockWait();
                               throw ReadRefusal(table.connection(), table.tableName(), e);
                           }});
}

std::vector<QVariantMap> TDataForm::ReadSettingRows(int first, int count)
{
    RequireSettingsOpen();
    // A statement of its own, under the settings reads' short wait: a read that another
    // program's lock refuses leaves the settings component as it was, open on the rows it read.
    const QString sql = ReadBound(LockWaitSpent()) + QStringLiteral("SELECT * FROM ")
                        + platform::db::quoteIdentifier(settings.tableName())
                        + QStringLiteral(" ORDER BY num LIMIT %1, %2")
                              .arg(std::max(first - 1, 0))
                              .arg(std::max(count, 0));
    QSqlQuery q = [&] {
        try {
            return MyConnection1.run(sql);
        } catch (const DbError& e) {
            if (e.code() != kLockWaitTimeout)
                throw;
            SpendLockWait();
            throw ReadRefusal(MyConnection1, settings.tableName(), e);
        }
    }();
    std::vector<QVariantMap> rows;
    while (q.next()) {
        const QSqlRecord record = q.record();
        QVariantMap row;
        for (int c = 0; c < record.count(); ++c)
            row.insert(record.fieldName(c), q.value(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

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
            // up at once, and so is one on a server that does not show who holds it (there the
            // server's work cannot be told from another program, and a wait of every widening
            // for the longer span would hold a save of many folders for seconds each).
            // An occasion whose wait is spent (wait_ms 0) tries once.
            if (waited.elapsed() >= wait_ms
                && (wait_ms == 0 || waited.elapsed() >= kServerWorkWaitMs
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
        // shows no locks: no program is named, and no lock is known to be the server's own.
        return TableHolder::Unknown;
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
    // Once one write of an occasion ran out of that time, the later ones of the same occasion
    // are tried without a wait: a save of many settings under a held table would wait a second
    // for each, and a folder typed under a held row a second for each key.
    const int wait = LockWaitSpent() ? 0 : kSettingLockWaitSeconds;
    try {
        connection.exec(WithLockWait(write.statement, wait));
    } catch (const DbError& e) {
        if (!IsLockWaitTimeout(e))
            throw;
        SpendLockWait();
        const QString again = AgainAdvice();
        QString why;
        switch (OtherHolder(connection, table.tableName())) {
        case TableHolder::Table:
            why = QStringLiteral("another program holds the table. %1 when that program is done "
                                 "with it.")
                      .arg(again);
            break;
        case TableHolder::Rows:
            why = (write.row == 0 ? QStringLiteral("another program is using the table. %1 when "
                                                   "that program is done with it.")
                                  : QStringLiteral("another program holds that row. %1 when that "
                                                   "program is done with it."))
                      .arg(again);
            break;
        case TableHolder::NoneShown:
        case TableHolder::Unknown:
            why = QStringLiteral("the row or the table was busy on the server. %1.").arg(again);
            break;
        }
        throw SettingRefused(SettingsWriteNamed(table.tableName(), write)
                                 + QStringLiteral(" is not saved: ") + why,
                             e.code(), e.statement());
    }
}
