#include "platform/ui/numlabel.h"

#include "platform/numfmt.h"

NumLabel::NumLabel(QWidget* parent, int decimals) : QLabel(parent), decimals_(decimals)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMinimumWidth(64);
    showValue();
}

void NumLabel::setValue(double value)
{
    value_ = value;
    has_value_ = true;
    showValue();
}

void NumLabel::clearValue()
{
    value_ = 0.0;
    has_value_ = false;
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
    setText(has_value_ ? platform::formatDecimals(value_, decimals_) : QString());
}
