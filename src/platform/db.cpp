#include "platform/db.h"
#include "platform/db_watch.h"

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/sqltext.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <QFile>
#include <QMetaType>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <mysql.h>
#include <pwd.h>
#include <unistd.h>

namespace platform::db {

namespace {

DbError errorFrom(const QSqlError& e, const QString& sql)
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.driverText();
    if (text.isEmpty())
        text = e.text();
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return DbError(text, ok ? code : 0, sql);
}

bool isNumericType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(int typeId)
{
    return isNumericType(typeId) && typeId != QMetaType::Double && typeId != QMetaType::Float;
}

QDate parseDateText(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-M-d", "yyyy-MM-dd", "M/d/yyyy", "yyyy/M/d"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

}  // namespace

DbError::DbError(const QString& message, int code, const QString& statement)
    : std::runtime_error(message.toStdString()), message_(message), code_(code),
      statement_(statement)
{
}

ServerParams serverParamsFromSettings()
{
    ServerParams p;
    const QString ini = brxHome() + "/server.ini";
    if (QFile::exists(ini)) {
        QSettings s(ini, QSettings::IniFormat);
        p.host = s.value("host").toString();
        p.port = s.value("port", 0).toInt();
        p.socket = s.value("socket").toString();
        p.timeout = std::max(0, s.value("timeout", kDefaultStatementTimeout).toInt());
    }
    if (qEnvironmentVariableIsSet("VIRELLE_DB_HOST"))
        p.host = qEnvironmentVariable("VIRELLE_DB_HOST");
    if (qEnvironmentVariableIsSet("VIRELLE_DB_PORT"))
        p.port = qEnvironmentVariable("VIRELLE_DB_PORT").toInt();
    if (qEnvironmentVariableIsSet("VIRELLE_DB_SOCKET"))
        p.socket = qEnvironmentVariable("VIRELLE_DB_SOCKET");
    if (qEnvironmentVariableIsSet("VIRELLE_DB_TIMEOUT"))
        p.timeout = std::max(0, qEnvironmentVariable("VIRELLE_DB_TIMEOUT").toInt());
    if (p.host.isEmpty() && p.socket.isEmpty())
        p.socket = brxHome() + "/mysql.sock";
    return p;
}

QString describeServer(const ServerParams& server)
{
    const bool local = server.host.isEmpty() || server.host == QLatin1String("localhost");
    if (local && !server.socket.isEmpty())
        return QStringLiteral("the server of the socket %1").arg(server.socket);
    return QStringLiteral("the server on %1%2")
        .arg(server.host.isEmpty() ? QStringLiteral("localhost") : server.host,
             server.port > 0 ? QStringLiteral(", port %1").arg(server.port) : QString());
}

QString osUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("root") : user;
}

QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0: out += QLatin1String("\\0"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '"': out += QLatin1String("\\\""); break;
        case 26: out += QLatin1String("\\Z"); break;
        default: out += c;
        }
    }
    return out;
}

QString quoteText(const QString& text)
{
    return '\'' + escapeText(text) + '\'';
}

