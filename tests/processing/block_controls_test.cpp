// The parameter block holds what its controls show in one program run, whatever ran before: at
// start-up, after a sound is opened by hand, after each window opens and after each window's own
// analysis-setting controls move. The windows are opened from the launcher and their controls
// moved as the user moves them, offscreen on the real server.
#include "app/startform.h"
#include "app/startup.h"
#include "explore/ui/exploration.h"
#include "explore/ui/opensound.h"
#include "live/ui/sal.h"
#include "live/ui/soundlive.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "processing/ui/batchwindow.h"
#include "processing/ui/optionswindow.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "support/block_controls.h"
#include "support/open_sound_answer.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class BlockFollowsItsControls : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        // The window with slave channels starts the recorder: nothing is started here.
        recorder_start_ = TStartForm::startDetached;
        TStartForm::startDetached = [](const QString&, const QStringList&) { return true; };
        CreateStartupObjects();
    }
    void TearDown() override
    {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            delete *it;
        DestroyStartupObjects();
        TStartForm::startDetached = recorder_start_;
        DbTest::TearDown();
    }
    template <class W>
    W* Keep(W* window)
    {
        EXPECT_NE(window, nullptr);
        windows_.push_back(window);
        return window;
    }

    void ExpectInStep(const QString& when)
    {
        EXPECT_EQ(blockcontrols::OutOfStep(*option), QStringList()) << when.toStdString();
    }
    // A segmentation panel's stop sliders show the block's bout gap and bout criterion.
    void ExpectStopsShown(const TFrame1& panel, const QString& when)
    {
        EXPECT_EQ(panel.MinStopPosition(), static_cast<int>(option->bout_stop_frames))
            << when.toStdString();
        EXPECT_EQ(panel.MinStopPosition(), option->bout_stop.position()) << when.toStdString();
        ExpectCriterionShown(panel, when);
    }
    // The bout end of a panel shows the bout criterion in force: its number shows it, its
    // slider stands within half a step of the Options slider's (0.7 frames) of it, or at the end
    // of its range for a criterion beyond, and stands for the Options slider's position.
    static void ExpectCriterionShown(const TFrame1& panel, const QString& when)
    {
        const float criterion = option->bout_duration_save;
        const int at = panel.bout_stop->value();
        const float lowest = static_cast<float>(panel.bout_stop->minimum());
        const float highest = static_cast<float>(panel.bout_stop->maximum());
        EXPECT_FLOAT_EQ(static_cast<float>(panel.bout_Stop_N->value()), criterion)
            << when.toStdString();
        EXPECT_LE(std::abs(at - std::clamp(criterion, lowest, highest)), 0.7f)
            << when.toStdString() << ": the panel's slider at " << at;
        if (criterion >= lowest && criterion <= highest) {
            EXPECT_EQ(std::lround(at / 1.4), option->BoutMinDurTB.position())
                << when.toStdString() << ": the panel's slider at " << at;
        }
    }

    struct Move {
        const char* what;
        std::function<void()> act;
    };
    void MoveEach(const char* window, const std::vector<Move>& moves)
    {
        for (const Move& m : moves) {
            m.act();
            ExpectInStep(QStringLiteral("%1: %2").arg(QLatin1String(window), QLatin1String(m.what)));
        }
    }

    // Opens sound 1 of the exploration window through its open-sound dialog, as the user does:
    // the file clicked in the list, "full file", OK.
    void OpenByHand(TForm1* w, const QString& file)
    {
        AnswerOpenSoundWith(file);
        w->s1.open_button->click();
        ASSERT_TRUE(w->sound1_loaded);
    }

private:
    std::vector<QWidget*> windows_;
    decltype(TStartForm::startDetached) recorder_start_;  // the launcher's own, put back
};

