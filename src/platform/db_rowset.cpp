/*
 * Turns Qt SQL results into a record set with a cursor, and builds a table editor on it that
 * writes its own SELECT, UPDATE, INSERT and DELETE statements for the server's SQL dialect
 * (backtick names, SHOW statements, utf8mb4). Value reads one QVariant as text, integer, real or
 * date. RowSet runs a statement, counts its rows, and keeps a 0-based position pos_ with bof_/eof_
 * flags; rows read again after a post (reread_) are laid over the live query. generation_ changes
 * whenever the contents may have changed. Table adds a filter, an order and a limit, loads primary
 * keys and text widths, and gathers field changes while in Edit or Insert state. post() checks
 * character sets, then widths, before it writes; the free functions ask the server which letters a
 * character set can hold.
 */
#include "platform/db.h"
#include "platform/db_types.h"

#include "platform/numfmt.h"
#include "platform/sqltext.h"

#include <QAtomicInteger>
#include <QMetaType>
#include <QRegularExpression>
#include <QSqlField>
#include <algorithm>

namespace platform::db {

using detail::isIntegerType;
using detail::isNumericType;
using detail::parseDateText;

// ---------------------------------------------------------------- Value

QString Value::asString() const
{
    // Null reads as an empty string. Dates use unpadded month and day, so March comes out as 3,
    // not 03.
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
        // Reals go through formatReal rather than QVariant's own text conversion.
        return formatReal(v_.toDouble());
    case QMetaType::Float:
        return formatReal(v_.toFloat());
    default:
        return v_.toString();
    }
}

int Value::asInteger() const
{
    // The 64-bit result is cut to int by static_cast, so values beyond the int range wrap.
    return static_cast<int>(asInt64());
}

