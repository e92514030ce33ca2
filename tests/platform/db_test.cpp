/*
 * Tests the database layer against a real test server that the DbTest fixture provides through
 * admin(), dbName_, home_, tables() and gateway(). The first test needs no server and checks the
 * text helpers that quote and escape values and names. The DbLayerTest cases build their own
 * tables through the admin connection and check what Connection, Query, Command and Table do with
 * rows, filters, edits and errors. RecoveryTest puts a second connection of the program's own kind
 * beside the admin one. It kills that connection or blocks it with a table lock, then checks that
 * reads and writes are retried and transactions rolled back as expected.
 */
#include "platform/db.h"
#include "platform/sqltext.h"
#include "support/testdb.h"

#include <QFile>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace platform::db;

namespace {

TEST(SqlText, EscapesAndValidates)
{
    // quoteText adds single quotes and backslash-escapes both the quote and the backslash, so
    // O'Brien\x becomes 'O\'Brien\\x'.
    EXPECT_EQ(quoteText(QStringLiteral("O'Brien\\x")), QStringLiteral("'O\\'Brien\\\\x'"));
    // escapeText escapes in the same way but adds no quotes: a newline becomes \n and a double
    // quote becomes \".
    EXPECT_EQ(escapeText(QStringLiteral("a\nb\"c")), QStringLiteral("a\\nb\\\"c"));
    EXPECT_TRUE(isValidIdentifier(QStringLiteral("syll_R109_34")));
    // Each of these is expected to be refused: an empty name, a leading digit, a leading
    // underscore, a space, a semicolon, a backtick and a non-ASCII letter.
    for (const char* bad : {"", "1abc", "_abc", "a b", "a;drop", "a`b", "tä"})
        EXPECT_FALSE(isValidIdentifier(QString::fromUtf8(bad))) << bad;
    // A dotted name is quoted part by part, so the database and the table each get their own
    // backticks.
    EXPECT_EQ(quoteIdentifier(QStringLiteral("brx.settings")), QStringLiteral("`brx`.`settings`"));
    // A name that fails validation throws DbError instead of being quoted.
    EXPECT_THROW(quoteIdentifier(QStringLiteral("x; DROP TABLE y")), DbError);
    EXPECT_EQ(sqlLiteral(QVariant()), QStringLiteral("NULL"));
    // A small double is written in exponent form, as shown.
    EXPECT_EQ(sqlLiteral(QVariant(1e-6)), QStringLiteral("1E-6"));
    EXPECT_EQ(sqlLiteral(QVariant(QDate(2010, 1, 2))), QStringLiteral("'2010-01-02'"));
}

// An empty subclass, so that these tests get DbTest's database setup under their own suite name.
class DbLayerTest : public DbTest {};

// A typed condition the server stopped for its time names the setting in force, where it was
// set: the environment, server.ini or the program's default.
TEST_F(DbLayerTest, ATypedStatementStoppedForItsTimeNamesTheSettingInForce)
{
    // Worked case: with VIRELLE_DB_TIMEOUT=8 and no condition setting, the condition limit is 7
    // seconds, one below the statement timeout.
    const struct {
        const char* ini;           // server.ini's lines ("" : no file)
        const char* timeout;       // VIRELLE_DB_TIMEOUT (nullptr: unset)
        const char* condition;     // VIRELLE_DB_CONDITION_TIMEOUT (nullptr: unset)
        const char* after;
        const char* named;
    } cases[] = {
        {"", nullptr, "5", "after 5 seconds", "set by VIRELLE_DB_CONDITION_TIMEOUT"},
        {"condition_timeout=4\n", nullptr, nullptr, "after 4 seconds",
         "set by the key condition_timeout of server.ini"},
        {"condition_timeout=4\n", nullptr, "6", "after 6 seconds",
         "set by VIRELLE_DB_CONDITION_TIMEOUT"},
        {"", "8", nullptr, "after 7 seconds",
         "a second below the statement timeout set by VIRELLE_DB_TIMEOUT"},
        {"timeout=9\n", nullptr, nullptr, "after 8 seconds",
         "a second below the statement timeout set by the key timeout of server.ini"},
        {"", nullptr, nullptr, "after 30 seconds", "the program's default"},
    };
    // The caller's values are kept so they can be put back at the end. The hadX flags are needed
    // because qgetenv returns an empty array both for an unset variable and for an empty one.
    const QByteArray keptTimeout = qgetenv("VIRELLE_DB_TIMEOUT");
    const QByteArray keptCondition = qgetenv("VIRELLE_DB_CONDITION_TIMEOUT");
    const bool hadTimeout = qEnvironmentVariableIsSet("VIRELLE_DB_TIMEOUT");
    const bool hadCondition = qEnvironmentVariableIsSet("VIRELLE_DB_CONDITION_TIMEOUT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // The file is removed on every pass, so a server.ini written for one case never reaches
        // the next.
        const QString ini = home_->path() + "/server.ini";
        QFile::remove(ini);
        if (*c.ini) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.ini);
        }
        auto setEnv = [](const char* name, const char* value) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        setEnv("VIRELLE_DB_TIMEOUT", c.timeout);
        setEnv("VIRELLE_DB_CONDITION_TIMEOUT", c.condition);
        // The settings are read only after this case's file and environment are in place. From the
        // test server the code takes only how to reach it, so the timeouts still come from the
        // settings.
        ServerParams server = serverParamsFromSettings();
        const ServerParams test = testdb::server();
        server.host = test.host;
        server.port = test.port;
        server.socket = test.socket;
        Connection connection;
        connection.open(testdb::user(), "", dbName_, server);
        // A server error for a statement stopped for its time is handed in by hand.
        // typedStatementFailure is expected to reword it so that it names the limit and where that
        // limit was set.
        const DbError said = typedStatementFailure(
            connection, DbError("Query execution was interrupted (max_statement_time exceeded)",
                                1969),
            QStringLiteral("The condition"));
        EXPECT_TRUE(said.message().contains(QString::fromUtf8(c.after))) << said.message().toStdString();
        EXPECT_TRUE(said.message().contains(QString::fromUtf8(c.named)))
            << said.message().toStdString();
    }
    // Puts both variables back as they were before the loop, unset included.
    if (hadTimeout)
        qputenv("VIRELLE_DB_TIMEOUT", keptTimeout);
    else
        qunsetenv("VIRELLE_DB_TIMEOUT");
    if (hadCondition)
        qputenv("VIRELLE_DB_CONDITION_TIMEOUT", keptCondition);
    else
        qunsetenv("VIRELLE_DB_CONDITION_TIMEOUT");
}

