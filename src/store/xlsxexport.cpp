#include "store/xlsxexport.h"

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "store/tablereader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <xlsxwriter.h>

using platform::db::DbError;

namespace {

// The sheet names of a table: Excel allows 31 characters.
QString sheetName(const QString& table, int sheet)
{
    if (sheet == 1)
        return table.left(31);
    const QString suffix = QStringLiteral("_%1").arg(sheet);
    return table.left(31 - suffix.size()) + suffix;
}

// The value of a FLOAT column as the table shows it: the shortest decimal (at most 9
// significant digits) that reads back to the same float, as a double. The reader hands the
// float widened to a double, whose own digits ("17.200000762939453") are noise.
double shownFloat(double widened)
{
    const float f = static_cast<float>(widened);
    if (!std::isfinite(f))
        return widened;
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(text, nullptr) == f)
            return std::strtod(text, nullptr);
    }
    return widened;
}

// The value of a DOUBLE column as the table shows it: rounded to the 15 significant digits of
// the grid, so a stored -0.6899999999999999 is -0.69. A value that rounds beyond a double's
// range stays as read.
double shownDouble(double read)
{
    bool ok = false;
    const double shown = platform::parseReal(platform::formatReal(read), &ok);
    return ok && std::isfinite(shown) ? shown : read;
}

// The system's reason for the last failure, or "" when none is known.
QString systemReason(int error)
{
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

bool toDateTime(const QString& text, lxw_datetime& out)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return false;
        dt = QDateTime(d, QTime(0, 0));
    }
    // Excel's dates begin in 1900.
    if (dt.date().year() < 1900)
        return false;
    double seconds = dt.time().second();
    const qsizetype point = t.indexOf('.', 19);
    if (point >= 0)
        seconds += ("0" + t.mid(point)).toDouble();
    out = lxw_datetime{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                       dt.time().minute(), seconds};
    return true;
}

class Workbook {
public:
    explicit Workbook(const QString& path)
    {
        lxw_workbook_options options{};
        // Rows go to a scratch file as they are written, so memory stays the same for any
        // number of rows; cells hold their texts inline (no shared-strings part).
        options.constant_memory = LXW_TRUE;
        // The scratch files (as large as the sheets' XML, hundreds of megabytes for a million
        // syllables) are the program's: under the data root, not the system's temp folder.
        // Before, they went to the system's temp folder.
        tmpdir_ = QFile::encodeName(platform::scratchDir());
        options.tmpdir = tmpdir_.data();
        path_ = QFile::encodeName(path);
        wb_ = workbook_new_opt(path_.constData(), &options);
        if (wb_) {
            dateFormat_ = workbook_add_format(wb_);
            format_set_num_format(dateFormat_, CXlsxExport::kDateFormat);
            headerFormat_ = workbook_add_format(wb_);
            format_set_bold(headerFormat_);
        }
    }
    ~Workbook()
    {
        if (wb_)
            workbook_close(wb_); // an abandoned workbook: its file is removed by the caller
    }
    bool ok() const { return wb_ != nullptr; }
    lxw_worksheet* addSheet(const QString& name)
    {
        const QByteArray n = name.toUtf8();
        return workbook_add_worksheet(wb_, n.constData());
    }
    // Answers the library's error text with the system's reason, "" on success. (The library
    // prints the reason on standard error only; it is taken from errno as it returns.)
    QString close()
    {
        errno = 0;
        const lxw_error e = workbook_close(wb_);
        const int error = errno;
        wb_ = nullptr;
        if (e == LXW_NO_ERROR)
            return {};
        QString why = QString::fromUtf8(lxw_strerror(e));
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        // Only the errors of files and memory carry a reason of the system.
        const bool system = e == LXW_ERROR_MEMORY_MALLOC_FAILED
                            || e == LXW_ERROR_CREATING_XLSX_FILE
                            || e == LXW_ERROR_CREATING_TMPFILE || e == LXW_ERROR_READING_TMPFILE
                            || e == LXW_ERROR_ZIP_FILE_OPERATION || e == LXW_ERROR_ZIP_FILE_ADD
                            || e == LXW_ERROR_ZIP_CLOSE;
        const QString reason = system ? systemReason(error) : QString();
        return reason.isEmpty() ? why : why + QStringLiteral(": ") + reason;
    }
    lxw_format* dateFormat() const { return dateFormat_; }
    lxw_format* headerFormat() const { return headerFormat_; }

private:
    QByteArray tmpdir_;
    QByteArray path_;
    lxw_workbook* wb_ = nullptr;
    lxw_format* dateFormat_ = nullptr;
    lxw_format* headerFormat_ = nullptr;
};

}  // namespace

