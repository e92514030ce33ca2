/*
 * Bounds a whole statement's time with one background thread per watch. arm sets a deadline and
 * starts that thread on first use; run sleeps on the condition variable until the deadline or a
 * change, then shuts the socket down if the watch is still armed. Every field is shared with that
 * thread under the one mutex. Watched ties arm and disarm to a scope, and disarm reports whether
 * the shutdown happened.
 */
#include "platform/db_watch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform::db {

namespace {

// Added to every Watched timeout, so the client library's own timeout ends a single wait first.
constexpr std::chrono::milliseconds kWatchMargin{1000};

}  // namespace

Connection::Watch::~Watch()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (socket_ >= 0)
        ::close(socket_);
}

void Connection::Watch::take(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ >= 0)
        ::close(socket_);
    // A duplicate with close-on-exec: it stays open for shutdown whatever the library does with
    // its own descriptor, and child processes do not inherit it. Taking a socket also drops any
    // armed deadline.
    socket_ = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    armed_ = false;
}

void Connection::Watch::cut()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

void Connection::Watch::arm(std::chrono::milliseconds time)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (socket_ < 0)
            return;
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        deadline_ = std::chrono::steady_clock::now() + time;
        armed_ = true;
        fired_ = false;
    }
    wake_.notify_all();
}

bool Connection::Watch::disarm()
{
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    return std::exchange(fired_, false);
}

void Connection::Watch::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        wake_.wait_until(lock, deadline_);
        // The wait also ends when arm moves the deadline, or on a spurious wakeup, so the deadline
        // is checked again before the socket is shut down.
        if (!quit_ && armed_ && std::chrono::steady_clock::now() >= deadline_) {
            if (socket_ >= 0)
                ::shutdown(socket_, SHUT_RDWR);
            fired_ = true;
            armed_ = false;
        }
    }
}

Connection::Watched::Watched(Watch* watch, int timeoutSeconds)
    : watch_(timeoutSeconds > 0 ? watch : nullptr)
{
    if (watch_)
        watch_->arm(std::chrono::seconds(timeoutSeconds) + kWatchMargin);
}

bool Connection::Watched::end()
{
    if (watch_) {
        // Once fired, the result stays true for later calls of end.
        fired_ = watch_->disarm() || fired_;
        watch_ = nullptr;
    }
    return fired_;
}

}  // namespace platform::db
