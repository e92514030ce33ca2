#pragma once
// Answers the next message box shown in its real window (ui::DialogScript::answerInRealWindow)
// as the user answers it: a click of the mouse on its button, given from a timer while the box
// waits. A box that takes no click is closed from code after some tries and the test fails
// there, so a test that finds the fault ends with a plain failure instead of waiting for ever;
// tookClick() tells which way it went.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

class RealBoxClick {
public:
    // look: sees the box once it stands on the screen, before the click.
    explicit RealBoxClick(QMessageBox::StandardButton button = QMessageBox::Ok,
                          std::function<void(QMessageBox&)> look = {})
        : button_(button), look_(std::move(look))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    RealBoxClick(const RealBoxClick&) = delete;
    RealBoxClick& operator=(const RealBoxClick&) = delete;

    bool shown() const { return shown_; }
    // The box closed on a click of its button.
    bool tookClick() const { return shown_ && !forced_; }
    QString text() const { return text_; }
    // The pointer over the box while it waited was the wait cursor.
    bool waitCursorOverBox() const { return waitCursor_; }

    static constexpr int kTries = 25;

private:
    static QMessageBox* openBox()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        return nullptr;
    }
    void tick()
    {
        QMessageBox* box = openBox();
        if (!box) {
            box_ = nullptr;
            if (shown_)
                timer_.stop();
            return;
        }
        if (!shown_) {
            // First seen: let it settle on the screen for a tick before the click.
            shown_ = true;
            box_ = box;
            text_ = box->text();
            const QCursor* pointer = QApplication::overrideCursor();
            waitCursor_ = pointer && pointer->shape() == Qt::WaitCursor;
            if (look_)
                look_(*box);
            return;
        }
        if (forced_) {
            // done() did not take it down either: it goes from the screen, so the box's own
            // loop sees it hidden and returns.
            box->hide();
            return;
        }
        if (++tries_ > kTries) {
            forced_ = true;
            ADD_FAILURE() << "the box \"" << text_.toStdString() << "\" took no click in "
                          << kTries << " tries; it was closed from code";
            box->done(button_);
            return;
        }
        if (QAbstractButton* b = box->button(button_))
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }

    QMessageBox::StandardButton button_;
    std::function<void(QMessageBox&)> look_;
    QTimer timer_;
    QPointer<QMessageBox> box_;
    bool shown_ = false;
    bool forced_ = false;
    bool waitCursor_ = false;
    int tries_ = 0;
    QString text_;
};

// A click of the mouse on a widget of a window, as the user gives it.
inline void MouseClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}
