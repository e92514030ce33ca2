/*
 * Reads and writes the main database's animals table and lab notebook through the gateway's first
 * connection, naming each table qualified by the main database's name. FindAnimal tries a list of
 * name conditions one query at a time and returns the first row found. SaveComment calls
 * NotebookDetails before SaveNotebookEntry, so a stored comment the box never showed is merged
 * into the box text instead of being overwritten. SaveNotebookEntry checks every text before it
 * runs any statement.
 */
#include "explore/exploration_store.h"

#include "store/dataform.h"
#include "platform/db.h"

#include <QDateTime>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace explore {

namespace {

// Puts the main database's name before the table's, then passes the joined name to
// quoteIdentifier.
QString MainTable(const char* table)
{
    return quoteIdentifier(TDataForm::MainDatabase() + QLatin1Char('.') + QLatin1String(table));
}

// A comment as the notebook gives it back: its column is of fixed width, which drops the
// trailing blanks.
QString AsStored(QString text)
{
    // Only trailing blanks go ("ab  " becomes "ab"); leading blanks and other white space stay, so
    // both sides of a comparison must pass through here.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

}  // namespace

AnimalRow FindAnimal(TDataForm& gateway, const QString& name)
{
    QString n = name;
    // With a "syl" or "raw" prefix, everything up to and including the first underscore is
    // dropped: "syll_b12_3" becomes "b12_3". Without an underscore the name is kept whole.
    if (n.startsWith(QLatin1String("syl")) || n.startsWith(QLatin1String("raw"))) {
        const qsizetype cut = n.indexOf('_');
        if (cut >= 0)
            n = n.mid(cut + 1);
    }
    const QString head = QStringLiteral("SELECT bird_name, hatched, details FROM ")
                         + MainTable("animals") + QStringLiteral(" WHERE bird_name");
    // Conditions are tried in order: the exact name, then LIKE "_" + digits, "%" + digits and "%"
    // + digits + "%". For "b12_3" the digits come only from "b12", giving "_12", "%12" and "%12%";
    // in LIKE, "_" matches any one character.
    QStringList conditions{QStringLiteral("=") + quoteText(n)};
    QString digits;
    const qsizetype underscore = n.indexOf('_');
    for (const QChar c : underscore >= 0 ? n.left(underscore) : n)
        if (c >= '0' && c <= '9')
            digits += c;
    if (!digits.isEmpty())
        for (const QString& pattern : {QStringLiteral("_") + digits, QStringLiteral("%") + digits,
                                       QStringLiteral("%") + digits + QStringLiteral("%")})
            conditions << QStringLiteral(" LIKE ") + quoteText(pattern);

    platform::db::Query q(gateway.MyConnection1);
    // Each condition runs as its own query, closed before the next; with no ORDER BY, the database
    // decides which of several matching rows comes back.
    for (const QString& condition : conditions) {
        q.close();
        q.open(head + condition + QStringLiteral(" LIMIT 1"));
        if (q.isEmpty())
            continue;
        AnimalRow row;
        row.found = true;
        row.bird_name = q.fieldByName(QStringLiteral("bird_name")).asString();
        row.hatched = q.fieldByName(QStringLiteral("hatched")).asDate();
        row.details = q.fieldByName(QStringLiteral("details")).asString();
        return row;
    }
    // No condition matched: found is false and every field is empty.
    return {};
}

QString NotebookDetails(TDataForm& gateway, const QString& file_name)
{
    platform::db::Query q(gateway.MyConnection1);
    // Reads the entry with the lowest session_ID, the same entry SaveNotebookEntry updates.
    q.open(QStringLiteral("SELECT details FROM ") + MainTable("animal_actions_log")
           + QStringLiteral(" WHERE ") + platform::db::sameText(QStringLiteral("file1"), file_name)
           + QStringLiteral(" ORDER BY session_ID LIMIT 1"));
    return q.isEmpty() ? QString() : q.field(0).asString();
}

void SaveNotebookEntry(TDataForm& gateway, const QString& animal, const QString& file_name,
                       const QString& details)
{
    // All four checks run before any statement, so a rejected text leaves the table untouched; the
    // first non-empty problem is thrown.
    for (const QString& problem :
         {TDataForm::TooLongProblem(QStringLiteral("The animal name"), animal,
                                    TDataForm::kAnimalChars),
          TDataForm::TooLongProblem(QStringLiteral("The file name"), file_name,
                                    TDataForm::kNotebookFileChars),
          TDataForm::TooLongProblem(QStringLiteral("The comment"), details,
                                    TDataForm::kNotebookDetailsChars),
          gateway.LettersProblem(
              TDataForm::MainDatabase() + QStringLiteral(".animal_actions_log"),
              {{QStringLiteral("bird_name"), QStringLiteral("animal name"), animal},
               {QStringLiteral("file1"), QStringLiteral("file name"), file_name},
               {QStringLiteral("details"), QStringLiteral("comment"), details}})})
        if (!problem.isEmpty())
            throw DbError(problem);
    const QString table = MainTable("animal_actions_log");
    platform::db::Connection& c = gateway.MyConnection1;
    platform::db::Query q(c);
    q.open(QStringLiteral("SELECT session_ID FROM ") + table + QStringLiteral(" WHERE ")
           + platform::db::sameText(QStringLiteral("file1"), file_name) + QStringLiteral(" ORDER BY session_ID LIMIT 1"));
    if (!q.isEmpty()) {
        // Only the file's first entry changes; its date, time and animal stay.
        const int session = q.field(0).asInteger();
        c.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET details=")
               + quoteText(details) + QStringLiteral(" WHERE session_ID=")
               + QString::number(session));
        return;
    }
    // A new entry is stamped with the local date and time of the save.
    const QDateTime now = QDateTime::currentDateTime();
    c.exec(QStringLiteral("INSERT INTO ") + table
           + QStringLiteral(" (date, time, bird_name, file1, details) VALUES (")
           + quoteText(platform::db::sqlDate(now.date())) + QLatin1Char(',')
           + quoteText(platform::db::sqlTime(now.time())) + QLatin1Char(',') + quoteText(animal)
           + QLatin1Char(',') + quoteText(file_name) + QLatin1Char(',') + quoteText(details)
           + QLatin1Char(')'));
}

