// The window with slave channels matching the recorder's files of one recording, whatever the
// lengths of their names (the first seconds after midnight give the shortest), and a master
// given up for a missing slave taking every file of its recording into rescue/unmatched.
#include "sal_fixture.h"

#include <QDate>
#include <QDateTime>

#include <map>

namespace {

int AgeOn(const QString& start)
{
    return static_cast<int>(QDate(2007, 5, 1).daysTo(
        QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss")).date()));
}

}  // namespace

// Before, names of 21 and 22 characters kept the channel prefix in their keys: the master
// waited a minute and went to rescue/unmatched alone, its slave files stayed in their folders.
TEST_F(SalTest, EachMasterIsFiledWithItsSlavesWhateverTheLengthOfTheNames)
{
    struct Case {
        const char* start;        // recording time of the set
        std::vector<int> slaves;  // active slaves
        const char* master;       // the master's name, as the recorder writes it
    };
    const Case cases[] = {
        {"2007-06-19 00:00:00", {1, 2}, "R0_June_19_2007_1.wav"},         // 21 characters
        {"2007-05-03 00:00:05", {1, 2}, "R0_May_3_2007_5000.wav"},        // 22
        {"2007-05-03 00:00:10", {1, 2}, "R0_May_3_2007_10000.wav"},       // 23
        {"2007-06-18 10:15:00", {1, 2}, "R0_June_18_2007_36900000.wav"},  // 28
        // A prefix of three characters against one of two.
        {"2007-06-20 00:00:00", {1, 10}, "R0_June_20_2007_1.wav"},
    };
    int filed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master);
        for (int s = 1; s <= 10; ++s)
            w->slave_active[static_cast<size_t>(s - 1)]->setChecked(
                std::find(c.slaves.begin(), c.slaves.end(), s) != c.slaves.end());
        const int age = AgeOn(QString::fromLatin1(c.start));
        std::map<int, qsizetype> saved;  // files in each channel's daily folder before the set
        for (int k = 0; k <= 10; ++k)
            saved[k] = Files(Out(k, age)).size();
        Record({"--slaves", QString::number(c.slaves.back()), "--files", "1", "--seconds", "4",
                "--start", c.start});
        ASSERT_EQ(Files(In(0)), QStringList({c.master}));
        Start();
        ASSERT_TRUE(w->monitoring);
        EXPECT_LT(TickUntilFiled(), 40) << w->rec1->text().toStdString();
        EXPECT_EQ(w->rec1->text(), "Passed");
        EXPECT_EQ(Count("file_table_001"), ++filed);
        EXPECT_EQ(Files(Out(0, age)).size(), saved[0] + 1);
        for (int s : c.slaves) {
            EXPECT_TRUE(Files(In(s)).isEmpty()) << s << ": " << Files(In(s)).join(" ").toStdString();
            EXPECT_EQ(Files(Out(s, age)).size(), saved[s] + 1) << s;
        }
        w->stopClick();
    }
    EXPECT_TRUE(Files(platform::brxHome() + "/rescue/unmatched").isEmpty());
}

// A set recorded in the first millisecond after midnight whose slave 2 file comes only after the
// minute's wait: the master and slave 1's file go to rescue/unmatched at the give-up, slave 2's
// follows when it arrives, and no file of the set is left in an input folder.
TEST_F(SalTest, AnUnmatchedSetLeavesNoFileInAnyInputFolder)
{
    w->slave_active[0]->setChecked(true);
    w->slave_active[1]->setChecked(true);
    Record({"--slaves", "2", "--files", "1", "--seconds", "3", "--start", "2007-06-19 00:00:00"});
    ASSERT_EQ(Files(In(2)), QStringList({"S2_June_19_2007_1.wav"}));
    // Slave 2's recorder is late: its file is held back.
    const QString late = platform::brxHome() + "/S2_June_19_2007_1.wav";
    ASSERT_TRUE(QFile::rename(QDir(In(2)).filePath("S2_June_19_2007_1.wav"), late));
    Start();
    Tick(20);
    EXPECT_EQ(Files(In(0)), QStringList({"R0_June_19_2007_1.wav"}));
    EXPECT_EQ(Files(In(1)), QStringList({"S1_June_19_2007_1.wav"}));
    EXPECT_TRUE(w->rec1->text().contains("slave 2 has no file June_19_2007_1 yet"))
        << w->rec1->text().toStdString();

    now_ms += 60000;
    Tick();
    const QString unmatched = platform::brxHome() + "/rescue/unmatched";
    EXPECT_EQ(Files(unmatched), QStringList({"R0_June_19_2007_1.wav", "S1_June_19_2007_1.wav"}));
    EXPECT_TRUE(w->rec1->text().contains("found no file of every active slave"));

    // The late file arrives: once whole, it follows its master.
    ASSERT_TRUE(QFile::rename(late, QDir(In(2)).filePath("S2_June_19_2007_1.wav")));
    Tick(3);
    EXPECT_EQ(Files(unmatched), QStringList({"R0_June_19_2007_1.wav", "S1_June_19_2007_1.wav",
                                             "S2_June_19_2007_1.wav"}));
    for (int k = 0; k <= 2; ++k)
        EXPECT_TRUE(Files(In(k)).isEmpty()) << k << ": " << Files(In(k)).join(" ").toStdString();
    EXPECT_TRUE(w->startup_state->text().contains("slave 2, its master given up: "
                                                  "S2_June_19_2007_1.wav was moved to"))
        << w->startup_state->text().toStdString();
    EXPECT_EQ(Count("file_table_001"), 0);
    EXPECT_TRUE(w->monitoring);
    w->stopClick();
}
