#pragma once
// Long work of a window (opening and analysing a sound, scoring, a period): the window is drawn
// again first, so that a dialog just closed leaves no trace, and the wait cursor shows until
// the work ends, however it ends.
class QWidget;

class WaitWhile {
public:
    // `settle`: let the window system take the closed dialog away first (only outside runs
    // driven by the event loop, such as the similarity batch).
    explicit WaitWhile(QWidget* window, bool settle = false);
    ~WaitWhile();
    WaitWhile(const WaitWhile&) = delete;
    WaitWhile& operator=(const WaitWhile&) = delete;
};
