/*
 * Data-aware widgets that show a RowSet: DBGrid through a DataLink's model and proxy, DBText as
 * one field of the current row, and DBNavigator as buttons that act on a set. Grids and texts
 * register themselves, and one 250 ms application timer calls SyncDataControls, which syncs only
 * the visible ones. The grid keeps the view's current row and the set's current row in step both
 * ways: OnCurrentChanged writes view to set, ShowSetRow writes set to view, and the moving_ flag
 * stops the second from echoing into the first. Filtering, sorting and search run on the proxy
 * after all rows up to the limit are fetched.
 */
#include "platform/ui/datacontrols.h"
#include "platform/ui/waitcursor.h"

#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using platform::db::DataLink;
using platform::db::DataSetModel;
using platform::db::DbError;
using platform::db::RowSet;
using platform::db::Table;

namespace ui {

namespace {

// The data-aware controls alive, polled by one timer.
struct Registry {
    // QPointer entries turn null when a control is destroyed, so a stale entry is skipped rather
    // than used.
    std::vector<QPointer<DBGrid>> grids;
    std::vector<QPointer<DBText>> texts;
    QTimer* timer = nullptr;
};

Registry& registry()
{
    // Built on first use and shared by every control.
    static Registry r;
    return r;
}

void ensureTimer()
{
    Registry& r = registry();
    // The timer is made only once, and only when an application object exists; it is parented to
    // the application, so it lives as long as that.
    if (r.timer || !QCoreApplication::instance())
        return;
    r.timer = ui::Named(new QTimer(QCoreApplication::instance()), "data_controls_poll");
    r.timer->setInterval(250);
    // Every 250 ms each visible grid and text is brought up to date with its set.
    QObject::connect(r.timer, &QTimer::timeout, [] { SyncDataControls(); });
    r.timer->start();
}

template <typename T>
void forget(std::vector<QPointer<T>>& list, T* item)
{
    // Also drops entries already null, so the lists do not grow with dead controls.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [item](const QPointer<T>& p) { return p.isNull() || p == item; }),
               list.end());
}

}  // namespace

void SyncDataControls()
{
    Registry& r = registry();
    // Copies: a sync may create or destroy controls.
    const auto grids = r.grids;
    for (const auto& g : grids)
        if (g && g->isVisible())
            g->Sync();
    const auto texts = r.texts;
    for (const auto& t : texts)
        if (t && t->isVisible())
            t->Sync();
}

QString CurrentFieldText(RowSet* set, const QString& field)
{
    // Empty text when the set is null, inactive, empty or lacks the field.
    if (!set || !set->active() || set->isEmpty() || !set->hasField(field))
        return {};
    return DataSetModel::displayText(set->fieldByName(field).variant());
}

bool ConfirmRowDelete(RowSet* set)
{
    QString what;
    // Only a table with rows gets its name and the first field's value in the question; any other
    // set gets the bare question. The result is true only for Yes.
    if (auto* t = dynamic_cast<Table*>(set); t && t->active() && !t->isEmpty()) {
        what = QStringLiteral("\n\nTable %1, %2 = %3")
                   .arg(t->tableName(), t->fieldName(0),
                        DataSetModel::displayText(t->field(0).variant()));
    }
    return messageBox(QStringLiteral("Delete record?") + what, QStringLiteral("Confirm"),
                      btnYes | btnNo, Icon::Question)
           == mrYes;
}

// ---------------------------------------------------------------- DBGrid

