// The exploration window's controls as a user meets them at the opening size on a 1280 x 800
// screen: the statistics of an outlined syllable readable on both sound pages, the Segmented
// comparisons page outlining and aligning by clicks, the popup over sound 2, the small bindings,
// no text cut short on any page (nor in the segmentation panels, whatever boxes are ticked), the wait cursor over long work and a refused play told once.
#include "explore_fixture.h"
#include "support/segmentation_walk.h"
#include "support/windowfit.h"

#include "platform/ui/reportlist.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QAbstractScrollArea>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include "platform/ui/charts/scatter3d.h"
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QHelpEvent>
#include <QToolTip>

namespace {

// A press and release of a mouse button at a point of a widget, as the window system delivers
// them.
void Click(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF p(at);
    QMouseEvent press(QEvent::MouseButtonPress, p, widget->mapToGlobal(p), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, widget->mapToGlobal(p), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class WindowControlsTest : public ExploreWindowTest {
protected:
    // Both recordings open whole: the 44.1 kHz song as sound 1, the 32 kHz one as sound 2.
    void openBoth()
    {
        openWhole(1, Song44k());
        ASSERT_TRUE(w->sound1_loaded);
        openWhole(2, Song32k());
        ASSERT_TRUE(w->sound2_loaded);
        ui::DialogScript::clear();
    }
    // Shows a page as the user does: a click on its tab.
    void showPage(QWidget* page)
    {
        const int index = w->display->indexOf(page);
        ASSERT_GE(index, 0);
        QTabBar* bar = w->display->tabBar();
        Click(bar, bar->tabRect(index).center());
        windowfit::Settle();
        ASSERT_EQ(w->display->currentIndex(), index);
    }
    static void chooseTab(QTabWidget* tabs, int index)
    {
        QTabBar* bar = tabs->tabBar();
        Click(bar, bar->tabRect(index).center());
        windowfit::Settle();
        ASSERT_EQ(tabs->currentIndex(), index);
    }
    static void chooseItem(RadioGroup* group, int index)
    {
        group->item(index)->click();
        ASSERT_EQ(group->itemIndex(), index);
    }
    // A click on a picture control at a pixel of its picture (unscaled: pixel = control pixel).
    static void clickAt(QWidget* control, int x, int y = 100,
                        Qt::MouseButton button = Qt::LeftButton)
    {
        Click(control, QPoint(x, y), button);
        windowfit::Settle();
    }
    // No two controls shown side by side in a page lie over each other (widgets that share a
    // parent; a layout's widgets and a scroll area's parts are placed by Qt and left out).
    static ::testing::AssertionResult noneOverlap(QWidget* page)
    {
        QStringList over;
        for (QWidget* parent : page->findChildren<QWidget*>()) {
            if (!parent->isVisible() || parent->layout() || qobject_cast<QAbstractScrollArea*>(parent))
                continue;
            QList<QWidget*> shown;
            for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (c->isVisible() && !c->isWindow())
                    shown << c;
            for (int a = 0; a < shown.size(); ++a)
                for (int b = a + 1; b < shown.size(); ++b)
                    if (shown[a]->geometry().intersects(shown[b]->geometry()))
                        over << QStringLiteral("%1 %2 / %3 %4")
                                    .arg(shown[a]->objectName(), shownText(shown[a]))
                                    .arg(shown[b]->objectName(), shownText(shown[b]));
        }
        if (over.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << over.join("\n").toStdString();
    }
    static QString shownText(QWidget* w)
    {
        if (auto* l = qobject_cast<QLabel*>(w))
            return QLatin1Char('"') + l->text() + QLatin1Char('"');
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return QLatin1Char('"') + b->text() + QLatin1Char('"');
        if (auto* g = qobject_cast<QGroupBox*>(w))
            return QLatin1Char('"') + g->title() + QLatin1Char('"');
        return QString::fromLatin1(w->metaObject()->className());
    }
    // Whether a widget is shown with at least the room it asks for.
    static ::testing::AssertionResult shownWhole(const QWidget* widget)
    {
        const QRect shown = widget->visibleRegion().boundingRect();
        const QSize hint = widget->sizeHint();
        if (widget->isVisible() && shown.width() >= hint.width()
            && shown.height() >= hint.height())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << widget->objectName().toStdString() << " shows " << shown.width() << "x"
               << shown.height() << " of the " << hint.width() << "x" << hint.height()
               << " it needs" << (widget->isVisible() ? "" : " (hidden)");
    }
};

// ---------------------------------------------------------------- statistics readable

TEST_F(WindowControlsTest, TheStatisticsOfAnOutlinedSyllableAreReadableOnBothSounds)
{
    openBoth();
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        SoundControls& c = n == 1 ? w->s1 : w->s2;
        TForm1::MeasureControls& m = n == 1 ? w->m1 : w->m2;
        CKX_FeatureCalc& calc = n == 1 ? w->calc1 : w->calc2;
        showPage(c.page);
        chooseItem(c.CalcMode, 1);
        chooseTab(c.features_display, 2);
        const int x = syllableFrame(calc);
        ASSERT_GT(x, 0);
        clickAt(c.image, x);
        ASSERT_EQ(n == 1 ? w->outline_state1 : w->outline_state2, 2);
        ASSERT_TRUE(n == 1 ? w->outlined1 : w->outlined2) << messages().join('|').toStdString();

        for (const TForm1::StatLabels& l : m.stats)
            for (NumLabel* label : {l.avg, l.min, l.max, l.var})
                EXPECT_TRUE(shownWhole(label));
        for (NumLabel* label : {m.begin, m.end, m.duration})
            EXPECT_TRUE(shownWhole(label));
        RadioGroup* choice = n == 1 ? w->switch_stats_diplay : w->RadioGroup1;
        EXPECT_TRUE(shownWhole(choice));
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(shownWhole(choice->item(k)));

        // The statistics list stands wholly in view with its header line and five rows.
        ui::ReportList* list = n == 1 ? w->feature_statistics_View : w->feature_statistics_View2;
        EXPECT_EQ(list->visibleRegion().boundingRect(), list->rect());
        ASSERT_TRUE(list->horizontalHeader()->isVisible());
        EXPECT_GE(list->horizontalHeader()->height(), list->horizontalHeader()->sizeHint().height());
        EXPECT_GE(list->viewport()->height(), 5 * list->verticalHeader()->defaultSectionSize());
        EXPECT_TRUE(windowfit::TextsWhole(c.features_display));

        // "Add rec" keeps the statistics as a row; a click on the row measures its interval
        // again and marks it.
        const double begin = m.begin->value(), pitch = m.stats[2].avg->value();
        m.AddBt->click();
        ASSERT_EQ(list->rowCount(), 2);
        clickAt(c.image, x);  // clears the outline
        ASSERT_EQ(n == 1 ? w->outline_state1 : w->outline_state2, 0);
        m.begin->setValue(0);
        m.stats[2].avg->setValue(0);
        Click(list->viewport(), list->visualRect(list->model()->index(0, 1)).center());
        windowfit::Settle();
        EXPECT_NEAR(m.begin->value(), begin, calc.ms_per_frame + 1e-6);
        EXPECT_NEAR(m.stats[2].avg->value(), pitch, std::abs(pitch) * 0.01);
        const QImage picture = c.image->Picture();
        const int start = static_cast<int>(begin / calc.ms_per_frame);
        bool marked = false;
        for (int px = std::max(start - 1, 0); px <= start + 1; ++px)
            marked = marked || (picture.pixel(px, 100) & 0xFFFFFF) == 0xFF0000u;
        EXPECT_TRUE(marked) << "no red line near " << start;
    }
}

// ---------------------------------------------------------------- segmented comparisons

TEST_F(WindowControlsTest, TheComparisonPageOutlinesScoresAndAlignsByClicks)
{
    openBoth();
    for (SoundControls* c : {&w->s1, &w->s2}) {
        showPage(c->page);
        chooseItem(c->CalcMode, 1);
        chooseTab(c->features_display, 2);
    }
    showPage(w->Combined);
    ASSERT_NE(w->align, nullptr);
    EXPECT_EQ(w->align->text(), "align segments");
    ASSERT_NE(w->StaticText67, nullptr);
    EXPECT_TRUE(w->StaticText67->isVisible());
    EXPECT_TRUE(w->calc_KS->isChecked());
    Click(w->align, w->align->rect().center());
    ASSERT_TRUE(w->align->isChecked());

    const int x1 = syllableFrame(w->calc1), x2 = syllableFrame(w->calc2, 300);
    ASSERT_GT(x1, 0);
    ASSERT_GT(x2, 0);
    clickAt(w->Image6, x1, 60);
    ASSERT_EQ(w->outline_state1, 2);
    EXPECT_LT(w->start1, x1);
    EXPECT_GT(w->end1, x1);
    clickAt(w->Image7, x2, 60);
    ASSERT_EQ(w->outline_state2, 2);
    EXPECT_LT(w->start2, x2);
    EXPECT_GT(w->end2, x2);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    // Scored: one comparison row, and sound 2's picture moved under sound 1's syllable.
    EXPECT_EQ(w->comparison_view->rowCount(), 2);
    EXPECT_EQ(w->comparison_view->cell(1, 1), w->s1.name->text());
    EXPECT_GT(w->syll_Score->value(), 0);
    EXPECT_EQ(w->Image7->x(), w->Image6->x() + w->start1 - w->start2);
    // The pictures show the outlines.
    EXPECT_EQ(w->Image6->Picture().pixel(w->start1, 100) & 0xFFFFFF, 0xFF0000u);

    // A press on the label outlines sound 1 as a press on its picture does (here: clears it).
    Click(w->StaticText67, QPoint(x1, 5));
    EXPECT_EQ(w->outline_state1, 0);
}

TEST_F(WindowControlsTest, TheComparisonPicturesScrollToSyllablesPastTheBoxesEdge)
{
    openBoth();
    showPage(w->s1.page);
    chooseItem(w->s1.CalcMode, 1);  // a click outlines its syllable
    showPage(w->Combined);
    QScrollBar* bar = w->comparison_scroll;
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(shownWhole(bar));
    const int box = w->ScrollBox7->width();
    ASSERT_GT(w->Image6->width(), box + 200) << "the song is longer than the box";
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), std::max(w->Image6->width(), w->Image7->width()) - box);

    // Dragged to its end, the bar shows the end of the longer picture; both move together.
    const int gap = w->Image7->x() - w->Image6->x();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    windowfit::Settle();
    EXPECT_EQ(std::max(w->Image6->x() + w->Image6->width(), w->Image7->x() + w->Image7->width()),
              box);
    EXPECT_EQ(w->Image7->x() - w->Image6->x(), gap);

    // A syllable that lay past the box's right edge, brought into view with the bar, is
    // outlined by a press in the box.
    const int frame = syllableFrame(w->calc1, box + 50);
    ASSERT_GT(frame, box);
    bar->setSliderPosition(std::min(bar->maximum(), frame - box / 2));
    windowfit::Settle();
    const QPoint in_box(w->Image6->x() + frame, 60);
    ASSERT_GE(in_box.x(), 0);
    ASSERT_LT(in_box.x(), box);
    QWidget* under = w->ScrollBox7->childAt(in_box);
    ASSERT_EQ(under, w->Image6);
    Click(under, under->mapFrom(w->ScrollBox7, in_box));
    windowfit::Settle();
    ASSERT_EQ(w->outline_state1, 2);
    EXPECT_LT(w->start1, frame);
    EXPECT_GT(w->end1, frame);

    // A slide keeps its place in the scrolled plane: back at the start, sound 2's picture
    // stands where it was pressed plus the distance scrolled.
    const int at = bar->value();
    const QPointF beside(30, w->Image7->height() + 4);
    QMouseEvent press(QEvent::MouseButtonPress, beside, w->show_song2->mapToGlobal(beside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->show_song2, &press);
    EXPECT_EQ(w->Image7->x(), 30);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    windowfit::Settle();
    EXPECT_EQ(w->Image7->x(), 30 + at - bar->value());
    EXPECT_EQ(w->Image6->x(), 0);
}

// ---------------------------------------------------------------- the popup over sound 2

TEST_F(WindowControlsTest, SoundTwoHasThePopupOfSoundOne)
{
    openBoth();
    showPage(w->Song2);
    chooseTab(w->s2.features_display, 2);
    auto shown = [this] {
        const bool visible = w->save_features->isVisible();
        const std::array<bool, 3> enabled = {w->save_features_at_pointer->isEnabled(),
                                             w->save_rawfeatures->isEnabled(),
                                             w->save_mean_features->isEnabled()};
        w->save_features->hide();
        return std::make_pair(visible, enabled);
    };
    // No interval: only the features at the pointer.
    clickAt(w->s2.image, 200, 100, Qt::RightButton);
    auto [visible, enabled] = shown();
    EXPECT_TRUE(visible);
    EXPECT_EQ(enabled, (std::array<bool, 3>{true, false, false}));
    EXPECT_TRUE(w->similarity2->isEnabled());

    // An interval outlined: the vector and the statistics.
    const int x = syllableFrame(w->calc2);
    chooseItem(w->s2.CalcMode, 1);
    clickAt(w->s2.image, x);
    ASSERT_EQ(w->outline_state2, 2);
    clickAt(w->s2.image, x, 100, Qt::RightButton);
    std::tie(visible, enabled) = shown();
    EXPECT_TRUE(visible);
    EXPECT_EQ(enabled, (std::array<bool, 3>{false, true, true}));
}

// ---------------------------------------------------------------- the drag cursor

// The line that follows a drag from a marked start goes with the interval it drew: on a cancel
// (a release and a click left of the start), on a clear, and on the features-at-pointer tab.
TEST_F(WindowControlsTest, TheDragCursorGoesWithItsInterval)
{
    openBoth();
    showPage(w->Song1);
    TImageControl* image = w->s1.image;
    QFrame* cursor = w->paging1.drag_cursor;
    auto send = [image](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, 100);
        QMouseEvent e(type, at, image->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(image, &e);
        windowfit::Settle();
    };
    // A press marks the start; moving with the button down shows the cursor.
    auto dragFrom = [&](int start, int to) {
        chooseTab(w->s1.features_display, 2);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        ASSERT_EQ(w->outline_state1, 1);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        ASSERT_TRUE(cursor->isVisible());
    };
    struct Case {
        const char* what;
        std::function<void()> finish;
    };
    const Case cases[] = {
        {"cancel", [&] {
             send(QEvent::MouseButtonRelease, 380, Qt::NoButton);  // left of the start
             ASSERT_EQ(w->outline_state1, 1);
             clickAt(image, 300);
             EXPECT_EQ(w->outline_state1, 0);
         }},
        {"clear", [&] {
             send(QEvent::MouseButtonRelease, 500, Qt::NoButton);
             ASSERT_EQ(w->outline_state1, 2);
             clickAt(image, 450);
             EXPECT_EQ(w->outline_state1, 0);
         }},
        {"pointer tab", [&] {
             send(QEvent::MouseButtonRelease, 500, Qt::NoButton);
             chooseTab(w->s1.features_display, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (w->outline_state1 != 0) {
            chooseTab(w->s1.features_display, 2);
            clickAt(image, 450);
        }
        ASSERT_EQ(w->outline_state1, 0);
        dragFrom(400, 500);
        c.finish();
        EXPECT_FALSE(cursor->isVisible());
    }
}

// The pointer readout answers a move over every picture that shows a sound's frames: the
// sound images, the feature space's sonogram, the similarity picture and its two strips.
TEST_F(WindowControlsTest, ThePointerReadoutFollowsThePointerOverEachSoundPicture)
{
    openBoth();
    const std::pair<TImageControl*, NumLabel*> pictures[] = {
        {w->s1.image, w->paging1.timeL}, {w->s2.image, w->paging2.timeL},
        {w->Image8, w->paging2.timeL},   {w->Image4, w->paging2.timeL},
        {w->Similarity_image, w->paging2.timeL}, {w->Image3, w->paging2.timeL}};
    auto moveOver = [](TImageControl* picture, int x) {
        const QPointF at(x, 20);
        QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &move);
    };
    for (const auto& [picture, time] : pictures) {
        SCOPED_TRACE(picture->objectName().toStdString());
        moveOver(time == w->paging1.timeL ? w->s1.image : w->s2.image, 300);
        const double before = time->value();
        ASSERT_GT(before, 0);
        moveOver(picture, 47);
        EXPECT_NE(time->value(), before);
    }
}

// ---------------------------------------------------------------- long work and plays

TEST_F(WindowControlsTest, TheWaitCursorGoesAwayOnEveryPath)
{
    // A sound that reads, and one that goes bad between its choice and the analysis.
    const QString folder = home_->path() + "/spoiled";
    QDir().mkpath(folder);
    const QString spoiled = folder + "/spoiled.wav";
    ASSERT_TRUE(QFile::copy(Song44k(), spoiled));
    Choice c;
    c.file = spoiled;
    c.paging = 0;
    c.look = [&spoiled](Topen_sound&) {
        QFile f(spoiled);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("RIFF\x04\0\0\0WAVEjunk", 16);
    };
    open(1, c);
    EXPECT_FALSE(w->sound1_loaded);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Error: could not open wave file"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // While a sound that reads is analysed the wait cursor stands: an event posted as the user
    // confirms the dialog is answered when the window is drawn before the analysis.
    bool answered = false;
    int during = -1;  // the cursor's shape, -1 for none of the program's own
    Choice good;
    good.file = Song44k();
    good.paging = 0;
    good.look = [&](Topen_sound&) {
        QTimer::singleShot(0, [&] {
            answered = true;
            if (const QCursor* cursor = QApplication::overrideCursor())
                during = cursor->shape();
        });
    };
    open(1, good);
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_TRUE(answered);
    EXPECT_EQ(during, Qt::WaitCursor);
    openWhole(2, Song32k());
    ASSERT_TRUE(w->sound2_loaded);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Scoring the whole sounds is refused (too many frame pairs), then a syllable of each
    // is scored.
    showPage(w->Similarity);
    ui::DialogScript::clear();
    w->ScoreB->click();
    // The refusal (after the warning that the two sounds' frames are spaced apart differently).
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().last().startsWith("The intervals are too long to score together"))
        << messages().last().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w->scored);
    // A period of an interval too short: the message, and the cursor back.
    showPage(w->Rhythm);
    ui::DialogScript::clear();
    w->period1.calc->click();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowControlsTest, APlayRefusedForWantOfAnOutputIsToldOncePerWindow)
{
    openBoth();
    ui::DialogScript::clear();
    ASSERT_TRUE(w->s1.play->isEnabled());
    w->s1.play->click();
    // The offscreen platform offers no audio output.
    ASSERT_EQ(w->s1.player->failure(), ui::MediaPlayer::Failure::NoAudioDevice);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().front().contains("no audio output")) << messages().front().toStdString();
    w->s1.play->click();
    w->s2.play->click();
    w->s2.player->Press(ui::MediaPlayer::Button::Play);
    EXPECT_EQ(messages().size(), 1);
}

// ---------------------------------------------------------------- no cut text

TEST_F(WindowControlsTest, NoTextIsCutShortOnAnyPage)
{
    openBoth();
    showPage(w->Rhythm);
    w->calc_rhythm->click();
    ui::DialogScript::clear();
    windowfit::Settle();
    // The rhythm chart's value axis reads whole numbers, growing upwards.
    {
        QChart* chart = w->rhythm_chart->chart();
        const QRectF plot = chart->plotArea();
        std::vector<std::pair<double, double>> labels;  // (y, value)
        for (QGraphicsItem* item : w->rhythm_chart->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            const QRectF at = text->sceneBoundingRect();
            if (at.right() > plot.left() + 1 || at.center().y() < plot.top() - 10
                || at.center().y() > plot.bottom() + 10)
                continue;
            bool ok = false;
            const double v = text->toPlainText().toDouble(&ok);
            EXPECT_TRUE(ok) << text->toPlainText().toStdString();
            labels.emplace_back(at.center().y(), v);
        }
        ASSERT_GE(labels.size(), 3u);
        std::sort(labels.begin(), labels.end());
        for (size_t k = 1; k < labels.size(); ++k)
            EXPECT_LT(labels[k].second, labels[k - 1].second);
    }
    for (int i = 0; i < w->display->count(); ++i) {
        if (!w->display->isTabVisible(i))
            continue;
        QWidget* page = w->display->page(i);
        showPage(page);
        SCOPED_TRACE(page->objectName().toStdString());
        EXPECT_TRUE(windowfit::TextsWhole(w));
        EXPECT_TRUE(noneOverlap(page));
        // The feature space's other box of choices is taller.
        if (page == w->Features_space) {
            Click(w->GlobalPlotB, w->GlobalPlotB->rect().center());
            windowfit::Settle();
            ASSERT_TRUE(w->featuresBox2->isVisible());
            EXPECT_TRUE(windowfit::TextsWhole(w));
            EXPECT_TRUE(noneOverlap(page));
        }
        for (SoundControls* c : {&w->s1, &w->s2}) {
            if (page != c->page)
                continue;
            for (QTabWidget* tabs : page->findChildren<QTabWidget*>())
                for (int t = 0; t < tabs->count(); ++t) {
                    if (!tabs->isVisible())
                        continue;
                    chooseTab(tabs, t);
                    SCOPED_TRACE(tabs->objectName().toStdString() + " " + std::to_string(t));
                    EXPECT_TRUE(windowfit::TextsWhole(w));
                }
            // The segmentation panel in each state of its boxes, ticked as the user ticks them.
            QTabWidget* settings = c == &w->s1 ? w->settings_tabs1 : w->settings_tabs2;
            chooseTab(settings, settings->indexOf(c->frame));
            windowfit::WalkSegmentationBoxes(*c->frame, [this, c, page](const std::string& state) {
                SCOPED_TRACE(state);
                EXPECT_TRUE(windowfit::TextsWhole(w));
                EXPECT_TRUE(windowfit::ControlsWhole(c->frame));
                EXPECT_TRUE(noneOverlap(page));
            });
        }
    }
}

// A file name longer than its labels: each label shows it shortened, whole in its tooltip, and
// the rows of the window still take the whole name.
TEST_F(WindowControlsTest, AFileNameLongerThanItsLabelsStandsWholeInTheirTooltips)
{
    const QString name = QStringLiteral(
        "bf_gy6or6_song_recorded_in_the_long_morning_session_of_day_two_16bit_32k.wav");
    const QString folder = home_->path() + "/long names";
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(Song32k(), folder + "/" + name));
    openWhole(1, Song44k());
    openWhole(2, folder + "/" + name);
    ASSERT_TRUE(w->sound2_loaded);
    ui::DialogScript::clear();
    for (SoundControls* c : {&w->s1, &w->s2}) {
        showPage(c->page);
        chooseItem(c->CalcMode, 1);
    }
    EXPECT_EQ(w->s2.name->text(), name);

