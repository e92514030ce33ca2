#include "platform/sqltext.h"

#include "platform/db.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace platform::db {

namespace {

// The server's white space between tokens: ASCII only. Any other character outside quotes
// (U+00A0 as much as a letter) belongs to a name, as it does for the server.
bool isSpaceChar(QChar c)
{
    return c == ' ' || (c.unicode() >= 9 && c.unicode() <= 13);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '$' || c.unicode() >= 0x80;
}

// The end of a quoted text or name that opens at `i` with `quote`: a doubled quote stands for
// one, and in texts a backslash escapes the next character. -1 when it never closes.
qsizetype quotedEnd(const QString& s, qsizetype i, QChar quote, QString& inner)
{
    const bool backslash = quote != '`';
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        const QChar c = s[j];
        if (backslash && c == '\\' && j + 1 < s.size()) {
            inner += s[++j];
        } else if (c == quote) {
            if (j + 1 < s.size() && s[j + 1] == quote) {
                inner += quote;
                ++j;
            } else {
                return j + 1;
            }
        } else {
            inner += c;
        }
    }
    return -1;
}

QString upper(const SqlToken& t)
{
    return t.kind == SqlToken::Kind::Word ? t.text.toUpper() : QString();
}

bool isName(const SqlToken& t)
{
    return t.kind == SqlToken::Kind::Word || t.kind == SqlToken::Kind::Identifier;
}

bool isSymbol(const SqlToken& t, char c)
{
    return t.kind == SqlToken::Kind::Symbol && t.text == QLatin1Char(c);
}

DbError refused(const QString& why)
{
    return DbError(why + QStringLiteral(" Nothing was run."));
}

}  // namespace

std::vector<SqlToken> sqlTokens(const QString& s)
{
    std::vector<SqlToken> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (isSpaceChar(c)) {
            ++i;
        } else if (c == '#'
                   || (c == '-' && i + 1 < n && s[i + 1] == '-'
                       && (i + 2 >= n || s[i + 2].unicode() <= 32
                           || s[i + 2].unicode() == 127))) {
            const qsizetype end = s.indexOf('\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const bool mariadbOnly = i + 3 < n && s[i + 2] == 'M' && s[i + 3] == '!';
            if ((i + 2 < n && s[i + 2] == '!') || mariadbOnly) {
                // /*!50100 code */ and /*M!100100 code */: the server runs their code, or skips
                // it to the first "*/" without reading quotes when their version is above its
                // own, so what they hold cannot be read as the server will read it. Typed SQL
                // has no use for them.
                throw refused(QStringLiteral("Comments that the server may run (\"/*!\", "
                                             "\"/*M!\") are not accepted here."));
            } else {
                const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0)
                    throw refused(QStringLiteral("A comment (\"/*\") is never closed."));
                i = end + 2;
            }
        } else if (c == '\'' || c == '"' || c == '`') {
            QString inner;
            const qsizetype end = quotedEnd(s, i, c, inner);
            if (end < 0)
                throw refused(QStringLiteral("A quote (%1) is never closed.").arg(c));
            out.push_back({c == '`' ? SqlToken::Kind::Identifier : SqlToken::Kind::Text, inner, i});
            i = end;
        } else if (c == ';') {
            out.push_back({SqlToken::Kind::Separator, QStringLiteral(";"), i});
            ++i;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(s[i]))
                ++i;
            out.push_back({SqlToken::Kind::Word, s.mid(start, i - start), start});
        } else {
            out.push_back({SqlToken::Kind::Symbol, QString(c), i});
            ++i;
        }
    }
    return out;
}

int sqlStatementCount(const QString& sql)
{
    int count = 0;
    bool code = false;
    for (const SqlToken& t : sqlTokens(sql)) {
        if (t.kind == SqlToken::Kind::Separator) {
            count += code ? 1 : 0;
            code = false;
        } else {
            code = true;
        }
    }
    return count + (code ? 1 : 0);
}

void requireTypedLength(const QString& text, const QString& what)
{
    if (text.size() <= kLongestTypedText)
        return;
    throw refused(QStringLiteral("%1 is too long: it holds %2 characters, and a typed condition "
                                 "or query may hold at most %3. Shorten it.")
                      .arg(what)
                      .arg(text.size())
                      .arg(kLongestTypedText));
}

void requireOneCondition(const QString& condition, const QString& what)
{
    requireTypedLength(condition, what);
    for (const SqlToken& t : sqlTokens(condition))
        if (t.kind == SqlToken::Kind::Separator)
            throw refused(QStringLiteral("%1 holds a \";\", which would end the statement and "
                                         "start another. Type one condition, without \";\".")
                              .arg(what));
}

