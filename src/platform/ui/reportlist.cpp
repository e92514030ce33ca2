/*
 * Implements a report grid. ReportListModel wraps a platform::ReportTable whose rows and columns
 * count from 1 and shows it to Qt counting from 0; ReportList is the table view over it. Every
 * model mutator checks suspended_. While the model is suspended, a mutator only changes the table
 * and sets changed_while_suspended_, because the views have already been told of a reset and see
 * zero rows and columns. The outermost resume ends the reset and shows the whole table at once.
 * ReportList wraps this in beginUpdate/endUpdate, keeps columns as wide as their names, and turns
 * selection and scroll positions into numbers from 1.
 */
#include "platform/ui/reportlist.h"
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>

namespace ui {

// Sorts the rows that have any non-empty cell by the text in that column. Rows that are wholly
// empty keep their order and go last in both directions.
void ReportListModel::sort(int column, Qt::SortOrder order)
{
    // column comes from the view and counts from 0, and c is the table's column counting from 1;
    // out of range, nothing happens.
    const int rows = table_.rowCount(), c = column + 1;
    if (c < 1 || c > table_.columnCount())
        return;
    std::vector<QStringList> filled, empty;
    for (int r = 1; r <= rows; ++r) {
        QStringList cells = table_.row(r);
        const bool any = std::any_of(cells.begin(), cells.end(),
                                     [](const QString& t) { return !t.isEmpty(); });
        (any ? filled : empty).push_back(std::move(cells));
    }
    const auto key = [c](const QStringList& cells) {
        // A row shorter than the column sorts as if its cell were empty.
        return c - 1 < cells.size() ? cells[c - 1] : QString();
    };
    // When both cells parse as numbers they compare numerically, so 9 comes before 10. When only
    // one does, it comes first. Otherwise the texts compare locale-aware. For example, 10, abc and
    // 9 ascend to 9, 10, abc. Descending calls less(b, a), so text then comes before numbers.
    // stable_sort keeps equal keys in their earlier order.
    const auto less = [&key](const QStringList& a, const QStringList& b) {
        const QString x = key(a), y = key(b);
        bool xn = false, yn = false;
        const double dx = x.toDouble(&xn), dy = y.toDouble(&yn);
        if (xn && yn)
            return dx < dy;
        if (xn != yn)
            return xn;  // numbers before text
        return x.localeAwareCompare(y) < 0;
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(filled.begin(), filled.end(), less);
    else
        std::stable_sort(filled.begin(), filled.end(),
                         [&less](const QStringList& a, const QStringList& b) { return less(b, a); });
    // Rows are written back cell by cell into the same table, not through setCell, so no per-cell
    // dataChanged is emitted; the row and column counts stay the same.
    emit layoutAboutToBeChanged();
    int r = 1;
    for (const auto* part : {&filled, &empty})
        for (const QStringList& cells : *part) {
            for (int k = 1; k <= table_.columnCount(); ++k)
                table_.setCell(r, k, k - 1 < cells.size() ? cells[k - 1] : QString());
            ++r;
        }
    emit layoutChanged();
}

// ---------------------------------------------------------------- model

ReportListModel::ReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportListModel::setTable(platform::ReportTable table)
{
    // The reset that suspend began already covers the new table.
    if (suspended_ > 0) {
        table_ = std::move(table);
        changed_while_suspended_ = true;
        return;
    }
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int ReportListModel::rowCount(const QModelIndex& parent) const
{
    // While the model is suspended it reports no rows or columns, matching the reset in progress,
    // so views never read a half-rewritten table.
    return parent.isValid() || suspended_ > 0 ? 0 : table_.rowCount();
}

int ReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || suspended_ > 0 ? 0 : table_.columnCount();
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return table_.cell(index.row() + 1, index.column() + 1);
    // highlighted_ holds a column number counting from 1; a value that matches no column
    // highlights nothing.
    if (role == Qt::BackgroundRole && highlighted_ == index.column() + 1)
        return QColor(255, 255, 160);
    return {};
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return table_.columnName(section + 1);
    return section + 1;
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable the view cannot edit cells; setData still writes when code calls it.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Goes through setCell, so the range check and dataChanged apply.
    setCell(index.row() + 1, index.column() + 1, value.toString());
    return true;
}

void ReportListModel::setColumnCount(int columns)
{
    if (suspended_ > 0) {
        table_.setColumnCount(columns);
        changed_while_suspended_ = true;
        return;
    }
    beginResetModel();
    table_.setColumnCount(columns);
    endResetModel();
}

void ReportListModel::setColumnName(int column, const QString& name)
{
    if (column < 1 || column > table_.columnCount())
        return;
    table_.setColumnName(column, name);
    if (suspended_ > 0)
        changed_while_suspended_ = true;
    else
        emit headerDataChanged(Qt::Horizontal, column - 1, column - 1);
}

void ReportListModel::setRowCount(int rows)
{
    // Negative counts are clamped to 0.
    rows = std::max(rows, 0);
    const int old = table_.rowCount();
    if (suspended_ > 0 || rows == old) {
        table_.setRowCount(rows);
        // An unchanged count emits nothing; the flag is raised only when the count really changed
        // while the model was suspended.
        changed_while_suspended_ = changed_while_suspended_ || rows != old;
        return;
    }
    // Growing from 3 to 5 rows announces view rows 3–4 as inserted; shrinking from 5 to 2
    // announces rows 2–4 as removed.
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        table_.setRowCount(rows);
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, old - 1);
        table_.setRowCount(rows);
        endRemoveRows();
    }
}

