// The clustering window opened from the launcher, on syllable tables of the test's database:
// reading intervals, whole-table ranks, tracing, writing, the manual tab and the settings.
#include "app/startform.h"
#include "app/startup.h"
#include "charts/ui/markchart.h"
#include "platform/dialogs.h"
#include "platform/ui/idle.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "support/chart_redraws.h"
#include "support/launcher_windows.h"
#include "support/testdb.h"
#include "support/windowfit.h"
#include "tables/ui/clusterit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

namespace {

// Syllable types, in table units: duration, mean pitch, entropy, FM, mean frequency, goodness.
struct Type {
    float duration, pitch, entropy, fm, freq, goodness;
};
const Type A{50, 500, -3.0f, 20, 2000, 100};
const Type B{150, 2500, -1.5f, 50, 5000, 500};
const Type C{100, 1500, -2.2f, 35, 3500, 300};

}  // namespace

class ClusterWindowTest : public LauncherWindowTest<TclusterIt> {
protected:
    TclusterIt* open() { return openFrom(StartForm->clusters, clusterIt); }

    // A syllable table of the given types in recnum order; a type's syllables differ by a
    // trifle. Each row's serial number is its recording: `per_file` rows to a file.
    void makeTable(const QString& name, const std::vector<const Type*>& rows, int per_file = 10)
    {
        DataForm->CreateSyllableTable(name);
        QStringList values;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Type& t = *rows[i];
            const float j = float(i % 7) * 0.001f;
            values << QStringLiteral("(%1, 'bird', %2, %3, %4, %5, %6, %7, 'file%8.wav')")
                          .arg(40000 + int(i) / per_file)
                          .arg(t.duration * (1 + j))
                          .arg(t.pitch * (1 + j))
                          .arg(t.entropy * (1 + j))
                          .arg(t.fm * (1 + j))
                          .arg(t.freq * (1 + j))
                          .arg(t.goodness * (1 + j))
                          .arg(int(i) / per_file);
        }
        admin().exec(QStringLiteral("INSERT INTO ") + name
                     + QStringLiteral(" (serial_number, bird_ID, duration, mean_pitch, "
                                      "mean_entropy, mean_FM, mean_mean_frequency, "
                                      "mean_goodness_of_pitch, file_name) VALUES ")
                     + values.join(','));
    }
    static std::vector<const Type*> Mix(int a, int b, int c)
    {
        // Interleaved, so every stretch of the table holds each type.
        std::vector<const Type*> rows;
        int na = 0, nb = 0, nc = 0;
        while (na < a || nb < b || nc < c) {
            if (na < a) {
                rows.push_back(&A);
                ++na;
            }
            if (nb < b && nb * a <= na * b) {
                rows.push_back(&B);
                ++nb;
            }
            if (nc < c && nc * a <= na * c) {
                rows.push_back(&C);
                ++nc;
            }
        }
        return rows;
    }
    static std::vector<const Type*> Join(std::vector<const Type*> a,
                                         const std::vector<const Type*>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    void openTable(TclusterIt* w, const QString& name)
    {
        DataForm->tableChooser = [name](int) { return name; };
        w->open_table->click();
    }
    // recnums of the table's rows matching a condition.
    std::vector<int> recnums(const QString& table, const QString& condition)
    {
        return column(QStringLiteral("SELECT recnum FROM ") + table + QStringLiteral(" WHERE ")
                      + condition + QStringLiteral(" ORDER BY recnum"));
    }
    // recnums of the rows of a type among recnums first..last.
    std::vector<int> typeRows(const QString& table, const Type& t, int first, int last)
    {
        return recnums(table, QStringLiteral("recnum BETWEEN %1 AND %2 AND ROUND(mean_pitch, -2)=%3")
                                  .arg(first)
                                  .arg(last)
                                  .arg(t.pitch));
    }

};

TEST_F(ClusterWindowTest, OpensFromTheLauncherAndFitsTheScreen)
{
    TclusterIt* w = open();
    EXPECT_EQ(w->windowTitle(), "Clustering, BRX2011");
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Start->isEnabled());
    EXPECT_FALSE(w->restart->isEnabled());
    EXPECT_TRUE(w->warnings->isChecked());
    for (int page = 0; page < w->PageControl1->count(); ++page) {
        w->PageControl1->setCurrentIndex(page);
        EXPECT_WINDOW_FITS(w, w->PageControl1->tabText(page).toStdString());
    }
    for (int page = 0; page < w->PageControl2->count(); ++page) {
        w->PageControl2->setCurrentIndex(page);
        EXPECT_WINDOW_FITS(w, w->PageControl2->tabText(page).toStdString());
    }
    // The exploration window's request is honoured only when it was made.
    EXPECT_FALSE(option->cluster_from_explore);
    w->close();
    EXPECT_TRUE(StartForm->isVisible());
}

