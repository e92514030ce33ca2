#pragma once
// Where windows stand on the screen. One rule for every top-level window and dialog, applied
// each time it is shown (a window hidden and shown again, as the launcher is while a module
// window is open, goes through it again): the window, with the frame and title bar the window
// manager puts around it, lies wholly on the available area of its screen. A window shown for
// the first time stands centred there unless it was given a place; a window shown again keeps
// its place, moved just enough to be whole on the screen; a window larger than the area is made
// as large as the area allows. Maximized, full-screen and minimized windows are left as they are.
//
// The frame is known only once the window manager has taken the window: before that the rule
// keeps room for the frame the window manager put around the windows it took before (a title bar
// and borders until one has been seen), and once the window is on the screen it is placed again
// with its own frame.
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace ui {

// The frame room kept for a window whose frame is not known yet, before any window manager frame
// has been seen: a title bar and borders.
constexpr QMargins kFrameReserve{4, 32, 4, 8};

// Installs the rule on the application (once; ui::Application does it).
void InstallWindowPlacement();

// Places a shown top-level window by the rule now (the rule runs by itself when a window is
// shown; this is for a window that changed its size while shown).
void PlaceOnScreen(QWidget* window);

// The frame the rule counts around the window: the one its window manager drew, or the one it
// assumes before that is known.
QMargins FrameMargins(const QWidget* window);

// The window's frame on the screen as the rule counts it: its geometry with FrameMargins.
QRect FrameRect(const QWidget* window);

// Frame margins the rule counts for windows that the platform shows without any frame (as the
// offscreen platform of the tests does, where these stand for a window manager's frame); none
// by default.
void SetAssumedFrame(const QMargins& frame);

}  // namespace ui
