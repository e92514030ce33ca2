#include "store/xlsxexport.h"

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "store/tablereader.h"
#include "store/xlsxcheck.h"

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
#include <fcntl.h>
#include <future>
#include <unistd.h>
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

// The reasons a write fails for want of room or rights: what a scratch file that came out
// short has met.
bool writeReason(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO || error == EROFS;
}

// Why a scratch file of `bytes` bytes cannot be written in `folder` (its errno; 0 when it can):
// asked when a part came out short and the library left no reason. A file of the same size is
// tried (unnamed, so nothing is left) and let go.
int probeWrite(const QByteArray& folder, quint64 bytes)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const QByteArray block(1 << 16, ' ');
    int error = 0;
    for (quint64 done = 0; done < bytes && error == 0;) {
        const ssize_t n = ::write(fd, block.constData(),
                                  static_cast<size_t>(std::min<quint64>(bytes - done, block.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += quint64(n);
    }
    ::close(fd);
    return error;
}

// A failure of the writing, with its reason for the user.
struct WriteFailure {
    QString why;
};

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
        tmpdirPath_ = platform::scratchDir();
        tmpdir_ = QFile::encodeName(tmpdirPath_);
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
    ~Workbook() { release(); }
    bool ok() const { return wb_ != nullptr; }
    // Throws WriteFailure when the sheet cannot be added or its rows' scratch file not made.
    lxw_worksheet* addSheet(const QString& name)
    {
        const QByteArray n = name.toUtf8();
        errno = 0;
        lxw_worksheet* sheet = workbook_add_worksheet(wb_, n.constData());
        if (!sheet || !sheet->optimize_tmpfile) {
            const QString reason = systemReason(errno);
            throw WriteFailure{
                QStringLiteral("the sheet %1 cannot be added to the workbook").arg(name)
                + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)};
        }
        sheets_.push_back(sheet);
        names_ << name;
        return sheet;
    }
    // After each write into a sheet: the library's answer, and the sheet's rows scratch file,
    // whose write errors the library does not look at (a full disk would otherwise leave rows
    // out of the workbook without a word). errno is cleared before each write, so what it holds
    // then is that write's reason.
    void check(lxw_worksheet* sheet, lxw_error e, qint64 row) const
    {
        if (e != LXW_NO_ERROR)
            throw WriteFailure{QStringLiteral("Cannot write row %1 of the workbook: %2")
                                   .arg(row)
                                   .arg(QString::fromUtf8(lxw_strerror(e)))};
        if (ferror_unlocked(sheet->optimize_tmpfile))
            throw WriteFailure{scratchFailure(sheet, errno)};
    }
    // Packs the workbook into its file and reads it back: answers "" when the file is whole,
    // else why not, with the system's reason where there is one. Before packing, each sheet's
    // rows scratch file is flushed and checked, and what it holds is kept (length and CRC): the
    // packed sheet must hold exactly those rows.
    QString close()
    {
        std::vector<xlsxcheck::SheetRows> expected;
        for (size_t i = 0; i < sheets_.size(); ++i) {
            lxw_worksheet* sheet = sheets_[i];
            FILE* f = sheet->optimize_tmpfile;
            errno = 0;
            // The row last written is held by the library until it packs: it goes to the
            // scratch file now (packing then finds nothing more to add).
            if (sheet->optimize_row)
                lxw_worksheet_write_single_row(sheet);
            if (std::fflush(f) != 0 || std::ferror(f))
                return abandon(scratchFailure(sheet, errno));
            xlsxcheck::SheetRows rows;
            rows.part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1);
            const long length = std::ftell(f);
            if (length < 0 || !xlsxcheck::FileCrc(fileno(f), quint64(length), rows.crc))
                return abandon(scratchFailure(sheet, errno));
            rows.bytes = quint64(length);
            expected.push_back(rows);
        }
        errno = 0;
        const lxw_error e = workbook_close(wb_);
        // A scratch file that could not be written may leave its reason here (this thread's).
        int error = errno;
        wb_ = nullptr;
        if (e != LXW_NO_ERROR) {
            QString why = QString::fromUtf8(lxw_strerror(e));
            if (why.endsWith(QLatin1Char('.')))
                why.chop(1);
            // Only the errors of files and memory carry a reason of the system.
            const bool system = e == LXW_ERROR_MEMORY_MALLOC_FAILED
                                || e == LXW_ERROR_CREATING_XLSX_FILE
                                || e == LXW_ERROR_CREATING_TMPFILE
                                || e == LXW_ERROR_READING_TMPFILE
                                || e == LXW_ERROR_ZIP_FILE_OPERATION
                                || e == LXW_ERROR_ZIP_FILE_ADD || e == LXW_ERROR_ZIP_CLOSE;
            const QString reason = system ? systemReason(error) : QString();
            return reason.isEmpty() ? why : why + QStringLiteral(": ") + reason;
        }
        // The library answers success whatever became of its scratch files: the file is read
        // back, and takes its place only when whole.
        if (const QString problem =
                xlsxcheck::CheckWorkbook(QFile::decodeName(path_), expected);
            !problem.isEmpty()) {
            // The library's later calls may have left another errno: the write is tried again
            // to learn its reason (as large as the largest sheet's rows, at least 1 MB).
            if (!writeReason(error)) {
                quint64 largest = 1 << 20;
                for (const auto& rows : expected)
                    largest = std::max(largest, rows.bytes + (1 << 16));
                error = probeWrite(tmpdir_, largest);
            }
            return problem
                   + (writeReason(error)
                          ? QStringLiteral(", since a scratch file under %1 could not be written "
                                           "whole: %2")
                                .arg(tmpdirPath_, systemReason(error))
                          : QString());
        }
        // On the disk, not only in the system's cache.
        const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const QString reason = systemReason(errno);
            if (fd >= 0)
                ::close(fd);
            return QStringLiteral("the workbook cannot be written: ") + reason;
        }
        ::close(fd);
        return {};
    }
    lxw_format* dateFormat() const { return dateFormat_; }
    lxw_format* headerFormat() const { return headerFormat_; }

