#include "platform/ui/application.h"

#include "platform/action.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/placement.h"

#include <QThread>

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    actionEnds_ = new platform::ActionEnds(this);
    // The program's name; title bars show it after each window's title.
    setApplicationName(QStringLiteral("BRX2011"));
    setApplicationDisplayName(QStringLiteral("BRX2011"));
    // Every window lies on the screen with its frame whenever it is shown.
    InstallWindowPlacement();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Each event of the application's thread dispatched at the outermost level is an action
    // frame; so is, inside it, each dispatch of a user's input and each tick of a timer (a modal
    // box's loop dispatches them while the handler that showed it waits). Other events (paints,
    // posted calls) belong to the frame that encloses them.
    struct Dispatch {
        platform::ActionEnds* ends;
        ~Dispatch()
        {
            if (ends)
                ends->leave();
        }
    } dispatch{QThread::currentThread() == thread() ? actionEnds_ : nullptr};
    // The marker is made by the constructor, whose own events come before it.
    if (dispatch.ends)
        dispatch.ends->enter(platform::ActionEnds::beginsFrame(*event));
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(e);
    } catch (...) {
        showError(QString());
    }
    return false;
}

void Application::showException(const std::exception& e)
{
    if (auto* d = dynamic_cast<const platform::db::DbError*>(&e)) {
        if (d->tellOnce())
            showError(d->message());
    } else {
        showError(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace ui
