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

// A batch's score rows stored together: in order under consecutive keys, all of them or none,
// and a group whose COMMIT answer was lost counts as stored when the server has it.
TEST_F(SimilarityTest, ScoresHeldTogetherAreStoredAllOrNone)
{
    TDataForm& g = gateway();
    admin().exec("INSERT INTO similarity (song1) VALUES ('a'), ('b'), ('c')");
    admin().exec("DELETE FROM similarity WHERE recnum=3");
    g.similarity.open();
    auto group = [](const QString& stem, int n) {
        std::vector<SimilarityScoreRow> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            rows[size_t(i)].song1 = stem + QString::number(i);
            rows[size_t(i)].song2 = "it's two";
            rows[size_t(i)].score = i % 101;
            rows[size_t(i)].start1 = 0.5f * float(i);
        }
        return rows;
    };
    auto count = [this] { return admin().scalar("SELECT COUNT(*) FROM similarity").toInt(); };

    g.SaveSimilarityScores({});
    EXPECT_EQ(count(), 2);
    // More rows than one statement takes.
    g.SaveSimilarityScores(group("r", 450));
    EXPECT_EQ(count(), 452);
    platform::db::Query q(admin());
    q.open("SELECT recnum, song1, song2, score, start1 FROM similarity WHERE recnum > 3 "
           "ORDER BY recnum");
    ASSERT_EQ(q.recordCount(), 450);
    for (int i = 0; !q.eof(); q.next(), ++i) {
        EXPECT_EQ(q.field(0).asInteger(), 4 + i);
        EXPECT_EQ(q.field(1).asString(), "r" + QString::number(i));
        EXPECT_EQ(q.field(2).asString(), "it's two");
        EXPECT_EQ(q.field(3).asInteger(), i % 101);
        EXPECT_DOUBLE_EQ(q.field(4).asFloat(), 0.5 * i);
    }
    EXPECT_EQ(g.similarity.fieldByName("recnum").asInteger(), 453);  // stands on the last

    // The COMMIT carried out, its answer lost: stored once, and not reported as lost.
    int commits = 0;
    g.MyConnection1.answerLost = [&commits](const QString& sql) {
        return sql == QLatin1String("COMMIT") && ++commits == 1;
    };
    EXPECT_NO_THROW(g.SaveSimilarityScores(group("c", 3)));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(count(), 455);

    // The same on a server whose keys go up in steps of 2 (the session goes with the lost
    // answer; the keys were given in steps of 2).
    g.MyConnection1.exec("SET SESSION auto_increment_increment = 2");
    commits = 0;
    EXPECT_NO_THROW(g.SaveSimilarityScores(group("s", 3)));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(count(), 458);
    const int top = admin().scalar("SELECT MAX(recnum) FROM similarity").toInt();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM similarity WHERE song1 LIKE 's%' AND "
                             "MOD(recnum - " + QString::number(top) + ", 2) = 0").toInt(),
              3);
    EXPECT_EQ(g.similarity.fieldByName("recnum").asInteger(), top);

    // The answer to the second statement lost: the transaction is gone, nothing of it stays.
    int inserts = 0;
    g.MyConnection1.answerLost = [&inserts](const QString& sql) {
        return sql.startsWith(QLatin1String("INSERT")) && ++inserts == 2;
    };
    EXPECT_THROW(g.SaveSimilarityScores(group("x", 250)), DbError);
    g.MyConnection1.answerLost = nullptr;
    EXPECT_EQ(count(), 458);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM similarity WHERE song1 LIKE 'x%'").toInt(), 0);

    // A refused statement: nothing stored, and the next group goes in.
    admin().exec("RENAME TABLE similarity TO similarity_away");
    EXPECT_THROW(g.SaveSimilarityScores(group("y", 2)), DbError);
    admin().exec("RENAME TABLE similarity_away TO similarity");
    g.SaveSimilarityScores(group("z", 2));
    EXPECT_EQ(count(), 460);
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
    // An animal name longer than its column is refused with its limit, not stored cut.
    try {
        g.InsertBout("averyverylongname", 5, "f.wav");
        ADD_FAILURE() << "a name of 17 characters was stored";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(e.message().contains("more than the 10 ")) << e.message().toStdString();
    }
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM bouts").toInt(), n);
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

    // A note longer than its column is refused, nothing stored; a new file gets a row of today,
    // with its animal; only a file's first row changes.
    EXPECT_THROW(g.LogNotebookEntry("o'b", "o'b.wav", QString(81, 'x')), RowsRefused);
    EXPECT_EQ(g.ReadNotebookDetails("o'b.wav"), "");
    g.LogNotebookEntry("o'b", "o'b.wav", QString(80, 'x'));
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
