// Similarity scores and their sections, bouts, and the notebook notes kept per sound file.
#include "store/dataform.h"

#include "platform/numfmt.h"

#include <QDateTime>

#include <algorithm>

using platform::formatReal;
using platform::db::quoteIdentifier;
using platform::db::quoteText;
using platform::db::DbError;

void TDataForm::InsertSimilaritySections(int recnum, float start1, float end1, float start2,
                                         float end2, float accuracy)
{
    sql_text = QStringLiteral("INSERT INTO similarity_sections(recnum,start1,end1,start2,end2,"
                              "accuracy)VALUES (")
               + QString::number(recnum);
    for (float v : {start1, end1, start2, end2, accuracy})
        sql_text += ',' + formatReal(v);
    sql_text += QStringLiteral(");");
    MyConnection1.exec(sql_text);
}

namespace {

// The values of a score row as the INSERT lists them: "(song1,...,sequential_match)".
QString ScoreRowValues(const SimilarityScoreRow& row)
{
    QString s = QStringLiteral("(") + quoteText(row.song1) + ',' + quoteText(row.song2);
    for (float v : {row.start1, row.end1, row.start2, row.end2})
        s += ',' + formatReal(v);
    s += ',' + QString::number(row.score);
    for (float v : {row.similarity, row.accuracy, row.Kolmogorov_Smirnov})
        s += ',' + formatReal(v);
    s += ',' + QString::number(row.period) + ',' + QString::number(row.random_period) + ','
         + quoteText(row.comments) + ',' + formatReal(row.sequential_match) + ')';
    return s;
}

QString ScoreInsertHead(const QString& table)
{
    return QStringLiteral("INSERT INTO ") + quoteIdentifier(table)
           + QStringLiteral("(song1,song2,start1,end1,start2,end2,score,similarity,accuracy,"
                            "Kolmogorov_Smirnov,period,random_period,comments,"
                            "sequential_match)VALUES ");
}

}  // namespace

void TDataForm::FitScoreRows(const std::vector<SimilarityScoreRow>& rows)
{
    const QString table = similarity.tableName();
    // Letters first: no column is widened for rows that cannot be stored anyway.
    std::vector<platform::db::ColumnText> texts;
    for (const SimilarityScoreRow& r : rows)
        texts.insert(texts.end(),
                     {{QStringLiteral("song1"), QStringLiteral("sound name"), r.song1},
                      {QStringLiteral("song2"), QStringLiteral("sound name"), r.song2},
                      {QStringLiteral("comments"), QStringLiteral("comment"), r.comments}});
    const QString letters = LettersProblem(table, texts);
    if (!letters.isEmpty())
        throw RowsRefused(letters);
    int song1 = ColumnChars(table, QStringLiteral("song1"));
    if (song1 > 0 && song1 < kScoreSoundChars) {
        const bool longer = std::any_of(rows.begin(), rows.end(), [song1](const auto& r) {
            return r.song1.toUcs4().size() > song1;
        });
        if (longer) {
            // A table of an older version: its `song1` takes what `song2` takes, every row kept.
            // The statement ends any transaction, so it runs before the rows' own.
            if (!WidenColumn(MyConnection1, table, QStringLiteral("song1"),
                             QStringLiteral("varchar(%1) NOT NULL default ''")
                                 .arg(kScoreSoundChars)))
                throw RowsRefused(
                    (Shown(OtherHolder(MyConnection1, table))
                         ? QStringLiteral("The score was not stored: another program is using "
                                          "the table %1, so its song1 column cannot be widened "
                                          "now from %2 characters to hold a longer sound name. "
                                          "Save it again when that program is done with the "
                                          "table.")
                         : QStringLiteral("The score was not stored: the table %1 was busy on "
                                          "the server, so its song1 column cannot be widened "
                                          "now from %2 characters to hold a longer sound name. "
                                          "Save it again."))
                        .arg(table)
                        .arg(song1));
            song1 = ColumnChars(table, QStringLiteral("song1"));
        }
    }
    const int song2 = ColumnChars(table, QStringLiteral("song2"));
    const int comments = ColumnChars(table, QStringLiteral("comments"));
    // Nothing is stored cut: a text that does not fit its column refuses the rows. A column
    // that cannot be read (no such table) is left to the statement's own error.
    for (const SimilarityScoreRow& r : rows)
        for (const QString& problem :
             {song1 > 0 ? TooLongProblem(QStringLiteral("The sound name"), r.song1, song1)
                        : QString(),
              song2 > 0 ? TooLongProblem(QStringLiteral("The sound name"), r.song2, song2)
                        : QString(),
              comments > 0 ? TooLongProblem(QStringLiteral("The comment"), r.comments, comments)
                           : QString()})
            if (!problem.isEmpty())
                throw RowsRefused(problem);
}

