#pragma once
// Data-aware controls over the data-access layer: a grid with local sorting, a filter bar, a
// search bar, a record count and a summary line; a navigator; a label that shows one field of
// the current row. They follow their row set (see platform/dbmodel.h): a poll of the visible
// controls reads a row set again when it was re-run and moves each grid to the set's current
// row, as the class library's data links did.
#include "platform/dbmodel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <vector>

namespace ui {

// Runs the poll of every data-aware control now (the poll runs by itself four times a second).
void SyncDataControls();

class DBGrid : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool sorting = false;     // a click on a column title sorts by that column
        bool filterBar = false;   // a row of condition edits above the columns
        bool searchBar = false;   // incremental search in the sorted (or current) column
        bool recordCount = false; // "Records: n" below the grid
        bool summary = false;     // "n of m rows shown" below the grid
        bool rowSelect = true;    // whole rows are selected
        bool multiSelect = false; // several rows may be selected
        bool editing = false;     // cells of a table may be edited (posted at once)
        bool confirmDelete = true;
    };

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setOptions(const Options& o);
    const Options& options() const { return options_; }
    // The row set shown; nullptr shows nothing (an unbound or disabled data source).
    void setDataSet(platform::db::RowSet* set);
    platform::db::RowSet* dataSet() const;
    // The fields shown, in this order (empty: every field). Names the set does not have are
    // left out.
    void setColumns(const QStringList& fields);

    QTableView* view() const { return view_; }
    platform::db::DataLink* link() const { return link_.get(); }
    QLineEdit* searchEdit() const { return search_; }
    QLabel* countLabel() const { return count_; }
    QLabel* summaryLabel() const { return summary_; }
    // The filter-bar edit of a field (nullptr when the field is not shown or there is no bar).
    QLineEdit* filterEdit(const QString& field) const;

    // Follows the row set now: reads it again when it changed and shows its current row.
    void Sync();
    // Reads the rows again when their last reading failed (the footer then says "Records:
    // could not be read"); the grid does so when it is shown and when it is clicked. The poll
    // never does: a server that is gone is not asked four times a second.
    void ReadAgain();
    // Applies the conditions typed into the filter bar.
    void ApplyFilter();
    // Clears the filter bar, the conditions and the sort order.
    void ClearFilters();
    // Sorts by a field (local, on the rows read).
    void SortBy(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    // Moves to the first row (in the order shown) whose sort-column value begins with text,
    // letter case counting; answers whether one was found.
    bool Search(const QString& text);
    // Rows shown after filtering.
    int VisibleRows() const;
    // The shown text of a field in a shown row.
    QString CellText(int row, const QString& field) const;
    // Makes a shown row the current row (as a click on it would, without the click signal).
    void SelectRow(int row);
    // Asks, then deletes the current row of the table shown.
    void DeleteCurrentRow();

signals:
    void cellClicked();
    void titleClicked(int column);
    // The grid shows another current row (after a move, a click or a reload).
    void currentRowShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void Attach();
    void ApplyColumns();
    void LayoutFilterBar();
    void UpdateFooter();
    void OnCurrentChanged(const QModelIndex& current);
    void ShowSetRow();
    int SortColumn() const;

    Options options_;
    std::shared_ptr<platform::db::DataLink> link_;
    QStringList columns_;
    QTableView* view_;
    QWidget* filterBar_;
    std::vector<std::pair<int, QLineEdit*>> filterEdits_;
    QWidget* searchBar_;
    QLineEdit* search_;
    QLabel* count_;
    QLabel* summary_;
    bool moving_ = false;
    int lastShownRow_ = -2;
    std::vector<QMetaObject::Connection> modelConnections_;
};

// Buttons that move through a row set and act on it. Buttons: "first", "prior", "next",
// "last", "insert", "delete", "edit", "post", "cancel", "refresh" (their object names).
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    DBNavigator(const QStringList& buttons, QWidget* parent = nullptr);
    void setDataSet(platform::db::RowSet* set) { set_ = set; }
    platform::db::RowSet* dataSet() const { return set_; }
    QPushButton* button(const QString& name) const;
    // Runs a button's action, then emits clicked.
    void Click(const QString& name);

signals:
    void clicked(const QString& button);

private:
    platform::db::RowSet* set_ = nullptr;
};

// A label showing one field of the current row of a row set.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);
    ~DBText() override;
    void bind(platform::db::RowSet* set, const QString& field);
    // Shows the field of the set's current row now.
    void Sync();

private:
    platform::db::RowSet* set_ = nullptr;
    QString field_;
};

// The text a data-aware control shows for the current row's field ("" when there is none).
QString CurrentFieldText(platform::db::RowSet* set, const QString& field);
// Asks before a row is deleted, naming the table and the row. Answers whether to go on.
bool ConfirmRowDelete(platform::db::RowSet* set);

}  // namespace ui
