#pragma once
// Dates of the animal records as the animal pages show them, ages in days, and the row of a
// new animal as the animal forms collect it.
#include "platform/db.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace animaldates {

// Day 0 of the day count, shown for a zero date ("0000-00-00") or a missing one.
QDate DayZero();
QDate ShownDate(const platform::db::Value& v);
QDateTime ShownDateTime(const platform::db::Value& v);
// Whole calendar days from `from` to `to` (times of day play no part).
int DaysBetween(const QDate& from, const QDate& to);
// A procedure's or the training's age: days from the hatching date, 0 when negative.
int AgeAt(const QDate& hatched, const QDate& date);

// The characters the text columns of the animals, action and notebook tables hold, as the
// tables are made; the boxes that feed one of them take no more (the tables refuse more).
constexpr int kProcedureChars = 12;   // animals: procedure1..3
constexpr int kModelChars = 12;       // animals: model
constexpr int kAudioChars = 16;       // animals: audio
constexpr int kAttributesChars = 12;  // animals: attributes
constexpr int kPhotoperiodChars = 12; // animals: photoperiod
constexpr int kDetailsChars = 80;     // animals, action and notebook: details
constexpr int kActionTextChars = 20;  // action: type, attributeN_name/value; notebook: action_Type
constexpr int kResourceChars = 20;    // notebook: resource_location
constexpr int kNotebookFileChars = 80; // notebook: file1, file2

// A new animal as an animal form collects it; numbers are the texts typed.
struct NewAnimal {
    QString name;
    QString sex; // "M" or "F"
    QDate hatched;
    QString weight, location;
    QString procedure[3];
    QDate procedureDate[3];
    QDate training;
    QString model, quota, audio, attributes, photoperiod, details;
};

// Why a typed animal name cannot be stored ("" when it can): the tables keep at most
// TDataForm::kAnimalChars characters of an animal, and the name must pass AnimalPathProblem.
QString AnimalNameProblem(const QString& name);

// Why an animal name cannot become part of a folder or file name ("" when it can): it holds
// no "/", "\" or NUL character and is not "." or "..". Asked where a stored name is made into
// a path.
QString AnimalPathProblem(const QString& name);

// Appends the animal to the animals table, every date at midnight. A blank number, and a
// procedure without a date, leave their columns at the default; a value the table refuses drops
// the new row again and is thrown, and a name that does not fit is refused (DbError).
void AppendAnimal(platform::db::Table& birds, const NewAnimal& a);

// Sets a number column from a typed text: a blank text leaves the column as it is.
void SetTypedNumber(platform::db::Table& t, const QString& field, const QString& text);

}  // namespace animaldates
