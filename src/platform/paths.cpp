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

namespace {

// Every scratch file the program makes, by stem and suffix: the start-up sweep removes these
// names and no others.
struct ScratchKind {
    const char* stem;
    const char* suffix;
};
constexpr ScratchKind kScratchKinds[] = {
    {"left_channel", ".wav"},   // the channels of a two-channel sound
    {"right_channel", ".wav"},
    {"single_channel", ".lvd"}, // a thinned .lvd file
    {"features_out", ".txt"},   // raw-feature rows on their way into a table
};

bool isScratchKind(const QString& stem, const QString& suffix)
{
    for (const ScratchKind& k : kScratchKinds)
        if (stem == QLatin1String(k.stem) && suffix == QLatin1String(k.suffix))
            return true;
    return false;
}

}  // namespace

QString makeScratchFile(const QString& stem, const QString& suffix)
{
    if (!isScratchKind(stem, suffix))
        throw std::runtime_error(("No scratch file is named " + stem + "*" + suffix
                                  + ": the start-up sweep would not know it")
                                     .toStdString());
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

namespace {

// Removes the scratch files of the program's own names in brxHome()/tmp whose maker is gone: a
// name with a process id when no process of that number runs, a name of the older form without
// one only when `unnamed_before` is given and the file was last changed before it. A given
// `named_before` keeps the named files changed since then too.
int removeScratchOfEndedRuns(const QDateTime& named_before, const QDateTime& unnamed_before)
{
    // stem_<pid>_XXXXXX.suffix, and the older form without the process id, of the program's
    // own stems and suffixes only.
    QStringList kinds;
    for (const ScratchKind& k : kScratchKinds)
        kinds << QRegularExpression::escape(QLatin1String(k.stem))
                     + QStringLiteral("(?:_([0-9]+))?_[A-Za-z0-9]{6}")
                     + QRegularExpression::escape(QLatin1String(k.suffix));
    const QRegularExpression ours(QStringLiteral("^(?:") + kinds.join('|') + QStringLiteral(")$"));
    const QDir dir(brxHome() + "/tmp");
    if (!dir.exists())
        return 0;
    int removed = 0;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : entries) {
        if (f.isSymLink())
            continue;
        const auto m = ours.match(f.fileName());
        if (!m.hasMatch())
            continue;
        const QStringList captured = m.capturedTexts().mid(1);
        const auto pidText = std::find_if(captured.begin(), captured.end(),
                                          [](const QString& t) { return !t.isEmpty(); });
        const QDateTime& before = pidText != captured.end() ? named_before : unnamed_before;
        if (pidText == captured.end() && !before.isValid())
            continue;
        if (before.isValid() && f.lastModified() >= before)
            continue;
        if (pidText != captured.end()) {
            bool ok = false;
            const qint64 pid = pidText->toLongLong(&ok);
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

}  // namespace

int removeStaleScratchFiles(const QDateTime& startedAt)
{
    return removeScratchOfEndedRuns(startedAt, startedAt);
}

int removeScratchFilesOfEndedProcesses()
{
    return removeScratchOfEndedRuns(QDateTime(), QDateTime());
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