int ReportListModel::addRow()
{
    setRowCount(table_.rowCount() + 1);
    // The new row's number counting from 1, which equals the new count.
    return table_.rowCount();
}

void ReportListModel::removeRows(int first, int count)
{
    // The range is clamped to the table: first 0 with count 3 in 10 rows removes rows 1–2, and a
    // count of 0 or less removes nothing.
    const int from = std::max(first, 1);
    const int to = std::min(first + count - 1, table_.rowCount());
    if (to < from)
        return;
    if (suspended_ > 0) {
        table_.removeRows(from, to - from + 1);
        changed_while_suspended_ = true;
        return;
    }
    // The table range counting from 1 is announced as view rows counting from 0.
    beginRemoveRows({}, from - 1, to - 1);
    table_.removeRows(from, to - from + 1);
    endRemoveRows();
}

void ReportListModel::clearRows()
{
    setRowCount(0);
}

void ReportListModel::setCell(int row, int column, const QString& text)
{
    // Cells out of range are ignored silently.
    if (row < 1 || row > table_.rowCount() || column < 1 || column > table_.columnCount())
        return;
    table_.setCell(row, column, text);
    if (suspended_ > 0) {
        changed_while_suspended_ = true;
        return;
    }
    const QModelIndex i = index(row - 1, column - 1);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void ReportListModel::setHighlightedColumn(int column)
{
    // Setting the same column again does nothing.
    if (column == highlighted_)
        return;
    highlighted_ = column;
    // An empty table has nothing to repaint; the flag is raised only while the model is suspended.
    if (suspended_ > 0 || table_.rowCount() == 0 || table_.columnCount() == 0) {
        changed_while_suspended_ = changed_while_suspended_ || suspended_ > 0;
        return;
    }
    // One dataChanged over the whole table for the background, covering both the old and the new
    // column.
    emit dataChanged(index(0, 0), index(table_.rowCount() - 1, table_.columnCount() - 1),
                     {Qt::BackgroundRole});
}

void ReportListModel::suspend()
{
    // The views see an empty model while the table is rewritten, and the whole table once at
    // the end.
    if (suspended_++ == 0) {
        beginResetModel();
        changed_while_suspended_ = false;
    }
}

void ReportListModel::resume()
{
    // Extra resume calls are ignored; only the outermost one ends the reset.
    if (suspended_ == 0)
        return;
    if (--suspended_ == 0)
        endResetModel();
}

// ---------------------------------------------------------------- view

ReportList::ReportList(int columns, QWidget* parent)
    : QTableView(parent), model_(new ReportListModel(this))
{
    // Columns are set before setModel, so the view first sees the model with its columns.
    model_->setColumnCount(columns);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling by item makes scroll bar values count whole rows and columns, which the
    // first-visible accessors depend on.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(72);
    setWordWrap(false);
    // A column is never narrower than its name: named, renamed, added or read from a file.
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this] { fitColumnsToNames(); });
    // The reset covers setTable and the end of a suspended update.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { fitColumnsToNames(); });
    connect(model_, &QAbstractItemModel::columnsInserted, this, [this] { fitColumnsToNames(); });
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this] { fitColumnsToNames(); });
    fitColumnsToNames();
}

