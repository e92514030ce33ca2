#include "store/sqldump.h"
#include "store/tablereader.h"
#include "platform/dialogs.h"
#include "support/file_size_limit.h"
#include "support/scratch_mount.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::db::quoteIdentifier;

namespace {

// ---------------------------------------------------------------- splitting scripts

struct SplitCase {
    const char* name;
    const char* script;
    QStringList statements;
};

QStringList splitByCharacters(const QString& script)
{
    CSqlScriptSplitter s;
    QStringList out;
    for (const QChar c : script)
        s.feed(QStringView(&c, 1), out);
    s.finish(out);
    return out;
}

TEST(SqlScriptSplitter, CasesWholeAndCharacterByCharacter)
{
    const SplitCase cases[] = {
        {"two statements", "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        {"semicolon in single quotes", "INSERT INTO t VALUES ('a;b');", {"INSERT INTO t VALUES ('a;b')"}},
        {"doubled quote", "SELECT 'it''s; x';SELECT 2", {"SELECT 'it''s; x'", "SELECT 2"}},
        {"escaped quote", "SELECT 'back\\'slash;';", {"SELECT 'back\\'slash;'"}},
        {"escaped backslash ends text", "SELECT 'a\\\\'; SELECT 6", {"SELECT 'a\\\\'", "SELECT 6"}},
        {"double quotes", "SELECT \"dq;\\\"x\";", {"SELECT \"dq;\\\"x\""}},
        {"backticks", "SELECT `we;ird` FROM t ;", {"SELECT `we;ird` FROM t"}},
        {"dash comment", "-- comment; here\nSELECT 1;", {"SELECT 1"}},
        {"dash comment at end", "SELECT 1; --", {"SELECT 1"}},
        {"two dashes without blank", "SELECT 1--2;", {"SELECT 1--2"}},
        {"hash comment", "# hash; comment\nSELECT 3", {"SELECT 3"}},
        {"block comment", "/* block; */ SELECT 4;", {"SELECT 4"}},
        {"block comment with stars", "SELECT /** a; **/ 7;", {"SELECT   7"}},
        {"kept comment", "/*!40101 SET x=1 */;", {"/*!40101 SET x=1 */"}},
        {"empty statements", ";;  ;\n", {}},
        {"comment marks in texts", "SELECT '-- no'; SELECT \"# no\"; SELECT '/* no */'",
         {"SELECT '-- no'", "SELECT \"# no\"", "SELECT '/* no */'"}},
        {"unterminated comment", "SELECT 5 /* open", {"SELECT 5"}},
        {"line breaks inside text", "INSERT INTO t VALUES ('a\nb;\nc');", {"INSERT INTO t VALUES ('a\nb;\nc')"}},
        {"division and minus", "SELECT 6/2-1;", {"SELECT 6/2-1"}},
    };
    for (const SplitCase& c : cases) {
        const QString script = QString::fromUtf8(c.script);
        EXPECT_EQ(CSqlScriptSplitter::split(script), c.statements) << c.name;
        EXPECT_EQ(splitByCharacters(script), c.statements) << c.name << " (by characters)";
    }
}

TEST(SqlScriptSplitter, TablesAStatementWrites)
{
    const struct {
        const char* statement;
        QStringList tables;
    } cases[] = {
        {"DROP TABLE IF EXISTS `a`, b", {"a", "b"}},
        {"drop table x restrict", {"x"}},
        {"CREATE TABLE `syll_r1` (`recnum` int)", {"syll_r1"}},
        {"create table if not exists t2 (a int)", {"t2"}},
        {"INSERT INTO `animals` (`bird_name`) VALUES ('x')", {"animals"}},
        {"insert ignore into db1.t3 values (1)", {"db1.t3"}},
        {"REPLACE t4 VALUES (1)", {"t4"}},
        {"TRUNCATE TABLE t5", {"t5"}},
        {"SELECT * FROM t6", {}},
        {"SET NAMES utf8mb4", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSqlRestorer::tablesWritten(QLatin1String(c.statement)), c.tables) << c.statement;
}

// ---------------------------------------------------------------- backup and restore

class SqlDumpTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        conn_ = std::make_unique<platform::db::Connection>();
        conn_->open(testdb::user(), "", dbName_, testdb::server());
    }
    void TearDown() override
    {
        conn_.reset();
        DbTest::TearDown();
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // A fixture of hard values: NULLs, quotes, backslashes, UTF-8, reals, zero dates, binary,
    // a composite key over more rows than one read, a table without key, an auto-increment
    // counter and a zero key, and a view.
    void makeFixture()
    {
        auto& a = admin();
        a.exec("CREATE TABLE fx (a INT NOT NULL, b VARCHAR(20) NOT NULL, t TEXT NULL, d DOUBLE NULL, "
               "f FLOAT NULL, n DECIMAL(14,4) NULL, dt DATE NOT NULL DEFAULT '0000-00-00', "
               "ts DATETIME(3) NULL, tm TIME NULL, bin VARBINARY(16) NULL, bits BIT(5) NULL, "
               "e ENUM('x','y') NULL, PRIMARY KEY (a, b)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
        a.exec("INSERT INTO fx (a, b) VALUES (1, 'a')");
        a.exec("INSERT INTO fx VALUES (1, 'b', 'it''s \\\\ back\\\\slash; \"dq\" -- no /* no */ # no', "
               "0.1e0+0.2e0, 0.123456789e0, 12345678.1234, '2020-02-29', '2020-01-01 12:34:56.789', "
               "'-838:59:59', 0x00FF27275C0A, b'10101', 'y')");
        a.exec(QString::fromUtf8(
            "INSERT INTO fx VALUES (2, 'ü😀', 'ümlaut 日本 😀', 1e-300, 3.4e38, -0.0001, "
            "'0000-00-00', '0000-00-00 00:00:00', '00:00:00', X'', b'0', 'x')"));
        a.exec("INSERT INTO fx VALUES (3, 'max', 'line1\\nline2\\r\\n\\ttab\\Zend', "
               "1.7976931348623157e308, 1.17549435e-38, 0, '9999-12-31', '1000-01-01 00:00:00.001', "
               "'23:59:59', 0x00, b'11111', NULL)");
        QString rows;
        for (int i = 0; i < 2600; ++i) {
            if (!rows.isEmpty())
                rows += ',';
            rows += QStringLiteral("(%1, 'k%2', 'row %3', %4e0, %5e0, %6, '2021-03-%7')")
                        .arg(10 + i / 7)
                        .arg(i % 7)
                        .arg(i)
                        .arg(i * 0.37 + 1.0 / 3.0, 0, 'g', 17)
                        .arg(i / 9.0, 0, 'g', 9)
                        .arg(i)
                        .arg(1 + i % 28);
        }
        a.exec("INSERT INTO fx (a, b, t, d, f, n, dt) VALUES " + rows);

        a.exec("CREATE TABLE nokey (x INT, y VARCHAR(10)) ENGINE=InnoDB");
        QString dup;
        for (int i = 0; i < 1500; ++i)
            dup += (dup.isEmpty() ? "" : ",") + QStringLiteral("(%1, 'v%2')").arg(i % 3).arg(i % 5);
        a.exec("INSERT INTO nokey VALUES " + dup);

        a.exec("CREATE TABLE auto_t (id INT NOT NULL AUTO_INCREMENT, v VARCHAR(5), PRIMARY KEY (id)) "
               "AUTO_INCREMENT=100");
        a.exec("SET SESSION sql_mode='NO_AUTO_VALUE_ON_ZERO'");
        a.exec("INSERT INTO auto_t VALUES (0, 'zero'), (5, 'five')");
        a.exec("SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'");
        a.exec("CREATE VIEW v_fx AS SELECT a, b FROM fx WHERE a < 3");
    }

    QStringList state(const QStringList& tables)
    {
        QStringList out;
        for (const QString& t : tables) {
            platform::db::Query q(admin());
            q.open("CHECKSUM TABLE " + quoteIdentifier(t) + " EXTENDED");
            out << t + " checksum " + q.field(1).asString();
            q.open("SHOW CREATE TABLE " + quoteIdentifier(t));
            out << q.field(1).asString();
            out << t + " rows " + admin().scalar("SELECT COUNT(*) FROM " + quoteIdentifier(t)).toString();
        }
        return out;
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::db::Connection> conn_;
};

TEST_F(SqlDumpTest, BackupDropRestoreGivesIdenticalTables)
{
    makeFixture();
    const QStringList tables = {"fx", "nokey", "auto_t"};
    const QStringList before = state(tables);
    const QString viewBefore = admin().scalar("SELECT GROUP_CONCAT(b ORDER BY b) FROM v_fx").toString();

    CSqlDumper dumper(*conn_, {}, path("all.sql"));
    int lastPercent = -1;
    int steps = 0;
    while (dumper.step()) {
        EXPECT_GE(dumper.percent(), lastPercent);
        lastPercent = dumper.percent();
        ++steps;
    }
    ASSERT_FALSE(dumper.failed()) << dumper.error().toStdString();
    EXPECT_EQ(dumper.percent(), 100);
    EXPECT_GT(steps, 5); // the work came in pieces
    EXPECT_EQ(dumper.tablesWritten(), 4);
    EXPECT_EQ(dumper.rowsWritten(), 4 + 2600 + 1500 + 2);
    EXPECT_TRUE(QFile::exists(path("all.sql")));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"all.sql"});

    for (const char* t : {"fx", "nokey", "auto_t"})
        admin().exec(QStringLiteral("DROP TABLE ") + t);
    admin().exec("DROP VIEW v_fx");

    CSqlRestorer restorer(*conn_, path("all.sql"));
    EXPECT_TRUE(restorer.tablesReplaced().isEmpty());
    ASSERT_TRUE(restorer.run()) << restorer.failedStatement().left(300).toStdString() << ": "
                                << restorer.serverMessage().toStdString();
    EXPECT_EQ(restorer.percent(), 100);
    EXPECT_EQ(state(tables), before);
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(b ORDER BY b) FROM v_fx").toString(), viewBefore);
    // The program's session settings are back after the script changed them.
    EXPECT_EQ(conn_->scalar("SELECT @@SESSION.sql_mode").toString(), "NO_ENGINE_SUBSTITUTION");
    EXPECT_EQ(conn_->scalar("SELECT @@SESSION.foreign_key_checks").toInt(), 1);
}

TEST_F(SqlDumpTest, OneTableAndWhatARestoreReplaces)
{
    makeFixture();
    CSqlDumper dumper(*conn_, {"AUTO_T"}, path("one.sql"));
    ASSERT_TRUE(dumper.run()) << dumper.error().toStdString();
    EXPECT_EQ(dumper.tablesWritten(), 1);
    EXPECT_EQ(dumper.rowsWritten(), 2);
    admin().exec("UPDATE auto_t SET v='changed'");
    admin().exec("UPDATE fx SET t='kept' WHERE a=1 AND b='a'");

    CSqlRestorer restorer(*conn_, path("one.sql"));
    EXPECT_EQ(restorer.tablesReplaced(), QStringList{"auto_t"});
    ASSERT_TRUE(restorer.run());
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(v ORDER BY id) FROM auto_t").toString(), "zero,five");
    EXPECT_EQ(admin().scalar("SELECT t FROM fx WHERE a=1 AND b='a'").toString(), "kept");
}

TEST_F(SqlDumpTest, FailedBackupLeavesNoFileAndKeepsTheOldOne)
{
    makeFixture();
    // A table that is not there: nothing is written.
    CSqlDumper missing(*conn_, {"no_such"}, path("missing.sql"));
    EXPECT_FALSE(missing.run());
    EXPECT_TRUE(missing.error().contains("no_such"));
    EXPECT_FALSE(QFile::exists(path("missing.sql")));
    // A folder that is not there.
    CSqlDumper nofolder(*conn_, {"fx"}, path("none/x.sql"));
    EXPECT_FALSE(nofolder.run());
    EXPECT_FALSE(nofolder.error().isEmpty());

    // A failure half-way: the table goes while the backup runs.
    QFile old(path("old.sql"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old backup");
    old.close();
    CSqlDumper dumper(*conn_, {"auto_t", "nokey"}, path("old.sql"));
    while (dumper.step() && dumper.tableNumber() < 2) {
    }
    admin().exec("DROP TABLE nokey");
    while (dumper.step()) {
    }
    EXPECT_TRUE(dumper.failed());
    QFile check(path("old.sql"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "old backup");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.sql"});
}

// A backup onto a full disk fails with the system's reason and leaves nothing there.
TEST_F(SqlDumpTest, BackupOntoAFullDiskNamesTheReason)
{
    ScratchMount full(16);
    if (full.path().isEmpty())
        GTEST_SKIP() << "this machine does not allow a file system of the test's own";
    makeFixture();
    CSqlDumper dumper(*conn_, {}, full.path() + "/all.sql");
    EXPECT_FALSE(dumper.run());
    EXPECT_TRUE(dumper.error().contains("No space left on device")) << dumper.error().toStdString();
    EXPECT_TRUE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A backup whose last bytes cannot be written out (the disk fills while they go out; here a
// limit on the size of the process's files) is told as failed and leaves no backup cut short
// under its name: before, it was put in place without its end, and the run said it was done.
TEST_F(SqlDumpTest, ABackupWhoseLastBytesCannotBeWrittenIsToldAndLeavesNothing)
{
    makeFixture();
    CSqlDumper whole(*conn_, {}, path("whole.sql"));
    ASSERT_TRUE(whole.run()) << whole.error().toStdString();
    const qint64 size = QFileInfo(path("whole.sql")).size();
    ASSERT_GT(size, 64);
    bool done = true;
    QString error;
    {
        FileSizeLimit full(static_cast<rlim_t>(size - 16));
        ASSERT_TRUE(full.set());
        CSqlDumper cut(*conn_, {}, path("cut.sql"));
        done = cut.run();
        error = cut.error();
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("cut.sql")));
}

TEST_F(SqlDumpTest, RestoreStopsAtTheFirstFailingStatement)
{
    QFile f(path("bad.sql"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SET SESSION sql_mode='ANSI';\n"
            "CREATE TABLE ok1 (a int);\n"
            "-- the next one fails\n"
            "INSERT INTO missing_table VALUES ('a;b');\n"
            "CREATE TABLE ok2 (a int);\n");
    f.close();
    CSqlRestorer r(*conn_, path("bad.sql"));
    EXPECT_FALSE(r.run());
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.statementsRun(), 2);
    EXPECT_EQ(r.failedNumber(), 3);
    EXPECT_EQ(r.failedStatement(), "INSERT INTO missing_table VALUES ('a;b')");
    EXPECT_TRUE(r.serverMessage().contains("missing_table")) << r.serverMessage().toStdString();
    EXPECT_EQ(tables(), QStringList{"ok1"});
    EXPECT_EQ(conn_->scalar("SELECT @@SESSION.sql_mode").toString(), "NO_ENGINE_SUBSTITUTION");

    CSqlRestorer none(*conn_, path("absent.sql"));
    EXPECT_FALSE(none.run());
    EXPECT_FALSE(none.error().isEmpty());
}

// Rows whose letters the table's columns cannot hold (a file table an older version made latin1)
// are not run: the session would store each such letter as "?" without a word. The restore stops
// there with the reason, the table as it was; rows that fit their columns, letters held by a
// utf8mb4 column beside a latin1 one among them, are restored as they are.
TEST_F(SqlDumpTest, RowsWithLettersTheirColumnsCannotHoldAreRefused)
{
    const char* kLatin1FileTable =
        "CREATE TABLE %1 (`bird_ID` char(10) NOT NULL default '0', `file_index` int(11) NOT "
        "NULL default '0', `file_name` char(60) NOT NULL default '', `note` varchar(20) "
        "CHARACTER SET utf8mb4 NOT NULL default '') DEFAULT CHARSET=latin1";
    struct Case {
        const char* name;
        const char* script;       // run on a latin1 file table `ft` holding one row
        const char* refused;      // the reason told; null: the script runs whole
        QStringList names_after;  // file_name of every row after the restore, by file_index
    };
    const Case cases[] = {
        {"rows of this program's backup",
         "INSERT INTO `ft` (`bird_ID`,`file_index`,`file_name`,`note`) VALUES\n"
         "('b1',1,'song.wav',''),\n('b1',2,'пение_44k.wav','');",
         "The file_name \"пение_44k.wav\" has letters that its column's character set latin1 "
         "cannot hold: п е н и.",
         {"old.wav"}},
        {"a whole table of another tool's backup, without a column list",
         "DROP TABLE IF EXISTS `ft`;\n"
         "CREATE TABLE `ft` (`bird_ID` char(10) NOT NULL default '0', `file_index` int(11) NOT "
         "NULL default '0', `file_name` char(60) NOT NULL default '', `note` varchar(20) "
         "CHARACTER SET utf8mb4 NOT NULL default '') DEFAULT CHARSET=latin1;\n"
         "INSERT INTO `ft` VALUES ('b1',1,'it''s, \\'ok\\'','x'),('птица',2,'b.wav','');",
         "The bird_ID \"птица\" has letters that its column's character set latin1 cannot hold: "
         "п т и ц а.",
         {}},
        {"a change of a row",
         "UPDATE ft SET file_name='Жаворонок.wav' WHERE file_index=0;",
         "The file_name \"Жаворонок.wav\" has letters that its column's character set latin1 "
         "cannot hold: Ж а в о р н к.",
         {"old.wav"}},
        {"letters of latin1 and of a utf8mb4 column",
         "INSERT INTO ft (bird_ID, file_index, file_name, note) VALUES "
         "('b1', 1, 'Müller_é.wav', 'пение (хор)'), ('b2', 2, 'x.wav', '日本');",
         nullptr,
         {"old.wav", "Müller_é.wav", "x.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        admin().exec("DROP TABLE IF EXISTS ft");
        admin().exec(QString::fromLatin1(kLatin1FileTable).arg("ft"));
        admin().exec("INSERT INTO ft VALUES ('b0', 0, 'old.wav', '')");
        QFile f(path("letters.sql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.script);
        f.close();
        CSqlRestorer r(*conn_, path("letters.sql"));
        const bool ran = r.run();
        QStringList names;
        QSqlQuery q = admin().run("SELECT file_name FROM ft ORDER BY file_index");
        while (q.next())
            names << q.value(0).toString();
        EXPECT_EQ(names, c.names_after);
        EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM ft WHERE CONCAT(bird_ID, file_name, note) "
                                 "LIKE '%?%'").toInt(), 0);
        if (!c.refused) {
            EXPECT_TRUE(ran) << r.serverMessage().toStdString();
            continue;
        }
        EXPECT_FALSE(ran);
        EXPECT_EQ(r.serverMessage(), QString::fromUtf8(c.refused));
        EXPECT_TRUE(r.failureText().contains("It was not run, as its table cannot hold its letters:"))
            << r.failureText().toStdString();
    }
}

TEST_F(SqlDumpTest, TableReaderReadsExactTextInKeyOrder)
{
    makeFixture();
    CTableReader reader(*conn_, "fx", 500);
    EXPECT_EQ(reader.rowCount(), 2604);
    std::vector<QVector<TableValue>> rows;
    qint64 seen = 0;
    int previousA = -1;
    QString previousB;
    while (reader.next(rows)) {
        for (const auto& r : rows) {
            const int a = r[0].text.toInt();
            // Key order, no row twice.
            EXPECT_TRUE(a > previousA || (a == previousA && r[1].text > previousB))
                << a << " " << r[1].text.toStdString();
            previousA = a;
            previousB = r[1].text;
            if (a == 1 && r[1].text == "b") {
                EXPECT_EQ(r[3].text, "0.30000000000000004");
                EXPECT_EQ(r[9].text, "00FF27275C0A");
                EXPECT_EQ(r[10].text, "15");
            }
            if (a == 1 && r[1].text == "a") {
                EXPECT_TRUE(r[2].null);
            }
            if (a == 2) {
                EXPECT_EQ(r[6].text, "0000-00-00");
            }
            ++seen;
        }
    }
    EXPECT_EQ(seen, 2604);
    EXPECT_EQ(reader.columns()[3].type, "double");
    EXPECT_TRUE(reader.columns()[3].numeric);
    EXPECT_TRUE(reader.columns()[9].binary);
    EXPECT_TRUE(reader.columns()[7].temporal);
}

// Two tables of 5,000 rows backed up into one file, and copies of it cut short where a copy
// breaks off: after a row's ")" (what is left is a valid INSERT of fewer rows), right after a
// table's DROP, inside the end line. Each is refused before its first statement, naming where it
// ends, and the tables stay as they were. A file whose end line is followed by blank lines, and
// a script without the backup's first line (typed by hand), run as before.
TEST_F(SqlDumpTest, ABackupCutShortIsRefusedBeforeAnythingRuns)
{
    for (const char* t : {"syll_t20", "syll_t21"}) {
        admin().exec(QStringLiteral("CREATE TABLE %1 (n INT NOT NULL PRIMARY KEY, v VARCHAR(12))").arg(t));
        admin().exec(QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('v', seq) FROM seq_1_to_5000").arg(t));
    }
    const QStringList tables = {"syll_t20", "syll_t21"};
    CSqlDumper dumper(*conn_, tables, path("all.sql"));
    ASSERT_TRUE(dumper.run()) << dumper.error().toStdString();
    QFile whole(path("all.sql"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray text = whole.readAll();
    admin().exec("UPDATE syll_t20 SET v='changed' WHERE n=1");
    const QStringList before = state(tables);

    const QByteArray drop21 = "DROP TABLE IF EXISTS `syll_t21`;\n";
    const qsizetype afterRow = text.indexOf("(2448,'v2448')") + 14;
    const qsizetype afterDrop = text.indexOf(drop21) + drop21.size();
    ASSERT_GT(afterRow, 14);
    ASSERT_GT(afterDrop, drop21.size());
    const struct {
        const char* name;
        qsizetype length;
        const char* table; // the table named as where it ends
    } cuts[] = {
        {"after a row", afterRow, "syll_t20"},
        {"after a drop", afterDrop, "syll_t21"},
        {"inside the end line", text.size() - 6, nullptr},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("cut_%1.sql").arg(c.length));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.left(c.length));
        f.close();
        CSqlRestorer restorer(*conn_, file);
        EXPECT_FALSE(restorer.run());
        EXPECT_EQ(restorer.statementsRun(), 0);
        const QString why = restorer.failureText();
        EXPECT_TRUE(why.contains("is a backup cut short")) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("It ends at byte %1").arg(c.length))) << why.toStdString();
        if (c.table) {
            EXPECT_TRUE(why.contains(QStringLiteral("on the table %1").arg(c.table)))
                << why.toStdString();
        }
        EXPECT_TRUE(why.contains("Nothing was restored"));
        EXPECT_EQ(state(tables), before);
    }

    // Blank lines after the end line: whole.
    {
        QFile f(path("trailing.sql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text + "\r\n\n  \n");
        f.close();
        CSqlRestorer restorer(*conn_, path("trailing.sql"));
        ASSERT_TRUE(restorer.run()) << restorer.failureText().toStdString();
        EXPECT_EQ(admin().scalar("SELECT v FROM syll_t20 WHERE n=1").toString(), "v1");
    }
    // A script without the backup's first line has no end line to miss.
    {
        QFile f(path("typed.sql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("UPDATE syll_t21 SET v='typed' WHERE n=2;\nUPDATE syll_t21 SET v='typed' WHERE n=3");
        f.close();
        CSqlRestorer restorer(*conn_, path("typed.sql"));
        EXPECT_TRUE(restorer.run()) << restorer.failureText().toStdString();
        EXPECT_EQ(restorer.statementsRun(), 2);
    }
}

// A restore over a table another program holds (its whole table under LOCK TABLES, or rows read
// in an open transaction) waits a second for it and stops with a word that another program is
// using the table, while the other still holds it; the table keeps its rows.
TEST_F(SqlDumpTest, ARestoreOverAHeldTableGivesUpAfterAShortWait)
{
    admin().exec("CREATE TABLE held (n INT NOT NULL PRIMARY KEY)");
    admin().exec("INSERT INTO held SELECT seq FROM seq_1_to_300");
    CSqlDumper dumper(*conn_, {"held"}, path("held.sql"));
    ASSERT_TRUE(dumper.run()) << dumper.error().toStdString();

    const struct {
        const char* name;
        const char* hold;
        const char* release;
    } holds[] = {
        {"lock tables", "LOCK TABLES held WRITE", "UNLOCK TABLES"},
        {"a transaction", "START TRANSACTION", "COMMIT"},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.name);
        platform::db::Connection other;
        other.open(testdb::user(), "", dbName_, testdb::server());
        other.exec(QLatin1String(h.hold));
        other.scalar("SELECT COUNT(*) FROM held");
        CSqlRestorer restorer(*conn_, path("held.sql"));
        EXPECT_FALSE(restorer.run());
        // Told while the other program still holds the table: it reads its rows, all there.
        EXPECT_EQ(other.scalar("SELECT COUNT(*) FROM held").toInt(), 300);
        EXPECT_TRUE(restorer.failureText().contains(
            "Another program is using the table held: the restore waited 1 s for it"))
            << restorer.failureText().toStdString();
        EXPECT_TRUE(restorer.failedStatement().startsWith("DROP TABLE IF EXISTS `held`"));
        other.exec(QLatin1String(h.release));
        EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM held").toInt(), 300);
    }
    // Released, the same file restores.
    CSqlRestorer restorer(*conn_, path("held.sql"));
    EXPECT_TRUE(restorer.run()) << restorer.failureText().toStdString();
}

}  // namespace
