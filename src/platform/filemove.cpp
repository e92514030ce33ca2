#include "platform/filemove.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Renames without replacing: answers 0, or the error number.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails when the target exists.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int e = errno;
        ::unlink(to.constData());
        return e;
    }
    return 0;
}

bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20);
        const QByteArray y = fb.read(1 << 20);
        if (x.isEmpty() || x != y)
            return false;
    }
    return fb.atEnd();
}

}  // namespace

int removeStaleMoveCopies(const QString& folder)
{
    static const QRegularExpression ours(
        QStringLiteral("^\\..+\\.virelle-([0-9]+)\\.[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    int removed = 0;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : entries) {
        const auto m = ours.match(f.fileName());
        if (f.isSymLink() || !m.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > INT_MAX)
            continue;
        // A process of that number still running may be the one making the copy.
        if (QCoreApplication::applicationPid() == pid || ::kill(static_cast<pid_t>(pid), 0) == 0
            || errno != ESRCH)
            continue;
        if (QFile::remove(f.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString moveFileSafely(const QString& source, const QString& target)
{
    const QFileInfo src(source);
    if (!src.isFile())
        return QStringLiteral("%1 is not a file").arg(source);
    if (QFileInfo::exists(target))
        return QStringLiteral("%1 exists already").arg(target);
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    const int e = renameNoReplace(from, to);
    if (e == 0)
        return {};
    if (e == EEXIST)
        return QStringLiteral("%1 exists already").arg(target);
    if (e != EXDEV)
        return systemError(e);

    // Another file system: copy beside the target, compare, put in place, then remove.
    const QFileInfo dst(target);
    removeStaleMoveCopies(dst.absolutePath());
    QString temp;
    {
        QTemporaryFile copy(dst.absolutePath() + QStringLiteral("/.") + dst.fileName()
                            + QStringLiteral(".virelle-")
                            + QString::number(QCoreApplication::applicationPid())
                            + QStringLiteral(".XXXXXX"));
        copy.setAutoRemove(false);
        errno = 0;
        if (!copy.open())
            return fileFailure(copy, errno);
        temp = copy.fileName();
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            copy.remove();
            return in.errorString();
        }
        while (!in.atEnd()) {
            errno = 0;
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty()) {
                const QString why = fileFailure(in, errno);
                copy.remove();
                return why;
            }
            errno = 0;
            if (copy.write(block) != block.size()) {
                const QString why = fileFailure(copy, errno);
                copy.remove();
                return why;
            }
        }
        // The copy has the source's permission bits, as a rename would keep them (where the
        // target's file system holds such bits at all).
        struct stat st {};
        if (::stat(from.constData(), &st) == 0)
            (void)::fchmod(copy.handle(), st.st_mode & 07777);
        errno = 0;
        if (!copy.flush() || ::fsync(copy.handle()) != 0) {
            const QString why = fileFailure(copy, errno);
            copy.remove();
            return why;
        }
        copy.close();
    }
    {
        QFile stamped(temp);
        if (stamped.open(QIODevice::ReadWrite))
            stamped.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
    }
    if (!sameContent(source, temp)) {
        QFile::remove(temp);
        return QStringLiteral("the copy in %1 differs from the file").arg(dst.absolutePath());
    }
    const int placed = renameNoReplace(QFile::encodeName(temp), to);
    if (placed != 0) {
        QFile::remove(temp);
        return placed == EEXIST ? QStringLiteral("%1 exists already").arg(target)
                                : systemError(placed);
    }
    if (!QFile::remove(source)) {
        // The source cannot go: the copy goes instead, so the file is not doubled.
        QFile::remove(target);
        return QStringLiteral("%1 cannot be removed").arg(source);
    }
    return {};
}

QString moveRawNameSafely(const QByteArray& source, const QByteArray& target, bool* exists)
{
    if (exists)
        *exists = false;
    const int e = renameNoReplace(source, target);
    if (e == 0)
        return {};
    if (e == EEXIST && exists)
        *exists = true;
    if (e != EXDEV)
        return systemError(e);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemError(errno);
    struct stat st {};
    const bool stated = ::fstat(in, &st) == 0;
    const mode_t mode = stated ? (st.st_mode & 07777) : 0600;
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const int why = errno;
        ::close(in);
        if (why == EEXIST && exists)
            *exists = true;
        return systemError(why);
    }
    int failure = 0;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, block + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                failure = w < 0 ? errno : ENOSPC;
                break;
            }
            done += w;
        }
        if (failure)
            break;
    }
    if (!failure && stated) {
        // The copy keeps the time of change, as a rename would.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out, times);
    }
    if (!failure && ::fsync(out) != 0)
        failure = errno;
    if (::close(out) != 0 && !failure)
        failure = errno;
    ::close(in);
    if (!failure && ::unlink(source.constData()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(target.constData());
        return systemError(failure);
    }
    return {};
}

QString fileFailure(const QFileDevice& file, int code)
{
    // Qt's own text where it has one; its default says nothing.
    const QString text = file.errorString();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    if (code != 0)
        return systemError(code);
    return text.isEmpty() ? QStringLiteral("the file could not be written") : text;
}

}  // namespace platform
