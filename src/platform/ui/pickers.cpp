/*
 * Implements the date/time picker and the numeric label. The picker always holds a whole UTC
 * date-time and replaces one part of it at a time. The label keeps its number and writes its text
 * again whenever the value or the count of decimals changes.
 */
#include "platform/ui/pickers.h"

namespace ui {

DateTimePicker::DateTimePicker(Kind kind, QWidget* parent) : QDateTimeEdit(parent)
{
    setMinimumDate(QDate(1752, 9, 14));
    setCalendarPopup(kind == DateKind);
    setDisplayFormat(kind == DateKind ? QStringLiteral("M/d/yyyy")
                                      : QStringLiteral("h:mm:ss AP"));
    // Dates and times are wall-clock values: no time zone, so no daylight-saving gap moves them.
    setTimeSpec(Qt::UTC);
    setDateTime(QDateTime(QDate::currentDate(), QTime::currentTime(), Qt::UTC));
}

void DateTimePicker::SetDatePart(const QDate& date)
{
    // An invalid date is ignored, so the picker keeps its previous date and time.
    if (date.isValid())
        setDateTime(QDateTime(date, dateTime().time(), Qt::UTC));
}

void DateTimePicker::SetTimePart(const QTime& time)
{
    if (time.isValid())
        setDateTime(QDateTime(dateTime().date(), time, Qt::UTC));
}

NumLabel::NumLabel(QWidget* parent) : QLabel(parent)
{
    setValue(0);
}

void NumLabel::setValue(double v)
{
    value_ = v;
    setText(QString::number(v, 'f', digits_));
}

void NumLabel::setDigits(int digits)
{
    digits_ = digits;
    // Writes the stored value again with the new count: for example, 1.5 with 2 digits shows 1.50.
    setValue(value_);
}

}  // namespace ui
