#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <stdexcept>
#include <sys/stat.h>

namespace platform {

QString brxHome()
{
    QString home = qEnvironmentVariable("BRX_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + "/brx";
    while (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return home;
}

QString mapPath(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (!drive.match(path).hasMatch())
        return path;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    // The steps below the drive's root, resolved as Windows resolves them.
    QStringList steps;
    for (const QString& step : path.mid(3).split(separators, Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (!steps.isEmpty())
                steps.removeLast();
            continue;
        }
        steps << step;
    }
    // The drive's own "brx" folder is the data root too; it and the rescue folder are known in
    // any letter case, other steps keep theirs.
    if (!steps.isEmpty() && steps.first().compare(QLatin1String("brx"), Qt::CaseInsensitive) == 0)
        steps.removeFirst();
    else if (!steps.isEmpty()
             && steps.first().compare(QLatin1String("rescue"), Qt::CaseInsensitive) == 0)
        steps.first() = QStringLiteral("rescue");
    QString mapped = brxHome();
    if (!steps.isEmpty())
        mapped += (mapped.endsWith('/') ? QString() : QStringLiteral("/")) + steps.join('/');
    const bool folder = path.endsWith('\\') || path.endsWith('/');
    if (folder && !mapped.endsWith('/'))
        mapped += '/';
    return mapped;
}

bool mapsToLocalPath(const QString& path)
{
    return mapPath(path).startsWith('/');
}

QString unmappedPathText(const QString& path)
{
    return QStringLiteral("\"%1\" names no place on this computer: give a full path from \"/\", "
                          "or a Windows path on a drive such as c:\\brx\\sounds\\.")
        .arg(path);
}

namespace {

// Makes one folder owner-only when it is missing (its parents as usual).
bool makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(path).isDir();
}

}  // namespace

bool ensureDataRoot()
{
    return makePrivateFolder(brxHome());
}

QString scratchDir()
{
    const QString dir = brxHome() + "/tmp";
    if (ensureDataRoot())
        makePrivateFolder(dir);
    return dir;
}

QString makeScratchFile(const QString& stem, const QString& suffix)
{
    QTemporaryFile f(scratchDir() + "/" + stem + "_"
                     + QString::number(QCoreApplication::applicationPid()) + "_XXXXXX" + suffix);
    f.setAutoRemove(false);
    if (!f.open())
        throw std::runtime_error(("Cannot create a scratch file in " + scratchDir()).toStdString());
    const QString name = f.fileName();
    f.close();
    return name;
}

bool isWindowsPath(const QString& path)
{
    const bool drive = path.size() >= 2 && path[1] == ':' && path[0].unicode() < 128
                       && path[0].isLetter();
    return drive || path.startsWith(QLatin1String("\\\\"));
}

int removeStaleScratchFiles(const QDateTime& startedAt)
{
    // stem_<pid>_XXXXXX.suffix, and the older form without the process id.
    static const QRegularExpression ours(QStringLiteral(
        "^[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z][A-Za-z0-9]*)*(?:_([0-9]+))?_[A-Za-z0-9]{6}"
        "(?:\\.[A-Za-z0-9]+)?$"));
    const QDir dir(brxHome() + "/tmp");
    if (!dir.exists())
        return 0;
    int removed = 0;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : entries) {
        if (f.isSymLink())
            continue;
        const auto m = ours.match(f.fileName());
        if (!m.hasMatch() || f.lastModified() >= startedAt)
            continue;
        if (m.hasCaptured(1)) {
            bool ok = false;
            const qint64 pid = m.captured(1).toLongLong(&ok);
            if (!ok || pid <= 0 || pid > INT_MAX)
                continue;
            // A process of that number still running may be the one that made the file.
            if (static_cast<qint64>(QCoreApplication::applicationPid()) == pid
                || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
                continue;
        }
        if (QFile::remove(f.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString fileNameOf(const QString& path)
{
    if (!isWindowsPath(path))
        return path.mid(path.lastIndexOf('/') + 1);
    qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
    if (cut < 0)
        cut = 1;  // "c:name": the name follows the drive
    return path.mid(cut + 1);
}

bool ensureFolder(const QString& path)
{
    if (!path.startsWith('/'))
        return false;
    return QDir().mkpath(path);
}

}  // namespace platform
