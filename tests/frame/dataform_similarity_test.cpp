#include "store/dataform.h"
#include "support/testdb.h"

#include <QDate>
#include <gtest/gtest.h>

using platform::db::DbError;

namespace {

class SimilarityTest : public DbTest {};

TEST_F(SimilarityTest, CreatingExistingTablesChangesNothing)
{
    TDataForm& g = gateway();
    g.similarity.open();
    admin().exec("INSERT INTO similarity (song1) VALUES ('a')");
    g.CreateSimilarityTable("similarity");
    EXPECT_FALSE(g.similarity.active());
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM similarity").toInt(), 1);
    g.similarity.open();
    g.CreateStateDurationTable();
    EXPECT_FALSE(g.similarity.active());
    EXPECT_FALSE(tables().contains("bouts"));
    g.CreateBoutsTable();
    g.CreateBoutsTable();
    EXPECT_TRUE(tables().contains("bouts"));
    g.CreateSimilarityTable("sim_lab");
    EXPECT_TRUE(tables().contains("sim_lab"));
}

TEST_F(SimilarityTest, ScoreWithSectionsIsKeyedByItsOwnRow)
{
    TDataForm& g = gateway();
    // Rows 1 to 3 were saved and row 3 deleted: the next row is 4, not the last row plus one.
    admin().exec("INSERT INTO similarity (song1) VALUES ('a'), ('b'), ('c')");
    admin().exec("DELETE FROM similarity WHERE recnum=3");
    g.similarity.open();

    SimilarityScoreRow row;
    row.song1 = "c:\\brx\\o'k.wav";
    row.song2 = "song two";
    row.start1 = 1.5f;
    row.end1 = 80;
    row.start2 = 2;
    row.end2 = 90.25f;
    row.score = 77;
    row.similarity = 81.5f;
    row.accuracy = 66.25f;
    row.sequential_match = 90;
    const std::vector<SimilaritySectionRow> sections = {{1, 20, 2, 22, 70.5f},
                                                        {30, 60, 31, 64, 88}};
    const int recnum = g.SaveSimilarityScore(row, sections);
    EXPECT_EQ(recnum, 4);
    EXPECT_EQ(g.similarity.fieldByName("recnum").asInteger(), 4); // the component shows the row
    platform::db::Query q(admin());
    q.open("SELECT * FROM similarity WHERE recnum=4");
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("song1").asString(), "c:\\brx\\o'k.wav");
    EXPECT_EQ(q.fieldByName("song2").asString(), "song two");
    EXPECT_EQ(q.fieldByName("score").asInteger(), 77);
    EXPECT_DOUBLE_EQ(q.fieldByName("end2").asFloat(), 90.25);
    EXPECT_DOUBLE_EQ(q.fieldByName("accuracy").asFloat(), 66.25);
    EXPECT_DOUBLE_EQ(q.fieldByName("sequential_match").asFloat(), 90);
    q.open("SELECT recnum, start1, end1, start2, end2, accuracy FROM similarity_sections ORDER BY start1");
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field(0).asInteger(), 4);
    EXPECT_DOUBLE_EQ(q.field(5).asFloat(), 70.5);
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 4);
    EXPECT_DOUBLE_EQ(q.field(4).asFloat(), 64);

    // A score without sections, then one whose sections cannot be stored: that one leaves
    // nothing behind.
    EXPECT_EQ(g.SaveSimilarityScore(SimilarityScoreRow{}, {}), 5);
    admin().exec("DROP TABLE similarity_sections");
    EXPECT_THROW(g.SaveSimilarityScore(row, sections), DbError);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM similarity").toInt(), 4);
    EXPECT_EQ(admin().scalar("SELECT MAX(recnum) FROM similarity").toInt(), 5);
}

TEST_F(SimilarityTest, SingleSectionRowsAndBouts)
{
    TDataForm& g = gateway();
    g.InsertSimilaritySections(12, 0.1f, 2.5f, 3, 4, 99.5f);
    EXPECT_EQ(admin().scalar("SELECT recnum FROM similarity_sections").toInt(), 12);
    EXPECT_FLOAT_EQ(admin().scalar("SELECT start1 FROM similarity_sections").toFloat(), 0.1f);

    g.CreateBoutsTable();
    const struct {
        QString bird;
        int duration;
        QString file;
        const char* bird_stored;
        const char* file_stored;
    } cases[] = {
        {"R109", 1200, "c:\\brx\\out1\\b.wav", "R109", "c:\\brx\\out1\\b.wav"},
        {"o'bird", 0, "c:\\a'b\\\\x.wav", "o'bird", "c:\\a'b\\\\x.wav"},
        {"averyverylongname", 5, "f.wav", "averyveryl", "f.wav"},
    };
    int n = 0;
    for (const auto& c : cases) {
        g.InsertBout(c.bird, c.duration, c.file);
        ++n;
        platform::db::Query q(admin());
        q.open("SELECT * FROM bouts WHERE recnum=" + QString::number(n));
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.fieldByName("bird_name").asString(), c.bird_stored);
        EXPECT_EQ(q.fieldByName("bout_duration").asInteger(), c.duration);
        EXPECT_EQ(q.fieldByName("file").asString(), c.file_stored);
    }
}

TEST_F(SimilarityTest, NotebookNoteRoundTrip)
{
    TDataForm& g = gateway();
    EXPECT_EQ(g.ReadNotebookDetails("none.wav"), "");

    g.LogNotebookEntry("R109", "R109_39154.5.wav", "first note");
    admin().exec("UPDATE animal_actions_log SET date='2011-01-02', time='10:11:12'");
    g.LogNotebookEntry("other", "R109_39154.5.wav", "second 'note' \\ here");
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animal_actions_log").toInt(), 1);
    EXPECT_EQ(g.ReadNotebookDetails("R109_39154.5.wav"), "second 'note' \\ here");
    platform::db::Query q(admin());
    q.open("SELECT * FROM animal_actions_log");
    EXPECT_EQ(q.fieldByName("date").asDate(), QDate(2011, 1, 2));
    EXPECT_EQ(q.fieldByName("time").asString(), "10:11:12");
    EXPECT_EQ(q.fieldByName("bird_name").asString(), "R109");

    // A new file gets a row of today, with its animal; only a file's first row changes.
    g.LogNotebookEntry("o'b", "o'b.wav", QString(100, 'x'));
    q.open("SELECT * FROM animal_actions_log WHERE file1='o\\'b.wav'");
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("date").asDate(), QDate::currentDate());
    EXPECT_EQ(q.fieldByName("bird_name").asString(), "o'b");
    EXPECT_EQ(q.fieldByName("details").asString(), QString(80, 'x'));
    admin().exec("INSERT INTO animal_actions_log (file1, details) VALUES ('o\\'b.wav', 'later row')");
    g.LogNotebookEntry("o'b", "o'b.wav", "changed");
    EXPECT_EQ(g.ReadNotebookDetails("o'b.wav"), "changed");
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animal_actions_log WHERE details='later row'").toInt(), 1);
    // Another form of the same file's name is another file.
    EXPECT_EQ(g.ReadNotebookDetails("c:\\brx\\R109_39154.5.wav"), "");
}

}  // namespace
