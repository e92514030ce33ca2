// Posting an edited row reads that row again, not the whole table: the row keeps its place
// and shows what the server stored, views follow, and per-row updates of a large table send
// one row back per post.
#include "platform/dbmodel.h"
#include "support/testdb.h"

#include <QString>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class TablePostTest : public DbTest {
protected:
    // Rows the server has sent to the connection so far.
    long long RowsSent(Connection& c) { return c.scalar("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME='ROWS_SENT'").toLongLong(); }
};

TEST_F(TablePostTest, AnEditedRowIsReadAgainInItsPlace)
{
    // With a key and without one (the row is found by all its fields).
    for (const char* key : {"PRIMARY KEY", ""}) {
        SCOPED_TRACE(*key ? "key" : "no key");
        admin().exec("DROP TABLE IF EXISTS e");
        admin().exec(QStringLiteral("CREATE TABLE e (id INT %1, name CHAR(6), n INT)").arg(key));
        admin().exec("INSERT INTO e VALUES (1,'a',10),(2,'b',20),(3,'c',30),(4,'d',40)");
        Table t(admin(), "e");
        t.setOrderBy("n");
        t.open();
        auto link = DataLink::of(&t);
        link->model()->fetchAll();
        const quint64 generation = t.generation();

        // With a key the row is found whatever the server made of the values: the char column
        // drops the name's trailing blanks.
        const QString name = *key ? QStringLiteral("ab    ") : QStringLiteral("abc");
        const QString stored = *key ? QStringLiteral("ab") : QStringLiteral("abc");
        t.setRecNo(2);
        t.edit();
        t.setField("n", 99); // would move the row to the end of the order
        t.setField("name", name);
        t.post();
        EXPECT_EQ(t.recNo(), 2);
        EXPECT_EQ(t.fieldByName("id").asInteger(), 2);
        EXPECT_EQ(t.fieldByName("n").asInteger(), 99);
        EXPECT_EQ(t.fieldByName("name").asString(), stored);
        EXPECT_EQ(admin().scalar("SELECT name FROM e WHERE id=2").toString(), stored);

        // Views of the table read the row again.
        EXPECT_NE(t.generation(), generation);
        EXPECT_TRUE(link->sync());
        EXPECT_EQ(link->model()->rawValue(1, 2).toInt(), 99);
        EXPECT_EQ(link->model()->rawValue(2, 0).toInt(), 3);

        // A second edit of the same row finds it by what it holds now; other rows are as read.
        t.edit();
        t.setField("n", 7);
        t.post();
        EXPECT_EQ(admin().scalar("SELECT n FROM e WHERE id=2").toInt(), 7);
        EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM e").toInt(), 4);
        t.setRecNo(3);
        EXPECT_EQ(t.fieldByName("id").asInteger(), 3);

        // Deleting the row read again deletes that row; the table is then read anew.
        t.setRecNo(2);
        t.deleteRow();
        EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM e WHERE id=2").toInt(), 0);
        EXPECT_EQ(t.recordCount(), 3);
        EXPECT_EQ(t.fieldByName("n").asInteger(), 30);
    }
}

TEST_F(TablePostTest, ARowThatCannotBeFoundByItsValuesHasTheTableReadAgain)
{
    // Without a key, a value the server rounds does not find the row again: the whole table
    // is read again, in its order.
    admin().exec("CREATE TABLE f (a INT, name CHAR(3), v DECIMAL(3,1))");
    admin().exec("INSERT INTO f VALUES (1, 'aaa', 0), (2, 'bbb', 0), (3, 'ccc', 0)");
    Table t(admin(), "f");
    t.setOrderBy("name");
    t.open();
    t.setRecNo(1);
    t.edit();
    t.setField("name", "zzz");
    t.setField("v", "1.25");
    t.post();
    EXPECT_EQ(admin().scalar("SELECT v FROM f WHERE a=1").toString(), QStringLiteral("1.3"));
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.fieldByName("a").asInteger(), 2);
    t.last();
    EXPECT_EQ(t.fieldByName("name").asString(), QStringLiteral("zzz"));
}

TEST_F(TablePostTest, PerRowUpdatesSendOneRowEach)
{
    admin().exec("CREATE TABLE big (id INT PRIMARY KEY, v INT)");
    QString rows;
    for (int i = 1; i <= 2000; ++i)
        rows += (i > 1 ? "," : "") + QStringLiteral("(%1, 0)").arg(i);
    admin().exec("INSERT INTO big VALUES " + rows);
    Table t(admin(), "big");
    t.open();
    const long long before = RowsSent(admin());
    for (int r = 1; r <= 100; ++r) {
        t.setRecNo(r);
        t.edit();
        t.setField("v", r);
        t.post();
    }
    // One row read back per post (and the status queries' own rows), not 2000.
    EXPECT_LE(RowsSent(admin()) - before, 100 * 2 + 10);
    EXPECT_EQ(admin().scalar("SELECT SUM(v) FROM big").toInt(), 5050);
    t.setRecNo(50);
    EXPECT_EQ(t.fieldByName("v").asInteger(), 50);
}