TEST_F(ClusterWindowTest, WholeTableWritesRanksToExactlyTheShownMembers)
{
    makeTable("syll_t", Mix(45, 35, 20));
    admin().exec("UPDATE syll_t SET cluster=9 WHERE recnum IN (1, 2, 3)");
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    openTable(w, "syll_t");
    w->analyze_all->setChecked(true);
    EXPECT_EQ(w->dot_size->itemIndex(), 1);  // "Large"
    ASSERT_TRUE(w->StartClick());

    // recnum 1 is not read in whole-table mode: 99 syllables.
    EXPECT_EQ(w->clusters.syllables, 99);
    EXPECT_EQ(w->clust[0]->text(), "44");
    EXPECT_EQ(w->clust[1]->text(), "35");
    EXPECT_EQ(w->clust[2]->text(), "20");
    EXPECT_EQ(w->clust[3]->text(), "0");
    EXPECT_EQ(w->counter->text(), "99");
    EXPECT_EQ(w->residuals->text(), "0");
    EXPECT_EQ(w->vectorSize->text().toInt(), int(w->clusters.pair_list.size()));
    EXPECT_EQ(w->chart3->MarkCount(), 99);
    EXPECT_EQ(w->chart2->MarkCount(), 99);
    EXPECT_EQ(w->chart->MarkCount(), 0);
    EXPECT_EQ(w->chart2->MarkCount(TMarkChart::FromBgr(0x0000FF)), 44);

    EXPECT_EQ(recnums("syll_t", "cluster=1"), typeRows("syll_t", A, 2, 100));
    EXPECT_EQ(recnums("syll_t", "cluster=2"), typeRows("syll_t", B, 1, 100));
    EXPECT_EQ(recnums("syll_t", "cluster=3"), typeRows("syll_t", C, 1, 100));
    // Row 1 was not read and keeps its identifier.
    EXPECT_EQ(column("SELECT cluster FROM syll_t WHERE recnum=1"), std::vector<int>{9});
}

TEST_F(ClusterWindowTest, IntervalOfEightyPercentIsReadSeventySixRefused)
{
    // 250 rows, interval 100: the last interval is recnum 151..250, of which `short_rows` are
    // shorter than the minimum duration.
    for (int short_rows : {20, 24}) {
        const QString table = QStringLiteral("syll_i%1").arg(short_rows);
        makeTable(table, Mix(125, 75, 50));
        admin().exec(QStringLiteral("UPDATE %1 SET duration=10 WHERE recnum>230-%2 AND recnum<=230")
                         .arg(table)
                         .arg(short_rows));
        TclusterIt* w = open();
        w->warnings->setChecked(false);
        w->intervalSize->setValue(100);
        openTable(w, table);
        EXPECT_EQ(w->Location->value(), 150);
        ui::DialogScript::clear();
        const bool analysed = w->StartClick();
        if (short_rows == 20) {
            EXPECT_TRUE(analysed);
            EXPECT_EQ(w->clusters.syllables, 80);
            EXPECT_EQ(w->Stage->text(), "file15.wav");
            EXPECT_EQ(w->toStage->text(), "file24.wav");
        } else {
            EXPECT_FALSE(analysed);
            EXPECT_EQ(ui::DialogScript::shownTexts(),
                      QStringList{"Could not fine enough data -- try moving the 'time control' "
                                  "to an earlier interval"});
            EXPECT_EQ(w->clusters.syllables, 0);
            EXPECT_FALSE(w->restart->isEnabled());
        }
    }
}

TEST_F(ClusterWindowTest, WholeTableOfMoreThan19000ClustersTheFirst19000)
{
    DataForm->CreateSyllableTable("syll_big");
    // Pitches spread wide, so each syllable has only close neighbours.
    admin().exec("INSERT INTO syll_big (duration, mean_pitch, mean_entropy, mean_FM, "
                 "mean_mean_frequency, mean_goodness_of_pitch, file_name) "
                 "SELECT 74, seq * 10, -2.23, 41.2, 3799, 264.2, 'f.wav' FROM seq_1_to_19050");
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->intervalSize->setValue(10000);
    openTable(w, "syll_big");
    w->analyze_all->setChecked(true);
    ui::DialogScript::clear();
    ASSERT_TRUE(w->StartClick());
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(
        "Only the first 19,000 records will be clustered."));
    EXPECT_EQ(w->clusters.syllables, 19000);
    // The first rows above recnum 1.
    EXPECT_EQ(w->clusters.feature_matrix.at(1, clustering::kRecnumColumn), 2.0f);
    EXPECT_EQ(w->clusters.feature_matrix.at(19000, clustering::kRecnumColumn), 19001.0f);
}

