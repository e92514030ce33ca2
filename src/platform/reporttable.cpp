/*
 * Keeps a report list as column names plus rows of text cells, numbered from 1, and stores it as
 * one XML document. SaveReportXml builds the whole document in memory and then writes it through a
 * QSaveFile. The document holds a root element with the identifier and both counts, one element
 * per column, and one element per row that has a non-empty cell. A row element's text is its
 * cells, escaped and joined by tabs. LoadReportXml opens only a regular file and checks the
 * identifier and the declared counts against the file's size. It fills a fresh table and hands it
 * to the caller only after the whole document has parsed. XmlSafe, AppendEscaped and SplitRow are
 * the text steps of that round trip.
 */
#include "platform/reporttable.h"

#include "platform/filemove.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace platform {

namespace {

// Limits a file may claim before anything is allocated for it. Lists have at most 50 columns.
constexpr int kMaxColumns = 1000;
constexpr int kMaxRows = 50000000;
// What a file's size can hold: every column is written as an element of more than 16 bytes,
// and a list's cells are at most 8 to a byte of its file (a row is written only up to its last
// non-empty cell, so a row holding one short value stands for all its columns); small files
// may declare a few thousand empty cells.
constexpr qint64 kBytesPerColumn = 16;
// Worked example for the check in LoadReportXml: a 1000-byte file may declare at most 1000 / 16 =
// 62 columns and at most max(4096, 8000) = 8000 cells. So 100 rows of 50 columns pass, and 200
// rows of 50 columns are refused.
constexpr qint64 kCellsPerByte = 8;
constexpr qint64 kCellsOfAnyFile = 4096;
// A list file larger than this is no list this program wrote (60000 rows of 50 cells of 255
// characters, escaped, stay below it).
constexpr qint64 kMaxFileBytes = qint64(2) << 30;

// Element names shared by the writer and the reader; the reader compares each element's name
// against them.
const QString kRoot = QStringLiteral("reportlist");
const QString kColumn = QStringLiteral("column");
// A row: its cells by column, separated by tabs.
const QString kRow = QStringLiteral("r");

// Characters XML 1.0 cannot carry become U+FFFD, so every written file reads back.
QString XmlSafe(const QString& text)
{
    // `out` stays null until the first bad character, so a text with none is returned as it is. At
    // the first bad character, `out` is seeded with everything before it. Example: "a", U+0001,
    // "b" gives "a", U+FFFD, "b".
    QString out;
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        bool bad = (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
        // A high surrogate followed by a low one is a valid pair and passes through whole. A lone
        // surrogate of either kind counts as bad.
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                // Before `out` exists, the pair is skipped over; text.left(i) copies it later if a
                // bad character follows.
                if (!out.isNull())
                    out += c, out += text.at(i + 1);
                ++i;
                continue;
            }
            bad = true;
        } else if (c.isLowSurrogate()) {
            bad = true;
        }
        if (bad && out.isNull())
            out = text.left(i);
        if (!out.isNull())
            out += bad ? QChar(0xFFFD) : c;
    }
    return out.isNull() ? text : out;
}

// A cell in a row's text: a backslash, tab, line feed or carriage return is written as a
// backslash followed by a backslash, t, n or r.
void AppendEscaped(QString& out, const QString& cell)
{
    // The backslash itself is escaped, so SplitRow can undo every escape. Example: the cell "a",
    // tab, "b" becomes "a\tb", and only unescaped tabs separate cells.
    for (const QChar c : cell) {
        switch (c.unicode()) {
            case '\\': out += QLatin1String("\\\\"); break;
            case '\t': out += QLatin1String("\\t"); break;
            case '\n': out += QLatin1String("\\n"); break;
            case '\r': out += QLatin1String("\\r"); break;
            default: out += c;
        }
    }
}

