#pragma once
// Dates of the animal records as the animal pages show them, and ages in days.
#include "platform/db.h"

#include <QDate>
#include <QDateTime>

namespace animaldates {

// Day 0 of the day count, shown for a zero date ("0000-00-00") or a missing one.
QDate DayZero();
QDate ShownDate(const platform::db::Value& v);
QDateTime ShownDateTime(const platform::db::Value& v);
// Whole calendar days from `from` to `to` (times of day play no part).
int DaysBetween(const QDate& from, const QDate& to);
// A procedure's or the training's age: days from the hatching date, 0 when negative.
int AgeAt(const QDate& hatched, const QDate& date);

}  // namespace animaldates
