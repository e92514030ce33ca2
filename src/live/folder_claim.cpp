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

FolderClaims::FolderClaims(FolderClaims&& other) noexcept
    : held_(std::exchange(other.held_, {})), outputs_(std::exchange(other.outputs_, {}))
{
}

FolderClaims& FolderClaims::operator=(FolderClaims&& other) noexcept
{
    if (this != &other) {
        Release();
        held_ = std::exchange(other.held_, {});
        outputs_ = std::exchange(other.outputs_, {});
    }
    return *this;
}

void FolderClaims::Release()
{
    // Closing the descriptor ends its lock.
    for (const auto& [key, fd] : held_)
        ::close(fd);
    held_.clear();
    for (const auto& [key, fd] : outputs_)
        ::close(fd);
    outputs_.clear();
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

namespace {

QString LockFileNamed(const char* kind, const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return FolderClaims::LockFolder() + QLatin1Char('/') + QLatin1String(kind)
           + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

int LockNow(int fd, int mode)
{
    int locked;
    do {
        locked = ::flock(fd, mode | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

// Who holds a lock that was refused, in words: " (process N)", " of this program", or "".
QString Holder(int fd, const QString& key)
{
    const qint64 holder = HolderOf(fd, key);
    if (holder == static_cast<qint64>(::getpid()))
        return QStringLiteral(" of this program");
    return holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString();
}

// Writes who holds a lock into its file, for a window refused meanwhile. The lock claims the
// folder, not the note: a note that could not be written whole names nobody (HolderOf reads
// whole notes only).
void NoteHolder(int fd, const QString& key)
{
    const QByteArray note = QByteArray::number(static_cast<qint64>(::getpid())) + '\n'
                            + key.toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        while (::pwrite(fd, note.constData(), static_cast<size_t>(note.size()), 0) < 0
               && errno == EINTR) {
        }
}

}  // namespace

QString FolderClaims::LockFile(const QString& key)
{
    return LockFileNamed("folder_", key);
}

QString FolderClaims::OutputLockFile(const QString& key)
{
    return LockFileNamed("output_", key);
}

int FolderClaims::OpenLock(const QString& lock, const QString& shown, const QString& what,
                           QString* why)
{
    const QString refused = QStringLiteral("the %1 %2 cannot be claimed for this window (%3: %4)");
    // The lock files' folder, the owner's only like the data root.
    if (platform::ensureDataRoot() && !QFileInfo(LockFolder()).isDir()
        && ::mkdir(QFile::encodeName(LockFolder()).constData(), 0700) != 0 && errno != EEXIST) {
        *why = refused.arg(what, shown, LockFolder(), SystemError(errno));
        return -1;
    }
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        *why = refused.arg(what, shown, lock, SystemError(errno));
    return fd;
}

bool FolderClaims::HeldAgainst(const QString& lock_file, const QString& key, int mode,
                               QString* who)
{
    // A lock file that is not there is held by nobody; one that cannot be opened is not taken
    // as held (the claim of the folder itself says what is wrong with the lock files).
    const int fd = ::open(QFile::encodeName(lock_file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = LockNow(fd, mode) == EWOULDBLOCK;
    if (held)
        *who = Holder(fd, key);
    ::close(fd);
    return held;
}

QString FolderClaims::Claim(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !platform::mapsToLocalPath(folder))
        return {};
    const QString key = FolderKey(folder);
    if (held_.count(key))
        return {};
    const QString shown = platform::mapPath(folder);
    // Recordings a live window files into the folder are not taken from it again.
    if (QString by; HeldAgainst(OutputLockFile(key), key, LOCK_EX, &by))
        return QStringLiteral("the input folder %1 is the output folder of a live window%2 that "
                              "files into it")
            .arg(shown, by);
    QString why;
    const int fd = OpenLock(LockFile(key), shown, QStringLiteral("input folder"), &why);
    if (fd < 0)
        return why;
    if (const int error = LockNow(fd, LOCK_EX); error != 0) {
        const QString holder = error == EWOULDBLOCK ? Holder(fd, key) : QString();
        ::close(fd);
        if (error != EWOULDBLOCK)
            return QStringLiteral("the input folder %1 cannot be claimed for this window (%2: %3)")
                .arg(shown, LockFile(key), SystemError(error));
        if (holder == QStringLiteral(" of this program"))
            return QStringLiteral("the input folder %1 is monitored by another live window of "
                                  "this program")
                .arg(shown);
        return QStringLiteral("the input folder %1 is monitored by another live window%2")
            .arg(shown, holder);
    }
    NoteHolder(fd, key);
    held_[key] = fd;
    return {};
}

QString FolderClaims::ClaimOutput(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !platform::mapsToLocalPath(folder))
        return {};
    const QString key = FolderKey(folder);
    if (outputs_.count(key))
        return {};
    const QString shown = platform::mapPath(folder);
    // The windows name the channels of this program whose folders make such a pair before they
    // claim them; the lock finds the windows of other programs (and any this program missed).
    if (QString by; HeldAgainst(LockFile(key), key, LOCK_SH, &by))
        return QStringLiteral("the output folder %1 is the input folder of a live window%2 that "
                              "monitors it")
            .arg(shown, by);
    QString why;
    const int fd = OpenLock(OutputLockFile(key), shown, QStringLiteral("output folder"), &why);
    if (fd < 0)
        return why;
    if (const int error = LockNow(fd, LOCK_SH); error != 0) {
        ::close(fd);
        return QStringLiteral("the output folder %1 cannot be claimed for this window (%2: %3)")
            .arg(shown, OutputLockFile(key), SystemError(error));
    }
    outputs_[key] = fd;
    return {};
}

}  // namespace live
