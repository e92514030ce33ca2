// A server that stops answering (stopped dead with SIGSTOP, as a frozen machine or process
// stands): a statement is given up within its timeout and a small margin, however many times
// the client waits for the server in it, and what the connection then does needs no server.
// The handler that found it stopped does not wait for it again; every other handler (a press,
// a tick of a timer, an idle step), also one run while that handler's box waits, asks again.
#include "platform/db.h"
#include "platform/ui/idle.h"
#include "support/left_click.h"
#include "support/own_server.h"
#include "support/testdb.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

using namespace platform::db;

namespace {

constexpr int kTimeout = 3;          // seconds
constexpr qint64 kMarginMs = 2000;   // what a given-up statement may take beyond it

class FrozenServer : public OwnServerTest {
protected:
    void SetUp() override
    {
        OwnServerTest::SetUp();
        if (HasFatalFailure())
            return;
        admin_.open(testdb::user(), "", "", server_->server(0));
        admin_.exec("CREATE DATABASE IF NOT EXISTS frozen");
        admin_.exec("USE frozen");
        admin_.exec("DROP TABLE IF EXISTS t");
        admin_.exec("CREATE TABLE t (a int, b varchar(200))");
        program_.open(testdb::user(), "", "frozen", server_->server(kTimeout));
    }
    void TearDown() override
    {
        if (server_)
            server_->thaw();
    }
    qint64 rows() { return admin_.scalar("SELECT COUNT(*) FROM t").toLongLong(); }

    Connection admin_;
    Connection program_;
};

// Feeds a named pipe that a LOAD DATA LOCAL reads as its file: once the client has opened it
// (the server has asked for the rows), the first rows go through, then the server is stopped
// while the rest are on their way. Ends when the reader lets go of the pipe.
class RowFeeder {
public:
    RowFeeder(const QString& path, OwnServer& server) : path_(path), server_(server)
    {
        ::mkfifo(QFile::encodeName(path_).constData(), 0600);
        thread_ = std::thread([this] { feed(); });
    }
    ~RowFeeder() { thread_.join(); }
    bool froze() const { return froze_; }

private:
    void feed()
    {
        // A write to a pipe nobody reads any more fails instead of ending the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int fd = -1;
        QElapsedTimer clock;
        clock.start();
        while (fd < 0 && clock.elapsed() < 30000) {
            fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                ::usleep(5000);
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const QByteArray line = "1\t" + QByteArray(150, 'r') + '\n';
        QByteArray block;
        for (int i = 0; i < 1024; ++i)
            block += line;
        for (int sent = 0; sent < 400; ++sent) {  // 60 MB at most
            if (sent == 2) {
                server_.freeze();
                froze_ = true;
            }
            if (::write(fd, block.constData(), static_cast<size_t>(block.size())) < 0)
                break;
        }
        ::close(fd);
    }

    QString path_;
    OwnServer& server_;
    bool froze_ = false;
    std::thread thread_;
};

TEST_F(FrozenServer, AStatementIsGivenUpInItsTimeAndNothingAfterItWaitsForTheServer)
{
    const struct {
        const char* name;
        const char* statement;
        bool freezeFirst;   // stopped before the statement; otherwise while its rows are sent
        const char* said;   // in the message
    } cases[] = {
        {"a write in a transaction", "INSERT INTO t VALUES (2, 'w')", true,
         "The transaction was rolled back, so nothing of it was stored."},
        {"the rows of a LOAD DATA LOCAL, stopped while they are sent", nullptr, false,
         "The transaction was rolled back, so nothing of it was stored."},
        {"a commit", "COMMIT", true, "The transaction may or may not have been stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        admin_.exec("DELETE FROM t");
        if (!program_.isOpen())
            program_.open(testdb::user(), "", "frozen", server_->server(kTimeout));
        program_.exec("START TRANSACTION");
        program_.exec("INSERT INTO t VALUES (1, 'first')");
        const qint64 session = program_.scalar("SELECT CONNECTION_ID()").toLongLong();
        const QString fifo = server_->path() + "/rows.fifo";
        QFile::remove(fifo);
        std::unique_ptr<RowFeeder> feeder;
        QString statement = QString::fromLatin1(c.statement);
        if (c.freezeFirst) {
            server_->freeze();
        } else {
            feeder = std::make_unique<RowFeeder>(fifo, *server_);
            statement = "LOAD DATA LOCAL INFILE " + quoteText(fifo) + " INTO TABLE t";
        }

        QElapsedTimer clock;
        clock.start();
        try {
            program_.exec(statement);
            ADD_FAILURE() << "the statement went through";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains("did not answer within 3 seconds"))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.said)))
                << e.message().toStdString();
        }
        EXPECT_LE(clock.elapsed(), kTimeout * 1000 + kMarginMs);
        feeder.reset();
        EXPECT_TRUE(server_->frozen());
        EXPECT_TRUE(program_.givenUp());
        EXPECT_FALSE(program_.isOpen());
        // The transaction is ended without the server.
        clock.restart();
        program_.exec("ROLLBACK");
        EXPECT_LE(clock.elapsed(), 100);

