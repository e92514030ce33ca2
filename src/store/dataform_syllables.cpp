// Syllable and brain tables: the row insert, the repair of tables made before `comments`
// existed, the row selections and updates, and the handlers that create the tables.
#include "store/dataform.h"

#include "platform/dialogs.h"
#include "platform/numfmt.h"
#include "platform/sqltext.h"

#include <QRegularExpression>

#include <algorithm>

using platform::formatReal;
using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

// The head of a syllable row insert, up to "VALUES ".
QString SyllableInsertHead(const QString& table)
{
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table);
    sql += QStringLiteral(
        "(serial_number, bird_ID, start_on, duration, mean_pitch, mean_principal_contour, "
        "mean_FM, mean_entropy, mean_goodness_of_pitch, ");
    sql += QStringLiteral("mean_mean_frequency, mean_am2, mean_amplitude,  mean_continuity_f, "
                          "mean_continuity_t, mean_slope, ");
    sql += QStringLiteral(
        "min_pitch, min_principal_contour, min_FM, min_entropy, min_peakFr, min_slope, ");
    sql += QStringLiteral("max_pitch, max_principal_contour, max_FM, max_entropy, max_peakFr, "
                          "max_slope, max_amplitude, max_continuity_f, max_continuity_t,");
    sql += QStringLiteral("var_pitch, var_FM, var_entropy, var_goodness_of_pitch,");
    sql += QStringLiteral(
        "var_mean_frequency, var_am, month, day, hour, minute, second, file_name, comments)");
    return sql + QStringLiteral("VALUES ");
}

// One row's "(...)".
void AppendSyllableValues(QString& sql, const TDataForm::SyllableRow& r)
{
    sql += QStringLiteral("(") + formatReal(r.serial_number) + QStringLiteral(", ")
           + quoteText(r.bird_ID) + QStringLiteral(",");
    // The comma after bird_ID is already in place, so the 34 reals follow it directly, separated
    // by commas with none before the first. They fill start_on through var_am in the order the
    // head lists them, so reals[0] is start_on and reals[33] is var_am. Adding or moving a column
    // in the head means changing this count and the matching index here.
    for (int i = 0; i < 34; ++i) {
        if (i > 0)
            sql += ',';
        sql += formatReal(r.reals[i]);
    }
    // Each of the five time fields adds its own leading comma, so the closing texts start after ",
    // " with no empty value between.
    for (int v : {r.month, r.day, r.hour, r.minute, r.second})
        sql += ',' + QString::number(v);
    sql += QStringLiteral(", ") + quoteText(r.file_name) + QStringLiteral(", ")
           + quoteText(r.comments) + QStringLiteral(")");
}

// A statement of many rows stays far below any server's packet limit (16 MB by default, 1 MB
// on old servers).
constexpr qsizetype kSyllableStatementChars = 256 * 1024;

}  // namespace

// Wraps the one row as a SyllableRow and passes it through the same checks and insert as a batch.
// The record numbers that InsertSyllableRows returns are dropped. reals must point at 34 floats.
void TDataForm::InsertSyllableRow(const QString& table, double serial_number,
                                  const QString& bird_ID, const float reals[34], int month,
                                  int day, int hour, int minute, int second,
                                  const QString& file_name, const QString& comments)
{
    SyllableRow r;
    r.serial_number = serial_number;
    r.bird_ID = bird_ID;
    std::copy(reals, reals + 34, r.reals);
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.minute = minute;
    r.second = second;
    r.file_name = file_name;
    r.comments = comments;
    InsertSyllableRows(table, {r});
}

// The checks run in a fixed order and each throws before any SQL is sent. Lengths come first, as
// RowsRefused; letters the table cannot hold come next, as LettersRefused. Only then are the rows
// sent, batched into multi-row INSERT statements.
TDataForm::SyllableRecnums TDataForm::InsertSyllableRows(const QString& table,
                                                         const std::vector<SyllableRow>& rows)
{
    // Nothing is stored cut: a text that does not fit its column refuses the rows.
    for (const SyllableRow& r : rows)
        for (const QString& problem :
             {TooLongProblem(QStringLiteral("The animal name"), r.bird_ID, kAnimalChars),
              TooLongProblem(QStringLiteral("The file name"), r.file_name,
                             kSyllableFileNameChars),
              TooLongProblem(QStringLiteral("The comment"), r.comments, kSyllableCommentChars)})
            if (!problem.isEmpty())
                throw RowsRefused(problem);
    // The rows of one file mostly share their texts: each is asked about once.
    std::vector<platform::db::ColumnText> texts;
    // The search is linear over (column, text) pairs. For example, 1000 rows from one file with
    // one animal and one comment give just 3 entries to LettersProblem.
    auto add = [&texts](const char* column, const char* what, const QString& text) {
        for (const auto& t : texts)
            if (t.column == QLatin1String(column) && t.text == text)
                return;
        texts.push_back({QLatin1String(column), QLatin1String(what), text});
    };
    for (const SyllableRow& r : rows) {
        add("bird_ID", "animal name", r.bird_ID);
        add("file_name", "file name", r.file_name);
        add("comments", "comment", r.comments);
    }
    const QString letters = LettersProblem(table, texts);
    if (!letters.isEmpty())
        throw LettersRefused(letters);
    SyllableRecnums recnums;
    const QString head = SyllableInsertHead(table);
    size_t i = 0;
    // Every statement carries at least one row. Rows are added until the text reaches
    // kSyllableStatementChars, and the size is checked only after a row is appended. With rows of
    // about 1000 characters, a statement stops at about 263 rows, slightly past 262144 characters.
    // With no rows the loop never runs, and recnums is returned as constructed.
    while (i < rows.size()) {
        sql_text = head;
        int n = 0;
        do {
            if (n > 0)
                sql_text += ',';
            AppendSyllableValues(sql_text, rows[i]);
            ++i;
            ++n;
        } while (i < rows.size() && sql_text.size() < kSyllableStatementChars);
        // The first row of a statement has the id the server reports for it; the statement's
        // rows have the ids that follow it.
        const QVariant id = MyConnection1.execute(sql_text)->lastInsertId();
        // If the result carries no valid id, the connection's own last insert id is used instead.
        recnums.last_statement_first = id.isValid() ? id.toLongLong()
                                                    : MyConnection1.lastInsertId();
        recnums.last_statement_rows = n;
        // first is taken from the first statement only; the later statements just overwrite the
        // last_statement fields.
        if (recnums.first == 0)
            recnums.first = recnums.last_statement_first;
    }
    return recnums;
}

