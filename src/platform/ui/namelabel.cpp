/*
 * Keeps QLabel's text as the whole name but paints the text itself, shortened in the middle to fit
 * the contents rectangle less the margin on each side. At each tooltip request, the tooltip is set
 * from that same shortened text.
 */
#include "platform/ui/namelabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

NameLabel::NameLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QRect NameLabel::textRoom() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString NameLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textRoom().width());
}

bool NameLabel::event(QEvent* event)
{
    // The whole name is the tooltip only while the label cannot show it.
    if (event->type() == QEvent::ToolTip)
        setToolTip(shownText() == text() ? QString() : text());
    return QLabel::event(event);
}

void NameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The shortened text is drawn where QLabel would draw the full one.
    style()->drawItemText(&painter, textRoom(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
