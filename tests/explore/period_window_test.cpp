// The Rhythm, options, Viewer and feature-space pages on the real song and the real server:
// the period calculated and saved as a similarity row, the rhythm spectrum and its text lines,
// the durations of states, the viewer's pages, and the 3-D plot of an interval.
#include "explore_fixture.h"
#include "engine/wav_builder.h"
#include "processing/song_files.h"
#include "processing/ui/optionswindow.h"
#include "platform/ui/charts/scatter3d.h"

#include <QChartView>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

const QString kTooShort = QStringLiteral(
    "Period calculation requires at least 1s of outlined sound, it is recomendeed to have at "
    "least 3s outlined to obtain a stable estimate");

class PeriodWindowTest : public ExploreWindowTest {
protected:
    void openSong()
    {
        openWhole(1, Song44k());
        ASSERT_TRUE(w->sound1_loaded);
        ASSERT_GT(w->frames1, 3000);
        ui::DialogScript::clear();
    }
    int similarityRows()
    {
        return admin().scalar(QStringLiteral("SELECT COUNT(*) FROM similarity")).toInt();
    }
    // Picks a file in the viewer's dialog directly (an unreadable one is refused by the list).
    void openViewer(const QString& file)
    {
        ui::DialogScript::answerModal([file](QObject* object) {
            auto& d = *qobject_cast<Topen_sound*>(object);
            d.sound1_file = file;
            return static_cast<int>(ui::mrOk);
        });
        w->open_viewer->click();
    }
    static bool blank(const QImage& image)
    {
        if (image.isNull())
            return true;
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != first)
                    return false;
        return true;
    }
};

