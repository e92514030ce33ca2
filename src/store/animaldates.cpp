/*
 * Turns stored date values into the dates the animal pages show, counts days between dates, checks
 * animal names, and appends a new animal row. ShownDate and ShownDateTime fall back to DayZero
 * whenever the stored value gives no valid date. AppendAnimal runs AnimalNameProblem before it
 * touches the table, then fills the appended row field by field.
 */
#include "store/animaldates.h"

#include "store/dataform.h"

namespace animaldates {

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

QDate ShownDate(const platform::db::Value& v)
{
    const QDate d = v.asDate();
    // A zero or missing date reads as invalid, so it shows as day 0.
    return d.isValid() ? d : DayZero();
}

QDateTime ShownDateTime(const platform::db::Value& v)
{
    QDateTime dt = v.asDateTime();
    // A value with no valid date and time is retried as a plain date at midnight, and as day 0 at
    // midnight if that fails too.
    if (!dt.isValid()) {
        const QDate d = v.asDate();
        dt = QDateTime(d.isValid() ? d : DayZero(), QTime(0, 0));
    }
    return dt;
}

int DaysBetween(const QDate& from, const QDate& to)
{
    // This is negative when `to` is earlier: from the 10th to the 3rd of a month gives -7, which
    // AgeAt raises to 0.
    return static_cast<int>(from.daysTo(to));
}

int AgeAt(const QDate& hatched, const QDate& date)
{
    return std::max(0, DaysBetween(hatched, date));
}

void SetTypedNumber(platform::db::Table& t, const QString& field, const QString& text)
{
    // Only the emptiness test trims: a text such as " 12" is stored as typed.
    if (!text.trimmed().isEmpty())
        t.setField(field, text);
}

QString AnimalNameProblem(const QString& name)
{
    const QString tooLong = TDataForm::TooLongProblem(QStringLiteral("The animal name"), name,
                                                      TDataForm::kAnimalChars);
    // The path check runs only once the length check passes, so at most one problem is reported.
    return tooLong.isEmpty() ? AnimalPathProblem(name) : tooLong;
}

QString AnimalPathProblem(const QString& name)
{
    // The name becomes a folder of its own (the live window's folders) and the start of sound
    // file names: it must stay one name, inside the folder it is put in.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("The animal name \"%1\" holds \"%2\", which cannot be part of "
                                  "a folder or file name.")
                .arg(name, c);
        if (c.isNull())
            return QStringLiteral("The animal name \"%1\" holds a NUL character, which cannot "
                                  "be part of a folder or file name.")
                .arg(QString(name).replace(QChar(0), QLatin1Char('?')));
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The animal name \"%1\" stands for a folder step and cannot name "
                              "an animal's folder.")
            .arg(name);
    return {};
}

void AppendAnimal(platform::db::Table& b, const NewAnimal& a)
{
    // The check comes before append, so a refused name never opens a row.
    const QString problem = AnimalNameProblem(a.name);
    if (!problem.isEmpty())
        throw platform::db::DbError(problem);
    const QTime midnight(0, 0);
    b.append();
    try {
        b.setField(QStringLiteral("bird_name"), a.name);
        b.setField(QStringLiteral("sex"), a.sex);
        b.setField(QStringLiteral("hatched"), a.hatched);
        SetTypedNumber(b, QStringLiteral("weight"), a.weight);
        SetTypedNumber(b, QStringLiteral("location"), a.location);
        // For i = 0 this writes "procedure1" and, only for a valid date, "proc1_date".
        for (int i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            b.setField(QStringLiteral("procedure") + n, a.procedure[i]);
            if (a.procedureDate[i].isValid())
                b.setField(QStringLiteral("proc") + n + QStringLiteral("_date"),
                           QDateTime(a.procedureDate[i], midnight));
        }
        // Unlike the procedure dates, the training date is written without a validity check.
        b.setField(QStringLiteral("training"), QDateTime(a.training, midnight));
        b.setField(QStringLiteral("model"), a.model);
        SetTypedNumber(b, QStringLiteral("quota"), a.quota);
        b.setField(QStringLiteral("audio"), a.audio);
        b.setField(QStringLiteral("attributes"), a.attributes);
        b.setField(QStringLiteral("photoperiod"), a.photoperiod);
        b.setField(QStringLiteral("details"), a.details);
        b.post();
    } catch (...) {
        // The appended row is dropped before the error is passed on, so the table keeps no
        // half-filled animal.
        b.cancel();
        throw;
    }
}

}  // namespace animaldates