        // Once the server goes on, it ends the session the program gave up: what the
        // transaction wrote is gone, but for a COMMIT it had received (it was stopped with the
        // COMMIT on its way) and carried out.
        server_->thaw();
        OwnServer::waitUntilGone(admin_, session);
        const bool committed = QString::fromLatin1(c.statement) == QLatin1String("COMMIT");
        EXPECT_EQ(rows(), committed ? 1 : 0);
        // The next statement connects again.
        EXPECT_EQ(program_.scalar("SELECT COUNT(*) FROM t").toInt(), committed ? 1 : 0);
        EXPECT_FALSE(program_.givenUp());
    }
}

// What one statement of a handler met.
struct Asked {
    int attempts = 0;     // connections to the server attempted
    bool failed = false;
    bool told = false;    // its failure is to be told in a box of its own
    qint64 ms = 0;
};

Asked Ask(Connection& c)
{
    Asked a;
    const int before = c.connectAttempts();
    QElapsedTimer clock;
    clock.start();
    try {
        c.scalar("SELECT COUNT(*) FROM t");
    } catch (const DbError& e) {
        a.failed = true;
        a.told = e.tellOnce();
    }
    a.ms = clock.elapsed();
    a.attempts = c.connectAttempts() - before;
    return a;
}

// What waits under a box: a loop of its own, in which something else runs a statement, dispatched
// by the loop as the user's press, a timer's tick or an idle step reaches the program.
enum class Under { Press, Tick, IdleStep };

Asked AskUnderABox(Connection& c, Under how)
{
    QEventLoop box;
    Asked asked;
    auto run = [&] {
        asked = Ask(c);
        box.quit();
    };
    QPushButton button;
    button.resize(80, 24);
    QTimer tick;
    QObject idleOwner;
    switch (how) {
    case Under::Press: {
        QObject::connect(&button, &QPushButton::clicked, run);
        const QPointF at(40, 12);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                &button, new QMouseEvent(type, at, button.mapToGlobal(at), Qt::LeftButton,
                                         type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                          : Qt::NoButton,
                                         Qt::NoModifier));
        break;
    }
    case Under::Tick:
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, run);
        tick.start(10);
        break;
    case Under::IdleStep:
        ui::IdleDispatcher::instance().add(&idleOwner, [&, ran = false](bool& done) mutable {
            done = true;
            if (!std::exchange(ran, true))
                run();
        });
        break;
    }
    box.exec();
    return asked;
}

TEST_F(FrozenServer, OnlyTheHandlerThatFoundTheServerStoppedDoesNotAskItAgain)
{
    Connection c;
    c.open(testdb::user(), "", "frozen", server_->server(1));
    std::vector<std::pair<std::string, Asked>> seen;
    QPushButton start;
    start.resize(80, 24);
    QObject::connect(&start, &QPushButton::clicked, [&] {
        server_->freeze();
        seen.emplace_back("the handler's first statement", Ask(c));
        seen.emplace_back("its next statement", Ask(c));
        for (Under how : {Under::Press, Under::Tick, Under::IdleStep})
            seen.emplace_back(how == Under::Press  ? "a press while its box waits"
                              : how == Under::Tick ? "a tick while its box waits"
                                                   : "an idle step while its box waits",
                              AskUnderABox(c, how));
        seen.emplace_back("the handler after its box", Ask(c));
        server_->thaw();
        seen.emplace_back("a tick once the server answers", AskUnderABox(c, Under::Tick));
        seen.emplace_back("the handler after the connection was made again", Ask(c));
    });
    LeftClickAt(&start, QPointF(40, 12));

    const struct {
        int attempts;
        bool failed, told, atOnce;
    } expected[] = {
        {0, true, true, false},   // waits, is given up, and is told
        {0, true, false, true},   // fails at once, told with the first
        {1, true, true, false},   // each of the others asks the server again and tells of it
        {1, true, true, false},
        {1, true, true, false},
        {0, true, false, true},   // the handler does not wait again after its box
        {1, false, false, true},  // connects again
        {0, false, false, true},  // and the handler goes on with the server
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].first);
        const Asked& a = seen[i].second;
        EXPECT_EQ(a.attempts, expected[i].attempts);
        EXPECT_EQ(a.failed, expected[i].failed);
        EXPECT_EQ(a.told, expected[i].told);
        if (expected[i].atOnce)
            EXPECT_LT(a.ms, 500);
        else
            EXPECT_GE(a.ms, 500);
    }
}

}  // namespace
