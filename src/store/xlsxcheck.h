#pragma once
// Reads a written workbook (a zip file) back, part by part, and tells whether every part came
// out whole. The workbook library writes each part to a scratch file first and copies it into
// the zip; it does not look at the scratch files' write errors, so a scratch file that could not
// be written (a full disk, a file-size limit) gives a zip whose parts are empty or cut short, and
// the library answers success. This check is what lets a workbook take its file's place only
// when whole.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace xlsxcheck {

// What a sheet's rows must be: the bytes between its <sheetData> and </sheetData>, as they stood
// in the sheet's rows scratch file before packing.
struct SheetRows {
    QString part;      // "xl/worksheets/sheet1.xml"
    quint64 bytes = 0; // their length
    quint32 crc = 0;   // their CRC-32
};

// Answers "" when the workbook at path is whole: every part is listed, its data reads back with
// the length and CRC the zip records, every XML part is complete XML, and each sheet holds
// exactly its rows. Otherwise what is wrong, naming the part.
QString CheckWorkbook(const QString& path, const std::vector<SheetRows>& sheets);

// The CRC-32 of a file's first `bytes` bytes, read through its descriptor without moving its
// position; false when it cannot be read.
bool FileCrc(int fd, quint64 bytes, quint32& crc);

}  // namespace xlsxcheck
