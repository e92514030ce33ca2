#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

bool openRegularFile(QFile& file, const QString& path, QString& kind, QString& reason)
{
    kind.clear();
    reason.clear();
    if (file.isOpen())
        file.close();
    const QByteArray name = QFile::encodeName(path);
    // A look before opening keeps devices from being opened at all; the check that counts is
    // the one on the opened descriptor below, as the path may change in between.
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        kind = kindOf(st.st_mode);
        return false;
    }
    // Non-blocking: opening a named pipe would otherwise wait for a writer for good.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason();
        return false;
    }
    if (::fstat(fd, &st) != 0) {
        reason = systemReason();
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        kind = kindOf(st.st_mode);
        ::close(fd);
        return false;
    }
    // A regular file never blocks; reads go on in the ordinary mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace platform
