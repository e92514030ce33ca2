#include "platform/desktop_open.h"

#include "platform/child_process.h"

#include <QCoreApplication>
#include <QObject>

#include <optional>

namespace platform {

namespace {

// The first line a desktop query prints; nothing when it cannot be run or does not answer.
std::optional<QString> Ask(const QStringList& arguments)
{
    ChildProcess query;
    query.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    query.start(QStringLiteral("xdg-mime"), arguments);
    if (!query.waitForStarted() || !query.waitForFinished(10000)
        || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput());
    return answer.section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

bool OpenWithDesktop(const QString& path, int wait_ms)
{
    // Without a program for the file's type the opener only searches the machine for a web
    // browser, which may take longer than it is waited for, and says on standard error that it
    // found none. (A desktop that cannot be asked leaves the answer to the opener.)
    const std::optional<QString> type =
        Ask({QStringLiteral("query"), QStringLiteral("filetype"), path});
    if (type && !type->isEmpty()) {
        const std::optional<QString> program =
            Ask({QStringLiteral("query"), QStringLiteral("default"), *type});
        if (program && program->isEmpty())
            return false;
    }
    auto* opener = new ChildProcess;
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start(QStringLiteral("xdg-open"), {path});
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    if (opener->waitForFinished(wait_ms)) {
        const bool opened =
            opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
        delete opener;
        return opened;
    }
    // A program runs under the opener: it is left to run, and the process object goes when the
    // opener ends (or with the application).
    opener->setParent(QCoreApplication::instance());
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    return true;
}

bool OpenLink(const QString& url)
{
    return StartDetached(QStringLiteral("xdg-open"), {url});
}

}  // namespace platform
