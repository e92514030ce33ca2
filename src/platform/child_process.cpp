#include "platform/child_process.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace platform {

namespace {

// The highest descriptor number looked at without close_range when the process may open any
// number of files.
constexpr rlim_t kMostDescriptors = 1 << 20;

}  // namespace

void MarkDescriptorsCloseOnExec(bool use_close_range) noexcept
{
#ifdef SYS_close_range
    if (use_close_range && ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#else
    (void)use_close_range;
#endif
    // A kernel without close_range (before Linux 5.11): every number the process may use.
    rlimit limit{};
    rlim_t top = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        top = limit.rlim_cur == RLIM_INFINITY ? kMostDescriptors
                                              : std::min(limit.rlim_cur, kMostDescriptors);
    for (rlim_t fd = 3; fd < top; ++fd) {
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

ChildProcess::ChildProcess(QObject* parent) : QProcess(parent)
{
    setChildProcessModifier([] { MarkDescriptorsCloseOnExec(); });
}

bool StartDetached(const QString& program, const QStringList& arguments)
{
    // Qt's own detached start runs no child modifier, so the program is started here: a child
    // that starts a session of its own and the program in a child of its own, then ends, so that
    // the program is nobody's child of ours. Everything the two use is made before the fork;
    // after it they only make system calls.
    if (program.isEmpty())
        return false;
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    const QByteArray file = QFile::encodeName(path);
    std::vector<QByteArray> texts{file};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    sigset_t nothing;
    sigemptyset(&nothing);

    // The program's start is told through a pipe that its exec closes: an end without a word
    // is a program that runs, an errno one that could not be run.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            MarkDescriptorsCloseOnExec();
            ::signal(SIGPIPE, SIG_DFL);
            ::sigprocmask(SIG_SETMASK, &nothing, nullptr);
            ::execve(file.constData(), argv.data(), environ);
        }
        if (child <= 0) {
            const int error = errno;
            if (::write(report[1], &error, sizeof error) < 0) {
                // Nobody to tell: the start fails all the same.
            }
        }
        ::_exit(child > 0 ? 0 : 127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return got == 0;
}

}  // namespace platform
