#pragma once
// Module windows (Options, data management, exploration, live, batch, clustering, feature maps)
// are independent top-level windows: each has its own taskbar button, no owner, and is neither
// kept in front of the launcher nor minimised with it.
#include <QWidget>

class TModuleWindow : public QWidget {
    Q_OBJECT
public:
    explicit TModuleWindow(QWidget* owner = nullptr);
};

// Shows the launcher again (visible and in front), when there is one.
void ShowLauncher();
