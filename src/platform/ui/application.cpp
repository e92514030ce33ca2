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
    // An event of the application's thread dispatched at the outermost level is one action;
    // what its handler lets the event loop do meanwhile (a modal box, processEvents) belongs
    // to it.
    struct Dispatch {
        platform::ActionEnds* ends;
        ~Dispatch()
        {
            if (ends)
                ends->leave();
        }
    } dispatch{QThread::currentThread() == thread() ? actionEnds_ : nullptr};
    // The marker is made by the constructor, whose own events come before it.
    if (dispatch.ends) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            dispatch.ends->press();
            break;
        default:
            break;
        }
        dispatch.ends->enter();
    }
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