void ReportList::fitColumnsToNames()
{
    QHeaderView* header = horizontalHeader();
    // Names not shown ask for no room.
    if (header->isHidden())
        return;
    ui::FitSectionsToTitles(header);
}

void ReportList::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // A sort mark shown since the names were fitted takes room of its own.
    fitColumnsToNames();
}

void ReportList::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The header takes the list's font: its names need other widths.
    if (event->type() == QEvent::FontChange)
        fitColumnsToNames();
}

void ReportList::setColumnHeadersVisible(bool visible)
{
    horizontalHeader()->setVisible(visible);
    fitColumnsToNames();
}

std::vector<int> ReportList::selectedRowNumbers() const
{
    // Selected rows as sorted, unique numbers counting from 1; empty when there is no selection
    // model.
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row() + 1);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ReportList::removeSelectedRows()
{
    const std::vector<int> rows = selectedRowNumbers();
    // From the last, so that the numbers of the others stay.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        model_->removeRows(*it, 1);
    // The selection is cleared afterwards, and the count of rows removed is returned.
    if (selectionModel())
        selectionModel()->clearSelection();
    return static_cast<int>(rows.size());
}

void ReportList::selectCell(int row, int column)
{
    // A cell out of range is ignored.
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount())
        return;
    const QModelIndex i = model_->index(row - 1, column - 1);
    // Makes the cell current and selects its whole row, replacing the selection.
    selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ReportList::selectRow(int row, bool add)
{
    // The index is taken in column 0, so at least one column is needed.
    if (row < 1 || row > rowCount() || columnCount() < 1)
        return;
    const QModelIndex i = model_->index(row - 1, 0);
    // add extends the selection; otherwise it is replaced.
    selectionModel()->select(i, (add ? QItemSelectionModel::Select
                                     : QItemSelectionModel::ClearAndSelect)
                                    | QItemSelectionModel::Rows);
}

int ReportList::firstVisibleRow() const
{
    // Under ScrollPerItem the scroll value counts rows, so value 0 is row 1.
    return verticalScrollBar()->value() + 1;
}

void ReportList::setFirstVisibleRow(int row)
{
    // Row 0 or below scrolls to the top; the scroll bar clamps values past its end.
    verticalScrollBar()->setValue(std::max(row, 1) - 1);
}

int ReportList::firstVisibleColumn() const
{
    return horizontalScrollBar()->value() + 1;
}

void ReportList::setFirstVisibleColumn(int column)
{
    horizontalScrollBar()->setValue(std::max(column, 1) - 1);
}

void ReportList::beginUpdate()
{
    model_->suspend();
    // Painting stays off until the outermost endUpdate, so nested begin/end pairs keep it off.
    setUpdatesEnabled(false);
}

void ReportList::endUpdate()
{
    model_->resume();
    if (!model_->suspended())
        setUpdatesEnabled(true);
}

void ReportList::copyToClipboard(int first, int last) const
{
    // Does nothing when there is no clipboard.
    if (QClipboard* clip = QApplication::clipboard())
        clip->setText(clipboardText(first, last));
}

QString ReportList::saveAsXmlFile(const QString& path, const QString& identifier) const
{
    return platform::SaveReportXml(table(), path, identifier);
}

platform::ReportLoadResult ReportList::loadFromXmlFile(const QString& path,
                                                       const QString& identifier)
{
    platform::ReportTable read;
    platform::ReportLoadResult result = platform::LoadReportXml(read, path, identifier);
    // The list is replaced only when the load succeeded; otherwise the shown table stays, and the
    // result is returned either way.
    if (result.loaded())
        setTable(std::move(read));
    return result;
}

}  // namespace ui
