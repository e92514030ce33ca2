#pragma once
// One user action: the run of one event handler that the event loop starts, with everything it
// does before it returns (the boxes and dialogs it shows, the events it lets through meanwhile).
// The application object says when each action on the user-interface thread has ended; layers
// below the windows hear of it here without knowing the windows.
//
// A modal dialog runs inside the action that opened it, and the user acts again inside it: a
// press of a mouse button or a key dispatched there, once the handler that was running has
// returned, begins a new action of its own (userActs). A press dispatched while that handler
// still runs (the button of a box it shows) belongs to it.
#include <QObject>

namespace platform {

class ActionEnds : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The application's marker, when the application has one and the caller runs on the
    // application's thread; nullptr otherwise (no actions are told apart there).
    static ActionEnds* ofApplication();

    // For the application object: it begins and ends handling an event of its thread, and
    // tells of a press of the user before it begins handling it.
    void enter() { ++depth_; }
    void press() { emit userActs(depth_); }
    void leave()
    {
        if (--depth_ == 0)
            emit ended();
    }
    // An action is running: an event the event loop dispatched is being handled. Code that runs
    // outside any (the start-up before the event loop) belongs to no action.
    bool inAction() const { return depth_ > 0; }
    // How deep the dispatches of events are nested now: the handler running at depth d has
    // returned once the depth is below d again.
    int depth() const { return depth_; }

signals:
    // The event loop has finished the action it started: the next event begins another.
    void ended();
    // The user pressed a mouse button or a key, at a moment when the dispatches were nested
    // `depth` deep (0 between actions, more inside a modal dialog).
    void userActs(int depth);

private:
    int depth_ = 0; // how deep event dispatches of the application's thread are nested now
};

}  // namespace platform
