#pragma once
// Progress of long work that runs on the user-interface thread in one call (an export, the
// reading of a script before a restore): while it runs, the wait cursor shows, a bar follows
// the work and the windows repaint. Input given while it runs (clicks, keys, the wheel, a
// window's close button) is dropped, never kept for later: a double-click on the button that
// started the work starts nothing, during the work or after it. The drop and the wait cursor end
// when the work is over, whichever way it ended (end(), or the guard's end): a box that tells
// how the work went is always shown after that, so it takes the user's click.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace ui {

class WorkProgress {
public:
    // bar: the bar that follows the work (nullptr: the wait cursor and the repaint only).
    explicit WorkProgress(QProgressBar* bar = nullptr);
    ~WorkProgress();

    // The work has reached this percentage: the first report shows the wait cursor and starts
    // dropping input, 100 (or more) ends both. A negative percentage is work whose length is
    // not known: the bar runs as a busy bar until the next percentage. The windows repaint at
    // most every kRepaintMs of work, and at 100.
    void report(int percent);
    // The work is over, whichever way it ended: input reaches the windows again and the wait
    // cursor goes. The bar stands where the work left it (a busy bar takes its range back).
    // Called again, or by the destructor afterwards, it does nothing more.
    void end();

    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    static constexpr int kRepaintMs = 50;

private:
    void busy(bool on);

    QPointer<QProgressBar> bar_;
    int minimum_ = 0, maximum_ = 100; // the bar's range, given back after a busy stretch
    int lastValue_ = 0;               // and its value
    QElapsedTimer sinceRepaint_;
    // Drops input while the work runs (installed on the application).
    std::unique_ptr<QObject> dropInput_;
};

}  // namespace ui
