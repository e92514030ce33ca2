#include "platform/ui/numlabel.h"

NumLabel::NumLabel(QWidget* parent, int decimals) : QLabel(parent), decimals_(decimals)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMinimumWidth(64);
    showValue();
}

void NumLabel::setValue(double value)
{
    value_ = value;
    showValue();
}

void NumLabel::setDecimals(int decimals)
{
    decimals_ = decimals;
    showValue();
}

void NumLabel::showValue()
{
    // Real numbers are shown with "." whatever the user's locale, as everywhere in the program,
    // with at most the given decimals, without trailing zeros.
    QString text = QString::number(value_, 'f', decimals_);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    setText(text);
}
