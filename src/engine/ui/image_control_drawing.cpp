// The image control's sizing, its mapping of pointer positions to the picture, and its canvas.
#include "engine/ui/image_control.h"

#include <QFontMetrics>
#include <QMetaMethod>
#include <QPainter>

#include <algorithm>
#include <cmath>

void TImageControl::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&TImageControl::mouseMove))
        setMouseTracking(true);
    QWidget::connectNotify(signal);
}

QPoint TImageControl::ToPicture(const QPointF& point) const
{
    const int w = picture_.isNull() ? width() : picture_.width();
    const int h = picture_.isNull() ? height() : picture_.height();
    double x = point.x(), y = point.y();
    if (stretch_ && !picture_.isNull() && width() > 0 && height() > 0) {
        x = x * w / width();
        y = y * h / height();
    }
    return QPoint(std::clamp(static_cast<int>(std::floor(x)), 0, std::max(w - 1, 0)),
                  std::clamp(static_cast<int>(std::floor(y)), 0, std::max(h - 1, 0)));
}

void TImageControl::SetAutoSize(bool on)
{
    auto_size_ = on;
    FitToPicture();
}

void TImageControl::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

QSize TImageControl::sizeHint() const
{
    return picture_.isNull() ? QWidget::sizeHint() : picture_.size();
}

// With auto-size the control holds its picture's size (no layout or caller changes it);
// without, the size it has stays and can be changed again.
void TImageControl::FitToPicture()
{
    if (auto_size_ && !picture_.isNull()) {
        setFixedSize(picture_.size());
        size_held_ = true;
    } else if (!auto_size_ && size_held_) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        size_held_ = false;
    }
    updateGeometry();
}

// The picture drawn on, as 32-bit RGB (an empty control gets a white picture of its size).
QImage& TImageControl::Canvas()
{
    if (picture_.isNull()) {
        picture_ = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
        picture_.fill(Qt::white);
        FitToPicture();
    } else if (picture_.format() != QImage::Format_RGB32
               && picture_.format() != QImage::Format_ARGB32) {
        picture_.convertTo(QImage::Format_RGB32);
    }
    update();
    return picture_;
}

void TImageControl::LineTo(int x, int y)
{
    const QPoint from = pen_pos_, to(x, y);
    pen_pos_ = to;
    if (from == to)
        return;
    // A flat cap leaves out the end point, so lines drawn one after another meet without
    // doubling a pixel.
    QPainter painter(&Canvas());
    QPen pen(pen_color_, pen_width_);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(from, to);
}

void TImageControl::Line(int x1, int y1, int x2, int y2)
{
    MoveTo(x1, y1);
    LineTo(x2, y2);
}

namespace {
// Columns x1 .. x2 - 1 and rows y1 .. y2 - 1, either corner first; empty when x1 == x2 or
// y1 == y2.
QRect SpanRect(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                 QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}
}  // namespace

void TImageControl::FillRect(int x1, int y1, int x2, int y2)
{
    const QRect r = SpanRect(x1, y1, x2, y2);
    if (r.isEmpty())
        return;
    QPainter painter(&Canvas());
    painter.fillRect(r, brush_color_);
}

void TImageControl::Rectangle(int x1, int y1, int x2, int y2)
{
    const QRect r = SpanRect(x1, y1, x2, y2);
    if (r.isEmpty())
        return;
    QPainter painter(&Canvas());
    painter.fillRect(r, brush_color_);
    QPen pen(pen_color_, pen_width_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen of width w lies inside the rectangle: its outer edge on the rectangle's border.
    const int inset = pen_width_ / 2;
    const QRect outline = r.adjusted(inset, inset, -(pen_width_ - 1 - inset) - 1,
                                     -(pen_width_ - 1 - inset) - 1);
    if (outline.width() >= 0 && outline.height() >= 0)
        painter.drawRect(outline);
}

QFont TImageControl::TextFont() const
{
    QFont font = this->font();
    if (font_points_ > 0)
        font.setPointSize(font_points_);
    return font;
}

int TImageControl::TextWidth(const QString& text) const
{
    // As TextOut measures it: in the picture's resolution.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    painter.setFont(TextFont());
    return painter.fontMetrics().horizontalAdvance(text);
}

void TImageControl::TextOut(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    QPainter painter(&Canvas());
    painter.setFont(TextFont());
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(cell, brush_color_);
    painter.setPen(font_color_);
    painter.drawText(x, y + metrics.ascent(), text);
}

void TImageControl::SetPictureSize(int width, int height)
{
    if (width < 1 || height < 1 || (!picture_.isNull() && picture_.size() == QSize(width, height)))
        return;
    QImage resized(width, height, QImage::Format_RGB32);
    if (resized.isNull())
        return;
    resized.fill(Qt::white);
    if (!picture_.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, picture_);
    }
    picture_ = resized;
    update();
    FitToPicture();
}
