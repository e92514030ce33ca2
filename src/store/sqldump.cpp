/*
 * Backs up a MySQL database into an SQL script and plays such a script back, both in small steps
 * that a caller can drive from an event loop. CSqlDumper's step goes from start (the table list
 * and the header), through beginTable (drop and create statements) and writeRows (batched INSERTs
 * read through a CTableReader) for each table, to finish, which commits a QSaveFile. CSqlRestorer
 * first scans the whole file once with CSqlScriptSplitter, to learn which tables it writes and
 * whether one of this program's backups was cut short. Its step then reads blocks, splits them
 * into statements and runs them for about 40 ms per call, and it keeps any failure for
 * failureText.
 */
#include "store/sqldump.h"

#include "store/dataform.h"
#include "store/tablereader.h"
#include "platform/filemove.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <cerrno>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

// Whether the character after "--" lets it open a line comment: any whitespace or control
// character (below 32) does, so "a--b" stays code with two minus signs.
bool isLineCommentBreak(QChar c)
{
    return c.isSpace() || c.unicode() < 32;
}

}  // namespace

// ---------------------------------------------------------------- CSqlScriptSplitter

void CSqlScriptSplitter::endStatement(QStringList& out)
{
    // Trimmed so that whitespace and the spaces that stand for comments don't reach the output,
    // and so a run of semicolons or a script of comments alone yields no empty statement.
    const QString s = current_.trimmed();
    if (!s.isEmpty())
        out << s;
    current_.clear();
}

// Appends the statements this chunk completes to out; text after the last semicolon stays in
// current_, and the state, escape flag included, carries over to the next call, so a script may be
// fed in blocks split anywhere.
void CSqlScriptSplitter::feed(QStringView text, QStringList& out)
{
    // Characters that need the next one to be understood ("-", "--", "/", "/*", "*") are held
    // back in `carry` until it arrives.
    QString s = carry_;
    s.append(text);
    carry_.clear();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        switch (state_) {
        case State::Code:
            if (c == '\'') {
                state_ = State::Single;
            } else if (c == '"') {
                state_ = State::Double;
            } else if (c == '`') {
                state_ = State::Backtick;
            } else if (c == ';') {
                // A semicolon ends a statement only in Code state; inside quotes, backticks or
                // comments it is ordinary text. The semicolon itself is not kept.
                endStatement(out);
                ++i;
                continue;
            } else if (c == '#') {
                // A '#' comment runs to the line end and nothing of it is kept.
                state_ = State::LineComment;
                ++i;
                continue;
            } else if (c == '-') {
                // Holds back a '-' at the chunk's end, or a "--" with nothing after it yet, since
                // whether it opens a comment depends on the next character; at the end of input
                // (atEnd_) there is no next chunk, so it is decided on what is there.
                if (i + 1 >= n || (s[i + 1] == '-' && i + 2 >= n)) {
                    if (!atEnd_) {
                        carry_ = s.mid(i);
                        return;
                    }
                }
                // Example: "-- x" or "--\n" becomes a comment, while "--5" falls through and both
                // minus signs are kept as code, one at a time.
                if (i + 1 < n && s[i + 1] == '-' && (i + 2 >= n || isLineCommentBreak(s[i + 2]))) {
                    state_ = State::LineComment;
                    i += 2;
                    continue;
                }
            } else if (c == '/') {
                if (i + 1 >= n || (s[i + 1] == '*' && i + 2 >= n)) {
                    if (!atEnd_) {
                        carry_ = s.mid(i);
                        return;
                    }
                }
                if (i + 1 < n && s[i + 1] == '*') {
                    if (i + 2 < n && s[i + 2] == '!') {
                        // Run by the server: kept as part of the statement.
                        state_ = State::KeepComment;
                        current_ += QStringLiteral("/*!");
                        i += 3;
                    } else {
                        // A plain comment's body is dropped.
                        state_ = State::BlockComment;
                        i += 2;
                    }
                    continue;
                }
            }
            current_ += c;
            ++i;
            continue;
        case State::Single:
        case State::Double:
            current_ += c;
            ++i;
            // escape_ is a member, so a backslash that is the last character of one chunk still
            // escapes the first character of the next.
            if (escape_)
                escape_ = false;
            else if (c == '\\')
                escape_ = true;
            else if (c == (state_ == State::Single ? QChar('\'') : QChar('"')))
                state_ = State::Code; // a doubled quote opens the text again at once
            continue;
        // Backticked names have no escapes: only the closing backtick ends them.
        case State::Backtick:
            current_ += c;
            ++i;
            if (c == '`')
                state_ = State::Code;
            continue;
        case State::LineComment:
            ++i;
            // The newline is kept, so the comment's end still separates the code around it.
            if (c == '\n') {
                current_ += c;
                state_ = State::Code;
            }
            continue;
        case State::BlockComment:
        case State::KeepComment:
            if (c == '*') {
                if (i + 1 >= n && !atEnd_) {
                    carry_ = s.mid(i);
                    return;
                }
                if (i + 1 < n && s[i + 1] == '/') {
                    current_ += state_ == State::KeepComment ? QStringLiteral("*/")
                                                             : QStringLiteral(" ");
                    state_ = State::Code;
                    i += 2;
                    continue;
                }
            }
            if (state_ == State::KeepComment)
                current_ += c;
            ++i;
            continue;
        }
    }
}

