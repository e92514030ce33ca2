// The conditions typed in the clustering window (the manual tab's condition, the filter of the
// Records table, a filter kept from an earlier window) and its free-style query are read over
// the rows of this database: what reads another database (under any name the server folds into
// its name), the server's made-up sequence tables, what waits, takes locks or acts on files is
// refused with a message and nothing runs; plain conditions over the table's columns still run.
// What runs is stopped by the server when it takes too long, and the window goes on.
#include "app/startform.h"
#include "platform/dialogs.h"
#include "store/dataform.h"
#include "support/launcher_windows.h"
#include "support/left_click.h"
#include "tables/ui/clusterit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <utility>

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
    // Another database of the server, "birdlab" with a table "secret" of 7 rows, under a name of
    // the test's own.
    QString makeBirdlab()
    {
        const QString other = dbName_ + "_birdlab";
        admin().exec("CREATE DATABASE " + other);
        admin().exec("CREATE TABLE " + other + ".secret (a int)");
        admin().exec("INSERT INTO " + other + ".secret VALUES (1), (2), (3), (4), (5), (6), (7)");
        others.push_back(other);
        return other;
    }
    // A case's text with "birdlab" (also as "bİrdlab") and "THIS" naming the test's databases.
    QString typed(const char* text) const
    {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("bİrdlab"), dbName_ + QStringLiteral("_bİrdlab"))
            .replace(QStringLiteral("birdlab"), dbName_ + QStringLiteral("_birdlab"))
            .replace(QStringLiteral("THIS"), dbName_);
    }
    void TearDown() override
    {
        for (const QString& other : others)
            admin().exec("DROP DATABASE IF EXISTS " + other);
        LauncherWindowTest::TearDown();
    }
    std::vector<QString> others;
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
    // Names the server folds into those of another database: a dotted capital I is an "i".
    {"(SELECT COUNT(*) FROM bİrdlab.secret) = 7", "bİrdlab"},
    {"recnum IN (SELECT a FROM `bİrdlab`.`secret`)", "bİrdlab"},
    {"(SELECT COUNT(*) FROM İnformation_schema.tables)>0", "İnformation_schema"},
    {"recnum IN (SELECT id FROM İNFORMATİON_SCHEMA.processlist)", "İNFORMATİON_SCHEMA"},
    // Any name of other characters than A to Z, digits, "_" and "$": fullwidth letters, a long
    // s, a ligature, a blank of Unicode (part of a name for the server).
    {"(SELECT COUNT(*) FROM ｍｙｓｑｌ.user) > 0", "ｍｙｓｑｌ"},
    {"(SELECT COUNT(*) FROM information_ſchema.tables) > 0", "information_ſchema"},
    {"ﬁle_name <> ''", "ﬁle_name"},
    {"recnum\u00a0> 0", "recnum"},
    // The sequence engine's tables, which the server makes up in every database.
    {"(SELECT COUNT(*) FROM seq_1_to_3000 WHERE seq % 7 = 3) > 0", "seq_1_to_3000"},
    {"recnum IN (SELECT seq FROM `SEQ_1_TO_4_STEP_2`)", "SEQ_1_TO_4_STEP_2"},
    {"recnum IN (SELECT seq FROM THIS.Seq_01_To_3)", "Seq_01_To_3"},
};

struct Plain {
    QString condition;
    int rows;
};