// Splits a row's text into its cells; false for a broken escape.
bool SplitRow(QStringView text, QStringList& cells)
{
    // Every tab ends a cell and the remainder is the last cell. So "x", tab, tab, "y" gives "x",
    // "", "y", and an empty text gives one empty cell. A trailing lone backslash or an unknown
    // escape answers false.
    cells.clear();
    QString cell;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\t')) {
            cells << cell;
            cell.clear();
        } else if (c == QLatin1Char('\\')) {
            if (++i >= n)
                return false;
            switch (text[i].unicode()) {
                case '\\': cell += QLatin1Char('\\'); break;
                case 't': cell += QLatin1Char('\t'); break;
                case 'n': cell += QLatin1Char('\n'); break;
                case 'r': cell += QLatin1Char('\r'); break;
                default: return false;
            }
        } else {
            cell += c;
        }
    }
    cells << cell;
    return true;
}

// A whole number attribute in lo .. hi; false when missing or out of range.
bool ReadInt(const QXmlStreamAttributes& a, const QString& name, int lo, int hi, int& value)
{
    bool ok = false;
    // A missing attribute reads as an empty value, whose conversion fails, so it answers false
    // like an out-of-range one.
    const int v = a.value(name).toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

}  // namespace

ReportTable::ReportTable(int columns)
{
    setColumnCount(columns);
}

QString ReportTable::defaultColumnName(int column)
{
    return QStringLiteral("C-") + QString::number(column);
}

void ReportTable::setColumnCount(int columns)
{
    // A negative count becomes 0. Shrinking cuts both the names and each row's tail.
    columns = std::max(columns, 0);
    const int old = columnCount();
    if (columns < old) {
        names_.erase(names_.begin() + columns, names_.end());
        for (QStringList& r : rows_)
            r.erase(r.begin() + columns, r.end());
        return;
    }
    // Growing from 2 to 4 columns adds the names "C-3" and "C-4". It then pads every row with
    // empty cells, keeping one cell per column in each row.
    for (int c = old + 1; c <= columns; ++c)
        names_ << defaultColumnName(c);
    for (QStringList& r : rows_)
        while (r.size() < columns)
            r << QString();
}

QString ReportTable::columnName(int column) const
{
    // Outside 1 .. column count this answers a null string.
    return column >= 1 && column <= columnCount() ? names_.at(column - 1) : QString();
}

void ReportTable::setColumnName(int column, const QString& name)
{
    if (column >= 1 && column <= columnCount())
        names_[column - 1] = name;
}

void ReportTable::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    QStringList empty;
    for (int c = 0; c < columnCount(); ++c)
        empty << QString();
    // Grows with rows of columnCount() empty cells, or truncates from the end.
    rows_.resize(static_cast<size_t>(rows), empty);
}

int ReportTable::addRow()
{
    setRowCount(rowCount() + 1);
    return rowCount();
}

void ReportTable::removeRows(int first, int count)
{
    // The range is clipped to existing rows. For example, first 0 and count 3 removes rows 1 and
    // 2; a count of 0 or less removes nothing.
    const int from = std::max(first, 1);
    const int to = std::min(first + count - 1, rowCount());
    if (to < from)
        return;
    rows_.erase(rows_.begin() + (from - 1), rows_.begin() + to);
}

QString ReportTable::cell(int row, int column) const
{
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount())
        return {};
    return rows_[static_cast<size_t>(row - 1)].at(column - 1);
}

void ReportTable::setCell(int row, int column, const QString& text)
{
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount())
        return;
    // Longer texts keep their first kMaxCellLength characters.
    rows_[static_cast<size_t>(row - 1)][column - 1] =
        text.size() > kMaxCellLength ? text.left(kMaxCellLength) : text;
}

QStringList ReportTable::row(int row) const
{
    if (row < 1 || row > rowCount())
        return {};
    return rows_[static_cast<size_t>(row - 1)];
}

