#pragma once
// The watch of a connection's statements (private to the data-access layer).
//
// The client library's read and write timeouts end one wait for the server each, and one
// statement can wait more than once: a LOAD DATA LOCAL whose server stops while the rows are
// sent waits for the write, then once more for the answer to the rows it could not send. The
// watch bounds the statement as a whole: once its time is up, it shuts the connection's socket
// down, so that every wait on it ends at once and nothing written to it waits either (the
// client's goodbye when the connection is closed). It holds a descriptor of its own of the
// socket, so the socket it shuts down is always the connection's, even when the library has
// closed its own descriptor meanwhile. One thread per connection, started by its first
// statement with a timeout.
#include "platform/db.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::db {

struct Connection::Watch {
    ~Watch();

    // Watches the socket of a connection just made (fd < 0: none).
    void take(int fd);
    void drop() { take(-1); }
    // Ends at once every wait on the socket.
    void cut();
    // Shuts the socket down when `time` has passed before disarm.
    void arm(std::chrono::milliseconds time);
    // Ends the watch of a statement; true when its time ran out and the socket was shut down.
    bool disarm();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    int socket_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool fired_ = false;
    bool quit_ = false;
};

// Watches what runs while it lives: at most the timeout and a second (the client library's own
// timeout ends a single wait first, with its own error). A timeout of 0 watches nothing.
class Connection::Watched {
public:
    Watched(Watch* watch, int timeoutSeconds);
    ~Watched() { end(); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    // Ends the watch; true when the time ran out.
    bool end();

private:
    Watch* watch_;
    bool fired_ = false;
};

}  // namespace platform::db
