// Output folders, generated names and moves of analysed sound files.
#include "engine/sound_output.h"

#include "engine/option.h"
#include "platform/numfmt.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace sound_output {

const QString kProblemsSavingText = QStringLiteral(
    "Virelle is experiencing problems saving sound files. Please check that the disk is not "
    "full, network connection is not down (if you save remotely) and then restart the engine. "
    "In the meanwhile, the recording continue localy, and analysis process is now paused");
const QString kTargetExistsText = QStringLiteral(
    "The destination folder already contains a sound file with the same name, you might be "
    "saving the same task twice...  -- process will now halt");
const QString kCannotCreateFolderText =
    QStringLiteral("Warning: cannot create folder! sound files will be saved in c:\\rescue");
const QString kRescueFolder = QStringLiteral("c:\\rescue\\");

std::function<int64_t()> clockSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };

int& FailureCount()
{
    static int count = 0;
    return count;
}

QString GeneratedFileName(int channel, const QString& bird_ID, double serial_number,
                          int8_t month, int8_t day, int8_t hour, int8_t minute, int8_t second)
{
    QString name;
    if (channel > 0)
        name = QStringLiteral("S") + QString::number(channel) + QStringLiteral("~");
    name += bird_ID + QStringLiteral("_") + platform::formatReal(serial_number);
    for (int8_t v : {month, day, hour, minute, second})
        name += QStringLiteral("_") + QString::number(static_cast<int>(v));
    return name + QStringLiteral(".wav");
}

QString SoundOutputFolder(int i)
{
    QString folder;
    if (option && i >= 0 && i < static_cast<int>(std::size(option->output_folder_sound)))
        folder = option->output_folder_sound[i];
    if (!folder.isEmpty() && !folder.endsWith('\\') && !folder.endsWith('/'))
        folder += folder.contains('\\') ? QChar('\\') : QChar('/');
    if (!folder.isEmpty() && platform::ensureFolder(platform::mapPath(folder)))
        return folder;
    // The engine shows no box: the notice goes to the parameter block for the windows.
    if (option)
        option->output_error_text = kCannotCreateFolderText;
    platform::ensureFolder(platform::mapPath(kRescueFolder));
    return kRescueFolder;
}

// ---------------------------------------------------------------- moving without loss

namespace {

enum class Placed {
    Moved,             // at the target, source gone
    CopiedSourceKept,  // a verified copy is at the target, the source could not be removed
    TargetExists,
    Failed,
};

// Renames from to to unless to exists. 0, or the errno of the failure (EEXIST when to exists).
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS)
        return e;
    // The file system knows no such rename: a hard link refuses an existing name as well.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return 0;
    }
    const int l = errno;
    if (l != EPERM && l != ENOTSUP)
        return l;
    // Neither: check, then rename.
    if (QFileInfo::exists(to))
        return EEXIST;
    return ::rename(a.constData(), b.constData()) == 0 ? 0 : errno;
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

bool sameContent(QFile& a, QFile& b)
{
    if (a.size() != b.size() || !a.seek(0) || !b.seek(0))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (true) {
        const QByteArray x = a.read(kChunk);
        const QByteArray y = b.read(kChunk);
        if (x != y)
            return false;
        if (x.isEmpty())
            return a.atEnd() && b.atEnd();
    }
}

// Copies source to target through a private file beside target, checks the copy and
// publishes it under target's name without replacing anything. The source is left alone.
Placed copyVerified(const QString& source, const QString& target, QString& why)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return Placed::Failed;
    }
    const QFileInfo targetInfo(target);
    QTemporaryFile out(targetInfo.absolutePath() + QStringLiteral("/.virelle_move_XXXXXX"));
    if (!out.open()) {
        why = out.errorString();
        return Placed::Failed;
    }
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray block = in.read(kChunk);
        if (block.isEmpty() && !in.atEnd()) {
            why = in.errorString();
            return Placed::Failed;
        }
        if (out.write(block) != block.size()) {
            why = out.errorString();
            return Placed::Failed;
        }
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        why = out.errorString().isEmpty() ? errnoText(errno) : out.errorString();
        return Placed::Failed;
    }
    if (!sameContent(in, out)) {
        why = QStringLiteral("the copy differs from the original");
        return Placed::Failed;
    }
    // The copy keeps the recording's file time (time stamps may be read from it).
    out.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    const int e = renameNoReplace(out.fileName(), target);
    if (e == EEXIST)
        return Placed::TargetExists;
    if (e != 0) {
        why = errnoText(e);
        return Placed::Failed;
    }
    out.setAutoRemove(false);  // it is the target now
    return Placed::Moved;
}