    // The tooltip a user gets by resting the pointer on a label.
    auto tip = [](QLabel* label) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, label->rect().center(),
                        label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &help);
        const QString offered = label->toolTip();
        return offered.isEmpty() || (QToolTip::isVisible() && QToolTip::text() == offered)
                   ? offered
                   : QStringLiteral("(not shown)");
    };
    for (QWidget* page : {w->s2.page, w->Similarity, w->Combined}) {
        showPage(page);
        SCOPED_TRACE(page->objectName().toStdString());
        EXPECT_TRUE(windowfit::TextsWhole(w));
        int labels = 0;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->text().contains(QLatin1String("morning")))
                continue;
            ++labels;
            EXPECT_EQ(label->text(), name) << label->objectName().toStdString();
            EXPECT_EQ(tip(label), name) << label->objectName().toStdString();
        }
        EXPECT_GE(labels, 1);
    }
    // A name that fits needs no tooltip.
    EXPECT_EQ(tip(w->s1.name), QString());

    // The comparison's row names the whole file.
    showPage(w->Combined);
    clickAt(w->Image6, syllableFrame(w->calc1), 60);
    clickAt(w->Image7, syllableFrame(w->calc2, 300), 60);
    ASSERT_EQ(w->comparison_view->rowCount(), 2);
    EXPECT_EQ(w->comparison_view->cell(1, 2), name);
}

