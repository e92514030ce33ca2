#include "engine/ui/image_control.h"

#include <QMouseEvent>
#include <QPainter>

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {}

void TImageControl::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
    FitToPicture();
}

void TImageControl::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    if (stretch_)
        painter.drawImage(rect(), picture_);
    else
        painter.drawImage(0, 0, picture_);
}

void TImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = ToPicture(event->position());
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
    QWidget::mousePressEvent(event);
}

void TImageControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = ToPicture(event->position());
    emit mouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

void TImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = ToPicture(event->position());
    emit mouseUp(event->button(), event->modifiers(), p.x(), p.y());
    QWidget::mouseReleaseEvent(event);
}
