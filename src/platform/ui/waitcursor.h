#pragma once
// The wait cursor for as long as the guard lives: shown when it is made (when `on`), taken back
// when it goes, whichever way the work ends.
#include <QApplication>

namespace ui {

class WaitCursor {
public:
    explicit WaitCursor(bool on = true) : on_(on)
    {
        if (on_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (on_)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool on_;
};

}  // namespace ui