TEST_F(ClusterWindowTest, TracingWritesTheChosenTypeIntervalByInterval)
{
    // recnum 1..300, interval 100: the first round analyses 201..300.
    makeTable("syll_tr", Mix(135, 105, 60));
    admin().exec("UPDATE syll_tr SET cluster=3 WHERE recnum=2");  // a B syllable typed before
    admin().exec("UPDATE syll_tr SET cluster=-2 WHERE recnum=202");
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->intervalSize->setValue(100);
    openTable(w, "syll_tr");
    ASSERT_TRUE(w->StartClick());
    EXPECT_TRUE(w->tracer.first_round);
    EXPECT_EQ(recnums("syll_tr", "cluster=7"), std::vector<int>{});  // a first round writes nothing
    EXPECT_EQ(w->clust[1]->text(), "35");

    // The second largest type, identifier 7.
    w->ChosenCluster->setItemIndex(1);
    w->clusterName->setText("7");
    w->restart->click();
    EXPECT_FALSE(w->tracer.first_round);
    EXPECT_EQ(w->Location->value(), 200);  // the same interval again
    EXPECT_FALSE(w->Start->isEnabled());
    EXPECT_EQ(recnums("syll_tr", "cluster=7"), typeRows("syll_tr", B, 201, 300));

    // Repeat tracing: one step per idle pass, one interval back each.
    w->repeat->setChecked(true);
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(w->Location->value(), 100);
    EXPECT_EQ(recnums("syll_tr", "cluster=7"), typeRows("syll_tr", B, 101, 300));
    // At the time control's minimum the same interval is analysed again.
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(w->Location->value(), 100);
    w->repeat->setChecked(false);
    // Untraced clusters show in the untraced colour, the traced one in its legend's.
    EXPECT_EQ(w->chart2->MarkCount(TMarkChart::FromBgr(0xFF0000)), 35);
    EXPECT_EQ(w->chart2->MarkCount(TMarkChart::FromBgr(0x646464)), 65);
    EXPECT_EQ(column("SELECT cluster FROM syll_tr WHERE recnum=2"), std::vector<int>{3});
}

TEST_F(ClusterWindowTest, FailedStepWritesNothingAndEndsReset)
{
    // 101..200 hold no B syllables: the step that reaches them fails.
    makeTable("syll_f", Join(Join(Mix(45, 35, 20), Mix(60, 0, 40)), Mix(45, 35, 20)));
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->intervalSize->setValue(100);
    openTable(w, "syll_f");
    ASSERT_TRUE(w->StartClick());
    w->ChosenCluster->setItemIndex(1);
    w->clusterName->setText("7");
    w->restart->click();
    ASSERT_EQ(recnums("syll_f", "cluster=7"), typeRows("syll_f", B, 201, 300));

    ui::DialogScript::clear();
    w->repeat->setChecked(true);
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList{"Procedure failed: please try again: consider changing distance "
                          "threshold, or changing the constraints"});
    EXPECT_FALSE(w->repeat->isChecked());
    EXPECT_TRUE(w->tracer.first_round);
    EXPECT_TRUE(w->tracer.stay_on_interval);
    EXPECT_TRUE(w->Start->isEnabled());
    EXPECT_TRUE(w->restart->isEnabled());  // through the re-analysis
    EXPECT_EQ(w->Location->value(), 100);
    // Nothing of 101..200 was written.
    EXPECT_EQ(recnums("syll_f", "cluster=7"), typeRows("syll_f", B, 201, 300));
    // The re-analysis was a first round of this interval: the chosen slot's means are its.
    EXPECT_EQ(w->tracer.centroid,
              CClusterTracer::FromColumnMeans(w->clusters.SlotMeans(1)));
}

TEST_F(ClusterWindowTest, TracingNeedsAnIdentifierAndKeepsTypedSyllables)
{
    makeTable("syll_id", Mix(135, 105, 60));
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->intervalSize->setValue(100);
    openTable(w, "syll_id");
    ASSERT_TRUE(w->StartClick());
    w->ChosenCluster->setItemIndex(0);
    w->clusterName->setText("");
    ui::DialogScript::clear();
    w->restart->click();
    EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(w->tracer.first_round);
    EXPECT_EQ(recnums("syll_id", "cluster<>0"), std::vector<int>{});

    // Write permit off: traced, written nowhere.
    w->clusterName->setText("5");
    w->writePremit->setChecked(false);
    w->restart->click();
    EXPECT_EQ(recnums("syll_id", "cluster<>0"), std::vector<int>{});

    // A typed syllable keeps its identifier unless overwriting is asked for.
    const std::vector<int> a = typeRows("syll_id", A, 101, 200);
    admin().exec(QStringLiteral("UPDATE syll_id SET cluster=3 WHERE recnum=%1").arg(a[0]));
    admin().exec(QStringLiteral("UPDATE syll_id SET cluster=-2 WHERE recnum=%1").arg(a[1]));
    w->writePremit->setChecked(true);
    w->restart->click();
    EXPECT_EQ(w->Location->value(), 100);
    std::vector<int> five(a.begin() + 1, a.end());
    EXPECT_EQ(recnums("syll_id", "cluster=5 AND recnum<=200"), five);
    EXPECT_EQ(column(QStringLiteral("SELECT cluster FROM syll_id WHERE recnum=%1").arg(a[0])),
              std::vector<int>{3});
    w->overwriteClusters->setChecked(true);
    w->restart->click();
    EXPECT_EQ(recnums("syll_id", "cluster=5 AND recnum<=200"), a);
}