// The session lets the server cut an over-long text without a word. A column made narrower
// after the table was opened (a restore of an older table, an ALTER by another program) refuses,
// at the write, a text that fitted the width read at opening; a widener may give the column room
// instead. Numbers written beside a text keep their handling (the server clips them as before).
TEST_F(TablePostTest, ATextIsCheckedAgainstItsColumnAsItIsAtTheWrite)
{
    Connection other;
    other.open(testdb::user(), QString(), dbName_, testdb::server());
    const QString eight = QStringLiteral("abcdefgh");
    const struct {
        const char* what;
        bool widen;         // the table's widener gives the column 20 characters again
        const char* stored; // the name the row holds afterwards
    } cases[] = {
        {"refused with the column's limit", false, "a"},
        {"kept whole in the widened column", true, "abcdefgh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        admin().exec("DROP TABLE IF EXISTS w");
        admin().exec("CREATE TABLE w (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, n TINYINT)");
        admin().exec("INSERT INTO w VALUES (1, 'a', 0)");
        Table t(admin(), "w");
        int asked = 0;
        if (c.widen)
            t.setTextWidener([&](Table& table, const QString& field, const QString& text) {
                ++asked;
                EXPECT_EQ(table.tableName(), "w");
                EXPECT_EQ(field, "name");
                EXPECT_EQ(text, eight);
                other.exec("ALTER TABLE w MODIFY name VARCHAR(20) NOT NULL");
                return true;
            });
        t.open();
        // Another program narrows the column after the table was opened.
        other.exec("ALTER TABLE w MODIFY name VARCHAR(5) NOT NULL");
        t.edit();
        t.setField("name", eight); // fits the 20 read at opening
        t.setField("n", 300);
        if (c.widen) {
            ASSERT_NO_THROW(t.post());
            EXPECT_EQ(asked, 1);
            // The number is clipped by the server, as it always was.
            EXPECT_EQ(admin().scalar("SELECT n FROM w WHERE id=1").toInt(), 127);
        } else {
            try {
                t.post();
                ADD_FAILURE() << "written";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.message().contains("\"abcdefgh\" has 8 characters, more than the 5 "
                                                 "its column holds"))
                    << e.message().toStdString();
            }
            t.cancel();
            EXPECT_EQ(admin().scalar("SELECT n FROM w WHERE id=1").toInt(), 0);
        }
        EXPECT_EQ(admin().scalar("SELECT name FROM w WHERE id=1").toString(), c.stored);
    }
}

// The server stores a letter its column's character set cannot hold as "?", without a word. A
// text with such letters is refused at the write, naming the column, the text, the character
// set and the letters, and nothing of the row is written; the server judges which letters a set
// holds.
TEST_F(TablePostTest, LettersAColumnsCharacterSetCannotHoldAreRefused)
{
    admin().exec("CREATE TABLE cs (id INT PRIMARY KEY, l VARCHAR(40) CHARACTER SET latin1 NOT NULL, "
                 "m VARCHAR(40) CHARACTER SET utf8mb3 NOT NULL, u VARCHAR(40) CHARACTER SET "
                 "utf8mb4 NOT NULL, n INT NOT NULL, t TEXT CHARACTER SET latin1 NULL)");
    admin().exec("INSERT INTO cs VALUES (1, 'a', 'a', 'a', 0, 'a')");
    const QString lark = QString::fromUtf8("_\xD0\x96\xD0\xB0\xD0\xB2\xD0\xBE\xD1\x80\xD0\xBE"
                                           "\xD0\xBD\xD0\xBE\xD0\xBA");
    const QString bird = QString::fromUtf8("song \xF0\x9F\x90\xA6");
    const struct {
        const char* column;
        QString text;
        const char* charset;  // the set named when refused
        QString letters;      // the letters named when refused; empty: stored as it is
    } cases[] = {
        {"l", QString::fromUtf8("M\xC3\xBCller"), "latin1", {}},
        {"l", "plain_ascii", "latin1", {}},
        {"l", lark, "latin1",
         QString::fromUtf8("\xD0\x96 \xD0\xB0 \xD0\xB2 \xD0\xBE \xD1\x80 \xD0\xBD \xD0\xBA")},
        {"m", lark, "utf8mb3", {}},
        {"m", bird, "utf8mb3", QString::fromUtf8("\xF0\x9F\x90\xA6")},
        {"u", lark + bird, "utf8mb4", {}},
        // A text column has no width, but a character set all the same.
        {"t", lark, "latin1",
         QString::fromUtf8("\xD0\x96 \xD0\xB0 \xD0\xB2 \xD0\xBE \xD1\x80 \xD0\xBD \xD0\xBA")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text.toStdString());
        const QString column = QLatin1String(c.column);
        admin().exec("UPDATE cs SET " + column + "='a', n=0");
        Table t(admin(), "cs");
        t.open();
        t.edit();
        t.setField(column, c.text);
        t.setField("n", 1);
        if (c.letters.isEmpty()) {
            ASSERT_NO_THROW(t.post());
            EXPECT_EQ(admin().scalar("SELECT " + column + " FROM cs").toString(), c.text);
            continue;
        }
        try {
            t.post();
            ADD_FAILURE() << "written";
        } catch (const TextRefused& e) {
            EXPECT_EQ(e.message(), "The " + column + " \"" + c.text + "\" has letters that its "
                                   "column's character set " + c.charset + " cannot hold: "
                                   + c.letters + ".");
        }
        t.cancel();
        EXPECT_EQ(admin().scalar("SELECT CONCAT(" + column + ", n) FROM cs").toString(), "a0");
    }
}

} // namespace
