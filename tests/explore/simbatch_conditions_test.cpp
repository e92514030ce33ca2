// The condition of the similarity batch's "target clusters" mode selects rows of this database
// only: a condition that reads another database, waits, takes locks or writes a file is refused
// with a message and the run does not start.
#include "explore_fixture.h"

#include <QLineEdit>

namespace {

class SimBatchConditionTest : public ExploreWindowTest {};

TEST_F(SimBatchConditionTest, AConditionBeyondTheRowsDoesNotStartTheRun)
{
    Choice song;
    song.file = Song44k();
    open(1, song);
    ASSERT_TRUE(w->sound1_loaded);
    // Target clusters compares sound 1's outline: one syllable, outlined by two clicks.
    w->s1.features_display->setCurrentIndex(2);
    w->s1.CalcMode->setItemIndex(0);
    const int x = syllableFrame(w->calc1, 40);
    for (int k = 0; k < 2 && w->outline_state1 != 0; ++k)
        w->Image1MouseDown(Qt::LeftButton, 1, 100);
    ASSERT_EQ(w->outline_state1, 0);
    w->Image1MouseDown(Qt::LeftButton, x - 10, 100);
    w->Image1MouseDown(Qt::LeftButton, std::min(x + 150, w->frames1 - 2), 100);
    ASSERT_EQ(w->outline_state1, 2);
    w->SetBatchMode(2);
    struct Refused {
        const char* condition;
        const char* named;
    };
    for (const Refused& r : {Refused{"(SELECT COUNT(*) FROM mysql.user) > 0", "mysql"},
                             Refused{"SLEEP(2) = 0", "SLEEP"},
                             Refused{"GET_LOCK('virelle_batch', 0) = 1", "GET_LOCK"},
                             Refused{"1=1 INTO OUTFILE '/tmp/virelle-batch.txt'", "INTO"},
                             Refused{"LOAD_FILE('/etc/passwd') IS NULL", "LOAD_FILE"}}) {
        SCOPED_TRACE(r.condition);
        w->selection->setText(QString::fromUtf8(r.condition));
        ui::DialogScript::clear();
        w->DoBatch->click();
        EXPECT_FALSE(w->batch_running);
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        const QString shown = ui::DialogScript::shownTexts()[0];
        EXPECT_TRUE(shown.contains("Nothing was run")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(r.named))) << shown.toStdString();
    }
    EXPECT_EQ(admin().scalar("SELECT IS_FREE_LOCK('virelle_batch')").toString(), "1");
    EXPECT_FALSE(QFileInfo::exists("/tmp/virelle-batch.txt"));
}

}  // namespace
