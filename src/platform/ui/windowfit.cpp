#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QFontMetrics>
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
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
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
    return scroll && scroll->widget() ? scroll->widget() : page;
}

void KeepRoomForChildren(QWidget* body)
{
    QRect all;
    for (QObject* o : body->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            all |= w->geometry();
    constexpr int margin = 8;
    body->setMinimumSize(all.right() + 1 + margin, all.bottom() + 1 + margin);
}

int TitleWidth(const QWidget* window)
{
    // Title bars commonly draw their text bold in the application's font.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarRoom;
}

void KeepTitleWhole(QWidget* window)
{
    window->setMinimumWidth(std::max(window->minimumWidth(), TitleWidth(window)));
}

void FitRows(QTableWidget* grid)
{
    int height = 2 * grid->frameWidth() + grid->horizontalScrollBar()->sizeHint().height();
    for (int r = 0; r < grid->rowCount(); ++r)
        height += grid->verticalHeader()->defaultSectionSize();
    grid->setFixedHeight(height);
}

}  // namespace ui
