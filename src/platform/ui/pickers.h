#pragma once
// Small controls of the class library that Qt has no exact match for: a date (or time) picker
// that carries a date and a time of day, and a numeric label.
#include <QDateTimeEdit>
#include <QLabel>

namespace ui {

// A date picker shows a date, a time picker a time; both carry a whole date and time. Setting
// the date part keeps the time of day, setting the time part keeps the date.
class DateTimePicker : public QDateTimeEdit {
    Q_OBJECT
public:
    enum Kind { DateKind, TimeKind };
    explicit DateTimePicker(Kind kind, QWidget* parent = nullptr);

    void SetDatePart(const QDate& date);
    void SetTimePart(const QTime& time);
};

// A label that shows a number with a fixed count of decimals (none by default).
class NumLabel : public QLabel {
    Q_OBJECT
public:
    explicit NumLabel(QWidget* parent = nullptr);
    double value() const { return value_; }
    void setValue(double v);
    void setDigits(int digits);

private:
    double value_ = 0;
    int digits_ = 0;
};

}  // namespace ui
