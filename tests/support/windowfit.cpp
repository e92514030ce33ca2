#include "support/windowfit.h"

#include "platform/ui/windowfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

namespace windowfit {

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

::testing::AssertionResult FitsScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen->availableGeometry();
    if (screen->geometry().size() != QSize(1280, 800))
        return ::testing::AssertionFailure()
               << "the tests' screen is " << screen->geometry().width() << "x"
               << screen->geometry().height() << ", not 1280x800";
    QRect frame = window->frameGeometry();
    if (!window->isMaximized() && !window->isFullScreen())
        frame.setHeight(frame.height() + kTitleBar);
    if (room.size().width() < frame.width() || room.size().height() < frame.height()
        || !room.contains(window->frameGeometry()))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": frame " << frame.width() << "x"
               << frame.height() << " at " << window->frameGeometry().x() << ","
               << window->frameGeometry().y() << " (title bar included) on a screen of "
               << room.width() << "x" << room.height();
    if (window->width() < ui::TitleWidth(window))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": " << window->width()
               << " px wide, its title \"" << window->windowTitle().toStdString() << "\" needs "
               << ui::TitleWidth(window);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ButtonsInView(QWidget* window)
{
    QStringList cut;
    int shown = 0;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        ++shown;
        if (b->visibleRegion() != QRegion(b->rect()))
            cut << (b->objectName().isEmpty() ? b->text() : b->objectName());
    }
    if (!cut.isEmpty())
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": buttons not wholly in view: "
               << cut.join(", ").toStdString();
    return ::testing::AssertionSuccess() << shown << " buttons in view";
}

}  // namespace windowfit
