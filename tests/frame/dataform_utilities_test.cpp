/*
 * Tests the data gateway's utility calls against a test database: which tables and databases
 * exist, record counts and where they are stored, errors from drop, create and use, the open-table
 * click when its chooser cancels or names a missing table, and finding an animal from a table or
 * file name. Each test takes the gateway from the DbTest fixture and seeds rows through admin()
 * before calling it. The animal lookup reads a separate BRX database, so the third test builds its
 * animals table there and removes its own rows before and after.
 */
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using platform::db::DbError;
using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

class UtilitiesTest : public DbTest {};

TEST_F(UtilitiesTest, ExistenceAndCounts)
{
    TDataForm& g = gateway();
    EXPECT_TRUE(g.HasTable("Recs0"));
    // HasTable ignores letter case, while HasDatabase does not, as the upper-cased name below
    // shows.
    EXPECT_TRUE(g.HasTable("recs0"));
    EXPECT_FALSE(g.HasTable("recs9"));
    EXPECT_TRUE(g.HasDatabase(dbName_));
    EXPECT_FALSE(g.HasDatabase(dbName_.toUpper()));

    admin().exec("INSERT INTO recs0 (bird_ID) VALUES ('a'), ('b')");
    EXPECT_EQ(g.CountRecords("recs0"), 2);
    EXPECT_EQ(g.record_count, 2);
    EXPECT_EQ(g.recordsNum, 2);
    // A missing table counts as 0 and leaves record_count at its last value, 2.
    EXPECT_EQ(g.CountRecords("recs9"), 0);
    EXPECT_EQ(g.record_count, 2);
    g.Records1.setTableName("recs9");
    // CountTableRecords reports a missing table as -1, not 0.
    EXPECT_EQ(g.CountTableRecords(g.Records1), -1);
    EXPECT_EQ(g.CountTableRecords(g.Records), 2);

    EXPECT_THROW(g.DropTable("recs9"), DbError);
    EXPECT_THROW(g.CreateDatabase(dbName_), DbError);
    EXPECT_THROW(g.UseDatabase(dbName_ + "_none"), DbError);
    // The failed UseDatabase leaves the connection on the test database.
    EXPECT_EQ(g.MyConnection1.database(), dbName_);
}

TEST_F(UtilitiesTest, OpenTableCancelledChangesNothing)
{
    TDataForm& g = gateway();
    g.CountRecords("recs0");
    g.table_name = "recs0";
    // The chooser receives type 1; an empty name means the dialog was cancelled.
    g.tableChooser = [](int type) {
        EXPECT_EQ(type, 1);
        return QString();
    };
    g.openTableClick();
    EXPECT_EQ(g.Records.tableName(), "recs0");
    EXPECT_EQ(g.table_name, "recs0");
    // A chosen table that is gone leaves the current table where it was.
    g.Records.open();
    g.tableChooser = [](int) { return QStringLiteral("syll_gone"); };
    EXPECT_THROW(g.openTableClick(), DbError);
    EXPECT_EQ(g.Records.tableName(), "recs0");
    EXPECT_TRUE(g.Records.active());
}

TEST_F(UtilitiesTest, AnimalOfATableOrFileName)
{
    TDataForm& g = gateway();
    // The lookup reads the main database; rows of names unique to this run.
    admin().exec("CREATE DATABASE IF NOT EXISTS BRX");
    admin().exec("CREATE TABLE IF NOT EXISTS BRX.animals LIKE " + quoteIdentifier(dbName_)
                 + ".animals");
    // The pid modulo 100000, plus 100000, always has six digits: pid 4321 gives 104321.
    const QString digits = QString::number(QCoreApplication::applicationPid() % 100000 + 100000);
    const QString bird = "Q" + digits; // Q1nnnnn
    const QString other = "W" + digits + "x";
    // Clearing these names first lets the insert start from a known state.
    admin().exec("DELETE FROM BRX.animals WHERE bird_name IN (" + quoteText(bird) + ","
                 + quoteText(other) + ")");
    admin().exec("INSERT INTO BRX.animals (bird_name, model) VALUES (" + quoteText(bird)
                 + ", 'tutor1'), (" + quoteText(other) + ", 'tutor2')");
    const struct {
        QString name;
        bool found;
        QString animal;
    } cases[] = {
        {"syll_" + bird, true, bird},          // exact after the prefix
        {"raw_" + bird + "_34", true, bird},   // one character, then the digits
        {bird + "_34", true, bird},
        {"x" + digits, true, bird},
        {"nodigits", false, {}},
        {"syll_it's", false, {}},
    };
    // Both lookups must agree for each name, and neither may move the connection off the test
    // database.
    for (const auto& c : cases) {
        EXPECT_EQ(g.FindAnimalForName(c.name), c.found) << c.name.toStdString();
        const TDataForm::Rows row = g.AnimalForName(c.name);
        ASSERT_EQ(row->recordCount(), c.found ? 1 : 0) << c.name.toStdString();
        if (c.found) {
            EXPECT_EQ(row->fieldByName("bird_name").asString(), c.animal);
        }
        EXPECT_EQ(g.MyConnection1.database(), dbName_);
    }
    admin().exec("DELETE FROM BRX.animals WHERE bird_name IN (" + quoteText(bird) + ","
                 + quoteText(other) + ")");
}

}  // namespace