void CSqlScriptSplitter::finish(QStringList& out)
{
    // With atEnd_ set, feed holds nothing back and settles any carried characters; the flag is
    // cleared afterwards so the splitter can be used again.
    atEnd_ = true;
    feed(QStringView(), out);
    atEnd_ = false;
    carry_.clear();
    // An unclosed line or block comment is dropped; an unclosed quote or kept comment stays in
    // current_ and is flushed as the last statement.
    if (state_ == State::LineComment || state_ == State::BlockComment)
        state_ = State::Code;
    endStatement(out);
    // The splitter is back in its first state, ready for another script.
    state_ = State::Code;
    escape_ = false;
}

// Splits a whole script held in memory at once.
QStringList CSqlScriptSplitter::split(const QString& script)
{
    CSqlScriptSplitter s;
    QStringList out;
    s.feed(script, out);
    s.finish(out);
    return out;
}

// ---------------------------------------------------------------- CSqlDumper

CSqlDumper::CSqlDumper(platform::db::Connection& connection, const QStringList& tables,
                       const QString& path)
    : conn_(&connection), requested_(tables), path_(path)
{
}

CSqlDumper::~CSqlDumper() = default;

int CSqlDumper::percent() const
{
    // A failure sets finished_ too, so a failed dump falls through and reports how far it got.
    if (finished_ && !failed())
        return 100;
    if (tables_.empty() || index_ < 0)
        return 0;
    // Example: 4 tables, index_ 1, the reader at 500 of 1000 rows: (1 + 0.5) / 4 = 0.375, shown as
    // 37. Views, and tables between reads, count with a fraction of 0.
    double fraction = 0;
    if (reader_ && reader_->rowCount() > 0)
        fraction = std::min(1.0, double(reader_->rowsRead()) / double(reader_->rowCount()));
    const double done = (index_ + fraction) / double(tables_.size());
    // Capped at 99, so that only a committed file shows 100.
    return std::clamp(static_cast<int>(done * 100), 0, 99);
}

QString CSqlDumper::currentTable() const
{
    // Empty before start and after the last table.
    if (index_ < 0 || index_ >= static_cast<int>(tables_.size()))
        return {};
    return tables_[static_cast<size_t>(index_)].name;
}

void CSqlDumper::write(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Cleared first, so the errno handed to fileFailure is one set by this write and not one left
    // over from an earlier call.
    errno = 0;
    // A short write counts as a failure, not only a negative return.
    if (file_->write(bytes) != bytes.size())
        throw DbError(QStringLiteral("Cannot write the backup file %1: %2")
                          .arg(path_, platform::fileFailure(*file_, errno)));
}

void CSqlDumper::fail(const QString& message)
{
    // Called by step for any exception; finished_ makes every later step do nothing.
    error_ = message;
    if (file_)
        file_->cancelWriting();
    file_.reset(); // the temporary file goes; an older file of that name stays
    reader_.reset();
    finished_ = true;
}

