// The memory the process can still take.
#include "platform/memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of "key:" in a file of such lines (/proc/meminfo, /proc/self/status), in kB, as
// bytes; -1 when it is not there.
int64_t kilobytesOf(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key + ':')) {
            bool ok = false;
            const int64_t kb = line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kb * 1024 : -1;
        }
    return -1;
}

// A number alone in a file ("max" or nothing: -1).
int64_t numberIn(const QString& path)
{
    bool ok = false;
    const int64_t v = readAll(path).trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

// The value of "key value" in a file of such lines (memory.stat); 0 when it is not there.
int64_t statOf(const QString& path, const QByteArray& key)
{
    for (const QByteArray& line : readAll(path).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2 && f[0] == key)
            return f[1].toLongLong();
    }
    return 0;
}

// What the process's control group lets it take still: its limit less what the group uses
// (the page cache that can be dropped not counted); -1 without a limit.
int64_t controlGroupRoom()
{
    int64_t least = -1;
    auto take = [&least](int64_t limit, int64_t usage, int64_t reclaimable) {
        // A limit near the largest number is no limit.
        if (limit <= 0 || usage < 0 || limit >= (int64_t{1} << 60))
            return;
        const int64_t room = std::max<int64_t>(0, limit - std::max<int64_t>(0, usage - reclaimable));
        least = least < 0 ? room : std::min(least, room);
    };
    for (const QByteArray& line : readAll(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        // "0::/path" (unified hierarchy) or "4:memory:/path".
        const QList<QByteArray> f = line.split(':');
        if (f.size() < 3)
            continue;
        const QString path = QString::fromLocal8Bit(f.mid(2).join(':'));
        if (f[0] == "0" && f[1].isEmpty()) {
            for (const QString& root : {QStringLiteral("/sys/fs/cgroup"),
                                        QStringLiteral("/sys/fs/cgroup/unified")}) {
                const QString dir = root + path;
                take(numberIn(dir + "/memory.max"), numberIn(dir + "/memory.current"),
                     statOf(dir + "/memory.stat", "inactive_file"));
            }
        } else if (f[1].split(',').contains("memory")) {
            const QString dir = QStringLiteral("/sys/fs/cgroup/memory") + path;
            take(numberIn(dir + "/memory.limit_in_bytes"), numberIn(dir + "/memory.usage_in_bytes"),
                 statOf(dir + "/memory.stat", "total_inactive_file"));
        }
    }
    return least;
}

}  // namespace

FreeMemory freeMemory()
{
    FreeMemory m;
    auto take = [&m](int64_t bytes, const QString& source) {
        if (bytes < 0)
            return;
        if (m.bytes < 0 || bytes < m.bytes) {
            m.bytes = bytes;
            m.source = source;
        }
    };
    take(kilobytesOf(readAll(QStringLiteral("/proc/meminfo")), "MemAvailable"),
         QStringLiteral("the free memory of the machine"));
    take(controlGroupRoom(), QStringLiteral("the memory limit of the program's control group"));
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const int64_t used = kilobytesOf(readAll(QStringLiteral("/proc/self/status")), "VmSize");
        const int64_t limit = static_cast<int64_t>(
            std::min<rlim_t>(as.rlim_cur, static_cast<rlim_t>(std::numeric_limits<int64_t>::max())));
        take(std::max<int64_t>(0, limit - std::max<int64_t>(0, used)),
             QStringLiteral("the address-space limit of the program"));
    }
    bool ok = false;
    const int64_t mb = qEnvironmentVariable("VIRELLE_MEMORY_LIMIT").trimmed().toLongLong(&ok);
    if (ok && mb >= 0)
        take(mb * 1000 * 1000, QStringLiteral("VIRELLE_MEMORY_LIMIT"));
    return m;
}

QString memoryText(int64_t bytes)
{
    const double b = static_cast<double>(std::max<int64_t>(bytes, 0));
    if (b >= 1e9)
        return QString::number(b / 1e9, 'f', 1) + QStringLiteral(" GB");
    return QString::number(static_cast<int64_t>(b / 1e6 + 0.5)) + QStringLiteral(" MB");
}

}  // namespace platform
