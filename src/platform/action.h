#pragma once
// Where the user or a timer acts: the application tells, for each event it dispatches on its
// thread, whether the dispatch begins an action frame of its own; layers below the windows hear
// of it here without knowing the windows.
//
// An action frame is the run of one handler that the user or a clock starts, with what it lets
// the event loop do meanwhile that belongs to it (the paints, the posted calls, the boxes it
// shows). The outermost dispatch of any event is a frame; inside it, each dispatch of a press,
// release or move of the mouse, a key, a wheel turn or a shortcut (input events), and each tick
// of a timer (the live windows' engine ticks, the idle steps of platform/ui's idle event, which a
// timer dispatches) begins a frame of its own, nested in the one that encloses it. So a press
// inside a modal dialog or box is a frame of its own, whoever opened the dialog, and so is every
// tick a timer gives while a box waits; the handler that showed the box goes on in its own frame
// once the box has closed.
#include <QObject>
#include <vector>

class QEvent;

namespace platform {

class ActionEnds : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The application's marker, when the application has one and the caller runs on the
    // application's thread; nullptr otherwise (no frames are told apart there).
    static ActionEnds* ofApplication();

    // Whether a dispatch of this event, nested in another, begins a frame of its own.
    static bool beginsFrame(const QEvent& event);

    // For the application object: it begins handling an event of its thread (a new frame when
    // `frame` is true or nothing is being handled) and ends it.
    void enter(bool frame);
    void leave();

    // A handler is running: an event the event loop dispatched is being handled. Code that
    // runs outside any (the start-up before the event loop) belongs to no frame.
    bool inAction() const { return !stack_.empty(); }
    // The frame the running code belongs to (0: none); unique over the program's run.
    quint64 currentFrame() const { return stack_.empty() ? 0 : stack_.back().frame; }

signals:
    // The frame `frame` has returned: code that runs later belongs to another.
    void frameEnded(quint64 frame);

private:
    struct Dispatch {
        quint64 frame;  // the frame the dispatch belongs to
        bool begins;    // the dispatch began that frame
    };
    std::vector<Dispatch> stack_;  // the dispatches of the application's thread, nested
    quint64 lastFrame_ = 0;
};

}  // namespace platform