qint64 Value::asInt64() const
{
    if (isNull())
        return 0;
    // Reals truncate toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (v_.typeId() == QMetaType::Double || v_.typeId() == QMetaType::Float)
        return static_cast<qint64>(v_.toDouble());
    // Text such as "3.5" fails toLongLong, then parseReal reads 3.5, which gives 3. Text that is
    // neither an integer nor a real throws DbError.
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
    // Text goes to parseDateText; an unreadable date comes back invalid rather than throwing.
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
    // Text must match the zero-padded form exactly; anything else gives an invalid QDateTime and
    // no error.
    return QDateTime::fromString(v_.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---------------------------------------------------------------- RowSet

void RowSet::nextGeneration()
{
    // One counter is shared by every RowSet, and the atomic add keeps threads from getting the
    // same value. Each call hands out a value not used before, starting at 1.
    static QAtomicInteger<quint64> counter;
    generation_ = counter.fetchAndAddRelaxed(1) + 1;
}

std::vector<QVector<QVariant>> RowSet::rowsAt(int from, int count) const
{
    std::vector<QVector<QVariant>> rows;
    // A closed set, a negative start, a non-positive count or a start past the last row all give
    // an empty result.
    if (!active_ || !q_ || from < 0 || count <= 0 || from >= count_)
        return rows;
    // The end is clamped: with count_=10, from=8 and count=5, only rows 8 and 9 come back.
    const int end = std::min(count_, from + count);
    const int columns = record_.count();
    rows.reserve(static_cast<size_t>(end - from));
    for (int r = from; r < end; ++r) {
        // A row read again after a post wins over the query's buffered values for that index.
        if (const auto it = reread_.find(r); it != reread_.end()) {
            rows.push_back(it->second);
            continue;
        }
        // A seek that fails stops the loop, so fewer rows than asked may come back.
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
    // The generation is bumped so holders of old rows see a change. reread_ is cleared because its
    // indexes belong to the query being dropped.
    readFailure_.clear();
    nextGeneration();
    reread_.clear();
    q_.reset();
    record_ = QSqlRecord();
    active_ = false;
    count_ = 0;
    pos_ = 0;
    eof_ = bof_ = true;
}

void RowSet::readAgain()
{
    // Only a set that failed to read and is still closed is retried, through reopen().
    if (active_ || readFailure_.isEmpty())
        return;
    reopen();
}

void RowSet::run(const QString& sql)
{
    // Closing first means a failure below leaves the set closed, with readFailure_ telling why.
    close();
    std::unique_ptr<QSqlQuery> q;
    try {
        q = conn_->execute(sql, false);
    } catch (const DbError& e) {
        // The set stays closed: it was not read, which is not the same as holding no row.
        readFailure_ = e.message();
        throw;
    }
    record_ = q->record();
    // size() is negative when the driver cannot count; a statement that is not a SELECT holds 0
    // rows.
    count_ = q->isSelect() ? std::max(0, q->size()) : 0;
    if (q->isSelect() && q->size() < 0) {
        // The driver could not tell the size: count by walking.
        int n = 0;
        // Walking leaves the query past its end; first() below seeks back to row 0.
        while (q->next())
            ++n;
        count_ = n;
    }
    q_ = std::move(q);
    active_ = true;
    // The generation changes only after the new rows are in place.
    nextGeneration();
    first();
}

QVariant RowSet::currentValue(int i) const
{
    // An overlay row is used only for an index it holds. Otherwise the live query must stand on
    // pos_, which position() keeps.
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
    // With no rows there is nothing to seek to, and q_ may stand nowhere.
    if (count_ > 0)
        q_->seek(pos_);
}

void RowSet::setRecNo(int n)
{
    requireActive();
    if (count_ == 0)
        return;
    // Record numbers are 1-based: setRecNo(1) gives pos_ 0, 0 or less clamps to the first row, and
    // anything past the end clamps to the last. On an empty set nothing changes, flags included.
    pos_ = std::clamp(n - 1, 0, count_ - 1);
    eof_ = bof_ = false;
    position();
}

void RowSet::first()
{
    requireActive();
    pos_ = 0;
    bof_ = true;
    // bof_ is always set here; eof_ only when the set is empty.
    eof_ = count_ == 0;
    position();
}

void RowSet::next()
{
    requireActive();
    bof_ = false;
    // Past the last row pos_ stays where it is and only eof_ is set. With 3 rows, a loop of "while
    // not eof, read, next" reads rows 0, 1 and 2 once each.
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
    // Mirrors next(): before the first row pos_ stays at 0 and only bof_ is set.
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
    // eof_ is set as soon as the last row is reached; bof_ only when the set is empty.
    pos_ = std::max(0, count_ - 1);
    eof_ = true;
    bof_ = count_ == 0;
    position();
}

int RowSet::fieldCount() const
{
    // These read record_, which close() empties, so on a closed set they report no fields rather
    // than throwing.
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
    // Unlike hasField(), this needs an open set and throws for an unknown name.
    requireActive();
    const int i = record_.indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

Value RowSet::field(int i) const
{
    requireActive();
    // The index is checked before emptiness, so on an empty set every valid index gives a null
    // Value.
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
    // run() closes first, so opening an open query reads it again.
    run(sql_);
}

void Command::execute()
{
    // Only the affected row count is kept; the returned query is dropped at once.
    rows_ = conn_->execute(sql_, true)->numRowsAffected();
}

// ---------------------------------------------------------------- Table

void Table::setTableName(const QString& name)
{
    // An open table is closed by a change of name and is not reopened.
    if (active_)
        close();
    table_ = name;
}

namespace {

// What a table's filter is called in messages.
QString filterOf(const QString& table)
{
    // Used as the subject in messages from filter checks and filter failures.
    return QStringLiteral("The filter of the table %1").arg(table);
}

}  // namespace

QString Table::whereClause() const
{
    // A disabled or blank filter adds no clause.
    if (!filtered_ || filter_.trimmed().isEmpty())
        return {};
    // The filter is checked each time the clause is built, before its text enters any statement.
    requireReadOnlyCondition(*conn_, filter_, filterOf(table_));
    // On lines of its own and in parentheses: a filter that ends in a comment or an OR
    // leaves the order and the limit after it in force.
    return QStringLiteral(" WHERE (\n") + filter_ + QStringLiteral("\n)");
}

QString Table::scanStatement(const QStringList& fields) const
{
    QStringList columns;
    // Backticks inside a name are doubled: a`b becomes `a``b`. Unlike selectStatement(), this
    // always goes through withTypedStatementTime, filter or not.
    for (QString f : fields)
        columns << '`' + f.replace('`', QStringLiteral("``")) + '`';
    return withTypedStatementTime(*conn_, QStringLiteral("SELECT ") + columns.join(", ")
                                              + QStringLiteral(" FROM ") + quoteIdentifier(table_)
                                              + whereClause());
}

QString Table::selectStatement() const
{
    const QString where = whereClause();
    const bool filtering = !where.isEmpty();
    QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(table_) + where;
    if (!order_.trimmed().isEmpty()) {
        QStringList parts;
        // The order splits on ';' or ',': "name, age desc" becomes `name`, `age` DESC. Anything
        // but DESC as the second word sorts ascending, and further words are ignored.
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
    // A limit of 0 or less means no LIMIT clause.
    if (limit_ > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit_);
    // A filter is typed SQL: the server stops it when it runs too long.
    return filtering ? withTypedStatementTime(*conn_, sql) : sql;
}

void Table::runSelect()
{
    try {
        // The prefix hook is optional. The inner catch lets readGuard_.failed see the server's own
        // error before it is rethrown.
        const QString prefix = readGuard_.prefix ? readGuard_.prefix(*this) : QString();
        try {
            run(prefix + selectStatement());
        } catch (const DbError& e) {
            if (readGuard_.failed)
                readGuard_.failed(*this, e);
            throw;
        }
    } catch (const DbError& e) {
        // The outer catch also covers errors from prefix() and from building the statement. With a
        // filter in force, any of them becomes a typedStatementFailure naming the filter.
        if (filtered_ && !filter_.trimmed().isEmpty())
            throw typedStatementFailure(*conn_, e, filterOf(table_));
        throw;
    }
}

void Table::open()
{
    if (active_)
        return;
    // Keys and text widths are loaded only after the select has succeeded.
    runSelect();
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
    // pos_ is 0-based and setRecNo() takes 1-based numbers, hence +1. If 10 rows shrink to 4 with
    // keep=7, the cursor lands on index 3.
    const int keep = pos_;
    const bool wasActive = active_;
    // The base close keeps state_ and changes_ as they are; state_ is set to Browse at the end.
    if (wasActive)
        RowSet::close();
    runSelect();
    // A table without a primary key has no keys, so it loads them again on every refresh.
    if (keys_.isEmpty())
        loadKeys();
    if (count_ > 0)
        setRecNo(std::min(keep, count_ - 1) + 1);
    state_ = State::Browse;
}

void Table::loadTextWidths()
{
    textWidths_.clear();
    textCharsets_.clear();
    // Only char and varchar widths are caught: "varchar(40)" gives 40. Other text types get no
    // entry and so no width limit. Names are lowercased for lookup.
    static const QRegularExpression textType(QStringLiteral("^(?:var)?char\\((\\d+)\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QSqlQuery c = conn_->run(QStringLiteral("SHOW FULL COLUMNS FROM ") + quoteIdentifier(table_));
    while (c.next()) {
        const QString field = c.value(QStringLiteral("Field")).toString().toLower();
        // A collation's name begins with its character set's ("latin1_swedish_ci"); every
        // column of text has one (char, varchar, text), a number or a date none.
        const QString collation = c.value(QStringLiteral("Collation")).toString();
        if (!collation.isEmpty())
            textCharsets_.insert(field, collation.section(QLatin1Char('_'), 0, 0));
        const QRegularExpressionMatch m =
            textType.match(c.value(QStringLiteral("Type")).toString());
        if (m.hasMatch())
            textWidths_.insert(field, m.captured(1).toInt());
    }
}

void Table::loadKeys()
{
    keys_.clear();
    keyAuto_ = false;
    loadTextWidths();
    QSqlQuery q = conn_->run(QStringLiteral("SHOW KEYS FROM ") + quoteIdentifier(table_)
                             + QStringLiteral(" WHERE Key_name='PRIMARY'"));
    while (q.next())
        keys_ << q.value(QStringLiteral("Column_name")).toString();
    // Only a single-column key can count as auto-increment; a composite key never does.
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
    // An empty table cannot be edited, but append() below works on one.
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
    // Only text input is converted; nulls and values of any other type pass through unchanged.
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
            // Integers are trimmed, so " 42 " gives 42, while "4.2" for an integer column throws.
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
        // Date and time is tried first with single-digit fields allowed. Failing that, a date
        // alone is taken as midnight.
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
    // Conversion comes first, so only values still text afterwards have their width checked.
    const QVariant v = convertFor(i, value);
    if (v.typeId() == QMetaType::QString)
        requireTextFits(record_.fieldName(i), v.toString());
    // Setting a field again overwrites its entry in place. The order of changes_, and so of INSERT
    // columns, follows each field's first set.
    for (auto& c : changes_) {
        if (c.first == i) {
            c.second = v;
            return;
        }
    }
    changes_.emplace_back(i, v);
}

void Table::requireTextFits(const QString& field, const QString& text)
{
    // The server counts characters, not UTF-16 units.
    const qsizetype n = text.toUcs4().size();
    // A width of 0 means the column is unknown or has no char width, and then nothing is refused.
    // Example: width 10 and 12 characters. The widths are read again; if still too narrow and a
    // widener is set, the letters are checked first, then the widener is asked. If it agrees the
    // widths are read once more, and only then is TextRefused thrown.
    int width = textWidths_.value(field.toLower(), 0);
    if (width > 0 && n > width) {
        // The column may have been widened since the widths were read, by another component
        // or another program on the database: its width is read again before the text is
        // refused.
        loadTextWidths();
        width = textWidths_.value(field.toLower(), 0);
    }
    // No column is widened for a text it cannot hold anyway.
    if (width > 0 && n > width && widener_)
        requireLettersHeld(field, text);
    if (width > 0 && n > width && widener_ && widener_(*this, field, text)) {
        loadTextWidths();
        width = textWidths_.value(field.toLower(), 0);
    }
    if (width > 0 && n > width)
        throw TextRefused(QStringLiteral("The %1 \"%2\" has %3 characters, more than the %4 its "
                                         "column holds.")
                              .arg(field, text)
                              .arg(n)
                              .arg(width));
}

void Table::requireLettersHeld(const QString& field, const QString& text)
{
    // An unknown column gives an empty character set, which lettersNotHeld treats as holding every
    // letter.
    const QString problem =
        lettersProblem(*conn_, field, text, textCharsets_.value(field.toLower()));
    if (!problem.isEmpty())
        throw TextRefused(problem);
}

QHash<QString, QString> columnCharsets(Connection& c, const QString& table)
{
    QHash<QString, QString> sets;
    // The table name goes into SHOW unquoted, so callers pass it already quoted.
    QSqlQuery q = c.run(QStringLiteral("SHOW FULL COLUMNS FROM ") + table);
    while (q.next()) {
        // A collation's name begins with its character set's ("latin1_swedish_ci"); columns
        // that hold no text have none.
        const QString collation = q.value(QStringLiteral("Collation")).toString();
        if (!collation.isEmpty())
            sets.insert(q.value(QStringLiteral("Field")).toString().toLower(),
                        collation.section(QLatin1Char('_'), 0, 0));
    }
    return sets;
}

QString everyLetterTable(Connection& c, const QString& table, const QString& statement)
{
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    // The part before the first dot names the schema, quoted as text; without a dot the current
    // database is used.
    const QString schema = dot < 0 ? QStringLiteral("DATABASE()") : quoteText(table.left(dot));
    const QString set =
        c.scalar(QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME FROM "
                                "information_schema.SCHEMATA WHERE SCHEMA_NAME=")
                 + schema)
            .toString();
    // No answer or utf8mb4 leaves the statement as it is. Otherwise trailing semicolons go and the
    // clause is appended: "CREATE TABLE t (...);;" becomes "CREATE TABLE t (...) DEFAULT
    // CHARSET=utf8mb4".
    if (set.isEmpty() || set == QLatin1String("utf8mb4"))
        return statement;
    QString s = statement.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s = s.chopped(1).trimmed();
    return s + QStringLiteral(" DEFAULT CHARSET=utf8mb4");
}

QString everyLetterDatabase(Connection& c)
{
    // The clause has a leading space so it can be appended straight to a statement.
    return c.scalar(QStringLiteral("SELECT @@character_set_server")).toString()
                   == QLatin1String("utf8mb4")
               ? QString()
               : QStringLiteral(" CHARACTER SET utf8mb4");
}

QStringList lettersNotHeld(Connection& c, const QString& charset, const QString& text)
{
    // These hold every letter; so does any set for ASCII, which costs nothing more.
    static const QStringList everyLetter{QStringLiteral("utf8mb4"), QStringLiteral("utf16"),
                                         QStringLiteral("utf16le"), QStringLiteral("utf32")};
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9]+$"));
    // The character set name is put into the statement unquoted. A name outside lowercase letters
    // and digits is never used, and such a set is treated as holding every letter.
    if (charset.isEmpty() || everyLetter.contains(charset) || !plainName.match(charset).hasMatch())
        return {};
    QList<char32_t> letters;
    // Only distinct non-ASCII letters are checked, in order of first appearance: "café café"
    // checks one letter.
    for (const char32_t l : text.toUcs4())
        if (l >= 0x80 && !letters.contains(l))
            letters << l;
    if (letters.isEmpty())
        return {};
    // The server says which letters the set holds: a letter it cannot hold comes back from the
    // set as "?".
    QStringList held;
    for (const char32_t l : letters) {
        // %1 is used twice: the letter after its round trip is compared byte for byte with itself,
        // and 1 means it survived.
        const QString letter = quoteText(QString::fromUcs4(&l, 1));
        held << QStringLiteral("CONVERT(CONVERT(%1 USING %2) USING utf8mb4) = %1 COLLATE "
                               "utf8mb4_bin")
                    .arg(letter, charset);
    }
    // One SELECT with one column per letter, so column i answers for letters[i].
    QSqlQuery q = c.run(QStringLiteral("SELECT ") + held.join(QStringLiteral(", ")));
    QStringList refused;
    if (!q.next())
        return refused;
    for (int i = 0; i < letters.size(); ++i)
        if (q.value(i).toInt() != 1)
            refused << QString::fromUcs4(&letters[i], 1);
    return refused;
}

QString lettersProblem(Connection& c, const QString& what, const QString& text,
                       const QString& charset)
{
    const QStringList refused = lettersNotHeld(c, charset, text);
    if (refused.isEmpty())
        return {};
    return QStringLiteral("The %1 \"%2\" has letters that its column's character set %3 cannot "
                          "hold: %4.")
        .arg(what, text, charset, refused.join(QStringLiteral(" ")));
}

QString lettersProblem(Connection& c, const QString& table, const std::vector<ColumnText>& texts)
{
    // All-ASCII texts need no server query. QChar units are tested, so a letter outside the basic
    // plane, stored as a surrogate pair, counts as not plain.
    const bool plain = std::all_of(texts.begin(), texts.end(), [](const ColumnText& t) {
        return std::all_of(t.text.begin(), t.text.end(),
                           [](QChar ch) { return ch.unicode() < 0x80; });
    });
    if (plain)
        return {};
    const QHash<QString, QString> sets = columnCharsets(c, table);
    // Stops at the first text with a problem and reports only that one.
    for (const ColumnText& t : texts) {
        const QString problem = lettersProblem(c, t.what, t.text, sets.value(t.column.toLower()));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

void Table::write(const QString& statement)
{
    // Without a writer the statement runs directly. With one, the writer gets the statement, the
    // changed fields by name and recNo() when editing, or 0 when inserting.
    if (!writer_) {
        conn_->exec(statement);
        return;
    }
    RowWrite w;
    w.statement = statement;
    w.row = state_ == State::Edit ? recNo() : 0;
    for (const auto& c : changes_)
        w.values.emplace_back(record_.fieldName(c.first), c.second);
    writer_(*this, w);
}

void Table::post()
{
    requireActive();
    if (state_ == State::Browse)
        return;
    // The widths of the columns as they are now: a restore or another program may have made
    // one narrower since they were read, and the server would cut the text without a word.
    const bool texts = std::any_of(changes_.begin(), changes_.end(), [](const auto& c) {
        return c.second.typeId() == QMetaType::QString;
    });
    if (texts)
        loadTextWidths();
    // Letters first: no column is widened for a row that cannot be written anyway (the widths
    // are checked again here, and a column narrowed since may ask the widener).
    for (const auto& c : changes_)
        if (c.second.typeId() == QMetaType::QString)
            requireLettersHeld(record_.fieldName(c.first), c.second.toString());
    for (const auto& c : changes_)
        if (c.second.typeId() == QMetaType::QString)
            requireTextFits(record_.fieldName(c.first), c.second.toString());
    const QString table = quoteIdentifier(table_);
    QString sql;
    if (state_ == State::Edit) {
        // An edit with no changes passes the checks and goes back to Browse without writing.
        if (changes_.empty()) {
            state_ = State::Browse;
            return;
        }
        QStringList sets;
        for (const auto& c : changes_)
            sets << quoteIdentifier(record_.fieldName(c.first)) + '=' + sqlLiteral(c.second);
        sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(',')
              + QStringLiteral(" WHERE ") + currentRowCondition() + QStringLiteral(" LIMIT 1");
        write(sql);
        // The row as written, to find it again.
        QVector<QVariant> written(record_.count());
        // Built before changes_ is cleared: the current values with the changes laid over them.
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
    // An insert with no changes writes "INSERT INTO `t` () VALUES ()".
    sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(',')
          + QStringLiteral(") VALUES (") + vals.join(',') + ')';
    write(sql);
    // The insert id is read right after the write, before refresh() runs any other statement.
    const qint64 id = keyAuto_ ? conn_->lastInsertId() : 0;
    changes_.clear();
    state_ = State::Browse;
    refresh();
    // Stand on the new row.
    if (keyAuto_ && count_ > 0) {
        // A linear seek over every row finds the new one by its key. q_ is already on it, so pos_
        // is set without position().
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
    // Without an auto key, or when the id is not found, the cursor goes to the last row.
    if (count_ > 0)
        setRecNo(count_);
}

QString Table::currentRowCondition() const
{
    QStringList where;
    if (!keys_.isEmpty()) {
        for (const QString& k : keys_)
            where << quoteIdentifier(k) + QStringLiteral("<=>")
                         + sqlLiteral(currentValue(record_.indexOf(k)));
    } else {
        // Without a primary key every column is compared. Duplicate rows all match, and LIMIT 1 in
        // the caller picks one.
        for (int i = 0; i < record_.count(); ++i)
            where << quoteIdentifier(record_.fieldName(i)) + QStringLiteral("<=>")
                         + sqlLiteral(currentValue(i));
    }
    return where.join(QStringLiteral(" AND "));
}

bool Table::readRowAgain(const QVector<QVariant>& written)
{
    QStringList where;
    // The key columns, or every column, are matched with the values as written. A column missing
    // from record_ fails the search, and the caller refreshes everything.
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
    // No row, or a row of a different shape, counts as not found.
    if (!q.next() || q.record().count() != record_.count())
        return false;
    QVector<QVariant> row(record_.count());
    for (int i = 0; i < record_.count(); ++i)
        row[i] = q.value(i);
    // The overlay is stored under the current position, and the generation is bumped so readers
    // fetch it.
    reread_[pos_] = std::move(row);
    nextGeneration();
    return true;
}

void Table::cancel()
{
    // Only local changes are dropped; nothing goes to the server.
    changes_.clear();
    state_ = State::Browse;
}

void Table::deleteRow()
{
    requireActive();
    if (count_ == 0)
        return;
    // The delete goes to the connection directly, never through writer_.
    conn_->exec(QStringLiteral("DELETE FROM ") + quoteIdentifier(table_) + QStringLiteral(" WHERE ")
                + currentRowCondition() + QStringLiteral(" LIMIT 1"));
    // refresh() keeps the old index, so the cursor lands on the next row, or on the last row when
    // the deleted one was last.
    refresh();
}

}  // namespace platform::db
