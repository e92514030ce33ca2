/*
 * Runs a batch of similarity scorings one pair per Step, in one of four modes: list items paired
 * in order (0), every item of one list against every item of the other (1), each row of a
 * selection scored as sound 2 against the user's sound 1 (2), or every row of one table against
 * every row of another (default). CSimilarityBatch keeps a place (list items, row positions,
 * counters), which Start resets, Step advances, and Place and GoBack save and restore. Sounds are
 * loaded through Ensure, which skips a load whose file the comparator still holds. A missing file
 * pauses the run until Resume, a load or scoring problem skips the pair, and an exception ends the
 * run. Rows come from the database, sorted by recnum.
 */
#include "explore/similarity_batch.h"

#include "store/dataform.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/sqltext.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace explore {

using platform::db::DbError;

namespace {

// What stands at a batch file's path when it is no sound file to read: nothing, or a folder, a
// named pipe or a device of that name.
QString NotASoundFile(const QString& path)
{
    // A failing stat reports the path as missing; otherwise the kind of file found there is named.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing file ") + path;
    const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a named pipe"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "not a regular file";
    return path + QStringLiteral(" is ") + QLatin1String(what) + QStringLiteral(", not a sound file");
}

}  // namespace

const QString CSimilarityBatch::kMissingMessage =
    QStringLiteral("could not find the file -- please change destination folder and click 'resume'");
const QString CSimilarityBatch::kExceptionMessage =
    QStringLiteral("an exception has occured, could not finish the batch");

namespace {

// Saturates at int's limits and maps NaN to 0 rather than converting an out-of-range value; 3e9,
// for example, gives INT_MAX.
int TruncToInt(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);  // toward zero
}

}  // namespace

BatchFrames BatchInterval(double start_on, double duration, float to_ms_start, float to_ms,
                          int buffer)
{
    // Worked in long double, and the end adds the already truncated start. Example: start_on 500,
    // to_ms_start 2 and buffer 10 give start = 250 - 10 = 240; duration 100 with to_ms 2 gives end
    // = 50 + 240 + 20 = 310, so there is a buffer on each side.
    const long double b = buffer;
    const int start = TruncToInt(static_cast<long double>(start_on)
                                     / static_cast<long double>(to_ms_start)
                                 - b);
    const int end = TruncToInt(static_cast<long double>(duration) / static_cast<long double>(to_ms)
                               + start + 2 * b);
    return {start, end};
}

QString JoinBatchPath(const QString& folder, const QString& file_name)
{
    // An empty folder leaves the file name to mapPath alone; otherwise a separator in the folder's
    // own style is added unless one already ends it.
    QString f = folder.trimmed();
    if (f.isEmpty())
        return platform::mapPath(file_name);
    if (!f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\')))
        f += platform::isWindowsPath(f) ? QLatin1Char('\\') : QLatin1Char('/');
    return platform::mapPath(f + file_name);
}

QString BatchScoreText(float score)
{
    // to_chars writes the shortest text that reads back as the same float, whatever the locale; 32
    // characters hold any float.
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, score);
    return QString::fromLatin1(text, static_cast<int>(r.ptr - text));
}

// ------------------------------------------------------------ the run

void CSimilarityBatch::Start(int run_mode)
{
    // An item of -1 means nothing has been visited yet, which cross mode reads as start at (0, 0).
    // target_rows bounds only the query mode. The text "nothing" records that no load of this
    // batch is known, so the first pair loads both sounds.
    mode = run_mode;
    item1 = item2 = -1;
    pos1 = pos2 = 0;
    target_row = 0;
    target_rows = mode == 2 ? static_cast<int>(rows1.size()) : 0;
    last_batch_file1 = last_batch_file2 = QStringLiteral("nothing");
    stopped_on_missing = false;
    scored = skipped = 0;
    warned_pairs.clear();
    batch_running = true;
}

void CSimilarityBatch::Resume()
{
    // In query mode a missing-file stop leaves pos1 on the missing row, so Resume moves past it;
    // in table mode the positions stay put and the same pair is tried again.
    if (mode == 2 && stopped_on_missing)
        ++pos1;
    stopped_on_missing = false;
    batch_running = true;
}

BatchPlace CSimilarityBatch::Place() const
{
    // During a step this returns the place the step began from, not a half-moved state.
    if (stepping)
        return step_start;
    return {item1, item2, pos1, pos2, target_row, scored, skipped, stopped_on_missing};
}

void CSimilarityBatch::GoBack(const BatchPlace& place)
{
    // A GoBack that arrives while a step runs is only recorded; Step applies it after StepOnce
    // returns and halts the run, so the step cannot overwrite it.
    if (stepping) {
        go_back_pending = true;
        go_back_to = place;
        return;
    }
    // Outside a step the place moves at once, and the running state is left as it is.
    MoveTo(place);
}