TEST_F(ClusterWindowTest, SmallTablesAndUnusableScalesAreRefusedWithMessages)
{
    makeTable("syll_s", Mix(60, 40, 20));  // 120 rows
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->intervalSize->setValue(100);
    ui::DialogScript::clear();
    openTable(w, "syll_s");
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("120"));
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("100"));
    EXPECT_LE(w->Location->minimum(), w->Location->maximum());
    EXPECT_FALSE(w->StartClick());
    w->analyze_all->setChecked(true);
    EXPECT_TRUE(w->StartClick());
    // A smaller interval makes room for two: the time control goes to the last interval.
    w->intervalSize->setValue(50);
    EXPECT_EQ(w->Location->minimum(), 50);
    EXPECT_EQ(w->Location->maximum(), 70);
    EXPECT_EQ(w->Location->value(), 70);

    // A ticked feature whose MAD is 0 stops the analysis and is named.
    option->deviationPitch = 0;
    ui::DialogScript::clear();
    const auto pairs = w->clusters.pair_list.size();
    EXPECT_FALSE(w->StartClick());
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("\"mean pitch\""));
    EXPECT_EQ(w->clusters.pair_list.size(), pairs);
    // Unticked, it scales to 0 and the analysis goes on.
    w->features->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(w->StartClick());
    EXPECT_EQ(w->clusters.feature_matrix.at(1, 1), 0.0f);
    option->deviationPitch = 840.663;
}

TEST_F(ClusterWindowTest, DeleteAllClustersAsksFirst)
{
    makeTable("syll_d", Mix(10, 5, 5));
    TclusterIt* w = open();
    openTable(w, "syll_d");
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrNo);
    w->BitBtn10->click();
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("syll_d"));
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("20"));
    EXPECT_EQ(recnums("syll_d", "cluster=-2").size(), 0u);
    ui::DialogScript::answer(ui::mrYes);
    w->BitBtn10->click();
    EXPECT_EQ(recnums("syll_d", "cluster=-2").size(), 20u);
}

TEST_F(ClusterWindowTest, ManualTabSelectsReadOnlyAndClustersFilesOrSyllables)
{
    makeTable("syll_m", Mix(10, 5, 5), 5);  // four recordings of five rows
    TclusterIt* w = open();
    openTable(w, "syll_m");
    DataForm->Records.setTableName("syll_m");

    // A free-style statement cannot change anything.
    w->select_it->setText("DELETE FROM syll_m");
    ui::DialogScript::clear();
    w->BitBtn3->click();
    EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_m"), std::vector<int>{20});
    w->select_it->setText("SELECT * FROM syll_m WHERE recnum IN (3, 12)");
    w->BitBtn3->click();
    EXPECT_EQ(w->recs1->text(), "2");
    // The session writes again afterwards.
    w->cluster_name->setText("4");
    w->BitBtn8->click();
    EXPECT_EQ(recnums("syll_m", "cluster=4"), (std::vector<int>{3, 12}));

    // "cluster files": every syllable of the recordings of the rows the condition selects.
    w->select_it->setText("recnum=7");
    w->select_quarry->click();
    EXPECT_EQ(w->recs1->text(), "1");
    w->cluster_name->setText("-5");
    w->cluster_it->click();
    EXPECT_EQ(recnums("syll_m", "cluster=-5"), (std::vector<int>{6, 7, 8, 9, 10}));
    // An identifier the column cannot hold is refused.
    w->cluster_name->setText("300");
    ui::DialogScript::clear();
    w->cluster_it->click();
    EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_EQ(recnums("syll_m", "cluster=-5").size(), 5u);
}

TEST_F(ClusterWindowTest, AConditionOrFilterWithASecondStatementIsRefused)
{
    makeTable("syll_m", Mix(10, 5, 5), 5);
    admin().exec("CREATE TABLE t (a int)");
    TclusterIt* w = open();
    openTable(w, "syll_m");
    DataForm->Records.setTableName("syll_m");
    for (const char* condition :
         {"1=1", "recnum>0", "file_name<>'a;b'", "file_name<>'it\\'s'", "recnum>0 /* note */",
          "recnum>0 -- note\n", "recnum>0 /*! AND 1=1 */", "recnum>0 /*!", "recnum>0 ;"}) {
        const QString typed = QString::fromUtf8(condition) + QStringLiteral("; DROP TABLE t");
        SCOPED_TRACE(typed.toStdString());
        // The manual tab's condition.
        ui::DialogScript::clear();
        w->select_it->setText(typed);
        w->select_quarry->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("Nothing was run"))
            << ui::DialogScript::shownTexts()[0].toStdString();
        EXPECT_EQ(w->recs1->text(), "0");
        // The filter of the Records table, applied and then read as the other windows read it.
        ui::DialogScript::clear();
        w->quary->setText(typed);
        w->BitBtn15->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("Nothing was run"))
            << ui::DialogScript::shownTexts()[0].toStdString();
        DataForm->Records.close();
        try {
            DataForm->Records.open();
        } catch (const platform::db::DbError&) {
        }
        EXPECT_TRUE(tables().contains("t"));
    }
    // A ";" in a text or a comment is part of the condition.
    ui::DialogScript::clear();
    w->select_it->setText("file_name<>'a;b' /* ; */");
    w->select_quarry->click();
    EXPECT_EQ(w->recs1->text(), "20");
    w->quary->setText("cluster<>-2 AND file_name<>'a;b' -- ;");
    w->BitBtn15->click();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    DataForm->Records.close();
    DataForm->Records.open();
    EXPECT_EQ(DataForm->Records.recordCount(), 20);
    DataForm->Records.setFiltered(false);
    // A filter kept from an earlier session is refused in the same way.
    w->close();
    admin().exec("REPLACE INTO screensetting VALUES ('cls_filter', '1=1; DROP TABLE t')");
    TclusterIt* again = open();
    EXPECT_EQ(again->quary->text(), "1=1; DROP TABLE t");
    ui::DialogScript::clear();
    again->BitBtn15->click();
    EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
    DataForm->Records.close();
    try {
        DataForm->Records.open();
    } catch (const platform::db::DbError&) {
    }
    EXPECT_TRUE(tables().contains("t"));
}

