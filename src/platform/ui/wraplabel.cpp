/*
 * A plain-text QLabel that lays out and paints its own text with QTextLayout, so that long words
 * break too. layOut is the one place the lines are built: heightForWidth calls it to measure and
 * paintEvent calls it to draw, so the height asked for and the lines painted agree. textRoom gives
 * the area left inside the contents margins and margin(), and the size hints add that same frame
 * back.
 */
#include "platform/ui/wraplabel.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // With plain text, text() is laid out just as it is given; nothing in it is read as rich text.
    setTextFormat(Qt::PlainText);
    // Its height follows its width (QLabel sets the policy's flag for a wrapping label).
    setWordWrap(true);
}

QRect WrapLabel::textRoom(const QSize& size) const
{
    const int m = margin();
    return QRect(QPoint(0, 0), size).marginsRemoved(contentsMargins()).adjusted(m, m, -m, -m);
}

int WrapLabel::layOut(QTextLayout& layout, int width) const
{
    QString text = this->text();
    // QTextLayout breaks lines at QChar::LineSeparator, so the label's newlines are turned into
    // it.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = fontMetrics().leading();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of 0 or less is laid out at 1 pixel.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    return std::max(static_cast<int>(std::ceil(y - leading)), fontMetrics().height());
}

int WrapLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    // frame is the part of the size that margins take, which does not depend on the text; it is
    // added back to the text's height.
    const QSize frame = size() - textRoom(size()).size();
    return layOut(layout, width - frame.width()) + frame.height();
}

QSize WrapLabel::sizeHint() const
{
    const QSize frame = size() - textRoom(size()).size();
    int widest = 0;
    // The widest of the text's lines at its newlines, measured without wrapping.
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    return QSize(widest, fontMetrics().height()) + frame;
}

QSize WrapLabel::minimumSizeHint() const
{
    const QSize frame = size() - textRoom(size()).size();
    // Four average characters wide.
    return QSize(4 * fontMetrics().averageCharWidth(), fontMetrics().height()) + frame;
}

void WrapLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRoom(size());
    QTextLayout layout;
    const int height = layOut(layout, room.width());
    int top = room.top();
    // Text is placed at the top unless it is centred or aligned to the bottom. Text taller than
    // its room is drawn from the room's top (see the max below), so the first lines show.
    if (alignment() & Qt::AlignVCenter)
        top += (room.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += room.height() - height;
    // A disabled label takes its colour from the palette's disabled group.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   foregroundRole()));
    layout.draw(&painter, QPointF(room.left(), std::max(top, room.top())));
}
