/*
 * Draws a selection band under the slider and turns Enter and Escape presses and releases into
 * signals instead of slider moves. SetSelection and SetBrush only store their value and call
 * update(), so both show at the next paintEvent. That paint goes in layers: the optional brush
 * fills the whole widget, the ordinary slider paints over it, then the band is drawn along the
 * bottom edge. Focus changes reach the base class first, then emit entered or left.
 */
#include "platform/ui/selectiontrackbar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

SelectionTrackBar::SelectionTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // StrongFocus lets the bar take focus by both tab and click, so it receives the key events
    // that keyPressEvent turns into signals.
    setFocusPolicy(Qt::StrongFocus);
}

void SelectionTrackBar::SetSelection(int start, int end)
{
    sel_start_ = start;
    sel_end_ = end;
    update();
}

void SelectionTrackBar::SetBrush(const QColor& colour)
{
    brush_ = colour;
    update();
}

namespace {

// Both Return and keypad Enter map to Qt::Key_Return, so listeners compare with one value; 0
// stands for any other key, which goes on to QSlider.
int KeyOf(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Qt::Key_Return;
    case Qt::Key_Escape:
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

}  // namespace

void SelectionTrackBar::keyPressEvent(QKeyEvent* event)
{
    if (const int key = KeyOf(event)) {
        emit keyDown(key, event->isAutoRepeat());
        // Accepting keeps the key from travelling on to parent widgets, such as a dialog's default
        // button on Enter.
        event->accept();
        return;
    }
    QSlider::keyPressEvent(event);
}

void SelectionTrackBar::keyReleaseEvent(QKeyEvent* event)
{
    if (const int key = KeyOf(event)) {
        emit keyUp(key, event->isAutoRepeat());
        event->accept();
        return;
    }
    QSlider::keyReleaseEvent(event);
}

void SelectionTrackBar::focusInEvent(QFocusEvent* event)
{
    QSlider::focusInEvent(event);
    emit entered();
}

void SelectionTrackBar::focusOutEvent(QFocusEvent* event)
{
    QSlider::focusOutEvent(event);
    emit left();
}

void SelectionTrackBar::paintEvent(QPaintEvent* event)
{
    if (brush_.isValid()) {
        QPainter back(this);
        back.fillRect(rect(), brush_);
    }
    QSlider::paintEvent(event);
    // No band when the end is 0 or below, or when the range holds a single value or none.
    if (sel_end_ <= 0 || maximum() <= minimum())
        return;
    // The selection as a band under the groove, between the handle centres of its two ends.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // span is how far the handle's left edge can travel; adding half the handle width puts each
    // end at the handle's centre. Example: a groove 200 wide and a handle 20 wide give span 180,
    // so the maximum value lands at groove.left() + 10 + 180.
    const int span = groove.width() - handle.width();
    auto at = [&](int v) {
        return groove.left() + handle.width() / 2
               + QStyle::sliderPositionFromValue(minimum(), maximum(),
                                                 std::clamp(v, minimum(), maximum()), span);
    };
    // Values outside the range are clamped to the groove's ends, and the ends may come in either
    // order because min and max below build the rectangle from left to right.
    const int x1 = at(sel_start_), x2 = at(sel_end_);
    QPainter p(this);
    // The band fills the widget's bottom four pixel rows.
    p.fillRect(QRect(QPoint(std::min(x1, x2), height() - 4), QPoint(std::max(x1, x2), height() - 1)),
               QColor(0, 0, 160));
}
