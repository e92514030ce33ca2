#pragma once
// The application object: an exception that escapes an event handler is shown as a modal
// message with its text, and the program goes on. It also tells which dispatches of its thread's
// events are action frames and when each ends (platform::ActionEnds).
#include <QApplication>

namespace platform {
class ActionEnds;
}

namespace ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception's text in the application's error box.
    static void showException(const std::exception& e);

private:
    platform::ActionEnds* actionEnds_ = nullptr;
};

}  // namespace ui