void CSimilarityBatch::MoveTo(const BatchPlace& place)
{
    item1 = place.item1;
    item2 = place.item2;
    pos1 = place.pos1;
    pos2 = place.pos2;
    target_row = place.target_row;
    scored = place.scored;
    skipped = place.skipped;
    stopped_on_missing = place.stopped_on_missing;
}

BatchStepResult CSimilarityBatch::Step(BatchComparator& comparator)
{
    // A run that has stopped answers Finished without touching the place.
    if (!batch_running) {
        BatchStepResult r;
        r.stop = BatchStop::Finished;
        return r;
    }
    // step_start is taken before stepping is set, while Place still reports the live fields.
    step_start = Place();
    go_back_pending = false;
    stepping = true;
    BatchStepResult r = StepOnce(comparator);
    stepping = false;
    if (go_back_pending) {
        go_back_pending = false;
        MoveTo(go_back_to);
        batch_running = false;
    }
    return r;
}

BatchStepResult CSimilarityBatch::StepOnce(BatchComparator& comparator)
{
    BatchStepResult r;
    // out_of_range from StepLists, DbError and any other std::exception all end the run as Failed;
    // a DbError supplies its own message, any other exception its what().
    try {
        switch (mode) {
        case 0:
            r = StepLists(comparator, true);
            break;
        case 1:
            r = StepLists(comparator, false);
            break;
        case 2:
            r = StepQuery(comparator);
            break;
        default:
            r = StepTables(comparator);
            break;
        }
    } catch (const std::exception& e) {
        batch_running = false;
        r = BatchStepResult();
        r.stop = BatchStop::Failed;
        r.message = kExceptionMessage;
        const QString what = dynamic_cast<const DbError*>(&e)
                                 ? static_cast<const DbError&>(e).message()
                                 : QString::fromLocal8Bit(e.what());
        r.reason = what;
        r.log = QStringLiteral("the batch ended: ") + what;
        return r;
    }
    // Only scored pairs are counted here; skipped pairs are counted inside the step.
    if (r.scored)
        ++scored;
    if (r.stop == BatchStop::MissingFile) {
        stopped_on_missing = true;
        r.message = kMissingMessage;
    }
    // Every stop reason, Finished included, ends the run, so Resume or Start is needed to go on.
    if (r.stop != BatchStop::None)
        batch_running = false;
    return r;
}

bool CSimilarityBatch::LastLoadStands(BatchComparator& c, int sound, const QString& path) const
{
    // Both must hold: the batch's last recorded load for this sound names this path, and the
    // comparator still holds it. A sound replaced outside the batch is therefore loaded again.
    return path == (sound == 1 ? last_batch_file1 : last_batch_file2) && c.Holds(sound, path);
}

QString CSimilarityBatch::Ensure(BatchComparator& c, int sound, const QString& path, bool draw)
{
    if (LastLoadStands(c, sound, path))
        return {};
    QString& last = sound == 1 ? last_batch_file1 : last_batch_file2;
    // What the engine held is no longer known once a load was tried.
    last = QStringLiteral("nothing");
    const QString problem = c.LoadSound(sound, path, draw);
    // last takes the path only after a load that reports no problem.
    if (problem.isEmpty())
        last = path;
    return problem;
}

BatchStepResult CSimilarityBatch::StepLists(BatchComparator& c, bool pairs)
{
    BatchStepResult r;
    const int n1 = static_cast<int>(list1.size()), n2 = static_cast<int>(list2.size());
    int i = 0, j = 0;
    // Pairs mode walks both lists together from (item1, item2), clamped at 0 for a fresh run, and
    // advances both after scoring.
    if (pairs) {
        i = std::max(item1, 0);
        j = std::max(item2, 0);
    } else {
        // The end test comes first: the run ends at the step after the last pair.
        if (item1 == n1 - 1 && item2 == n2 - 1) {
            r.stop = BatchStop::Finished;
            return r;
        }
        // In cross mode list1's item runs fastest. Example with two items in each list: (0,0),
        // (1,0), (0,1), (1,1), and the next step finishes.
        if (item2 < 0) {
            i = j = 0;
        } else if (item1 >= n1 - 1) {
            i = 0;
            j = item2 + 1;
        } else {
            i = item1 + 1;
            j = item2;
        }
    }
    // An empty list, or a place past a list's end, throws; StepOnce turns this into a Failed stop
    // with this text as its reason.
    if (i >= n1 || j >= n2)
        throw std::out_of_range(QStringLiteral("List%1 has no item %2")
                                    .arg(i >= n1 ? 1 : 2)
                                    .arg(i >= n1 ? i : j)
                                    .toStdString());
    // The place is stored before loading, so a skipped pair still counts as visited.
    item1 = i;
    item2 = j;
    const QString& a = list1[i];
    const QString& b = list2[j];

    // Sound 2 is loaded only when sound 1 loaded; a problem with either skips the pair.
    QString problem = Ensure(c, 1, a, false);
    if (problem.isEmpty())
        problem = Ensure(c, 2, b, false);
    if (!problem.isEmpty()) {
        ++skipped;
        r.log = a + QStringLiteral(" : ") + b + QStringLiteral(" : skipped: ") + problem;
    } else {
        BatchPair pair;
        pair.mode = mode;
        ScoreInto(r, c, pair, a + QStringLiteral(" : ") + b, a + QLatin1Char('\n') + b);
    }
    if (pairs) {
        // The run finishes right after the pair that reaches either list's last item; otherwise
        // both items move on.
        if (i >= n1 - 1 || j >= n2 - 1) {
            r.stop = BatchStop::Finished;
        } else {
            item1 = i + 1;
            item2 = j + 1;
        }
    }
    return r;
}

