/*
 * Converts stored date values to the dates shown, falling back to day zero when a value is
 * invalid, and counts whole days between dates.
 */
#include "frame/animaldates.h"

namespace animaldates {

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

QDate ShownDate(const platform::db::Value& v)
{
    const QDate d = v.asDate();
    return d.isValid() ? d : DayZero();
}

QDateTime ShownDateTime(const platform::db::Value& v)
{
    QDateTime dt = v.asDateTime();
    if (!dt.isValid()) {
        const QDate d = v.asDate();
        dt = QDateTime(d.isValid() ? d : DayZero(), QTime(0, 0));
    }
    return dt;
}

int DaysBetween(const QDate& from, const QDate& to)
{
    return static_cast<int>(from.daysTo(to));
}

int AgeAt(const QDate& hatched, const QDate& date)
{
    // A date 3 days before hatching gives -3, shown as 0.
    return std::max(0, DaysBetween(hatched, date));
}

}  // namespace animaldates