TEST_F(DbLayerTest, QueryReadsRowsInPlace)
{
    admin().exec("CREATE TABLE t (id int primary key auto_increment, name varchar(20), x double, d date)");
    // The escaped quote in 'b\'q' is stored as b'q. The second row has NULL for x and d.
    admin().exec("INSERT INTO t (name, x, d) VALUES ('a', 1.5, '2010-01-02'), ('b\\'q', NULL, NULL), ('c', -2, '2011-12-31')");
    Query q(admin());
    q.open("SELECT * FROM t ORDER BY id");
    // After open, the cursor stands on the first row, and rows are counted from 1.
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("NAME").asString(), QStringLiteral("a")); // names are case-insensitive
    EXPECT_DOUBLE_EQ(q.field(2).asFloat(), 1.5);
    // A date comes back as text without zero padding: 2010-01-02 reads as 2010-1-2.
    EXPECT_EQ(q.fieldByName("d").asString(), QStringLiteral("2010-1-2"));
    q.next();
    EXPECT_EQ(q.fieldByName("name").asString(), QStringLiteral("b'q"));
    EXPECT_TRUE(q.fieldByName("x").isNull());
    q.next();
    // A next on the last row sets eof but leaves the cursor there, as the check on "c" below
    // shows.
    q.next(); // past the last row
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fieldByName("name").asString(), QStringLiteral("c"));
    q.setRecNo(2);
    EXPECT_EQ(q.fieldByName("id").asInteger(), 2);
    EXPECT_THROW(q.fieldByName("nope"), DbError);
    // Reopening with a query that matches nothing gives eof at once and a count of 0.
    q.open("SELECT * FROM t WHERE id > 10");
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0);
}