void CSqlDumper::start()
{
    // Set first, so a start that throws is not tried again: step's catch calls fail, which
    // finishes.
    started_ = true;
    const QString database = conn_->database();
    if (database.isEmpty())
        throw DbError(QStringLiteral("No database is in use."));
    // Every base table, then every view (a view may read the tables).
    QSqlQuery q = conn_->run(QStringLiteral("SHOW FULL TABLES"));
    // SHOW FULL TABLES gives each name with its type; only "VIEW" marks a view, and anything else
    // is dumped as a table.
    std::vector<Entry> bases, views;
    while (q.next()) {
        Entry e{q.value(0).toString(), q.value(1).toString() == QLatin1String("VIEW")};
        (e.view ? views : bases).push_back(e);
    }
    std::vector<Entry> all = bases;
    all.insert(all.end(), views.begin(), views.end());
    // With no list, everything is dumped, base tables first. With a list, the entries come in the
    // list's order, names are matched without regard to case, and the server's spelling is the one
    // kept.
    if (requested_.isEmpty()) {
        tables_ = all;
    } else {
        for (const QString& name : requested_) {
            quoteIdentifier(name); // refuses a name that is no table name
            auto it = std::find_if(all.begin(), all.end(), [&](const Entry& e) {
                return e.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (it == all.end())
                throw DbError(QStringLiteral("The table %1 does not exist in the database %2.")
                                  .arg(name, database));
            tables_.push_back(*it);
        }
    }
    // QSaveFile writes to a temporary file, so path_ is untouched until finish commits.
    file_ = std::make_unique<QSaveFile>(path_);
    if (!file_->open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Cannot write the backup file %1: %2")
                          .arg(path_, file_->errorString()));
    // A backup holds the lab's data: readable by its owner only, before anything is written
    // (the file that takes the target's place, whatever mode an older backup there had).
    if (!file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw DbError(QStringLiteral("Cannot make the backup file %1 private: %2")
                          .arg(path_, file_->errorString()));
    // The first line begins with kBackupHead, which isOwnBackup looks for on restore; the session
    // settings let rows load in any table order and keep explicit zeros in auto-increment columns.
    write(QLatin1String(kBackupHead)
          + QStringLiteral("`%1`, written %2\n"
                         "SET NAMES utf8mb4;\n"
                         "SET FOREIGN_KEY_CHECKS=0;\n"
                         "SET SQL_MODE='NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION';\n")
              .arg(database, QDateTime::currentDateTime().toString(
                                 QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    // With no tables, index_ 0 already equals the size, so the next step goes straight to finish.
    index_ = 0;
}

void CSqlDumper::beginTable()
{
    // index_ is in range here: step calls this only while index_ is below tables_.size().
    const Entry& e = tables_[static_cast<size_t>(index_)];
    const QString name = quoteIdentifier(e.name);
    // A view has no rows. Both DROP statements come first, so the restore can create it whether a
    // table or a view held that name, and the dumper moves to the next entry at once.
    if (e.view) {
        QSqlQuery q = conn_->run(QStringLiteral("SHOW CREATE VIEW ") + name);
        if (!q.next())
            throw DbError(QStringLiteral("Cannot read the definition of the view %1.").arg(e.name));
        write(QStringLiteral("\n-- View %1\nDROP TABLE IF EXISTS %1;\nDROP VIEW IF EXISTS %1;\n%2;\n")
                  .arg(name, q.value(1).toString()));
        endTable();
        return;
    }
    // Column 1 of SHOW CREATE TABLE is the full CREATE statement; it is written after a DROP, so
    // restoring replaces the table.
    QSqlQuery q = conn_->run(QStringLiteral("SHOW CREATE TABLE ") + name);
    if (!q.next())
        throw DbError(QStringLiteral("Cannot read the definition of the table %1.").arg(e.name));
    write(QStringLiteral("\n-- Table %1\nDROP TABLE IF EXISTS %1;\n%2;\n")
              .arg(name, q.value(1).toString()));
    // While reader_ is set, the next steps go to writeRows until it runs dry.
    reader_ = std::make_unique<CTableReader>(*conn_, e.name);
}

void CSqlDumper::writeRows()
{
    std::vector<QVector<TableValue>> rows;
    // Each call writes one batch as the reader returns it; when no batch is left, the table ends.
    if (!reader_->next(rows)) {
        endTable();
        return;
    }
    const QVector<TableColumn>& columns = reader_->columns();
    QStringList names;
    // Generated columns are left out of the column list and out of every row; the loop below skips
    // the same columns, so values line up with names.
    for (const TableColumn& c : columns)
        if (!c.generated)
            names << quoteIdentifier(c.name);
    const QString head = QStringLiteral("INSERT INTO ")
                         + quoteIdentifier(tables_[static_cast<size_t>(index_)].name)
                         + QStringLiteral(" (") + names.join(',') + QStringLiteral(") VALUES\n");
    QString statement;
    for (const auto& row : rows) {
        QString values = QStringLiteral("(");
        bool firstValue = true;
        for (int i = 0; i < columns.size(); ++i) {
            const TableColumn& c = columns[i];
            if (c.generated)
                continue;
            if (!firstValue)
                values += ',';
            firstValue = false;
            // row is indexed by position in columns, generated columns included.
            const TableValue& v = row[i];
            if (v.null)
                values += QStringLiteral("NULL");
            else if (c.binary)
                values += QStringLiteral("X'") + v.text + '\'';
            else if (c.numeric)
                values += v.text;
            else
                values += quoteText(v.text);
        }
        values += ')';
        // A row that would take the statement past kStatementLimit starts a new INSERT. The first
        // row is always added, so a row longer than the limit still goes out alone. Example: with
        // a limit of 1000 and 600 characters collected, a 500-character row closes the first
        // statement.
        if (!statement.isEmpty() && statement.size() + values.size() > kStatementLimit) {
            write(statement + QStringLiteral(";\n"));
            statement.clear();
        }
        statement += statement.isEmpty() ? head + values : QStringLiteral(",\n") + values;
        // Counted as each row is placed, before its statement is written.
        ++rowsWritten_;
    }
    if (!statement.isEmpty())
        write(statement + QStringLiteral(";\n"));
}

void CSqlDumper::endTable()
{
    // Clearing reader_ makes the next step begin the following table.
    reader_.reset();
    ++tablesWritten_;
    ++index_;
}

void CSqlDumper::finish()
{
    // The end line is what endsWithBackupEnd checks on restore; a file of this program's without
    // it is refused.
    write(QStringLiteral("\nSET FOREIGN_KEY_CHECKS=1;\n") + QLatin1String(kBackupEnd) + '\n');
    // The backup takes its name only once its last bytes are on the disk.
    if (const QString why = platform::commitSaveFile(*file_); !why.isEmpty())
        throw DbError(QStringLiteral("Cannot write the backup file %1: %2").arg(path_, why));
    // Dropped after the commit; finished_ stops the steps, and percent shows 100.
    file_.reset();
    finished_ = true;
}

bool CSqlDumper::step()
{
    // Each call does one unit of work: start, one table's definition, one batch of rows, or the
    // footer and commit.
    if (finished_)
        return false;
    try {
        if (!started_)
            start();
        else if (index_ >= static_cast<int>(tables_.size()))
            finish();
        else if (!reader_)
            beginTable();
        else
            writeRows();
    } catch (const DbError& e) {
        // Any error leaves the target as it was and is kept for the caller; std::exception
        // messages are read as local 8-bit text.
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
    }
    // True while there is more to do.
    return !finished_;
}

bool CSqlDumper::run()
{
    // Runs every step at once, blocking the caller.
    while (step()) {
    }
    return !failed();
}

// ---------------------------------------------------------------- CSqlRestorer

CSqlRestorer::CSqlRestorer(platform::db::Connection& connection, const QString& path)
    : conn_(&connection), path_(path)
{
}

QStringList CSqlRestorer::tablesWritten(const QString& statement)
{
    // A table name, backticked or bare, optionally with a database part; capture 1 is the whole of
    // it, dots and spaces included.
    static const QString name = QStringLiteral("((?:`[^`]+`|[\\w$]+)(?:\\s*\\.\\s*(?:`[^`]+`|[\\w$]+))?)");
    // Tried in order, and only the first match counts; each pattern must match from the start of
    // the statement, which the splitter has trimmed.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^DROP\\s+(?:TEMPORARY\\s+)?TABLE\\s+(?:IF\\s+EXISTS\\s+)?(.+)$"),
                           QRegularExpression::CaseInsensitiveOption
                               | QRegularExpression::DotMatchesEverythingOption),
        QRegularExpression(QStringLiteral("^CREATE\\s+(?:OR\\s+REPLACE\\s+)?TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?") + name,
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^(?:INSERT|REPLACE)\\s+(?:(?:LOW_PRIORITY|DELAYED|HIGH_PRIORITY|IGNORE)\\s+)*(?:INTO\\s+)?") + name,
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^TRUNCATE\\s+(?:TABLE\\s+)?") + name,
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^(?:ALTER|RENAME)\\s+TABLE\\s+") + name,
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^DELETE\\s+FROM\\s+") + name,
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^UPDATE\\s+") + name,
                           QRegularExpression::CaseInsensitiveOption),
    };
    // Example: "`lab` . `samples`" becomes "lab.samples".
    auto clean = [](QString n) {
        n = n.trimmed();
        n.remove('`');
        n.remove(' ');
        return n;
    };
    QStringList out;
    for (size_t p = 0; p < std::size(patterns); ++p) {
        const QRegularExpressionMatch m = patterns[p].match(statement);
        if (!m.hasMatch())
            continue;
        // DROP TABLE may name several tables, so its whole remainder is searched for names, and
        // the keywords RESTRICT and CASCADE, which look like names, are dropped.
        if (p == 0) {
            static const QRegularExpression listItem(name);
            QString list = m.captured(1);
            // "DROP TABLE a, b RESTRICT": every name of the list.
            auto it = listItem.globalMatch(list);
            while (it.hasNext()) {
                const QString n = clean(it.next().captured(1));
                const QString upper = n.toUpper();
                if (upper != QLatin1String("RESTRICT") && upper != QLatin1String("CASCADE"))
                    out << n;
            }
        } else {
            out << clean(m.captured(1));
        }
        break;
    }
    // Empty for any statement that writes no table, such as SET, SELECT or CREATE VIEW.
    return out;
}

bool CSqlRestorer::open()
{
    // Does its work once; a call after success does nothing. A failure sets finished_, so step
    // returns before calling it again.
    if (opened_)
        return true;
    file_.setFileName(path_);
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("Cannot read the file %1: %2").arg(path_, file_.errorString());
        finished_ = true;
        failed_ = true;
        return false;
    }
    // size_ is fixed here for percent.
    size_ = file_.size();
    // Nothing of a backup cut short is run.
    if (const QString why = cutShort(); !why.isEmpty()) {
        file_.close();
        error_ = why;
        finished_ = true;
        failed_ = true;
        return false;
    }
    // One decoder serves the whole file, so a UTF-8 sequence split between two blocks still
    // decodes.
    decoder_.emplace(QStringDecoder::Utf8);
    opened_ = true;
    return true;
}

bool CSqlRestorer::readMore(QStringList& out)
{
    if (eof_)
        return false;
    // Blocks of 256 KiB (1 << 18 bytes).
    const QByteArray block = file_.read(1 << 18);
    // The empty read flushes the splitter and still returns true, so step runs the last
    // statements; only the call after that returns false.
    if (block.isEmpty()) {
        eof_ = true;
        splitter_.finish(out);
        return true;
    }
    const QString text = (*decoder_)(block);
    splitter_.feed(text, out);
    return true;
}

namespace {

// A statement as a box can show it: defined below.
QString shownExcerpt(const QString& text, int width, int lines);

// Whether the file begins with the first line of this program's backups (after a byte-order
// mark an editor may have put there).
bool isOwnBackup(QFile& f)
{
    // Reads from the start whatever the position; scan seeks back to 0 afterwards.
    f.seek(0);
    QByteArray head = f.read(256);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    return head.startsWith(kBackupHead);
}

// Whether the file's last line, blanks and line ends after it aside, is the backup's end line.
bool endsWithBackupEnd(QFile& f)
{
    const qint64 size = f.size();
    // Only the last 4096 bytes are read. The end line must follow a line break, or be the whole
    // file when the file is that small; trailing spaces, tabs and line breaks are chopped first,
    // so "...;\n" followed by the end line and "\r\n" passes.
    f.seek(std::max<qint64>(0, size - 4096));
    QByteArray tail = f.read(4096);
    while (!tail.isEmpty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '
                               || tail.back() == '\t'))
        tail.chop(1);
    const QByteArray end(kBackupEnd);
    return tail.endsWith('\n' + end) || (tail == end && size <= 4096);
}

}  // namespace

void CSqlRestorer::scan(const std::function<void(int percent)>& progress)
{
    // Runs once per restorer: cutShort and tablesReplaced both call it, and only the first call's
    // progress callback is reported.
    if (scanned_)
        return;
    scanned_ = true;
    QFile f(path_);
    // An unreadable file is left for open() to report.
    if (!f.open(QIODevice::ReadOnly))
        return;
    // At least 1, so the percentage below never divides by zero.
    const qint64 size = std::max<qint64>(1, f.size());
    auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    report(0);
    // The scan has its own QFile, decoder and splitter, so file_ and its decoder stay untouched
    // for the run.
    const bool own = isOwnBackup(f);
    f.seek(0);
    QStringDecoder decoder(QStringDecoder::Utf8);
    CSqlScriptSplitter splitter;
    int statements = 0;
    QString last;
    // Gathers each table the script writes once, ignoring case, counts the statements and keeps
    // the last one for the cut-short message.
    auto collect = [&](const QStringList& found) {
        for (const QString& s : found)
            for (const QString& t : tablesWritten(s))
                if (!written_.contains(t, Qt::CaseInsensitive))
                    written_ << t;
        statements += static_cast<int>(found.size());
        if (!found.isEmpty())
            last = found.last();
    };
    for (;;) {
        const QByteArray block = f.read(1 << 18);
        QStringList found;
        if (block.isEmpty()) {
            splitter.finish(found);
            collect(found);
            break;
        }
        splitter.feed(QString(decoder(block)), found);
        collect(found);
        // Capped at 99 while reading; 100 comes only once all is done.
        report(static_cast<int>(std::min<qint64>(99, f.pos() * 100 / size)));
    }
    // A backup of this program ends with its end line: one without it was cut short (a copy
    // broken off, a disk that filled), and running it would drop tables it cannot give back.
    if (own && !endsWithBackupEnd(f)) {
        // The last statement's first table, if it names one, shows where the file broke off.
        const QStringList tables = tablesWritten(last);
        cutShort_ =
            QStringLiteral("The file %1 is a backup cut short: it lacks its last line \"%2\". "
                           "It ends at byte %3, in its statement %4%5. Nothing was restored: the "
                           "tables are as they were.\n\nIts last statement begins:\n%6")
                .arg(path_, QLatin1String(kBackupEnd))
                .arg(f.size())
                .arg(statements)
                .arg(tables.isEmpty() ? QString()
                                      : QStringLiteral(", on the table %1").arg(tables.first()),
                     shownExcerpt(last, kShownWidth, 3));
    }
    report(100);
}

QString CSqlRestorer::cutShort()
{
    // Scans without progress if nothing was scanned yet; the result is empty for a complete backup
    // and for any file that is not one of this program's.
    scan({});
    return cutShort_;
}

QStringList CSqlRestorer::tablesReplaced(const std::function<void(int percent)>& progress)
{
    // An unreadable file gives no list and is not scanned.
    if (!QFileInfo(path_).isReadable())
        return {};
    scan(progress);
    const QString database = conn_->database();
    QStringList existing;
    QSqlQuery q = conn_->run(QStringLiteral("SHOW TABLES"));
    while (q.next())
        existing << q.value(0).toString();
    QStringList out;
    // Keeps the tables the file writes that exist now in the current database, in the server's
    // spelling, once each. A qualified name counts only for this database: with database "lab",
    // "LAB.samples" gives "samples", and "other.samples" is skipped.
    for (const QString& t : written_) {
        QString table = t;
        if (t.contains('.')) {
            if (t.section('.', 0, 0).compare(database, Qt::CaseInsensitive) != 0)
                continue;
            table = t.section('.', 1);
        }
        for (const QString& e : existing)
            if (e.compare(table, Qt::CaseInsensitive) == 0 && !out.contains(e))
                out << e;
    }
    return out;
}

int CSqlRestorer::percent() const
{
    if (finished_ && !failed_)
        return 100;
    // Based on the bytes read, so it can run ahead of the statements run by up to one block still
    // queued.
    if (size_ <= 0)
        return 0;
    return std::clamp(static_cast<int>(file_.pos() * 100 / size_), 0, 99);
}

void CSqlRestorer::end()
{
    // The script may have changed the session; the program's own settings come back.
    for (const char* s : {"SET NAMES utf8mb4", "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'",
                          "SET FOREIGN_KEY_CHECKS=1", "SET UNIQUE_CHECKS=1"}) {
        try {
            conn_->exec(QLatin1String(s));
        } catch (const DbError&) {
        }
    }
    file_.close();
    finished_ = true;
}

bool CSqlRestorer::step()
{
    if (finished_)
        return false;
    // open fails only once and then finishes, so later calls return at the first check.
    if (!open())
        return false;
    QElapsedTimer clock;
    clock.start();
    // Works for about 40 ms per call, so a caller on the event loop stays responsive; the first
    // check passes at once, so each call does some work.
    while (clock.elapsed() < 40) {
        if (queue_.isEmpty()) {
            if (!readMore(queue_)) {
                end();
                return false;
            }
            continue;
        }
        // Statements run in file order, each only after the one before it succeeded.
        const QString statement = queue_.takeFirst();
        // A statement on a table that another program holds waits a short time for it, not
        // the statement's whole time with the window frozen and the other program's later
        // statements queued behind it.
        const QStringList tables = tablesWritten(statement);
        try {
            // Checked before the server sees the statement; refused_ keeps the message so
            // failureText can tell it from the server's.
            refused_ = lettersRefused(statement);
            if (!refused_.isEmpty())
                throw DbError(refused_);
            // Only a statement that names a table gets the shorter lock wait.
            conn_->exec(tables.isEmpty()
                            ? statement
                            : TDataForm::WithLockWait(statement, kLockWaitSeconds));
        } catch (const DbError& e) {
            failed_ = true;
            failedStatement_ = statement;
            serverMessage_ = e.message();
            // On a lock timeout, the first table named is recorded, together with whether another
            // session holds it, for failureText.
            if (TDataForm::IsLockWaitTimeout(e) && !tables.isEmpty()) {
                lockedTable_ = tables.first();
                lockHeldByOther_ = TDataForm::Shown(TDataForm::OtherHolder(*conn_, lockedTable_));
            }
            // end puts the session settings back after a failure too; the statements already run
            // stay applied.
            end();
            return false;
        }
        // touched_ collects the tables written by statements that succeeded.
        for (const QString& t : tables)
            if (!touched_.contains(t, Qt::CaseInsensitive))
                touched_ << t;
        ++statementsRun_;
    }
    return true;
}

namespace {

// Control characters other than tabs and line breaks, and the stand-in for bytes that are not
// UTF-8: what a file that is no text holds.
bool notText(QChar c)
{
    // U+FFFD is what the UTF-8 decoder puts in place of bytes it cannot read.
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\r')
        return false;
    // C0 controls below 0x20, and DEL and the C1 controls from 0x7F to 0x9F.
    return u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xFFFD;
}

// A text as a box can show it: characters that are no text as one U+FFFD a run, tabs as spaces,
// every line broken at `width` characters (at a space in its second half where there is one),
// at most `lines` lines, " ..." where it was cut.
QString shownExcerpt(const QString& text, int width, int lines)
{
    QString clean;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // CR LF and a lone CR both become one line break.
        if (c == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                clean += u'\n';
        } else if (c == u'\t') {
            clean += u' ';
        } else if (notText(c)) {
            // A run of non-text characters shows as a single U+FFFD.
            if (!clean.endsWith(QChar(0xFFFD)))
                clean += QChar(0xFFFD);
        } else {
            clean += c;
        }
    }
    QStringList out;
    bool cut = false;
    // An empty line still adds one empty entry, as the do loop runs once, so blank lines count
    // against `lines`.
    for (QString line : clean.trimmed().split(u'\n')) {
        line = line.trimmed();
        do {
            if (static_cast<int>(out.size()) == lines) {
                cut = true;
                break;
            }
            qsizetype at = line.size();
            // lastIndexOf searches back from index width. Example, width 10, "abcdef ghijklmnop":
            // the space at 6 is at least 5, so the line is cut there; with no space from 5 on, the
            // cut falls at 10.
            if (at > width) {
                at = line.lastIndexOf(u' ', width);
                if (at < width / 2)
                    at = width;
                // Keeps a surrogate pair from being split between two lines.
                if (line[at - 1].isHighSurrogate())
                    --at;
            }
            out << line.left(at).trimmed();
            line = line.mid(at).trimmed();
        } while (!line.isEmpty());
        if (cut)
            break;
    }
    // The mark goes on the last line kept.
    if (cut && !out.isEmpty())
        out.last() += QStringLiteral(" ...");
    return out.join(u'\n');
}

}  // namespace

QString CSqlRestorer::failureText() const
{
    // An opening failure (an unreadable file or a backup cut short) is reported on its own.
    if (!error_.isEmpty())
        return error_;
    QString text = QStringLiteral("The restore stopped at statement %1; the %2 statement(s) before "
                                  "it were run.")
                       .arg(failedNumber())
                       .arg(statementsRun_);
    if (!lockedTable_.isEmpty())
        text += (lockHeldByOther_
                     ? QStringLiteral("\nAnother program is using the table %1: the restore waited "
                                      "%2 s for it and gave up, so that statement was not run. "
                                      "Restore the file again when that program is done with it.")
                     : QStringLiteral("\nThe table %1 was busy on the server: the restore waited "
                                      "%2 s for it and gave up, so that statement was not run. "
                                      "Restore the file again."))
                    .arg(lockedTable_)
                    .arg(kLockWaitSeconds);
    // A failing statement with control characters or undecodable bytes points to a file that is no
    // script at all.
    if (std::any_of(failedStatement_.begin(), failedStatement_.end(), notText))
        text += QStringLiteral("\nThe file %1 is not a backup script: it holds bytes that are not "
                               "text.")
                    .arg(path_);
    // refused_ chooses the heading, since in that case the message is the program's own.
    return text
           + (refused_.isEmpty() ? QStringLiteral("\n\nThe server answered:\n")
                                 : QStringLiteral("\n\nIt was not run, as its table cannot "
                                                  "hold its letters:\n"))
           + shownExcerpt(serverMessage_, kShownWidth, 6)
           + QStringLiteral("\n\nThe statement begins:\n")
           + shownExcerpt(failedStatement_, kShownWidth, 4);
}

namespace {

// The texts a statement writes that hold a letter outside ASCII, by the column they go into: a
// row value of an INSERT or REPLACE by its place in the column list (or in the table's
// columns, `order`, when it has none), a text after "column =" (an UPDATE's SET, an INSERT's
// ... SET) by that column, any other under "" (asked of every column).
std::map<QString, QStringList> writtenTexts(const QString& statement, const QStringList& order)
{
    static const QRegularExpression rowsForm(QStringLiteral("^\\s*(?:INSERT|REPLACE)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Only INSERT and REPLACE have a VALUES list and a column list.
    const bool rows = rowsForm.match(statement).hasMatch();
    QStringList columns; // the column list of an INSERT, as written
    std::map<int, QStringList> placed;
    std::map<QString, QStringList> out;
    int depth = 0;          // parentheses open
    int place = 0;          // a row value's place in its row
    bool inValues = false;  // after VALUES
    bool inList = false;    // in the column list before VALUES
    QString last;           // the last name read, and whether "=" followed it
    bool assigned = false;
    auto keep = [](QStringList& texts, const QString& text) {
        if (!texts.contains(text))
            texts << text;
    };
    // One pass over the characters: depth, place and the flags follow the statement's shape
    // without a full parser.
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            QString text;
            qsizetype j = i + 1;
            for (; j < statement.size(); ++j) {
                // A backslash pair is copied whole, so an escaped quote doesn't end the text; a
                // doubled quote counts as one.
                if (c != u'`' && statement[j] == u'\\') {
                    text += statement[j];
                    if (++j < statement.size())
                        text += statement[j];
                    continue;
                }
                if (statement[j] == c) {
                    if (j + 1 < statement.size() && statement[j + 1] == c) {
                        text += statement[++j];
                        continue;
                    }
                    break;
                }
                text += statement[j];
            }
            i = j;
            // A backticked text is a name, not a value: it may be a column of the list or the name
            // before an "=".
            if (c == u'`') {
                if (inList)
                    columns << text;
                last = text;
                assigned = false;
                continue;
            }
            // Only texts with a character at or above 0x80 are kept. Example: INSERT INTO t (a,b)
            // VALUES ('x','é') keeps "é" at place 1, which is mapped below to column b; UPDATE t
            // SET name='é' files it under name.
            if (std::any_of(text.begin(), text.end(), [](QChar l) { return l.unicode() >= 0x80; })) {
                if (inValues && depth >= 1)
                    keep(placed[place], text);
                else
                    keep(out[assigned ? last : QString()], text);
            }
            assigned = false;
            continue;
        }
        if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype j = i;
            while (j < statement.size()
                   && (statement[j].isLetterOrNumber() || statement[j] == u'_' || statement[j] == u'$'))
                ++j;
            const QString word = statement.mid(i, j - i);
            i = j - 1;
            const QString upper = word.toUpper();
            // VALUE or VALUES at depth 0 of an INSERT or REPLACE starts the rows and ends any
            // column list.
            if (rows && depth == 0 && !inValues
                && (upper == QLatin1String("VALUES") || upper == QLatin1String("VALUE"))) {
                inValues = true;
                inList = false;
            } else if (inList) {
                columns << word;
            }
            last = word;
            assigned = false;
            continue;
        }
        // An "=" after a name ties the next text to that name; any other character in between
        // unties it.
        if (c == u'=') {
            assigned = !last.isEmpty();
            continue;
        }
        if (c.isSpace())
            continue;
        // Each row's opening parenthesis starts its places again at 0; the first parenthesis
        // before VALUES opens the column list, if none has been read yet.
        if (c == u'(') {
            ++depth;
            if (inValues && depth == 1)
                place = 0;
            else if (rows && !inValues && depth == 1 && columns.isEmpty())
                inList = true;
        } else if (c == u')') {
            --depth;
            inList = false;
        } else if (c == u',' && inValues && depth == 1) {
            ++place;
        }
        assigned = false;
    }
    // Places beyond the end of the names go under "", which is asked of every column.
    const QStringList& names = columns.isEmpty() ? order : columns;
    for (const auto& [p, texts] : placed)
        for (const QString& text : texts)
            keep(out[p < names.size() ? names[p] : QString()], text);
    return out;
}

}  // namespace

