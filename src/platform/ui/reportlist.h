#pragma once
// A report list: a table of named columns and rows of text cells shown in a QTableView, with
// the operations the windows' lists need: add a row, remove the selected rows, clear, the first
// visible row and column, a highlighted column, suspended painting, clipboard copy, selection
// of a cell, and the list's XML file (platform/reporttable.h).
//
// Rows and columns are numbered from 1 as the windows count them: row 1 is the first data row
// (the header line above it is no row), column 1 the first column. Columns start with the
// default names "C-1", "C-2", ... until named.
#include "platform/reporttable.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <vector>

namespace ui {

// The model of a report list: the table's cells, one column highlighted at most.
class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportListModel(QObject* parent = nullptr);

    const platform::ReportTable& table() const { return table_; }
    // Replaces the whole content.
    void setTable(platform::ReportTable table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Orders the rows that hold data by a column (numbers by value, other text as text; equal
    // cells keep their order); rows without data stay last.
    void sort(int column, Qt::SortOrder order) override;

    void setColumnCount(int columns);
    void setColumnName(int column, const QString& name);
    void setRowCount(int rows);
    int addRow();
    void removeRows(int first, int count);
    void clearRows();
    void setCell(int row, int column, const QString& text);
    // Column 1.. to highlight; 0 highlights none.
    void setHighlightedColumn(int column);
    int highlightedColumn() const { return highlighted_; }

    // While suspended, changes are collected and the views are told once when it ends.
    void suspend();
    void resume();
    bool suspended() const { return suspended_ > 0; }

private:
    platform::ReportTable table_;
    int highlighted_ = 0;
    int suspended_ = 0;
    bool changed_while_suspended_ = false;
};

class ReportList : public QTableView {
    Q_OBJECT
public:
    explicit ReportList(int columns = 1, QWidget* parent = nullptr);

    ReportListModel& listModel() const { return *model_; }
    const platform::ReportTable& table() const { return model_->table(); }
    void setTable(platform::ReportTable table) { model_->setTable(std::move(table)); }

    int columnCount() const { return model_->table().columnCount(); }
    void setColumnCount(int columns) { model_->setColumnCount(columns); }
    QString columnName(int column) const { return model_->table().columnName(column); }
    // A column number outside the list's columns is ignored.
    void setColumnName(int column, const QString& name) { model_->setColumnName(column, name); }
    // Whether the header line of column names shows.
    void setColumnHeadersVisible(bool visible);

    int rowCount() const { return model_->table().rowCount(); }
    void setRowCount(int rows) { model_->setRowCount(rows); }
    // Appends an empty row; answers its number.
    int addRow() { return model_->addRow(); }
    void clear() { model_->clearRows(); }
    QString cell(int row, int column) const { return model_->table().cell(row, column); }
    void setCell(int row, int column, const QString& text) { model_->setCell(row, column, text); }

    // The selected rows (numbers from 1), ascending.
    std::vector<int> selectedRowNumbers() const;
    // Removes the selected rows; answers how many went.
    int removeSelectedRows();
    // Selects the cell at data row `row` (from 1) and column `column` (from 1) and makes it
    // current; with whole-row selection its row is selected.
    void selectCell(int row, int column);
    // Selects data rows (from 1), adding to the selection.
    void selectRow(int row, bool add = false);

    // The first data row (from 1) and column (from 1) in view.
    int firstVisibleRow() const;
    void setFirstVisibleRow(int row);
    int firstVisibleColumn() const;
    void setFirstVisibleColumn(int column);

    void setHighlightedColumn(int column) { model_->setHighlightedColumn(column); }
    int highlightedColumn() const { return model_->highlightedColumn(); }

    // Painting suspended while many rows are written (the class library's BeginUpdate /
    // EndUpdate); calls nest.
    void beginUpdate();
    void endUpdate();

    // Rows first .. last as tab-separated text with a header line of the column names.
    QString clipboardText(int first, int last) const { return table().tabSeparated(first, last); }
    // Puts rows first .. last on the clipboard (tab-separated, header line first).
    void copyToClipboard(int first, int last) const;

    // The list's XML file (platform/reporttable.h).
    QString saveAsXmlFile(const QString& path, const QString& identifier) const;
    platform::ReportLoadResult loadFromXmlFile(const QString& path, const QString& identifier);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Widens every column whose name would not stand whole in it (the list scrolls sideways),
    // while the names are shown.
    void fitColumnsToNames();

    ReportListModel* model_;
};

}  // namespace ui