DBGrid::DBGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    filterBar_ = ui::Named(new QWidget(this), "filter_bar");
    filterBar_->setFixedHeight(24);
    filterBar_->hide();
    layout->addWidget(filterBar_);

    view_ = ui::Named(new QTableView(this), "grid_view");
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->setDefaultSectionSize(20);
    // Key presses on the view and mouse presses on its viewport are handled in eventFilter.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    layout->addWidget(view_, 1);

    searchBar_ = ui::Named(new QWidget(this), "search_bar");
    auto* sl = new QHBoxLayout(searchBar_);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new QLabel(QStringLiteral("Search:"), searchBar_));
    search_ = ui::Named(new QLineEdit(searchBar_), "search");
    sl->addWidget(search_, 1);
    searchBar_->hide();
    layout->addWidget(searchBar_);

    auto* footer = new QWidget(this);
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(2, 0, 2, 0);
    count_ = ui::Named(new QLabel(footer), "record_count");
    summary_ = ui::Named(new QLabel(footer), "summary");
    fl->addWidget(count_);
    fl->addStretch(1);
    fl->addWidget(summary_);
    layout->addWidget(footer);

    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) { Search(t); });
    connect(view_, &QTableView::clicked, this, [this] { emit cellClicked(); });
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionsClickable(true);
    // titleClicked is emitted on every header click; sorting happens only with the sorting option
    // and a link. Clicking the column already sorted ascending sorts it descending; any other
    // click sorts ascending. All rows up to the limit are fetched first, so the sort covers more
    // than the rows loaded so far.
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        emit titleClicked(logical);
        if (!options_.sorting || !link_)
            return;
        QHeaderView* h = view_->horizontalHeader();
        Qt::SortOrder order = Qt::AscendingOrder;
        if (link_->proxy()->sortColumn() == logical
            && link_->proxy()->sortOrder() == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        link_->model()->fetchAll();
        link_->proxy()->sort(logical, order);
        h->setSortIndicatorShown(true);
        h->setSortIndicator(logical, order);
        // The sort mark takes room of its own.
        ui::FitSectionsToTitles(h);
        // Rows have moved, so the selection is put back on the set's current row.
        ShowSetRow();
    });
    header->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this] { LayoutFilterBar(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { LayoutFilterBar(); });
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { LayoutFilterBar(); });

    // Applies the default options to the child widgets built above.
    setOptions(options_);
    // Registered so the poll timer keeps it in step; the destructor removes it.
    registry().grids.emplace_back(this);
    ensureTimer();
}

DBGrid::~DBGrid()
{
    // Removed from the registry first, so the timer can no longer sync a grid being destroyed.
    forget(registry().grids, this);
    for (auto& c : modelConnections_)
        disconnect(c);
    view_->setModel(nullptr);
}

void DBGrid::setOptions(const Options& o)
{
    options_ = o;
    // Row selection and multi-selection map onto the view's selection behaviour and mode.
    view_->setSelectionBehavior(o.rowSelect ? QAbstractItemView::SelectRows
                                            : QAbstractItemView::SelectItems);
    view_->setSelectionMode(o.multiSelect ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::SingleSelection);
    view_->setEditTriggers(o.editing ? (QAbstractItemView::DoubleClicked
                                        | QAbstractItemView::EditKeyPressed
                                        | QAbstractItemView::AnyKeyPressed)
                                     : QAbstractItemView::NoEditTriggers);
    filterBar_->setVisible(o.filterBar);
    searchBar_->setVisible(o.searchBar);
    count_->setVisible(o.recordCount);
    summary_->setVisible(o.summary);
    // The model's editability follows the option whenever a link exists.
    if (link_)
        link_->model()->setEditable(o.editing);
    ApplyColumns();
}

void DBGrid::setDataSet(RowSet* set)
{
    // The same set again keeps the current link and its connections.
    if (link_ && link_->dataSet() == set)
        return;
    // Connections to the old proxy are dropped before the new link is attached.
    for (auto& c : modelConnections_)
        disconnect(c);
    modelConnections_.clear();
    link_ = DataLink::of(set);
    Attach();
}

RowSet* DBGrid::dataSet() const
{
    return link_ ? link_->dataSet() : nullptr;
}

void DBGrid::Attach()
{
    // -2 makes the next ShowSetRow see a change, and emit currentRowShown, for any row of -1 or
    // more.
    lastShownRow_ = -2;
    if (!link_) {
        view_->setModel(nullptr);
        ApplyColumns();
        UpdateFooter();
        return;
    }
    link_->model()->setEditable(options_.editing);
    // The link is synced before the view takes its proxy, so the first rows shown are current.
    link_->sync();
    view_->setModel(link_->proxy());
    QAbstractItemModel* proxy = link_->proxy();
    // A reset rebuilds columns and filter edits, the footer and the selection; inserted, removed
    // or relaid rows change only the counts.
    modelConnections_.push_back(connect(proxy, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumns();
        UpdateFooter();
        ShowSetRow();
    }));
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        modelConnections_.push_back(connect(proxy, signal, this, [this] { UpdateFooter(); }));
    modelConnections_.push_back(
        connect(proxy, &QAbstractItemModel::layoutChanged, this, [this] { UpdateFooter(); }));
    // Connected on the selection model that setModel has just given the view.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnCurrentChanged(current); });
    // The header's sort mark mirrors whatever sort the proxy already has.
    const int sortColumn = link_->proxy()->sortColumn();
    view_->horizontalHeader()->setSortIndicatorShown(sortColumn >= 0);
    if (sortColumn >= 0)
        view_->horizontalHeader()->setSortIndicator(sortColumn, link_->proxy()->sortOrder());
    ApplyColumns();
    UpdateFooter();
    ShowSetRow();
}

