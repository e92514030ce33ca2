/*
 * Holds the wait cursor from construction until destruction; construction may first run pending
 * non-input events, then repaints the window.
 */
#include "explore/ui/wait_while.h"

#include <QApplication>
#include <QWidget>

WaitWhile::WaitWhile(QWidget* window, bool settle)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (settle)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (window)
        window->repaint();
}

WaitWhile::~WaitWhile()
{
    QApplication::restoreOverrideCursor();
}
