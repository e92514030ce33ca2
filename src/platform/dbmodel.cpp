/*
 * Shows a RowSet in Qt views. DataSetModel copies the field names, the record count and the rows,
 * reading them in chunks of kChunk as a view asks for more. It remembers the set's generation and
 * active state, so stale() detects a re-run or a close and sync() resets the model. DataSetFilter
 * sorts by the raw values and keeps the rows that meet one text condition per column. DataLink
 * keeps one shared model and proxy per RowSet in a process-wide map of weak pointers, and maps the
 * set's 1-based record number to model rows.
 */
#include "platform/dbmodel.h"

#include "platform/dialogs.h"
#include "platform/numfmt.h"

#include <QSqlQuery>

#include <map>

namespace platform::db {

// ---------------------------------------------------------------- DataSetModel

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(RowSet* set)
{
    beginResetModel();
    set_ = set;
    readState();
    endResetModel();
}

// Clears everything first, so a null or inactive set leaves an empty model with generation 0;
// otherwise only the first kChunk rows are read, and fetchMore reads the rest.
void DataSetModel::readState()
{
    rows_.clear();
    fields_.clear();
    total_ = 0;
    active_ = set_ && set_->active();
    generation_ = set_ ? set_->generation() : 0;
    if (!active_)
        return;
    fields_ = set_->fieldNames();
    total_ = set_->recordCount();
    rows_ = set_->rowsAt(0, kChunk);
}

bool DataSetModel::stale() const
{
    const bool active = set_ && set_->active();
    const quint64 generation = set_ ? set_->generation() : 0;
    // A change in either value counts, so a set that was closed, opened or re-run since readState
    // is stale.
    return active != active_ || generation != generation_;
}

bool DataSetModel::sync()
{
    if (!stale())
        return false;
    reload();
    return true;
}

void DataSetModel::reload()
{
    beginResetModel();
    readState();
    endResetModel();
}

void DataSetModel::fetchAll()
{
    while (canFetchMore({}))
        fetchMore({});
}

QString DataSetModel::fieldName(int column) const
{
    return fields_.value(column);
}

int DataSetModel::fieldColumn(const QString& name) const
{
    return static_cast<int>(fields_.indexOf(name));
}

QVariant DataSetModel::rawValue(int row, int column) const
{
    if (row < 0 || row >= loadedRows() || column < 0 || column >= fields_.size())
        return {};
    const auto& r = rows_[static_cast<size_t>(row)];
    // A row may hold fewer values than there are fields; the missing ones read as null.
    return column < r.size() ? r[column] : QVariant();
}

QString DataSetModel::displayText(const QVariant& value)
{
    return Value(value).asString();
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : loadedRows();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant v = rawValue(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayText(v);
    case RawRole:
        return v;
    case Qt::TextAlignmentRole: {
        const int type = v.typeId();
        // Alignment follows the type of the raw value, so a number held as text stays
        // left-aligned.
        const bool number = type == QMetaType::Int || type == QMetaType::UInt
                            || type == QMetaType::LongLong || type == QMetaType::ULongLong
                            || type == QMetaType::Double || type == QMetaType::Float;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft)
                                                 | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return fields_.value(section);
    // Vertical headers number the loaded rows from 1.
    return section + 1;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only a Table can be edited, and only after setEditable(true).
    if (editable_ && index.isValid() && dynamic_cast<Table*>(set_))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    auto* table = dynamic_cast<Table*>(set_);
    if (!editable_ || role != Qt::EditRole || !index.isValid() || !table || !table->active())
        return false;
    const QString text = value.toString();
    // An unchanged text posts nothing, so an editor closed without a change leaves the table
    // untouched.
    if (text == displayText(rawValue(index.row(), index.column())))
        return false;
    // The rows shown must still be the table's rows, or the change could reach another row.
    if (table->generation() != generation_) {
        QMetaObject::invokeMethod(this, &DataSetModel::sync, Qt::QueuedConnection);
        return false;
    }
    try {
        // A change left pending on the table is dropped so that edit starts clean on the chosen
        // row; record numbers are 1-based, so model row 0 is record 1.
        if (table->state() != Table::State::Browse)
            table->cancel();
        table->setRecNo(index.row() + 1);
        table->edit();
        table->setField(fields_.value(index.column()), text);
        table->post();
    } catch (const DbError& e) {
        // Drops the failed change before the error is shown.
        table->cancel();
        ui::showError(e.message());
        return false;
    }
    // The table read the row again; the model follows once the editor has closed.
    QMetaObject::invokeMethod(this, &DataSetModel::sync, Qt::QueuedConnection);
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    // No more rows once the set was re-run, since they would not continue the rows already loaded;
    // sync has to reset the model first.
    return !parent.isValid() && active_ && loadedRows() < total_ && set_
           && set_->generation() == generation_;
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    auto more = set_->rowsAt(loadedRows(), kChunk);
    if (more.empty())
        return;
    const int first = loadedRows();
    // Only the rows rowsAt gave are announced, which near the end of the set may be fewer than
    // kChunk.
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    for (auto& r : more)
        rows_.push_back(std::move(r));
    endInsertRows();
}

// ---------------------------------------------------------------- DataSetFilter

DataSetFilter::DataSetFilter(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Sorting by RawRole compares dates and numbers as values rather than as shown text.
    setSortRole(DataSetModel::RawRole);
    setDynamicSortFilter(true);
}

void DataSetFilter::setColumnFilter(int column, const QString& condition)
{
    const QString c = condition.trimmed();
    if (c.isEmpty())
        filters_.remove(column);
    else
        filters_[column] = c;
}

void DataSetFilter::clearAll()
{
    filters_.clear();
    // A column of -1 returns the rows to the source order.
    sort(-1);
    invalidate();
}

bool DataSetFilter::matches(const QVariant& value, const QString& condition)
{
    const QString text = DataSetModel::displayText(value);
    // Two-character operators come first, so "<=5" is not read as "<" with the operand "=5".
    static const char* const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
    for (const char* op : ops) {
        const QString o = QLatin1String(op);
        if (!condition.startsWith(o))
            continue;
        const QString operand = condition.mid(o.size()).trimmed();
        bool a = false, b = false;
        const double x = parseReal(text, &a);
        const double y = parseReal(operand, &b);
        int cmp;
        // Both sides must parse as numbers to compare numerically: for ">=10" a cell shown as 9
        // gives cmp -1 and fails, while a cell "abc" is compared with "10" as text, ignoring case,
        // and passes.
        if (a && b)
            cmp = x < y ? -1 : (x > y ? 1 : 0);
        else
            cmp = QString::compare(text, operand, Qt::CaseInsensitive);
        if (o == QLatin1String("<>"))
            return cmp != 0;
        if (o == QLatin1String("<="))
            return cmp <= 0;
        if (o == QLatin1String(">="))
            return cmp >= 0;
        if (o == QLatin1String("="))
            return cmp == 0;
        if (o == QLatin1String("<"))
            return cmp < 0;
        return cmp > 0;
    }
    // Without an operator the condition is a substring match, so "ab" matches a cell shown as
    // "Cabin".
    return text.contains(condition, Qt::CaseInsensitive);
}

bool DataSetFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (filters_.isEmpty())
        return true;
    const QAbstractItemModel* m = sourceModel();
    // Every condition must match; each one is tried on the raw value, which matches turns into the
    // shown text itself.
    for (auto it = filters_.cbegin(); it != filters_.cend(); ++it) {
        const QVariant v = m->data(m->index(sourceRow, it.key(), sourceParent),
                                   DataSetModel::RawRole);
        if (!matches(v, it.value()))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- DataLink

namespace {

std::map<RowSet*, std::weak_ptr<DataLink>>& links()
{
    // Holds weak pointers only: a link lives while some control holds it, and an expired entry is
    // replaced by the next call of of().
    static std::map<RowSet*, std::weak_ptr<DataLink>> m;
    return m;
}

}  // namespace

std::shared_ptr<DataLink> DataLink::of(RowSet* set)
{
    if (!set)
        return {};
    auto& m = links();
    auto it = m.find(set);
    if (it != m.end())
        if (auto link = it->second.lock())
            return link;
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<DataLink> link(new DataLink(set));
    m[set] = link;
    return link;
}

DataLink::DataLink(RowSet* set)
    : set_(set), model_(std::make_unique<DataSetModel>()),
      proxy_(std::make_unique<DataSetFilter>())
{
    model_->setDataSet(set);
    proxy_->setSourceModel(model_.get());
}

DataLink::~DataLink()
{
    auto& m = links();
    auto it = m.find(set_);
    // The entry for this link is already expired here; the check keeps a newer live link for the
    // same set from being erased.
    if (it != m.end() && it->second.expired())
        m.erase(it);
    // Detaches the proxy from the model before either member is destroyed.
    proxy_->setSourceModel(nullptr);
}

int DataLink::currentSourceRow() const
{
    if (!set_ || !set_->active() || set_->recordCount() == 0)
        return -1;
    // recNo is 1-based: record 1 is model row 0.
    return set_->recNo() - 1;
}

void DataLink::setCurrentSourceRow(int row)
{
    if (!set_ || !set_->active() || row < 0 || row >= set_->recordCount())
        return;
    if (set_->recNo() == row + 1)
        return;
    if (auto* table = dynamic_cast<Table*>(set_); table && table->state() != Table::State::Browse)
        table->cancel();
    set_->setRecNo(row + 1);
}

bool DataLink::limitReached() const
{
    auto* table = dynamic_cast<Table*>(set_);
    // A limit of 0 or less never counts as reached.
    return table && table->active() && table->limit() > 0
           && model_->totalRows() >= table->limit();
}

bool DataLink::countKnown() const
{
    auto* table = dynamic_cast<Table*>(set_);
    // Every case in which matchingRows returns at once without reading the table counts as known.
    if (!table || !proxy_->hasFilters() || !limitReached() || model_->stale())
        return true;
    return count_ && count_->generation == table->generation()
           && count_->filters == proxy_->filters();
}

std::optional<qint64> DataLink::matchingRows()
{
    auto* table = dynamic_cast<Table*>(set_);
    if (!table || !proxy_->hasFilters() || !limitReached() || model_->stale())
        return std::nullopt;
    const QMap<int, QString>& filters = proxy_->filters();
    // A cached empty count is reused too, so a failed scan is not tried again until the conditions
    // or the table's generation change.
    if (count_ && count_->generation == table->generation() && count_->filters == filters)
        return count_->rows;
    Count count{table->generation(), filters, std::nullopt};
    QStringList fields;
    std::vector<QString> conditions;
    // Fields and conditions come from one walk of the same map, so column c of the scan meets
    // condition c.
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        fields << model_->fieldName(it.key());
        conditions.push_back(it.value());
    }
    try {
        auto q = table->connection().execute(table->scanStatement(fields), true);
        qint64 rows = 0;
        while (q->next()) {
            bool all = true;
            for (size_t c = 0; all && c < conditions.size(); ++c)
                all = DataSetFilter::matches(q->value(static_cast<int>(c)), conditions[c]);
            rows += all ? 1 : 0;
        }
        count.rows = rows;
    } catch (const DbError&) {
        // Not counted (the server stopped the scan for its time, or it failed): the grid says
        // that the row limit was reached instead.
    }
    count_ = std::move(count);
    return count_->rows;
}

}  // namespace platform::db
