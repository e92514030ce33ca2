#pragma once
// A numeric label: shows a real value, and other code reads the value itself (not the text).
#include <QLabel>

class NumLabel : public QLabel {
    Q_OBJECT
public:
    explicit NumLabel(QWidget* parent = nullptr, int decimals = 2);

    double value() const { return value_; }
    void setValue(double value);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);

private:
    void showValue();
    double value_ = 0.0;
    int decimals_;
};
