#pragma once
// SQL typed by the user, read as the server reads it: its tokens (comments dropped, the code
// of executable comments kept), its statements, and the checks that keep a typed condition to
// one expression and a free-style query to one SELECT that reads and changes nothing else.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform::db {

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

}  // namespace platform::db
