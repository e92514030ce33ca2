// The clustering window's movie steps through the syllable table, a timer tick at a time. A step
// whose rows cannot be read ends the movie with its box: no later tick reads again and shows a
// box of its own (under the first, each would wait for a server that does not answer).
#include "app/startform.h"
#include "platform/dialogs.h"
#include "platform/ui/idle.h"
#include "store/dataform.h"
#include "support/launcher_windows.h"
#include "support/left_click.h"
#include "tables/ui/clusterit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ClusterMovieTest : public LauncherWindowTest<TclusterIt> {
protected:
    static void press(QWidget* w) { LeftClickAt(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }
};

TEST_F(ClusterMovieTest, AStepWhoseRowsCannotBeReadEndsTheMovie)
{
    DataForm->CreateSyllableTable("syll_mv");
    QStringList rows;
    for (int i = 0; i < 300; ++i)
        rows << QStringLiteral("(%1, %2, -2, 30, 2000, 200, 'file%3.wav')")
                    .arg(50 + i % 40)
                    .arg(500 + 10 * (i % 50))
                    .arg(i / 10);
    admin().exec("INSERT INTO syll_mv (duration, mean_pitch, mean_entropy, mean_FM, "
                 "mean_mean_frequency, mean_goodness_of_pitch, file_name) VALUES "
                 + rows.join(','));
    TclusterIt* w = openFrom(StartForm->clusters, clusterIt);
    w->warnings->setChecked(false);
    w->intervalSize->setValue(100);
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_mv"); };
    w->open_table->click();
    press(w->movie);
    ASSERT_TRUE(w->movie_on);
    ui::IdleDispatcher::instance().runOnce();
    ASSERT_TRUE(w->Timer1->isActive());

    // The table goes away under the movie: the next tick cannot read its rows.
    admin().exec("DROP TABLE syll_mv");
    ui::DialogScript::clear();
    w->Timer1Timer();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{"Could not read data!"});
    EXPECT_FALSE(w->movie_on);
    // The idle passes (as they run under the box) start no other tick.
    for (int i = 0; i < 3; ++i)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_FALSE(w->Timer1->isActive());
}

}  // namespace
