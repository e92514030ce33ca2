#include "platform/ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ui {

namespace {

// Set while a shown window waits for its window manager's frame.
constexpr char kAwaitingFrame[] = "ui_placement_awaiting_frame";
// Set once a window was shown and went on the screen (a frame of zero is then no frame at all).
constexpr char kMapped[] = "ui_placement_mapped";

bool IsPlacedWindow(const QWidget* w)
{
    if (!w || !w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

QMargins Larger(const QMargins& a, const QMargins& b)
{
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()),
            std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())};
}

// The rule's state, kept by the application object: the frames seen so far and the frame
// assumed where the platform draws none.
class WindowPlacement : public QObject {
public:
    explicit WindowPlacement(QObject* parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("ui_window_placement"));
    }

    static WindowPlacement* of()
    {
        return qApp ? qApp->findChild<WindowPlacement*>(QStringLiteral("ui_window_placement"),
                                                         Qt::FindDirectChildrenOnly)
                    : nullptr;
    }

    QMargins assumed;

    QMargins margins(const QWidget* w)
    {
        QMargins real;
        if (const QWindow* handle = w->windowHandle(); handle && w->isVisible())
            real = handle->frameMargins();
        if (!real.isNull()) {
            seen_ = seenAny_ ? Larger(seen_, real) : real;
            seenAny_ = true;
            return real;
        }
        if (!assumed.isNull())
            return assumed;
        // On the screen without a frame: the platform draws none.
        if (w->property(kMapped).toBool())
            return {};
        return seenAny_ ? seen_ : kFrameReserve;
    }

    // mayCentre: the window is being shown (not yet on the screen), so one never given a place
    // stands centred.
    void place(QWidget* w, bool mayCentre)
    {
        if (!IsPlacedWindow(w) || w->isMaximized() || w->isFullScreen() || w->isMinimized())
            return;
        const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect room = screen->availableGeometry();
        const QMargins m = margins(w);
        QRect r = w->geometry();

        // As large as the area allows with the frame (never below the window's own smallest size).
        const QSize most(room.width() - m.left() - m.right(), room.height() - m.top() - m.bottom());
        r.setSize(r.size().boundedTo(most).expandedTo(w->minimumSize()));

        QRect frame = r.marginsAdded(m);
        // Shown for the first time and given no place: centred.
        const bool centre = mayCentre && !w->testAttribute(Qt::WA_Moved);
        if (centre)
            frame.moveCenter(room.center());
        // Whole on the area; where it cannot be, its title bar and left edge stay on it.
        if (frame.right() > room.right())
            frame.moveRight(room.right());
        if (frame.bottom() > room.bottom())
            frame.moveBottom(room.bottom());
        if (frame.left() < room.left())
            frame.moveLeft(room.left());
        if (frame.top() < room.top())
            frame.moveTop(room.top());
        r = frame.marginsRemoved(m);
        if (r != w->geometry() || centre)
            w->setGeometry(r);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (IsPlacedWindow(w)) {
                    w->setProperty(kAwaitingFrame, true);
                    w->setProperty(kMapped, false);
                    // A dialog given no place is centred over its parent by the dialog itself
                    // when it is shown, within the screen; its frame is seen to once it is on
                    // the screen.
                    if (w->windowType() != Qt::Dialog || w->testAttribute(Qt::WA_Moved))
                        place(w, true);
                }
            }
            break;
        case QEvent::Expose:
            // The window went on the screen: its frame is known now (or known to be none).
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed())
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->windowHandle() == window && w->property(kAwaitingFrame).toBool()) {
                        w->setProperty(kAwaitingFrame, false);
                        w->setProperty(kMapped, true);
                        place(w, false);
                        break;
                    }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMargins seen_;
    bool seenAny_ = false;
};

}  // namespace

void InstallWindowPlacement()
{
    if (!qApp || WindowPlacement::of())
        return;
    qApp->installEventFilter(new WindowPlacement(qApp));
}

void PlaceOnScreen(QWidget* window)
{
    if (WindowPlacement* p = WindowPlacement::of(); p && window && window->isVisible())
        p->place(window, false);
}

QMargins FrameMargins(const QWidget* window)
{
    if (WindowPlacement* p = WindowPlacement::of())
        return p->margins(window);
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

QRect FrameRect(const QWidget* window)
{
    return window->geometry().marginsAdded(FrameMargins(window));
}

void SetAssumedFrame(const QMargins& frame)
{
    if (WindowPlacement* p = WindowPlacement::of())
        p->assumed = frame;
}

}  // namespace ui
