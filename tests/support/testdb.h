#pragma once
// Database tests run against the real server that the test command starts: each test gets a
// database of its own (dropped afterwards) and a data root of its own.
#include "store/dataform.h"
#include "platform/db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace testdb {

// The test server (VIRELLE_DB_SOCKET / VIRELLE_DB_HOST / VIRELLE_DB_PORT). Its account for the
// OS user running the tests is authenticated by the socket's peer: user() without password.
platform::db::ServerParams server();
QString user();

// A unique database name for the running test.
QString uniqueDatabaseName();

// A private data root for one test: sets BRX_HOME while it lives.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

// Writes db.properties into the data root, readable by its owner only.
void writeProperties(const QString& home, const QString& schema, const QString& user = user(),
                     const QString& password = "");

// Stands for another program whose open transaction has read `table` of `database`: opens
// `connection` there, starts a transaction and reads the table through. The program holds the
// table (no statement that needs it alone, such as an ALTER, can run) until the transaction ends
// or the connection closes. Throws DbError.
void holdTable(platform::db::Connection& connection, const QString& database,
               const QString& table);

}  // namespace testdb

// A test with its own data root and its own (empty) database; db.properties points at it.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A root connection of the test's own, on the test's database.
    platform::db::Connection& admin() { return *admin_; }
    // Tables of the test's database, in name order.
    QStringList tables();
    // The first column of a query's rows, as whole numbers.
    std::vector<int> column(const QString& sql);
    // The gateway started on the test's database (made on first use).
    TDataForm& gateway();

    std::unique_ptr<testdb::ScopedHome> home_;
    QString dbName_;
    std::unique_ptr<platform::db::Connection> admin_;
    std::unique_ptr<TDataForm> gateway_;
};
