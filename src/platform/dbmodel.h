#pragma once
// Item models over the data-access layer's row sets, for the program's data grids.
//
// A DataSetModel shows the rows of one RowSet (a table, a query) as read from the server,
// fetched in chunks as a view scrolls. A DataLink joins that model to a sorting and filtering
// proxy and to the set's current row: every grid and data label over the same row set shares
// one link, so a local sort or filter made in one grid shows in the others, and moving the
// current row in one moves it everywhere (the current row is the row set's own).
#include "platform/db.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QSortFilterProxyModel>
#include <memory>
#include <optional>

namespace platform::db {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value as read (dates as dates, numbers as numbers), for sorting and filtering.
    static constexpr int RawRole = Qt::UserRole + 1;
    // Rows read from the server per fetch.
    static constexpr int kChunk = 1000;

    explicit DataSetModel(QObject* parent = nullptr);

    // nullptr: the model shows nothing (an unbound or disabled data source).
    void setDataSet(RowSet* set);
    RowSet* dataSet() const { return set_; }

    // Reads the set again when it was re-run or closed since the model last read it.
    // Answers whether the model changed.
    bool sync();
    // Whether the set was re-run or closed since the model read it.
    bool stale() const;
    // Reads the first chunk of the set again.
    void reload();
    // Reads every row that is not read yet.
    void fetchAll();

    // The set's own rows and the rows read so far.
    int totalRows() const { return total_; }
    int loadedRows() const { return static_cast<int>(rows_.size()); }
    QString fieldName(int column) const;
    int fieldColumn(const QString& name) const; // -1 when missing
    // The value of a row read so far (a null variant outside).
    QVariant rawValue(int row, int column) const;
    // The value as a grid shows it.
    static QString displayText(const QVariant& value);

    // Cells of a table may be edited; each change is posted at once.
    void setEditable(bool on) { editable_ = on; }
    bool editable() const { return editable_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void readState();

    RowSet* set_ = nullptr;
    quint64 generation_ = 0;
    bool active_ = false;
    int total_ = 0;
    QStringList fields_;
    std::vector<QVector<QVariant>> rows_;
    bool editable_ = false;
};

// Local sorting (by the values as read) and local filtering: one condition per column.
// A condition is a text the cell must contain (letter case ignored), or a comparison
// "=x", "<>x", "<x", "<=x", ">x", ">=x" (numbers compared as numbers).
class DataSetFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit DataSetFilter(QObject* parent = nullptr);

    void setColumnFilter(int column, const QString& condition);
    QString columnFilter(int column) const { return filters_.value(column); }
    bool hasFilters() const { return !filters_.isEmpty(); }
    // The conditions by column.
    const QMap<int, QString>& filters() const { return filters_; }
    // Removes every condition and the sort order.
    void clearAll();

    static bool matches(const QVariant& value, const QString& condition);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QMap<int, QString> filters_;
};

class DataLink {
public:
    // The link of a row set, shared by every control over it while one of them holds it.
    static std::shared_ptr<DataLink> of(RowSet* set);
    ~DataLink();

    RowSet* dataSet() const { return set_; }
    DataSetModel* model() const { return model_.get(); }
    DataSetFilter* proxy() const { return proxy_.get(); }

    // Follows the set: reads it again when it changed. Answers whether the rows changed.
    bool sync() { return model_->sync(); }
    // The current row of the set as a row of the model (-1 when the set is empty or closed).
    int currentSourceRow() const;
    // Makes a row of the model the set's current row. A change still pending on the set's
    // current row is dropped first, so it can never be posted to another row.
    void setCurrentSourceRow(int row);

    // Whether the rows read stop at the table's row limit: the table may hold more.
    bool limitReached() const;
    // The rows of the whole table that the filter's conditions match, when the rows read stop
    // at the row limit (a count over the rows read would leave out the rest). The conditions
    // are tried on the table's own rows, read from the server column by column for the
    // conditions' columns only, under the time the server allows a typed condition. Counted
    // once for each set of conditions and each reading of the set; nothing when the count is
    // not needed (no condition, the limit not reached) or the server did not give it.
    std::optional<qint64> matchingRows();
    // Whether matchingRows() would answer without reading the table (counted already, or no
    // count needed).
    bool countKnown() const;

    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

private:
    explicit DataLink(RowSet* set);
    RowSet* set_;
    std::unique_ptr<DataSetModel> model_;
    std::unique_ptr<DataSetFilter> proxy_;
    // The last count of matchingRows(), with the reading and the conditions it was made for.
    struct Count {
        quint64 generation = 0;
        QMap<int, QString> filters;
        std::optional<qint64> rows;
    };
    std::optional<Count> count_;
};

}  // namespace platform::db