TEST_F(PeriodWindowTest, PeriodOfTheSongIsCalculatedAndSaved)
{
    openSong();
    // Save before any Calc says so and writes nothing.
    const int rows = similarityRows();
    w->period1.save->click();
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(similarityRows(), rows);

    w->period1.calc->click();
    EXPECT_TRUE(messages().size() == 1) << messages().join("|").toStdString();
    const double mean = w->period1.mean->value();
    EXPECT_GT(mean, 0);
    const double median = w->period1.median->value();
    const double random = w->period1.random->value();
    EXPECT_TRUE(median > 0 || median == -1);
    // The same interval gives the same estimate.
    w->period1.calc->click();
    EXPECT_EQ(w->period1.median->value(), median);
    EXPECT_EQ(w->period1.random->value(), random);

    w->period1.save->click();
    ASSERT_EQ(similarityRows(), rows + 1);
    QSqlQuery q = admin().run(QStringLiteral(
        "SELECT song1, song2, start1, similarity, period, random_period FROM similarity "
        "ORDER BY recnum DESC LIMIT 1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), w->s1.name->text());
    EXPECT_EQ(q.value(1).toString(), "");
    EXPECT_NEAR(q.value(2).toDouble(), w->start1 * w->calc1.ms_per_frame, 0.01);
    EXPECT_NEAR(q.value(3).toDouble(), mean, 1e-4 * std::max(1.0, mean));
    EXPECT_EQ(q.value(4).toInt(), static_cast<int>(std::lround(median)));
    EXPECT_EQ(q.value(5).toInt(), static_cast<int>(std::lround(random)));

    // Another interval: Save waits for its Calc.
    w->start1 = 200;
    w->period1.save->click();
    EXPECT_EQ(similarityRows(), rows + 1);
}

TEST_F(PeriodWindowTest, ShortIntervalShowsTheMeanDistanceAndTheMessage)
{
    openSong();
    w->period1.calc->click();
    ASSERT_FALSE(w->period1.median->text().isEmpty());
    ui::DialogScript::clear();
    w->start1 = 1000;
    w->end1 = 1996;  // 996 frames
    w->period1.calc->click();
    EXPECT_EQ(messages(),
              QStringList{kTooShort
                          + "\nThe outlined interval holds 996 frames; a period needs 997."});
    EXPECT_GT(w->period1.mean->value(), 0);
    // The period of the interval before is not shown as this one's.
    EXPECT_EQ(w->period1.median->text(), "");
    EXPECT_EQ(w->period1.random->text(), "");
    // Without "Period" only the mean distance is computed.
    ui::DialogScript::clear();
    w->period_estimate->setChecked(false);
    w->period1.calc->click();
    EXPECT_TRUE(messages().isEmpty());
    // Sound 2 is not open.
    w->period2.calc->click();
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(PeriodWindowTest, RhythmSpectrumAndDurations)
{
    EXPECT_FALSE(w->calc_rhythm->isEnabled());
    openSong();
    EXPECT_TRUE(w->calc_rhythm->isEnabled());
    w->rhythm_range->setItemIndex(0);
    w->calc_rhythm->click();
    EXPECT_FALSE(w->rhythm_chart->isHidden());
    EXPECT_EQ(w->rhythm_series->count(), 200);
    EXPECT_EQ(w->rhythm_series->at(0), QPointF(0, 0));
    EXPECT_NEAR(w->rhythm_series->at(199).x(),
                199 * 0.030517578 / w->calc1.ms_per_frame, 1e-3);
    const QStringList lines = w->rhythm_data->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].count(QStringLiteral(" , ")), 49);
    // "Print data" off leaves the memo as it was.
    w->print_rhythm->setChecked(false);
    w->rhythm_range->setItemIndex(2);
    w->calc_rhythm->click();
    EXPECT_EQ(w->rhythm_data->toPlainText().split('\n').size(), 1);
    EXPECT_EQ(w->rhythm_series->count(), 5000);
    // The zoom modes.
    w->zoom->setItemIndex(1);
    emit w->zoom->itemClicked();
    EXPECT_EQ(w->rhythm_chart->rubberBand(), QChartView::NoRubberBand);
    w->zoom->setItemIndex(2);
    emit w->zoom->itemClicked();
    EXPECT_EQ(w->rhythm_chart->rubberBand(), QChartView::RectangleRubberBand);
    // The clipboard buttons take the memo whole.
    w->copy13->click();
    w->rhythm_data->clear();
    w->paste13->click();
    EXPECT_EQ(w->rhythm_data->toPlainText(), lines[0]);

    // Durations of states: one line per frame from 10 to frames - 11, in one go.
    w->calcnote->click();
    EXPECT_EQ(w->display->currentPage(), w->options);
    const QStringList durations = w->Memo1->toPlainText().split('\n');
    EXPECT_EQ(durations.size(), w->frames1 - 20);
    int nonzero = 0;
    for (const QString& d : durations)
        nonzero += d.toInt() > 0;
    EXPECT_GT(nonzero, 0);

    // The state settings go to the parameter block.
    w->state_transition_TB->setValue(40);
    EXPECT_DOUBLE_EQ(w->state_transition_Num->value(), 4.0);
    EXPECT_DOUBLE_EQ(option->state_transition_Num, 4.0);
    w->missmatchesTb->setValue(3);
    EXPECT_EQ(option->missmatchesTb.position(), 3);
    w->smoothy->setChecked(false);
    EXPECT_FALSE(w->smooth->isChecked());
}

// The duration-of-states sliders of the options page and of the Options window stand for one
// threshold and one mismatch count: whichever moves, both sliders, both labels and the block
// agree, and a window opened later stands where the Options window does. Before, this window's
// state slider set the threshold and the Options label while the Options slider stayed, and the
// Options slider set nothing.
TEST_F(PeriodWindowTest, TheStateSlidersAgreeWithTheOptionsWindow)
{
    ASSERT_NE(OptionsWindow, nullptr);
    auto* options_states = OptionsWindow->findChild<QSlider*>("state_transition_TB");
    auto* options_label = OptionsWindow->findChild<NumLabel*>("state_transition_Num");
    auto* options_mismatches = OptionsWindow->findChild<QSlider*>("missmatchesTb");
    ASSERT_NE(options_states, nullptr);
    ASSERT_NE(options_label, nullptr);
    ASSERT_NE(options_mismatches, nullptr);
    struct Case {
        const char* what;
        QSlider* moved;  // the slider the user moves
        int states;
        QSlider* moved_mismatches;
        int mismatches;
    };
    const Case cases[] = {
        {"this window's sliders", w->state_transition_TB, 60, w->missmatchesTb, 4},
        {"the Options window's sliders", options_states, 40, options_mismatches, 7},
        {"this window's again", w->state_transition_TB, 0, w->missmatchesTb, 20},
        {"the Options window's again", options_states, 100, options_mismatches, 1},
    };
    auto expectAgree = [&](TForm1* window, int states, int mismatches) {
        EXPECT_EQ(window->state_transition_TB->value(), states);
        EXPECT_EQ(options_states->value(), states);
        EXPECT_EQ(option->state_transition_TB.position(), states);
        EXPECT_DOUBLE_EQ(option->state_transition_Num, states * 0.1);
        EXPECT_DOUBLE_EQ(window->state_transition_Num->value(), states * 0.1);
        EXPECT_DOUBLE_EQ(options_label->value(), states * 0.1);
        EXPECT_EQ(window->missmatchesTb->value(), mismatches);
        EXPECT_EQ(options_mismatches->value(), mismatches);
        EXPECT_EQ(option->missmatchesTb.position(), mismatches);
        EXPECT_DOUBLE_EQ(window->missmatchesNum->value(), mismatches);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.moved->setValue(c.states);
        c.moved_mismatches->setValue(c.mismatches);
        expectAgree(w, c.states, c.mismatches);
    }
    // A window opened now stands where the Options window does.
    options_states->setValue(35);
    options_mismatches->setValue(12);
    StartForm->single->click();
    TForm1* next = Form1;
    ASSERT_NE(next, w);
    {
        SCOPED_TRACE("a window opened after the Options window's sliders moved");
        expectAgree(next, 35, 12);
        expectAgree(w, 35, 12);
    }
    delete next;
}

TEST_F(PeriodWindowTest, ViewerPagesThroughTheSong)
{
    openViewer(Song44k());
    ASSERT_TRUE(w->viewer_loaded());
    EXPECT_EQ(w->page->text(), "1");
    for (TImageControl* image : w->viewer_images)
        EXPECT_FALSE(blank(image->Picture())) << image->objectName().toStdString();
    EXPECT_TRUE(w->forward->isEnabled());
    EXPECT_FALSE(w->backwards->isEnabled());
    const QImage first = w->viewer_images[0]->Picture().copy();

    w->forward->click();
    EXPECT_EQ(w->page->text(), "2");
    EXPECT_TRUE(w->backwards->isEnabled());
    EXPECT_NE(w->viewer_images[0]->Picture(), first);

    // A new gain draws page 2 again under its number.
    w->gain3->setValue(-150);
    EXPECT_EQ(w->page->text(), "2");
    EXPECT_FLOAT_EQ(w->viewer_scanner->Engine().viewer_gain, 1.5e-6f);

    w->backwards->click();
    EXPECT_EQ(w->page->text(), "1");
    EXPECT_FALSE(w->backwards->isEnabled());
    w->gain3->setValue(-100);
    EXPECT_EQ(w->viewer_images[0]->Picture(), first);

    // A new advance moves the sound-1 slider and counts a new page.
    w->advance_viewer->setValue(88);
    EXPECT_EQ(w->s1.advance->value(), 88);
    EXPECT_EQ(w->page->text(), "2");
    EXPECT_FALSE(blank(w->viewer_images[0]->Picture()));
    // The sound-1 dialog's choice is left as it was.
    EXPECT_TRUE(startup_dialog != nullptr);
}

TEST_F(PeriodWindowTest, ViewerReadsTheChannelChosenInTheOptionsWindow)
{
    // The song is on the right channel; the left one holds only a faint noise floor.
    QTemporaryDir dir;
    const QString stereo = dir.filePath("stereo.wav");
    songtest::Write(stereo, wavtest::stereoWave(songtest::Song({}, 2.0, 44100, 11),
                                                songtest::Song(songtest::FourSyllables(), 2.0)));
    auto* channel = OptionsWindow->findChild<RadioGroup*>("channel");
    ASSERT_NE(channel, nullptr);
    QImage pictures[2];
    for (int choice : {1, 0}) {
        SCOPED_TRACE(choice);
        // Chosen as a user does, in the Options window.
        channel->item(choice)->click();
        ASSERT_EQ(option->channel.itemIndex(), choice);
        openViewer(stereo);
        ASSERT_TRUE(w->viewer_loaded());
        EXPECT_EQ(w->viewer_scanner->Reader().ChosenChannel(), choice);
        pictures[choice] = w->viewer_images[0]->Picture().copy();
    }
    EXPECT_NE(pictures[0], pictures[1]);
}

TEST_F(PeriodWindowTest, UnreadableViewerFileLeavesItEmpty)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.wav");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....WAVEfmt nothing here");
    f.close();
    openViewer(broken);
    // The message says why.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Error: could not open wave file\n"))
        << messages()[0].toStdString();
    EXPECT_FALSE(w->viewer_loaded());
    for (TImageControl* image : w->viewer_images)
        EXPECT_TRUE(blank(image->Picture()));
    w->forward->click();
    EXPECT_TRUE(blank(w->viewer_images[0]->Picture()));
}

