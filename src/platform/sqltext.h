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

// A condition typed for a WHERE clause is one expression: a ";" outside quotes and comments
// would end the statement and start another. Throws DbError with a message naming `what`
// (for example "The condition") when the text holds one.
void requireOneCondition(const QString& condition, const QString& what);

// A free-style query that may only read the tables of `database`: one SELECT (comments before
// it allowed, one ";" after it allowed) without INTO, locks, variables, functions that act on
// the server or the files, and without names of another database (`otherDatabases`, compared
// without regard to letter case). Throws DbError saying what was refused; returns the
// statement without its closing ";".
QString requireReadOnlySelect(const QString& sql, const QString& database,
                              const QStringList& otherDatabases);

// A condition typed for a WHERE clause (a window's condition or filter, a stored filter) is an
// expression over the rows it selects: one expression (requireOneCondition), held to what a
// free-style query may do (no INTO, no locks, no variables, no functions that wait, take locks
// or act on files, no names of another database than `database`). Throws DbError whose message
// begins with `what`.
void requireReadOnlyCondition(const QString& condition, const QString& what,
                              const QString& database, const QStringList& otherDatabases);
// The same, against the connection's current database and the databases of its server.
void requireReadOnlyCondition(Connection& connection, const QString& condition,
                              const QString& what);

// The databases of the connection's server (SHOW DATABASES).
QStringList serverDatabases(Connection& connection);

}  // namespace platform::db