// ---------------------------------------------------------------- the update buttons

TEST_F(WindowControlsTest, TheUpdateButtonsOfferANewAnalysisAndRunIt)
{
    // No sound yet: a new setting offers no update of a sound that is not there.
    showPage(w->options);
    w->noise_ratio->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(w->s1.update_display->isHidden());
    EXPECT_TRUE(w->s2.update_display->isHidden());

    openBoth();
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        SoundControls& c = n == 1 ? w->s1 : w->s2;
        SoundControls& other = n == 1 ? w->s2 : w->s1;
        RadioGroup* pitch = n == 1 ? w->cepst_pitch : w->cepstrum_pitch2;
        showPage(c.page);
        ASSERT_TRUE(c.update_display->isHidden());
        // A new frame advance offers this sound's update only.
        c.advance->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        const int advance = c.advance->value();
        windowfit::Settle();
        ASSERT_TRUE(c.update_display->isVisible());
        EXPECT_TRUE(other.update_display->isHidden());
        EXPECT_EQ(c.update_display->text(),
                  "click here to update the display  --- click here to update display --- "
                  "click here to update display");
        // Whole, in view, and over no other control of the page (the pitch choice stays usable).
        EXPECT_TRUE(windowfit::TextsWhole(w));
        EXPECT_WINDOW_FITS(w, "update offered");
        EXPECT_TRUE(shownWhole(pitch));
        EXPECT_TRUE(c.columns_note->isHidden());
        for (QWidget* sibling :
             c.update_display->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != c.update_display && sibling->isVisible()) {
                EXPECT_FALSE(sibling->geometry().intersects(c.update_display->geometry()))
                    << sibling->objectName().toStdString() << " lies under the update button";
            }
        }
        // The press analyses the sound again with the new advance and takes the offer back.
        Click(c.update_display, c.update_display->rect().center());
        windowfit::Settle();
        EXPECT_TRUE(c.update_display->isHidden());
        EXPECT_FALSE(c.columns_note->isHidden());
        EXPECT_DOUBLE_EQ(w->SoundMsPerFrame(n),
                         advance * 1000.0 / (n == 1 ? w->calc1 : w->calc2).sampling_rate);
    }

    // The frequency limits offer both sounds' updates; the boost analyses sound 1 at once.
    showPage(w->options);
    w->range_up->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_FALSE(w->s1.update_display->isHidden());
    EXPECT_FALSE(w->s2.update_display->isHidden());
    Click(w->boost, w->boost->rect().center());
    ASSERT_TRUE(w->boost->isChecked());
    EXPECT_TRUE(w->s1.update_display->isHidden());
    EXPECT_FALSE(w->s2.update_display->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Auto-segmenting all syllables: a new threshold asks for "Update" before "Add records to
    // table"; the press runs the analysis and turns the two round.
    showPage(w->Song2);
    chooseItem(w->s2.CalcMode, 2);
    EXPECT_FALSE(w->s2.update_segment->isEnabled());
    w->s2.derivTB->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_TRUE(w->s2.update_segment->isEnabled());
    EXPECT_FALSE(w->s2.add_records->isEnabled());
    EXPECT_EQ(w->s2.update_segment->text(), "Update");
    Click(w->s2.update_segment, w->s2.update_segment->rect().center());
    EXPECT_FALSE(w->s2.update_segment->isEnabled());
    EXPECT_TRUE(w->s2.add_records->isEnabled());
    EXPECT_TRUE(w->s2.update_display->isHidden());
}

