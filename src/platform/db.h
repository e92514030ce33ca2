#pragma once
// Our data-access layer over Qt's MySQL driver: one connection, row sets read in place
// (by position and by field name), commands, and tables opened by name with filter, order and
// row limit that can be edited and appended to. Every failure is a DbError carrying the
// server's message; nothing is swallowed.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, int code = 0, const QString& statement = {});
    QString message() const { return message_; }
    int code() const { return code_; }
    QString statement() const { return statement_; }

    // Whether a box should tell of this failure now. An ordinary failure: always. The failures
    // of a connection found dead during one action all carry one reason: the first of them
    // asked says yes, every later one no, so that the action shows one box about it.
    bool tellOnce() const;
    // This failure is told together with `first` (one box for both).
    void tellWith(const DbError& first) { told_ = first.told_; }

private:
    friend class Connection;
    QString message_;
    int code_;
    QString statement_;
    std::shared_ptr<bool> told_; // shared by the failures told together; null: told alone
};

// A text a column cannot hold as it is: longer than the column, or with letters the column's
// character set cannot hold. Nothing of the row is written.
class TextRefused : public DbError {
public:
    using DbError::DbError;
};

// How long a statement may wait for the server before it is given up, in seconds: five times a
// minute's LOAD DATA of raw-feature rows on a slow disk.
constexpr int kDefaultStatementTimeout = 300;
// How long the server may run a statement that holds SQL typed by the user (a condition, a
// filter, a free-style query) before it stops it, in seconds: far above what a condition over a
// table of millions of syllables takes, far below the statement timeout.
constexpr int kDefaultConditionTimeout = 30;

// Where the server is. The program's private server listens on a socket in the data root;
// a user may point the program elsewhere with VIRELLE_DB_HOST / VIRELLE_DB_PORT /
// VIRELLE_DB_SOCKET or the keys host, port and socket of $BRX_HOME/server.ini.
// VIRELLE_DB_TIMEOUT or the key timeout set the statement timeout, VIRELLE_DB_CONDITION_TIMEOUT
// or the key condition_timeout the time of a statement that holds typed SQL.
struct ServerParams {
    QString host;   // empty: the local machine
    int port = 0;   // 0: the client's default
    QString socket; // used when host is empty or "localhost"
    // Seconds a read from or a write to the server may wait; 0: no limit.
    int timeout = kDefaultStatementTimeout;
    // Seconds the server may run a statement that holds typed SQL; 0: no limit of its own.
    int conditionTimeout = kDefaultConditionTimeout;
    // What set each of the two, in words for messages ("VIRELLE_DB_TIMEOUT", "the key timeout
    // of server.ini in the data root"); empty: the program's default.
    QString timeoutSetBy;
    QString conditionTimeoutSetBy;
};
ServerParams serverParamsFromSettings();
// The server in words, for messages: its socket, or its host and port.
QString describeServer(const ServerParams& server);

// The name of the OS user running the program. On the private server this user's account is
// authenticated by the socket's peer, so it is the default login there.
QString osUserName();

