#pragma once
// A live window's fixture on a database server of the suite's own, which a test can stop dead and
// let go on (support/own_server.h). The fixture's database, data root and window are made on it
// as on the shared server; a statement the server does not answer is given up after kTimeout
// seconds.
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

    static inline std::unique_ptr<OwnServer> server_;
    std::unique_ptr<ScopedEnv> socket_, timeout_;
};