TEST_F(DbLayerTest, AConnectionRunsOneStatementAndATableOneCondition)
{
    admin().exec("CREATE TABLE t (a int)");
    admin().exec("INSERT INTO t VALUES (1), (2)");
    // The server runs nothing after a ";", even when the client sends it.
    EXPECT_THROW(admin().exec("DO 1; DROP TABLE t"), DbError);
    // run refuses a second statement just as exec does, and the table is still there afterwards.
    EXPECT_THROW(admin().run("SELECT 1; DROP TABLE t"), DbError);
    EXPECT_TRUE(tables().contains("t"));
    // ... on every connection the program makes.
    Connection again;
    // A fresh connection is opened to show that the refusal does not depend on how the admin
    // connection was set up.
    again.open(testdb::user(), "", dbName_, testdb::server());
    EXPECT_THROW(again.exec("DO 1; DROP TABLE t"), DbError);
    EXPECT_TRUE(tables().contains("t"));
    // A table's filter is one condition: a second statement is refused before anything runs.
    Table tab(again, "t");
    // Each filter hides a second statement in a different way: a plain semicolon, one after a
    // quoted semicolon, one inside a versioned comment, and one after a line comment that ends at
    // the newline.
    for (const char* filter : {"a=1; DROP TABLE t", "a<>';' ; DROP TABLE t",
                               "a=1 /*!; DROP TABLE t*/", "a=1 -- x\n; DROP TABLE t"}) {
        // The filter is changed with the table closed, and it is checked when the table is opened.
        tab.close();
        tab.setFilter(QString::fromUtf8(filter));
        try {
            tab.open();
            ADD_FAILURE() << "the filter was run: " << filter;
        } catch (const DbError& e) {
            // The second statement, or the comment that would hide it, is named.
            EXPECT_TRUE(e.message().contains("\";\"") || e.message().contains("\"/*!\""))
                << e.message().toStdString();
        }
        EXPECT_TRUE(tables().contains("t"));
    }
    tab.close();
    // Semicolons inside a string literal or a comment are not statements. So this opens, and both
    // rows match, since neither 1 nor 2 equals ';'.
    tab.setFilter("a<>';' /* ; */ -- ;");
    tab.open();
    EXPECT_EQ(tab.recordCount(), 2);
    // ... and it only reads the rows of this database.
    for (const char* filter : {"(SELECT COUNT(*) FROM mysql.user) > 0", "SLEEP(1) = 0",
                               "GET_LOCK('virelle_filter', 0) = 1", "a=1 INTO @x"}) {
        // Each of these reaches past the table's own rows: another database, a sleep, a named
        // lock, and an INTO variable. Every one is refused with a message that starts by naming
        // the table.
        tab.close();
        tab.setFilter(QString::fromUtf8(filter));
        try {
            tab.open();
            ADD_FAILURE() << "the filter was run: " << filter;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith("The filter of the table t"))
                << e.message().toStdString();
        }
    }
    // The lock is still free, which shows the GET_LOCK filter never ran.
    EXPECT_EQ(admin().scalar("SELECT IS_FREE_LOCK('virelle_filter')").toInt(), 1);
    tab.close();
    // A column named through its table, or through database.table, is accepted, and rows 2 and 1
    // both match.
    tab.setFilter("t.a = 2 OR " + dbName_ + ".t.a = 1");
    tab.open();
    EXPECT_EQ(tab.recordCount(), 2);
}

TEST_F(DbLayerTest, RefusedStatementCarriesTheServerMessage)
{
    Command c(admin());
    try {
        c.execute("SELEC nonsense");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("SQL syntax")) << e.message().toStdString();
        // The server's own error code is kept beside its message.
        EXPECT_EQ(e.code(), 1064);
    }
    Query q(admin());
    EXPECT_THROW(q.open("SELECT * FROM missing_table"), DbError);
}

