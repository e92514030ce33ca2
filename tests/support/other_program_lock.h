#pragma once
// Another program that holds a lock on the test's database from a thread of its own, on a
// connection of its own: it takes the lock when made, and lets it go when the test says so or,
// at the latest, after `deadline_ms` (so that a program that waits for the lock is not held for
// ever). A test tells the order of events: whether the lock was still held when the program's box
// had been shown, not how long anything took.
#include "platform/db.h"
#include "support/testdb.h"

#include <QSqlQuery>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class OtherProgramLock {
public:
    // `take`: the statements that take the lock (their rows are read to the end); `give_back`:
    // the one that lets it go.
    OtherProgramLock(const QString& database, QStringList take, QString give_back,
                     int deadline_ms = 30000)
    {
        thread_ = std::thread([this, database, take, give_back, deadline_ms] {
            platform::db::Connection other;
            try {
                other.open(testdb::user(), QString(), database, testdb::server());
                for (const QString& statement : take) {
                    QSqlQuery rows = other.run(statement);
                    while (rows.next()) {
                    }
                }
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex_);
                error_ = e.what();
            }
            {
                std::unique_lock<std::mutex> lock(mutex_);
                held_ = error_.empty();
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::milliseconds(deadline_ms),
                                  [this] { return release_asked_; });
            }
            try {
                other.exec(give_back);
            } catch (const std::exception&) {
            }
            released_ = true;
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return held_ || !error_.empty(); });
    }
    ~OtherProgramLock() { Release(); }
    OtherProgramLock(const OtherProgramLock&) = delete;
    OtherProgramLock& operator=(const OtherProgramLock&) = delete;

    // The lock was taken (else: why not).
    bool Taken() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // The other program has let the lock go (asked to, or at its deadline).
    bool Released() const { return released_; }
    // Lets the lock go and waits until it is gone.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_asked_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // Another program's transaction that holds settings row `num` (FOR UPDATE).
    static QStringList RowOfSettings(int num)
    {
        return {QStringLiteral("START TRANSACTION"),
                QStringLiteral("SELECT * FROM settings WHERE num=%1 FOR UPDATE").arg(num)};
    }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool release_asked_ = false;
    std::string error_;
    std::atomic<bool> released_{false};
};
