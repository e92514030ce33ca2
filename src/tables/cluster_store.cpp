/*
 * Reads syllable rows of a table into a scaled feature matrix for clustering, writes cluster
 * identifiers back by recnum inside transactions, and turns queries into selections of row count
 * and recnums. A typed query runs under a read-only session and a read-only transaction that is
 * always rolled back, and the session is set back to read-write afterwards. The cluster window's
 * integer settings are matched case-insensitively against one key table that also holds their
 * defaults; the filter is kept apart as text. ScreenSettingStore creates its screensetting table
 * once per store before any Load or Save.
 */
#include "tables/cluster_store.h"

#include "platform/db.h"
#include "platform/sqltext.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <algorithm>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace clustering {

namespace {

// The table columns of matrix columns 0..11 (9: the stored identifier, 11: recnum).
const char* const kTableColumns[kColumns] = {
    "duration", "mean_pitch", "mean_entropy", "mean_FM", "mean_mean_frequency",
    "mean_goodness_of_pitch", "var_pitch", "var_FM", "var_entropy", "cluster",
    "var_goodness_of_pitch", "recnum"};

// Joins the numbers with commas and no spaces, e.g. {3, 17, 42} gives "3,17,42"; an empty vector
// gives "", so every caller returns or skips before building an IN (...) list from one.
QString NumberList(const std::vector<int>& values)
{
    QStringList parts;
    parts.reserve(int(values.size()));
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

// Runs `work` inside a transaction: committed when it returns, rolled back when it throws.
template <class Work>
auto InTransaction(TDataForm& gateway, Work work)
{
    // START TRANSACTION goes out before `work` runs, so every command `work` sends on this gateway
    // falls inside the transaction.
    gateway.RunCommand(QStringLiteral("START TRANSACTION"));
    try {
        // `auto result` needs a value, so work that has nothing to answer returns a dummy
        // (WriteClusterValues returns 0).
        auto result = work();
        gateway.RunCommand(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the exception rethrown below is the work's own,
        // not the rollback's.
        try {
            gateway.RunCommand(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

// The count is taken first; recnums are collected only when the result has a recnum column,
// otherwise the selection carries the count alone. The cursor is left past the last row.
Selection SelectionOf(platform::db::Query& rows)
{
    Selection s;
    s.rows = rows.recordCount();
    if (!rows.hasField(QStringLiteral("recnum")))
        return s;
    const int column = rows.fieldIndex(QStringLiteral("recnum"));
    for (rows.first(); !rows.eof(); rows.next())
        s.recnums.push_back(rows.field(column).asInteger());
    return s;
}

}  // namespace

QString ItemCaption(int item)
{
    // Indexed by item, not by matrix column; an item outside 0..kItems-1 gives an empty caption.
    static const char* const captions[kItems] = {
        "syllable duration", "mean pitch",      "mean entropy",   "mean FM",
        "mean goodness of pitch", "mean mean-frequency", "variance pitch", "variance FM",
        "variance entropy", "variance mean frequency", "variance goodness"};
    return item >= 0 && item < kItems ? QString::fromLatin1(captions[item]) : QString();
}

FeatureScale ScaleOf(const Toption& o)
{
    FeatureScale s;
    // One median and deviation per matrix column; the cluster and recnum columns, which
    // ReadInterval copies unscaled, get 0 and 1.
    const double pairs[kColumns][2] = {
        {o.medianDuration, o.deviationDuration}, {o.medianPitch, o.deviationPitch},
        {o.medianEntropy, o.deviationEntropy},   {o.medianFM, o.deviationFM},
        {o.medianPeakFr, o.deviationPeakFr},     {o.medianPgood, o.deviationPgood},
        {o.medianVarPitch, o.deviationVarPitch}, {o.medianVarFM, o.deviationVarFM},
        {o.medianVarEnt, o.deviationVarEnt},     {0, 1},
        {o.medianVarPGood, o.deviationVarPGood}, {0, 1}};
    for (int c = 0; c < kColumns; ++c) {
        s.median[c] = pairs[c][0];
        s.mad[c] = pairs[c][1];
    }
    return s;
}

IntervalRequest MakeRequest(bool whole_table, int location, int min_duration, int max_duration,
                            int interval_size, int record_count)
{
    IntervalRequest r;
    r.whole_table = whole_table;
    // The whole table is read from recnum 1 with durations between 0 and 10000, at most 100000
    // rows: 250000 records give a limit of 100000, 5000 give 5000. Otherwise the caller's
    // location, duration bounds and interval size are used as given.
    if (whole_table) {
        r.recnum_above = 1;
        r.duration_above = 0;
        r.duration_below = 10000;
        r.limit = std::min(record_count, 100000);
    } else {
        r.recnum_above = location;
        r.duration_above = min_duration;
        r.duration_below = max_duration;
        r.limit = interval_size;
    }
    return r;
}

IntervalReading ReadInterval(TDataForm& gateway, const IntervalRequest& request,
                             const std::array<bool, kItems>& flags, const FeatureScale& scale,
                             CFeatureMatrix& matrix, bool show_data)
{
    // Columns 0 to 5 are read at every reading; merging, slot means and tracing use them.
    std::array<bool, kColumns> read{};
    for (int c = 0; c <= 5; ++c)
        read[c] = true;
    // Each ticked item adds its column to those read; a median absolute deviation of 0 is refused
    // here, before any row is fetched.
    for (int item = 0; item < kItems; ++item) {
        const int c = ItemColumn(item);
        if (c < 0 || !flags[item])
            continue;
        read[c] = true;
        if (scale.mad[c] == 0)
            throw Refused(QStringLiteral("The feature scale gives \"%1\" a median absolute "
                                         "deviation of 0, so it cannot be compared. Untick it "
                                         "or choose another feature scale in Options.")
                              .arg(ItemCaption(item)));
    }

    IntervalReading out;
    const TDataForm::Rows rows = gateway.SelectSyllableRange(
        0, request.recnum_above, request.duration_above, request.duration_below,
        std::max(0, request.limit));
    out.returned = rows->recordCount();
    out.n = IntervalSyllables(request.limit, out.returned, request.whole_table);
    // A partial interval with no syllables returns with enough still false and nothing read; a
    // whole-table reading goes on even when n is 0.
    if (out.n == 0 && !request.whole_table)
        return out;
    out.enough = true;
    std::array<int, kColumns> index{};
    // Columns are found by name, so the order of the query's columns does not matter.
    for (int c = 0; c < kColumns; ++c)
        index[c] = rows->fieldIndex(QLatin1String(kTableColumns[c]));
    const int fileColumn = rows->fieldIndex(QStringLiteral("file_name"));

    rows->first();
    if (!rows->eof())
        out.first_file = rows->field(fileColumn).asString();
    // Matrix rows are numbered from 1; the loop stops at n rows or at the end of the result,
    // whichever comes first.
    for (int i = 1; i <= out.n && !rows->eof(); ++i) {
        for (int c = 0; c < kColumns; ++c) {
            // Cluster and recnum are stored as read; any other column is written only when read
            // and then scaled, so an unread column keeps what the matrix held before.
            if (c == kClusterColumn || c == kRecnumColumn)
                matrix.at(i, c) = float(rows->field(index[c]).asFloat());
            else if (read[c])
                matrix.at(i, c) = ScaledValue(float(rows->field(index[c]).asFloat()),
                                              scale.median[c], scale.mad[c]);
        }
        // One text line per row, each of the 12 values followed by " , ".
        if (show_data) {
            QString line;
            for (int c = 0; c < kColumns; ++c)
                line += QString::number(matrix.at(i, c)) + QStringLiteral(" , ");
            out.lines << line;
        }
        rows->next();
    }
    // The row the reading stopped on: the last one when every row was read.
    if (rows->eof())
        rows->last();
    // last_file comes from the row the cursor is on, the one after the last read when the reading
    // stopped early.
    if (!rows->isEmpty())
        out.last_file = rows->field(fileColumn).asString();
    return out;
}

void WriteClusterValues(TDataForm& gateway, const QString& table,
                        const std::map<int, std::vector<int>>& recnums_by_value)
{
    // An empty map sends nothing, not even a transaction.
    if (recnums_by_value.empty())
        return;
    // Every value is checked before any UPDATE, so one identifier outside -128..127 leaves the
    // table untouched.
    for (const auto& [value, recnums] : recnums_by_value)
        if (value < -128 || value > 127)
            throw Refused(QStringLiteral("The cluster identifier %1 does not fit the cluster "
                                         "column (-128 to 127).")
                              .arg(value));
    const QString name = quoteIdentifier(table);
    InTransaction(gateway, [&] {
        // One UPDATE per cluster value, all in one transaction: either every value is written or,
        // on a failure, none is.
        for (const auto& [value, recnums] : recnums_by_value) {
            if (recnums.empty())
                continue;
            gateway.RunCommand(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET cluster=")
                               + QString::number(value) + QStringLiteral(" WHERE recnum IN (")
                               + NumberList(recnums) + QStringLiteral(")"));
        }
        return 0;
    });
}

Selection SelectWhere(TDataForm& gateway, const QString& condition)
{
    const TDataForm::Rows rows = gateway.SelectRowsWhere(condition);
    return SelectionOf(*rows);
}

Selection SelectFreeStyle(TDataForm& gateway, const QString& typed)
{
    // One SELECT of the session's database, and nothing that acts on the server.
    const QString statement = platform::db::requireReadOnlySelect(
        typed, gateway.MyConnection1.database(),
        platform::db::serverDatabases(gateway.MyConnection1));
    // The session refuses every change while the statement runs, and the transaction around it
    // is rolled back whatever it did.
    gateway.RunCommand(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    // The order matters: session read-only, then a read-only transaction, the query, a rollback
    // whatever happened, and the session set back to read-write on every path after the first SET.
    Selection s;
    try {
        gateway.RunCommand(QStringLiteral("START TRANSACTION READ ONLY"));
        try {
            TDataForm::Rows rows;
            try {
                // Stopped by the server when it runs too long.
                rows = gateway.RunQuery(
                    platform::db::withTypedStatementTime(gateway.MyConnection1, statement));
            } catch (const platform::db::DbError& e) {
                // The server's error is rethrown as what typedStatementFailure builds from it,
                // with "The query" as the subject.
                throw platform::db::typedStatementFailure(gateway.MyConnection1, e,
                                                          QStringLiteral("The query"));
            }
            s = SelectionOf(*rows);
        } catch (...) {
            try {
                gateway.RunCommand(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
        // The successful path rolls back as well; nothing the statement did is kept.
        gateway.RunCommand(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Reached when anything after the first SET fails, including START TRANSACTION; the
        // session is set back to read-write and a failure to do so is swallowed so the original
        // error is rethrown.
        try {
            gateway.RunCommand(QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
        } catch (...) {
        }
        throw;
    }
    gateway.RunCommand(QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
    return s;
}

int ClusterSelectedFiles(TDataForm& gateway, const QString& table, const std::vector<int>& recnums,
                         int value)
{
    if (recnums.empty())
        return 0;
    const QString name = quoteIdentifier(table);
    // Every row whose serial_number matches that of a selected row gets the value, so one selected
    // syllable relabels its whole recording; RunCommand's answer is passed back.
    return InTransaction(gateway, [&] {
        // The recordings of the selected rows, matched by their stored serial numbers.
        return gateway.RunCommand(
            QStringLiteral("UPDATE ") + name + QStringLiteral(" AS u JOIN ") + name
            + QStringLiteral(" AS s ON u.serial_number = s.serial_number SET u.cluster=")
            + QString::number(value) + QStringLiteral(" WHERE s.recnum IN (") + NumberList(recnums)
            + QStringLiteral(")"));
    });
}

// Unlike ClusterSelectedFiles, only the listed rows change; an empty list returns 0 without a
// transaction.
int ClusterSelectedSyllables(TDataForm& gateway, const QString& table,
                             const std::vector<int>& recnums, int value)
{
    if (recnums.empty())
        return 0;
    const QString name = quoteIdentifier(table);
    return InTransaction(gateway, [&] {
        return gateway.RunCommand(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET cluster=")
                                  + QString::number(value) + QStringLiteral(" WHERE recnum IN (")
                                  + NumberList(recnums) + QStringLiteral(")"));
    });
}

// ---------------------------------------------------------------- screen settings

namespace {

// A setting key and the value it takes when nothing usable is stored.
struct KeyDefault {
    const char* key;
    int value;
};
// The integer keys in the order a window loads them, then cls_interval (never loaded).
const KeyDefault kKeys[] = {
    {"cls_xaxis", 0},         {"cls_yaxis", 2},       {"cls_intervalSize", 3000},
    {"cls_chosenCluster", 0}, {"cls_clusterName", 1}, {"cls_dot", 3},
    {"cls_zoom", -1},         {"cls_eudist", 15},     {"cls_showclust", 8},
    {"cls_iteration", 100},   {"cls_writepermit", 1}, {"cls_overwrite", 0},
    {"cls_mindur", 25},       {"cls_maxdur", 2000},   {"cls_matchtolerance", 2},
    {"cls_durdiff", 5},       {"cls_pitchdiff", 30},  {"cls_fmdiff", 30},
    {"cls_entropydiff", 30},  {"cls_feature0", 1},    {"cls_feature1", 1},
    {"cls_feature2", 1},      {"cls_feature3", 1},    {"cls_feature4", 1},
    {"cls_feature5", 1},      {"cls_feature6", 0},    {"cls_feature7", 0},
    {"cls_feature8", 0},      {"cls_feature9", 0},    {"cls_feature10", 0},
    {"cls_interval", -1},
};
constexpr int kKeyCount = int(sizeof(kKeys) / sizeof(kKeys[0]));

// A linear, case-insensitive search; -1 for a key not in kKeys.
int KeyIndex(const QString& key)
{
    for (int i = 0; i < kKeyCount; ++i)
        if (key.compare(QLatin1String(kKeys[i].key), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace

// Keys in kKeys order with cls_filter put just before cls_feature0 and cls_interval left out, e.g.
// ..., cls_entropydiff, cls_filter, cls_feature0, ....
QStringList ScreenSettingKeys()
{
    QStringList keys;
    for (int i = 0; i < kKeyCount; ++i) {
        if (QLatin1String(kKeys[i].key) == QLatin1String("cls_feature0"))
            keys << QStringLiteral("cls_filter");
        if (QLatin1String(kKeys[i].key) != QLatin1String("cls_interval"))
            keys << QLatin1String(kKeys[i].key);
    }
    return keys;
}

// A key not in kKeys is ignored.
void ClusterScreen::Set(const QString& key, int value)
{
    const int i = KeyIndex(key);
    if (i >= 0)
        values_[i] = value;
}

// An unknown key answers -1. A negative value answers the key's default, e.g. cls_eudist holding
// -3 answers 15; cls_zoom is exempt, since its own default is -1 and negative values are real for
// it.
int ClusterScreen::Get(const QString& key) const
{
    const int i = KeyIndex(key);
    if (i < 0)
        return -1;
    if (values_[i] < 0 && key.compare(QLatin1String("cls_zoom"), Qt::CaseInsensitive) != 0)
        return kKeys[i].value;
    return values_[i];
}

int ClusterScreen::Default(const QString& key)
{
    const int i = KeyIndex(key);
    return i < 0 ? -1 : kKeys[i].value;
}

// An empty filter falls back to DefaultFilter.
QString ClusterScreen::Filter() const { return filter_.isEmpty() ? DefaultFilter() : filter_; }

ScreenSettingStore::ScreenSettingStore(TDataForm& gateway, QString database)
    : gateway_(gateway), database_(std::move(database))
{
}

QString ScreenSettingStore::Table() const
{
    return quoteIdentifier(database_ + QStringLiteral(".screensetting"));
}

// made_ keeps the CREATE TABLE IF NOT EXISTS to one per store object.
void ScreenSettingStore::Ensure()
{
    if (made_)
        return;
    gateway_.MakeTable(database_ + QStringLiteral(".screensetting"),
                       QStringLiteral("CREATE TABLE if  not exists ") + Table()
                        + QStringLiteral(" ( `settingName` varchar(50) NOT NULL, "
                                         "`settingValue` varchar(50) DEFAULT NULL, "
                                         "PRIMARY KEY (`settingName`))"));
    made_ = true;
}

// cls_filter is taken as text. Unknown keys are skipped silently; a value that is not an integer
// after trimming is named in `bad` (when given) and the key keeps its default.
ClusterScreen ScreenSettingStore::Load(QStringList* bad)
{
    Ensure();
    ClusterScreen screen;
    const TDataForm::Rows rows =
        gateway_.RunQuery(QStringLiteral("SELECT settingName, settingValue FROM ") + Table());
    for (rows->first(); !rows->eof(); rows->next()) {
        const QString key = rows->field(0).asString();
        const QString text = rows->field(1).asString();
        if (key.compare(QLatin1String("cls_filter"), Qt::CaseInsensitive) == 0) {
            screen.SetFilter(text);
            continue;
        }
        if (KeyIndex(key) < 0)
            continue;
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok)
            screen.Set(key, value);
        else if (bad)
            *bad << key;
    }
    return screen;
}

void ScreenSettingStore::Save(const QString& key, const QString& value)
{
    Ensure();
    // A width of 0 or less skips the length check.
    const int width =
        gateway_.ColumnChars(database_ + QStringLiteral(".screensetting"), QStringLiteral("settingValue"));
    const bool filter = key.compare(QLatin1String("cls_filter"), Qt::CaseInsensitive) == 0;
    QString problem = width > 0 ? TDataForm::TooLongProblem(filter ? QStringLiteral("The filter")
                                                                   : QStringLiteral("The value"),
                                                            value, width)
                                : QString();
    // The letters are checked only when the length passed.
    if (problem.isEmpty())
        problem = gateway_.LettersProblem(
            database_ + QStringLiteral(".screensetting"),
            {{QStringLiteral("settingValue"), filter ? QStringLiteral("filter")
                                                     : QStringLiteral("value"), value}});
    const QString named = QStringLiteral("The %1 \"%2\"").arg(filter ? QStringLiteral("filter") : key, value);
    // Another program's lock is waited for once, a short time (see Save's note).
    const auto run = [&](const QString& statement) {
        try {
            gateway_.RunCommand(TDataForm::WithLockWait(
                statement, wait_spent_ ? 0 : TDataForm::kSettingLockWaitSeconds));
            wait_spent_ = false;
        } catch (const DbError& e) {
            if (!TDataForm::IsLockWaitTimeout(e))
                throw;
            wait_spent_ = true;
            throw SettingHeld(named + QStringLiteral(" is not saved: another program is using the "
                                                     "table screensetting. Set it again when that "
                                                     "program is done with it."));
        }
    };
    if (!problem.isEmpty()) {
        // The value stored before may be what the edit held a keystroke ago: it goes, so the
        // next window takes the key's default rather than a text the user went past.
        run(QStringLiteral("DELETE FROM ") + Table() + QStringLiteral(" WHERE settingName=")
            + quoteText(key));
        // Thrown after the delete, so the caller learns the problem while the stored row is
        // already gone.
        throw SettingNotKept(problem);
    }
    // An upsert on the primary key settingName: a new key is inserted, an existing one has its
    // value replaced.
    run(QStringLiteral("INSERT INTO ") + Table()
        + QStringLiteral(" (settingName, settingValue) VALUES (") + quoteText(key)
        + QStringLiteral(", ") + quoteText(value)
        + QStringLiteral(") ON DUPLICATE KEY UPDATE settingValue=VALUES(settingValue)"));
}

}  // namespace clustering