bool isValidIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    const QChar first = name[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
        return false;
    for (const QChar c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString quoteIdentifier(const QString& name)
{
    const QStringList parts = name.split('.');
    if (parts.size() > 2)
        throw DbError(QStringLiteral("Invalid name: %1").arg(name));
    QString out;
    for (const QString& part : parts) {
        if (!isValidIdentifier(part))
            throw DbError(QStringLiteral("Invalid name: \"%1\". A name must start with a letter "
                                         "and hold only letters, digits and _.")
                              .arg(name));
        if (!out.isEmpty())
            out += '.';
        out += '`' + part + '`';
    }
    return out;
}

QString sqlDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString sqlTime(const QTime& t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

QString sqlDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString sqlLiteral(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Double:
        return formatReal(value.toDouble());
    case QMetaType::Float:
        return formatReal(value.toFloat());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return '\'' + sqlDate(value.toDate()) + '\'';
    case QMetaType::QTime:
        return '\'' + sqlTime(value.toTime()) + '\'';
    case QMetaType::QDateTime:
        return '\'' + sqlDateTime(value.toDateTime()) + '\'';
    default:
        if (isIntegerType(value.typeId()))
            return QString::number(value.toLongLong());
        return quoteText(value.toString());
    }
}

// ---------------------------------------------------------------- Connection

Connection::Connection() : watch_(std::make_unique<Watch>())
{
    static QAtomicInt serial;
    name_ = QStringLiteral("virelle_%1").arg(serial.fetchAndAddRelaxed(1));
}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

void Connection::open(const QString& user, const QString& password, const QString& database,
                      const ServerParams& server)
{
    close();
    user_ = user;
    password_ = password;
    server_ = server;
    connect(database);
}

void Connection::connect(const QString& database)
{
    QSqlDatabase db = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                                    : QSqlDatabase::addDatabase("QMYSQL", name_);
    if (!db.isValid())
        throw DbError(QStringLiteral("The MySQL driver of the program is missing."));
    if (db.isOpen())
        db.close();
    lost_ = false;
    inTransaction_ = false;
    const bool local = server_.host.isEmpty() || server_.host == QLatin1String("localhost");
    db.setHostName(server_.host.isEmpty() ? QStringLiteral("localhost") : server_.host);
    db.setPort(server_.port > 0 ? server_.port : -1);
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
    if (server_.timeout > 0)
        options += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
                       .arg(server_.timeout);
    if (local && !server_.socket.isEmpty())
        options += QStringLiteral(";UNIX_SOCKET=") + server_.socket;
    db.setConnectOptions(options);
    db.setUserName(user_);
    db.setPassword(password_);
    db.setDatabaseName(database);
    watch_->drop();
    if (!db.open())
        throw errorFrom(db.lastError(), {});
    database_ = database;
    // Qt's driver lets one text hold several statements separated by ";". Every statement of
    // the program is one statement (the dump restore splits its scripts), so the server is
    // told to run only the first: a ";" typed into a condition cannot start another.
    const QVariant handle = db.driver()->handle();
    const char* type = handle.isValid() ? handle.typeName() : nullptr;
    MYSQL* mysql = type && (qstrcmp(type, "MYSQL*") == 0 || qstrcmp(type, "st_mysql*") == 0)
                       ? *static_cast<MYSQL* const*>(handle.constData())
                       : nullptr;
    if (mysql)
        watch_->take(static_cast<int>(mysql_get_socket(mysql)));
    // The session is set up within one statement's time.
    Watched watched(watch_.get(), server_.timeout);
    auto fail = [&](const DbError& e) {
        watched.end();
        closeHandle();
        throw e;
    };
    if (!mysql || mysql_set_server_option(mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0) {
        const QString reason = mysql ? QString::fromUtf8(mysql_error(mysql)) : QString();
        fail(DbError(QStringLiteral("The connection could not be limited to one statement at "
                                    "a time%1")
                         .arg(reason.isEmpty() ? QStringLiteral(".")
                                               : QStringLiteral(": ") + reason)));
    }
    for (const char* setup : {"SET NAMES utf8mb4", "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'"}) {
        QSqlQuery q(db);
        if (!q.exec(QLatin1String(setup)))
            fail(errorFrom(q.lastError(), QLatin1String(setup)));
    }
    if (watched.end()) {
        closeHandle();
        throw DbError(QStringLiteral("The database server did not answer within %1 seconds while "
                                     "the connection was being made.")
                          .arg(server_.timeout),
                      2013);
    }
    givenUp_ = false;
}

void Connection::closeHandle()
{
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen())
            db.close();
    }
    watch_->drop();
}

void Connection::close()
{
    closeHandle();
    lost_ = false;
    givenUp_ = false;
    inTransaction_ = false;
    transactionLost_ = false;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Connection::qdb() const
{
    return QSqlDatabase::database(name_, false);
}

QString Connection::database()
{
    return scalar(QStringLiteral("SELECT DATABASE()")).toString();
}

void Connection::setDatabase(const QString& name)
{
    exec(QStringLiteral("USE ") + quoteIdentifier(name));
}

namespace {

enum class Kind {
    Other,          // a write, a definition or anything else: repeated only when never sent
    Read,           // repeated after a reconnect
    Session,        // SET, USE: repeated after a reconnect
    Begin,          // START TRANSACTION, BEGIN
    Commit,         // COMMIT
    Rollback,       // ROLLBACK
    ImplicitCommit, // statements that end an open transaction (CREATE, ALTER, DROP, ...)
};

struct Statement {
    Kind kind = Kind::Other;
    bool changesDatabase = false; // USE, DROP DATABASE: the session's database is read again
};

Statement classify(const QString& sql)
{
    static const QRegularExpression head(
        QStringLiteral("^\\s*([A-Za-z]+)(?:\\s+([A-Za-z]+))?"));
    const auto m = head.match(sql);
    Statement st;
    if (!m.hasMatch())
        return st;
    const QString first = m.captured(1).toUpper();
    const QString second = m.captured(2).toUpper();
    if (first == QLatin1String("SELECT") || first == QLatin1String("SHOW")
        || first == QLatin1String("DESCRIBE") || first == QLatin1String("DESC")
        || first == QLatin1String("EXPLAIN") || first == QLatin1String("CHECKSUM")) {
        // A read that depends on the session (the last statement's id or row count, user
        // variables, locks) or writes somewhere means nothing on a new connection.
        static const QRegularExpression session(
            QStringLiteral("LAST_INSERT_ID|FOUND_ROWS|ROW_COUNT|CONNECTION_ID|GET_LOCK|@|"
                           "\\bINTO\\b|\\bFOR\\s+UPDATE\\b|\\bLOCK\\s+IN\\b"),
            QRegularExpression::CaseInsensitiveOption);
        st.kind = session.match(sql).hasMatch() ? Kind::Other : Kind::Read;
    } else if (first == QLatin1String("USE")) {
        st.kind = Kind::Session;
        st.changesDatabase = true;
    } else if (first == QLatin1String("SET")) {
        st.kind = Kind::Session;
    } else if ((first == QLatin1String("START") && second == QLatin1String("TRANSACTION"))
               || (first == QLatin1String("BEGIN") && second.isEmpty())) {
        st.kind = Kind::Begin;
    } else if (first == QLatin1String("COMMIT")) {
        st.kind = Kind::Commit;
    } else if (first == QLatin1String("ROLLBACK") && second != QLatin1String("TO")) {
        st.kind = Kind::Rollback;
    } else if ((first == QLatin1String("CREATE") && second != QLatin1String("TEMPORARY"))
               || first == QLatin1String("ALTER") || first == QLatin1String("DROP")
               || first == QLatin1String("RENAME") || first == QLatin1String("TRUNCATE")
               || first == QLatin1String("LOCK")) {
        st.kind = Kind::ImplicitCommit;
        st.changesDatabase = first == QLatin1String("DROP")
                             && (second == QLatin1String("DATABASE")
                                 || second == QLatin1String("SCHEMA"));
    }
    return st;
}

// The client's and the server's codes for a connection that is gone.
bool isLostConnection(int code)
{
    switch (code) {
    case 2006: // server has gone away: the statement could not be sent
    case 2013: // lost connection during the statement
    case 2055: // lost connection, with the system's reason
    case 1927: // the connection was killed
    case 1053: // the server is shutting down
        return true;
    default:
        return false;
    }
}

const int kNotSent = 2006;

QString transactionLostText()
{
    return QStringLiteral("The connection to the database server was lost in the middle of a "
                          "transaction; the server has rolled the transaction back, so nothing "
                          "of it was stored.");
}

}  // namespace

void Connection::dropLostConnection()
{
    // Nothing more is said to a server that may not be listening: closing the connection sends
    // the client's goodbye, which could otherwise wait for room on the socket.
    watch_->cut();
    closeHandle();
    lost_ = true;
    inTransaction_ = false;
}

void Connection::reconnect(const DbError& cause)
{
    try {
        connect(database_);
    } catch (const DbError& e) {
        dropLostConnection();
        throw DbError(cause.message()
                          + QStringLiteral("\nThe connection to the database server could not "
                                           "be made again: ")
                          + e.message(),
                      cause.code(), cause.statement());
    }
}

void Connection::giveUp(int kind, const DbError& cause)
{
    const Kind k = static_cast<Kind>(kind);
    const bool wasInTransaction = inTransaction_;
    dropLostConnection();
    givenUp_ = true;
    if (wasInTransaction && k != Kind::Rollback && k != Kind::Commit)
        transactionLost_ = true;
    QString text = QStringLiteral("The database server did not answer within %1 seconds, so the "
                                  "statement was given up and the connection closed (the server "
                                  "may be stopped, frozen or overloaded).")
                       .arg(server_.timeout);
    if (wasInTransaction && k == Kind::Commit)
        text += QStringLiteral(" The transaction may or may not have been stored: the server may "
                               "have committed it before it stopped answering.");
    else if (wasInTransaction)
        text += QStringLiteral(" The transaction was rolled back, so nothing of it was stored.");
    else if (k != Kind::Read)
        text += QStringLiteral(" The server may still carry the statement out.");
    throw DbError(text, cause.code(), cause.statement());
}

void Connection::noteSuccess(int kind)
{
    switch (static_cast<Kind>(kind)) {
    case Kind::Begin:
        inTransaction_ = true;
        break;
    case Kind::Commit:
    case Kind::Rollback:
    case Kind::ImplicitCommit:
        inTransaction_ = false;
        break;
    default:
        break;
    }
}

std::unique_ptr<QSqlQuery> Connection::execute(const QString& sql, bool forwardOnly)
{
    const Statement st = classify(sql);
    // A transaction whose connection was lost is undone already: the server rolls back what a
    // lost connection left open. Its ROLLBACK needs no server, so a frozen one cannot hold the
    // caller a second time.
    if (st.kind == Kind::Rollback && (transactionLost_ || (!isOpen() && lost_))) {
        transactionLost_ = false;
        inTransaction_ = false;
        return std::make_unique<QSqlQuery>(qdb());
    }
    if (transactionLost_) {
        // The caller has not yet heard that its transaction is gone, or has not ended it.
        if (st.kind == Kind::Commit) {
            transactionLost_ = false;
            throw DbError(transactionLostText(), kNotSent, sql);
        }
        if (st.kind != Kind::Rollback && st.kind != Kind::Begin)
            throw DbError(transactionLostText()
                              + QStringLiteral(" The statement was not run."),
                          kNotSent, sql);
        transactionLost_ = false;
    }
    if (!isOpen()) {
        if (!lost_)
            throw DbError(QStringLiteral("Not connected to the database server."), 0, sql);
        reconnect(DbError(QStringLiteral("The connection to the database server was lost."),
                          kNotSent, sql));
    }

    bool outOfTime = false;  // the watch ended the statement
    auto runOnce = [&](DbError* failure) -> std::unique_ptr<QSqlQuery> {
        Watched watched(watch_.get(), server_.timeout);
        auto q = std::make_unique<QSqlQuery>(qdb());
        q->setForwardOnly(forwardOnly);
        const bool ok = q->exec(sql);
        QString current;
        if (ok && st.changesDatabase) {
            QSqlQuery now(qdb());
            if (now.exec(QStringLiteral("SELECT DATABASE()")) && now.next())
                current = now.value(0).toString();
            else
                current = database_;
        }
        if (watched.end()) {
            // Whatever the driver made of the socket shut under it, the statement is given up.
            outOfTime = true;
            *failure = ok ? DbError(QStringLiteral("Lost connection to server during query"),
                                    2013, sql)
                          : errorFrom(q->lastError(), sql);
            return nullptr;
        }
        if (!ok) {
            *failure = errorFrom(q->lastError(), sql);
            return nullptr;
        }
        if (answerLost && answerLost(sql)) {
            q.reset();
            closeHandle();
            *failure = DbError(QStringLiteral("Lost connection to server during query"), 2013, sql);
            return nullptr;
        }
        noteSuccess(static_cast<int>(st.kind));
        if (st.changesDatabase)
            database_ = current;
        return q;
    };

    QElapsedTimer clock;
    clock.start();
    DbError error(QString{});
    if (auto q = runOnce(&error))
        return q;
    // The driver's own timeout ends a wait with a lost connection.
    if (outOfTime
        || (server_.timeout > 0 && isLostConnection(error.code())
            && clock.elapsed() >= qint64(server_.timeout) * 900))
        giveUp(static_cast<int>(st.kind), error);
    if (!isLostConnection(error.code()))
        throw error;

    const bool wasInTransaction = inTransaction_;
    dropLostConnection();
    if (wasInTransaction && st.kind != Kind::Rollback && st.kind != Kind::Commit)
        transactionLost_ = true;

    reconnect(error);
    if (wasInTransaction && st.kind != Kind::Rollback) {
        if (st.kind == Kind::Commit && error.code() != kNotSent)
            throw DbError(QStringLiteral("The connection to the database server was lost while "
                                         "the transaction was being committed; it may or may "
                                         "not have been stored. The server said: ")
                              + error.message(),
                          error.code(), sql);
        throw DbError(transactionLostText() + QStringLiteral(" The server said: ")
                          + error.message(),
                      error.code(), sql);
    }
    const bool repeat = st.kind == Kind::Read || st.kind == Kind::Session
                        || st.kind == Kind::Begin || st.kind == Kind::Rollback
                        || error.code() == kNotSent;
    if (!repeat)
        throw DbError(QStringLiteral("The connection to the database server was lost while the "
                                     "statement ran. The connection has been made again, but "
                                     "the statement was not repeated, since the server may "
                                     "have carried it out already. The server said: ")
                          + error.message(),
                      error.code(), sql);
    DbError again(QString{});
    clock.restart();
    if (auto q = runOnce(&again))
        return q;
    if (outOfTime
        || (server_.timeout > 0 && isLostConnection(again.code())
            && clock.elapsed() >= qint64(server_.timeout) * 900))
        giveUp(static_cast<int>(st.kind), again);
    if (isLostConnection(again.code()))
        dropLostConnection();
    throw again;
}

QSqlQuery Connection::run(const QString& sql)
{
    return std::move(*execute(sql, true));
}

void Connection::exec(const QString& sql)
{
    execute(sql, true);
}

QVariant Connection::scalar(const QString& sql)
{
    auto q = execute(sql, true);
    if (!q->next())
        return {};
    return q->value(0);
}

qint64 Connection::lastInsertId()
{
    return scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toLongLong();
}

// ---------------------------------------------------------------- Value

QString Value::asString() const
{
    if (isNull())
        return {};
    switch (v_.typeId()) {
    case QMetaType::QDate:
        return v_.toDate().toString(QStringLiteral("yyyy-M-d"));
    case QMetaType::QDateTime:
        return v_.toDateTime().toString(QStringLiteral("yyyy-M-d hh:mm:ss"));
    case QMetaType::QTime:
        return v_.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
        return formatReal(v_.toDouble());
    case QMetaType::Float:
        return formatReal(v_.toFloat());
    default:
        return v_.toString();
    }
}

int Value::asInteger() const
{
    return static_cast<int>(asInt64());
}

qint64 Value::asInt64() const
{
    if (isNull())
        return 0;
    if (v_.typeId() == QMetaType::Double || v_.typeId() == QMetaType::Float)
        return static_cast<qint64>(v_.toDouble());
    bool ok = false;
    qint64 r = v_.toLongLong(&ok);
    if (ok)
        return r;
    const double d = parseReal(v_.toString(), &ok);
    if (ok)
        return static_cast<qint64>(d);
    throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(v_.toString()));
}

double Value::asFloat() const
{
    if (isNull())
        return 0.0;
    if (v_.typeId() == QMetaType::QString || v_.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = parseReal(v_.toString(), &ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid floating point value")
                              .arg(v_.toString()));
        return d;
    }
    return v_.toDouble();
}

QDate Value::asDate() const
{
    if (isNull())
        return {};
    if (v_.typeId() == QMetaType::QDate)
        return v_.toDate();
    if (v_.typeId() == QMetaType::QDateTime)
        return v_.toDateTime().date();
    return parseDateText(v_.toString());
}

QDateTime Value::asDateTime() const
{
    if (isNull())
        return {};
    if (v_.typeId() == QMetaType::QDateTime)
        return v_.toDateTime();
    if (v_.typeId() == QMetaType::QDate)
        return QDateTime(v_.toDate(), QTime(0, 0));
    return QDateTime::fromString(v_.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---------------------------------------------------------------- RowSet

void RowSet::nextGeneration()
{
    static QAtomicInteger<quint64> counter;
    generation_ = counter.fetchAndAddRelaxed(1) + 1;
}

std::vector<QVector<QVariant>> RowSet::rowsAt(int from, int count) const
{
    std::vector<QVector<QVariant>> rows;
    if (!active_ || !q_ || from < 0 || count <= 0 || from >= count_)
        return rows;
    const int end = std::min(count_, from + count);
    const int columns = record_.count();
    rows.reserve(static_cast<size_t>(end - from));
    for (int r = from; r < end; ++r) {
        if (const auto it = reread_.find(r); it != reread_.end()) {
            rows.push_back(it->second);
            continue;
        }
        if (!q_->seek(r))
            break;
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c)
            row[c] = q_->value(c);
        rows.push_back(std::move(row));
    }
    // Back to the current row, so a row being edited keeps its values.
    q_->seek(pos_);
    return rows;
}

void RowSet::close()
{
    nextGeneration();
    reread_.clear();
    q_.reset();
    record_ = QSqlRecord();
    active_ = false;
    count_ = 0;
    pos_ = 0;
    eof_ = bof_ = true;
}

void RowSet::run(const QString& sql)
{
    close();
    auto q = conn_->execute(sql, false);
    record_ = q->record();
    count_ = q->isSelect() ? std::max(0, q->size()) : 0;
    if (q->isSelect() && q->size() < 0) {
        // The driver could not tell the size: count by walking.
        int n = 0;
        while (q->next())
            ++n;
        count_ = n;
    }
    q_ = std::move(q);
    active_ = true;
    nextGeneration();
    first();
}

QVariant RowSet::currentValue(int i) const
{
    if (const auto it = reread_.find(pos_); it != reread_.end() && i >= 0 && i < it->second.size())
        return it->second[i];
    return q_->value(i);
}

void RowSet::requireActive() const
{
    if (!active_)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void RowSet::position()
{
    if (count_ > 0)
        q_->seek(pos_);
}

void RowSet::setRecNo(int n)
{
    requireActive();
    if (count_ == 0)
        return;
    pos_ = std::clamp(n - 1, 0, count_ - 1);
    eof_ = bof_ = false;
    position();
}

void RowSet::first()
{
    requireActive();
    pos_ = 0;
    bof_ = true;
    eof_ = count_ == 0;
    position();
}

void RowSet::next()
{
    requireActive();
    bof_ = false;
    if (pos_ + 1 < count_) {
        ++pos_;
        position();
    } else {
        eof_ = true;
    }
}

void RowSet::prior()
{
    requireActive();
    eof_ = false;
    if (pos_ > 0) {
        --pos_;
        position();
    } else {
        bof_ = true;
    }
}

void RowSet::last()
{
    requireActive();
    pos_ = std::max(0, count_ - 1);
    eof_ = true;
    bof_ = count_ == 0;
    position();
}

int RowSet::fieldCount() const
{
    return record_.count();
}

QString RowSet::fieldName(int i) const
{
    return record_.fieldName(i);
}

QStringList RowSet::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < record_.count(); ++i)
        names << record_.fieldName(i);
    return names;
}

bool RowSet::hasField(const QString& name) const
{
    return record_.indexOf(name) >= 0;
}

int RowSet::fieldIndex(const QString& name) const
{
    requireActive();
    const int i = record_.indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

Value RowSet::field(int i) const
{
    requireActive();
    if (i < 0 || i >= record_.count())
        throw DbError(QStringLiteral("Field index %1 out of range").arg(i));
    if (count_ == 0)
        return Value();
    return Value(currentValue(i));
}

Value RowSet::fieldByName(const QString& name) const
{
    return field(fieldIndex(name));
}

// ---------------------------------------------------------------- Query, Command

void Query::open()
{
    run(sql_);
}

void Command::execute()
{
    rows_ = conn_->execute(sql_, true)->numRowsAffected();
}

// ---------------------------------------------------------------- Table

void Table::setTableName(const QString& name)
{
    if (active_)
        close();
    table_ = name;
}

QString Table::selectStatement() const
{
    QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(table_);
    if (filtered_ && !filter_.trimmed().isEmpty()) {
        requireReadOnlyCondition(*conn_, filter_,
                                 QStringLiteral("The filter of the table %1").arg(table_));
        sql += QStringLiteral(" WHERE ") + filter_;
    }
    if (!order_.trimmed().isEmpty()) {
        QStringList parts;
        for (const QString& f : order_.split(QRegularExpression(QStringLiteral("[;,]")),
                                             Qt::SkipEmptyParts)) {
            const QStringList words = f.trimmed().split(' ', Qt::SkipEmptyParts);
            QString part = quoteIdentifier(words.value(0));
            if (words.size() > 1 && words[1].compare("DESC", Qt::CaseInsensitive) == 0)
                part += QStringLiteral(" DESC");
            parts << part;
        }
        sql += QStringLiteral(" ORDER BY ") + parts.join(", ");
    }
    if (limit_ > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit_);
    return sql;
}

void Table::open()
{
    if (active_)
        return;
    run(selectStatement());
    loadKeys();
    state_ = State::Browse;
}

void Table::close()
{
    RowSet::close();
    state_ = State::Browse;
    changes_.clear();
}

void Table::refresh()
{
    const int keep = pos_;
    const bool wasActive = active_;
    if (wasActive)
        RowSet::close();
    run(selectStatement());
    if (keys_.isEmpty())
        loadKeys();
    if (count_ > 0)
        setRecNo(std::min(keep, count_ - 1) + 1);
    state_ = State::Browse;
}

void Table::loadKeys()
{
    keys_.clear();
    keyAuto_ = false;
    QSqlQuery q = conn_->run(QStringLiteral("SHOW KEYS FROM ") + quoteIdentifier(table_)
                             + QStringLiteral(" WHERE Key_name='PRIMARY'"));
    while (q.next())
        keys_ << q.value(QStringLiteral("Column_name")).toString();
    if (keys_.size() == 1) {
        QSqlQuery c = conn_->run(QStringLiteral("SHOW COLUMNS FROM ") + quoteIdentifier(table_)
                                 + QStringLiteral(" WHERE Field=") + quoteText(keys_[0]));
        if (c.next())
            keyAuto_ = c.value(QStringLiteral("Extra")).toString().contains("auto_increment");
    }
}

void Table::edit()
{
    requireActive();
    if (count_ == 0)
        throw DbError(QStringLiteral("Cannot modify a read-only dataset: the table holds no row"));
    state_ = State::Edit;
    changes_.clear();
}

void Table::append()
{
    requireActive();
    state_ = State::Insert;
    changes_.clear();
}

QVariant Table::convertFor(int column, const QVariant& value) const
{
    if (value.isNull())
        return value;
    const int type = record_.field(column).metaType().id();
    const bool textIn = value.typeId() == QMetaType::QString;
    if (!textIn)
        return value;
    const QString text = value.toString();
    if (isNumericType(type)) {
        bool ok = false;
        if (isIntegerType(type)) {
            const qint64 n = text.trimmed().toLongLong(&ok);
            if (!ok)
                throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
            return QVariant::fromValue(n);
        }
        const double d = parseReal(text, &ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return QVariant::fromValue(d);
    }
    if (type == QMetaType::QDate) {
        const QDate d = parseDateText(text);
        if (!d.isValid())
            throw DbError(QStringLiteral("'%1' is not a valid date").arg(text));
        return QVariant::fromValue(d);
    }
    if (type == QMetaType::QDateTime) {
        QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-M-d h:m:s"));
        if (!dt.isValid()) {
            const QDate d = parseDateText(text);
            if (!d.isValid())
                throw DbError(QStringLiteral("'%1' is not a valid date and time").arg(text));
            dt = QDateTime(d, QTime(0, 0));
        }
        return QVariant::fromValue(dt);
    }
    return value;
}

void Table::setField(const QString& name, const QVariant& value)
{
    requireActive();
    if (state_ == State::Browse)
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
    const int i = fieldIndex(name);
    const QVariant v = convertFor(i, value);
    for (auto& c : changes_) {
        if (c.first == i) {
            c.second = v;
            return;
        }
    }
    changes_.emplace_back(i, v);
}

void Table::post()
{
    requireActive();
    if (state_ == State::Browse)
        return;
    const QString table = quoteIdentifier(table_);
    QString sql;
    if (state_ == State::Edit) {
        if (changes_.empty()) {
            state_ = State::Browse;
            return;
        }
        QStringList sets;
        for (const auto& c : changes_)
            sets << quoteIdentifier(record_.fieldName(c.first)) + '=' + sqlLiteral(c.second);
        QStringList where;
        if (!keys_.isEmpty()) {
            for (const QString& k : keys_)
                where << quoteIdentifier(k) + QStringLiteral("<=>")
                             + sqlLiteral(currentValue(record_.indexOf(k)));
        } else {
            for (int i = 0; i < record_.count(); ++i)
                where << quoteIdentifier(record_.fieldName(i)) + QStringLiteral("<=>")
                             + sqlLiteral(currentValue(i));
        }
        sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(',')
              + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))
              + QStringLiteral(" LIMIT 1");
        conn_->exec(sql);
        // The row as written, to find it again.
        QVector<QVariant> written(record_.count());
        for (int i = 0; i < record_.count(); ++i)
            written[i] = currentValue(i);
        for (const auto& c : changes_)
            written[c.first] = c.second;
        changes_.clear();
        state_ = State::Browse;
        // Only the posted row is read again (the server may have cut or converted a value);
        // a row that cannot be found by its values has the whole table read again.
        if (!readRowAgain(written))
            refresh();
        return;
    }
    QStringList cols, vals;
    for (const auto& c : changes_) {
        cols << quoteIdentifier(record_.fieldName(c.first));
        vals << sqlLiteral(c.second);
    }
    sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(',')
          + QStringLiteral(") VALUES (") + vals.join(',') + ')';
    conn_->exec(sql);
    const qint64 id = keyAuto_ ? conn_->lastInsertId() : 0;
    changes_.clear();
    state_ = State::Browse;
    refresh();
    // Stand on the new row.
    if (keyAuto_ && count_ > 0) {
        const int k = record_.indexOf(keys_[0]);
        for (int i = 0; i < count_; ++i) {
            q_->seek(i);
            if (q_->value(k).toLongLong() == id) {
                pos_ = i;
                eof_ = bof_ = false;
                return;
            }
        }
    }
    if (count_ > 0)
        setRecNo(count_);
}

bool Table::readRowAgain(const QVector<QVariant>& written)
{
    QStringList where;
    const QStringList columns = keys_.isEmpty() ? fieldNames() : keys_;
    for (const QString& name : columns) {
        const int i = record_.indexOf(name);
        if (i < 0)
            return false;
        where << quoteIdentifier(name) + QStringLiteral("<=>") + sqlLiteral(written[i]);
    }
    QSqlQuery q = conn_->run(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table_)
                             + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))
                             + QStringLiteral(" LIMIT 1"));
    if (!q.next() || q.record().count() != record_.count())
        return false;
    QVector<QVariant> row(record_.count());
    for (int i = 0; i < record_.count(); ++i)
        row[i] = q.value(i);
    reread_[pos_] = std::move(row);
    nextGeneration();
    return true;
}

void Table::cancel()
{
    changes_.clear();
    state_ = State::Browse;
}

void Table::deleteRow()
{
    requireActive();
    if (count_ == 0)
        return;
    QStringList where;
    if (!keys_.isEmpty()) {
        for (const QString& k : keys_)
            where << quoteIdentifier(k) + QStringLiteral("<=>")
                         + sqlLiteral(currentValue(record_.indexOf(k)));
    } else {
        for (int i = 0; i < record_.count(); ++i)
            where << quoteIdentifier(record_.fieldName(i)) + QStringLiteral("<=>")
                         + sqlLiteral(currentValue(i));
    }
    conn_->exec(QStringLiteral("DELETE FROM ") + quoteIdentifier(table_) + QStringLiteral(" WHERE ")
                + where.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1"));
    refresh();
}

}  // namespace platform::db