TEST_F(ClusterWindowTest, FreeStyleQueryRunsOneSelectOfThisDatabaseOnly)
{
    makeTable("syll_m", Mix(10, 5, 5), 5);
    admin().exec("CREATE TABLE t (a int)");
    TclusterIt* w = open();
    openTable(w, "syll_m");
    const QString before = admin().scalar("SELECT @@GLOBAL.general_log_file").toString();
    for (const char* statement :
         {"SET GLOBAL general_log_file='/tmp/virelle-free-style.log'",
          "/* read */ SET GLOBAL general_log=0", "SHUTDOWN", "KILL CONNECTION 999999",
          "FLUSH TABLES", "SELECT GET_LOCK('virelle_free_style', 0)", "SELECT SLEEP(0)",
          "SELECT LOAD_FILE('/etc/passwd')", "SELECT * FROM syll_m INTO OUTFILE '/tmp/x.txt'",
          "SELECT recnum INTO @a FROM syll_m LIMIT 1", "SELECT @@datadir",
          "SELECT * FROM syll_m FOR UPDATE", "SELECT * FROM syll_m LOCK IN SHARE MODE",
          "SELECT * FROM mysql.user", "SELECT * FROM `mysql` . `user`",
          "SELECT * FROM information_schema.tables", "SELECT x.y.z FROM syll_m",
          "SELECT 1; DROP TABLE t", "SELECT 1 /*!; DROP TABLE t */", "DELETE FROM syll_m",
          "/*!SET GLOBAL general_log=0*/", "(SELECT 1)", "", "-- only a comment",
          // A versioned comment above the server's version is skipped to its first "*/",
          // quotes and all, so what it seems to quote is code.
          "SELECT 1 /*!999999 ' */, GET_LOCK(\"virelle\", 0), ' */ #'",
          "SELECT 1 /*!999999 ' */, user FROM mysql.user WHERE ' */ #' <> ''",
          "SELECT 1 /*M!999999 ' */, LOAD_FILE(\"/etc/passwd\"), ' */ #'",
          "SELECT * FROM syll_m FOR SHARE"}) {
        SCOPED_TRACE(statement);
        ui::DialogScript::clear();
        w->select_it->setText(QString::fromUtf8(statement));
        w->BitBtn3->click();
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("Nothing was run"))
            << ui::DialogScript::shownTexts()[0].toStdString();
        EXPECT_EQ(w->recs1->text(), "0");
    }
    EXPECT_TRUE(tables().contains("t"));
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_m"), std::vector<int>{20});
    EXPECT_EQ(admin().scalar("SELECT @@GLOBAL.general_log_file").toString(), before);

    struct Allowed {
        QString statement;
        QString rows;
    };
    for (const Allowed& a :
         {Allowed{"SELECT * FROM syll_m WHERE recnum IN (3, 12)", "2"},
          Allowed{"-- the first two\nselect s.recnum from syll_m s where s.recnum<3;", "2"},
          Allowed{"SELECT * FROM " + dbName_ + ".syll_m WHERE syll_m.recnum=1", "1"},
          Allowed{"SELECT * FROM syll_m WHERE file_name<>'mysql.user; x' -- @", "20"}}) {
        SCOPED_TRACE(a.statement.toStdString());
        ui::DialogScript::clear();
        w->select_it->setText(a.statement);
        w->BitBtn3->click();
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
            << ui::DialogScript::shownTexts().join('\n').toStdString();
        EXPECT_EQ(w->recs1->text(), a.rows);
    }
}

