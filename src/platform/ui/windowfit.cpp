/*
 * Helpers that let dialogs fit small screens and keep their titles whole. MakeScrollingBody puts a
 * page's body in a scroll area named after the page, and PageBody finds that area again by the
 * name. A page's object name therefore has to be set before its body is made and kept afterwards.
 * KeepRoomForChildren gives the body a minimum size, which the resizable scroll area meets by
 * scrolling. ShownTitle, TitleWidth and KeepTitleWhole build on one another to widen a window to
 * the measured width of its title.
 */
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

QString ScrollName(const QWidget* page)
{
    return page->objectName() + QStringLiteral("_scroll");
}

}  // namespace

QWidget* MakeScrollingBody(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(ScrollName(page));
    // A resizable area lets the body grow to fill the viewport; when the viewport is smaller than
    // the body's minimum size, scroll bars appear instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent; setWidget reparents it into the scroll area's viewport.
    auto* body = new QWidget;
    body->setObjectName(page->objectName() + QStringLiteral("_body"));
    scroll->setWidget(body);
    // The page's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    layout->addWidget(scroll);
    return body;
}

QWidget* PageBody(QWidget* page)
{
    auto* scroll =
        page->findChild<QScrollArea*>(ScrollName(page), Qt::FindDirectChildrenOnly);
    // A page without a scroll area, or one whose area holds no widget, is its own body, so callers
    // can treat plain pages and scrolling pages alike.
    return scroll && scroll->widget() ? scroll->widget() : page;
}

void KeepRoomForChildren(QWidget* body)
{
    // Unites the geometry of every child widget, hidden ones included, and skips top-level
    // windows. Example: children reaching right 299 and bottom 199 give a minimum of 308 × 208. A
    // body with no child widgets leaves all as a null rectangle (right and bottom -1), so it gets
    // 8 × 8.
    QRect all;
    for (QObject* o : body->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            all |= w->geometry();
    constexpr int margin = 8;
    body->setMinimumSize(all.right() + 1 + margin, all.bottom() + 1 + margin);
}

QString ShownTitle(const QWidget* window)
{
    QString title = window->windowTitle();
    title.remove(QStringLiteral("[*]"));
    const QString name = QGuiApplication::applicationDisplayName();
    // Without a display name, or when the title already ends with it, the title stands as it is;
    // an empty title shows the name alone.
    if (name.isEmpty() || title.endsWith(name))
        return title.isEmpty() ? name : title;
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}

int TitleWidth(const QWidget* window)
{
    // Title bars commonly draw their text bold in the application's font.
    QFont font = QApplication::font();
    font.setBold(true);
    // Example: a title whose bold text is 230 pixels wide needs 230 + 150 = 380.
    return QFontMetrics(font).horizontalAdvance(ShownTitle(window)) + kTitleBarRoom;
}

void KeepTitleWhole(QWidget* window)
{
    const int width = TitleWidth(window);
    // A larger minimum width already set is never lowered.
    window->setMinimumWidth(std::max(window->minimumWidth(), width));
    // Message and input boxes size themselves to their layouts when they are shown, whatever
    // their smallest width says: a strut in the layout keeps the room.
    // (An input box builds its layout when it is first asked for its size.)
    (void)window->sizeHint();
    QLayout* layout = window->layout();
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    // The strut or spacer covers the layout's inner width, so the layout's margins come off the
    // title width.
    const int inner = width - m.left() - m.right();
    // A grid gets a fixed-width spacer of zero height in a new row below all others, spanning
    // every column (at least one). A vertical box gets a strut. Horizontal boxes and other layouts
    // keep only the minimum width set above.
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, std::max(grid->columnCount(), 1));
    else if (auto* box = qobject_cast<QBoxLayout*>(layout);
             box && (box->direction() == QBoxLayout::TopToBottom
                     || box->direction() == QBoxLayout::BottomToTop))
        box->addStrut(inner);
}

void FitSectionsToTitles(QHeaderView* header)
{
    for (int section = 0; section < header->count(); ++section) {
        // Hidden sections are skipped; the others can only grow here.
        if (header->isSectionHidden(section))
            continue;
        const int needed = header->sectionSizeHint(section);
        if (header->sectionSize(section) < needed)
            header->resizeSection(section, needed);
    }
}

void FitRows(QTableWidget* grid)
{
    // Room for the frame on both sides and the horizontal scroll bar, whether or not it shows.
    // Each row then adds the header's default section size, so rows resized one by one are not
    // measured. Example: frame 1, a scroll bar 16 high and 3 rows of 30 give 2 + 16 + 90 = 108.
    int height = 2 * grid->frameWidth() + grid->horizontalScrollBar()->sizeHint().height();
    for (int r = 0; r < grid->rowCount(); ++r)
        height += grid->verticalHeader()->defaultSectionSize();
    grid->setFixedHeight(height);
}

}  // namespace ui
