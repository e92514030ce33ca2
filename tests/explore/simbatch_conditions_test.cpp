// The condition of the similarity batch's "target clusters" mode selects rows of this database
// only: a condition that reads another database (under any name the server folds into its
// name), the server's made-up sequence tables, waits, takes locks or writes a file is refused
// with a message and the run does not start. One that takes the server too long is stopped with
// a message, and the window goes on.
#include "explore_fixture.h"

#include <QLineEdit>

namespace {

class SimBatchConditionTest : public ExploreWindowTest {
protected:
    // Target clusters compares sound 1's outline.
    void outlineForTargetClusters()
    {
        openOutlined();
        w->SetBatchMode(2);
    }
    void TearDown() override
    {
        if (!other.isEmpty())
            admin().exec("DROP DATABASE IF EXISTS " + other);
        ExploreWindowTest::TearDown();
    }
    QString other;  // another database of the server, made by the test
};

TEST_F(SimBatchConditionTest, AConditionBeyondTheRowsDoesNotStartTheRun)
{
    outlineForTargetClusters();
    // Another database, "birdlab" with a table of 7 rows, under a name of the test's own.
    other = dbName_ + "_birdlab";
    admin().exec("CREATE DATABASE " + other);
    admin().exec("CREATE TABLE " + other + ".secret (a int)");
    admin().exec("INSERT INTO " + other + ".secret VALUES (1), (2), (3), (4), (5), (6), (7)");
    const QString folded = dbName_ + QStringLiteral("_bİrdlab");
    struct Refused {
        QString condition;
        QString named;
    };
    for (const Refused& r :
         {Refused{"(SELECT COUNT(*) FROM mysql.user) > 0", "mysql"},
          Refused{"SLEEP(2) = 0", "SLEEP"},
          Refused{"GET_LOCK('virelle_batch', 0) = 1", "GET_LOCK"},
          Refused{"1=1 INTO OUTFILE '/tmp/virelle-batch.txt'", "INTO"},
          Refused{"LOAD_FILE('/etc/passwd') IS NULL", "LOAD_FILE"},
          Refused{"(SELECT COUNT(*) FROM " + folded + ".secret) = 7", folded},
          Refused{QStringLiteral("(SELECT COUNT(*) FROM İnformation_schema.tables) > 0"),
                  QStringLiteral("İnformation_schema")},
          Refused{"(SELECT COUNT(*) FROM seq_1_to_3000 WHERE seq % 7 = 3) > 0",
                  "seq_1_to_3000"}}) {
        SCOPED_TRACE(r.condition.toStdString());
        w->selection->setText(r.condition);
        ui::DialogScript::clear();
        w->DoBatch->click();
        EXPECT_FALSE(w->batch_running);
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        const QString shown = ui::DialogScript::shownTexts()[0];
        EXPECT_TRUE(shown.contains("Nothing was run")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(r.named)) << shown.toStdString();
    }
    EXPECT_EQ(admin().scalar("SELECT IS_FREE_LOCK('virelle_batch')").toString(), "1");
    EXPECT_FALSE(QFileInfo::exists("/tmp/virelle-batch.txt"));
}

// The server's time for typed SQL lowered to one second (VIRELLE_DB_CONDITION_TIMEOUT, or the
// key condition_timeout of server.ini, sets it).
class SlowSimBatchConditionTest : public SimBatchConditionTest {
protected:
    void SetUp() override
    {
        qputenv("VIRELLE_DB_CONDITION_TIMEOUT", "1");
        SimBatchConditionTest::SetUp();
    }
    void TearDown() override
    {
        SimBatchConditionTest::TearDown();
        qunsetenv("VIRELLE_DB_CONDITION_TIMEOUT");
    }
};

TEST_F(SlowSimBatchConditionTest, AConditionThatTakesTooLongIsStoppedAndTheWindowGoesOn)
{
    outlineForTargetClusters();
    // A condition over this database's rows that keeps the server busy for long (half a
    // minute here without a limit): it counts the 150^4 rows of four copies of a table of 150.
    admin().exec("CREATE TABLE t (a int)");
    admin().exec("INSERT INTO t SELECT seq FROM seq_1_to_150");
    w->selection->setText("(SELECT COUNT(*) FROM t a,t b,t c,t d)>0");
    ui::DialogScript::clear();
    w->DoBatch->click();
    EXPECT_FALSE(w->batch_running);
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    const QString shown = ui::DialogScript::shownTexts()[0];
    EXPECT_TRUE(shown.startsWith("The condition of the rows took too long")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("after 1 second")) << shown.toStdString();

    // The connection goes on: a plain condition starts the run.
    w->selection->setText("recnum >= 0");
    ui::DialogScript::clear();
    w->DoBatch->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('\n').toStdString();
    EXPECT_TRUE(w->batch_running);
}

}  // namespace
