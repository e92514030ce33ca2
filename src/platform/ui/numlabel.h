#pragma once
// A numeric label: shows a real value, and other code reads the value itself (not the text).
#include <QLabel>

class NumLabel : public QLabel {
    Q_OBJECT
public:
    explicit NumLabel(QWidget* parent = nullptr, int decimals = 2);

    double value() const { return value_; }
    void setValue(double value);
    // Shows nothing (a value that was not computed), until the next setValue; value() is 0.
    void clearValue();
    bool hasValue() const { return has_value_; }
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);

private:
    void showValue();
    double value_ = 0.0;
    bool has_value_ = true;
    int decimals_;
};
