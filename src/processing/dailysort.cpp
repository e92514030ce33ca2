/*
 * Moves a sound file into a folder named for the animal's age on the day the file was last
 * written. SortFile works out the age from the file's time of change with AgeInDays, refuses an
 * age of 0 or less, builds the folder with TargetFolder under the mapped destination, creates it,
 * and only then moves the file.
 */
#include "processing/dailysort.h"

#include "platform/filemove.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

int CDailyFolderSorter::AgeInDays(const QDateTime& written, const QDate& hatched)
{
    // Counts calendar days, not elapsed hours: hatched on March 1 and written on March 3 at any
    // hour gives 2.
    return static_cast<int>(hatched.daysTo(written.date()));
}

QString CDailyFolderSorter::TargetFolder(const QString& destination, int age)
{
    QString d = destination;
    // Trailing separators are dropped, but a one-character destination such as "/" is kept whole:
    // "D:/out//" with age 12 gives "D:/out/12/".
    while (d.size() > 1 && (d.endsWith('/') || d.endsWith('\\')))
        d.chop(1);
    return d + '/' + QString::number(age) + '/';
}

CDailyFolderSorter::Result CDailyFolderSorter::SortFile(const QString& file, const QDate& hatched,
                                                        const QString& destination)
{
    Result r;
    const QFileInfo info(file);
    r.age = AgeInDays(info.lastModified(), hatched);
    // Checked before any folder is made, so a wrong hatching date leaves nothing behind.
    if (r.age <= 0) {
        r.outcome = Outcome::HatchWrong;
        return r;
    }
    const QString folder = TargetFolder(platform::mapPath(destination), r.age);
    r.target = folder + info.fileName();
    if (!platform::ensureFolder(folder)) {
        r.outcome = Outcome::FolderFailed;
        return r;
    }
    r.error = platform::moveFileSafely(file, r.target);
    r.outcome = r.error.isEmpty() ? Outcome::Moved : Outcome::NotMoved;
    return r;
}