void DBGrid::setColumns(const QStringList& fields)
{
    columns_ = fields;
    ApplyColumns();
}

void DBGrid::ApplyColumns()
{
    // Without a link or model every filter edit is deleted.
    if (!link_ || !view_->model()) {
        for (auto& [column, edit] : filterEdits_)
            delete edit;
        filterEdits_.clear();
        return;
    }
    DataSetModel* m = link_->model();
    QHeaderView* header = view_->horizontalHeader();
    const int n = m->columnCount();
    // An empty column list shows every field. Otherwise only listed fields show, in list order,
    // and unknown names are skipped: with fields a, b, c and the list b, a, c is hidden, b moves
    // to visual 0 and a to visual 1.
    if (columns_.isEmpty()) {
        for (int c = 0; c < n; ++c)
            header->setSectionHidden(c, false);
    } else {
        for (int c = 0; c < n; ++c)
            header->setSectionHidden(c, !columns_.contains(m->fieldName(c)));
        int visual = 0;
        for (const QString& f : columns_) {
            const int logical = m->fieldColumn(f);
            if (logical < 0)
                continue;
            const int from = header->visualIndex(logical);
            if (from != visual)
                header->moveSection(from, visual);
            ++visual;
        }
    }
    // A column is never narrower than its title (the user may still narrow it by hand).
    ui::FitSectionsToTitles(header);
    if (!options_.filterBar)
        return;
    // One condition edit per column shown; kept while the columns stay the same, so a model
    // read again does not take away what is being typed.
    std::vector<std::pair<int, QString>> wanted;
    // The wanted edits are pairs of logical column and object name "filter_" plus the field name.
    for (int c = 0; c < n; ++c)
        if (!header->isSectionHidden(c))
            wanted.emplace_back(c, QStringLiteral("filter_") + m->fieldName(c));
    bool same = wanted.size() == filterEdits_.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = filterEdits_[i].first == wanted[i].first
               && filterEdits_[i].second->objectName() == wanted[i].second;
    if (!same) {
        for (auto& [column, edit] : filterEdits_)
            delete edit;
        filterEdits_.clear();
        for (const auto& [c, name] : wanted) {
            auto* e = new QLineEdit(filterBar_);
            e->setObjectName(name);
            // A rebuilt edit starts with the filter the proxy already holds for its column, so the
            // shown condition matches the one in force.
            e->setText(link_->proxy()->columnFilter(c));
            e->setPlaceholderText(m->fieldName(c));
            // Return in any edit applies the conditions of all edits at once.
            connect(e, &QLineEdit::returnPressed, this, [this] { ApplyFilter(); });
            e->show();
            filterEdits_.emplace_back(c, e);
        }
    }
    LayoutFilterBar();
}

void DBGrid::LayoutFilterBar()
{
    if (!options_.filterBar)
        return;
    // Each edit stands over its column's title, wherever the view puts the title row (it
    // moves with the width of the row numbers, which changes with the rows shown).
    QHeaderView* header = view_->horizontalHeader();
    // The offset turns header positions into filter-bar positions; sectionViewportPosition already
    // follows horizontal scrolling and moved sections.
    const int offset = header->mapTo(this, QPoint(0, 0)).x() - filterBar_->x();
    for (auto& [column, edit] : filterEdits_) {
        const int x = header->sectionViewportPosition(column) + offset;
        // Edits are at least 20 pixels wide, even over a narrower column.
        edit->setGeometry(x, 0, std::max(20, header->sectionSize(column)), filterBar_->height());
    }
}

// Null when there is no link, the field is unknown, or no edit stands over its column (hidden
// column, or filter bar off).
QLineEdit* DBGrid::filterEdit(const QString& field) const
{
    if (!link_)
        return nullptr;
    const int column = link_->model()->fieldColumn(field);
    for (const auto& [c, edit] : filterEdits_)
        if (c == column)
            return edit;
    return nullptr;
}