BatchStepResult CSimilarityBatch::StepQuery(BatchComparator& c)
{
    BatchStepResult r;
    // Ends after batch_limit rows or the query's row count, whichever is smaller, or once pos1
    // leaves rows1.
    if (!(target_row < batch_limit && target_row < target_rows)
        || pos1 >= static_cast<int>(rows1.size())) {
        r.stop = BatchStop::Finished;
        return r;
    }
    // target_row counts attempted rows, including one that stops on a missing file.
    ++target_row;
    const BatchRow& row = rows1[static_cast<size_t>(pos1)];
    const QString path = JoinBatchPath(folder1, row.file_name);
    const QString which = QStringLiteral("sound 1 : %1 (recnum %2)").arg(row.file_name).arg(row.recnum);
    // Existence is checked only for a file the engine does not already hold from the last load. A
    // missing file stops the run without moving pos1.
    if (!LastLoadStands(c, 2, path) && !c.FileExists(path)) {
        r.stop = BatchStop::MissingFile;
        r.missing = path;
        r.log = which + QStringLiteral(" : ") + NotASoundFile(path);
        return r;
    }
    // Each row's file goes into sound 2 and is drawn; sound 1 stays as the user loaded it.
    const QString problem = Ensure(c, 2, path, true);
    if (!problem.isEmpty()) {
        ++skipped;
        r.log = which + QStringLiteral(" : skipped: ") + problem;
    } else {
        BatchPair pair;
        pair.mode = 2;
        pair.set2 = true;
        pair.frames2 =
            BatchInterval(row.start_on, row.duration, batch_to_ms_start, batch_to_ms, batch_buffer);
        // Sound 1 is the user's, whatever its file.
        ScoreInto(r, c, pair, which, QLatin1Char('\n') + path);
    }
    ++pos1;
    return r;
}

void CSimilarityBatch::ScoreInto(BatchStepResult& r, BatchComparator& c, const BatchPair& pair,
                                 const QString& which, const QString& files)
{
    // The comparator's warning is logged only the first time for each pair of files, keyed by
    // their joined paths.
    QString warning = c.PairWarning();
    if (!warning.isEmpty()) {
        if (warned_pairs.contains(files))
            warning.clear();
        else
            warned_pairs << files;
    }
    try {
        r.score = c.ScorePair(pair);
        r.scored = true;
        r.log = which + QStringLiteral(" : ") + BatchScoreText(r.score);
    } catch (const BatchPairRefused& e) {
        ++skipped;
        r.log = which + QStringLiteral(" : skipped: ") + e.reason();
    }
    if (!warning.isEmpty())
        r.log += QStringLiteral(" : ") + warning;
}

void CSimilarityBatch::AdvanceTables()
{
    // pos1 runs fastest, wrapping to 0 as pos2 moves on. Example with three rows in table 1: (2,
    // 0) is followed by (0, 1). Once pos2 reaches the size of rows2 the callers finish.
    const int n1 = static_cast<int>(rows1.size());
    if (pos1 < n1 - 1) {
        ++pos1;
        return;
    }
    pos1 = 0;
    ++pos2;
}