// Only the last statement's first id and row count are kept, so the last id is derived from the
// server's auto_increment_increment step, clamped to at least 1. For example, first id 500, 10
// rows and step 2 give 500 + 9 * 2 = 518. With one row or none, the first id is returned as it is.
qint64 TDataForm::LastSyllableRecnum(const SyllableRecnums& recnums)
{
    if (recnums.last_statement_rows <= 1)
        return recnums.last_statement_first;
    const qint64 step =
        std::max<qint64>(MyConnection1.scalar(QStringLiteral("SELECT @@auto_increment_increment"))
                             .toLongLong(),
                         1);
    return recnums.last_statement_first + (recnums.last_statement_rows - 1) * step;
}

// The new name gets the same length and letter checks as an insert. Only rows whose recnum lies in
// the inclusive range and whose file_name matches from are renamed, so rows of other files in that
// range keep their names.
void TDataForm::RenameSyllableRowsFile(const QString& table, int first_recnum, int last_recnum,
                                       const QString& from, const QString& to)
{
    const QString problem =
        TooLongProblem(QStringLiteral("The file name"), to, kSyllableFileNameChars);
    if (!problem.isEmpty())
        throw RowsRefused(problem);
    const QString letters =
        LettersProblem(table, {{QStringLiteral("file_name"), QStringLiteral("file name"), to}});
    if (!letters.isEmpty())
        throw LettersRefused(letters);
    MyConnection1.exec(QStringLiteral("UPDATE ") + quoteIdentifier(table)
                       + QStringLiteral(" SET file_name=") + quoteText(to)
                       + QStringLiteral(" WHERE recnum BETWEEN ") + QString::number(first_recnum)
                       + QStringLiteral(" AND ") + QString::number(last_recnum)
                       + QStringLiteral(" AND ")
                       + platform::db::sameText(QStringLiteral("file_name"), from));
}

bool TDataForm::SyllableRowStored(const QString& table, qint64 recnum, const QString& file_name)
{
    // A count above zero means the row exists with that file name. LOCK IN SHARE MODE makes the
    // read take shared locks, which only matter inside a transaction.
    return MyConnection1
               .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table)
                       + QStringLiteral(" WHERE recnum=") + QString::number(recnum)
                       + QStringLiteral(" AND ")
                       + platform::db::sameText(QStringLiteral("file_name"), file_name)
                       + QStringLiteral(" LOCK IN SHARE MODE"))
               .toInt()
           > 0;
}

bool TDataForm::HasBrainColumns(const QString& name)
{
    // The first column of SHOW COLUMNS is the field name. The presence of ch1_entropy is what
    // marks a table as one with brain columns.
    return FirstColumn(QStringLiteral("SHOW COLUMNS FROM ") + quoteIdentifier(name))
        .contains(QLatin1String("ch1_entropy"));
}

void TDataForm::CreateBrainTable(const QString& name)
{
    // An existing table that already has brain columns is kept with its rows. One without them is
    // dropped only after the user answers Yes. Any other answer returns and leaves that table as
    // it was.
    if (HasTable(name)) {
        if (HasBrainColumns(name))
            return;
        if (ui::messageBox(QStringLiteral("A table name already exists, but its format does not "
                                          "match this module -- replace by a new table?"),
                           QStringLiteral("Warning"), ui::btnYes | ui::btnNo, ui::Icon::Warning)
            != ui::mrYes)
            return;
        DropTable(name);
    }
    MakeTable(name, SyllableTableStatement(name, true));
}