QString CXlsxExport::Export(platform::db::Connection& connection, const QString& table,
                            const QString& path, qint64* rowsOut,
                            const std::function<void(int percent)>& progress)
{
    auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    if (rowsOut)
        *rowsOut = 0;
    const QFileInfo target(path);
    if (!QFileInfo(target.absolutePath()).isDir())
        return QStringLiteral("the folder %1 does not exist").arg(target.absolutePath());

    // A unique temporary name beside the target, so the final rename stays on one volume.
    QString temp;
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.")
                               + target.completeBaseName() + QStringLiteral(".XXXXXX.xlsx"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            return QStringLiteral("the folder %1 cannot be written: %2")
                .arg(target.absolutePath(), reserve.errorString());
        temp = reserve.fileName();
    }
    auto discard = [&temp] { QFile::remove(temp); };

    qint64 written = 0;
    try {
        CTableReader reader(connection, table);
        const QVector<TableColumn>& columns = reader.columns();
        errno = 0;
        Workbook wb(temp);
        if (!wb.ok()) {
            const QString reason = systemReason(errno);
            discard();
            return QStringLiteral("the workbook cannot be made")
                   + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        }
        lxw_worksheet* sheet = nullptr;
        int sheets = 0;
        lxw_row_t row = 0;
        auto newSheet = [&] {
            sheet = wb.addSheet(sheetName(table, ++sheets));
            if (!sheet)
                throw DbError(QStringLiteral("Cannot add a sheet to the workbook."));
            for (int c = 0; c < columns.size(); ++c) {
                const QByteArray name = columns[c].name.toUtf8();
                worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), name.constData(),
                                       wb.headerFormat());
            }
            row = 0;
        };
        newSheet();
        report(0);
        const qint64 expected = std::max<qint64>(1, reader.rowCount());
        std::vector<QVector<TableValue>> rows;
        while (reader.next(rows)) {
            for (const auto& r : rows) {
                if (row >= kRowsPerSheet)
                    newSheet();
                ++row;
                for (int c = 0; c < columns.size(); ++c) {
                    const TableValue& v = r[c];
                    if (v.null)
                        continue;
                    const auto col = static_cast<lxw_col_t>(c);
                    const TableColumn& info = columns[c];
                    lxw_error e = LXW_NO_ERROR;
                    bool done = false;
                    if (info.numeric) {
                        bool ok = false;
                        const double d = v.text.toDouble(&ok);
                        // Whole numbers beyond a double's exact range stay text.
                        const bool exact = !(std::fabs(d) >= 9007199254740992.0
                                             && !v.text.contains('.') && !v.text.contains('e'));
                        if (ok && std::isfinite(d) && exact) {
                            const double shown = info.type == QLatin1String("float")
                                                         ? shownFloat(d)
                                                     : info.type == QLatin1String("double")
                                                         ? shownDouble(d)
                                                         : d;
                            e = worksheet_write_number(sheet, row, col, shown, nullptr);
                            done = true;
                        }
                    } else if (info.temporal) {
                        lxw_datetime dt;
                        if (toDateTime(v.text, dt)) {
                            e = worksheet_write_datetime(sheet, row, col, &dt, wb.dateFormat());
                            done = true;
                        }
                    }
                    if (!done) {
                        const QByteArray text = v.text.left(32767).toUtf8();
                        e = worksheet_write_string(sheet, row, col, text.constData(), nullptr);
                    }
                    if (e != LXW_NO_ERROR)
                        throw DbError(QStringLiteral("Cannot write row %1 of the workbook: %2")
                                          .arg(written + 1)
                                          .arg(QString::fromUtf8(lxw_strerror(e))));
                }
                ++written;
            }
            report(static_cast<int>(std::min(written, expected) * kRowsShare / expected));
        }
        // Packing the sheets into the file takes a good part of the time and reports nothing
        // on its way: with someone to tell, it runs beside, and the progress is told as work
        // of unknown length (-1) until it has ended.
        QString closeError;
        if (progress) {
            auto packing = std::async(std::launch::async, [&wb] { return wb.close(); });
            while (packing.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                report(-1);
            closeError = packing.get();
        } else {
            closeError = wb.close();
        }
        if (!closeError.isEmpty()) {
            discard();
            return closeError;
        }
    } catch (const DbError& e) {
        discard();
        return e.message();
    }
    // The complete workbook takes the target's place in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData())
        != 0) {
        const QString reason = systemReason(errno);
        discard();
        return QStringLiteral("the written workbook cannot take the file's place: ") + reason;
    }
    if (rowsOut)
        *rowsOut = written;
    report(100);
    return {};
}
