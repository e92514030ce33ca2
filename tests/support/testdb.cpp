/*
 * Supplies what database tests share: server parameters read from the environment, unique database
 * names, a private data root under BRX_HOME, a db.properties writer and a table holder.
 * DbTest::SetUp creates a fresh database through an admin connection and points db.properties at
 * it; TearDown closes the gateway and admin connection, then drops the database over a new
 * connection and restores the data root. The gateway is made on first use and assigned to
 * DataForm.
 */
#include "support/testdb.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <atomic>
#include <cstdlib>

namespace testdb {

platform::db::ServerParams server()
{
    platform::db::ServerParams p;
    p.host = qEnvironmentVariable("VIRELLE_DB_HOST");
    // An unset or non-numeric port gives 0.
    p.port = qEnvironmentVariable("VIRELLE_DB_PORT").toInt();
    p.socket = qEnvironmentVariable("VIRELLE_DB_SOCKET");
    return p;
}

QString user()
{
    return platform::db::osUserName();
}

QString uniqueDatabaseName()
{
    // The counter keeps names apart between tests of one process, and the process id between test
    // programs run side by side; for example, test "Loads File" in process 1234 first gets
    // vt_loads_file_1234_0.
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString base = info ? QString::fromLatin1(info->name()) : QStringLiteral("t");
    QString clean;
    for (QChar c : base)
        clean += (c.isLetterOrNumber() && c.unicode() < 128) ? c.toLower() : QChar('_');
    return QStringLiteral("vt_%1_%2_%3")
        .arg(clean.left(30))
        .arg(QCoreApplication::applicationPid())
        .arg(serial++);
}

ScopedHome::ScopedHome()
{
    // The flag is kept apart so an unset BRX_HOME is unset again afterwards instead of being left
    // empty.
    hadPrevious_ = qEnvironmentVariableIsSet("BRX_HOME");
    previous_ = qgetenv("BRX_HOME");
    qputenv("BRX_HOME", dir_.path().toLocal8Bit());
}

ScopedHome::~ScopedHome()
{
    if (hadPrevious_)
        qputenv("BRX_HOME", previous_);
    else
        qunsetenv("BRX_HOME");
}

void writeProperties(const QString& home, const QString& schema, const QString& user,
                     const QString& password)
{
    QFile f(home + "/db.properties");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write db.properties");
    f.write(("schema = " + schema + "\r\nusername = " + user + "\r\npassword = " + password
             + "\r\n")
                .toLocal8Bit());
}

void holdTable(platform::db::Connection& connection, const QString& database,
               const QString& table)
{
    connection.open(user(), QString(), database, server());
    connection.exec(QStringLiteral("START TRANSACTION"));
    QSqlQuery rows =
        connection.run(QStringLiteral("SELECT * FROM ") + platform::db::quoteIdentifier(table));
    while (rows.next()) {
    }
}

}  // namespace testdb

void DbTest::SetUp()
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("VIRELLE_DB_SOCKET")
                || qEnvironmentVariableIsSet("VIRELLE_DB_HOST"))
        << "Database tests need the test server: run them through scripts/test.sh";
    ui::DialogScript::clear();
    home_ = std::make_unique<testdb::ScopedHome>();
    dbName_ = testdb::uniqueDatabaseName();
    admin_ = std::make_unique<platform::db::Connection>();
    admin_->open(testdb::user(), "", "", testdb::server());
    admin_->exec("CREATE DATABASE " + platform::db::quoteIdentifier(dbName_));
    admin_->setDatabase(dbName_);
    testdb::writeProperties(home_->path(), dbName_);
    // Non-empty only in the child process a death test spawns.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        // A death test's child ends by exit(), never reaching TearDown: drop its database then.
        static QString childDatabase;
        childDatabase = dbName_;
        std::atexit([] {
            try {
                platform::db::Connection c;
                c.open(testdb::user(), "", "", testdb::server());
                c.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(childDatabase));
            } catch (...) {
            }
        });
    }
}

void DbTest::TearDown()
{
    // The gateway and admin connection close first, so neither stays open on the database being
    // dropped.
    gateway_.reset();
    admin_.reset();
    // A fresh connection: a death test's child may have closed the inherited one on exit.
    try {
        platform::db::Connection c;
        c.open(testdb::user(), "", "", testdb::server());
        c.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(dbName_));
    } catch (...) {
    }
    home_.reset();
    ui::DialogScript::clear();
}

QStringList DbTest::tables()
{
    platform::db::Query q(admin());
    q.open("SHOW TABLES");
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names << q.field(0).asString();
    // Sorted so the order never depends on the server.
    names.sort();
    return names;
}

std::vector<int> DbTest::column(const QString& sql)
{
    platform::db::Query q(admin());
    q.open(sql);
    std::vector<int> v;
    for (q.first(); !q.eof(); q.next())
        v.push_back(q.field(0).asInteger());
    return v;
}

TDataForm& DbTest::gateway()
{
    if (!gateway_) {
        gateway_ = std::make_unique<TDataForm>();
        // DataForm is pointed at the gateway, so code reaching the global uses this test's one.
        DataForm = gateway_.get();
    }
    return *gateway_;
}