// Escapes a text for use between single quotes (backslash escapes, as the server expects).
QString escapeText(const QString& text);
// 'text', escaped.
QString quoteText(const QString& text);
// "column='text' COLLATE utf8mb4_bin": the stored text equals `text` letter for letter, with
// letter case and accents counting, whatever the column's own collation (the server's default
// one takes "Song.wav" for "song.wav" and "Müller" for "Muller"). File names are matched so.
QString sameText(const QString& column, const QString& text);
// A letter first, then letters, digits or "_".
bool isValidIdentifier(const QString& name);
// `name` for a valid identifier ("db.table" gives `db`.`table`); throws DbError otherwise.
QString quoteIdentifier(const QString& name);
// A value as an SQL literal: NULL, a number (reals through formatReal), a quoted text or date.
QString sqlLiteral(const QVariant& value);
// Date and time texts for the database, built explicitly.
QString sqlDate(const QDate& d);          // yyyy-MM-dd
QString sqlTime(const QTime& t);          // hh:mm:ss
QString sqlDateTime(const QDateTime& dt); // yyyy-MM-dd hh:mm:ss

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects (closing any earlier connection) and sets the session: utf8mb4,
    // sql_mode NO_ENGINE_SUBSTITUTION, and one statement to a text (the server runs nothing
    // after a ";"). Reads and writes wait at most server.timeout seconds.
    // Throws DbError with the server's message.
    void open(const QString& user, const QString& password, const QString& database,
              const ServerParams& server);
    void close();
    bool isOpen() const;

    // The session's current database ("" when none).
    QString database();
    // USE `name`; the name must be a valid identifier.
    void setDatabase(const QString& name);

    QString userName() const { return user_; }
    QString password() const { return password_; }
    ServerParams server() const { return server_; }

    // A transaction is open (START TRANSACTION or BEGIN ran, no COMMIT, ROLLBACK or statement
    // that ends it since).
    bool inTransaction() const { return inTransaction_; }

    // Runs one statement that returns no rows.
    void exec(const QString& sql);
    // Runs one statement and hands its rows over for a single forward walk.
    QSqlQuery run(const QString& sql);
    // Runs one statement and returns the first field of its first row (null when no row).
    QVariant scalar(const QString& sql);
    qint64 lastInsertId();

    // Runs one statement; every statement of the program goes through here. When the
    // connection turns out to be lost, it is made again once with the same login, and the
    // statement is repeated when that is safe: a read, a session statement or the start or
    // end of a transaction, or any statement outside a transaction that never reached the
    // server. Inside a transaction nothing is repeated: the server has rolled the transaction
    // back, the statement fails with a message that says so, and every later statement but
    // ROLLBACK, COMMIT or START TRANSACTION fails too until the caller ends the transaction.
    // A statement the server does not answer within the timeout is given up: the time counts
    // for the statement as a whole, however many times the client waits for the server in it
    // (the rows of a LOAD DATA LOCAL are sent, then the answer is read), and the connection is
    // closed, not made again here (the next statement connects again).
    std::unique_ptr<QSqlQuery> execute(const QString& sql, bool forwardOnly = true);

    // A connection found dead in an action frame (platform::ActionEnds: the handler of one
    // press, key or timer tick; a statement given up for its time, or the connection not made
    // again) stays dead for the rest of that frame: every later statement whose nearest frame
    // is that one fails at once with the same reason, told with the first failure
    // (DbError::tellOnce), instead of waiting for the server again. That covers the handler up
    // to and including the box that tells of it, and the rest of the handler after the box.
    // Every other frame asks the server again, once: a later press (also inside a dialog or box
    // the handler opened) and every tick of a timer. The mark ends when its frame returns, and
    // every mark ends once the connection has been made again. Where no frames are told apart
    // (another thread, a program without the application object), every statement tries again.
    bool deadInThisAction() const;
    // How many times a connection to the server was attempted, made or not.
    int connectAttempts() const { return connectAttempts_; }

    // The last statement was given up because the server did not answer in time, and the
    // connection has not been made again since. Whatever the server left undone is its own to
    // end: a lost connection holds no transaction and no lock, so nothing needs to be asked of
    // a server that has just failed to answer.
    bool givenUp() const { return givenUp_; }

    QSqlDatabase qdb() const;
    const QString& name() const { return name_; }

    // For tests only: asked after the server has carried out a statement, before its answer is
    // handed back. When it answers true, the answer is lost on its way back: the connection is
    // closed, and the statement fails as one whose connection broke while it ran (2013).
    std::function<bool(const QString& sql)> answerLost;

