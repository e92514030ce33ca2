#include "platform/paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <stdexcept>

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

QString scratchDir()
{
    const QString dir = brxHome() + "/tmp";
    QDir().mkpath(dir);
    return dir;
}

QString makeScratchFile(const QString& stem, const QString& suffix)
{
    QTemporaryFile f(scratchDir() + "/" + stem + "_XXXXXX" + suffix);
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
    return QDir().mkpath(path);
}

}  // namespace platform