int TDataForm::SaveSimilarityScore(const SimilarityScoreRow& row,
                                   const std::vector<SimilaritySectionRow>& sections)
{
    FitScoreRows({row});
    const QString s = ScoreInsertHead(similarity.tableName()) + ScoreRowValues(row) + ';';

    // The score row and its sections are stored together or not at all; a row without
    // sections is one statement, whole or not at all by itself.
    int recnum = 0;
    if (sections.empty()) {
        RunCommand(s);
        recnum = static_cast<int>(MyConnection1.lastInsertId());
        ShowSimilarityRow(recnum);
        return recnum;
    }
    MyConnection1.exec(QStringLiteral("START TRANSACTION"));
    try {
        RunCommand(s);
        recnum = static_cast<int>(MyConnection1.lastInsertId());
        for (const SimilaritySectionRow& sec : sections)
            InsertSimilaritySections(recnum, sec.start1, sec.end1, sec.start2, sec.end2,
                                     sec.accuracy);
        MyConnection1.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            MyConnection1.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
    ShowSimilarityRow(recnum);
    return recnum;
}

void TDataForm::SaveSimilarityScores(const std::vector<SimilarityScoreRow>& rows)
{
    if (rows.empty())
        return;
    FitScoreRows(rows);
    const QString head = ScoreInsertHead(similarity.tableName());
    // A statement of a few hundred rows stays far below the server's packet limit; each one's
    // keys follow from the key it reports, a server's key step apart.
    constexpr size_t kRowsPerStatement = 200;
    std::vector<std::pair<qint64, qint64>> keys;  // the first key and the rows of a statement
    const qint64 step = std::max<qint64>(
        1, MyConnection1.scalar(QStringLiteral("SELECT @@auto_increment_increment")).toLongLong());
    auto last_key = [step](const std::pair<qint64, qint64>& k) {
        return k.first + (k.second - 1) * step;
    };
    MyConnection1.exec(QStringLiteral("START TRANSACTION"));
    try {
        for (size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
            const size_t to = std::min(rows.size(), from + kRowsPerStatement);
            QString s = head;
            for (size_t i = from; i < to; ++i)
                s += (i == from ? QString() : QStringLiteral(",")) + ScoreRowValues(rows[i]);
            RunCommand(s + ';');
            keys.emplace_back(MyConnection1.lastInsertId(), qint64(to - from));
        }
    } catch (...) {
        try {
            MyConnection1.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
    try {
        MyConnection1.exec(QStringLiteral("COMMIT"));
    } catch (const DbError& e) {
        // The answer to the COMMIT may have been lost after the server stored the rows: they
        // count as stored when every one of them is there.
        qint64 found = 0;
        try {
            for (const auto& k : keys)
                found += MyConnection1
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM ")
                                     + quoteIdentifier(similarity.tableName())
                                     + QStringLiteral(" WHERE recnum BETWEEN %1 AND %2 AND "
                                                      "MOD(recnum - %1, %3) = 0")
                                           .arg(k.first)
                                           .arg(last_key(k))
                                           .arg(step))
                             .toLongLong();
        } catch (const DbError&) {
            throw e;
        }
        if (found != qint64(rows.size()))
            throw;
    }
    ShowSimilarityRow(static_cast<int>(last_key(keys.back())));
}

void TDataForm::ShowSimilarityRow(int recnum)
{
    // An open component shows the new row, standing on it.
    if (similarity.active()) {
        similarity.refresh();
        for (similarity.first(); !similarity.eof(); similarity.next())
            if (similarity.fieldByName(QStringLiteral("recnum")).asInteger() == recnum)
                break;
    }
}

void TDataForm::InsertBout(const QString& bird_name, int bout_duration, const QString& file)
{
    // A path the column cannot hold whole would be stored cut, naming another file or none. A
    // live channel's output folder may hold up to kSettingFolderChars: the column is widened
    // for a longer path, as the settings folders are.
    for (const QString& problem :
         {TooLongProblem(QStringLiteral("The animal name"), bird_name, kAnimalChars),
          LettersProblem(QStringLiteral("bouts"),
                         {{QStringLiteral("bird_name"), QStringLiteral("animal name"), bird_name},
                          {QStringLiteral("file"), QStringLiteral("path of the bout's sound file"),
                           file}})})
        if (!problem.isEmpty())
            throw RowsRefused(problem);
    const QString what = QStringLiteral("The path of the bout's sound file");
    const QString past = TooLongProblem(what, file, kBoutWideFileChars);
    if (!past.isEmpty())
        throw RowsRefused(past);
    const int width = ColumnChars(QStringLiteral("bouts"), QStringLiteral("file"));
    if (width > 0 && file.toUcs4().size() > width) {
        if (width < kBoutWideFileChars
            && MyConnection1.scalar(QStringLiteral("SELECT @@in_transaction")).toInt() == 0) {
            if (!WidenColumn(MyConnection1, QStringLiteral("bouts"), QStringLiteral("file"),
                             QStringLiteral("varchar(%1) NOT NULL default ''")
                                 .arg(kBoutWideFileChars)))
                throw RowsRefused(
                    (Shown(OtherHolder(MyConnection1, QStringLiteral("bouts")))
                         ? QStringLiteral("Another program is using the table bouts, so its "
                                          "file column cannot be widened now from %1 "
                                          "characters to hold the path's %2.")
                         : QStringLiteral("The table bouts was busy on the server, so its file "
                                          "column cannot be widened now from %1 characters to "
                                          "hold the path's %2."))
                        .arg(width)
                        .arg(file.toUcs4().size()));
        } else {
            throw RowsRefused(TooLongProblem(what, file, width));
        }
    }
    // quoteText doubles the path's backslashes, so the stored path keeps single ones.
    sql_text = QStringLiteral("INSERT INTO bouts(bird_name, bout_duration,file)VALUES (")
               + quoteText(bird_name) + QStringLiteral(",") + QString::number(bout_duration)
               + QStringLiteral(",") + quoteText(file) + QStringLiteral(");");
    MyConnection1.exec(sql_text);
}

void TDataForm::LogNotebookEntry(const QString& bird_name, const QString& file1,
                                 const QString& details)
{
    for (const QString& problem :
         {TooLongProblem(QStringLiteral("The animal name"), bird_name, kAnimalChars),
          TooLongProblem(QStringLiteral("The file name"), file1, kNotebookFileChars),
          TooLongProblem(QStringLiteral("The comment"), details, kNotebookDetailsChars),
          LettersProblem(QStringLiteral("animal_actions_log"),
                         {{QStringLiteral("bird_name"), QStringLiteral("animal name"), bird_name},
                          {QStringLiteral("file1"), QStringLiteral("file name"), file1},
                          {QStringLiteral("details"), QStringLiteral("comment"), details}})})
        if (!problem.isEmpty())
            throw RowsRefused(problem);
    const QString where = QStringLiteral(" from animal_actions_log where ")
                          + platform::db::sameText(QStringLiteral("file1"), file1);
    if (MyConnection1.scalar(QStringLiteral("Select COUNT(*)") + where).toInt() != 0) {
        // Only the file's first row changes; its date, time and animal stay.
        const Rows first =
            RunQuery(QStringLiteral("Select *") + where + QStringLiteral(" order by session_ID"));
        const int session = first->fieldByName(QStringLiteral("session_ID")).asInteger();
        RunCommand(QStringLiteral("UPDATE animal_actions_log SET details=") + quoteText(details)
                   + QStringLiteral(" WHERE session_ID=") + QString::number(session));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    temp_text = platform::db::sqlDate(now.date());
    RunCommand(QStringLiteral("INSERT INTO animal_actions_log(date, time, bird_name, file1, "
                              "details)VALUES (")
               + quoteText(temp_text) + ',' + quoteText(platform::db::sqlTime(now.time()))
               + ',' + quoteText(bird_name) + ',' + quoteText(file1) + ',' + quoteText(details)
               + QStringLiteral(");"));
}

QString TDataForm::ReadNotebookDetails(const QString& file1)
{
    const Rows rows = RunQuery(QStringLiteral("Select details from animal_actions_log where ")
                               + platform::db::sameText(QStringLiteral("file1"), file1) + QStringLiteral(" order by session_ID"));
    if (rows->isEmpty())
        return {};
    return rows->field(0).asString();
}

void TDataForm::EmptySimilarityTable()
{
    similarity.close();
    RunCommand(QStringLiteral("DELETE FROM ") + quoteIdentifier(similarity.tableName()));
    similarity.open();
}
