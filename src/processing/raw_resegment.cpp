/*
 * Arithmetic for re-segmenting raw-feature tables. Each function works from its arguments alone
 * and keeps no state, so the caller carries row counts and times from one chunk to the next.
 */
#include "processing/raw_resegment.h"

#include "engine/features.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace rawresegment {

int ChunkRows(int total, int done, bool& last)
{
    // When done exceeds total, the result is zero rows with last set.
    const int remaining = std::max(total - done, 0);
    last = remaining <= kChunkRows;
    return last ? remaining : kChunkRows;
}

int DayFromTableName(const QString& name)
{
    const qsizetype underscore = name.indexOf('_', 1);
    if (underscore < 0)
        return 0;
    bool ok = false;
    const int v = name.mid(underscore + 1).toInt(&ok, 10);
    return ok ? v : 0;
}

double FrameSpacingMs(long long first_time, long long last_time, int rows)
{
    if (rows < 2 || last_time <= first_time)
        return 0;
    // For example, times 1000 and 1450 over 10 rows give 450 / 9 / 10 = 5 ms.
    return static_cast<double>(last_time - first_time) / (rows - 1) / 10.0;
}

void DayAndMonth(double serial_number, bool day_is_age, int reference_date, int& day, int& month)
{
    const double whole = std::isfinite(serial_number) ? std::floor(serial_number) : 0.0;
    if (day_is_age) {
        // The byte a file run stores for this age (whatever the age's size).
        const double low = std::fmod(whole - reference_date, 256.0);
        day = SyllableByte(static_cast<long long>(low < 0 ? low + 256.0 : low));
        month = SyllableByte(0xFF);
        return;
    }
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    // A day count outside QDate's range gives day and month 0.
    day = date.isValid() ? date.day() : 0;
    month = date.isValid() ? date.month() : 0;
}

}  // namespace rawresegment
