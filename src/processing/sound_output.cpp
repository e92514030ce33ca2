// Output folders, generated names and moves of analysed sound files.
#include "processing/sound_output.h"

#include "processing/option.h"
#include "platform/filemove.h"
#include "platform/numfmt.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>

namespace sound_output {

const QString kProblemsSavingText = QStringLiteral(
    "Virelle is experiencing problems saving sound files. Please check that the disk is not "
    "full, network connection is not down (if you save remotely) and then restart the engine. "
    "In the meanwhile, the recording continue localy, and analysis process is now paused");
const QString kTargetExistsText = QStringLiteral(
    "The destination folder already contains a sound file with the same name, you might be "
    "saving the same task twice...  -- process will now halt");
const QString kRescueFolder = QStringLiteral("c:\\rescue\\");

QString CannotCreateFolderText()
{
    return QStringLiteral("Warning: cannot create folder! sound files will be saved in ")
           + platform::mapPath(kRescueFolder);
}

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
    return SoundOutputFolderOf(folder);
}

QString SoundOutputFolderOf(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith('\\') && !folder.endsWith('/'))
        folder += platform::isWindowsPath(folder) ? QChar('\\') : QChar('/');
    if (!folder.isEmpty() && platform::ensureFolder(platform::mapPath(folder)))
        return folder;
    // The engine shows no box: the notice goes to the parameter block for the windows.
    if (option)
        option->output_error_text = CannotCreateFolderText();
    platform::ensureFolder(platform::mapPath(kRescueFolder));
    return kRescueFolder;
}

// ---------------------------------------------------------------- moving without loss

namespace {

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
    report.reason = platform::moveFileSafely(source, target);
    if (report.reason.isEmpty()) {
        report.status = MoveStatus::Moved;
        return report;
    }
    if (!QFileInfo::exists(source) || !platform::ensureFolder(rescue_folder))
        return report;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString rescue = freeNameIn(rescue_folder, platform::fileNameOf(target));
        if (platform::moveFileSafely(source, rescue).isEmpty()) {
            report.status = MoveStatus::Rescued;
            report.rescue_path = rescue;
            return report;
        }
        if (!QFileInfo::exists(rescue))
            break;  // not a name taken meanwhile: the rescue folder cannot take the file
    }
    return report;
}

bool MoveSoundFile(const QString& source, const QString& target, int& series_start,
                   int& check_time, MoveReport* outcome, QString* now_at)
{
    Toption& o = *option;
    const QString from = platform::mapPath(source);
    const QString to = platform::mapPath(target);
    if (now_at)
        *now_at = from;
    if (o.no_overwrite && QFileInfo::exists(to)) {
        o.stop_processing = true;
        o.output_error_text = kTargetExistsText;
        if (outcome)
            *outcome = {MoveStatus::Kept, QString(), kTargetExistsText};
        return false;
    }
    const MoveReport report = MoveWithoutLoss(from, to, platform::mapPath(kRescueFolder));
    if (outcome)
        *outcome = report;
    if (now_at && report.status != MoveStatus::Kept)
        *now_at = report.status == MoveStatus::Moved ? to : report.rescue_path;
    if (report.status == MoveStatus::Moved)
        return true;

    o.error_code_text = target;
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
