#pragma once
// The content of a report list (named columns, rows of text cells) and its XML file.
//
// Rows and columns are numbered from 1, as the windows count them; a cell outside the table
// reads as empty. A cell holds at most 255 characters; a longer text is cut.
//
// The XML file keeps, per list, the data identifier that names the kind of list, the column
// count and names, the row count and the text of every non-empty cell by column and row:
//
//   <reportlist identifier="features_list" columns="3" rows="2">
//     <column number="1" name="Time"/> ...
//     <cell row="1" column="1">12.5</cell> ...
//   </reportlist>
//
// A list loads only from a file stored under a matching identifier (compared without regard to
// letter case). A file is written under a temporary name and takes its own name only when it
// is complete, so a failed write leaves the file that was there.
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class ReportTable {
public:
    static constexpr int kMaxCellLength = 255;

    explicit ReportTable(int columns = 1);

    int columnCount() const { return static_cast<int>(names_.size()); }
    // A new column count: new columns take their default names ("C-" and the column number),
    // cells of removed columns go.
    void setColumnCount(int columns);
    // The default name of column `column`: "C-" and the column number.
    static QString defaultColumnName(int column);
    QString columnName(int column) const;
    // Names a column; a column number outside 1 .. column count is ignored.
    void setColumnName(int column, const QString& name);
    const QStringList& columnNames() const { return names_; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // New rows are empty; rows past the count go.
    void setRowCount(int rows);
    // Appends an empty row; answers its number.
    int addRow();
    // Removes rows first .. first + count - 1 (those that exist).
    void removeRows(int first, int count);
    // Removes every row (the columns and their names stay).
    void clearRows() { rows_.clear(); }

    QString cell(int row, int column) const;
    // Sets a cell of an existing row and column (others are ignored); cut to 255 characters.
    void setCell(int row, int column, const QString& text);
    // A row's cells (columns 1 .. column count).
    QStringList row(int row) const;

    // Rows first .. last as tab-separated text: a header line of the column names, then one
    // line per row; each line ends in a line break.
    QString tabSeparated(int first, int last) const;

    bool operator==(const ReportTable& other) const
    {
        return names_ == other.names_ && rows_ == other.rows_;
    }

private:
    QStringList names_;
    // Every row holds one cell per column.
    std::vector<QStringList> rows_;
};

// What became of reading a list file.
enum class ReportLoad {
    Loaded,            // the table was replaced by the file's list
    Missing,           // no such file
    OtherIdentifier,   // the file holds no list of the identifier asked for
    Malformed,         // the file cannot be read as a list (truncated, broken, unreadable)
};

struct ReportLoadResult {
    ReportLoad outcome = ReportLoad::Missing;
    QString message;  // for Malformed: what is wrong, with the file's name
    bool loaded() const { return outcome == ReportLoad::Loaded; }
};

// Writes the table to `path` under `identifier`; an empty text on success, else the reason,
// naming the file. A file of the same name is replaced only by a complete file.
QString SaveReportXml(const ReportTable& table, const QString& path, const QString& identifier);

// Reads the list stored under `identifier` (any letter case) into `table`; on any outcome other
// than Loaded the table is left as it was.
ReportLoadResult LoadReportXml(ReportTable& table, const QString& path,
                               const QString& identifier);

}  // namespace platform
