#include "platform/desktop_open.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>

namespace platform {

bool OpenWithDesktop(const QString& path, int wait_ms)
{
    auto* opener = new QProcess;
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

}  // namespace platform