TEST_F(ClusterWindowTest, SettingsReturnInANewWindow)
{
    // An empty database: the first window makes the table and shows every default.
    TclusterIt* w = open();
    EXPECT_TRUE(tables().contains("screensetting"));
    EXPECT_EQ(w->intervalSize->value(), 3000);
    EXPECT_EQ(w->EuclideanTB->value(), 15);
    EXPECT_EQ(w->featureY->itemIndex(), 2);
    EXPECT_EQ(w->zoom1->itemIndex(), -1);
    EXPECT_EQ(w->dot_size->itemIndex(), 3);
    EXPECT_EQ(w->quary->text(), "cluster<>-2");
    for (int i = 0; i < clustering::kItems; ++i)
        EXPECT_EQ(w->features->item(i)->checkState() == Qt::Checked, i <= 5) << i;

    w->intervalSize->setValue(1000);
    w->EuclideanTB->setValue(40);
    w->featureX->setItemIndex(3);
    w->zoom1->setItemIndex(2);
    w->writePremit->setChecked(false);
    w->toleranceTb->setValue(9);
    w->TrackBar20->setValue(12);
    w->clusterName->setText("12");
    w->features->item(7)->setCheckState(Qt::Checked);
    w->quary->setText("cluster<>-2 and file_name<>'it''s.wav'");
    w->close();

    TclusterIt* again = open();
    EXPECT_EQ(again->intervalSize->value(), 1000);
    EXPECT_EQ(again->intervalN->value(), 1000);
    EXPECT_EQ(again->EuclideanTB->value(), 40);
    EXPECT_DOUBLE_EQ(again->TreshDist->value(), 0.04);
    EXPECT_EQ(again->featureX->itemIndex(), 3);
    EXPECT_EQ(again->zoom1->itemIndex(), 2);
    EXPECT_EQ(again->chart2->mouseAction(), TMarkChart::MouseAction::ZoomWindow);
    EXPECT_EQ(again->chart->mouseAction(), TMarkChart::MouseAction::Pan);
    EXPECT_FALSE(again->writePremit->isChecked());
    EXPECT_DOUBLE_EQ(again->tolerance->value(), 9 * 0.025);
    EXPECT_DOUBLE_EQ(again->entropyThresh->value(), 12 * 0.025);
    EXPECT_EQ(again->clusterName->text(), "12");
    EXPECT_EQ(again->features->item(7)->checkState(), Qt::Checked);
    EXPECT_TRUE(again->clusters.feature_flags[7]);
    EXPECT_EQ(again->quary->text(), "cluster<>-2 and file_name<>'it''s.wav'");

    // "Default settings" writes every default.
    again->DefaultSettings();
    EXPECT_EQ(again->intervalSize->value(), 3000);
    EXPECT_EQ(again->zoom1->itemIndex(), -1);
    EXPECT_EQ(again->features->item(7)->checkState(), Qt::Unchecked);
    EXPECT_EQ(admin().scalar("SELECT settingValue FROM screensetting WHERE "
                             "settingName='cls_interval'").toString(),
              "-1");
    EXPECT_EQ(admin().scalar("SELECT settingValue FROM screensetting WHERE "
                             "settingName='cls_feature7'").toString(),
              "0");
}

// A filter longer than the settings table holds is typed key by key: the window filters with
// it and says that it is not kept; the next window never gets a cut or an earlier text of it.
TEST_F(ClusterWindowTest, AFilterTooLongToKeepIsUsedAndSaidSo)
{
    TclusterIt* w = open();
    const QString filter = "cluster <> -2 and duration > 20 and duration < 1000";  // 51
    w->quary->clear();
    for (const QChar c : filter) {  // typed key by key: every key saves the filter
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w->quary, &press);
    }
    EXPECT_EQ(w->quary->text(), filter);
    QLabel* note = w->findChild<QLabel*>("filter_kept");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains("51 characters, more than the 50")) << note->text().toStdString();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());  // no box at each key
    w->BitBtn15->click();
    EXPECT_EQ(DataForm->Records.filter(), filter);
    w->close();

    TclusterIt* again = open();
    EXPECT_EQ(again->quary->text(), "cluster<>-2");
    EXPECT_TRUE(again->findChild<QLabel*>("filter_kept")->isHidden());
    // A filter that fits is kept, a multi-byte letter counting as one character.
    const QString fits = QString::fromUtf8("cluster <> -2 and file_name <> 'M\xC3\xBCller_song12.wav'");
    ASSERT_EQ(fits.size(), 50);
    again->quary->setText(fits);
    EXPECT_TRUE(again->findChild<QLabel*>("filter_kept")->isHidden());
    again->close();
    EXPECT_EQ(open()->quary->text(), fits);
}

// Another program holds the clustering window's settings table (LOCK TABLES ... WRITE), or the
// filter's row, while a filter is typed key by key: the note under the box says, while the lock
// is held, that the filter is not saved, no box comes, and the keys wait for the lock once
// between them, not each (before, every key waited until the other program was done: minutes).
// The filter stored before stays; once the other program is done, the next key stores it.
TEST_F(ClusterWindowTest, AFilterTypedUnderAnotherProgramsLockWaitsOnceAndIsToldUnderTheBox)
{
    TclusterIt* w = open();
    QLabel* note = w->findChild<QLabel*>("filter_kept");
    ASSERT_NE(note, nullptr);
    w->quary->setText("cluster>=0");
    const auto stored = [this] {
        return admin()
            .scalar("SELECT settingValue FROM screensetting WHERE settingName='cls_filter'")
            .toString();
    };
    ASSERT_EQ(stored(), "cluster>=0");
    for (const char* hold : {"LOCK TABLES screensetting WRITE",
                             "SELECT * FROM screensetting WHERE settingName='cls_filter' FOR UPDATE"}) {
        SCOPED_TRACE(hold);
        platform::db::Connection other;
        other.open(testdb::user(), QString(), dbName_, testdb::server());
        other.exec("START TRANSACTION");
        other.exec(hold);
        ui::DialogScript::clear();
        QElapsedTimer typing;
        typing.start();
        for (const QChar c : QStringLiteral(" and 1")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->quary, &press);
        }
        const qint64 took = typing.elapsed();
        // Said while the other program still holds its lock.
        EXPECT_FALSE(note->isHidden());
        EXPECT_TRUE(note->text().startsWith("The filter \"cluster>=0 and 1\" is not saved: "
                                            "another program is using the table screensetting."))
            << note->text().toStdString();
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
        // Six keys: one short wait, not one a key.
        EXPECT_LT(took, 5 * 1000 * TDataForm::kSettingLockWaitSeconds + 500) << took;
        other.exec("ROLLBACK");
        other.exec("UNLOCK TABLES");
        EXPECT_EQ(stored(), "cluster>=0");

        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("0"));
        QApplication::sendEvent(w->quary, &press);
        EXPECT_TRUE(note->isHidden());
        EXPECT_EQ(stored(), "cluster>=0 and 10");
        w->quary->setText("cluster>=0");
    }
}

