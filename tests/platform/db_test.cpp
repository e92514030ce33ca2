#include "platform/db.h"
#include "support/testdb.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform::db;

namespace {

TEST(SqlText, EscapesAndValidates)
{
    EXPECT_EQ(quoteText(QStringLiteral("O'Brien\\x")), QStringLiteral("'O\\'Brien\\\\x'"));
    EXPECT_EQ(escapeText(QStringLiteral("a\nb\"c")), QStringLiteral("a\\nb\\\"c"));
    EXPECT_TRUE(isValidIdentifier(QStringLiteral("syll_R109_34")));
    for (const char* bad : {"", "1abc", "_abc", "a b", "a;drop", "a`b", "tä"})
        EXPECT_FALSE(isValidIdentifier(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(quoteIdentifier(QStringLiteral("brx.settings")), QStringLiteral("`brx`.`settings`"));
    EXPECT_THROW(quoteIdentifier(QStringLiteral("x; DROP TABLE y")), DbError);
    EXPECT_EQ(sqlLiteral(QVariant()), QStringLiteral("NULL"));
    EXPECT_EQ(sqlLiteral(QVariant(1e-6)), QStringLiteral("1E-6"));
    EXPECT_EQ(sqlLiteral(QVariant(QDate(2010, 1, 2))), QStringLiteral("'2010-01-02'"));
}

class DbLayerTest : public DbTest {};

TEST_F(DbLayerTest, QueryReadsRowsInPlace)
{
    admin().exec("CREATE TABLE t (id int primary key auto_increment, name varchar(20), x double, d date)");
    admin().exec("INSERT INTO t (name, x, d) VALUES ('a', 1.5, '2010-01-02'), ('b\\'q', NULL, NULL), ('c', -2, '2011-12-31')");
    Query q(admin());
    q.open("SELECT * FROM t ORDER BY id");
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("NAME").asString(), QStringLiteral("a")); // names are case-insensitive
    EXPECT_DOUBLE_EQ(q.field(2).asFloat(), 1.5);
    EXPECT_EQ(q.fieldByName("d").asString(), QStringLiteral("2010-1-2"));
    q.next();
    EXPECT_EQ(q.fieldByName("name").asString(), QStringLiteral("b'q"));
    EXPECT_TRUE(q.fieldByName("x").isNull());
    q.next();
    q.next(); // past the last row
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fieldByName("name").asString(), QStringLiteral("c"));
    q.setRecNo(2);
    EXPECT_EQ(q.fieldByName("id").asInteger(), 2);
    EXPECT_THROW(q.fieldByName("nope"), DbError);
    q.open("SELECT * FROM t WHERE id > 10");
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0);
}

TEST_F(DbLayerTest, RefusedStatementCarriesTheServerMessage)
{
    Command c(admin());
    try {
        c.execute("SELEC nonsense");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("SQL syntax")) << e.message().toStdString();
        EXPECT_EQ(e.code(), 1064);
    }
    Query q(admin());
    EXPECT_THROW(q.open("SELECT * FROM missing_table"), DbError);
}

TEST_F(DbLayerTest, TableEditsAppendsAndConvertsValues)
{
    admin().exec("CREATE TABLE s (num tinyint NOT NULL auto_increment, `update` tinyint NOT NULL default '0', "
                 "name char(10) NOT NULL default 'x', d date NOT NULL default '2010-01-01', PRIMARY KEY (num))");
    Table t(admin(), "s");
    t.setOrderBy("num");
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
    for (int i = 0; i < 3; ++i) {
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
    t.post();
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.fieldByName("update").asInteger(), 7);
    EXPECT_EQ(t.fieldByName("name").asString(), QStringLiteral("it's"));
    EXPECT_EQ(t.fieldByName("d").asDate(), QDate(2010, 1, 2));
    // A text that the column cannot take is refused before anything is written.
    t.edit();
    EXPECT_THROW(t.setField("update", "abc"), DbError);
    EXPECT_THROW(t.setField("d", "not a date"), DbError);
    EXPECT_THROW(t.setField("nope", "1"), DbError);
    t.cancel();
    EXPECT_EQ(admin().scalar("SELECT `update` FROM s WHERE num=2").toInt(), 7);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM s WHERE `update`<>0").toInt(), 1);
    // A long text is cut by the column, as the tables' users expect.
    t.edit();
    t.setField("name", "abcdefghijklmnop");
    t.post();
    EXPECT_EQ(t.fieldByName("name").asString(), QStringLiteral("abcdefghij"));
}

TEST_F(DbLayerTest, TableFilterOrderAndLimit)
{
    admin().exec("CREATE TABLE f (a int)");
    admin().exec("INSERT INTO f VALUES (5),(3),(9),(1),(7)");
    Table t(admin(), "f");
    t.setOrderBy("a DESC");
    t.setFilter("a > 2");
    t.setLimit(3);
    t.open();
    ASSERT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.field(0).asInteger(), 9);
    t.last();
    EXPECT_EQ(t.field(0).asInteger(), 5);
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
    f.write("1\t2\n3\t4\n");
    f.close();
    admin().exec("LOAD DATA LOCAL INFILE " + quoteText(file) + " INTO TABLE r");
    EXPECT_EQ(admin().scalar("SELECT SUM(a+b) FROM r").toInt(), 10);
}

TEST_F(DbLayerTest, DeadServerIsAnErrorNotACrash)
{
    Connection c;
    ServerParams nowhere;
    nowhere.socket = home_->path() + "/no.sock";
    EXPECT_THROW(c.open("root", "", "", nowhere), DbError);
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.exec("SELECT 1"), DbError);
    Query q(c);
    EXPECT_THROW(q.open("SELECT 1"), DbError);
}

}  // namespace
