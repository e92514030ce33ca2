#pragma once
// A database server of a test's own, made by the program's own script in a fresh folder, that
// the test can stop dead and let go on (SIGSTOP, SIGCONT), as a frozen server would stand. It is
// stopped and its folder removed when the test is done. Needs VIRELLE_SOURCE_DIR (the test
// programs have it) for scripts/db.sh.
#include "platform/db.h"
#include "support/scoped_env.h"
#include "support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

class OwnServer {
public:
    OwnServer()
    {
        if (!dir_.isValid()) {
            problem_ = QStringLiteral("no folder for the server");
            return;
        }
        const QString out = script(QStringLiteral("start"));
        QFile pid(dir_.path() + "/mysql.pid");
        if (!problem_.isEmpty() || !pid.open(QIODevice::ReadOnly)) {
            problem_ = QStringLiteral("the server did not start: ") + problem_ + out;
            return;
        }
        pid_ = static_cast<pid_t>(pid.readAll().trimmed().toLongLong());
        if (pid_ <= 0)
            problem_ = QStringLiteral("the server wrote no process id");
    }
    ~OwnServer()
    {
        thaw();
        if (pid_ > 0)
            script(QStringLiteral("stop"));
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // Why the server is not there ("" when it is).
    QString problem() const { return problem_; }
    QString path() const { return dir_.path(); }
    platform::db::ServerParams server(int timeout) const
    {
        platform::db::ServerParams p;
        p.socket = dir_.path() + "/mysql.sock";
        p.timeout = timeout;
        return p;
    }
    // The server stops dead: it takes connections and statements and answers none. The stop
    // reaches the server's threads one by one: it returns once every one of them stands.
    void freeze()
    {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0)
            return;
        frozen_ = true;
        QElapsedTimer clock;
        clock.start();
        while (!allStopped() && clock.elapsed() < 5000)
            QThread::usleep(200);
    }
    void thaw()
    {
        if (frozen_ && ::kill(pid_, SIGCONT) == 0)
            frozen_ = false;
    }
    bool frozen() const { return frozen_; }

    // Waits (at most 30 s) until the server has let the session `id` go, its work ended.
    static void waitUntilGone(platform::db::Connection& admin, qint64 id)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000
               && admin.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                              "WHERE ID=%1")
                                   .arg(id))
                          .toInt()
                      > 0)
            QThread::msleep(20);
    }

private:
    bool allStopped() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid_);
        for (const QString& t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + '/' + t + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ...: the state follows the name's closing parenthesis.
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || close + 2 >= line.size() || line[close + 2] != 'T')
                return false;
        }
        return true;
    }

    QString script(const QString& command)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(VIRELLE_SOURCE_DIR "/scripts/db.sh"),
                                         command, dir_.path()});
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0)
            problem_ = QStringLiteral("scripts/db.sh %1 failed. ").arg(command);
        return QString::fromLocal8Bit(p.readAll());
    }

    QTemporaryDir dir_;
    QString problem_;
    pid_t pid_ = 0;
    bool frozen_ = false;
};

// A suite that runs against a server of its own, made once for the suite. A server that cannot be
// made fails each test, as the suite's shared server failing to start fails them all.
class OwnServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<OwnServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(server_->problem().isEmpty()) << server_->problem().toStdString();
    }

    static inline std::unique_ptr<OwnServer> server_;
};

// A test with a database of its own on the suite's own server, an admin connection to it and a
// data root of its own. The server goes on (if the test froze it) and the database is dropped
// when the test ends.
class OwnDatabaseTest : public OwnServerTest {
protected:
    void SetUp() override
    {
        OwnServerTest::SetUp();
        if (HasFatalFailure())
            return;
        home_ = std::make_unique<testdb::ScopedHome>();
        admin_.open(testdb::user(), "", "", server_->server(0));
        database_ = testdb::uniqueDatabaseName();
        admin_.exec("CREATE DATABASE " + platform::db::quoteIdentifier(database_));
        admin_.setDatabase(database_);
    }
    void TearDown() override
    {
        if (!server_ || !server_->problem().isEmpty())
            return;
        server_->thaw();
        if (admin_.isOpen())
            admin_.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(database_));
    }

    std::unique_ptr<testdb::ScopedHome> home_;
    platform::db::Connection admin_;
    QString database_;
};

// The fixture `Fixture` (one that makes its database, data root and windows on the test server)
// made on a server of the suite's own instead, which a test can stop dead, let go on or take out
// of reach; a statement the server does not answer is given up after `Timeout` seconds. The
// server goes on (if the test froze it) when the test ends.
template <class Fixture, int Timeout>
class OnServerOfItsOwn : public Fixture {
protected:
    static constexpr int kTimeout = Timeout;
    static void SetUpTestSuite() { server_ = std::make_unique<OwnServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(server_->problem().isEmpty()) << server_->problem().toStdString();
        socket_ = std::make_unique<ScopedEnv>("VIRELLE_DB_SOCKET",
                                              QFile::encodeName(server_->server(0).socket));
        timeout_ = std::make_unique<ScopedEnv>("VIRELLE_DB_TIMEOUT", QByteArray::number(kTimeout));
        Fixture::SetUp();
    }
    void TearDown() override
    {
        server_->thaw();
        Fixture::TearDown();
        timeout_.reset();
        socket_.reset();
    }

    static inline std::unique_ptr<OwnServer> server_;
    std::unique_ptr<ScopedEnv> socket_, timeout_;
};
