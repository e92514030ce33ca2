#pragma once
// SQL typed by the user, read as the server reads it: its tokens (comments dropped, executable
// comments refused), its statements, and the checks that keep a typed condition to one
// expression that only reads this database, and a free-style query to one SELECT that reads
// and changes nothing else.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform::db {

class Connection;
class DbError;
struct ServerParams;

struct SqlToken {
    enum class Kind {
        Word,       // a keyword, an unquoted name or a number
        Identifier, // a name between backticks, without them
        Text,       // a text between single or double quotes
        Symbol,     // one character of punctuation or an operator
        Separator,  // ";", the end of a statement
    };
    Kind kind;
    QString text;
    qsizetype pos = 0; // where it starts in the text
};

// The tokens of a text. Throws DbError for a quote or comment that is never closed.
std::vector<SqlToken> sqlTokens(const QString& sql);

// The number of statements of a text: the pieces between ";" that hold any code.
int sqlStatementCount(const QString& sql);

// The longest condition or query a user may type (the boxes that take them hold longer texts
// whole, so that a longer one is refused, never cut). Counted in UTF-16 units, as the boxes
// count.
constexpr int kLongestTypedText = 32767;
// Throws DbError saying that `what` (for example "The condition") is too long when the text
// holds more than kLongestTypedText.
void requireTypedLength(const QString& text, const QString& what);

// A condition typed for a WHERE clause is one expression: a ";" outside quotes and comments
// would end the statement and start another. Throws DbError with a message naming `what`
// (for example "The condition") when the text holds one, or is too long (requireTypedLength).
void requireOneCondition(const QString& condition, const QString& what);

// A free-style query that may only read the tables of `database`: one SELECT (comments before
// it allowed, one ";" after it allowed) without INTO, locks, variables, functions that act on
// the server or the files, without names of another database (`otherDatabases`, compared
// without regard to letter case), without the sequence engine's tables (seq_1_to_100), which the
// server makes up in every database, and without names outside texts written in other
// characters than the letters A to Z, digits, "_" and "$" (the server folds some of them into
// those letters when it compares names). Throws DbError saying what was refused; returns the
// statement without its closing ";".
QString requireReadOnlySelect(const QString& sql, const QString& database,
                              const QStringList& otherDatabases);

// A condition typed for a WHERE clause (a window's condition or filter, a stored filter) is an
// expression over the rows it selects: one expression (requireOneCondition), held to what a
// free-style query may do (no INTO, no locks, no variables, no functions that wait, take locks
// or act on files, no names of another database than `database`, no sequence tables, only
// plain names). Throws DbError whose message begins with `what`.
void requireReadOnlyCondition(const QString& condition, const QString& what,
                              const QString& database, const QStringList& otherDatabases);
// The same, against the connection's current database and the databases of its server.
void requireReadOnlyCondition(Connection& connection, const QString& condition,
                              const QString& what);

// The databases of the connection's server (SHOW DATABASES).
QStringList serverDatabases(Connection& connection);

// A statement that holds typed SQL runs under a time of its own, so that a condition that reads
// far too much costs the user seconds, not the statement timeout: the server stops it after
// `typedStatementSeconds` and the connection goes on.
// The seconds: the server's condition timeout, kept below its statement timeout, so the server
// stops the statement before the connection gives it up. 0: no limit.
int typedStatementSeconds(const ServerParams& server);
// The statement with that time ("SET STATEMENT max_statement_time=30 FOR " + statement).
QString withTypedStatementTime(const Connection& connection, const QString& statement);
// The failure of a statement run withTypedStatementTime: when the server stopped it for its
// time, a DbError that says `what` (for example "The condition") took too long; any other
// failure as it is.
DbError typedStatementFailure(const Connection& connection, const DbError& failure,
                              const QString& what);
// The failure is that of a statement the server stopped for its time.
bool tookTooLong(const DbError& failure);

}  // namespace platform::db
