#include "platform/ui/application.h"

#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/placement.h"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program's name; title bars show it after each window's title.
    setApplicationName(QStringLiteral("BRX2011"));
    setApplicationDisplayName(QStringLiteral("BRX2011"));
    // Every window lies on the screen with its frame whenever it is shown.
    InstallWindowPlacement();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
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
    if (auto* d = dynamic_cast<const platform::db::DbError*>(&e))
        showError(d->message());
    else
        showError(QString::fromLocal8Bit(e.what()));
}

}  // namespace ui