void TDataForm::AddCommentsColumn(const QString& name)
{
    // The column is added only when describe lists exactly 44 fields. After the ALTER the table
    // has 45, so a second call does nothing.
    if (FirstColumn(QStringLiteral("describe ") + quoteIdentifier(name)).size() != 44)
        return;
    RunCommand(QStringLiteral("ALTER TABLE ") + quoteIdentifier(name)
               + QStringLiteral(" ADD `comments` varchar(80) default '0';"));
}

// In recnum order: intervals of a table follow one another by recnum.
TDataForm::Rows TDataForm::SelectSyllableRange(int which, int recnum_above, int duration_above,
                                               int duration_below, int limit)
{
    // which == 1 selects Records1 and any other value selects Records. Both duration bounds are
    // strict. For example, recnum_above 100 and limit 50 return the next 50 matching rows after
    // recnum 100.
    const platform::db::Table& t = which == 1 ? Records1 : Records;
    return RunQuery(QStringLiteral("SELECT * FROM ") + quoteIdentifier(t.tableName())
             + QStringLiteral(" WHERE recnum>") + QString::number(recnum_above)
             + QStringLiteral(" AND duration>") + QString::number(duration_above)
             + QStringLiteral(" AND duration<") + QString::number(duration_below)
             + QStringLiteral(" ORDER BY recnum LIMIT ") + QString::number(limit));
}

TDataForm::Rows TDataForm::SelectRowsWhere(const QString& condition)
{
    // The condition is SQL typed in the calling window: one expression that only reads this
    // database, never a second statement, stopped by the server when it runs too long.
    const QString what = QStringLiteral("The condition");
    // The condition is checked before any query is built, so a rejected condition never reaches
    // the SELECT.
    platform::db::requireReadOnlyCondition(MyConnection1, condition, what);
    try {
        return RunQuery(platform::db::withTypedStatementTime(
            MyConnection1, QStringLiteral("SELECT * FROM ") + quoteIdentifier(Records.tableName())
                               + QStringLiteral(" WHERE ") + condition));
    } catch (const DbError& e) {
        // A server error is turned into the typed-statement failure that names "The condition" for
        // the calling window.
        throw platform::db::typedStatementFailure(MyConnection1, e, what);
    }
}

namespace {

// The value of UpdateRowField as an SQL literal: a number stays as written; a text the caller
// put between single quotes, or any other text, becomes an escaped text literal.
QString updateValueLiteral(const QString& value)
{
    // The pattern accepts forms such as " -3.5e2 ", "1." and ".5", which are returned trimmed.
    // Anything with other characters, such as "12abc", falls through to the text cases.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
    if (number.match(value).hasMatch())
        return value.trimmed();
    // The quoted test comes before the NULL test, so "'NULL'" stays a text. For example,
    // 'O''Brien' becomes the text O'Brien, escaped again by quoteText.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        // Inside the quotes, a doubled quote stands for one.
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QStringLiteral("''"), QStringLiteral("'"));
        return quoteText(inner);
    }
    // NULL in any letter case becomes the SQL keyword rather than a text.
    if (value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("NULL");
    return quoteText(value);
}

}  // namespace

void TDataForm::UpdateRowField(const QString& table, const QString& field, const QString& value,
                               int recnum)
{
    // The field name is quoted as an identifier, and only the single row with this recnum is
    // changed.
    RunCommand(QStringLiteral("update ") + quoteIdentifier(table) + QStringLiteral(" set ")
               + quoteIdentifier(field) + QStringLiteral("=") + updateValueLiteral(value)
               + QStringLiteral(" where recnum=") + QString::number(recnum));
}

bool TDataForm::new_tableClick()
{
    QString answer;
    // Cancelling the prompt or leaving it empty returns false before any table is touched.
    if (!ui::inputQuery(QStringLiteral("New Table"),
                        QStringLiteral("The prefix syll_ will be automatically added to the name "
                                       "you type"),
                        answer)
        || answer.isEmpty())
        return false;
    const QString prefix = QStringLiteral("syll_");
    // The typed part is checked together with the syll_ prefix it will carry.
    if (!CheckTypedTableName(answer, prefix))
        return false;
    const QString name = prefix + answer;
    // The table is created before it is opened on current_table and counted. The name, data source
    // and Song1's table then follow the newly opened table, and stateChanged is emitted last.
    CreateSyllableTable(name);
    OpenTableOn(*current_table, name);
    CountRecsClick();
    table_name = name;
    BindDataSource(current_table);
    Song1.setTableName(Records.tableName());
    emit stateChanged();
    return true;
}

bool TDataForm::new_brain_tableClick()
{
    QString answer;
    if (!ui::inputQuery(QStringLiteral("New Brain Table"),
                        QStringLiteral("Table name must start with a letter, e.g., BirdBrain_109:"),
                        answer)
        || answer.isEmpty())
        return false;
    // Brain table names get no prefix, and unlike a syllable table, Song1's table name is not
    // changed here.
    if (!CheckTypedTableName(answer))
        return false;
    CreateBrainTable(answer);
    OpenTableOn(*current_table, answer);
    CountRecsClick();
    table_name = answer;
    BindDataSource(current_table);
    emit stateChanged();
    return true;
}
