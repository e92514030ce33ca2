#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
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
    static const QRegularExpression fixed(
        QStringLiteral("^[cC]:[\\\\/]+(brx|rescue)(?=$|[\\\\/])"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = fixed.match(path);
    if (!m.hasMatch())
        return path;
    QString rest = path.mid(m.capturedLength());
    rest.replace('\\', '/');
    QString base = brxHome();
    if (m.captured(1).compare("rescue", Qt::CaseInsensitive) == 0)
        base += "/rescue";
    return base + rest;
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
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == '\\' || c == '/' || c == ':') {
            cut = i;
            break;
        }
    }
    return path.mid(cut + 1);
}

bool ensureFolder(const QString& path)
{
    return QDir().mkpath(path);
}

}  // namespace platform
