#include "platform/db.h"
#include "platform/db_watch.h"

#include "platform/action.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <fcntl.h>
#include <mysql.h>

namespace platform::db {

namespace {

// Seconds a connection attempt may wait for a server that does not answer, at most.
constexpr int kLongestConnectWait = 10;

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

}  // namespace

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
    forgetAllDead();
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
    // A server that takes the connection but does not answer (stopped, frozen) holds the
    // attempt for the connect timeout: never longer than a statement may wait.
    const int connectTimeout =
        server_.timeout > 0 ? std::min(server_.timeout, kLongestConnectWait) : kLongestConnectWait;
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(connectTimeout);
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
    ++connectAttempts_;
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
    if (mysql) {
        // The client library opens the socket inheritable; a program we start must never hold
        // it (the server would keep this session, its transaction and its locks, for as long
        // as that program runs after ours ended). Programs are started with every descriptor
        // marked so in the child as well, for a socket opened while one was being started.
        const int socket = static_cast<int>(mysql_get_socket(mysql));
        if (socket >= 0) {
            const int flags = ::fcntl(socket, F_GETFD);
            if (flags >= 0)
                ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
        }
        watch_->take(socket);
    }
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
    // The server answers again: no frame's mark holds any longer.
    forgetAllDead();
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
    // "SET STATEMENT max_statement_time=30 FOR SELECT ...": the statement after FOR, run with
    // those settings, is what the server carries out.
    static const QRegularExpression settings(
        QStringLiteral("^\\s*SET\\s+STATEMENT\\s+(?:\\w+\\s*=\\s*[\\w.]+\\s*,\\s*)*"
                       "\\w+\\s*=\\s*[\\w.]+\\s+FOR\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto s = settings.match(sql); s.hasMatch())
        return classify(sql.mid(s.capturedEnd()));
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
        const QString again =
            QStringLiteral("The connection to the database server could not be made again: ")
            + e.message();
        DbError failure(cause.message() + QLatin1Char('\n') + again, cause.code(),
                        cause.statement());
        noteDead(failure, again);
        throw failure;
    }
}

void Connection::noteDead(DbError& failure, const QString& reason)
{
    platform::ActionEnds* ends = platform::ActionEnds::ofApplication();
    if (!ends || !ends->inAction())
        return;
    const quint64 frame = ends->currentFrame();
    if (dead_.count(frame))
        return;
    failure.told_ = std::make_shared<bool>(false);
    auto mark = std::make_unique<DbError>(reason, failure.code());
    mark->told_ = failure.told_;
    if (dead_.empty()) {
        if (!frameEnd_)
            frameEnd_ = std::make_unique<QObject>();
        QObject::connect(ends, &platform::ActionEnds::frameEnded, frameEnd_.get(),
                         [this](quint64 ended) { forgetDead(ended); });
    }
    dead_[frame] = std::move(mark);
}

const DbError* Connection::deadInFrame() const
{
    if (dead_.empty())
        return nullptr;
    platform::ActionEnds* ends = platform::ActionEnds::ofApplication();
    if (!ends || !ends->inAction())
        return nullptr;
    const auto it = dead_.find(ends->currentFrame());
    return it == dead_.end() ? nullptr : it->second.get();
}

bool Connection::deadInThisAction() const
{
    return deadInFrame() != nullptr;
}

void Connection::forgetDead(quint64 frame)
{
    dead_.erase(frame);
    if (dead_.empty())
        forgetAllDead();
}

void Connection::forgetAllDead()
{
    dead_.clear();
    // Nothing more to hear of until a frame finds the connection dead again (disconnecting
    // inside one of its own connections is allowed).
    if (platform::ActionEnds* ends = platform::ActionEnds::ofApplication(); ends && frameEnd_)
        QObject::disconnect(ends, nullptr, frameEnd_.get(), nullptr);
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
    DbError failure(text, cause.code(), cause.statement());
    noteDead(failure, QStringLiteral("The database server did not answer within %1 seconds, so "
                                     "the connection was closed (the server may be stopped, "
                                     "frozen or overloaded). Nothing more is asked of it until "
                                     "this action has ended.")
                          .arg(server_.timeout));
    throw failure;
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
    if (const DbError* dead = deadInFrame()) {
        // Found dead earlier in this frame: not asked again until the frame has returned.
        DbError failure(dead->message(), dead->code(), sql);
        failure.tellWith(*dead);
        throw failure;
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

}  // namespace platform::db