TEST_F(ClusterConditionTest, ConditionsReadOnlyTheRowsOfThisDatabase)
{
    makeBirdlab();
    TclusterIt* w = openOnTable();
    for (const Refused& r : kRefused) {
        SCOPED_TRACE(r.condition);
        const QString condition = typed(r.condition);
        // The manual tab's condition, then the same condition in a free-style query.
        const std::pair<QPushButton*, QString> typings[] = {
            {w->select_quarry, condition},
            {w->BitBtn3, "SELECT recnum FROM syll_c WHERE " + condition}};
        for (const auto& [button, text] : typings) {
            ui::DialogScript::clear();
            w->select_it->setText(text);
            button->click();
            ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
            const QString shown = ui::DialogScript::shownTexts()[0];
            EXPECT_TRUE(shown.contains("Nothing was run")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(r.named))) << shown.toStdString();
            EXPECT_EQ(w->recs1->text(), "0");
        }
        // The filter of the Records table: refused when applied, and refused when the table
        // opens with it.
        ui::DialogScript::clear();
        w->quary->setText(condition);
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
    // Free style, another database's rows under the name of a recnum.
    ui::DialogScript::clear();
    w->select_it->setText(typed("SELECT a AS recnum FROM bİrdlab.secret"));
    w->BitBtn3->click();
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("bİrdlab"));
    EXPECT_EQ(w->recs1->text(), "0");

    const Plain plain[] = {
        {"duration > 50 AND mean_pitch < 900", 2},
        {"cluster = 3", 2},
        {"cluster<>-2", 4},
        {"syll_c.recnum < 3", 2},
        {dbName_ + ".syll_c.cluster = 1", 1},
        {"recnum IN (SELECT recnum FROM syll_c WHERE cluster = 3)", 2},
        {"file_name <> 'mysql.user' AND file_name <> 'SLEEP(2)' -- GET_LOCK(", 4},
        // Texts hold any character; ASCII names between backquotes are names.
        {"file_name NOT IN ('bİrdlab.secret', 'ｍｙｓｑｌ', 'seq_1_to_3') AND `cluster` = 3", 2},
        {"`syll_c`.`recnum` IN (SELECT `recnum` FROM `" + dbName_ + "`.`syll_c`) AND "
         "file_name <> \"seq_1_to_3000000000\"", 4},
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
    // The settings table keeps 50 characters of a filter.
    for (const Refused& r : {kRefused[0], kRefused[3], kRefused[5], kRefused[8], kRefused[14],
                             kRefused[21]}) {
        SCOPED_TRACE(r.condition);
        const QString condition = typed(r.condition);
        admin().exec(QStringLiteral("REPLACE INTO screensetting VALUES ('cls_filter', %1)")
                         .arg(platform::db::quoteText(condition)));
        TclusterIt* w = openOnTable();
        EXPECT_EQ(w->quary->text(), condition);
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

TEST_F(ClusterConditionTest, ATextTooLongForAConditionIsRefusedAsTooLongNotCut)
{
    TclusterIt* w = openOnTable();
    // A condition whose quoted text runs past 32,767 characters, and one of exactly 32,767.
    auto condition = [](int length) {
        const QString head = QStringLiteral("cluster = 3 AND file_name <> '");
        return head + QString(length - head.size() - 1, QLatin1Char('x')) + QLatin1Char('\'');
    };
    const QString tooLong = condition(40000);
    const QString longest = condition(32767);
    ASSERT_EQ(longest.size(), 32767);
    const QString query = QStringLiteral("SELECT recnum FROM syll_c WHERE ");
    const struct {
        QLineEdit* box;
        QPushButton* button;
        QString prefix;
        const char* what;
    } cases[] = {{w->select_it, w->select_quarry, QString(), "The condition is too long"},
                 {w->select_it, w->BitBtn3, query, "The query is too long"},
                 {w->quary, w->BitBtn15, QString(), "The filter is too long"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::DialogScript::clear();
        c.box->setText(c.prefix + tooLong);
        EXPECT_EQ(c.box->text().size(), c.prefix.size() + tooLong.size()) << "the box cut the text";
        c.button->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        const QString shown = ui::DialogScript::shownTexts()[0];
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.what))) << shown.left(300).toStdString();
        EXPECT_FALSE(shown.contains("never closed")) << shown.left(300).toStdString();
    }
    EXPECT_EQ(w->recs1->text(), "0");
    EXPECT_EQ(filteredRows(), 4);  // the filter was not applied
    // The longest text a condition may hold runs.
    ui::DialogScript::clear();
    w->select_it->setText(longest);
    w->select_quarry->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('\n').left(300).toStdString();
    EXPECT_EQ(w->recs1->text(), "2");
}

