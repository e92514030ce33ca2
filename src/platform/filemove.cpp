#include "platform/filemove.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

// The longest name the folder takes, in bytes.
long nameLimit(const QByteArray& folder)
{
    const long limit = ::pathconf(folder.isEmpty() ? "." : folder.constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// The folder and the name of a path, as bytes.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}
QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The hidden name of the copy a move across file systems makes beside its target:
// ".<name>.virelle-<process id>.XXXXXX", the name cut short enough for the folder to take it.
QByteArray copyTemplate(const QByteArray& target)
{
    const QByteArray folder = folderOf(target);
    const QByteArray tail = ".virelle-" + QByteArray::number(QCoreApplication::applicationPid())
                            + ".XXXXXX";
    QByteArray name = nameOf(target);
    const qsizetype room = nameLimit(folder) - 1 - tail.size();
    if (name.size() > room) {
        // Cut where a character begins, so that a name of text stays text.
        qsizetype cut = std::max<qsizetype>(room, 1);
        while (cut > 1 && (static_cast<uchar>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return folder + "/." + name + tail;
}

// Whether two paths name one file (one inode of one device).
bool sameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether two files, named as the file system holds them, hold the same bytes.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    const int fa = ::open(a.constData(), O_RDONLY | O_CLOEXEC);
    if (fa < 0)
        return false;
    const int fb = ::open(b.constData(), O_RDONLY | O_CLOEXEC);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    struct stat sa {}, sb {};
    bool same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
    std::vector<char> x(1 << 20), y(1 << 20);
    // Reads up to n bytes, whatever the reads in between were cut to.
    auto readFull = [](int fd, char* into, size_t n) -> ssize_t {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, into + got, n - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += static_cast<size_t>(r);
        }
        return static_cast<ssize_t>(got);
    };
    while (same) {
        const ssize_t n = readFull(fa, x.data(), x.size());
        const ssize_t m = readFull(fb, y.data(), y.size());
        if (n < 0 || n != m || std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0)
            same = false;
        else if (n == 0)
            break;
    }
    ::close(fa);
    ::close(fb);
    return same;
}

bool sameContent(const QString& a, const QString& b)
{
    return sameBytes(QFile::encodeName(a), QFile::encodeName(b));
}

// Whether `target` is a file (no link) that holds the bytes of `source` without being `source`
// under another name: what a move cut short after placing its copy leaves.
bool copyPlacedAlready(const QByteArray& source, const QByteArray& target)
{
    struct stat st {};
    return ::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)
           && !sameFile(source, target) && sameBytes(source, target);
}

}  // namespace

namespace {

// The process id in a name of the form ".<name>.virelle-<process id>.XXXXXX", or 0.
qint64 copyOwner(const QByteArray& name)
{
    static const QByteArray mark = ".virelle-";
    const qsizetype at = name.lastIndexOf(mark);
    if (!name.startsWith('.') || at < 2 || name.size() - at < mark.size() + 8)
        return 0;
    const QByteArray rest = name.mid(at + mark.size());
    const qsizetype dot = rest.indexOf('.');
    if (dot < 1 || rest.size() - dot - 1 != 6)
        return 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const bool digit = c >= '0' && c <= '9';
        const bool alnum = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (i < dot ? !digit : i > dot && !alnum)
            return 0;
    }
    bool ok = false;
    const qint64 pid = rest.left(dot).toLongLong(&ok);
    return ok && pid > 0 && pid <= INT_MAX ? pid : 0;
}

// removeStaleMoveCopies on a folder named by its bytes (the copies of names that are no text
// too).
int sweepStaleCopies(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    std::vector<QByteArray> stale;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        const qint64 pid = copyOwner(name);
        if (pid == 0)
            continue;
        // A process of that number still running may be the one making the copy.
        if (QCoreApplication::applicationPid() == pid || ::kill(static_cast<pid_t>(pid), 0) == 0
            || errno != ESRCH)
            continue;
        stale.push_back(folder + '/' + name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray& path : stale) {
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)
            && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace

int removeStaleMoveCopies(const QString& folder)
{
    return sweepStaleCopies(QFile::encodeName(folder));
}

// Moves source to target as moveFileSafely does; without remove_source the source stays where
// it is and a copy of its bytes is put in place.
static QString placeFile(const QString& source, const QString& target, bool remove_source);

QString moveFileSafely(const QString& source, const QString& target)
{
    return placeFile(source, target, true);
}

static QString placeFile(const QString& source, const QString& target, bool remove_source)
{
    const QFileInfo src(source);
    if (src.isSymbolicLink()) {
        // A link is moved as the file it names, and goes with it: moved itself, a relative link
        // would point nowhere, and left behind it would. A file that lies outside the link's
        // own folder is not the program's to move or remove: its bytes are copied, and only the
        // link goes.
        const QString real = src.canonicalFilePath();
        if (real.isEmpty() || !QFileInfo(real).isFile())
            return QStringLiteral("%1 is a symbolic link to %2, which is no file")
                .arg(source, src.symLinkTarget());
        const bool beside =
            QFileInfo(real).absolutePath() == QFileInfo(src.absolutePath()).canonicalFilePath();
        const QString why = placeFile(real, target, remove_source && beside);
        if (why.isEmpty() && remove_source)
            QFile::remove(source);
        return why;
    }
    if (!src.isFile())
        return QStringLiteral("%1 is not a file").arg(source);
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (QFileInfo::exists(target)) {
        // The same recording there already (a move that was cut short after placing its copy):
        // the source goes, and the recording is left once.
        if (copyPlacedAlready(from, to)) {
            if (!remove_source || QFile::remove(source))
                return {};
            return QStringLiteral("%1 is in %2 already, but cannot be removed here")
                .arg(src.fileName(), QFileInfo(target).absolutePath());
        }
        return QStringLiteral("%1 exists already").arg(target);
    }
    if (remove_source) {
        const int e = renameNoReplace(from, to);
        if (e == 0)
            return {};
        if (e == EEXIST)
            return QStringLiteral("%1 exists already").arg(target);
        if (e != EXDEV)
            return systemError(e);
    }

    // Another file system: copy beside the target, compare, put in place, then remove.
    const QFileInfo dst(target);
    removeStaleMoveCopies(dst.absolutePath());
    QString temp;
    {
        QTemporaryFile copy(QFile::decodeName(copyTemplate(QFile::encodeName(
            dst.absolutePath() + QLatin1Char('/') + dst.fileName()))));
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
    if (remove_source && !QFile::remove(source)) {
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
    struct stat link {};
    if (::lstat(source.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link is moved as the file it names, and goes with it (see moveFileSafely).
        char* real = ::realpath(source.constData(), nullptr);
        struct stat st {};
        const bool file = real && ::stat(real, &st) == 0 && S_ISREG(st.st_mode);
        const QByteArray named = real ? QByteArray(real) : QByteArray();
        std::free(real);
        if (!file)
            return QStringLiteral("it is a symbolic link to no file");
        // A file outside the link's own folder is not the program's to move.
        char* folder = ::realpath(folderOf(source).constData(), nullptr);
        const bool beside = folder && folderOf(named) == QByteArray(folder);
        std::free(folder);
        if (!beside)
            return QStringLiteral("it is a symbolic link to a file outside its folder");
        const QString why = moveRawNameSafely(named, target, exists);
        if (why.isEmpty())
            ::unlink(source.constData());
        return why;
    }
    // The same recording there already (a move cut short after placing its copy): the source
    // goes, and the recording is left once.
    if (copyPlacedAlready(source, target)) {
        if (::unlink(source.constData()) == 0)
            return {};
        return systemError(errno);
    }
    const int e = renameNoReplace(source, target);
    if (e == 0)
        return {};
    if (e == EEXIST && exists)
        *exists = true;
    if (e != EXDEV)
        return systemError(e);

    // Another file system: a copy under a hidden name beside the target, flushed, put in place
    // and only then the source removed, so that no part of a copy ever bears the file's name.
    sweepStaleCopies(folderOf(target));
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemError(errno);
    struct stat st {};
    const bool stated = ::fstat(in, &st) == 0;
    QByteArray temp = copyTemplate(target);
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int why = errno;
        ::close(in);
        return systemError(why);
    }
    (void)::fchmod(out, stated ? (st.st_mode & 07777) : 0600);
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
    if (!failure) {
        failure = renameNoReplace(temp, target);
        if (failure == EEXIST && exists)
            *exists = true;
    }
    if (failure) {
        ::unlink(temp.constData());
        return systemError(failure);
    }
    if (::unlink(source.constData()) != 0) {
        // The source cannot go: the copy goes instead, so the file is not doubled.
        const int why = errno;
        ::unlink(target.constData());
        return systemError(why);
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

QString commitSaveFile(QSaveFile& file)
{
    errno = 0;
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        const QString why = fileFailure(file, errno);
        file.cancelWriting();
        return why;
    }
    errno = 0;
    if (!file.commit())
        return fileFailure(file, errno);
    return {};
}

}  // namespace platform