namespace {

// A name as the server reads it without doubt: outside backquotes, the letters A to Z, digits,
// "_" and "$"; between backquotes, any ASCII character. The server compares names after folding
// them (with lower_case_table_names, "bİrdlab" is the database "birdlab", and the Kelvin sign is
// a "k"), which no comparison here could follow for every character and every server; a
// name of other characters is refused rather than read as a name of this database.
bool isPlainName(const SqlToken& t)
{
    return std::all_of(t.text.begin(), t.text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The sequence engine's tables: "seq_1_to_100", "seq_1_to_100_step_5", in any letter case, which
// the server makes up in every database on the first read (it reads their numbers as C's
// "%llu" does, blanks and a sign before them allowed).
bool isSequenceTable(const QString& name)
{
    static const QRegularExpression sequence(
        QStringLiteral("^seq_[\\s+-]*\\d+_to_[\\s+-]*\\d+(?:_step_[\\s+-]*\\d+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return sequence.match(name).hasMatch();
}

// Refuses, among the first `count` tokens, what only a plain read of `database` may hold: INTO,
// locking reads, PROCEDURE, sequences, variables, functions that wait, take locks, read files or
// move sequences, names qualified by another database, the sequence engine's tables and names
// that are not plain. `what` names a condition ("The condition"); empty, the tokens are a
// free-style query.
void refuseBeyondReading(const std::vector<SqlToken>& tokens, std::size_t count,
                         const QString& database, const QStringList& otherDatabases,
                         const QString& what)
{
    const bool query = what.isEmpty();
    QSet<QString> others;
    for (const QString& name : otherDatabases)
        if (name.compare(database, Qt::CaseInsensitive) != 0)
            others.insert(name.toLower());
    // Functions that wait, take locks, read files or move sequences.
    static const QSet<QString> actions = {
        QStringLiteral("GET_LOCK"),         QStringLiteral("RELEASE_LOCK"),
        QStringLiteral("RELEASE_ALL_LOCKS"), QStringLiteral("IS_FREE_LOCK"),
        QStringLiteral("IS_USED_LOCK"),     QStringLiteral("SLEEP"),
        QStringLiteral("BENCHMARK"),        QStringLiteral("LOAD_FILE"),
        QStringLiteral("MASTER_POS_WAIT"),  QStringLiteral("MASTER_GTID_WAIT"),
        QStringLiteral("NEXTVAL"),          QStringLiteral("SETVAL"),
        QStringLiteral("LASTVAL"),          QStringLiteral("SOURCE_POS_WAIT"),
        QStringLiteral("WAIT_FOR_EXECUTED_GTID_SET"),
        QStringLiteral("WAIT_UNTIL_SQL_THREAD_AFTER_GTIDS"),
    };
    const QString plain = query ? QStringLiteral("only a plain SELECT is run here.")
                                : QStringLiteral("a condition only compares values of the rows.");
    const QString who = query ? QStringLiteral("The query") : what;
    for (std::size_t k = 0; k < count; ++k) {
        const SqlToken& t = tokens[k];
        if (isName(t) && !isPlainName(t))
            throw refused(QStringLiteral("%1 holds the name \"%2\", written with other "
                                         "characters than the letters A to Z, digits, \"_\" "
                                         "and \"$\": the server may take such a name for "
                                         "another one (\"İ\" for \"i\"), so only plain "
                                         "names are read here. A text between quotes may "
                                         "hold any character.")
                              .arg(who, t.text));
        if (isName(t) && isSequenceTable(t.text))
            throw refused(QStringLiteral("%1 reads \"%2\", a table of numbers that the "
                                         "server makes up in every database; only the tables "
                                         "of the database \"%3\" are read here.")
                              .arg(who, t.text, database));
        const QString word = upper(t);
        if (word == QLatin1String("INTO"))
            throw refused(query ? QStringLiteral("A SELECT … INTO writes a file or variables; "
                                                 "only a SELECT that hands its rows to the "
                                                 "window is run here.")
                                : QStringLiteral("%1 holds INTO, which writes a file or "
                                                 "variables; %2")
                                      .arg(what, plain));
        if (word == QLatin1String("LOCK") || word == QLatin1String("PROCEDURE")
            || (word == QLatin1String("FOR") && k + 1 < count
                && (upper(tokens[k + 1]) == QLatin1String("UPDATE")
                    || upper(tokens[k + 1]) == QLatin1String("SHARE")))
            || (word == QLatin1String("NEXT") && k + 1 < count
                && upper(tokens[k + 1]) == QLatin1String("VALUE")))
            throw refused(QStringLiteral("%1 takes locks or changes the server's state "
                                         "(\"%2\"); %3")
                              .arg(who, t.text, plain));
        if (isSymbol(t, '@'))
            throw refused(QStringLiteral("%1 reads or sets variables (\"@\"); only the "
                                         "tables of the database are read here.")
                              .arg(who));
        if (isName(t) && k + 1 < count && isSymbol(tokens[k + 1], '(')
            && actions.contains(t.text.toUpper()))
            throw refused(QStringLiteral("%1 calls %2, which acts on the server or its "
                                         "files; %3")
                              .arg(who, t.text.toUpper(), plain));
        // A qualified name: database.table[.column] or table.column.
        if (isName(t) && k + 2 < count && isSymbol(tokens[k + 1], '.')
            && (isName(tokens[k + 2]) || isSymbol(tokens[k + 2], '*'))
            && !(k > 0 && isSymbol(tokens[k - 1], '.'))) {
            const bool threeParts = k + 4 < count && isSymbol(tokens[k + 3], '.')
                                    && (isName(tokens[k + 4]) || isSymbol(tokens[k + 4], '*'));
            const bool sameDatabase = t.text.compare(database, Qt::CaseInsensitive) == 0;
            if (!sameDatabase && (threeParts || others.contains(t.text.toLower())))
                throw refused(QStringLiteral("%1 names the database \"%2\"; only the "
                                             "tables of the database \"%3\" are read here.")
                                  .arg(who, t.text, database));
        }
    }
}

}  // namespace

QString requireReadOnlySelect(const QString& sql, const QString& database,
                              const QStringList& otherDatabases)
{
    requireTypedLength(sql, QStringLiteral("The query"));
    const std::vector<SqlToken> tokens = sqlTokens(sql);
    // One statement; a ";" may close it.
    qsizetype end = sql.size();
    std::size_t count = tokens.size();
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != SqlToken::Kind::Separator)
            continue;
        if (k + 1 < tokens.size())
            throw refused(QStringLiteral("The query holds more than one statement. Type one "
                                         "SELECT statement."));
        end = tokens[k].pos;
        count = k;
    }
    if (count == 0)
        throw refused(QStringLiteral("The query is empty. Type one SELECT statement."));
    if (upper(tokens[0]) != QLatin1String("SELECT"))
        throw refused(QStringLiteral("Only a SELECT statement is run here; this one begins "
                                     "with \"%1\".")
                          .arg(tokens[0].text));
    refuseBeyondReading(tokens, count, database, otherDatabases, QString());
    return sql.left(end);
}

void requireReadOnlyCondition(const QString& condition, const QString& what,
                              const QString& database, const QStringList& otherDatabases)
{
    requireOneCondition(condition, what);
    const std::vector<SqlToken> tokens = sqlTokens(condition);
    refuseBeyondReading(tokens, tokens.size(), database, otherDatabases, what);
}

QStringList serverDatabases(Connection& connection)
{
    QStringList names;
    QSqlQuery q = connection.run(QStringLiteral("SHOW DATABASES"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void requireReadOnlyCondition(Connection& connection, const QString& condition,
                              const QString& what)
{
    // The text is read before the server is asked anything, so a condition that is refused
    // for its own sake costs no round trip.
    requireOneCondition(condition, what);
    requireReadOnlyCondition(condition, what, connection.database(),
                             serverDatabases(connection));
}

namespace {

// The server's answer to a statement it stopped at its max_statement_time.
constexpr int kStatementTimeExceeded = 1969;

}  // namespace

int typedStatementSeconds(const ServerParams& server)
{
    int seconds = std::max(0, server.conditionTimeout);
    if (server.timeout > 0) {
        // The connection gives a statement up at its timeout and closes; stopped a second
        // before by the server, the statement fails alone and the connection goes on.
        const int below = std::max(1, server.timeout - 1);
        if (seconds == 0 || seconds > below)
            seconds = below;
    }
    return seconds;
}

QString withTypedStatementTime(const Connection& connection, const QString& statement)
{
    const int seconds = typedStatementSeconds(connection.server());
    if (seconds <= 0)
        return statement;
    return QStringLiteral("SET STATEMENT max_statement_time=%1 FOR ").arg(seconds) + statement;
}

bool tookTooLong(const DbError& failure)
{
    return failure.code() == kStatementTimeExceeded;
}

DbError typedStatementFailure(const Connection& connection, const DbError& failure,
                              const QString& what)
{
    if (!tookTooLong(failure))
        return failure;
    const ServerParams server = connection.server();
    const int seconds = typedStatementSeconds(server);
    // Without a time of its own, the statement ran into the server's own limit.
    const QString after = seconds == 1  ? QStringLiteral("after 1 second")
                          : seconds > 0 ? QStringLiteral("after %1 seconds").arg(seconds)
                                        : QStringLiteral("at its max_statement_time");
    // The setting in force, by name, where the user can change it.
    const bool ownTime = seconds == 0 || seconds == server.conditionTimeout;
    QString allowed;
    if (seconds == 0)
        allowed = QStringLiteral("the server's own; the key condition_timeout of server.ini in "
                                 "the data root or VIRELLE_DB_CONDITION_TIMEOUT sets one of the "
                                 "program's");
    else if (ownTime)
        allowed = server.conditionTimeoutSetBy.isEmpty()
                      ? QStringLiteral("the program's default; the key condition_timeout of "
                                       "server.ini in the data root or "
                                       "VIRELLE_DB_CONDITION_TIMEOUT sets another")
                      : QStringLiteral("set by ") + server.conditionTimeoutSetBy;
    else
        allowed = server.timeoutSetBy.isEmpty()
                      ? QStringLiteral("a second below the default statement timeout")
                      : QStringLiteral("a second below the statement timeout set by ")
                            + server.timeoutSetBy;
    return DbError(QStringLiteral("%1 took too long: the database server stopped it %2, and "
                                  "nothing was selected. (The time allowed is %3.)")
                       .arg(what, after, allowed),
                   failure.code(), failure.statement());
}

}  // namespace platform::db