QString ReportTable::tabSeparated(int first, int last) const
{
    // The header line is written even when the row range is empty.
    QString out = names_.join(QLatin1Char('\t'));
    out += QLatin1Char('\n');
    for (int r = std::max(first, 1); r <= std::min(last, rowCount()); ++r) {
        out += rows_[static_cast<size_t>(r - 1)].join(QLatin1Char('\t'));
        out += QLatin1Char('\n');
    }
    return out;
}

// ---------------------------------------------------------------- XML

QString SaveReportXml(const ReportTable& table, const QString& path, const QString& identifier)
{
    // Used as the reason when the XML writer failed but the file reports no error.
    const QString name = QFileInfo(path).fileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("The list file %1 could not be written: %2")
            .arg(path, file.errorString());
    // Written in memory first, then in one piece.
    QByteArray bytes;
    // Only a size guess for the buffer; it does not limit what is written.
    bytes.reserve(64 * 1024 + table.rowCount() * table.columnCount() * 12);
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(false);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("identifier"), XmlSafe(identifier));
    w.writeAttribute(QStringLiteral("columns"), QString::number(table.columnCount()));
    w.writeAttribute(QStringLiteral("rows"), QString::number(table.rowCount()));
    for (int c = 1; c <= table.columnCount(); ++c) {
        w.writeStartElement(kColumn);
        w.writeAttribute(QStringLiteral("number"), QString::number(c));
        w.writeAttribute(QStringLiteral("name"), XmlSafe(table.columnName(c)));
        w.writeEndElement();
    }
    const QString number = QStringLiteral("n");
    QString line;
    for (int r = 1; r <= table.rowCount(); ++r) {
        const QStringList& cells = table.row(r);
        // Trailing empty cells are dropped, and a row with no non-empty cell is not written at
        // all. Row 3 holding "a", "", "b", "" becomes an element numbered 3 with the text a, tab,
        // tab, b. The root's row count restores the rows that were skipped.
        int last = static_cast<int>(cells.size()) - 1;
        while (last >= 0 && cells.at(last).isEmpty())
            --last;
        if (last < 0)
            continue;
        line.clear();
        for (int c = 0; c <= last; ++c) {
            if (c > 0)
                line += QLatin1Char('\t');
            AppendEscaped(line, cells.at(c));
        }
        w.writeStartElement(kRow);
        w.writeAttribute(number, QString::number(r));
        // XmlSafe runs after escaping; a replaced character reads back as U+FFFD, not as what it
        // was.
        w.writeCharacters(XmlSafe(line));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    QString why;
    // The bytes are committed only if the writer and the full write both succeeded. A non-empty
    // answer from commitSaveFile counts as failure.
    if (w.hasError() || file.write(bytes) != bytes.size())
        why = file.errorString();
    else
        why = platform::commitSaveFile(file);  // in place only once its last bytes are written
    if (!why.isEmpty() || w.hasError())
        return QStringLiteral("The list file %1 could not be written: %2")
            .arg(path, why.isEmpty() ? name : why);
    return {};
}

