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

#include <climits>
#include <unistd.h>

namespace sound_output {

const QString kProblemsSavingText = QStringLiteral(
    "Virelle is experiencing problems saving sound files. Please check that the disk is not "
    "full, network connection is not down (if you save remotely) and then restart the engine. "
    "In the meanwhile, the recording continue localy, and analysis process is now paused");
const QString kTargetExistsText = QStringLiteral(
    "The destination folder already contains a sound file with the same name, you might be "
    "saving the same task twice...  -- process will now halt");
const QString kRescueFolder = QStringLiteral("c:\\rescue\\");

QString KeptText(const QString& file, const QString& reason)
{
    return QStringLiteral("%1 could not be saved: %2. It stays where it was, and the analysis "
                          "is paused.")
        .arg(file, reason);
}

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

// The longest file name the folder takes, in bytes.
qsizetype NameLimit(const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// stem + mark + suffix, the stem cut (by whole characters) until the name fits `limit` bytes;
// "" when even the mark and the suffix do not.
QString FittedName(QString stem, const QString& mark, const QString& suffix, qsizetype limit)
{
    while (QFile::encodeName(stem + mark + suffix).size() > limit) {
        if (stem.isEmpty())
            return QString();
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return stem + mark + suffix;
}

// A name in folder for file_name that no file has yet: name.wav, name~1.wav, name~2.wav ...,
// each within the file system's limit on the length of a name (the stem shortened); "" when no
// such name can be made.
QString freeNameIn(const QString& folder, const QString& file_name)
{
    const qsizetype limit = NameLimit(folder);
    const QFileInfo info(file_name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    const QString whole = QFile::encodeName(file_name).size() <= limit
                              ? file_name
                              : FittedName(stem, QString(), suffix, limit);
    if (whole.isEmpty())
        return QString();
    if (!QFileInfo::exists(QDir(folder).filePath(whole)))
        return QDir(folder).filePath(whole);
    for (int n = 1;; ++n) {
        const QString name = FittedName(stem, '~' + QString::number(n), suffix, limit);
        if (name.isEmpty())
            return QString();
        const QString candidate = QDir(folder).filePath(name);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

}  // namespace

MoveReport MoveWithoutLoss(const QString& source, const QString& target,
                           const QString& rescue_folder, const BeforeMove& before)
{
    MoveReport report;
    if (before)
        before(target);
    report.reason = platform::moveFileSafely(source, target);
    if (report.reason.isEmpty()) {
        report.status = MoveStatus::Moved;
        return report;
    }
    if (!QFileInfo::exists(source))
        return report;
    // When the rescue folder cannot take the file either, the reason says why it could not.
    const QString kept = report.reason;
    auto notRescued = [&](const QString& why) {
        report.reason = QStringLiteral("%1; nor could it go into the rescue folder %2: %3")
                            .arg(kept, rescue_folder, why);
        return report;
    };
    if (!platform::ensureFolder(rescue_folder))
        return notRescued(QStringLiteral("the folder cannot be made"));
    QString why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString rescue = freeNameIn(rescue_folder, platform::fileNameOf(target));
        if (rescue.isEmpty())
            return notRescued(QStringLiteral("the name %1 is too long for the folder to take "
                                             "even when shortened")
                                  .arg(platform::fileNameOf(target)));
        if (before)
            before(rescue);
        why = platform::moveFileSafely(source, rescue);
        if (why.isEmpty()) {
            report.status = MoveStatus::Rescued;
            report.rescue_path = rescue;
            return report;
        }
        if (!QFileInfo::exists(rescue))
            break;  // not a name taken meanwhile: the rescue folder cannot take the file
    }
    return notRescued(why);
}

bool MoveSoundFile(const QString& source, const QString& target, int& series_start,
                   int& check_time, MoveReport* outcome, QString* now_at, const BeforeMove& before)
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
    const MoveReport report = MoveWithoutLoss(from, to, platform::mapPath(kRescueFolder), before);
    if (outcome)
        *outcome = report;
    if (now_at && report.status != MoveStatus::Kept)
        *now_at = report.status == MoveStatus::Moved ? to : report.rescue_path;
    if (report.status == MoveStatus::Moved)
        return true;

    o.error_code_text = target;
    if (report.status == MoveStatus::Kept) {
        // The file stays in its input folder, where a live window would take it again: the
        // processing stops, saying why the file could be stored nowhere.
        o.stop_processing = true;
        o.output_error_text = KeptText(from, report.reason);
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