// ---------------------------------------------------------------- the batch's modes

TEST_F(WindowControlsTest, EachBatchModeShowsItsControlsWholeAndUncovered)
{
    showPage(w->simlilarity_batch);
    QWidget* body = w->target_score->parentWidget();
    // The lists' captions, as the page shows them.
    QLabel *caption1 = nullptr, *caption2 = nullptr;
    for (QLabel* l : body->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->text() == "Sound 1")
            caption1 = l;
        else if (l->text() == "Sound 2")
            caption2 = l;
    }
    ASSERT_NE(caption1, nullptr);
    ASSERT_NE(caption2, nullptr);
    // Back to the first mode at the end: the table modes' panel goes again.
    for (int mode : {2, 3, 1, 0}) {
        SCOPED_TRACE(mode);
        chooseItem(w->MtimesN, mode);
        windowfit::Settle();
        const bool tables = mode >= 2;
        EXPECT_EQ(w->target_score->isVisible(), tables);
        // A list's caption stands with its list.
        EXPECT_EQ(caption1->isVisible(), w->List1->isVisible());
        EXPECT_EQ(caption2->isVisible(), w->List2->isVisible());
        EXPECT_NE(w->List1->isVisible(), tables);
        // Nothing else of the page lies over the panel.
        if (tables) {
            for (QWidget* other : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != w->target_score && other->isVisible()) {
                    EXPECT_FALSE(other->geometry().intersects(w->target_score->geometry()))
                        << other->objectName().toStdString() << " "
                        << (qobject_cast<QLabel*>(other) ? static_cast<QLabel*>(other)->text()
                                                         : QString())
                               .toStdString()
                        << " lies over the panel";
                }
            }
        }
        EXPECT_TRUE(windowfit::TextsWhole(w));
    }
}

