// Claims of monitored input folders and of output folders filed into: flock() on a lock file per
// folder in one folder of the computer, so that every run of the program sees every other's,
// whatever data root each uses.
#include "live/folder_claim.h"

#include "live/live_rules.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <set>
#include <unistd.h>
#include <utility>

namespace live {

namespace {

// The folder of every run's claims: world-writable with the sticky bit, as /var/tmp itself, so
// that the runs of every user meet there and none removes another's lock files.
constexpr char kClaimFolder[] = "/var/tmp/virelle-folder-claims";

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The process and folder a lock file's note names (a line each; 0 and "" when the note is not
// whole).
struct Note {
    qint64 pid = 0;
    QString key;
};

Note NoteOf(int fd)
{
    QByteArray text(PATH_MAX * 4 + 64, '\0');
    const ssize_t n = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
    Note note;
    if (n <= 0)
        return note;
    text.truncate(n);
    const qsizetype first = text.indexOf('\n');
    if (first <= 0 || !text.endsWith('\n'))
        return note;
    bool ok = false;
    const qint64 pid = text.left(first).toLongLong(&ok);
    if (!ok || pid <= 0)
        return note;
    note.pid = pid;
    note.key = QString::fromUtf8(text.mid(first + 1, text.size() - first - 2));
    return note;
}

// Who holds a lock that was refused, in words: " (process N)", " of this program", or "".
QString Holder(int fd, const QString& key)
{
    const Note note = NoteOf(fd);
    // A process that has ended holds nothing (a shared claim's note names its last claimant).
    if (note.pid <= 0 || note.key != key
        || (::kill(static_cast<pid_t>(note.pid), 0) != 0 && errno == ESRCH))
        return QString();
    if (note.pid == static_cast<qint64>(::getpid()))
        return QStringLiteral(" of this program");
    return QStringLiteral(" (process %1)").arg(note.pid);
}

int LockNow(int fd, int mode)
{
    int locked;
    do {
        locked = ::flock(fd, mode | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

// Whether the descriptor is still the file at `path` (a lock file whose claim ended is removed
// by whoever finds it free; a lock taken on a removed file claims nothing).
bool StillThere(int fd, const QString& path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(Native(path).constData(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the lock file `path` of the descriptor `fd` when nobody else holds a lock of it (its
// claim ended: a window released it, or its program was killed). The descriptor's own lock ends
// with it; the caller closes it.
void RemoveWhenFree(int fd, const QString& path)
{
    if (LockNow(fd, LOCK_EX) == 0 && StillThere(fd, path))
        ::unlink(Native(path).constData());
}

void Pause()
{
    const struct timespec wait = {0, 20 * 1000 * 1000};
    ::nanosleep(&wait, nullptr);
}

// Writes who holds a lock into its file, for a window refused meanwhile. The lock claims the
// folder, not the note: a note that could not be written whole names nobody.
void NoteHolder(int fd, const QString& key)
{
    const QByteArray note = QByteArray::number(static_cast<qint64>(::getpid())) + '\n'
                            + key.toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        while (::pwrite(fd, note.constData(), static_cast<size_t>(note.size()), 0) < 0
               && errno == EINTR) {
        }
}

// Whether `key` is the folder `folder` or lies inside it (both real places).
bool Within(const QString& key, const QString& folder)
{
    if (key == folder)
        return true;
    return key.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

QString ParentOf(const QString& key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : key.left(slash);
}

}  // namespace

FolderClaims::~FolderClaims()
{
    Release();
}

FolderClaims::FolderClaims(FolderClaims&& other) noexcept
    : held_(std::exchange(other.held_, {})), outputs_(std::exchange(other.outputs_, {})),
      quotas_(std::exchange(other.quotas_, {}))
{
}

FolderClaims& FolderClaims::operator=(FolderClaims&& other) noexcept
{
    if (this != &other) {
        Release();
        held_ = std::exchange(other.held_, {});
        outputs_ = std::exchange(other.outputs_, {});
        quotas_ = std::exchange(other.quotas_, {});
    }
    return *this;
}

namespace {

// "<parent key>\n<animal>": the folders of the size policy that channels of the animal open in
// the folder.
QString QuotaKey(const QString& parent_key, const QString& animal)
{
    return parent_key + QLatin1Char('\n') + animal;
}

// Ends the claims of `held` whose key `keep` does not keep; `lock_file` names a key's lock file.
// Closing the descriptor ends its lock; a lock file nobody else holds goes with it.
void EndClaims(std::map<QString, int>& held, const std::function<bool(const QString&)>& keep,
               QString (*lock_file)(const QString&))
{
    for (auto it = held.begin(); it != held.end();) {
        if (keep(it->first)) {
            ++it;
            continue;
        }
        RemoveWhenFree(it->second, lock_file(it->first));
        ::close(it->second);
        it = held.erase(it);
    }
}

QString QuotaLockFileOf(const QString& quota_key);

}  // namespace

void FolderClaims::Release()
{
    const auto none = [](const QString&) { return false; };
    EndClaims(held_, none, &FolderClaims::LockFile);
    EndClaims(outputs_, none, &FolderClaims::OutputLockFile);
    EndClaims(quotas_, none, &QuotaLockFileOf);
}

QString FolderClaims::FolderKey(const QString& folder)
{
    // The path is walked as the system walks it: each step that exists with its links resolved,
    // so a ".." after a link leaves the folder the link points to, not the link's own folder
    // ("<link>/../in2x" is the "in2x" beside the link's target). Steps past the first one that
    // does not exist are taken as written.
    QString path = platform::mapPath(folder);
    if (!path.startsWith(QLatin1Char('/')))
        path = QDir::currentPath() + QLatin1Char('/') + path;
    QString resolved = QStringLiteral("/");
    bool exists = true;
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            // The folder reached so far holds no link: its parent is the real one.
            resolved = ParentOf(resolved);
            continue;
        }
        const QString next =
            resolved + (resolved.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + step;
        if (exists) {
            char real[PATH_MAX];
            if (::realpath(Native(next).constData(), real)) {
                resolved = QFile::decodeName(real);
                continue;
            }
            exists = false;
        }
        resolved = next;
    }
    return resolved;
}

QString FolderClaims::LockFolder()
{
    return platform::brxHome() + QStringLiteral("/monitored");
}

QString FolderClaims::ClaimFolder()
{
    return QString::fromLatin1(kClaimFolder);
}

namespace {

QString LockFileNamed(const char* kind, const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return FolderClaims::ClaimFolder() + QLatin1Char('/') + QLatin1String(kind)
           + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

}  // namespace

QString FolderClaims::LockFile(const QString& key)
{
    return LockFileNamed("input_", key);
}

QString FolderClaims::OutputLockFile(const QString& key)
{
    return LockFileNamed("output_", key);
}

QString FolderClaims::QuotaLockFile(const QString& parent_key, const QString& animal)
{
    return LockFileNamed("quota_", QuotaKey(parent_key, animal));
}

namespace {

QString QuotaLockFileOf(const QString& quota_key)
{
    const qsizetype split = quota_key.lastIndexOf(QLatin1Char('\n'));
    return FolderClaims::QuotaLockFile(quota_key.left(split), quota_key.mid(split + 1));
}

// The animal whose channels open a folder of this name under the size policy
// ("<animal>_<month>_<day>_<hour>_<minute>"), or "" when no channel's folder is so named.
QString QuotaAnimal(const QString& name)
{
    static const QRegularExpression stamp(QStringLiteral("^(.+)_\\d+_\\d+_\\d+_\\d+$"));
    const QRegularExpressionMatch m = stamp.match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

int FolderClaims::OpenLocked(const QString& lock, int mode, const QString& shown,
                             const QString& what, QString* why, QString* holder)
{
    const QString refused = QStringLiteral("the %1 %2 cannot be claimed for this window (%3: %4)");
    const QByteArray dir = Native(ClaimFolder());
    struct stat info {};
    if (::lstat(dir.constData(), &info) != 0) {
        // Made for every user: a process's mask would narrow the mode mkdir was given.
        if (::mkdir(dir.constData(), 01777) == 0)
            ::chmod(dir.constData(), 01777);
        else if (errno != EEXIST) {
            *why = refused.arg(what, shown, ClaimFolder(), SystemError(errno));
            return -1;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        // A link or a file in its place is not followed.
        *why = refused.arg(what, shown, ClaimFolder(), QStringLiteral("it is not a folder"));
        return -1;
    }
    for (int attempt = 0;; ++attempt) {
        // An existing lock file is opened without O_CREAT: where the system protects files in
        // sticky folders (fs.protected_regular), O_CREAT on another user's file is refused even
        // though its mode lets everyone write it. Only a missing one is made, exclusively.
        int fd = ::open(Native(lock).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(Native(lock).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666);
            if (fd < 0 && errno == EEXIST && attempt < 50) {
                Pause();
                continue;
            }
        }
        if (fd < 0) {
            *why = refused.arg(what, shown, lock, SystemError(errno));
            return -1;
        }
        // Every user's runs write the notes of the folders they claim.
        ::fchmod(fd, 0666);
        const int error = LockNow(fd, mode);
        if (error == 0 && StillThere(fd, lock))
            return fd;
        if ((error == 0 && attempt < 50) || (error == EWOULDBLOCK && attempt < 3)) {
            // The file was removed as its claim ended, or another run looks at it this moment.
            ::close(fd);
            Pause();
            continue;
        }
        if (error == EWOULDBLOCK)
            *holder = Holder(fd, NoteOf(fd).key);
        else if (error == 0)
            *why = refused.arg(what, shown, lock, QStringLiteral("it is removed at every try"));
        else
            *why = refused.arg(what, shown, lock, SystemError(error));
        ::close(fd);
        return -1;
    }
}

bool FolderClaims::HeldAgainst(const QString& lock_file, const QString& key, int mode,
                               QString* who)
{
    // A lock file that is not there is held by nobody; one that cannot be opened is not taken
    // as held (the claim of the folder itself says what is wrong with the lock files).
    const int fd = ::open(Native(lock_file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = LockNow(fd, mode) == EWOULDBLOCK;
    if (held)
        *who = Holder(fd, key);
    else if (mode == LOCK_EX)
        // Free: the claim of a run that ended (killed, too).
        RemoveWhenFree(fd, lock_file);
    ::close(fd);
    return held;
}

QString FolderClaims::FiledIntoByOtherRuns(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !platform::mapsToLocalPath(folder))
        return {};
    return FiledInto(FolderKey(folder), platform::mapPath(folder), true);
}

QString FolderClaims::FiledInto(const QString& key, const QString& shown, bool other_runs_only)
{
    const auto held = [other_runs_only](const QString& lock_file, const QString& lock_key,
                                        QString* by) {
        return HeldAgainst(lock_file, lock_key, LOCK_EX, by)
               && !(other_runs_only && *by == QLatin1String(" of this program"));
    };
    // Recordings a live window files into the folder, or into a folder it lies in (a day
    // folder), are not taken from it again.
    for (QString at = key;; at = ParentOf(at)) {
        if (QString by; held(OutputLockFile(at), at, &by)) {
            if (at == key)
                return QStringLiteral("the input folder %1 is the output folder of a live "
                                      "window%2 that files into it")
                    .arg(shown, by);
            return QStringLiteral("the input folder %1 lies inside the output folder %2 of a "
                                  "live window%3 that files into it")
                .arg(shown, at, by);
        }
        // A folder a channel opens beside its output folder under the size policy.
        if (const QString animal = QuotaAnimal(at.mid(at.lastIndexOf(QLatin1Char('/')) + 1));
            !animal.isEmpty() && at != QLatin1String("/")) {
            const QString parent = ParentOf(at);
            if (QString by; held(QuotaLockFile(parent, animal), QuotaKey(parent, animal), &by))
                return QStringLiteral("the input folder %1 is, or lies inside, a folder that a "
                                      "live window%2 opens in %3 for the animal %4 when its size "
                                      "limit is reached")
                    .arg(shown, by, parent, animal);
        }
        if (at == QLatin1String("/"))
            break;
    }
    return {};
}

QString FolderClaims::Claim(const QString& folder, bool* filed_into)
{
    if (filed_into)
        *filed_into = false;
    if (folder.trimmed().isEmpty() || !platform::mapsToLocalPath(folder))
        return {};
    const QString key = FolderKey(folder);
    if (held_.count(key))
        return {};
    const QString shown = platform::mapPath(folder);
    if (QString why = FiledInto(key, shown, false); !why.isEmpty()) {
        if (filed_into)
            *filed_into = true;
        return why;
    }
    QString why, holder;
    const int fd = OpenLocked(LockFile(key), LOCK_EX, shown, QStringLiteral("input folder"), &why,
                              &holder);
    if (fd < 0) {
        if (!why.isEmpty())
            return why;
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

QString FolderClaims::MonitoredWithin(const QString& key, QString* input, QString* by)
{
    return MonitoredWhere([&key](const QString& in) { return Within(in, key); }, input, by);
}

QString FolderClaims::MonitoredWhere(const std::function<bool(const QString&)>& inside,
                                     QString* input, QString* by)
{
    // The input claims of every run are looked over (a few files); one whose claim ended is
    // removed on the way.
    DIR* dir = ::opendir(Native(ClaimFolder()).constData());
    if (!dir)
        return QString();
    QString found;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(QLatin1String("input_")) || !name.endsWith(QLatin1String(".lock")))
            continue;
        const QString path = ClaimFolder() + QLatin1Char('/') + name;
        const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (LockNow(fd, LOCK_EX) == 0) {
            RemoveWhenFree(fd, path);
        } else if (const Note note = NoteOf(fd); !note.key.isEmpty() && inside(note.key)
                                                  && found.isEmpty()) {
            found = path;
            *input = note.key;
            *by = Holder(fd, note.key);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return found;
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
    // claim them; the claims find the windows of other runs (and any this program missed): no
    // window files into a folder another monitors, or into one that holds it.
    if (QString by; HeldAgainst(LockFile(key), key, LOCK_SH, &by))
        return QStringLiteral("the output folder %1 is the input folder of a live window%2 that "
                              "monitors it")
            .arg(shown, by);
    if (QString input, by; !MonitoredWithin(key, &input, &by).isEmpty())
        return QStringLiteral("the output folder %1 holds the input folder %2 of a live window%3 "
                              "that monitors it")
            .arg(shown, input, by);
    QString why, holder;
    const int fd = OpenLocked(OutputLockFile(key), LOCK_SH, shown, QStringLiteral("output folder"),
                              &why, &holder);
    if (fd < 0)
        return why.isEmpty() ? QStringLiteral("the output folder %1 cannot be claimed for this "
                                              "window now; try again")
                                   .arg(shown)
                             : why;
    // Several windows may hold it: the note names the last that claimed it.
    NoteHolder(fd, key);
    outputs_[key] = fd;
    return {};
}

QString FolderClaims::ClaimQuotaFolders(const QString& parent_key, const QString& animal,
                                       const QString& shown)
{
    const QString key = QuotaKey(parent_key, animal);
    if (quotas_.count(key))
        return {};
    if (QString input, by;
        !MonitoredWhere([&](const QString& in) { return IsQuotaFolderOf(parent_key, animal, in); },
                        &input, &by)
             .isEmpty())
        return QStringLiteral("the input folder %1 of a live window%2 that monitors it is a folder "
                              "this channel opens in %3 when its size limit is reached, or lies "
                              "inside one")
            .arg(input, by, shown);
    QString why, holder;
    const int fd = OpenLocked(QuotaLockFile(parent_key, animal), LOCK_SH, shown,
                              QStringLiteral("folder"), &why, &holder);
    if (fd < 0)
        return why.isEmpty() ? QStringLiteral("the folders this channel opens in %1 cannot be "
                                              "claimed for this window now; try again")
                                   .arg(shown)
                             : why;
    NoteHolder(fd, key);
    quotas_[key] = fd;
    return {};
}

std::vector<QString> FolderClaims::HoldOutputs(const std::vector<ChannelFolders>& channels)
{
    const auto usable = [](const QString& folder) {
        return !folder.trimmed().isEmpty() && platform::mapsToLocalPath(folder);
    };
    // What each channel files into or could file into: its output folder, and under the size
    // policy the folders it opens beside it (a channel with no animal opens none).
    struct Wanted {
        QString output, parent_key, parent_shown;
    };
    std::vector<Wanted> wanted(channels.size());
    std::set<QString> outputs, quotas;
    for (size_t i = 0; i < channels.size(); ++i) {
        const ChannelFolders& c = channels[i];
        if (!usable(c.output_folder))
            continue;
        wanted[i].output = c.output_folder;
        outputs.insert(FolderKey(c.output_folder));
        const QString parent = QuotaFolderParent(c.output_folder);
        if (c.daily || c.animal.isEmpty() || !usable(parent))
            continue;
        wanted[i].parent_key = FolderKey(parent);
        wanted[i].parent_shown = platform::mapPath(parent);
        quotas.insert(QuotaKey(wanted[i].parent_key, c.animal));
    }
    // The folders no channel has any longer are free first.
    EndClaims(outputs_, [&outputs](const QString& k) { return outputs.count(k) > 0; },
              &FolderClaims::OutputLockFile);
    EndClaims(quotas_, [&quotas](const QString& k) { return quotas.count(k) > 0; },
              &QuotaLockFileOf);
    std::vector<QString> why(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        if (wanted[i].output.isEmpty())
            continue;
        why[i] = ClaimOutput(wanted[i].output);
        if (why[i].isEmpty() && !wanted[i].parent_key.isEmpty())
            why[i] = ClaimQuotaFolders(wanted[i].parent_key, channels[i].animal,
                                       wanted[i].parent_shown);
    }
    return why;
}

}  // namespace live
