#pragma once
// Writes a table into an Excel workbook (.xlsx): a header row of column names, then one row per
// table row; numbers as numbers, dates and times as Excel dates shown "mm/dd/yyyy hh:mm",
// everything else as text, NULL as an empty cell. A table longer than a sheet continues on
// further sheets, each with its header row. The workbook is written to a temporary file beside
// the target, which replaces the target only when the workbook is complete. The writer's own
// scratch files (the sheets' rows before they are packed) go under the data root's tmp folder.
// Every write is checked: the library's answers, the write errors of the rows' scratch files
// (which the library does not look at), and the packed file, read back part by part
// (store/xlsxcheck.h) and synced to the disk before it takes the target's place. A failure
// leaves an earlier file of the target's name as it was and no scratch file behind.
#include "platform/db.h"

#include <QString>
#include <functional>

class CXlsxExport {
public:
    // Answers "" on success, else why the workbook could not be written, with the system's
    // reason where there is one (the target is then as it was). rows: the rows written. A
    // FLOAT column's cells hold the shortest decimal that reads back to the stored float, a
    // DOUBLE column's the value rounded to 15 significant digits: both as the grid shows them.
    // progress: told the percentage done after each chunk of rows (the rows take kRowsShare
    // percent, packing the workbook the rest) and 100 at the end.
    static QString Export(platform::db::Connection& connection, const QString& table,
                          const QString& path, qint64* rows = nullptr,
                          const std::function<void(int percent)>& progress = {});

    // The share of the work, in percent, that writing the rows takes; packing the workbook
    // into its file takes the rest.
    static constexpr int kRowsShare = 70;

    // Data rows per sheet (the sheet's row limit less the header row).
    static constexpr qint64 kRowsPerSheet = 1048575;
    // The date-time format of date cells.
    static constexpr const char* kDateFormat = "mm/dd/yyyy hh:mm";
};
