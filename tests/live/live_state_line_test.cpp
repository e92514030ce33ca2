// The state line of the live windows shows its whole note at the window's opening size on a
// 1280 x 800 screen: the longest note a window writes, a folder pair that names two long
// folders, stands in as many lines as it takes, and the window's buttons stay in view.
#include "live_fixture.h"
#include "sal_fixture.h"

#include "support/windowfit.h"

#include <QAbstractButton>
#include <QRegion>

namespace {

// A folder as long as researchers' folders get: two names of some seventy letters, with no
// blank or other place where a line could break.
QString LongFolder(const QString& last)
{
    return platform::brxHome()
           + "/zebra_finch_colony_room_two_tutoring_experiment_recordings_summer_2007"
             "/tutored_birds_in_sound_box_three_filed_by_the_live_window_" + last;
}

// The label shows its text whole where it stands in `window`: wholly in view, each piece of the
// text within its width (a wrapping label breaks the text into lines, any other draws it on one
// line), and its lines within its height.
::testing::AssertionResult ShownWhole(const QLabel* label, const QWidget* window)
{
    windowfit::Settle();
    const QRect place(label->mapTo(window, QPoint(0, 0)), label->size());
    if (!label->isVisible() || !window->rect().contains(place)
        || label->visibleRegion() != QRegion(label->rect()))
        return ::testing::AssertionFailure()
               << "the label stands at " << place.x() << "," << place.y() << " "
               << place.width() << "x" << place.height() << ", not wholly in view in the window of "
               << window->width() << "x" << window->height();
    const int width = label->width();
    const QSize needed = label->hasHeightForWidth()
                             ? QSize(label->minimumSizeHint().width(), label->heightForWidth(width))
                             : label->sizeHint();
    if (needed.width() > width || needed.height() > label->height())
        return ::testing::AssertionFailure()
               << "the text needs " << needed.width() << "x" << needed.height() << " px in "
               << width << "x" << label->height() << ": " << label->text().toStdString();
    return ::testing::AssertionSuccess();
}

// Each control is wholly in view.
::testing::AssertionResult InView(std::initializer_list<const QWidget*> controls)
{
    for (const QWidget* c : controls)
        if (!c->isVisible() || c->visibleRegion() != QRegion(c->rect()))
            return ::testing::AssertionFailure() << c->objectName().toStdString() << " is not wholly in view";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Channel 1 files one folder a day into a long folder, and channel 2's input folder is one of
// its day folders: the line says so whole. Before, it showed the note's beginning, cut at the
// "Save settings" button; the whole note was only in its tooltip.
TEST_F(LiveWindowTest, TheStateLineShowsAFolderPairOfTwoLongFoldersWhole)
{
    w->show();
    w->folder_choice->item(1)->click();
    const QString out = LongFolder("channel_1/");
    const QString day = out + "6192/";
    Paste(w->chan_in[1], day);
    Paste(w->chan_out[0], out);
    const QString note = w->startup_state->text();
    ASSERT_TRUE(note.startsWith("Monitoring cannot start while ")) << note.toStdString();
    ASSERT_TRUE(note.contains(out) && note.contains(day)) << note.toStdString();
    EXPECT_TRUE(ShownWhole(w->startup_state, w));
    // The window keeps its size on the screen; the line takes its lines from the pages, above
    // them, and the buttons beside it stay in view.
    EXPECT_TRUE(windowfit::FitsScreen(w));
    EXPECT_TRUE(InView({w->start, w->stop, w->Save_config, w->recorder, w->BitBtn2, w->BitBtn1,
                        w->findChild<QPushButton*>("help")}));
    EXPECT_TRUE(windowfit::TabRowsWhole(w));
    EXPECT_LE(w->startup_state->mapTo(w, QPoint(0, w->startup_state->height())).y(),
              w->pages->mapTo(w, QPoint(0, 0)).y());
    // A note of a line again: the line is a line tall again.
    Paste(w->chan_out[0], platform::brxHome() + "/out_b1/");
    EXPECT_FALSE(w->startup_state->text().contains("Monitoring cannot start"));
    EXPECT_TRUE(ShownWhole(w->startup_state, w));
    EXPECT_LT(w->startup_state->heightForWidth(w->startup_state->width()),
              2 * w->startup_state->fontMetrics().lineSpacing());
}

// The same in the window with slave channels: the master files one folder a day into a long
// folder, and slave 2's input folder is one of its day folders. Before, the line broke the note
// only where a line may break between words, and a folder's name longer than the line was cut
// at its right edge.
TEST_F(SalTest, TheStateLineShowsAFolderPairOfTwoLongFoldersWhole)
{
    w->show();
    w->slave_active[1]->click();
    ASSERT_TRUE(w->slave_active[1]->isChecked());
    w->folder_choice->item(1)->click();
    const QString out = LongFolder("master/");
    const QString day = out + "6192/";
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    Paste(w->chan_in[2], day);
    Paste(w->chan_out[0], out);
    w->save1->setItemIndex(0);
    const QString note = w->startup_state->text();
    ASSERT_TRUE(note.startsWith("Monitoring cannot start while ")) << note.toStdString();
    ASSERT_TRUE(note.contains(out) && note.contains(day)) << note.toStdString();
    EXPECT_TRUE(ShownWhole(w->startup_state, w));
    EXPECT_TRUE(windowfit::FitsScreen(w));
    EXPECT_TRUE(InView({w->start, w->stop}));
}
