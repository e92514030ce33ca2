// Names of any letters are filed whole whatever the database's default character set: every
// table the batch makes holds every letter, even in a database of latin1 default, and a table
// made earlier with a set that lacks a file's letters refuses that file with a word, storing
// nothing of it, while the run goes on with the others.
#include "batch_fixture.h"
#include "song_files.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using platform::db::quoteIdentifier;

const QString kSongName = QString::fromUtf8("пение_44k.wav");

class BatchLettersTest : public BatchWindowTest {
protected:
    // The database made as a lab's server of latin1 default (or an older backup) makes it.
    void BeforeStartup() override
    {
        admin().exec("ALTER DATABASE " + quoteIdentifier(dbName_) + " CHARACTER SET latin1");
    }
    QStringList texts(const QString& sql)
    {
        QStringList out;
        QSqlQuery q = admin().run(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

TEST_F(BatchLettersTest, ACyrillicNameIsStoredWholeInADatabaseOfLatin1Default)
{
    ASSERT_EQ(admin().scalar("SELECT @@character_set_database").toString(), "latin1");
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                            dir.filePath(kSongName)));
    walkWizard("bird1", 0, dir.path(), false);
    // The background lies some 30 to 35 dB above the baseline: segment above 40 dB.
    w->derivTB->setValue(75);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(w->tally.files_accepted, 1);
    EXPECT_TRUE(w->tally.skipped.isEmpty());
    EXPECT_EQ(texts("SELECT file_name FROM file_table_bird1"), QStringList{kSongName});
    const auto rows = rowsPerFile("syll_bird1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, kSongName);
    EXPECT_GT(rows.begin()->second, 40);
    // No column of any table the program made lacks a letter.
    EXPECT_EQ(texts("SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME, ' ', CHARACTER_SET_NAME) FROM "
                    "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                    "CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME<>'utf8mb4'"),
              QStringList());
}

// The file table an older version made in the latin1 database: the Cyrillic-named recording is
// passed over with the table's reason, nothing of it stored (no "?" in any row), its file where it
// was; the recording beside it is filed.
TEST_F(BatchLettersTest, AnOlderLatin1FileTableRefusesTheNameWithAWordAndTheRunGoesOn)
{
    admin().exec("CREATE TABLE file_table_bird1 (`bird_ID` char(10) NOT NULL default '0',"
                 "`file_index` int(11) NOT NULL default '0',`file_name` char(60) NOT NULL "
                 "default '',`file_age` double NOT NULL default '0',`bird_age` float(9,4) NOT "
                 "NULL default '0')");
    QTemporaryDir dir;
    songtest::WriteSong(dir.filePath(kSongName));
    songtest::WriteSong(dir.filePath("song_44k.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_accepted, 1);
    ASSERT_EQ(w->tally.skipped.size(), 1);
    EXPECT_EQ(w->tally.skipped[0].file, dir.filePath(kSongName));
    EXPECT_EQ(w->tally.skipped[0].reason,
              QString::fromUtf8("The file name \"пение_44k.wav\" has letters that its column's "
                                "character set latin1 cannot hold: п е н и."));
    EXPECT_EQ(w->skipped_files->count(), 1);
    EXPECT_EQ(texts("SELECT file_name FROM file_table_bird1"), QStringList{"song_44k.wav"});
    EXPECT_EQ(texts("SELECT DISTINCT file_name FROM syll_bird1"), QStringList{"song_44k.wav"});
    EXPECT_EQ(column("SELECT COUNT(DISTINCT file_index) FROM raw_bird1")[0], 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(kSongName)));
}

}  // namespace
