#pragma once
// Windows that fit a small screen: pages whose controls scroll instead of setting the window's
// smallest size, and dialog titles that stand whole (a title bar holds the window's icon and its
// buttons beside the title, so a narrow dialog would cut a longer title short).
#include <QWidget>

class QHeaderView;
class QTableWidget;

namespace ui {

// Gives a page (an empty widget) a body in a scroll area that fills it, and answers the body:
// the page's controls go on the body, and a page given less room than they need scrolls.
QWidget* MakeScrollingBody(QWidget* page);

// The body of a page made by MakeScrollingBody (the page itself for any other widget).
QWidget* PageBody(QWidget* page);

// A body whose controls stand at fixed places keeps room for all of them (shown or not).
void KeepRoomForChildren(QWidget* body);

// A grid of a few rows as tall as its rows and its horizontal scroll bar.
void FitRows(QTableWidget* grid);

// Widens every shown section of a header that is narrower than its title (with the sort mark
// where one shows); wider sections, a user's among them, keep their width.
void FitSectionsToTitles(QHeaderView* header);

// Room a title bar takes besides the title: the icon, the window buttons and their margins.
constexpr int kTitleBarRoom = 150;

// The window's title as its title bar shows it: with the application's display name appended
// after " — ", as the platform does on X11 and Wayland when a title does not end with it.
QString ShownTitle(const QWidget* window);

// The smallest width at which the window's shown title stands whole in its title bar, beside
// the title bar's buttons.
int TitleWidth(const QWidget* window);

// Keeps the window at least TitleWidth wide (message and input boxes, which size themselves to
// their layouts when they are shown, get that room in their layouts).
void KeepTitleWhole(QWidget* window);

}  // namespace ui