TEST_F(DbLayerTest, TableEditsAppendsAndConvertsValues)
{
    // Every column has a default, so an append followed by a post with no fields set still inserts
    // a row. The column named update is a reserved word.
    admin().exec("CREATE TABLE s (num tinyint NOT NULL auto_increment, `update` tinyint NOT NULL default '0', "
                 "name char(10) NOT NULL default 'x', d date NOT NULL default '2010-01-01', PRIMARY KEY (num))");
    Table t(admin(), "s");
    t.setOrderBy("num");
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
    for (int i = 0; i < 3; ++i) {
        // After each post the cursor stays on the row just inserted, so it ends on row 3.
        t.append();
        t.post();
    }
    ASSERT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.recNo(), 3);
    t.setRecNo(2);
    t.edit();
    t.setField("update", "7"); // a reserved word as column name
    t.setField("name", "it's");
    t.setField("d", "2010-1-2");
    // After post, the cursor is still on the edited row 2.
    t.post();
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.fieldByName("update").asInteger(), 7);
    EXPECT_EQ(t.fieldByName("name").asString(), QStringLiteral("it's"));
    EXPECT_EQ(t.fieldByName("d").asDate(), QDate(2010, 1, 2));
    // A text that the column cannot take is refused before anything is written.
    t.edit();
    // Bad values throw at setField, not at post. The cancel below drops the edit, so the database
    // still holds 7, and row 2 is the only nonzero one.
    EXPECT_THROW(t.setField("update", "abc"), DbError);
    EXPECT_THROW(t.setField("d", "not a date"), DbError);
    EXPECT_THROW(t.setField("nope", "1"), DbError);
    t.cancel();
    EXPECT_EQ(admin().scalar("SELECT `update` FROM s WHERE num=2").toInt(), 7);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM s WHERE `update`<>0").toInt(), 1);
    // A text longer than its column is refused with the limit, never cut by the server.
    const QString name = t.fieldByName("name").asString();
    t.edit();
    try {
        // Sixteen characters for a char(10) column.
        t.setField("name", "abcdefghijklmnop");
        ADD_FAILURE() << "a text longer than its column was taken";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("more than the 10 its column holds"));
    }
    t.cancel();
    EXPECT_EQ(t.fieldByName("name").asString(), name);
}

TEST_F(DbLayerTest, TableFilterOrderAndLimit)
{
    admin().exec("CREATE TABLE f (a int)");
    admin().exec("INSERT INTO f VALUES (5),(3),(9),(1),(7)");
    // A filter that ends in a comment keeps the order and the limit that follow it.
    for (const char* filter : {"a > 2", "a > 2 -- the loud ones", "a > 2 # the loud ones",
                               "a > 2 /* the loud ones */"}) {
        // With a > 2 the rows 5, 3, 9 and 7 remain. Ordered descending and limited to 3, they give
        // 9, 7, 5. That only holds if a trailing comment in the filter does not swallow the ORDER
        // BY and LIMIT that follow it.
        SCOPED_TRACE(filter);
        Table t(admin(), "f");
        t.setOrderBy("a DESC");
        t.setFilter(filter);
        t.setLimit(3);
        t.open();
        ASSERT_EQ(t.recordCount(), 3);
        EXPECT_EQ(t.field(0).asInteger(), 9);
        t.last();
        EXPECT_EQ(t.field(0).asInteger(), 5);
    }
    // A table name carrying a second statement throws on open, and f keeps its 5 rows.
    Table bad(admin(), "f; DROP TABLE f");
    EXPECT_THROW(bad.open(), DbError);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM f").toInt(), 5);
}

TEST_F(DbLayerTest, LoadDataLocalInfile)
{
    admin().exec("CREATE TABLE r (a int, b smallint)");
    const QString file = home_->path() + "/rows.txt";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two tab-separated rows: 1 + 2 + 3 + 4 = 10.
    f.write("1\t2\n3\t4\n");
    f.close();
    // The file path goes in as a quoted string literal.
    admin().exec("LOAD DATA LOCAL INFILE " + quoteText(file) + " INTO TABLE r");
    EXPECT_EQ(admin().scalar("SELECT SUM(a+b) FROM r").toInt(), 10);
}

