/*
 * Tests for the raw-feature tables that the gateway makes, counts and reads. A fixture counts a
 * table's columns through information_schema and bulk-loads frames from a scratch text file. The
 * tests check the column layout per number of slave channels and how a repeated create answers.
 * They also check that a scan, opened with OpenRawScan and drained by repeated ReadRawScanNext
 * calls, returns every row in key order in bounded chunks, and that reading a table in another
 * database leaves the connection's current database unchanged.
 */
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "support/testdb.h"

#include <QFile>
#include <gtest/gtest.h>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

class RawTest : public DbTest {
protected:
    void TearDown() override
    {
        // The cross-database test creates this second database; it is dropped before the base
        // teardown so that no run leaves it behind, even when that test fails.
        admin().exec("DROP DATABASE IF EXISTS " + quoteIdentifier(dbName_ + "_b"));
        DbTest::TearDown();
    }
    int columns(const QString& table, const QString& database = {})
    {
        // An empty database argument means the test's own database.
        return admin()
            .scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                    + quoteText(database.isEmpty() ? dbName_ : database)
                    + " AND TABLE_NAME=" + quoteText(table))
            .toInt();
    }
    // Loads frames (time t, file index f) as the raw-feature writer does: a text file of
    // tab-separated rows loaded in one statement. Files of `files` frames each, amplitude =
    // running row number.
    void load(TDataForm& g, const QString& table, int rows, int perFile)
    {
        const QString path = platform::makeScratchFile("features_out", ".txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < rows; ++i) {
            // Each line holds time, file index and amplitude, then 11 more values, 14 fields in
            // all, matching a table with no slave channels. With perFile 700, row 701 gets time
            // (701 % 700 + 1) * 10 = 20, file index 1 and amplitude 701.
            QString line = QString::number((i % perFile + 1) * 10) + '\t'
                           + QString::number(i / perFile) + '\t' + QString::number(i);
            for (int c = 0; c < 11; ++c)
                line += QStringLiteral("\t%1").arg(c);
            f.write(line.toLatin1() + '\n');
        }
        f.close();
        // The load runs through the gateway's own connection, so it exercises the same path as the
        // raw-feature writer.
        g.RunCommand("LOAD DATA LOCAL INFILE " + quoteText(path) + " INTO TABLE "
                     + quoteIdentifier(table));
        QFile::remove(path);
    }
};

TEST_F(RawTest, CreationWithSlaveChannels)
{
    TDataForm& g = gateway();
    EXPECT_EQ(g.CreateRawFeaturesTable("raw_R109_34", 3), "raw_R109_34");
    // With 0, 1 and 3 slave channels the tables have 14, 19 and 29 columns, so each slave channel
    // adds 5. information_schema is queried with the lower-case table name.
    EXPECT_EQ(columns("raw_r109_34"), 29);
    EXPECT_EQ(g.CountSlaveChannels("raw_R109_34", 1), 3);
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM "
                             "information_schema.STATISTICS WHERE TABLE_SCHEMA="
                             + quoteText(dbName_) + " AND TABLE_NAME='raw_r109_34' AND "
                             "INDEX_NAME='PRIMARY'")
                  .toString(),
              "file_index,time");
    EXPECT_EQ(admin().scalar("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                             "TABLE_SCHEMA=" + quoteText(dbName_)
                             + " AND TABLE_NAME='raw_r109_34' AND ORDINAL_POSITION=29")
                  .toString(),
              "s3_highpass_power");

    g.CreateRawFeaturesTable("raw_one", 1);
    g.CreateRawFeaturesTable("raw_none", 0);
    EXPECT_EQ(columns("raw_one"), 19);
    EXPECT_EQ(columns("raw_none"), 14);

    const struct {
        const char* name;
        int slaves;
        QString result;
        const char* warning;
    } cases[] = {
        {"raw_one", 3, "", "Existing table does not contain enough fields for the slave channels."},
        {"raw_one", 1, "raw_one", nullptr},
        {"raw_none", 0, "raw_none", nullptr},
        {"raw_R109_34", 2, "raw_R109_34", nullptr},
        {"", 0, "", "failed to generate raw feature table (empty name string)"},
        {"7raw", 0, "", "Error: table name must start with a letter."},
    };
    for (const auto& c : cases) {
        ui::DialogScript::clear();
        EXPECT_EQ(g.CreateRawFeaturesTable(c.name, c.slaves), c.result) << c.name << c.slaves;
        if (c.warning) {
            ASSERT_EQ(ui::DialogScript::shown().size(), 1) << c.name;
            EXPECT_EQ(ui::DialogScript::shown()[0].text, c.warning);
        } else {
            EXPECT_TRUE(ui::DialogScript::shown().isEmpty()) << c.name;
        }
    }
    // The refused request for 3 slave channels did not widen raw_one.
    EXPECT_EQ(columns("raw_one"), 19);
    EXPECT_FALSE(tables().contains("7raw"));
}