// Moves source to target: a rename, or a verified copy and the removal of the source.
Placed placeFile(const QString& source, const QString& target, QString& why)
{
    if (QFileInfo::exists(target))
        return Placed::TargetExists;
    const int e = renameNoReplace(source, target);
    if (e == 0)
        return Placed::Moved;
    if (e == EEXIST)
        return Placed::TargetExists;
    if (e == ENOENT && !QFileInfo::exists(source)) {
        why = errnoText(e);
        return Placed::Failed;
    }
    const Placed copied = copyVerified(source, target, why);
    if (copied != Placed::Moved)
        return copied;
    return QFile::remove(source) ? Placed::Moved : Placed::CopiedSourceKept;
}

// A name in folder for file_name that no file has yet: name.wav, name~1.wav, name~2.wav ...
QString freeNameIn(const QString& folder, const QString& file_name)
{
    const QString base = QDir(folder).filePath(file_name);
    if (!QFileInfo::exists(base))
        return base;
    const QFileInfo info(file_name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QDir(folder).filePath(stem + '~' + QString::number(n) + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

}  // namespace

MoveReport MoveWithoutLoss(const QString& source, const QString& target,
                           const QString& rescue_folder)
{
    MoveReport report;
    QString why;
    switch (placeFile(source, target, why)) {
    case Placed::Moved:
        report.status = MoveStatus::Moved;
        report.source_removed = true;
        return report;
    case Placed::CopiedSourceKept:
        report.status = MoveStatus::Moved;
        return report;
    case Placed::TargetExists:
        report.reason = QStringLiteral("a file of that name exists already");
        break;
    case Placed::Failed:
        report.reason = why;
        break;
    }
    if (!QFileInfo::exists(source))
        return report;  // nothing left to rescue
    if (!platform::ensureFolder(rescue_folder))
        return report;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString rescue = freeNameIn(rescue_folder, platform::fileNameOf(target));
        QString rescueWhy;
        const Placed placed = placeFile(source, rescue, rescueWhy);
        if (placed == Placed::TargetExists)
            continue;  // taken meanwhile: another name
        if (placed == Placed::Failed)
            return report;
        report.status = MoveStatus::Rescued;
        report.rescue_path = rescue;
        report.source_removed = placed == Placed::Moved;
        return report;
    }
    return report;
}

bool MoveSoundFile(const QString& source, const QString& target, int& series_start,
                   int& check_time)
{
    Toption& o = *option;
    const QString from = platform::mapPath(source);
    const QString to = platform::mapPath(target);
    if (o.no_overwrite && QFileInfo::exists(to)) {
        o.stop_processing = true;
        o.output_error_text = kTargetExistsText;
        return false;
    }
    const MoveReport report = MoveWithoutLoss(from, to, platform::mapPath(kRescueFolder));
    if (report.status == MoveStatus::Moved) {
        if (!report.source_removed) {
            o.delete_pending = true;
            o.undeleted_file = source;
        }
        return true;
    }

    o.error_code_text = target;
    if (report.status == MoveStatus::Rescued && !report.source_removed) {
        o.delete_pending = true;
        o.undeleted_file = source;
    }
    if (report.status == MoveStatus::Kept) {
        // The file stays in its input folder, where a live window would take it again.
        o.stop_processing = true;
        o.output_error_text = kProblemsSavingText;
    }

    int& count = FailureCount();
    count += 1;
    if (count == 1)
        series_start = static_cast<int>(clockSeconds());
    if (o.problems_before_halt != 0 && count >= o.problems_before_halt) {
        check_time = static_cast<int>(clockSeconds());
        if (check_time - series_start < 600) {
            o.stop_processing = true;
            o.output_error_text = kProblemsSavingText;
        }
        // A new series begins with the next failure, after a halt as well.
        count = 0;
    }
    return false;
}

}  // namespace sound_output
