// Claims of monitored input folders: flock() on a lock file per folder in the data root's
// folder "monitored". Lock files stay when their claims end (removing one while another window
// opens it would let two windows hold two files of one folder).
#include "live/folder_claim.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace live {

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process that holds a claim, as the note of its lock file says: its process id and the
// folder's key, a line each (0 when the note is not whole).
qint64 HolderOf(int fd, const QString& key)
{
    const QByteArray expected_tail = '\n' + key.toUtf8() + '\n';
    QByteArray text(32 + expected_tail.size(), '\0');
    const ssize_t n = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
    if (n <= 0)
        return 0;
    text.truncate(n);
    if (!text.endsWith(expected_tail))
        return 0;
    bool ok = false;
    const qint64 pid = text.left(text.size() - expected_tail.size()).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

}  // namespace

FolderClaims::~FolderClaims()
{
    Release();
}

FolderClaims::FolderClaims(FolderClaims&& other) noexcept : held_(std::exchange(other.held_, {})) {}

FolderClaims& FolderClaims::operator=(FolderClaims&& other) noexcept
{
    if (this != &other) {
        Release();
        held_ = std::exchange(other.held_, {});
    }
    return *this;
}

void FolderClaims::Release()
{
    // Closing the descriptor ends its lock.
    for (const auto& [key, fd] : held_)
        ::close(fd);
    held_.clear();
}

QString FolderClaims::FolderKey(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(platform::mapPath(folder)).absolutePath());
    // The part that exists with its links resolved, the rest as written.
    QString probe = path;
    QString rest;
    for (;;) {
        const QString real = QFileInfo(probe).canonicalFilePath();
        if (!real.isEmpty())
            return QDir::cleanPath(real + rest);
        const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return path;
        rest.prepend(probe.mid(slash));
        probe.truncate(slash);
    }
}

QString FolderClaims::LockFolder()
{
    return platform::brxHome() + QStringLiteral("/monitored");
}

QString FolderClaims::LockFile(const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return LockFolder() + QStringLiteral("/folder_") + QString::fromLatin1(hash)
           + QStringLiteral(".lock");
}

QString FolderClaims::Claim(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !platform::mapsToLocalPath(folder))
        return {};
    const QString key = FolderKey(folder);
    if (held_.count(key))
        return {};
    const QString shown = platform::mapPath(folder);
    const QString lock = LockFile(key);
    // The lock files' folder, the owner's only like the data root.
    if (platform::ensureDataRoot() && !QFileInfo(LockFolder()).isDir()
        && ::mkdir(QFile::encodeName(LockFolder()).constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("the input folder %1 cannot be claimed for this window (%2: %3)")
            .arg(shown, LockFolder(), SystemError(errno));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("the input folder %1 cannot be claimed for this window (%2: %3)")
            .arg(shown, lock, SystemError(errno));
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        const qint64 holder = error == EWOULDBLOCK ? HolderOf(fd, key) : 0;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return QStringLiteral("the input folder %1 cannot be claimed for this window (%2: %3)")
                .arg(shown, lock, SystemError(error));
        if (holder == static_cast<qint64>(::getpid()))
            return QStringLiteral("the input folder %1 is monitored by another live window of "
                                  "this program")
                .arg(shown);
        return QStringLiteral("the input folder %1 is monitored by another live window%2")
            .arg(shown, holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString());
    }
    // Who holds it, for a window refused meanwhile. The lock claims the folder, not the note:
    // a note that could not be written whole names nobody (HolderOf reads whole notes only).
    const QByteArray note = QByteArray::number(static_cast<qint64>(::getpid())) + '\n'
                            + key.toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        while (::pwrite(fd, note.constData(), static_cast<size_t>(note.size()), 0) < 0
               && errno == EINTR) {
        }
    held_[key] = fd;
    return {};
}

}  // namespace live
