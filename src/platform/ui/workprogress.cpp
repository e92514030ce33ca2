#include "platform/ui/workprogress.h"

#include <QApplication>
#include <algorithm>

namespace ui {

WorkProgress::WorkProgress(QProgressBar* bar) : bar_(bar)
{
    if (bar_) {
        minimum_ = bar_->minimum();
        maximum_ = bar_->maximum();
    }
}

WorkProgress::~WorkProgress()
{
    // Work that ended early (a failure) leaves its bar where it stood, not running as busy.
    if (bar_ && bar_->maximum() == 0 && maximum_ != 0)
        bar_->setRange(minimum_, maximum_);
    busy(false);
}

void WorkProgress::busy(bool on)
{
    if (on == busy_)
        return;
    busy_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WorkProgress::report(int percent)
{
    const bool end = percent >= 100;
    if (!end)
        busy(true);
    if (bar_ && percent < 0) {
        bar_->setRange(0, 0);
    } else if (bar_) {
        bar_->setRange(minimum_, maximum_);
        bar_->setValue(minimum_ + std::min(percent, 100) * (maximum_ - minimum_) / 100);
    }
    if (end)
        busy(false);
    if (!end && sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintMs)
        return;
    // Paint events and timers only: a click or a key waits for the end of the work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.start();
}

}  // namespace ui
