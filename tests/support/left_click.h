#pragma once
// A click of the left button at a point of a widget, as the user's press and release deliver it.
#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

inline void LeftClickAt(QWidget* widget, const QPointF& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