void DBGrid::UpdateFooter()
{
    // Rows that could not be read are not "Records: 0": the grid says so, and reads them again
    // when it is next shown or clicked.
    if (RowSet* set = link_ ? link_->dataSet() : nullptr;
        set && !set->active() && !set->readFailure().isEmpty()) {
        count_->setText(QStringLiteral("Records: could not be read"));
        count_->setToolTip(set->readFailure());
        summary_->setText(QStringLiteral("Read again when shown or clicked"));
        summary_->setToolTip(set->readFailure());
        return;
    }
    count_->setToolTip(QString());
    summary_->setToolTip(QString());
    // shown counts the proxy's rows after filtering; total is the model's totalRows.
    const int shown = link_ ? link_->proxy()->rowCount() : 0;
    const int total = link_ ? link_->model()->totalRows() : 0;
    // A table read up to its row limit holds more rows than the grid has: say so.
    const bool limited = link_ && link_->limitReached();
    const bool filtered = link_ && link_->proxy()->hasFilters();
    QString count;
    if (filtered && limited) {
        // The filter sees only the rows read; the count is of the whole table's rows that it
        // matches. Before, the rows the filter left among those read were given as the count.
        // Counting reads the table's filtered columns (about a second for a million rows):
        // the wait cursor shows it.
        std::optional<qint64> all;
        {
            // The wait cursor shows only when the link does not yet know the count.
            const WaitCursor wait(!link_->countKnown());
            all = link_->matchingRows();
        }
        // No count gives the shown rows with the limit note; a count equal to shown gives the
        // plain number; otherwise both. Example: 5000 matches with 800 shown reads "Records: 5000
        // (row limit reached, 800 shown)".
        count = !all            ? QStringLiteral("Records: %1 (row limit reached)").arg(shown)
                : *all == shown ? QStringLiteral("Records: %1").arg(shown)
                                : QStringLiteral("Records: %1 (row limit reached, %2 shown)")
                                      .arg(*all)
                                      .arg(shown);
    } else {
        // Filtered counts the rows shown; unfiltered counts the model's total, with a note when
        // the limit was reached.
        count = filtered  ? QStringLiteral("Records: %1").arg(shown)
                : limited ? QStringLiteral("Records: %1 (row limit reached)").arg(total)
                          : QStringLiteral("Records: %1").arg(total);
    }
    count_->setText(count);
    // The summary always reads shown of total, e.g. "120 of 800 rows shown".
    summary_->setText(QStringLiteral("%1 of %2 rows shown").arg(shown).arg(total));
}

void DBGrid::Sync()
{
    if (!link_)
        return;
    // Rows read again under a filter are all read, as when the filter was applied, so the
    // filter sees every row up to the limit.
    if (link_->sync() && link_->proxy()->hasFilters())
        link_->model()->fetchAll();
    UpdateFooter();
    ShowSetRow();
}

void DBGrid::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A set that failed to read is tried again each time the grid is shown.
    ReadAgain();
    Sync();
}

void DBGrid::ReadAgain()
{
    RowSet* set = link_ ? link_->dataSet() : nullptr;
    // Only an inactive set that recorded a read failure is read again.
    if (!set || set->active() || set->readFailure().isEmpty())
        return;
    try {
        set->readAgain();
    } catch (const DbError&) {
        // The footer tells the new reason; the next use tries again.
    }
    // Sync brings the footer to the outcome, including a new failure.
    Sync();
}

void DBGrid::OnCurrentChanged(const QModelIndex& current)
{
    // moving_ is set while ShowSetRow moves the view itself, so that move is not written back to
    // the set.
    if (moving_ || !link_ || !current.isValid())
        return;
    // Rows read before the set was read again are not the set's rows any more: follow the set
    // first instead of moving it to a row that now holds another record.
    if (link_->model()->stale()) {
        // Queued, so the Sync runs after the current signal handling has finished.
        QMetaObject::invokeMethod(this, &DBGrid::Sync, Qt::QueuedConnection);
        return;
    }
    // The proxy may be sorted or filtered, so its row is mapped to the model's row before it
    // reaches the set.
    const QModelIndex source = link_->proxy()->mapToSource(current);
    if (!source.isValid())
        return;
    link_->setCurrentSourceRow(source.row());
    lastShownRow_ = source.row();
    emit currentRowShown();
}