QString CSqlRestorer::lettersRefused(const QString& statement)
{
    // A statement of ASCII only needs no question to the server and runs as it is.
    if (std::all_of(statement.begin(), statement.end(),
                    [](QChar c) { return c.unicode() < 0x80; }))
        return {};
    const QStringList tables = tablesWritten(statement);
    static const QRegularExpression writes(
        QStringLiteral("^\\s*(?:INSERT|REPLACE|UPDATE)\\b"), QRegularExpression::CaseInsensitiveOption);
    // Only a single-table INSERT, REPLACE or UPDATE is checked; anything else runs as it is.
    if (tables.size() != 1 || !writes.match(statement).hasMatch())
        return {};
    QHash<QString, QString> sets;
    QStringList order;
    try {
        const QString table = quoteIdentifier(tables[0]);
        // The charset map is looked up below by lowercase column name; SHOW COLUMNS gives the
        // table's columns in order, for rows written with no column list.
        sets = platform::db::columnCharsets(*conn_, table);
        QSqlQuery q = conn_->run(QStringLiteral("SHOW COLUMNS FROM ") + table);
        while (q.next())
            order << q.value(0).toString();
    } catch (const DbError&) {
        return {}; // no such table: the statement fails by itself
    }
    for (const auto& [column, values] : writtenTexts(statement, order)) {
        // A text of no known column is asked of every column of the table.
        for (const QString& into : column.isEmpty() ? order : QStringList{column}) {
            const QString set = sets.value(into.toLower());
            // Every letter of the column's texts in one question; the text named is the first
            // that holds a letter the set lacks.
            const QStringList lacking =
                platform::db::lettersNotHeld(*conn_, set, values.join(QString()));
            if (lacking.isEmpty())
                continue;
            // The first text holding any lacking letter names the problem; a non-empty return
            // makes step refuse the statement.
            for (const QString& v : values)
                if (std::any_of(lacking.begin(), lacking.end(),
                                [&v](const QString& l) { return v.contains(l); }))
                    return platform::db::lettersProblem(*conn_, into, v, set);
        }
    }
    // Nothing found: the statement may run.
    return {};
}

bool CSqlRestorer::run()
{
    // Runs the whole restore at once, blocking the caller.
    while (step()) {
    }
    return !failed_;
}
