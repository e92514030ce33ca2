#pragma once
// While it lives, no file of the test's process grows past a few bytes: a write beyond them
// fails ("File too large"), as a write to a full disk fails, and only while the test wants it.
// Unlike a file system of the test's own it needs no right to mount.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit a write fails instead of ending the process.
        kept_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &kept_);
        rlimit limited = kept_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    // Files may grow again.
    void Lift()
    {
        if (set_)
            ::setrlimit(RLIMIT_FSIZE, &kept_);
        set_ = false;
        if (kept_signal_ != SIG_ERR)
            std::signal(SIGXFSZ, kept_signal_);
        kept_signal_ = SIG_ERR;
    }
    bool set() const { return set_; }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit kept_{};
    void (*kept_signal_)(int) = SIG_ERR;
    bool set_ = false;
};
