#pragma once
// Progress of long work that runs on the user-interface thread in one call (an export, the
// reading of a script before a restore): while it runs, the wait cursor shows, a bar follows
// the work and the windows repaint. User input waits until the work has ended (Qt delivers it
// then), so nothing starts inside the work.
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

namespace ui {

class WorkProgress {
public:
    // bar: the bar that follows the work (nullptr: the wait cursor and the repaint only).
    explicit WorkProgress(QProgressBar* bar = nullptr);
    ~WorkProgress();

    // The work has reached this percentage: the first report shows the wait cursor, 100 (or
    // more) ends it. A negative percentage is work whose length is not known: the bar runs as
    // a busy bar until the next percentage. The windows repaint at most every kRepaintMs of
    // work, and at 100.
    void report(int percent);

    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    static constexpr int kRepaintMs = 50;

private:
    void busy(bool on);

    QPointer<QProgressBar> bar_;
    int minimum_ = 0, maximum_ = 100; // the bar's range, given back after a busy stretch
    QElapsedTimer sinceRepaint_;
    bool busy_ = false;
};

}  // namespace ui