// The server's time for typed SQL lowered to one second (VIRELLE_DB_CONDITION_TIMEOUT, or the
// key condition_timeout of server.ini, sets it).
class SlowConditionTest : public ClusterConditionTest {
protected:
    void SetUp() override
    {
        qputenv("VIRELLE_DB_CONDITION_TIMEOUT", "1");
        ClusterConditionTest::SetUp();
    }
    void TearDown() override
    {
        ClusterConditionTest::TearDown();
        qunsetenv("VIRELLE_DB_CONDITION_TIMEOUT");
    }
    // A condition over this database's rows that keeps the server busy for long (half a
    // minute here without a limit): it counts the 150^4 rows of four copies of a table of 150.
    QString slowCondition()
    {
        admin().exec("CREATE TABLE t (a int)");
        admin().exec("INSERT INTO t SELECT seq FROM seq_1_to_150");
        return QStringLiteral("(SELECT COUNT(*) FROM t a,t b,t c,t d)>0");
    }
    // The one text shown since the last clear; empty when not one.
    static QString shownOnce()
    {
        const QStringList shown = ui::DialogScript::shownTexts();
        EXPECT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
        return shown.size() == 1 ? shown[0] : QString();
    }
    static void pressOpenTable(TclusterIt* w)
    {
        // A click of the user: what the handler throws reaches the application's error box.
        LeftClickAt(w->open_table, QPointF(w->open_table->width() / 2.0,
                                           w->open_table->height() / 2.0));
    }
};

TEST_F(SlowConditionTest, AConditionThatTakesTooLongIsStoppedAndTheWindowGoesOn)
{
    const QString slow = slowCondition();
    TclusterIt* w = openOnTable();
    w->analyze_all->click();  // the small table opens without a word
    // The manual tab's condition.
    ui::DialogScript::clear();
    w->select_it->setText(slow);
    w->select_quarry->click();
    QString shown = shownOnce();
    EXPECT_TRUE(shown.startsWith("The condition took too long")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("after 1 second")) << shown.toStdString();
    // The setting in force is named, where the user set it.
    EXPECT_TRUE(shown.contains("set by VIRELLE_DB_CONDITION_TIMEOUT")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("server.ini")) << shown.toStdString();
    EXPECT_EQ(w->recs1->text(), "0");
    // The free-style query.
    ui::DialogScript::clear();
    w->select_it->setText("SELECT recnum FROM syll_c WHERE " + slow);
    w->BitBtn3->click();
    shown = shownOnce();
    EXPECT_TRUE(shown.startsWith("The query took too long")) << shown.toStdString();
    EXPECT_EQ(w->recs1->text(), "0");
    // The filter of the Records table: applied, then read when the table opens.
    ui::DialogScript::clear();
    w->quary->setText(slow);
    w->BitBtn15->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    pressOpenTable(w);
    shown = shownOnce();
    EXPECT_TRUE(shown.startsWith("The filter of the table syll_c took too long"))
        << shown.toStdString();

    // The window goes on: without the filter the table opens; a condition and a query run.
    w->noFilter->click();
    ui::DialogScript::clear();
    pressOpenTable(w);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('\n').toStdString();
    EXPECT_EQ(w->RecordsNum->text(), "4");
    w->select_it->setText("cluster = 3");
    w->select_quarry->click();
    EXPECT_EQ(w->recs1->text(), "2");
    w->select_it->setText("SELECT recnum FROM syll_c WHERE cluster <> 3");
    w->BitBtn3->click();
    EXPECT_EQ(w->recs1->text(), "2");
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());

    // A filter kept from an earlier window is held to the same time.
    w->close();
    admin().exec(QStringLiteral("REPLACE INTO screensetting VALUES ('cls_filter', %1)")
                     .arg(platform::db::quoteText(slow)));
    TclusterIt* again = openOnTable();
    again->analyze_all->click();
    ui::DialogScript::clear();
    again->BitBtn15->click();
    pressOpenTable(again);
    shown = shownOnce();
    EXPECT_TRUE(shown.startsWith("The filter of the table syll_c took too long"))
        << shown.toStdString();
}

}  // namespace