private:
    void connect(const QString& database);
    void reconnect(const DbError& cause);
    void dropLostConnection();
    // Closes the driver's handle, if it is open.
    void closeHandle();
    void noteSuccess(int kind);
    // Throws the failure of a statement that was given up because the server did not answer.
    [[noreturn]] void giveUp(int kind, const DbError& cause);
    // Keeps the connection dead for the rest of the current action frame, for the reason
    // `failure` (which is then told with every later failure of the frame).
    void noteDead(DbError& failure, const QString& reason);

    // Shuts the connection's socket down once a statement runs past its time.
    struct Watch;
    class Watched;
    std::unique_ptr<Watch> watch_;

    QString name_;
    QString user_, password_;
    ServerParams server_;
    QString database_;            // the session's database, given back after a reconnect
    bool lost_ = false;           // the connection was lost and not closed on purpose
    bool inTransaction_ = false;
    bool transactionLost_ = false; // lost inside a transaction that the caller has not ended
    bool givenUp_ = false;         // the server did not answer the last statement in time
    int connectAttempts_ = 0;
    // Why the connection is dead, by the action frame that found it dead (platform::ActionEnds):
    // for the rest of that frame.
    std::map<quint64, std::unique_ptr<DbError>> dead_;
    // Hears of the end of the frames the connection was found dead in.
    std::unique_ptr<QObject> frameEnd_;
    // The reason the current frame found the connection dead (null: it did not).
    const DbError* deadInFrame() const;
    void forgetDead(quint64 frame);
    void forgetAllDead();
};

// One field of the current row.
class Value {
public:
    Value() = default;
    explicit Value(QVariant v) : v_(std::move(v)) {}
    bool isNull() const { return v_.isNull() || !v_.isValid(); }
    QString asString() const;
    int asInteger() const;
    qint64 asInt64() const;
    double asFloat() const;
    bool asBool() const { return asInteger() != 0; }
    QDate asDate() const;
    QDateTime asDateTime() const;
    const QVariant& variant() const { return v_; }

private:
    QVariant v_;
};

// The rows of one statement, kept on the client and read in place.
class RowSet {
public:
    explicit RowSet(Connection& c) : conn_(&c) {}
    virtual ~RowSet() = default;

    bool active() const { return active_; }
    virtual void close();
    // Why the last reading of the rows failed, leaving the set closed ("" when the set was read,
    // or closed on purpose): a set that could not be read is never taken for an empty one.
    const QString& readFailure() const { return readFailure_; }
    // Reads the rows again after a failed reading (Table::open, Query::open); does nothing for
    // a set that is open or was closed on purpose. Throws DbError, and keeps the new reason.
    void readAgain();

    int recordCount() const { return count_; }
    int recNo() const { return count_ > 0 ? pos_ + 1 : 0; } // 1-based
    void setRecNo(int n);                                    // 1-based, clamped
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return count_ == 0; }

    int fieldCount() const;
    QString fieldName(int i) const;
    QStringList fieldNames() const;
    bool hasField(const QString& name) const;
    int fieldIndex(const QString& name) const; // throws when missing
    Value field(int i) const;
    Value fieldByName(const QString& name) const;

    Connection& connection() const { return *conn_; }

    // Changes whenever the rows are read anew or the set is closed, so views over the set
    // know when to read it again. Unique over all sets of the run.
    quint64 generation() const { return generation_; }
    // Copies `count` rows from the 0-based row `from` on (fewer at the end), in order, without
    // moving the current row.
    std::vector<QVector<QVariant>> rowsAt(int from, int count) const;

protected:
    void run(const QString& sql);
    void position();
    void requireActive() const;
    // Field i of the current row, as read or as read again after a post.
    QVariant currentValue(int i) const;

    // Reads the rows as the set's own kind does.
    virtual void reopen() = 0;

    Connection* conn_;
    std::unique_ptr<QSqlQuery> q_;
    QSqlRecord record_;
    QString readFailure_;
    bool active_ = false;
    int count_ = 0;
    int pos_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    quint64 generation_ = 0;
    // Rows read again one by one after a post, by 0-based row: they stand in for the rows of
    // the statement until the set is read anew.
    std::map<int, QVector<QVariant>> reread_;

    void nextGeneration();
};

// A statement that returns rows.
class Query : public RowSet {
public:
    using RowSet::RowSet;
    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }
    void clearSql() { sql_.clear(); }
    void open(); // runs sql(); throws DbError
    void open(const QString& sql)
    {
        setSql(sql);
        open();
    }