void DBGrid::ShowSetRow()
{
    if (!link_)
        return;
    const int row = link_->currentSourceRow();
    DataSetModel* m = link_->model();
    // More rows are fetched until the current one is loaded, or mapFromSource could not find it.
    while (row >= m->loadedRows() && m->canFetchMore({}))
        m->fetchMore({});
    const QModelIndex proxyIndex =
        row >= 0 ? link_->proxy()->mapFromSource(m->index(row, 0)) : QModelIndex();
    // A row filtered out of the proxy maps to an invalid index, and the view's selection stays
    // where it is.
    if (proxyIndex.isValid() && view_->selectionModel()) {
        const QModelIndex now = view_->currentIndex();
        if (!now.isValid() || now.row() != proxyIndex.row()) {
            moving_ = true;
            // The current column is kept when the row changes.
            const int column = now.isValid() ? now.column() : 0;
            view_->setCurrentIndex(link_->proxy()->index(proxyIndex.row(), column));
            view_->scrollTo(view_->currentIndex());
            moving_ = false;
        }
    }
    // currentRowShown is emitted only when the shown row changes.
    if (row != lastShownRow_) {
        lastShownRow_ = row;
        emit currentRowShown();
    }
}

void DBGrid::ApplyFilter()
{
    if (!link_)
        return;
    // Reading the rows up to the limit, and counting the table's rows past it, take a while.
    const WaitCursor wait;
    // Every edit's text is handed to the proxy, including empty ones.
    for (const auto& [column, edit] : filterEdits_)
        link_->proxy()->setColumnFilter(column, edit->text());
    // With any filter set, all rows up to the limit are fetched so the filter sees them.
    if (link_->proxy()->hasFilters())
        link_->model()->fetchAll();
    // Makes the proxy filter and sort again under the new conditions.
    link_->proxy()->invalidate();
    UpdateFooter();
    ShowSetRow();
}

void DBGrid::ClearFilters()
{
    // Edits and search box are cleared even without a link.
    for (const auto& [column, edit] : filterEdits_)
        edit->clear();
    search_->clear();
    if (!link_)
        return;
    // clearAll also drops the sort, so the sort mark is reset to none.
    link_->proxy()->clearAll();
    view_->horizontalHeader()->setSortIndicatorShown(false);
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    UpdateFooter();
    ShowSetRow();
}

void DBGrid::SortBy(const QString& field, Qt::SortOrder order)
{
    if (!link_)
        return;
    const int column = link_->model()->fieldColumn(field);
    // An unknown field leaves the sort unchanged.
    if (column < 0)
        return;
    link_->model()->fetchAll();
    link_->proxy()->sort(column, order);
    view_->horizontalHeader()->setSortIndicatorShown(true);
    view_->horizontalHeader()->setSortIndicator(column, order);
    ShowSetRow();
}

int DBGrid::SortColumn() const
{
    if (!link_)
        return -1;
    // The proxy's sort column, else the current cell's column, else 0 when nothing is current.
    if (link_->proxy()->sortColumn() >= 0)
        return link_->proxy()->sortColumn();
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.column() : 0;
}

bool DBGrid::Search(const QString& text)
{
    // Empty text or no link finds nothing.
    if (!link_ || text.isEmpty())
        return false;
    // All rows up to the limit are fetched, so rows not yet loaded can match.
    link_->model()->fetchAll();
    const int column = SortColumn();
    QAbstractItemModel* p = link_->proxy();
    for (int r = 0; r < p->rowCount(); ++r) {
        // Case-sensitive prefix match in the sort column; the first match in proxy order is
        // selected.
        if (p->index(r, column).data().toString().startsWith(text, Qt::CaseSensitive)) {
            SelectRow(r);
            return true;
        }
    }
    return false;
}

int DBGrid::VisibleRows() const
{
    return link_ ? link_->proxy()->rowCount() : 0;
}

QString DBGrid::CellText(int row, const QString& field) const
{
    if (!link_)
        return {};
    const int column = link_->model()->fieldColumn(field);
    if (column < 0)
        return {};
    // row counts in proxy order, as shown, not in the set's own order.
    return link_->proxy()->index(row, column).data().toString();
}

void DBGrid::SelectRow(int row)
{
    // Synced first, so the row range checked is that of the current rows.
    Sync();
    if (!link_ || row < 0 || row >= link_->proxy()->rowCount())
        return;
    const QModelIndex current = view_->currentIndex();
    view_->setCurrentIndex(link_->proxy()->index(row, current.isValid() ? current.column() : 0));
    // A row that was already current still becomes the set's current row.
    OnCurrentChanged(view_->currentIndex());
}