TEST_F(BlockFollowsItsControls, AtStartAfterAHandOpenAndAfterEveryWindowAndItsControls)
{
    ExpectInStep("start-up");

    // The exploration window, a sound opened by hand, and its own settings moved.
    StartForm->single->click();
    TForm1* e = Keep(Form1);
    ExpectInStep("exploration window opened");
    ExpectStopsShown(*e->s1.frame, "exploration window opened, sound 1's panel");
    ExpectStopsShown(*e->s2.frame, "exploration window opened, sound 2's panel");
    OpenByHand(e, QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"));
    ExpectInStep("a sound opened by hand");
    MoveEach("exploration window",
             {
                 {"frequency range", [e] { e->s1.frequency_range->setValue(3); }},
                 {"data window", [e] { e->s1.data_window->setValue(600); }},
                 {"advance", [e] { e->s2.advance->setValue(100); }},
                 {"high-pass limit", [e] { e->range_down->setValue(6000); }},
                 {"low-pass limit", [e] { e->range_up->setValue(3000); }},
                 {"minimum peak frequency", [e] { e->min_peak_freq->setValue(1000); }},
                 {"noise rejection", [e] { e->noise_detect->item(1)->click(); }},
                 {"rejection ratio", [e] { e->noise_ratio->setValue(30); }},
                 {"boost", [e] { e->boost->click(); }},
                 {"lowest fundamental frequency", [e] { e->minfr_tb->setValue(450); }},
                 {"fundamental frequency on sound 1", [e] { e->cepst_pitch->item(1)->click(); }},
                 {"cepstral pitch on sound 1", [e] { e->cepst_pitch->item(0)->click(); }},
                 {"cepstral pitch on sound 2", [e] { e->cepstrum_pitch2->item(0)->click(); }},
                 {"pitch method", [e] { e->pitch_method->item(1)->click(); }},
                 {"day of the records", [e] { e->age_or_day->item(0)->click(); }},
                 {"minimum stop of sound 1's panel", [e] { e->s1.frame->min_stop_durTb->setValue(40); }},
                 {"state transition threshold", [e] { e->state_transition_TB->setValue(40); }},
             });

    // The exploration window on its similarity batch page.
    StartForm->similarity_batch->click();
    Keep(Form1);
    ExpectInStep("similarity batch opened");

    // The batch window and its own settings.
    StartForm->batch->click();
    Tbatch* b = Keep(batch_window);
    ExpectInStep("batch window opened");
    ExpectStopsShown(*b->Frame1, "batch window opened, its panel");
    MoveEach("batch window",
             {
                 {"pitch method", [b] { b->pitch_method->item(3)->click(); }},
                 {"lowest fundamental frequency", [b] { b->minfr_tb->setValue(500); }},
                 {"pitch method again", [b] { b->pitch_method->item(2)->click(); }},
                 {"frequency range", [b] { b->frequency_range->setValue(1); }},
                 {"data window", [b] { b->data_window->setValue(500); }},
                 {"advance", [b] { b->advance->setValue(60); }},
                 {"longest syllable", [b] { b->SyllMinDurTb->setValue(100); }},
                 {"longest bout", [b] { b->BoutMinDurTB->setValue(200); }},
                 {"syllables", [b] { b->min_syllables->setValue(3); }},
                 {"day of the records", [b] { b->age_or_day->item(1)->click(); }},
                 {"day of the brain records", [b] { b->RadioGroup1->item(0)->click(); }},
                 {"minimum stop of its panel", [b] { b->Frame1->min_stop_durTb->setValue(30); }},
             });

    // The eight-channel live window and its own settings.
    StartForm->live->click();
    Tsound_live* l = Keep(sound_live);
    l->on_start_timerTimer();
    ExpectInStep("live window opened");
    MoveEach("live window",
             {
                 {"advance", [l] { l->advance->setValue(50); }},
                 {"data window", [l] { l->data_window->setValue(500); }},
                 {"longest syllable", [l] { l->SyllMinDurTb->setValue(50); }},
                 {"longest bout", [l] { l->BoutMinDurTB->setValue(60); }},
                 {"syllables", [l] { l->min_syllables->setValue(2); }},
             });

    // The live window with slave channels and its keeping criteria.
    StartForm->brainClick();
    Tsal* s = Keep(sal);
    s->start_timerTimer();
    ExpectInStep("window with slave channels opened");
    MoveEach("window with slave channels",
             {
                 {"longest syllable", [s] { s->SyllMinDurTb->setValue(70); }},
                 {"longest bout", [s] { s->BoutMinDurTB->setValue(80); }},
                 {"syllables", [s] { s->min_syllables->setValue(4); }},
             });

    // Another sound opened by hand after all of them.
    OpenByHand(e, QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"));
    ExpectInStep("a sound opened by hand again");
}

// A window that always takes a cepstral pitch, opened while the fundamental frequency is
// chosen, has the Options window show the cepstrum it computes with.
TEST_F(BlockFollowsItsControls, AWindowThatTakesTheCepstrumShowsIt)
{
    option->pitch_method.setItemIndex(3);
    ASSERT_FALSE(option->pitch_cepstrum);
    StartForm->batch->click();
    Keep(batch_window);
    EXPECT_EQ(option->pitch_method.itemIndex(), 0);
    EXPECT_TRUE(option->pitch_cepstrum);
    EXPECT_FALSE(option->pitch_dynamic);
    ExpectInStep("batch window opened with the fundamental frequency chosen");
    // Any other method stays.
    option->pitch_method.setItemIndex(1);
    StartForm->live->click();
    Keep(sound_live)->on_start_timerTimer();
    EXPECT_EQ(option->pitch_method.itemIndex(), 1);
    ExpectInStep("live window opened with mean frequency chosen");
}

// A segmentation panel's "Minimum stop duration" is the bout gap of the Options window's "Bout
// ends when stop>": wherever it is put in the exploration, batch or live panel, the block holds
// what the Options slider shows, every open panel shows it, and so do the panels of the windows
// opened next. Before, a position below 10 stayed in the block while the Options slider, which
// stops at 10, showed 10, and the next window's panel showed it.
TEST_F(BlockFollowsItsControls, APanelsMinimumStopIsTheOptionsWindowsBoutGap)
{
    ASSERT_NE(OptionsWindow, nullptr);
    auto* options_gap = OptionsWindow->findChild<QSlider*>("bout_stop");
    ASSERT_NE(options_gap, nullptr);
    StartForm->single->click();
    TForm1* e = Keep(Form1);
    StartForm->batch->click();
    Tbatch* b = Keep(batch_window);
    StartForm->live->click();
    Tsound_live* l = Keep(sound_live);
    l->on_start_timerTimer();
    l->show_segmentation_panel[0]->click();  // channel 1's "segmetation"
    struct Panel {
        const char* window;
        TFrame1* panel;
    };
    const Panel panels[] = {{"exploration, sound 1", e->s1.frame},
                            {"exploration, sound 2", e->s2.frame},
                            {"batch", b->Frame1},
                            {"live", l->Frame1}};
    for (const Panel& moved : {panels[0], panels[2], panels[3]}) {
        for (int position : {1, 5, 9, 10, 40, 100}) {
            SCOPED_TRACE(QStringLiteral("%1 panel at %2")
                             .arg(QLatin1String(moved.window))
                             .arg(position)
                             .toStdString());
            moved.panel->min_stop_durTb->setValue(position);
            const int gap = options_gap->value();
            EXPECT_EQ(gap, std::max(position, 10));
            EXPECT_EQ(option->bout_stop.position(), gap);
            EXPECT_FLOAT_EQ(option->bout_stop_frames, static_cast<float>(gap));
            for (const Panel& shown : panels) {
                EXPECT_EQ(shown.panel->min_stop_durTb->value(), gap) << shown.window;
                EXPECT_DOUBLE_EQ(shown.panel->min_stop_durN->value(), gap) << shown.window;
            }
            // The windows opened next.
            StartForm->batch->click();
            Tbatch* next_batch = batch_window;
            ASSERT_NE(next_batch, b);
            EXPECT_EQ(next_batch->Frame1->min_stop_durTb->value(), gap) << "next batch window";
            delete next_batch;
            StartForm->single->click();
            TForm1* next_exploration = Form1;
            ASSERT_NE(next_exploration, e);
            EXPECT_EQ(next_exploration->s1.frame->min_stop_durTb->value(), gap)
                << "next exploration window";
            delete next_exploration;
            EXPECT_FLOAT_EQ(option->bout_stop_frames, static_cast<float>(options_gap->value()));
        }
    }
}

// The bout criterion (`bout_duration_save`, a file is kept when its longest bout is longer) is
// the Options window's "Longest bout above", 1.4 frames a step. The batch window's "Save
// syllables" slider and the live windows' "or if bout duration is longer than" move it and
// follow it, from their opening on; a segmentation panel's "Bout ends when stop>" (10 to 200
// frames, a frame a step) moves it to the nearest position, and follows it as near as its range
// lets it, its number showing the criterion in force. Whichever of them moves, in whatever
// window, the block holds what each of them shows, and so do the windows opened next. Before,
// a panel's slider wrote its own position (150 left the Options window and the batch's slider
// at 420), no panel followed another, a live window's slider stayed where it was when the
// Options slider moved, and a window opened after a move showed its design position.
TEST_F(BlockFollowsItsControls, TheBoutCriterionIsWhatEveryControlShows)
{
    ASSERT_NE(OptionsWindow, nullptr);
    auto* options_slider = OptionsWindow->findChild<QSlider*>("BoutMinDurTB");
    auto* options_number = OptionsWindow->findChild<NumLabel*>("BoutDurLow");
    ASSERT_NE(options_slider, nullptr);
    ASSERT_NE(options_number, nullptr);
    // Moved before any window opens.
    options_slider->setValue(50);

    StartForm->single->click();
    TForm1* e = Keep(Form1);
    StartForm->batch->click();
    Tbatch* b = Keep(batch_window);
    StartForm->live->click();
    Tsound_live* l = Keep(sound_live);
    l->on_start_timerTimer();
    l->show_segmentation_panel[0]->click();  // channel 1's "segmetation"
    StartForm->brainClick();
    Tsal* s = Keep(sal);
    s->start_timerTimer();

    struct Panel {
        const char* window;
        TFrame1* panel;
    };
    const std::vector<Panel> panels = {{"exploration, sound 1", e->s1.frame},
                                       {"exploration, sound 2", e->s2.frame},
                                       {"batch", b->Frame1},
                                       {"live", l->Frame1}};
    struct Criterion {
        const char* window;
        QSlider* slider;
        NumLabel* number;
    };
    const std::vector<Criterion> sliders = {
        {"Options", options_slider, options_number},
        {"batch, Save syllables", b->BoutMinDurTB, b->BoutDurLow},
        {"live window", l->BoutMinDurTB, l->BoutDurLow},
        {"window with slave channels", s->BoutMinDurTB, s->BoutDurLow},
    };
    auto expect_shown = [&](const QString& when) {
        const float criterion = option->bout_duration_save;
        const int position = option->BoutMinDurTB.position();
        EXPECT_FLOAT_EQ(criterion, static_cast<float>(position * 1.4)) << when.toStdString();
        for (const Criterion& c : sliders) {
            EXPECT_EQ(c.slider->value(), position) << when.toStdString() << ", " << c.window;
            EXPECT_FLOAT_EQ(static_cast<float>(c.number->value()), criterion)
                << when.toStdString() << ", " << c.window;
        }
        for (const Panel& p : panels)
            ExpectCriterionShown(*p.panel, when + QStringLiteral(", %1 panel").arg(p.window));
        // The windows opened next.
        StartForm->batch->click();
        Tbatch* next_batch = batch_window;
        ASSERT_NE(next_batch, b);
        EXPECT_EQ(next_batch->BoutMinDurTB->value(), position) << "next batch window";
        EXPECT_FLOAT_EQ(static_cast<float>(next_batch->BoutDurLow->value()), criterion)
            << "next batch window";
        ExpectCriterionShown(*next_batch->Frame1, when + QStringLiteral(", next batch window"));
        delete next_batch;
        StartForm->single->click();
        TForm1* next_exploration = Form1;
        ASSERT_NE(next_exploration, e);
        ExpectCriterionShown(*next_exploration->s1.frame,
                             when + QStringLiteral(", next exploration window"));
        delete next_exploration;
        StartForm->live->click();
        Tsound_live* next_live = sound_live;
        ASSERT_NE(next_live, l);
        next_live->on_start_timerTimer();
        EXPECT_EQ(next_live->BoutMinDurTB->value(), position) << "next live window";
        EXPECT_FLOAT_EQ(static_cast<float>(next_live->BoutDurLow->value()), criterion)
            << "next live window";
        ExpectCriterionShown(*next_live->Frame1, when + QStringLiteral(", next live window"));
        delete next_live;
        EXPECT_FLOAT_EQ(option->bout_duration_save, criterion) << when.toStdString();
    };
    expect_shown(QStringLiteral("the Options slider at 50 before the windows opened"));

    struct Case {
        const char* what;
        std::function<void()> move;
        int position;  // of the Options slider then
    };
    const Case cases[] = {
        {"exploration panel of sound 1 at 150", [e] { e->s1.frame->bout_stop->setValue(150); },
         107},
        // 106 x 1.4 = 148.4: the slider stays where it was put, a frame from 148.
        {"exploration panel of sound 2 at 149", [e] { e->s2.frame->bout_stop->setValue(149); },
         106},
        {"batch panel at its lowest, 10", [b] { b->Frame1->bout_stop->setValue(10); }, 7},
        {"Options slider at 300 (420 frames)", [&] { options_slider->setValue(300); }, 300},
        // The slider at its end shows the longer criterion, which Save keeps.
        {"batch panel's Save", [b] { b->Frame1->save->click(); }, 300},
        {"live panel at 199", [l] { l->Frame1->bout_stop->setValue(199); }, 142},
        {"live panel at 200", [l] { l->Frame1->bout_stop->setValue(200); }, 143},
        {"Options slider at 3 (4.2 frames)", [&] { options_slider->setValue(3); }, 3},
        {"live panel's Save", [l] { l->Frame1->save->click(); }, 3},
        {"batch's Save syllables at 100", [b] { b->BoutMinDurTB->setValue(100); }, 100},
        {"live window's slider at 60", [l] { l->BoutMinDurTB->setValue(60); }, 60},
        {"slave window's slider at 2000", [s] { s->BoutMinDurTB->setValue(2000); }, 2000},
        {"exploration panel of sound 1 at 57", [e] { e->s1.frame->bout_stop->setValue(57); },
         41},
    };
    for (const Case& c : cases) {
        c.move();
        EXPECT_EQ(option->BoutMinDurTB.position(), c.position) << c.what;
        expect_shown(QLatin1String(c.what));
    }
}

// The live windows' other keeping criteria, "Save if the longest syllable duration is more
// than" and the number of syllables, are the Options window's too: their sliders stand where
// the Options sliders do when the window opens and follow them when they move, and a move of
// their own moves the Options sliders. Before, a live window's sliders kept their own positions
// (420 frames and 1 syllable in a window opened after the Options window had moved them).
TEST_F(BlockFollowsItsControls, TheLiveWindowsSyllableCriteriaAreTheOptionsWindows)
{
    ASSERT_NE(OptionsWindow, nullptr);
    auto* syllable = OptionsWindow->findChild<QSlider*>("SyllMinDurTb");
    auto* count = OptionsWindow->findChild<QSlider*>("min_syllables");
    ASSERT_NE(syllable, nullptr);
    ASSERT_NE(count, nullptr);
    syllable->setValue(80);
    count->setValue(4);

    StartForm->live->click();
    Tsound_live* l = Keep(sound_live);
    l->on_start_timerTimer();
    StartForm->brainClick();
    Tsal* s = Keep(sal);
    s->start_timerTimer();
    const std::vector<std::pair<const char*, live::SavingSettings*>> windows = {
        {"live window", l}, {"window with slave channels", s}};
    auto expect_shown = [&](const char* when) {
        EXPECT_FLOAT_EQ(option->syllable_duration_save,
                        static_cast<float>(syllable->value() * 1.4))
            << when;
        EXPECT_FLOAT_EQ(option->min_syllables_per_file, static_cast<float>(count->value()))
            << when;
        for (const auto& [name, p] : windows) {
            EXPECT_EQ(p->SyllMinDurTb->value(), syllable->value()) << when << ", " << name;
            EXPECT_FLOAT_EQ(static_cast<float>(p->SyllDurLow->value()),
                            option->syllable_duration_save)
                << when << ", " << name;
            EXPECT_EQ(p->min_syllables->value(), count->value()) << when << ", " << name;
            EXPECT_DOUBLE_EQ(p->mean_syllable_num->value(), count->value())
                << when << ", " << name;
        }
    };
    expect_shown("the Options sliders at 80 and 4 before the windows opened");
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    const Case cases[] = {
        {"Options, longest syllable at 500", [&] { syllable->setValue(500); }},
        {"Options, syllables at 7", [&] { count->setValue(7); }},
        {"live window, longest syllable at 30", [l] { l->SyllMinDurTb->setValue(30); }},
        {"slave window, syllables at 2", [s] { s->min_syllables->setValue(2); }},
    };
    for (const Case& c : cases) {
        c.move();
        expect_shown(c.what);
    }
    EXPECT_EQ(syllable->value(), 30);
    EXPECT_EQ(count->value(), 2);
}

}  // namespace

// Each keeping-criterion number of the live windows shows its slider's value when the window
// opens, before any slider moves.
TEST_F(BlockFollowsItsControls, LiveWindowsShowTheirCriteriaAtOpening)
{
    StartForm->live->click();
    Tsound_live* l = Keep(sound_live);
    l->on_start_timerTimer();
    StartForm->brainClick();
    Tsal* s = Keep(sal);
    s->start_timerTimer();
    struct Window {
        const char* name;
        live::SavingSettings* page;
    };
    for (const Window& w : {Window{"live window", l}, Window{"window with slave channels", s}}) {
        const live::SavingSettings& p = *w.page;
        EXPECT_DOUBLE_EQ(p.mean_syllable_num->value(), p.min_syllables->value()) << w.name;
        EXPECT_DOUBLE_EQ(p.SyllDurLow->value(), p.SyllMinDurTb->value() * 1.4) << w.name;
        EXPECT_DOUBLE_EQ(p.BoutDurLow->value(), p.BoutMinDurTB->value() * 1.4) << w.name;
        EXPECT_DOUBLE_EQ(p.folder_sizeN->value(), p.folder_size_limit->value()) << w.name;
        EXPECT_DOUBLE_EQ(p.ProcTreshN->value(), p.ProcTreshTB->value() * 10) << w.name;
    }
}

// The eight-channel live window's segmentation panel shows the first channel's thresholds
// when the window opens, as moving that channel's sliders a step and back shows them.
TEST_F(BlockFollowsItsControls, LiveWindowShowsItsFirstChannelsThresholdsAtOpening)
{
    StartForm->live->click();
    Tsound_live* l = Keep(sound_live);
    l->on_start_timerTimer();
    struct Pair {
        const char* what;
        QSlider* slider;
        NumLabel* label;
    };
    for (const Pair& p : {Pair{"primary threshold", l->DerivThresh[0], l->Frame1->NumLab3},
                          Pair{"secondary threshold", l->entropyThresh[0],
                               l->Frame1->secondaryThresholdTB}}) {
        const double shown = p.label->value();
        const int position = p.slider->value();
        p.slider->setValue(position < p.slider->maximum() ? position + 1 : position - 1);
        p.slider->setValue(position);
        EXPECT_DOUBLE_EQ(p.label->value(), shown) << p.what;
    }
}

// Each label of the exploration window that shows a slider's value shows it when the window
// opens: moving the slider a step and back leaves the label, and what is computed with it, as
// they were. The low-pass limit is read back from its label when the high-pass slider moves.
TEST_F(BlockFollowsItsControls, ExplorationLabelsShowTheirSlidersAtOpening)
{
    StartForm->single->click();
    TForm1* e = Keep(Form1);
    // The low-pass limit's bin is the one its slider gives, whether or not that slider moved.
    const int range = e->s1.frequency_range->value();
    const int bin_from_slider = explore::LimitSliderPosition(
        explore::FrequencyLimit(e->range_up->value(), option->sampling_rate, range),
        option->bin_width, range);
    e->range_down->setValue(e->range_down->value() - 1);
    EXPECT_EQ(option->max_freq.position(), bin_from_slider);

    struct Pair {
        const char* what;
        QSlider* slider;
        NumLabel* label;
    };
    const std::vector<Pair> pairs = {
        {"high-pass limit", e->range_down, e->range_down_val},
        {"low-pass limit", e->range_up, e->range_up_val},
        {"similarity p value", e->ThreshlodTB, e->ThreshNum},
        {"contour threshold of sound 1", e->m1.contour_thresh, e->m1.contour_thresh_val},
        {"contour threshold of sound 1, its bias", e->m1.contour_thresh, e->m1.contour_bias},
        {"contour threshold of sound 2", e->m2.contour_thresh, e->m2.contour_thresh_val},
        {"contour bias", e->contour_biasTB, e->m1.contour_bias},
        {"contour bias of sound 2", e->contour_biasTB2, e->m2.contour_bias},
    };
    // What the analysis computes with, besides the labels.
    auto computed = [e] {
        return std::vector<double>{static_cast<double>(option->contour_thresh.position()),
                                   static_cast<double>(option->contour_biasTB.position()),
                                   e->threshold_time_courses, e->threshold_mean_values};
    };
    const std::vector<double> at_opening = computed();
    for (const Pair& p : pairs) {
        const double shown = p.label->value();
        const int position = p.slider->value();
        p.slider->setValue(position < p.slider->maximum() ? position + 1 : position - 1);
        p.slider->setValue(position);
        EXPECT_DOUBLE_EQ(p.label->value(), shown) << p.what;
        EXPECT_EQ(computed(), at_opening) << p.what;
    }

}
