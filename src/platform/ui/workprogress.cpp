#include "platform/ui/workprogress.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>

namespace ui {

namespace {

// Swallows the user's input while work runs. The repaint lets it reach the queue's end and be
// dropped there. Before, input was held back (processEvents without user input) and Qt
// delivered it when the work had ended, so a double-click started the work a second time.
class InputDrop : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                return true;
            case QEvent::Close:
                // The window's close button; the program's own close() still closes.
                return e->spontaneous();
            default:
                return QObject::eventFilter(watched, e);
        }
    }
};

}  // namespace

WorkProgress::WorkProgress(QProgressBar* bar) : bar_(bar)
{
    if (bar_) {
        minimum_ = bar_->minimum();
        maximum_ = bar_->maximum();
    }
}

WorkProgress::~WorkProgress()
{
    end();
}

void WorkProgress::end()
{
    // Work that ended early (a failure) leaves its bar where it stood, not running as busy:
    // at the percentage last reported before the busy stretch.
    if (bar_ && bar_->maximum() == 0 && maximum_ != 0) {
        bar_->setRange(minimum_, maximum_);
        bar_->setValue(lastValue_);
    }
    busy(false);
}

void WorkProgress::busy(bool on)
{
    if (on == static_cast<bool>(dropInput_))
        return;
    if (on) {
        dropInput_ = std::make_unique<InputDrop>();
        QCoreApplication::instance()->installEventFilter(dropInput_.get());
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // Input that came during the work's last stretch is dropped too, not left for later.
        QCoreApplication::processEvents();
        dropInput_.reset();
        QApplication::restoreOverrideCursor();
    }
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
        lastValue_ = minimum_ + std::min(percent, 100) * (maximum_ - minimum_) / 100;
        bar_->setValue(lastValue_);
    }
    if (end) {
        busy(false);
        return;
    }
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintMs)
        return;
    // Paint events and timers run; input reaches the filter and is dropped.
    QCoreApplication::processEvents();
    sinceRepaint_.start();
}

}  // namespace ui
