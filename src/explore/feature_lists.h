#pragma once
// The exploration window's nine report lists as data: their columns and column names, the
// text form of their cells, the files of the data folder they are kept in, and their row
// bookkeeping. Every list holds its data rows 1 .. n followed by exactly one empty row, the
// place of the next entry; a list holds data when it has more than one row.
#include "platform/reporttable.h"

#include <QString>
#include <QStringList>

namespace explore {

// ---------------------------------------------------------------- the lists

enum class ListKind {
    Pointer,     // features at pointer: 13 columns
    Vector,      // feature vectors across an interval: 13 columns
    Statistics,  // feature statistics across an interval: 50 columns
    Similarity,  // similarity_view, similarity_batch_view: 15 columns
    Comparison,  // comparison_view: 15 columns
};

// Columns of a list of the kind.
int ListColumnCount(ListKind kind);
// The names of the columns the window names (a column not in the list keeps the default
// "C-n": column 13 of the pointer lists, column 50 of the statistics lists).
QStringList ListColumnNames(ListKind kind);
// Names the columns of a table of the kind (its column count made the kind's first).
void NameColumns(platform::ReportTable& table, ListKind kind);
// An empty list of the kind: named columns and the one empty row.
platform::ReportTable EmptyList(ListKind kind);

// The first columns of the four blocks of a statistics list (means, minima, maxima, STD).
inline constexpr int kStatisticsBlocks[4] = {1, 13, 25, 37};

// ---------------------------------------------------------------- cells

// Lengths cells are cut to: a feature value, the time of a pointer row.
inline constexpr int kValueCellLength = 6;
inline constexpr int kTimeCellLength = 7;

// The text of a number in a list cell: the general number form (at most 15 significant digits,
// "." as separator) cut to `length` characters by dropping decimals only; the integer digits,
// the sign and an exponent are always kept (3.14159 -> "3.141" at 5, 1234.5678 -> "1234.5" at
// 6, 543180 stays "543180", 1234567.8 -> "1234567" at 6).
QString ListCellText(double value, int length = kValueCellLength);
// A single-precision value reads as its own shortest text (0.1f gives "0.1", not the digits of
// its double widening).
QString ListCellText(float value, int length = kValueCellLength);
// The same cut applied to a number already written in the general form.
QString CutNumberText(const QString& text, int length);

// ---------------------------------------------------------------- files

// Data identifiers of the list files.
inline const QString kPointerIdentifier = QStringLiteral("features_at_pointer");
inline const QString kVectorIdentifier = QStringLiteral("features_vector");
inline const QString kListIdentifier = QStringLiteral("features_list");

// The stem of a sound's list files: its name label's caption without its last four
// characters (empty for four or fewer); folders play no part.
QString ListStem(const QString& sound_name);
// The data folder ($BRX_HOME/data) and the files of a sound's lists and of the result lists.
QString DataFolder();
QString PointerListFile(const QString& stem);
QString VectorListFile(const QString& stem);
QString StatisticsListFile(const QString& stem);
QString SimilarityListFile();
QString SimilarityBatchListFile();
QString ComparisonListFile();
// A file name the user chose, its extension (if any) replaced by ".xml".
QString XmlFileName(const QString& chosen);

// ---------------------------------------------------------------- row bookkeeping

// The next-row counter of a list (pointer, statistics and result lists): the number of its
// empty last row; the last filled row of a vector list is one less.
inline int NextRow(const platform::ReportTable& table)
{
    return table.rowCount();
}
inline bool HoldsData(const platform::ReportTable& table)
{
    return table.rowCount() > 1;
}

}  // namespace explore