TEST_F(ClusterWindowTest, StoredValuesThatAreNoNumbersAreReportedOnce)
{
    TclusterIt* first = open();
    first->close();
    admin().exec("REPLACE INTO screensetting VALUES ('cls_eudist', 'abc'), "
                 "('cls_showclust', '4.5'), ('cls_filter', ''), ('cls_zoom', '0')");
    TclusterIt* w = open();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("cls_eudist"));
    EXPECT_TRUE(shown[0].contains("cls_showclust"));
    EXPECT_EQ(w->EuclideanTB->value(), 15);
    EXPECT_EQ(w->showClust->value(), 8);
    EXPECT_EQ(w->quary->text(), "cluster<>-2");
    EXPECT_EQ(w->zoom1->itemIndex(), 0);
}

TEST_F(ClusterWindowTest, ClusterItFromTheExplorationWindowAnalysesTheCurrentTable)
{
    makeTable("syll_x", Mix(45, 35, 20));
    DataForm->Records.setTableName("syll_x");
    option->cluster_from_explore = true;
    TclusterIt* w = open();
    EXPECT_TRUE(w->analyze_all->isChecked());
    EXPECT_EQ(w->EuclideanTB->value(), 100);
    EXPECT_EQ(w->clusters.syllables, 99);
    EXPECT_EQ(w->clust[0]->text(), "44");
    w->close();
    // Closing hands back to the exploration window, not the launcher.
    EXPECT_FALSE(option->cluster_from_explore);
}

TEST_F(ClusterWindowTest, ChartsRedrawOnAxesAndSaveImages)
{
    makeTable("syll_c", Mix(45, 35, 20));
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    openTable(w, "syll_c");
    w->analyze_all->setChecked(true);
    ASSERT_TRUE(w->StartClick());
    // X: mean pitch. Type A's syllables sit at (500 - 1185) / 840.663.
    w->featureX->setItemIndex(1);
    const auto red = w->chart2->Marks(TMarkChart::FromBgr(0x0000FF), 14);
    ASSERT_EQ(red.size(), 44u);
    EXPECT_NEAR(red[0].x(), (500 - 1185) / 840.663, 0.01);
    EXPECT_EQ(w->chart2->MarkCount(), 99);

    QTemporaryDir dir;
    ui::DialogScript::answerPath(dir.filePath("clusters"));
    w->save_graph->click();
    EXPECT_TRUE(QFile::exists(dir.filePath("clusters.bmp")));
    ui::DialogScript::answerPath(QString());
    w->BitBtn14->click();  // cancelled: nothing
    w->ClearAll->click();
    EXPECT_EQ(w->chart2->MarkCount() + w->chart->MarkCount() + w->chart3->MarkCount(), 0);
}

TEST(MarkChart, KeepsTheNewestMarksAndDrawsLines)
{
    TMarkChart c;
    c.SetMaxMarks(3);
    const QRgb red = TMarkChart::FromBgr(0x0000FF);
    const QRgb lime = TMarkChart::FromBgr(0x00FF00);
    EXPECT_EQ(red, qRgb(255, 0, 0));
    c.MarkAt(red, 0, 1, 1);
    c.MarkAt(lime, 26, 2, 2);
    c.MarkAt(red, 0, 3, 3);
    c.MarkAt(red, 1, 4, 4);
    c.Redraw();
    EXPECT_EQ(c.MarkCount(), 3);
    EXPECT_EQ(c.Marks(red, 0), (std::vector<QPointF>{{3, 3}}));
    EXPECT_EQ(c.MarkCount(lime), 1);
    c.MoveTo(red, 0, 0);
    c.DrawTo(1, 1);
    c.DrawTo(2, 0);
    EXPECT_EQ(c.SegmentCount(red), 2);
    c.SetRange(0, 10, 0, 5);
    EXPECT_EQ(c.Range(), QRectF(0, 0, 10, 5));
    c.ClearGraph();
    EXPECT_EQ(c.MarkCount(), 0);
    EXPECT_EQ(c.SegmentCount(), 0);
}

