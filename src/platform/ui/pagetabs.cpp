#include "platform/ui/pagetabs.h"

#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace ui {

namespace {

// A tab's caption as the tab shows it: "&&" stands for one "&", and the list has no shortcuts.
QString Shown(QString caption)
{
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(1), QLatin1Char('&'));
    return caption;
}

// Each name with room above and below it, so that the names, a wrapped one's lines among them,
// read as entries of their own; the name is drawn in the middle of its room.
class PaddedNames : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kPadding = 4;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * kPadding);
    }
};

}  // namespace

PageTabs::PageTabs(QTabWidget* pages, QWidget* parent) : QListWidget(parent), pages_(pages)
{
    pages_->tabBar()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new PaddedNames(this));
    setSpacing(4);
    for (int i = 0; i < pages_->count(); ++i)
        addItem(QString());
    Sync();
    FitWidth();
    connect(this, &QListWidget::currentRowChanged, this, &PageTabs::Chosen);
    connect(pages_, &QTabWidget::currentChanged, this, [this](int) { Sync(); });
}

void PageTabs::setMostTextWidth(int width)
{
    most_ = width;
    setWordWrap(width > 0);
    // A wrapped name takes the list's whole width: no spacing beside it to run over.
    setSpacing(width > 0 ? 0 : 4);
    FitWidth();
}

void PageTabs::FitWidth()
{
    // As wide as the longest name, listed or not, so the pages beside keep their room as more
    // names are listed.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(item(i)->text()));
    if (most_ > 0)
        widest = std::min(widest, most_);
    setFixedWidth(widest + 2 * frameWidth() + 2 * spacing() + 16);
}

void PageTabs::setTabVisible(int index, bool visible)
{
    pages_->setTabVisible(index, visible);
    Sync();
}

void PageTabs::setTabEnabled(int index, bool enabled)
{
    pages_->setTabEnabled(index, enabled);
    Sync();
}

void PageTabs::Sync()
{
    syncing_ = true;
    for (int i = 0; i < pages_->count() && i < count(); ++i) {
        QListWidgetItem* name = item(i);
        name->setText(Shown(pages_->tabText(i)));
        name->setToolTip(pages_->tabToolTip(i));
        name->setHidden(!pages_->isTabVisible(i));
        Qt::ItemFlags flags = name->flags();
        flags.setFlag(Qt::ItemIsEnabled, pages_->isTabEnabled(i));
        flags.setFlag(Qt::ItemIsSelectable, pages_->isTabEnabled(i));
        name->setFlags(flags);
    }
    // A page shown without its tab (one the window keeps unlisted) leaves no name marked.
    const int current = pages_->currentIndex();
    if (current >= 0 && current < count() && !item(current)->isHidden())
        setCurrentRow(current);
    else {
        setCurrentRow(-1);
        clearSelection();
    }
    syncing_ = false;
}

void PageTabs::Chosen(int row)
{
    if (syncing_ || row < 0 || row >= pages_->count())
        return;
    if (!pages_->isTabVisible(row) || !pages_->isTabEnabled(row)) {
        Sync();
        return;
    }
    pages_->setCurrentIndex(row);
}

}  // namespace ui