TEST_F(DbLayerTest, DeadServerIsAnErrorNotACrash)
{
    Connection c;
    ServerParams nowhere;
    // A socket path in the test's own directory, where no server listens.
    nowhere.socket = home_->path() + "/no.sock";
    EXPECT_THROW(c.open("root", "", "", nowhere), DbError);
    // A failed open leaves the connection closed, and every later use of it throws DbError instead
    // of crashing.
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.exec("SELECT 1"), DbError);
    Query q(c);
    EXPECT_THROW(q.open("SELECT 1"), DbError);
}

}  // namespace

namespace {

// A connection of the program's own kind beside the test's admin connection, which can end it
// (KILL CONNECTION: to the program, the same as a server restart) or lock a table against it.
class RecoveryTest : public DbTest {
protected:
    void SetUp() override
    {
        // Every RecoveryTest starts with table t holding the single row 1.
        DbTest::SetUp();
        admin().exec("CREATE TABLE t (a int primary key)");
        admin().exec("INSERT INTO t VALUES (1)");
    }
    // The timeout is in seconds, as the message "within 2 seconds" in the last test shows.
    void openProgram(int timeout = kDefaultStatementTimeout)
    {
        ServerParams server = testdb::server();
        server.timeout = timeout;
        program.open(testdb::user(), "", dbName_, server);
    }
    // The program connection's session id on the server. It is used to kill that session and to
    // tell a new session from the old one.
    qint64 id() { return program.scalar("SELECT CONNECTION_ID()").toLongLong(); }
    void kill()
    {
        // id() runs before the kill, while the session is still alive.
        const qint64 victim = id();
        admin().exec(QStringLiteral("KILL CONNECTION %1").arg(victim));
        // The server has let the connection go once its thread is gone.
        for (int i = 0; i < 500 && admin().scalar(QStringLiteral(
                   "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=%1").arg(victim))
                                       .toInt() > 0;
             ++i)
            QThread::msleep(10);
    }
    QList<int> rows()
    {
        QList<int> out;
        // The rows are read through the admin connection, so the program connection's state does
        // not affect them.
        QSqlQuery q = admin().run("SELECT a FROM t ORDER BY a");
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    // The connection under test. It is opened and closed once per case.
    Connection program;
};

TEST_F(RecoveryTest, LostConnectionIsMadeAgainReadsRepeatedWritesInATransactionNot)
{
    // A second database for the case that switches the session's database.
    const QString other = dbName_ + "_o";
    admin().exec("CREATE DATABASE " + quoteIdentifier(other));
    const struct {
        const char* name;
        std::function<void()> before; // runs before the connection is killed
        std::function<void()> after;  // the action that meets the lost connection
        QList<int> rows;              // the table afterwards (from the admin connection)
    } cases[] = {
        {"a read goes through",
         [] {},
         [&] { EXPECT_EQ(program.scalar("SELECT COUNT(*) FROM t").toInt(), 1); },
         {1}},
        {"the session's database comes back",
         [&] { program.setDatabase(other); },
         [&] { EXPECT_EQ(program.database(), other); program.setDatabase(dbName_); },
         {1}},
        {"a write that never reached the server is sent",
         [] {},
         [&] { program.exec("INSERT INTO t VALUES (2)"); },
         {1, 2}},
        {"a write in a transaction is reported and the transaction rolled back",
         [&] {
             program.exec("START TRANSACTION");
             program.exec("INSERT INTO t VALUES (3)");
         },
         [&] {
             try {
                 program.exec("INSERT INTO t VALUES (4)");
                 ADD_FAILURE() << "no error";
             } catch (const DbError& e) {
                 EXPECT_TRUE(e.message().contains("rolled the transaction back"))
                     << e.message().toStdString();
             }
             // Nothing more goes in as if the transaction were still open ...
             EXPECT_THROW(program.exec("INSERT INTO t VALUES (5)"), DbError);
             // After the loss of the transaction, COMMIT is refused as well.
             EXPECT_THROW(program.exec("COMMIT"), DbError);
             // ... until it is ended; then the connection works as before.
             program.exec("ROLLBACK");
             // Once ROLLBACK has ended the transaction, this insert goes through on a new
             // connection, so the table ends as 1 and 6.
             program.exec("INSERT INTO t VALUES (6)");
         },
         {1, 6}},
        {"a commit after the loss stores nothing",
         [&] {
             program.exec("START TRANSACTION");
             program.exec("INSERT INTO t VALUES (7)");
         },
         [&] {
             // The commit throws, the connection no longer counts as in a transaction, and
             // ROLLBACK is still accepted.
             EXPECT_THROW(program.exec("COMMIT"), DbError);
             EXPECT_FALSE(program.inTransaction());
             program.exec("ROLLBACK");
         },
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the single row 1.
        admin().exec("DELETE FROM t WHERE a <> 1");
        openProgram();
        // Steps in order: the before step runs on the live session, kill() waits until the server
        // has dropped it, the after step meets the loss, and then the connection must be open
        // again and the rows must match.
        c.before();
        kill();
        c.after();
        EXPECT_TRUE(program.isOpen());
        EXPECT_EQ(rows(), c.rows);
        program.close();
    }
    admin().exec("DROP DATABASE " + quoteIdentifier(other));
}

TEST_F(RecoveryTest, GatewayAnswersAgainAfterTheServerLetItsConnectionGo)
{
    TDataForm& g = gateway();
    // The gateway's connection is killed directly. HasTable must still answer, and the database
    // must still be the test's, after it connects again.
    const qint64 victim = g.MyConnection1.scalar("SELECT CONNECTION_ID()").toLongLong();
    admin().exec(QStringLiteral("KILL CONNECTION %1").arg(victim));
    EXPECT_TRUE(g.HasTable("settings"));
    EXPECT_EQ(g.MyConnection1.database(), dbName_);
}

TEST_F(RecoveryTest, StatementTheServerDoesNotAnswerTimesOutAndItsTransactionIsRolledBack)
{
    admin().exec("CREATE TABLE u (a int)");
    // A 2-second statement timeout.
    openProgram(2);
    program.exec("START TRANSACTION");
    program.exec("INSERT INTO u VALUES (2)");
    // The session id is kept so the test can wait for this session to go and then check that a new
    // one was made.
    const qint64 before = id();
    // The table locked by another session: the server holds the statement, as a frozen one would.
    admin().exec("LOCK TABLES t WRITE");
    try {
        // This insert waits on the write lock that admin holds, until the 2-second limit runs out.
        program.exec("INSERT INTO t VALUES (3)");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("did not answer within 2 seconds"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("transaction was rolled back"))
            << e.message().toStdString();
    }
    // After the timeout the connection no longer counts as in a transaction.
    EXPECT_FALSE(program.inTransaction());
    admin().exec("UNLOCK TABLES");
    // Once the server lets the abandoned session go, nothing of its transaction is there.
    for (int i = 0; i < 500 && admin().scalar(QStringLiteral(
               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=%1").arg(before))
                                   .toInt() > 0;
         ++i)
        QThread::msleep(10);
    // Neither row 3 nor u's row 2 was committed by the abandoned session.
    EXPECT_EQ(rows(), QList<int>{1});
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM u").toInt(), 0);
    // The caller ends its transaction without the server (a frozen one would hold the rollback
    // for the connect time-out too); the next statement connects again.
    program.exec("ROLLBACK");
    // The rollback is handled on the client side and leaves the connection closed.
    EXPECT_FALSE(program.isOpen());
    // The next statement connects again, which gives the session a new id.
    EXPECT_EQ(program.scalar("SELECT COUNT(*) FROM t").toInt(), 1);
    EXPECT_NE(id(), before);
}

}  // namespace