private:
    QString scratchFailure(lxw_worksheet* sheet, int error) const
    {
        const auto at = std::find(sheets_.begin(), sheets_.end(), sheet) - sheets_.begin();
        const QString reason = systemReason(error);
        return QStringLiteral("the rows of the sheet %1 cannot be written to their scratch file "
                              "under %2")
                   .arg(names_.value(static_cast<qsizetype>(at)), tmpdirPath_)
               + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    }
    // An abandoned workbook is let go without being packed (its file is removed by the
    // caller); the rows' scratch files, which the library closes only when it packs, are closed
    // here, so their room on the disk comes back at once.
    void release()
    {
        if (!wb_)
            return;
        for (lxw_worksheet* sheet : sheets_)
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        lxw_workbook_free(wb_);
        wb_ = nullptr;
    }
    QString abandon(const QString& why)
    {
        release();
        return why;
    }

    QString tmpdirPath_;
    QByteArray tmpdir_;
    QByteArray path_;
    lxw_workbook* wb_ = nullptr;
    lxw_format* dateFormat_ = nullptr;
    lxw_format* headerFormat_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    QStringList names_;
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
    // Whichever way the export ends but the one, the temporary file goes.
    struct Discard {
        const QString& temp;
        bool keep = false;
        ~Discard()
        {
            if (!keep)
                QFile::remove(temp);
        }
    } discard{temp};

    qint64 written = 0;
    try {
        CTableReader reader(connection, table);
        const QVector<TableColumn>& columns = reader.columns();
        errno = 0;
        Workbook wb(temp);
        if (!wb.ok()) {
            const QString reason = systemReason(errno);
            return QStringLiteral("the workbook cannot be made")
                   + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        }
        lxw_worksheet* sheet = nullptr;
        int sheets = 0;
        lxw_row_t row = 0;
        auto newSheet = [&] {
            sheet = wb.addSheet(sheetName(table, ++sheets));
            for (int c = 0; c < columns.size(); ++c) {
                const QByteArray name = columns[c].name.toUtf8();
                errno = 0;
                wb.check(sheet,
                         worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                                name.constData(), wb.headerFormat()),
                         0);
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
                    errno = 0;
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
                    wb.check(sheet, e, written + 1);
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
        if (!closeError.isEmpty())
            return closeError;
    } catch (const DbError& e) {
        return e.message();
    } catch (const WriteFailure& e) {
        return e.why;
    }
    // The complete workbook takes the target's place in one step; until then an earlier file
    // of that name stays as it was.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData())
        != 0)
        return QStringLiteral("the written workbook cannot take the file's place: ")
               + systemReason(errno);
    discard.keep = true;
    if (rowsOut)
        *rowsOut = written;
    report(100);
    return {};
}
