#include "platform/action.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

ActionEnds* ActionEnds::ofApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return app->findChild<ActionEnds*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace platform