protected:
    void reopen() override { open(); }

private:
    QString sql_;
};

// A statement that returns no rows.
class Command {
public:
    explicit Command(Connection& c) : conn_(&c) {}
    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }
    void execute(); // throws DbError
    void execute(const QString& sql)
    {
        setSql(sql);
        execute();
    }
    int rowsAffected() const { return rows_; }
    Connection& connection() const { return *conn_; }

private:
    Connection* conn_;
    QString sql_;
    int rows_ = 0;
};

// A table by name, with an optional filter (a WHERE condition), order and row limit.
// Rows can be edited or appended and are posted at once (one UPDATE or INSERT each).
class Table : public RowSet {
public:
    enum class State { Browse, Edit, Insert };

    Table(Connection& c, const QString& tableName) : RowSet(c), table_(tableName) {}

    void setTableName(const QString& name);
    const QString& tableName() const { return table_; }
    // The filter is one condition that only reads this database (requireReadOnlyCondition): any
    // other filter is refused when the table opens.
    void setFilter(const QString& condition) { filter_ = condition; }
    const QString& filter() const { return filter_; }
    void setFiltered(bool on) { filtered_ = on; }
    bool filtered() const { return filtered_; }
    void setOrderBy(const QString& fields) { order_ = fields; }
    void setLimit(int rows) { limit_ = rows; }
    int limit() const { return limit_; }

    void open();
    void close() override;
    // Re-reads the rows from the server and stays on the same row number.
    void refresh();

    State state() const { return state_; }
    void edit();
    void append();
    // Sets a field of the row being edited or appended; a text for a number or date column
    // must convert, and a text for a char or varchar column must fit it whole (its width as the
    // table declares it), else DbError naming the limit (the row is left unchanged).
    void setField(const QString& name, const QVariant& value);
    // Writes the row. The session lets the server cut an over-long text without a word, so the
    // widths of the text columns are read from the server again at the write: a column narrowed
    // since the table was opened (a restore of an older table, an ALTER by another program)
    // refuses a text that no longer fits, naming its limit, and nothing is written. The server
    // also stores a letter its column's character set cannot hold as "?": a text with such
    // letters is refused (TextRefused, naming the column's character set and the letters), as
    // the server judges them (one query for a text that is not ASCII, written into a column of
    // a character set that does not hold every letter).
    void post();
    // What a post writes.
    struct RowWrite {
        QString statement; // one UPDATE or INSERT
        int row = 0;       // the row's position in the component (recNo); 0: a new row
        std::vector<std::pair<QString, QVariant>> values; // the fields written, in order
    };
    // Runs a post's statement in place of the plain run: it may bound how long the statement
    // waits for other programs' locks and turn a wait that ran out into an error of its own.
    // None: the statement runs as it is.
    using RowWriter = std::function<void(Table& table, const RowWrite& write)>;
    void setRowWriter(RowWriter writer) { writer_ = std::move(writer); }
    // Asked when a text is longer than its column as the server holds it: may widen the column
    // (answers true when it did, and the widths are read again) or refuse the text with a
    // DbError of its own. Numbers and dates are never asked about.
    using TextWidener =
        std::function<bool(Table& table, const QString& field, const QString& text)>;
    void setTextWidener(TextWidener widener) { widener_ = std::move(widener); }
    // Bounds how long the reads of the rows (open, refresh) wait for other programs' locks:
    // `prefix` is put before the SELECT ("SET STATEMENT ... FOR "), and `failed` hears of a read
    // the server refused, and may throw an error of its own in its place. None: reads wait as
    // the session does.
    struct ReadGuard {
        std::function<QString(Table& table)> prefix;
        std::function<void(Table& table, const DbError& e)> failed;
    };
    void setReadGuard(ReadGuard guard) { readGuard_ = std::move(guard); }
    void cancel();
    void deleteRow();

