/*
 * Pairs a QTabBar with a QStackedWidget and treats its own current_ as the current page, because
 * the page shown may have a hidden tab that the bar cannot select. User clicks reach TabChosen
 * through the bar's currentChanged signal. Code-driven changes to the bar are bracketed by
 * fromCode_, so TabChosen ignores them. Every change of page goes through Show, which updates the
 * stack, keeps the bar in step through SyncBar and emits currentChanged and entered.
 */
#include "platform/ui/pagecontrol.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace ui {

Page::Page(QWidget* parent) : QWidget(parent) {}

PageControl::PageControl(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), stack_(new QStackedWidget(this))
{
    bar_->setObjectName(QStringLiteral("tabs"));
    bar_->setExpanding(false);
    bar_->setElideMode(Qt::ElideNone);
    bar_->setDrawBase(true);
    stack_->setObjectName(QStringLiteral("pages"));
    stack_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stack_, 1);
    connect(bar_, &QTabBar::currentChanged, this, &PageControl::TabChosen);
}

Page* PageControl::addPage(const QString& name, const QString& caption)
{
    auto* p = new Page(stack_);
    p->setObjectName(name);
    stack_->addWidget(p);
    // Adding a tab to an empty bar makes that tab current and emits currentChanged; fromCode_
    // keeps TabChosen from treating this as the user's choice.
    fromCode_ = true;
    bar_->addTab(caption);
    fromCode_ = false;
    // The first page goes through Show so that its signals are emitted; later pages only keep the
    // bar on the current tab.
    if (current_ < 0)
        Show(0);
    else
        SyncBar();
    return p;
}

int PageControl::count() const
{
    return stack_->count();
}

Page* PageControl::page(int index) const
{
    return qobject_cast<Page*>(stack_->widget(index));
}

int PageControl::indexOf(const QWidget* page) const
{
    // QStackedWidget::indexOf takes a non-const pointer, hence the cast; null answers -1 without
    // asking the stack.
    return page ? stack_->indexOf(const_cast<QWidget*>(page)) : -1;
}

Page* PageControl::findPage(const QString& name) const
{
    for (int i = 0; i < count(); ++i)
        if (page(i)->objectName() == name)
            return page(i);
    return nullptr;
}

QString PageControl::caption(int index) const
{
    return bar_->tabText(index);
}

void PageControl::setCaption(int index, const QString& caption)
{
    bar_->setTabText(index, caption);
}

bool PageControl::isTabVisible(int index) const
{
    return index >= 0 && index < count() && bar_->isTabVisible(index);
}

void PageControl::setTabVisible(int index, bool visible)
{
    if (index < 0 || index >= count() || isTabVisible(index) == visible)
        return;
    fromCode_ = true;
    bar_->setTabVisible(index, visible);
    fromCode_ = false;
    if (!visible && index == current_) {
        // The search looks after the hidden tab first, then before it. For example, with tabs 0 to
        // 3, current 1, and 2 already hidden, tab 3 becomes current.
        int next = -1;
        for (int i = index + 1; i < count() && next < 0; ++i)
            if (isTabVisible(i))
                next = i;
        for (int i = index - 1; i >= 0 && next < 0; --i)
            if (isTabVisible(i))
                next = i;
        if (next >= 0) {
            Show(next);
            return;
        }
    }
    SyncBar();
}

void PageControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    Show(index);
}

void PageControl::setCurrentPage(const QWidget* page)
{
    setCurrentIndex(indexOf(page));
}

void PageControl::TabChosen(int index)
{
    // Index -1 arrives when the bar has no current tab.
    if (fromCode_ || index == current_ || index < 0)
        return;
    bool allow = true;
    emit changing(current_, index, &allow);
    if (!allow) {
        // A refusal moves the bar's chosen tab back to the page that stays current.
        SyncBar();
        return;
    }
    Show(index);
    emit changed(index);
}

void PageControl::Show(int index)
{
    current_ = index;
    stack_->setCurrentIndex(index);
    SyncBar();
    emit currentChanged(index);
    if (Page* p = page(index))
        emit p->entered();
}

// The row of tabs shows the current page's tab chosen (none when that tab is hidden).
void PageControl::SyncBar()
{
    if (current_ < 0 || bar_->currentIndex() == current_)
        return;
    fromCode_ = true;
    bar_->setCurrentIndex(current_);
    fromCode_ = false;
}

QString ShownCaption(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // For example, "Options && Settings" shows as "Options & Settings" and "&File" as "File";
        // a trailing single "&" has no next character and is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

}  // namespace ui
