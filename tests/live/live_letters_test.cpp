// A live channel whose file table was made latin1 (by an older version, or an older backup)
// meets a recording whose name holds Cyrillic: the table cannot hold it, so the recording is not
// filed and not said "Passed"; the state line says why, nothing of it is stored, and it stays in
// its input folder, not taken again while the channel runs. Once the table holds every letter,
// the next Start files it whole.
#include "live_fixture.h"

#include <QSqlQuery>

namespace {

// The age of the imitation's recordings (18 June 2007) for a hatching date of 1 May 2007.
constexpr int kAge = 48;

class LiveLettersTest : public LiveWindowTest {
protected:
    void BeforeOpening() override
    {
        admin().exec("CREATE TABLE file_table_b1 (`bird_ID` char(10) NOT NULL default '0',"
                     "`file_index` int(11) NOT NULL default '0',`file_name` char(60) NOT NULL "
                     "default '',`file_age` double NOT NULL default '0',`bird_age` float(9,4) NOT "
                     "NULL default '0') DEFAULT CHARSET=latin1");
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

TEST_F(LiveLettersTest, ARecordingItsFileTableCannotNameIsNotPassedAndStaysInItsFolder)
{
    w->save[0]->setCurrentIndex(live::kSyllables);
    Record({"--channels", "1", "--files", "1", "--seconds", "3", "--start", "2007-06-18 10:15:00"});
    ASSERT_EQ(Files(In(0)).size(), 1);
    const QString name = QString::fromUtf8("пение_June_18_2007_36900000.wav");
    ASSERT_TRUE(QFile::rename(QDir(In(0)).filePath(Files(In(0)).front()),
                              QDir(In(0)).filePath(name)));
    Start();
    for (int i = 0; i < 40 && !w->rec[0]->text().contains("was not filed"); ++i)
        Tick();
    const QString said = w->rec[0]->text();
    EXPECT_NE(said, "Passed");
    EXPECT_TRUE(said.contains(QString::fromUtf8(
        "has letters that its column's character set latin1 cannot hold: п е н и")))
        << said.toStdString();
    EXPECT_TRUE(said.contains("stays in the input folder")) << said.toStdString();
    Tick(5);
    EXPECT_EQ(Files(In(0)), QStringList{name});
    EXPECT_TRUE(Files(Out(0, kAge)).isEmpty());
    EXPECT_EQ(texts("SELECT file_name FROM file_table_b1"), QStringList());
    EXPECT_EQ(texts("SELECT file_name FROM syll_b1"), QStringList());

    // The table made to hold every letter: the next Start files the recording under its name.
    w->stopClick();
    admin().exec("ALTER TABLE file_table_b1 CONVERT TO CHARACTER SET utf8mb4");
    Start();
    TickUntilFiled();
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(texts("SELECT file_name FROM file_table_b1"), QStringList{name});
    EXPECT_EQ(texts("SELECT DISTINCT file_name FROM syll_b1"), QStringList{name});
}

}  // namespace
