#include "platform/paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>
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