ReportLoadResult LoadReportXml(ReportTable& table, const QString& path, const QString& identifier)
{
    ReportLoadResult result;
    QFile file;
    // Checked first, so an absent file answers Missing rather than Malformed.
    if (!QFileInfo::exists(path)) {
        result.outcome = ReportLoad::Missing;
        return result;
    }
    // Each malformed answer carries the path and a reason, and leaves `table` untouched.
    auto malformed = [&](const QString& why) {
        result.outcome = ReportLoad::Malformed;
        result.message = QStringLiteral("The list file %1 could not be read: %2").arg(path, why);
        return result;
    };
    // Only a regular file: a named pipe would never end, a device never stop giving bytes.
    QString kind, reason;
    if (!platform::openRegularFile(file, path, kind, reason))
        return malformed(kind.isEmpty() ? reason
                                        : QStringLiteral("it is not a regular file (it is %1)")
                                              .arg(kind));
    // The size limit is checked before the whole file is read in one call.
    const qint64 size = file.size();
    if (size > kMaxFileBytes)
        return malformed(QStringLiteral("it is larger (%1 bytes) than any list").arg(size));
    const QByteArray bytes = file.read(size);
    file.close();

    QXmlStreamReader x(bytes);
    x.setNamespaceProcessing(false);
    if (!x.readNextStartElement())
        return malformed(x.hasError() ? x.errorString() : QStringLiteral("the file is empty"));
    // A different root name counts as another kind of list, not as a broken file, the same as a
    // differing identifier.
    if (x.name() != kRoot) {
        result.outcome = ReportLoad::OtherIdentifier;
        return result;
    }
    const QXmlStreamAttributes root = x.attributes();
    if (root.value(QStringLiteral("identifier")).compare(identifier, Qt::CaseInsensitive) != 0) {
        result.outcome = ReportLoad::OtherIdentifier;
        return result;
    }
    int columns = 0, rows = 0;
    if (!ReadInt(root, QStringLiteral("columns"), 0, kMaxColumns, columns)
        || !ReadInt(root, QStringLiteral("rows"), 0, kMaxRows, rows))
        return malformed(QStringLiteral("the column or row count is missing or out of range"));
    // The declared counts must fit the byte count (see the worked example at the constants). A row
    // count with zero columns is counted as one column.
    if (columns > bytes.size() / kBytesPerColumn
        || qint64(rows) * std::max(columns, 1)
               > std::max(kCellsOfAnyFile, qint64(bytes.size()) * kCellsPerByte))
        return malformed(QStringLiteral("it declares %1 rows of %2 columns, more than its %3 "
                                        "bytes can hold")
                             .arg(rows)
                             .arg(columns)
                             .arg(bytes.size()));

    // Parsing fills a separate table, so any early return leaves the caller's table as it was.
    // Rows absent from the file stay empty, and columns without an element keep their default
    // names.
    ReportTable read(columns);
    read.setRowCount(rows);
    const QString number = QStringLiteral("number");
    QStringList cells;
    while (x.readNextStartElement()) {
        if (x.name() == kColumn) {
            int c = 0;
            if (!ReadInt(x.attributes(), number, 1, columns, c))
                return malformed(QStringLiteral("a column number is out of range"));
            read.setColumnName(c, x.attributes().value(QStringLiteral("name")).toString());
            x.skipCurrentElement();
        } else if (x.name() == kRow) {
            int r = 0;
            if (!ReadInt(x.attributes(), QStringLiteral("n"), 1, rows, r))
                return malformed(QStringLiteral("a row number is out of range"));
            // Returns the element's text; a child element inside a row sets a reader error, and
            // the loop stops.
            const QString text = x.readElementText();
            if (x.hasError())
                break;
            if (!SplitRow(text, cells))
                return malformed(QStringLiteral("row %1 holds a broken escape").arg(r));
            if (cells.size() > columns)
                return malformed(QStringLiteral("row %1 has more cells than columns").arg(r));
            // Only non-empty cells are set, so if a row number repeats, a later empty cell leaves
            // an earlier value. setCell also cuts a long cell.
            for (int c = 0; c < cells.size(); ++c)
                if (!cells.at(c).isEmpty())
                    read.setCell(r, c + 1, cells.at(c));
        } else {
            // Unknown elements are skipped together with their contents.
            x.skipCurrentElement();
        }
        if (x.hasError())
            break;
    }
    if (x.hasError())
        return malformed(x.errorString());
    // Nothing may follow the list but the end of the document.
    while (!x.atEnd() && !x.hasError())
        x.readNext();
    if (x.hasError())
        return malformed(x.errorString());
    // The caller's table is replaced only here, after every check has passed.
    table = std::move(read);
    result.outcome = ReportLoad::Loaded;
    return result;
}

}  // namespace platform