TEST_F(RawTest, SlaveCountLeavesTheComponentsAlone)
{
    TDataForm& g = gateway();
    g.CreateRawFeaturesTable("raw_none", 0);
    g.CreateRawFeaturesTable("raw_two", 2);
    // An open, positioned Records dataset and a result the caller holds let the test check that
    // counting runs apart from both.
    g.Records.open();
    g.Records.setRecNo(1);
    const TDataForm::Rows held = g.RunQuery("SELECT 42");
    const struct {
        const char* table;
        int slaves;
        int result;
    } cases[] = {{"raw_none", 0, 1}, {"raw_none", 1, 0}, {"raw_two", 1, 2}, {"raw_two", 2, 2},
                 {"raw_two", 3, 0}, {"recs0", 1, 6}, {"raw_none", 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(g.CountSlaveChannels(c.table, c.slaves), c.result) << c.table << c.slaves;
    EXPECT_EQ(g.Records.tableName(), "recs0");
    EXPECT_TRUE(g.Records.active());
    EXPECT_EQ(held->field(0).asInteger(), 42);
    EXPECT_THROW(g.CountSlaveChannels("no_such_table", 1), DbError);
    EXPECT_EQ(g.Records.tableName(), "recs0");
}

TEST_F(RawTest, ScanDeliversEveryRowInChunks)
{
    TDataForm& g = gateway();
    ASSERT_EQ(g.CreateRawFeaturesTable("raw_scan", 0), "raw_scan");
    // 2500 rows at 700 per file span file indexes 0 to 3. Load order matches the (file_index,
    // time) key order, so the amplitude equals the row's position in a key-ordered scan.
    load(g, "raw_scan", 2500, 700);
    ASSERT_EQ(admin().scalar("SELECT COUNT(*) FROM raw_scan").toInt(), 2500);

    g.OpenRawScan(dbName_, "raw_scan");
    QList<int> sizes;
    int expected = 0;
    bool consecutive = true;
    for (;;) {
        // Each call returns at most 1000 rows and continues where the previous call stopped. An
        // empty result marks the end.
        const std::vector<RawFeatureRow> rows = g.ReadRawScanNext("raw_scan", 1000);
        sizes << static_cast<int>(rows.size());
        if (rows.empty())
            break;
        for (const RawFeatureRow& r : rows)
            consecutive = consecutive && r.features[0] == expected++;
        // This bound stops the loop if the scan never returns an empty chunk.
        ASSERT_LE(sizes.size(), 5);
    }
    // 2500 rows come back as 1000, 1000 and 500, then an empty chunk.
    EXPECT_EQ(sizes, (QList<int>{1000, 1000, 500, 0}));
    EXPECT_TRUE(consecutive);
    EXPECT_EQ(expected, 2500);

    // A second open of the same table starts again from the first row.
    g.OpenRawScan(dbName_, "raw_scan");
    // The first row by key is file 0 at time 10 with amplitude 0.
    const std::vector<RawFeatureRow> again = g.ReadRawScanNext("raw_scan", 3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].time, 10);
    EXPECT_EQ(again[0].file_index, 0);
    EXPECT_EQ(again[0].features[0], 0);
}

TEST_F(RawTest, ScanOfAnotherDatabaseLeavesTheConnectionWhereItWas)
{
    TDataForm& g = gateway();
    const QString other = dbName_ + "_b";
    admin().exec("CREATE DATABASE " + quoteIdentifier(other));
    // Tables of the raw-feature columns, made elsewhere.
    QString columns;
    for (const QString& c : RawFeatureColumns(0))
        columns += quoteIdentifier(c) + " int NOT NULL DEFAULT 0, ";
    // The other database's table has the primary key, so its rows come back ordered by
    // (file_index, time).
    admin().exec("CREATE TABLE " + quoteIdentifier(other) + ".raw_x (" + columns
                 + "PRIMARY KEY(file_index, time))");
    admin().exec("INSERT INTO " + quoteIdentifier(other)
                 + ".raw_x (time, file_index, amplitude) VALUES (1,0,5),(2,0,6),(1,1,7)");
    // A table of the same name in the connection's own database is not the one read.
    admin().exec("CREATE TABLE raw_x (" + columns.chopped(2) + ")");

    // Reading the other database must not switch the connection's current database, neither when
    // the scan opens nor while it reads.
    g.OpenRawScan(other, "raw_x");
    EXPECT_EQ(g.MyConnection1.database(), dbName_);
    const std::vector<RawFeatureRow> other_rows = g.ReadRawScanNext("raw_x", 10);
    ASSERT_EQ(other_rows.size(), 3u);
    // The row (file 0, time 1) comes first, so the amplitude is 5 from the other database, not a
    // value from the own database's raw_x.
    EXPECT_EQ(other_rows[0].features[0], 5);
    EXPECT_EQ(g.MyConnection1.database(), dbName_);

    // Failures: a missing table or database, a name that is no name.
    EXPECT_THROW(g.OpenRawScan(other, "raw_missing"), DbError);
    EXPECT_THROW(g.OpenRawScan(dbName_ + "_nope", "raw_x"), DbError);
    // A database name carrying SQL is refused as an error and runs nothing.
    EXPECT_THROW(g.OpenRawScan("a; DROP DATABASE x", "raw_x"), DbError);
    EXPECT_EQ(g.MyConnection1.database(), dbName_);
    // The empty database name means the connection's own.
    admin().exec("INSERT INTO raw_x (time, file_index, amplitude) VALUES (9,9,99)");
    // The own raw_x holds only the row inserted just above, amplitude 99.
    g.OpenRawScan("", "raw_x");
    const std::vector<RawFeatureRow> own = g.ReadRawScanNext("raw_x", 10);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].features[0], 99);

    // A table without the columns of a frame holds no raw-feature rows.
    admin().exec("CREATE TABLE raw_short (time int, file_index int, amplitude smallint)");
    admin().exec("INSERT INTO raw_short VALUES (1,0,5)");
    g.OpenRawScan("", "raw_short");
    try {
        // Opening the scan succeeds; the column count is checked on read, and the error gives the
        // table's 3 columns against the 14 a frame has.
        g.ReadRawScanNext("raw_short", 10);
        ADD_FAILURE() << "read";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("has 3 columns, not the 14")) << e.message().toStdString();
    }
}

}  // namespace
