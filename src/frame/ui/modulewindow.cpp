#include "frame/ui/modulewindow.h"

#include "frame/ui/launcherlink.h"

TModuleWindow::TModuleWindow(QWidget* owner) : QWidget(nullptr, Qt::Window)
{
    // The owner keeps the window alive with the application; it is never its parent window.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
}

void ShowLauncher()
{
    if (launcher_link)
        launcher_link->BringLauncherToFront();
}
