/*
 * Lists a batch folder's sound files and subfolders for the batch's lists, reading the disk
 * through DiskPath so that paths in the program's fixed forms work. Both lists are sorted by
 * SortByName. Subfolder entries come bracketed as "[name]", and StripBrackets takes the brackets
 * off again.
 */
#include "processing/batch_files.h"

#include "platform/paths.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace batchfiles {

namespace {

void SortByName(QStringList& names)
{
    // Names equal but for letter case are then ordered by their code units, so the order is total:
    // "A.wav" comes before "a.wav", since 'A' is below 'a'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

}  // namespace

QString DiskPath(const QString& folder)
{
    // A mapped path with "\" that exists as written is kept; only one the disk does not know has
    // its separators turned into "/".
    QString p = platform::mapPath(folder);
    // A path typed in the Windows form that is not one of the fixed folders.
    if (p.contains('\\') && !QFileInfo::exists(p))
        p.replace('\\', '/');
    return p;
}

QString JoinPath(const QString& folder, const QString& name)
{
    // An empty folder gives the bare name. A folder ending in either separator gets no second one,
    // so "c:\brx\" and "a.wav" give "c:\brx\a.wav".
    if (folder.isEmpty())
        return name;
    if (folder.endsWith('/') || folder.endsWith('\\'))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QStringList SoundFiles(const QString& folder, const QString& mask)
{
    const QDir dir(DiskPath(folder));
    // A QDir of "" is the current folder, so an empty folder is refused here rather than listed.
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList patterns;
    for (const QString& p : mask.split(';', Qt::SkipEmptyParts))
        patterns << p.trimmed();
    QStringList names;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        for (const QString& p : patterns) {
            if (QDir::match(p, info.fileName())) {
                names << info.fileName();
                // One match is enough, so a file that fits several patterns is listed once.
                break;
            }
        }
    }
    SortByName(names);
    return names;
}

QStringList SubfolderEntries(const QString& folder)
{
    const QDir dir(DiskPath(folder));
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::NoSort);
    SortByName(names);
    QStringList entries;
    entries << QStringLiteral("[.]");
    if (!dir.isRoot())
        entries << QStringLiteral("[..]");
    for (const QString& n : names)
        entries << QLatin1Char('[') + n + QLatin1Char(']');
    return entries;
}

QString StripBrackets(const QString& entry)
{
    QString s = entry;
    s.remove('[');
    s.remove(']');
    return s;
}

}  // namespace batchfiles