    QString selectStatement() const;
    // Some fields of every row the filter selects, in no order and without the row limit, under
    // the time the server allows a typed condition (a scan of a long table may take long).
    QString scanStatement(const QStringList& fields) const;

protected:
    void reopen() override { open(); }

private:
    // " WHERE (filter)" when the filter is in force, "" otherwise; a refused filter throws.
    QString whereClause() const;
    // Reads the rows of selectStatement(); a filter the server stopped for its time says so.
    void runSelect();
    void loadKeys();
    // Reads the width and the character set of each char and varchar column from the server.
    void loadTextWidths();
    // Refuses a text longer than its field's column (after the widener had its chance); the
    // widths are read again before a refusal, so a column widened since is seen.
    void requireTextFits(const QString& field, const QString& text);
    // Refuses a text with letters its field's character set cannot hold, as the server judges.
    void requireLettersHeld(const QString& field, const QString& text);
    // Runs the statement of a post (through the row writer, when there is one).
    void write(const QString& statement);
    QVariant convertFor(int column, const QVariant& value) const;
    // The condition that finds the current row as it was read: its key's values, or all its
    // fields' values when the table has no primary key (NULL-safe comparisons).
    QString currentRowCondition() const;
    // After an UPDATE: reads the current row again by its key (or, without one, by all its
    // fields) with the values written, and keeps it for the current row. False when the row
    // cannot be found that way.
    bool readRowAgain(const QVector<QVariant>& written);

    QString table_;
    QString filter_;
    bool filtered_ = true;
    QString order_;
    int limit_ = 0;
    State state_ = State::Browse;
    QStringList keys_;
    bool keyAuto_ = false;
    // The characters each char or varchar column holds, and its character set, by lower-case
    // column name.
    QHash<QString, int> textWidths_;
    QHash<QString, QString> textCharsets_;
    TextWidener widener_;
    RowWriter writer_;
    ReadGuard readGuard_;
    std::vector<std::pair<int, QVariant>> changes_;
};

// Letters a column can hold. The session keeps a non-strict sql_mode, in which the server stores
// a letter that its column's character set cannot hold as "?" without a word; every path that
// writes a text (the table component, the filer's rows, the notebook's comments, a restore)
// checks it here first and refuses it with these words.
//
// The character set of each column of a table that holds text, by lower-case column name (the
// first word of the column's collation). `table` is written as in SQL (a quoted identifier).
QHash<QString, QString> columnCharsets(Connection& c, const QString& table);
// The letters of `text` that a column of the character set `charset` cannot hold, as the server
// judges them: each letter converted into the set and back must come back as it was. ASCII, and
// any text for a set that holds every letter (utf8mb4, utf16, utf16le, utf32), cost no query.
QStringList lettersNotHeld(Connection& c, const QString& charset, const QString& text);
// 'The <what> "<text>" has letters that its column's character set <set> cannot hold: <letters>.'
// or "" when the set holds every letter of the text.
QString lettersProblem(Connection& c, const QString& what, const QString& text,
                       const QString& charset);
// A CREATE TABLE statement for the table `table` ("db.table" or a table of the connection's
// database) that holds every letter: " DEFAULT CHARSET=utf8mb4" is added when the database's
// default character set is another (a lab's server of latin1 default, a database an older
// backup made). In a database whose default is utf8mb4 the statement is returned as written, so
// such a table, and its backup, are what they were.
QString everyLetterTable(Connection& c, const QString& table, const QString& statement);
// " CHARACTER SET utf8mb4" for a CREATE DATABASE on a server whose default character set is
// another; "" on a server of utf8mb4 default.
QString everyLetterDatabase(Connection& c);
// A text to be written into a column, and what a refusal calls it ("file name").
struct ColumnText {
    QString column;
    QString what;
    QString text;
};
// The first text that its column of `table` cannot hold, told as above; "" when every one is
// held. The columns' sets are read from the server only when a text has a letter outside ASCII.
QString lettersProblem(Connection& c, const QString& table, const std::vector<ColumnText>& texts);


}  // namespace platform::db
