#include "platform/reporttable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace platform {

namespace {

// Limits a file may claim before anything is allocated for it.
constexpr int kMaxColumns = 100000;
constexpr int kMaxRows = 50000000;

const QString kRoot = QStringLiteral("reportlist");
const QString kColumn = QStringLiteral("column");
const QString kRow = QStringLiteral("row");
const QString kCell = QStringLiteral("cell");

// Characters XML 1.0 cannot carry become U+FFFD, so every written file reads back.
QString XmlSafe(const QString& text)
{
    QString out;
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        bool bad = (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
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

// A whole number attribute in lo .. hi; false when missing or out of range.
bool ReadInt(const QXmlStreamAttributes& a, const QString& name, int lo, int hi, int& value)
{
    bool ok = false;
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
    columns = std::max(columns, 0);
    const int old = columnCount();
    if (columns < old) {
        names_.erase(names_.begin() + columns, names_.end());
        for (QStringList& r : rows_)
            r.erase(r.begin() + columns, r.end());
        return;
    }
    for (int c = old + 1; c <= columns; ++c)
        names_ << defaultColumnName(c);
    for (QStringList& r : rows_)
        while (r.size() < columns)
            r << QString();
}

QString ReportTable::columnName(int column) const
{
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
    rows_.resize(static_cast<size_t>(rows), empty);
}

int ReportTable::addRow()
{
    setRowCount(rowCount() + 1);
    return rowCount();
}

void ReportTable::removeRows(int first, int count)
{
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
    const QString name = QFileInfo(path).fileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("The list file %1 could not be written: %2")
            .arg(path, file.errorString());
    QXmlStreamWriter w(&file);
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
    const QString number = QStringLiteral("number");
    const QString column = QStringLiteral("column");
    for (int r = 1; r <= table.rowCount(); ++r) {
        const QStringList& cells = table.row(r);
        bool open = false;
        for (int c = 0; c < cells.size(); ++c) {
            const QString& text = cells.at(c);
            if (text.isEmpty())
                continue;
            if (!open) {
                w.writeStartElement(kRow);
                w.writeAttribute(number, QString::number(r));
                open = true;
            }
            w.writeStartElement(kCell);
            w.writeAttribute(column, QString::number(c + 1));
            w.writeCharacters(XmlSafe(text));
            w.writeEndElement();
        }
        if (open)
            w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError() || !file.commit())
        return QStringLiteral("The list file %1 could not be written: %2")
            .arg(path, file.errorString().isEmpty() ? name : file.errorString());
    return {};
}

ReportLoadResult LoadReportXml(ReportTable& table, const QString& path, const QString& identifier)
{
    ReportLoadResult result;
    QFile file(path);
    if (!file.exists()) {
        result.outcome = ReportLoad::Missing;
        return result;
    }
    auto malformed = [&](const QString& why) {
        result.outcome = ReportLoad::Malformed;
        result.message = QStringLiteral("The list file %1 could not be read: %2").arg(path, why);
        return result;
    };
    if (!file.open(QIODevice::ReadOnly))
        return malformed(file.errorString());

    QXmlStreamReader x(&file);
    if (!x.readNextStartElement())
        return malformed(x.hasError() ? x.errorString() : QStringLiteral("the file is empty"));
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

    ReportTable read(columns);
    read.setRowCount(rows);
    const QString number = QStringLiteral("number");
    const QString column = QStringLiteral("column");
    while (x.readNextStartElement()) {
        if (x.name() == kColumn) {
            int c = 0;
            if (!ReadInt(x.attributes(), number, 1, columns, c))
                return malformed(QStringLiteral("a column number is out of range"));
            read.setColumnName(c, x.attributes().value(QStringLiteral("name")).toString());
            x.skipCurrentElement();
        } else if (x.name() == kRow) {
            int r = 0;
            if (!ReadInt(x.attributes(), number, 1, rows, r))
                return malformed(QStringLiteral("a row number is out of range"));
            while (x.readNextStartElement()) {
                int c = 0;
                if (x.name() != kCell || !ReadInt(x.attributes(), column, 1, columns, c))
                    return malformed(QStringLiteral("a cell of row %1 is out of place").arg(r));
                const QString text = x.readElementText();
                if (x.hasError())
                    break;
                read.setCell(r, c, text);
            }
        } else {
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
    table = std::move(read);
    result.outcome = ReportLoad::Loaded;
    return result;
}

}  // namespace platform