CommentSave SaveComment(TDataForm& gateway, const QString& animal, const QString& file_name,
                        const QString& typed, const ShownComment& shown)
{
    CommentSave result;
    result.stored = NotebookDetails(gateway, file_name);
    // For example, with stored "old" and shown {this file, "old "}, seen is true and the save goes
    // ahead.
    const bool seen = shown.file == file_name && AsStored(shown.text) == result.stored;
    // With stored "A", typed "B" and a box that stood for another file, the box gets "A\nB" and
    // nothing is written; with typed "", it gets "A".
    if (!seen && !result.stored.isEmpty() && result.stored != AsStored(typed)) {
        result.shown =
            typed.isEmpty() ? result.stored : result.stored + QLatin1Char('\n') + typed;
        return result;
    }
    SaveNotebookEntry(gateway, animal, file_name, typed);
    result.saved = true;
    // Kept as the notebook will give it back, so the caller can record it as the box's new shown
    // comment.
    result.stored = AsStored(typed);
    return result;
}

QString CommentKeptText(const QString& file_name)
{
    return QStringLiteral("The notebook already holds a comment on %1 that this box did not "
                          "show, so it was not written over. The box now shows the stored "
                          "comment followed by what was typed here; press Save again to store "
                          "the box as it stands.")
        .arg(file_name);
}

QString CommentUnreadText(const QString& file_name, const QString& reason)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the file name is not
    // replaced by the reason.
    return QStringLiteral("The comment on %1 could not be read: %2").arg(file_name, reason);
}

}  // namespace explore