TEST_F(PeriodWindowTest, ViewerWithNothingLoadedOffersNoStep)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.wav");
    songtest::Write(broken, QByteArray("RIFF....WAVEfmt nothing here"));
    auto cancel = [this] {
        ui::DialogScript::answerModal([](QObject*) { return static_cast<int>(ui::mrCancel); });
        w->open_viewer->click();
    };
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Open Sound cancelled in a new window", cancel},
        {"Open Sound cancelled after a song was paged", [&] {
             openViewer(Song44k());
             ASSERT_TRUE(w->forward->isEnabled());
             w->forward->click();
             ASSERT_TRUE(w->backwards->isEnabled());
             cancel();
         }},
        {"an unreadable file", [&] { openViewer(broken); }},
        {"Open Sound cancelled after the unreadable file", cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::DialogScript::clear();
        c.act();
        EXPECT_FALSE(w->viewer_loaded());
        EXPECT_FALSE(w->forward->isEnabled());
        EXPECT_FALSE(w->backwards->isEnabled());
        for (TImageControl* image : w->viewer_images)
            EXPECT_TRUE(blank(image->Picture())) << image->objectName().toStdString();
    }
}

TEST_F(PeriodWindowTest, FeatureSpacePlotsTheInterval)
{
    openSong();
    w->display->setCurrentPage(w->Features_space);
    EXPECT_FALSE(w->Image8->Picture().isNull());
    w->start1 = 1000;
    w->end1 = 1500;
    // Raw features, markers: one point per frame of the interval, axes after the features.
    w->DrawB->click();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(w->feature_space->ItemCount(), 500);
    EXPECT_EQ(w->feature_space->AxisName(0), "Pitch");
    EXPECT_EQ(w->feature_space->AxisName(1), "FM");
    EXPECT_EQ(w->feature_space->AxisName(2), "Wiener entropy");
    EXPECT_TRUE(w->featuresBox1->isHidden());
    EXPECT_TRUE(w->ChoiseBox->isHidden());

    // Clear empties the chart and shows the choices again.
    w->ClearB->click();
    EXPECT_EQ(w->feature_space->ItemCount(), 0);
    EXPECT_FALSE(w->ChoiseBox->isHidden());
    EXPECT_FALSE(w->featuresBox1->isHidden());

    // Four boxes: the first three in table order; lines and markers.
    w->findChild<QCheckBox*>("FS_amp")->setChecked(true);
    w->FS_plot_options->setItemIndex(2);
    w->DrawB->click();
    EXPECT_EQ(w->feature_space->ItemCount(), 1000);
    EXPECT_EQ(w->feature_space->AxisName(0), "Amplitude");
    EXPECT_EQ(w->feature_space->AxisName(2), "FM");
    w->ClearB->click();

    // Two boxes: the error, nothing drawn.
    for (const char* name : {"FS_amp", "FS_pitch"})
        w->findChild<QCheckBox*>(name)->setChecked(false);
    w->DrawB->click();
    EXPECT_EQ(messages(),
              QStringList{"you selected less than 3 variables, please check 3 and try again"});
    EXPECT_EQ(w->feature_space->ItemCount(), 0);
    w->ClearB->click();
    ui::DialogScript::clear();

    // Mean values need the chosen sound's outline.
    w->GlobalPlotB->click();
    EXPECT_FALSE(w->featuresBox2->isHidden());
    EXPECT_TRUE(w->featuresBox1->isHidden());
    w->outlined1 = false;
    w->DrawB->click();
    EXPECT_EQ(messages(), QStringList{"Please Outline a sound and try again"});
    ui::DialogScript::clear();
    w->ClearB->click();
    w->outlined1 = true;
    w->DrawB->click();
    w->DrawB->click();
    EXPECT_TRUE(messages().isEmpty());
    // Lines and markers: a mark and a line to it per Draw.
    EXPECT_EQ(w->feature_space->ItemCount(), 4);
    EXPECT_EQ(w->feature_space->AxisName(0), "Mean Pitch");

    // Pick colour && draw: cancelled leaves colour and plot; confirmed recolours and draws.
    const QColor red = w->FeatureSpaceColour();
    ui::DialogScript::answerModal([](QObject*) { return static_cast<int>(ui::mrCancel); });
    w->Color1->trigger();
    EXPECT_EQ(w->FeatureSpaceColour(), red);
    EXPECT_EQ(w->feature_space->ItemCount(), 4);
    ui::DialogScript::answerModal([](QObject* object) {
        qobject_cast<QColorDialog*>(object)->setCurrentColor(QColor(0, 128, 255));
        return static_cast<int>(ui::mrOk);
    });
    w->Color1->trigger();
    EXPECT_EQ(w->FeatureSpaceColour(), QColor(0, 128, 255));
    EXPECT_EQ(w->feature_space->ItemCount(), 6);
    EXPECT_EQ(w->feature_space->DataColor(), QColor(0, 128, 255).rgb());

    // The mouse modes.
    w->Pan1->trigger();
    EXPECT_EQ(w->feature_space->mouseMode(), TScatter3D::MouseMode::Pan);
    w->Zoom1->trigger();
    EXPECT_EQ(w->feature_space->mouseMode(), TScatter3D::MouseMode::Zoom);
    w->Rotate1->trigger();
    EXPECT_EQ(w->feature_space->mouseMode(), TScatter3D::MouseMode::Rotate);

    // Save writes a bitmap.
    QTemporaryDir dir;
    const QString file = dir.filePath("space.bmp");
    ui::DialogScript::answerPath(file);
    w->BitBtn1->click();
    QImage saved(file);
    EXPECT_FALSE(saved.isNull());
}

TEST_F(PeriodWindowTest, Image8OutlinesTheChosenSound)
{
    openSong();
    w->display->setCurrentPage(w->Features_space);
    // A press on Image8 is the chosen sound's own press.
    int presses1 = 0, presses2 = 0;
    QObject::connect(w->s1.image, &TImageControl::mouseDown, [&] { ++presses1; });
    QObject::connect(w->s2.image, &TImageControl::mouseDown, [&] { ++presses2; });
    emit w->Image8->mouseDown(Qt::LeftButton, {}, 300, 100);
    EXPECT_EQ(presses1, 1);
    EXPECT_EQ(presses2, 0);
    // Sound 2 chosen but not open: nothing.
    w->SelectSound->setItemIndex(1);
    emit w->SelectSound->itemClicked();
    EXPECT_EQ(w->feature_space_sound, 1);
    emit w->Image8->mouseDown(Qt::LeftButton, {}, 300, 100);
    EXPECT_EQ(presses2, 0);
}

}  // namespace
