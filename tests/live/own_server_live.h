#pragma once
// A live window's fixture on a database server of the suite's own, which a test can stop dead and
// let go on (support/own_server.h). The fixture's database, data root and window are made on it
// as on the shared server; a statement the server does not answer is given up after kTimeout
// seconds.
#include "platform/dialogs.h"
#include "store/dataform.h"
#include "support/own_server.h"
#include "support/scoped_env.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

template <class Fixture>
class OnOwnServer : public Fixture {
protected:
    static constexpr int kTimeout = 5;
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

    // The server stops answering right after it has carried out the first statement of the
    // gateway's that begins with `prefix` (from now on, until the test lets it go on).
    void FreezeAfter(const QString& prefix)
    {
        DataForm->MyConnection1.answerLost = [prefix](const QString& sql) {
            if (sql.startsWith(prefix) && !server_->frozen())
                server_->freeze();
            return false;
        };
    }

    // The user presses Start, and the server stops answering while Start makes the tables,
    // after it has read the settings and before it is asked about any earlier filing; then it
    // goes on. The window keeps monitoring. Answers the window's clock when Start was pressed.
    qint64 StartWhileTheServerStopsAtTheTables()
    {
        FreezeAfter(QStringLiteral("CREATE TABLE"));
        ui::DialogScript::clear();
        const qint64 started = this->now_ms;
        this->w->start->click();
        DataForm->MyConnection1.answerLost = nullptr;
        EXPECT_TRUE(server_->frozen());
        server_->thaw();
        EXPECT_TRUE(this->w->monitoring);
        return started;
    }

    static inline std::unique_ptr<OwnServer> server_;
    std::unique_ptr<ScopedEnv> socket_, timeout_;
};