BatchStepResult CSimilarityBatch::StepTables(BatchComparator& c)
{
    BatchStepResult r;
    const int n1 = static_cast<int>(rows1.size()), n2 = static_cast<int>(rows2.size());
    if (n1 == 0 || n2 == 0 || pos2 >= n2 || pos1 >= n1) {
        r.stop = BatchStop::Finished;
        return r;
    }
    const BatchRow& row1 = rows1[static_cast<size_t>(pos1)];
    const BatchRow& row2 = rows2[static_cast<size_t>(pos2)];
    const QString path1 = JoinBatchPath(folder1, row1.file_name);
    const QString path2 = JoinBatchPath(folder2, row2.file_name);
    const QString which = QStringLiteral("%1 (recnum %2) : %3 (recnum %4)")
                              .arg(row1.file_name)
                              .arg(row1.recnum)
                              .arg(row2.file_name)
                              .arg(row2.recnum);
    // Sound 1 is checked and loaded before sound 2; a failure of either ends the step before the
    // other is tried.
    for (const auto& [sound, path] : {std::pair<int, const QString&>{1, path1}, {2, path2}}) {
        if (!LastLoadStands(c, sound, path) && !c.FileExists(path)) {
            // The pair is retried after Resume.
            r.stop = BatchStop::MissingFile;
            r.missing = path;
            r.log = which + QStringLiteral(" : ") + NotASoundFile(path);
            return r;
        }
        const QString problem = Ensure(c, sound, path, true);
        if (!problem.isEmpty()) {
            ++skipped;
            r.log = which + QStringLiteral(" : skipped: ") + problem;
            // Unlike a missing file, a load problem skips the pair and moves on.
            AdvanceTables();
            if (pos2 >= n2)
                r.stop = BatchStop::Finished;
            return r;
        }
    }
    BatchPair pair;
    pair.mode = 3;
    pair.set1 = pair.set2 = true;
    pair.frames1 =
        BatchInterval(row1.start_on, row1.duration, batch_to_ms_start, batch_to_ms, batch_buffer);
    pair.frames2 =
        BatchInterval(row2.start_on, row2.duration, batch_to_ms_start, batch_to_ms, batch_buffer);
    ScoreInto(r, c, pair, which, path1 + QLatin1Char('\n') + path2);
    AdvanceTables();
    if (pos2 >= n2)
        r.stop = BatchStop::Finished;
    return r;
}

// ------------------------------------------------------------ rows

namespace {

std::vector<BatchRow> TakeRows(platform::db::RowSet& rows, const QString& source)
{
    // These three columns are required; recnum is optional.
    for (const char* column : {"file_name", "start_on", "duration"})
        if (!rows.hasField(QLatin1String(column)))
            throw DbError(QStringLiteral("The rows of %1 have no column %2.")
                              .arg(source, QLatin1String(column)));
    const bool numbered = rows.hasField(QStringLiteral("recnum"));
    const int file = rows.fieldIndex(QStringLiteral("file_name"));
    const int start = rows.fieldIndex(QStringLiteral("start_on"));
    const int duration = rows.fieldIndex(QStringLiteral("duration"));
    const int recnum = numbered ? rows.fieldIndex(QStringLiteral("recnum")) : -1;
    std::vector<BatchRow> out;
    out.reserve(static_cast<size_t>(rows.recordCount()));
    for (rows.first(); !rows.eof(); rows.next()) {
        BatchRow r;
        // Without a recnum column, rows are numbered 1, 2, ... in the order they are read.
        r.recnum = numbered ? rows.field(recnum).asInteger() : static_cast<int>(out.size()) + 1;
        r.file_name = rows.field(file).asString();
        r.start_on = rows.field(start).asFloat();
        r.duration = rows.field(duration).asFloat();
        out.push_back(std::move(r));
    }
    // The stable sort keeps read order among equal recnums, so rows already ordered by recnum pass
    // through unchanged.
    std::stable_sort(out.begin(), out.end(),
                     [](const BatchRow& a, const BatchRow& b) { return a.recnum < b.recnum; });
    return out;
}

}  // namespace

std::vector<BatchRow> ReadBatchTable(TDataForm& gateway, const QString& table)
{
    // The table name is quoted as an identifier before it joins the query text.
    const TDataForm::Rows rows =
        gateway.RunQuery(QStringLiteral("SELECT recnum, file_name, start_on, duration FROM ")
                         + platform::db::quoteIdentifier(table)
                         + QStringLiteral(" ORDER BY recnum"));
    return TakeRows(*rows, table);
}

std::vector<BatchRow> ReadBatchSelection(TDataForm& gateway, const QString& table,
                                         const QString& condition)
{
    // The page is made for typing the condition: it runs as typed, in one statement, as one
    // expression that only reads this database, stopped by the server when it runs too long.
    const QString what = QStringLiteral("The condition of the rows");
    // The read-only check runs before the query is built. A DbError from running it is rethrown as
    // whatever typedStatementFailure makes of it, with the same description.
    platform::db::requireReadOnlyCondition(gateway.MyConnection1, condition, what);
    TDataForm::Rows rows;
    try {
        rows = gateway.RunQuery(platform::db::withTypedStatementTime(
            gateway.MyConnection1, QStringLiteral("SELECT * FROM ")
                                       + platform::db::quoteIdentifier(table)
                                       + QStringLiteral(" WHERE ") + condition));
    } catch (const platform::db::DbError& e) {
        throw platform::db::typedStatementFailure(gateway.MyConnection1, e, what);
    }
    return TakeRows(*rows, table);
}

}  // namespace explore
