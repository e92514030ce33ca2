#pragma once
// The application object: an exception that escapes an event handler is shown as a modal
// message with its text, and the program goes on. It also marks where each user action ends
// (platform::ActionEnds): when the event it dispatched on its own thread at the outermost level
// has been handled.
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