void DBGrid::DeleteCurrentRow()
{
    auto* table = link_ ? dynamic_cast<Table*>(link_->dataSet()) : nullptr;
    // Only an active, non-empty table can lose a row; other sets are left alone.
    if (!table || !table->active() || table->isEmpty())
        return;
    if (options_.confirmDelete && !ConfirmRowDelete(table))
        return;
    try {
        table->deleteRow();
    } catch (const DbError& e) {
        // A database error is shown as a message; Sync runs either way, so the grid shows what is
        // left.
        showError(e.message());
    }
    Sync();
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->horizontalHeader()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        LayoutFilterBar();
    // A click into a grid whose rows could not be read is a use of it: they are read again.
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress)
        ReadAgain();
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Ctrl+Delete is consumed here and never reaches the view.
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            DeleteCurrentRow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- DBNavigator

namespace {

// name is the button's object name and the key Click acts on; caption is its text; hint its
// tooltip.
struct NavButton {
    const char* name;
    const char* caption;
    const char* hint;
};
// This array sets the order of the buttons, whatever order the caller lists them in.
const NavButton kNavButtons[] = {
    {"first", "|<", "First record"},  {"prior", "<", "Prior record"},
    {"next", ">", "Next record"},     {"last", ">|", "Last record"},
    {"insert", "+", "Insert record"}, {"delete", "-", "Delete record"},
    {"edit", "^", "Edit record"},     {"post", "Post", "Post edit"},
    {"cancel", "x", "Cancel edit"},   {"refresh", "Refresh", "Refresh data"},
};

}  // namespace

DBNavigator::DBNavigator(const QStringList& buttons, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const NavButton& b : kNavButtons) {
        const QString name = QLatin1String(b.name);
        // Only listed names get buttons; button() returns null for the others.
        if (!buttons.contains(name))
            continue;
        auto* button = new QPushButton(QLatin1String(b.caption), this);
        button->setObjectName(name);
        button->setToolTip(QLatin1String(b.hint));
        // No auto-default and no focus, so Enter in a dialog does not press a button and focus
        // stays where the user put it.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, name] { Click(name); });
    }
}

QPushButton* DBNavigator::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

void DBNavigator::Click(const QString& name)
{
    // With no set or an inactive one, nothing acts, but controls are still synced and clicked is
    // still emitted.
    if (set_ && set_->active()) {
        auto* table = dynamic_cast<Table*>(set_);
        try {
            if (name == QLatin1String("first")) {
                set_->first();
            } else if (name == QLatin1String("prior")) {
                set_->prior();
            } else if (name == QLatin1String("next")) {
                set_->next();
            } else if (name == QLatin1String("last")) {
                set_->last();
            } else if (name == QLatin1String("refresh")) {
                // Refresh reloads a table or reopens a query; any other set does nothing.
                if (table)
                    table->refresh();
                else if (auto* query = dynamic_cast<platform::db::Query*>(set_))
                    query->open();
            } else if (table) {
                if (name == QLatin1String("insert")) {
                    table->append();
                } else if (name == QLatin1String("delete")) {
                    // Delete asks for confirmation every time, with no option to skip it.
                    if (!table->isEmpty() && ConfirmRowDelete(table))
                        table->deleteRow();
                } else if (name == QLatin1String("edit")) {
                    table->edit();
                } else if (name == QLatin1String("post")) {
                    table->post();
                } else if (name == QLatin1String("cancel")) {
                    table->cancel();
                }
            }
        } catch (const DbError& e) {
            // On a database error a table's pending edit or insert is cancelled before the message
            // shows.
            if (table)
                table->cancel();
            showError(e.message());
        }
    }
    // Controls follow the click at once instead of waiting up to 250 ms for the timer.
    SyncDataControls();
    emit clicked(name);
}

// ---------------------------------------------------------------- DBText

DBText::DBText(QWidget* parent) : QLabel(parent)
{
    // Registered so the poll timer keeps the text current.
    registry().texts.emplace_back(this);
    ensureTimer();
}

DBText::~DBText()
{
    forget(registry().texts, this);
}

void DBText::bind(RowSet* set, const QString& field)
{
    set_ = set;
    field_ = field;
    // Shows the field at once rather than at the next timer tick.
    Sync();
}

void DBText::Sync()
{
    const QString t = CurrentFieldText(set_, field_);
    // setText runs only on a change, so the 250 ms poll leaves an unchanged label alone.
    if (text() != t)
        setText(t);
}

}  // namespace ui
