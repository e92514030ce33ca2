// The conditions typed in the clustering window (the manual tab's condition, the filter of the
// Records table, a filter kept from an earlier window) are expressions over the rows of this
// database: what reads another database, waits, takes locks or acts on files is refused with a
// message and nothing runs; plain conditions over the table's columns still run.
#include "app/startform.h"
#include "platform/dialogs.h"
#include "store/dataform.h"
#include "support/launcher_windows.h"
#include "tables/ui/clusterit.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class ClusterConditionTest : public LauncherWindowTest<TclusterIt> {
protected:
    TclusterIt* open() { return openFrom(StartForm->clusters, clusterIt); }
    void SetUp() override
    {
        LauncherWindowTest::SetUp();
        DataForm->CreateSyllableTable("syll_c");
        admin().exec("INSERT INTO syll_c (duration, mean_pitch, cluster, file_name) VALUES "
                     "(40, 800, 3, 'a.wav'), (60, 850, 0, 'b.wav'), (70, 950, 3, 'c.wav'), "
                     "(80, 700, 1, 'd.wav')");
    }
    TclusterIt* openOnTable()
    {
        TclusterIt* w = open();
        DataForm->tableChooser = [](int) { return QStringLiteral("syll_c"); };
        w->open_table->click();
        DataForm->Records.setTableName("syll_c");
        return w;
    }
    // Opens the Records table with its filter as the other windows read it; -1 when refused.
    int filteredRows()
    {
        DataForm->Records.close();
        try {
            DataForm->Records.open();
        } catch (const platform::db::DbError&) {
            return -1;
        }
        return DataForm->Records.recordCount();
    }
    QString lockState()
    {
        return admin().scalar("SELECT IS_FREE_LOCK('virelle_condition')").toString();
    }
};

struct Refused {
    const char* condition;
    const char* named;  // what the message names
};
const Refused kRefused[] = {
    {"(SELECT COUNT(*) FROM mysql.user) > 0", "mysql"},
    {"recnum IN (SELECT ordinal_position FROM information_schema.columns)", "information_schema"},
    {"SLEEP(2) = 0", "SLEEP"},
    {"duration > 0 AND sleep (2) = 0", "SLEEP"},
    {"GET_LOCK('virelle_condition', 0) = 1", "GET_LOCK"},
    {"BENCHMARK(100000000, MD5('x')) = 0", "BENCHMARK"},
    {"LOAD_FILE('/etc/passwd') IS NULL", "LOAD_FILE"},
    {"1=1 INTO OUTFILE '/tmp/virelle-condition.txt'", "INTO"},
    {"recnum > @@max_connections", "@"},
    {"recnum > 0 FOR UPDATE", "FOR"},
    {"recnum > 0 LOCK IN SHARE MODE", "LOCK"},
    {"recnum = NEXTVAL(seq)", "NEXTVAL"},
};

struct Plain {
    QString condition;
    int rows;
};

TEST_F(ClusterConditionTest, ConditionsReadOnlyTheRowsOfThisDatabase)
{
    TclusterIt* w = openOnTable();
    for (const Refused& r : kRefused) {
        SCOPED_TRACE(r.condition);
        // The manual tab's condition.
        ui::DialogScript::clear();
        w->select_it->setText(QString::fromUtf8(r.condition));
        w->select_quarry->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        const QString selected = ui::DialogScript::shownTexts()[0];
        EXPECT_TRUE(selected.contains("Nothing was run")) << selected.toStdString();
        EXPECT_TRUE(selected.contains(QString::fromUtf8(r.named))) << selected.toStdString();
        EXPECT_EQ(w->recs1->text(), "0");
        // The filter of the Records table: refused when applied, and refused when the table
        // opens with it.
        ui::DialogScript::clear();
        w->quary->setText(QString::fromUtf8(r.condition));
        w->BitBtn15->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("Nothing was run"));
        EXPECT_EQ(filteredRows(), 4);  // the filter was not applied
    }
    EXPECT_EQ(lockState(), "1");
    EXPECT_FALSE(QFileInfo::exists("/tmp/virelle-condition.txt"));
    // Another database of the server, named by a two-part name.
    const QString other = dbName_ + "_o";
    admin().exec("CREATE DATABASE " + other);
    admin().exec("CREATE TABLE " + other + ".syll_c (recnum int)");
    ui::DialogScript::clear();
    w->select_it->setText("recnum IN (SELECT recnum FROM " + other + ".syll_c)");
    w->select_quarry->click();
    admin().exec("DROP DATABASE " + other);
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("\"" + other + "\""));
    EXPECT_EQ(w->recs1->text(), "0");

    const Plain plain[] = {
        {"duration > 50 AND mean_pitch < 900", 2},
        {"cluster = 3", 2},
        {"cluster<>-2", 4},
        {"syll_c.recnum < 3", 2},
        {dbName_ + ".syll_c.cluster = 1", 1},
        {"recnum IN (SELECT recnum FROM syll_c WHERE cluster = 3)", 2},
        {"file_name <> 'mysql.user' AND file_name <> 'SLEEP(2)' -- GET_LOCK(", 4},
    };
    for (const Plain& p : plain) {
        SCOPED_TRACE(p.condition.toStdString());
        ui::DialogScript::clear();
        w->select_it->setText(p.condition);
        w->select_quarry->click();
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
            << ui::DialogScript::shownTexts().join('\n').toStdString();
        EXPECT_EQ(w->recs1->text(), QString::number(p.rows));
        w->quary->setText(p.condition);
        w->BitBtn15->click();
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
        EXPECT_EQ(filteredRows(), p.rows);
        w->noFilter->click();
    }
}

TEST_F(ClusterConditionTest, AStoredFilterIsHeldToTheSameRule)
{
    open()->close();  // the first window makes the settings table
    for (const Refused& r : {kRefused[0], kRefused[3], kRefused[5], kRefused[8]}) {
        SCOPED_TRACE(r.condition);
        admin().exec(QStringLiteral("REPLACE INTO screensetting VALUES ('cls_filter', %1)")
                         .arg(platform::db::quoteText(QString::fromUtf8(r.condition))));
        TclusterIt* w = openOnTable();
        EXPECT_EQ(w->quary->text(), QString::fromUtf8(r.condition));
        ui::DialogScript::clear();
        w->BitBtn15->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains(QString::fromUtf8(r.named)));
        EXPECT_EQ(filteredRows(), 4);
        w->close();
    }
    EXPECT_EQ(lockState(), "1");
    // A stored plain filter applies.
    admin().exec("REPLACE INTO screensetting VALUES ('cls_filter', 'cluster = 3')");
    TclusterIt* w = openOnTable();
    ui::DialogScript::clear();
    w->BitBtn15->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_EQ(filteredRows(), 2);
}

}  // namespace