// ---------------------------------------------------------------- small controls

TEST_F(WindowControlsTest, ListsChoicesAndLabelsAsTheUserMeetsThem)
{
    openBoth();
    // Frequency range 1 of a 44.1 kHz sound: an eighth of the rate, not rounded.
    showPage(w->Song1);
    w->s1.frequency_range->setValue(1);
    EXPECT_DOUBLE_EQ(w->s1.frequency_range_val->value(), 44100.0 / 8);

    // The result lists order their rows by a click on a column's header; rows without data
    // stay last. The feature lists keep their order.
    ui::ReportList* results = w->comparison_view;
    const char* const scores[3] = {"40", "100", "7"};
    for (int r = 1; r <= 3; ++r) {
        results->listModel().setCell(r, 1, QStringLiteral("row %1").arg(r));
        results->listModel().setCell(r, 3, QLatin1String(scores[r - 1]));
        results->listModel().addRow();
    }
    showPage(w->Combined);
    QHeaderView* header = results->horizontalHeader();
    Click(header->viewport(), QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(results->cell(1, 3), "7");
    EXPECT_EQ(results->cell(2, 3), "40");
    EXPECT_EQ(results->cell(3, 3), "100");
    EXPECT_EQ(results->cell(4, 1), "");
    EXPECT_FALSE(w->feature_statistics_View->isSortingEnabled());

    // Two statistics rows of sound 1; the arrow key takes the user to the next row's interval.
    showPage(w->Song1);
    chooseItem(w->s1.CalcMode, 1);
    chooseTab(w->s1.features_display, 2);
    std::array<double, 2> begins{};
    int x = syllableFrame(w->calc1);
    for (int k = 0; k < 2; ++k) {
        ASSERT_GT(x, 0);
        clickAt(w->s1.image, x);
        ASSERT_EQ(w->outline_state1, 2);
        begins[static_cast<size_t>(k)] = w->m1.begin->value();
        const int next = syllableFrame(w->calc1, w->end1 + 20);
        w->m1.AddBt->click();
        clickAt(w->s1.image, x);  // clears
        x = next;
    }
    ui::ReportList* stats = w->feature_statistics_View;
    ASSERT_EQ(stats->rowCount(), 3);
    Click(stats->viewport(), stats->visualRect(stats->model()->index(0, 1)).center());
    EXPECT_NEAR(w->m1.begin->value(), begins[0], w->calc1.ms_per_frame);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(stats, &down);
    EXPECT_NEAR(w->m1.begin->value(), begins[1], w->calc1.ms_per_frame);

    // No saved settings: a press on the templates says so.
    admin().exec(QStringLiteral("DELETE FROM feature_scale"));
    w->FillTemplates();
    ASSERT_EQ(w->templates->count(), 0);
    showPage(w->options);
    ui::DialogScript::clear();
    Click(w->templates, w->templates->rect().center());
    EXPECT_EQ(messages(), QStringList{"There are no saved settings. Click 'Save BRX settings' to "
                                      "save the current setting"});

    // The feature space's drag choice beside its popup.
    showPage(w->Features_space);
    ASSERT_NE(w->MouseAction, nullptr);
    chooseItem(w->MouseAction, 1);
    EXPECT_EQ(w->feature_space->mouseMode(), TScatter3D::MouseMode::Pan);
    chooseItem(w->MouseAction, 2);
    EXPECT_EQ(w->feature_space->mouseMode(), TScatter3D::MouseMode::Zoom);
}

}  // namespace
