// Raw-feature lines and their bulk load.
#include "engine/raw_export.h"

#include "frame/dataform.h"
#include "platform/db.h"
#include "platform/paths.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace raw_export {

int32_t FrameTime(int32_t start, int i, double ms_per_frame, int32_t previous)
{
    double offset = std::round(i * ms_per_frame * 10.0);
    if (!(offset >= 0))  // also a spacing that is not a number
        offset = 0;
    // The sum is taken in 64 bits and the offset is capped at INT32_MAX, so it cannot overflow
    // before the clamp below brings it back into int32.
    const int64_t t = static_cast<int64_t>(start)
                      + static_cast<int64_t>(std::min(offset, static_cast<double>(INT32_MAX)));
    const int64_t after = static_cast<int64_t>(previous) + 1;
    return static_cast<int32_t>(
        std::clamp<int64_t>(std::max(t, after), INT32_MIN, INT32_MAX));
}

// Answers the day's time in the same units, unless raw_time is later than it by fewer than 9000
// units. Example: ms_of_day 5000 gives 50000. A raw_time of 55000 is kept, while 49000 or 60000
// gives 50000.
int32_t StartTime(int ms_of_day, int32_t raw_time)
{
    const int32_t t = static_cast<int32_t>(static_cast<int64_t>(ms_of_day) * 10);
    const uint32_t previous = static_cast<uint32_t>(raw_time);
    const uint32_t own = static_cast<uint32_t>(t);
    if (previous > own && previous - own < 9000)
        return raw_time;
    return t;
}

namespace {

void appendNumber(std::string& text, long long v)
{
    // 24 characters hold any long long with its sign, so to_chars cannot run out of room.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    text.append(buffer, r.ptr);
}

// A value rounded as "%.0f" rounds (to nearest, ties to even) and held at [lo, hi].
long long rounded(double v, long long lo, long long hi)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    // The bounds are compared while the value is still a double, so a value outside the range of
    // long long is never converted.
    if (r <= static_cast<double>(lo))
        return lo;
    if (r >= static_cast<double>(hi))
        return hi;
    return static_cast<long long>(r);
}

}  // namespace

// Writes one tab-separated line: time, file index, then kFrameValues values and kSlaveValues more
// per slave channel. Each value is rounded into the int16 range, so 2.5 becomes 2 and 40000
// becomes 32767. values must hold that many.
void AppendLine(std::string& text, int32_t time, int32_t file_index, const double* values,
                int slave_count)
{
    constexpr long long lo16 = std::numeric_limits<int16_t>::min();
    constexpr long long hi16 = std::numeric_limits<int16_t>::max();
    slave_count = std::clamp(slave_count, 0, kMaxSlaves);
    appendNumber(text, time);
    text += '\t';
    appendNumber(text, file_index);
    for (int i = 0; i < kFrameValues + slave_count * kSlaveValues; ++i) {
        text += '\t';
        appendNumber(text, rounded(values[i], lo16, hi16));
    }
    text += '\n';
}

QString LoadIntoTable(const std::string& text, const QString& table, int slave_count)
{
    // The table name is checked before anything is written.
    const QString statement_table = platform::db::quoteIdentifier(table);
    const QString path = platform::makeScratchFile(QStringLiteral("features_out"),
                                                   QStringLiteral(".txt"));
    // Removes the scratch file on every way out of this function, a throw included.
    struct Remover {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{path};

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text.data(), static_cast<qint64>(text.size()))
               != static_cast<qint64>(text.size())
        || !file.flush())
        throw std::runtime_error(
            ("Cannot write the raw-feature rows to " + path + ": " + file.errorString())
                .toStdString());
    // The file is closed before the load, so the load reads every byte written.
    file.close();

    // The lines fill the columns they were written for, also in a table with more slave
    // channels (whose other columns keep their default).
    QStringList columns;
    for (const QString& c : RawFeatureColumns(std::clamp(slave_count, 0, kMaxSlaves)))
        columns << platform::db::quoteIdentifier(c);
    const QString statement = QStringLiteral("LOAD DATA LOCAL INFILE ")
                              + platform::db::quoteText(path) + QStringLiteral(" into table ")
                              + statement_table + QStringLiteral(" (")
                              + columns.join(QLatin1Char(',')) + QLatin1Char(')');
    DataForm->MyCommand1.setSql(QString());
    DataForm->MyCommand1.execute(statement);

    // A load turns refused rows (a duplicate key) and changed values into warnings: every line
    // must be in, as written.
    const qint64 written = std::count(text.begin(), text.end(), '\n');
    const qint64 loaded = DataForm->MyCommand1.rowsAffected();
    QStringList warnings;
    // SHOW WARNINGS gives level, code and message, so value(2) is the message; up to three
    // messages are reported.
    QSqlQuery shown = DataForm->MyConnection1.run(QStringLiteral("SHOW WARNINGS LIMIT 3"));
    while (shown.next())
        warnings << shown.value(2).toString();
    if (loaded != written || !warnings.isEmpty())
        throw RowsRefused(
            QStringLiteral("The raw-feature table %1 did not take the %2 rows as written (%3 "
                           "loaded); the server said: %4")
                .arg(table)
                .arg(written)
                .arg(loaded)
                .arg(warnings.isEmpty() ? QStringLiteral("nothing") : warnings.join("; ")));
    return statement;
}

}  // namespace raw_export