// A clear empties the chart's series at once; the marks drawn after it take the same series in
// the order they come, each drawn in its new colour and kind, the later over the earlier.
TEST(MarkChart, ClearedChartDrawsAgainInTheSameSeries)
{
    TMarkChart c;
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), lime = qRgb(0, 255, 0);
    c.MarkAt(red, 1, 1, 1);
    c.MarkAt(blue, 14, 2, 2);
    c.Redraw();
    const QList<QAbstractSeries*> series = c.chart()->series();
    ASSERT_EQ(series.size(), 2);
    auto at = [&](int i) { return static_cast<QScatterSeries*>(series[i]); };
    c.ClearGraph();
    ASSERT_EQ(c.chart()->series(), series);
    EXPECT_EQ(at(0)->count() + at(1)->count(), 0);

    c.MarkAt(lime, 0, 3, 3);
    c.MarkAt(lime, 0, 4, 4);
    c.Redraw();
    ASSERT_EQ(c.chart()->series(), series);
    EXPECT_EQ(at(0)->color(), QColor(lime));
    EXPECT_EQ(at(0)->markerShape(), QScatterSeries::MarkerShapeRectangle);
    EXPECT_EQ(at(0)->markerSize(), 2);
    EXPECT_EQ(at(0)->points(), (QList<QPointF>{{3, 3}, {4, 4}}));
    EXPECT_EQ(at(1)->count(), 0);

    // Blue first now: it takes the first series, and red is drawn over it.
    c.ClearGraph();
    c.MarkAt(blue, 14, 5, 5);
    c.MarkAt(red, 1, 6, 6);
    c.MarkAt(lime, 26, 7, 7);
    c.Redraw();
    ASSERT_EQ(c.chart()->series().size(), 3);
    ASSERT_EQ(c.chart()->series().mid(0, 2), series);
    EXPECT_EQ(at(0)->color(), QColor(blue));
    EXPECT_EQ(at(0)->markerShape(), QScatterSeries::MarkerShapeCircle);
    EXPECT_EQ(at(0)->markerSize(), 7);
    EXPECT_EQ(at(1)->color(), QColor(red));
    EXPECT_EQ(at(1)->markerSize(), 4);
    EXPECT_EQ(at(1)->points(), (QList<QPointF>{{6, 6}}));
    EXPECT_EQ(c.Marks(lime, 26), (std::vector<QPointF>{{7, 7}}));
}

TEST_F(ClusterWindowTest, MovieColoursByStoredIdentifierAndRestartsAtTheEnd)
{
    makeTable("syll_mv", Mix(180, 140, 80));  // 400 rows
    admin().exec("UPDATE syll_mv SET cluster=3 WHERE recnum BETWEEN 101 AND 110");
    admin().exec("UPDATE syll_mv SET cluster=-2 WHERE recnum BETWEEN 111 AND 115");
    admin().exec("UPDATE syll_mv SET cluster=21 WHERE recnum BETWEEN 116 AND 117");
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->intervalSize->setValue(100);
    openTable(w, "syll_mv");
    w->slide->setValue(50);
    ASSERT_EQ(w->Location->value(), 300);
    w->movie->click();
    ASSERT_TRUE(w->movie_on);
    // The idle handler arms the timer; a tick at the end of the table starts again at the
    // first interval (recnum above the interval size).
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_TRUE(w->Timer1->isActive());
    w->Timer1Timer();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->Location->value(), 100);
    EXPECT_EQ(w->clusters.syllables, 100);
    // 3 is lime, and so is 21 (entry (21 - 1) mod 18 + 1); 0 and -2 are silver.
    EXPECT_EQ(w->chart3->MarkCount(TMarkChart::FromBgr(0x00FF00)), 12);
    EXPECT_EQ(w->chart3->MarkCount(TMarkChart::FromBgr(0xC0C0C0)), 88);
    EXPECT_EQ(w->IdentifierColour(21), 0x00FF00u);
    w->Timer1Timer();
    EXPECT_EQ(w->Location->value(), 150);
    w->movie->click();
    EXPECT_FALSE(w->movie_on);
}

// "redo" clears the three charts and draws them again: over 200 redos they keep their series,
// show the last clustering alone, and the program's memory stays where it was.
TEST_F(ClusterWindowTest, RedoKeepsTheChartsSeriesAndMemory)
{
    makeTable("syll_redo", Mix(150, 100, 50));
    TclusterIt* w = open();
    w->warnings->setChecked(false);
    w->analyze_all->setChecked(true);
    openTable(w, "syll_redo");
    ASSERT_TRUE(w->StartClick());
    const redraws::Outcome o =
        redraws::Run({w->chart, w->chart2, w->chart3}, 200, 20, [w] { w->redo->click(); });
    EXPECT_FALSE(o.after_warmup.isEmpty());
    EXPECT_EQ(o.after_last, o.after_warmup);
    // Every syllable once in the all-data chart and once in a cluster's colour.
    EXPECT_EQ(w->chart3->MarkCount(), w->clusters.syllables);
    EXPECT_EQ(w->chart2->MarkCount() + w->chart->MarkCount(), w->clusters.syllables);
    EXPECT_EQ(w->clusters.syllables, 299);
    for (TMarkChart* chart : {w->chart, w->chart2, w->chart3})
        EXPECT_EQ(redraws::ShownAgainstKept(*chart, w->marker_style), "")
            << chart->objectName().toStdString();
    // Charts that made new series at every redo grew by some 80 MB over these 180 redos; the
    // clustering itself takes next to nothing.
    if (redraws::kResidentMemoryTells) {
        EXPECT_LT(o.growth_mb, 20) << "resident memory grew by " << o.growth_mb << " MB";
    }
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join("\n").toStdString();
}
