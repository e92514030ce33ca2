#include "platform/action.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace platform {

ActionEnds* ActionEnds::ofApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return app->findChild<ActionEnds*>(QString(), Qt::FindDirectChildrenOnly);
}

bool ActionEnds::beginsFrame(const QEvent& event)
{
    // A QTimer's tick and a QBasicTimer's arrive as timer events (a zero-interval QTimer's too:
    // the idle event's steps); a shortcut is delivered apart from the key that made it.
    return event.isInputEvent() || event.type() == QEvent::Timer
           || event.type() == QEvent::Shortcut;
}

void ActionEnds::enter(bool frame)
{
    if (frame || stack_.empty())
        stack_.push_back({++lastFrame_, true});
    else
        stack_.push_back({stack_.back().frame, false});
}

void ActionEnds::leave()
{
    if (stack_.empty())
        return;
    const Dispatch ended = stack_.back();
    stack_.pop_back();
    if (ended.begins)
        emit frameEnded(ended.frame);
}

}  // namespace platform
