// Programs we start keep none of our descriptors but their standard ones, whichever way they are
// started, and a program that cannot be run is still told as such.
#include "platform/child_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An inheritable pipe and socket pair of the test's own, closed at the end.
struct Inheritable {
    int pipe_fds[2] = {-1, -1};
    int socket_fds[2] = {-1, -1};
    Inheritable()
    {
        EXPECT_EQ(::pipe(pipe_fds), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket_fds), 0);
    }
    ~Inheritable()
    {
        for (int fd : {pipe_fds[0], pipe_fds[1], socket_fds[0], socket_fds[1]})
            ::close(fd);
    }
    // How a descriptor's link names them: "pipe:[n]", "socket:[n]".
    QStringList Names() const
    {
        QStringList names;
        for (int fd : {pipe_fds[0], socket_fds[0], socket_fds[1]}) {
            struct stat st {};
            ::fstat(fd, &st);
            names << QStringLiteral("%1:[%2]")
                         .arg(S_ISSOCK(st.st_mode) ? "socket" : "pipe")
                         .arg(st.st_ino);
        }
        return names;
    }
};

// The link targets of the descriptors above standard error in an "ls -l /proc/<pid>/fd" listing.
QStringList Held(const QString& listing)
{
    QStringList held;
    static const QRegularExpression line(QStringLiteral(" (\\d+) -> (.*)$"));
    for (const QString& l : listing.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && m.captured(1).toInt() > 2)
            held << m.captured(2);
    }
    return held;
}

const QString kListFds = QStringLiteral("ls -l /proc/$$/fd");

}  // namespace

// Both ways of marking, with close_range and by the loop of kernels without it: every descriptor
// above standard error is marked, the standard ones are left as they were.
TEST(ChildDescriptors, EveryDescriptorAboveStandardErrorIsMarkedCloseOnExec)
{
    for (const bool use_close_range : {true, false}) {
        SCOPED_TRACE(use_close_range ? "close_range" : "loop");
        Inheritable ours;
        const int high = ::fcntl(ours.pipe_fds[1], F_DUPFD, 700);
        ASSERT_GE(high, 700);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::MarkDescriptorsCloseOnExec(use_close_range);
            int wrong = 0;
            for (int fd : {ours.pipe_fds[0], ours.pipe_fds[1], ours.socket_fds[0], high})
                wrong += (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0;
            for (int fd : {0, 1, 2})
                wrong += ::fcntl(fd, F_GETFD) >= 0 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
            ::_exit(wrong);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(high);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "descriptors not marked as they should be";
    }
}

// A child of a process object holds none of our pipes and sockets, its own standard output
// still reaches us, and a program that cannot be run fails to start (Qt's report of it, a
// pipe of its own, still works).
TEST(ChildDescriptors, AProcessObjectsChildHoldsNoneOfOurs)
{
    Inheritable ours;
    platform::ChildProcess lister;
    lister.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), kListFds});
    ASSERT_TRUE(lister.waitForFinished(30000));
    const QString listing = QString::fromLocal8Bit(lister.readAllStandardOutput());
    ASSERT_TRUE(listing.contains(QLatin1String(" 1 -> "))) << listing.toStdString();
    const QStringList held = Held(listing);
    for (const QString& name : ours.Names())
        EXPECT_FALSE(held.contains(name)) << name.toStdString();

    platform::ChildProcess missing;
    missing.start(QStringLiteral("/no/such/program"), {});
    EXPECT_FALSE(missing.waitForStarted(30000));
    EXPECT_EQ(missing.error(), QProcess::FailedToStart);
}

// A detached program holds none of our pipes and sockets; one that cannot be found or run is
// told as not started.
TEST(ChildDescriptors, ADetachedProgramHoldsNoneOfOurs)
{
    Inheritable ours;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString listing = dir.filePath(QStringLiteral("fds"));
    ASSERT_TRUE(platform::StartDetached(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), kListFds + QStringLiteral(" > '%1.part' && mv '%1.part' '%1'").arg(listing)}));
    for (int i = 0; i < 400 && !QFile::exists(listing); ++i)
        QThread::msleep(50);
    QFile f(listing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(f.readAll());
    ASSERT_TRUE(text.contains(QLatin1String(" 1 -> "))) << text.toStdString();
    const QStringList held = Held(text);
    for (const QString& name : ours.Names())
        EXPECT_FALSE(held.contains(name)) << name.toStdString();

    QFile plain(dir.filePath(QStringLiteral("not_a_program")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("just text\n");
    plain.close();
    ASSERT_TRUE(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    for (const QString& program :
         {QStringLiteral("/no/such/program"), QStringLiteral("no_such_program_anywhere"),
          plain.fileName(), dir.path(), QString()})
        EXPECT_FALSE(platform::StartDetached(program, {})) << program.toStdString();
}
