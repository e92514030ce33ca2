// Every table and database the program makes holds every letter, whatever the default character
// set of the server or of the database it is made in (a lab's server of latin1 default, a
// database an older backup made). Where that default is utf8mb4 already, a table is made as it
// always was: its definition and its backup stay byte for byte the same.
#include "store/dataform.h"
#include "store/sqldump.h"
#include "support/testdb.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::db::quoteIdentifier;
using platform::db::quoteText;

namespace {

// The file table as the program has always made it.
const char* kFileTable =
    "CREATE TABLE IF NOT EXISTS %1 (`bird_ID` char(10) NOT NULL default '0',"
    "`file_index` int(11) NOT NULL default '0',`file_name` char(60) NOT NULL default '',"
    "`file_age` double NOT NULL default '0',`bird_age` float(9,4) NOT NULL default '0');";

class MadeTablesTest : public DbTest {
protected:
    // One table of every kind the gateway makes.
    void makeEveryKind(TDataForm& g)
    {
        g.file_table_name = "file_table_x";
        g.CreateFileTable();
        g.CreateSyllableTable("syll_x");
        g.CreateBrainTable("brain_x");
        g.CreateRawFeaturesTable("raw_x", 2);
        g.CreateSimilarityTable("sim_x");
        g.CreateSimilaritySectionsTable();
        g.CreateBoutsTable();
        g.CreateStateDurationTable();
        g.CreateAnimalsTable();
        g.CreateActionLogTable();
        g.CreateActionTable();
    }
    // "table.column set" of every column of the test's database that holds text in another set
    // than utf8mb4.
    QStringList narrowColumns()
    {
        QStringList out;
        QSqlQuery q = admin().run(
            "SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME, ' ', CHARACTER_SET_NAME) FROM "
            "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND CHARACTER_SET_NAME IS "
            "NOT NULL AND CHARACTER_SET_NAME<>'utf8mb4' ORDER BY 1");
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString showCreate(const QString& table)
    {
        QSqlQuery q = admin().run("SHOW CREATE TABLE " + quoteIdentifier(table));
        return q.next() ? q.value(1).toString() : QString();
    }
    // The backup of one table, without its first line (which names the time it was written).
    QString backup(const QString& table)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("one.sql");
        CSqlDumper dumper(admin(), {table}, path);
        EXPECT_TRUE(dumper.run()) << dumper.error().toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        return text.mid(text.indexOf('\n') + 1);
    }
};

TEST_F(MadeTablesTest, TablesAndDatabasesMadeWhereTheDefaultIsLatin1HoldEveryLetter)
{
    admin().exec("ALTER DATABASE " + quoteIdentifier(dbName_) + " CHARACTER SET latin1");
    TDataForm& g = gateway();
    makeEveryKind(g);
    EXPECT_EQ(narrowColumns(), QStringList());
    const QString name = QString::fromUtf8("пение_44k.wav");
    g.InsertFileRow(QString::fromUtf8("птица"), "/data/" + name, 39251.5, 48, 0, QString());
    EXPECT_EQ(admin().scalar("SELECT CONCAT(bird_ID, ' ', file_name) FROM file_table_x").toString(),
              QString::fromUtf8("птица ") + name);

    // A database made on a server whose default is latin1.
    const QString made = dbName_ + "_made";
    g.MyConnection1.exec("SET SESSION character_set_server=latin1");
    g.CreateDatabase(made);
    const QString set = admin().scalar("SELECT DEFAULT_CHARACTER_SET_NAME FROM "
                                       "information_schema.SCHEMATA WHERE SCHEMA_NAME="
                                       + quoteText(made)).toString();
    admin().exec("DROP DATABASE " + quoteIdentifier(made));
    EXPECT_EQ(set, "utf8mb4");
}

TEST_F(MadeTablesTest, TablesMadeWhereTheDefaultIsUtf8mb4AreMadeAndBackedUpAsBefore)
{
    ASSERT_EQ(admin().scalar("SELECT @@character_set_database").toString(), "utf8mb4");
    TDataForm& g = gateway();
    g.file_table_name = "file_table_x";
    g.CreateFileTable();
    g.CreateSyllableTable("syll_x");
    admin().exec(QString::fromLatin1(kFileTable).arg("`file_table_y`"));
    admin().exec(SyllableTableStatement("syll_y", false));
    for (const char* kind : {"file_table_", "syll_"}) {
        SCOPED_TRACE(kind);
        const QString x = QLatin1String(kind) + "x", y = QLatin1String(kind) + "y";
        admin().exec("INSERT INTO " + x + " (bird_ID, file_name) VALUES ('b1', 'Müller.wav')");
        admin().exec("INSERT INTO " + y + " (bird_ID, file_name) VALUES ('b1', 'Müller.wav')");
        EXPECT_EQ(showCreate(x), showCreate(y).replace(y, x));
        EXPECT_EQ(backup(x), backup(y).replace(y, x));
    }
    EXPECT_EQ(narrowColumns(), QStringList());
}

}  // namespace
