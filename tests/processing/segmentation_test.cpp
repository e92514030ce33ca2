// Segmentation sets by settings row, and the segmentation panel that edits them.
#include "processing/option.h"
#include "processing/segmentationpanel.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "platform/db.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Records which services of the windows were called; each window's engine has its own frame
// spacing.
struct Calls : ExploreSegmentationServices, LiveSegmentationServices, BatchSegmentationServices {
    // Each service appends its own name, so a test can compare the whole log and learn which
    // services ran and in what order. Setting changes from the live window are logged as key=value
    // instead.
    QStringList log;
    void ApplySound1PrimaryFeature() override { log << "ApplySound1PrimaryFeature"; }
    void ApplySound2PrimaryFeature() override { log << "ApplySound2PrimaryFeature"; }
    void ApplySound1SecondaryFeature() override { log << "ApplySound1SecondaryFeature"; }
    void ApplySound2SecondaryFeature() override { log << "ApplySound2SecondaryFeature"; }
    void ApplySound1SecondaryComparison() override { log << "ApplySound1SecondaryComparison"; }
    void ApplySound2SecondaryComparison() override { log << "ApplySound2SecondaryComparison"; }
    void ApplySound1PrimaryFlip() override { log << "ApplySound1PrimaryFlip"; }
    void ApplySound2PrimaryFlip() override { log << "ApplySound2PrimaryFlip"; }
    void ApplySound1Smoothing() override { log << "ApplySound1Smoothing"; }
    void ApplySound2Smoothing() override { log << "ApplySound2Smoothing"; }
    void ApplySound1AdaptThreshold() override { log << "ApplySound1AdaptThreshold"; }
    void ApplySound2AdaptThreshold() override { log << "ApplySound2AdaptThreshold"; }
    void ApplyHpSmall() override { log << "ApplyHpSmall"; }
    void ApplyHpBig() override { log << "ApplyHpBig"; }
    void ApplySound1SecondarySegmentation() override { log << "ApplySound1SecondarySegmentation"; }
    void ApplySound2SecondarySegmentation() override { log << "ApplySound2SecondarySegmentation"; }
    void ApplySound1SecondaryLogic() override { log << "ApplySound1SecondaryLogic"; }
    void ApplySound2SecondaryLogic() override { log << "ApplySound2SecondaryLogic"; }
    void CheckSound1MinStop() override { log << "CheckSound1MinStop"; }
    void CheckSound2MinStop() override { log << "CheckSound2MinStop"; }
    void CheckSound1BoutStop() override { log << "CheckSound1BoutStop"; }
    void CheckSound2BoutStop() override { log << "CheckSound2BoutStop"; }
    // Sound 1 has 1.0 ms per frame and every other sound has 1.378125 ms, so the two exploration
    // owners turn frames into different times.
    double SoundMsPerFrame(int sound) const override { return sound == 1 ? 1.0 : 1.378125; }
    void SaveChannelSegmentation() override { log << "SaveChannelSegmentation"; }
    // The control is ignored and only the key and the raw value are logged, so the live test sees
    // slider positions such as hp_big=600 rather than converted strengths.
    void ChannelSettingChanged(SegmentationControl, const char* key, int value) override
    {
        log << QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(value);
    }
    double ChannelMsPerFrame() const override { return 0.5; }
    void DrawRawTableFeature() override { log << "DrawRawTableFeature"; }
    void IgnoreFrameSmoothing() override { log << "IgnoreFrameSmoothing"; }
    void ApplyFrameSecondary() override { log << "ApplyFrameSecondary"; }
    void SaveBatchSegmentation() override { log << "SaveBatchSegmentation"; }
    double BatchMsPerFrame() const override { return 2.0; }
};

// Compares all twelve fields, thresholds included. The tests use it to prove that a set nothing
// should touch kept every value.
bool SameSet(const SegmentationSet& a, const SegmentationSet& b)
{
    return a.pri_segmented_feature == b.pri_segmented_feature
           && a.sec_segmented_feature == b.sec_segmented_feature && a.pri_lt == b.pri_lt
           && a.sec_lt == b.sec_lt && a.sec_logic == b.sec_logic
           && a.smooth_feature == b.smooth_feature && a.adapt_thresh == b.adapt_thresh
           && a.sec_segmentation == b.sec_segmentation && a.hp_small == b.hp_small
           && a.hp_big == b.hp_big && a.deriv_thresh == b.deriv_thresh
           && a.entropy_thresh == b.entropy_thresh;
}

// ================================================================= panel without database

// The owners of the exploration window's two panels (and of a panel that serves no sound), the
// live window's panel and a panel that serves the batch window.
class Panel : public ::testing::Test {
protected:
    // Each test gets a fresh Toption behind the global option and a null DataForm, so the panels
    // work on memory alone and nothing carries over from one test to the next.
    void SetUp() override
    {
        DataForm = nullptr;
        block = std::make_unique<Toption>();
        option = block.get();
        frame1.setObjectName("Frame11");
        frame2.setObjectName("Frame12");
    }
    // The global is cleared before the members are destroyed, block among them, so it never points
    // at a freed block.
    void TearDown() override { option = nullptr; }
    testdb::ScopedHome home;
    std::unique_ptr<Toption> block;
    Calls calls;
    // Sound 0 serves no sound, so its panel, other, must write no set and call no service.
    ExploreSoundPanelOwner sound1{calls, 1}, sound2{calls, 2}, no_sound{calls, 0};
    LiveChannelPanelOwner live{calls};
    BatchServicesPanelOwner batch{calls};
    // The frames are declared after calls and the owners, so they are built after what they refer
    // to and destroyed before it.
    TFrame1 frame1{sound1}, frame2{sound2}, other{no_sound};
};

TEST_F(Panel, ExplorationPanelsWriteTheSetOfTheirSound)
{
    const SegmentationSet active = option->seg_active;
    // The handler is called by hand with the combo box as its sender, as the signal would call it.
    // The next test shows that a foreign sender is refused.
    frame1.segment_by->setCurrentIndex(6);
    frame1.segment_byChange(frame1.segment_by);
    EXPECT_EQ(option->seg_sound1.pri_segmented_feature, 6);
    EXPECT_EQ(option->seg_sound2.pri_segmented_feature, 0);
    frame2.secondaryFeatureDD->setCurrentIndex(4);
    frame2.secondaryFeatureDDChange(frame2.secondaryFeatureDD);
    EXPECT_EQ(option->seg_sound2.sec_segmented_feature, 4);
    frame2.segmentation_flip->setItemIndex(1);  // the radio group runs its handler
    EXPECT_TRUE(option->seg_sound2.pri_lt);
    EXPECT_FALSE(option->seg_sound1.pri_lt);
    frame1.secondaryComparisonRB->setItemIndex(1);
    EXPECT_EQ(option->seg_sound1.sec_lt, 1);
    frame1.secondaryLogicRB->setItemIndex(1);
    EXPECT_EQ(option->seg_sound1.sec_logic, 1);
    frame1.smoothGraphCB->setChecked(true);
    EXPECT_TRUE(option->seg_sound1.smooth_feature);
    EXPECT_FALSE(frame1.hp_small->isHidden());
    frame2.adaptThreshCB->setChecked(true);
    EXPECT_TRUE(option->seg_sound2.adapt_thresh);
    EXPECT_FALSE(frame2.hp_big->isHidden());
    frame1.secondaryFeatureCB->setChecked(true);
    EXPECT_TRUE(option->seg_sound1.sec_segmentation);
    EXPECT_FALSE(frame1.secondaryFeatureDD->isHidden());
    frame2.hp_big->setValue(200);
    // hp_big is e raised to the position over 30: 200 / 30 = 6.667, and e^6.667 ≈ 785.77.
    EXPECT_NEAR(option->seg_sound2.hp_big, 785.77, 0.01);
    frame1.hp_small->setValue(30);
    // hp_small is the position times 100, so 30 gives 3000.
    EXPECT_DOUBLE_EQ(option->seg_sound1.hp_small, 3000.0);
    EXPECT_TRUE(SameSet(option->seg_active, active)) << "the active set is not the exploration's";
    // Each change calls one service, in the order the controls were moved, and each service is
    // named for the sound of the panel that moved.
    EXPECT_EQ(calls.log,
              QStringList({"ApplySound1PrimaryFeature", "ApplySound2SecondaryFeature",
                           "ApplySound2PrimaryFlip", "ApplySound1SecondaryComparison",
                           "ApplySound1SecondaryLogic", "ApplySound1Smoothing",
                           "ApplySound2AdaptThreshold", "ApplySound1SecondarySegmentation",
                           "ApplyHpBig", "ApplyHpSmall"}));
}

TEST_F(Panel, SendersOutsideThePanelAndPanelsOfNoSoundWriteNothing)
{
    const SegmentationSet s1 = option->seg_sound1, s2 = option->seg_sound2, a = option->seg_active;
    QObject stranger;
    // This panel of no sound runs its handler with its own sender and still writes nothing.
    other.segment_by->setCurrentIndex(3);
    other.segment_byChange(other.segment_by);
    frame1.segment_by->setCurrentIndex(3);
    // frame1's combo box now reads 3, but its handler is called with a foreign sender and must
    // ignore the change.
    frame1.segment_byChange(&stranger);
    // This is frame1's own change, so it writes seg_sound1 and logs a call. The log is cleared and
    // seg_sound1 restored right after, so the checks below cover only the later calls.
    frame1.hp_big->setValue(600);
    calls.log.clear();
    option->seg_sound1 = s1;
    // Another window calling a handler (the exploration window's template choice does).
    frame1.hp_bigChange(&stranger);
    frame1.hp_smallChange(&stranger);
    // A null sender must be refused just like a foreign one.
    frame1.min_stop_durTbChange(nullptr);
    other.secondaryFeatureCB->setChecked(true);
    other.hp_small->setValue(20);
    EXPECT_TRUE(SameSet(option->seg_sound1, s1));
    EXPECT_TRUE(SameSet(option->seg_sound2, s2));
    EXPECT_TRUE(SameSet(option->seg_active, a));
    EXPECT_TRUE(calls.log.isEmpty()) << calls.log.join(",").toStdString();
    // The panel's own part is done anyway: the Options window's mirror sliders follow.
    EXPECT_EQ(option->HP_big.position(), 600);
    EXPECT_EQ(option->HP_small.position(), 20);
    // The mirror's number is the raw position 20, not the ×100 strength a set would hold.
    EXPECT_DOUBLE_EQ(option->hp_small_num, 20.0);
    // The secondary switch shows its dropdown even on a panel that serves no sound.
    EXPECT_FALSE(other.secondaryFeatureDD->isHidden());
}

TEST_F(Panel, LivePanelWritesTheActiveSetAndPassesItsImmediateSettingsToTheWindow)
{
    // All three panels share one live owner, so they write the single active set and their changes
    // add up in it.
    TFrame1 a{live}, b{live}, c{live};
    const SegmentationSet s1 = option->seg_sound1, s2 = option->seg_sound2;
    a.segment_by->setCurrentIndex(2);
    a.segment_byChange(a.segment_by);
    b.secondaryFeatureDD->setCurrentIndex(8);
    b.secondaryFeatureDDChange(b.secondaryFeatureDD);
    c.segmentation_flip->setItemIndex(1);
    c.secondaryComparisonRB->setItemIndex(1);
    c.secondaryLogicRB->setItemIndex(1);
    c.smoothGraphCB->setChecked(true);
    c.adaptThreshCB->setChecked(true);
    c.secondaryFeatureCB->setChecked(true);
    c.hp_small->setValue(10);
    c.hp_big->setValue(600);
    const SegmentationSet& set = option->seg_active;
    EXPECT_EQ(set.pri_segmented_feature, 2);
    EXPECT_EQ(set.sec_segmented_feature, 8);
    EXPECT_TRUE(set.pri_lt);
    EXPECT_EQ(set.sec_lt, 1);
    EXPECT_EQ(set.sec_logic, 1);
    EXPECT_TRUE(set.smooth_feature);
    EXPECT_TRUE(set.adapt_thresh);
    EXPECT_TRUE(set.sec_segmentation);
    // 10 × 100 = 1000, and 600 / 30 = 20 gives e^20.
    EXPECT_DOUBLE_EQ(set.hp_small, 1000.0);
    EXPECT_DOUBLE_EQ(set.hp_big, std::exp(20.0));
    EXPECT_TRUE(SameSet(option->seg_sound1, s1));
    EXPECT_TRUE(SameSet(option->seg_sound2, s2));
    // The primary feature, the smoothing, the adaptive threshold and the secondary switch reach
    // the window's row at once; the comparisons, the secondary feature and the logic wait for
    // Save.
    EXPECT_EQ(calls.log, QStringList({"pri_segmented_feature=2", "smooth_feature=1",
                                      "adapt_thresh=1", "sec_segmentation=1", "hp_small=10",
                                      "hp_big=600"}));
    calls.log.clear();
    // Save reaches the live window.
    c.saveClick(c.save);
    EXPECT_EQ(calls.log, QStringList({"SaveChannelSegmentation"}));
}

TEST_F(Panel, PanelServingTheBatchReachesTheBatchWindow)
{
    // This panel belongs to the batch owner. It writes the active set for some controls only.
    TFrame1 panel{batch};
    const SegmentationSet s1 = option->seg_sound1;
    panel.segment_by->setCurrentIndex(4);
    panel.segment_byChange(panel.segment_by);
    EXPECT_EQ(option->seg_active.pri_segmented_feature, 4);
    panel.secondaryFeatureCB->setChecked(true);
    EXPECT_TRUE(option->seg_active.sec_segmentation);
    const double hp_small = option->seg_active.hp_small;
    panel.hp_small->setValue(12);
    // The smoothing strength leaves the active set as it was; only the Options mirror moves to 12.
    EXPECT_DOUBLE_EQ(option->seg_active.hp_small, hp_small) << "nothing written";
    EXPECT_EQ(option->HP_small.position(), 12);
    panel.hp_big->setValue(300);
    // Handlers with nothing to do for the batch.
    panel.secondaryLogicRB->setItemIndex(1);
    // The logic handler neither writes the set nor calls a service, as the log below shows.
    EXPECT_EQ(option->seg_active.sec_logic, 0);
    EXPECT_TRUE(SameSet(option->seg_sound1, s1));
    panel.saveClick(panel.save);
    // Following the order of the steps: the primary feature draws the raw table feature, the
    // secondary switch applies the frame secondary, each strength slider ignores frame smoothing,
    // and Save saves the batch segmentation.
    EXPECT_EQ(calls.log,
              QStringList({"DrawRawTableFeature", "ApplyFrameSecondary", "IgnoreFrameSmoothing",
                           "IgnoreFrameSmoothing", "SaveBatchSegmentation"}));
}

TEST_F(Panel, StopSlidersForEveryOwner)
{
    TFrame1 live_panel{live}, batch_panel{batch};
    const struct {
        TFrame1* panel;
        QStringList calls;
    } cases[] = {{&frame2, {"CheckSound2MinStop", "CheckSound2BoutStop"}},
                 {&live_panel, {}},
                 {&batch_panel, {}}};
    // n shifts each case's values by one, so a value left over from the previous case cannot pass.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        calls.log.clear();
        c.panel->min_stop_durTb->setValue(12 + n);
        // For every owner, the min stop slider writes bout_stop_frames, moves the Options mirror
        // and gives the label the same count as both value and text.
        EXPECT_FLOAT_EQ(option->bout_stop_frames, 12.0f + n);
        EXPECT_EQ(option->bout_stop.position(), 12 + n);
        EXPECT_DOUBLE_EQ(c.panel->min_stop_durN->value(), 12.0 + n);
        EXPECT_EQ(c.panel->min_stop_durN->text(), QString::number(12 + n));
        // The bout end moves the Options window's criterion (1.4 frames a step) to the nearest
        // position: 107, 108, 109; the label shows the criterion, the slider stays.
        c.panel->bout_stop->setValue(150 + n);
        EXPECT_EQ(option->BoutMinDurTB.position(), 107 + n);
        EXPECT_FLOAT_EQ(option->bout_duration_save, static_cast<float>((107 + n) * 1.4));
        EXPECT_FLOAT_EQ(static_cast<float>(c.panel->bout_Stop_N->value()),
                        option->bout_duration_save);
        EXPECT_EQ(c.panel->bout_stop->value(), 150 + n);
        // Only the exploration panel of sound 2 checks its stops; the live and batch owners are
        // told nothing.
        EXPECT_EQ(calls.log, c.calls);
        ++n;
    }
}

TEST_F(Panel, SaveCopiesThePanelIntoTheActiveSet)
{
    // Every control is moved and the log is cleared before Save, so Save is judged only by what it
    // copies.
    frame1.segment_by->setCurrentIndex(3);
    frame1.secondaryFeatureDD->setCurrentIndex(6);
    frame1.segmentation_flip->setItemIndex(1);
    frame1.secondaryComparisonRB->setItemIndex(1);
    frame1.smoothGraphCB->setChecked(true);
    frame1.adaptThreshCB->setChecked(true);
    frame1.secondaryFeatureCB->setChecked(true);
    frame1.secondaryLogicRB->setItemIndex(1);
    frame1.hp_small->setValue(40);
    frame1.hp_big->setValue(450);
    frame1.min_stop_durTb->setValue(30);
    frame1.bout_stop->setValue(90);
    frame1.secondaryThresholdTB->setValue(-3.2);  // the threshold shown, not a slider position
    // These are preset values: entropy_thresh must come through Save as 50, and
    // bout_duration_save, set to 1, must be recomputed from the bout end.
    option->seg_active.entropy_thresh = 50;
    option->bout_duration_save = 1;
    calls.log.clear();
    frame1.saveClick(frame1.save);
    const SegmentationSet& a = option->seg_active;
    EXPECT_EQ(a.pri_segmented_feature, 3);
    EXPECT_EQ(a.sec_segmented_feature, 6);
    EXPECT_TRUE(a.pri_lt);
    EXPECT_EQ(a.sec_lt, 1);
    EXPECT_TRUE(a.smooth_feature);
    EXPECT_TRUE(a.adapt_thresh);
    EXPECT_TRUE(a.sec_segmentation);
    EXPECT_EQ(a.sec_logic, 1);
    // 40 × 100 = 4000. hp_big is checked through the set's own conversion from the position.
    EXPECT_DOUBLE_EQ(a.hp_small, 4000.0);
    EXPECT_DOUBLE_EQ(a.hp_big, SegmentationSet::HpBigFromPosition(450));
    EXPECT_FLOAT_EQ(a.entropy_thresh, 50.0f);
    // Save also writes the min stop of 30 into the block and its mirror.
    EXPECT_FLOAT_EQ(option->bout_stop_frames, 30.0f);
    EXPECT_EQ(option->bout_stop.position(), 30);
    // The bout end at 90 stands for the Options position 64, whose handler sets the criterion.
    EXPECT_EQ(option->BoutMinDurTB.position(), 64);
    EXPECT_FLOAT_EQ(option->bout_duration_save, static_cast<float>(64 * 1.4));
    EXPECT_TRUE(calls.log.isEmpty());  // the exploration window saves its panels when it closes
}

// ================================================================= a window of its own

// A window that embeds a panel: it keeps a set of its own, hears of every change and shows an
// engine whose frame spacing it sets.
class FakeOwner : public QWidget, public SegmentationPanelOwner {
public:
    // The panel is built with this window as its owner, so every handler asks and tells this
    // object.
    FakeOwner() : panel(new TFrame1(*this, this)) {}
    // Checks that the asking panel is its own, records which control asked, and returns its set,
    // or no set when write_set is off.
    SegmentationSet* PanelSet(const SegmentationPanel& p, SegmentationControl control) override
    {
        EXPECT_EQ(&p, static_cast<const SegmentationPanel*>(panel));
        asked.push_back(control);
        return write_set ? &set : nullptr;
    }
    void PanelChanged(const SegmentationPanel&, SegmentationControl control) override
    {
        // A re-segmentation reads the set the change has just written.
        changed.push_back(control);
        // The set is copied at the moment of the notice, so a case can prove its value was written
        // before the owner heard of it.
        seen.push_back(set);
    }
    // Zero stands for nothing analysed yet, and the tooltips then show frames only.
    double PanelMsPerFrame(const SegmentationPanel&) const override { return ms_per_frame; }

    SegmentationSet set;
    bool write_set = true;
    double ms_per_frame = 0;
    std::vector<SegmentationControl> asked, changed;
    std::vector<SegmentationSet> seen;
    TFrame1* panel;
};

// Sends a real tooltip help event before reading toolTip(), so a tooltip built when that event
// arrives is read as the user would see it.
QString ToolTipOf(QWidget* w)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(w, &help);
    return w->toolTip();
}

TEST(PanelOwner, EveryControlReachesItsOwnerWithTheNewValueWritten)
{
    testdb::ScopedHome home;
    Toption block;
    // The panels reach the block through the global option, which is cleared at the end.
    option = &block;
    FakeOwner window, other_window;
    TFrame1& p = *window.panel;
    using C = SegmentationControl;
    const struct {
        const char* what;
        std::function<void()> change;
        C control;
        std::function<bool(const SegmentationSet&)> written;
    } cases[] = {
        {"primary feature",
         [&] {
             p.segment_by->setCurrentIndex(7);
             p.segment_byChange(p.segment_by);
         },
         C::PrimaryFeature, [](const SegmentationSet& s) { return s.pri_segmented_feature == 7; }},
        {"primary comparison", [&] { p.segmentation_flip->setItemIndex(1); }, C::PrimaryComparison,
         [](const SegmentationSet& s) { return s.pri_lt; }},
        {"smoothing", [&] { p.smoothGraphCB->setChecked(true); }, C::Smoothing,
         [](const SegmentationSet& s) { return s.smooth_feature; }},
        {"smoothing strength", [&] { p.hp_small->setValue(20); }, C::SmoothingStrength,
         [](const SegmentationSet& s) { return s.hp_small == 2000.0; }},
        {"adaptive threshold", [&] { p.adaptThreshCB->setChecked(true); }, C::AdaptiveThreshold,
         [](const SegmentationSet& s) { return s.adapt_thresh; }},
        {"adaptive strength", [&] { p.hp_big->setValue(300); }, C::AdaptiveStrength,
         [](const SegmentationSet& s) {
             return s.hp_big == SegmentationSet::HpBigFromPosition(300);
         }},
        {"secondary segmentation", [&] { p.secondaryFeatureCB->setChecked(true); },
         C::SecondarySegmentation, [](const SegmentationSet& s) { return s.sec_segmentation; }},
        {"secondary feature",
         [&] {
             p.secondaryFeatureDD->setCurrentIndex(2);
             p.secondaryFeatureDDChange(p.secondaryFeatureDD);
         },
         C::SecondaryFeature,
         [](const SegmentationSet& s) { return s.sec_segmented_feature == 2; }},
        {"secondary comparison", [&] { p.secondaryComparisonRB->setItemIndex(1); },
         C::SecondaryComparison, [](const SegmentationSet& s) { return s.sec_lt == 1; }},
        {"secondary logic", [&] { p.secondaryLogicRB->setItemIndex(1); }, C::SecondaryLogic,
         [](const SegmentationSet& s) { return s.sec_logic == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.asked.clear();
        window.changed.clear();
        window.seen.clear();
        // The lists were cleared just above, so each case sees only its own calls.
        c.change();
        // Each change makes exactly one request for a set and sends one notice, and both carry the
        // control that moved.
        EXPECT_EQ(window.asked, std::vector<C>({c.control}));
        // ASSERT stops the case here, because seen.front() below needs a notice to exist.
        ASSERT_EQ(window.changed, std::vector<C>({c.control}));
        EXPECT_TRUE(c.written(window.seen.front()));
    }
    // The stop sliders write the block and tell the owner; Save copies the panel into the set
    // the owner names and then tells it.
    window.changed.clear();
    p.min_stop_durTb->setValue(18);
    // The bout end of 40 gives 40 / 1.4 = 28.57, nearest 29, so the criterion becomes 29 × 1.4.
    p.bout_stop->setValue(40);
    // The set is reset so Save's copy can be seen. The primary feature 7 and the secondary switch
    // still stand in the controls from the cases above.
    window.set = SegmentationSet();
    p.save->click();
    // MinStop and BoutStop are notices that ask for no set; Save comes last.
    EXPECT_EQ(window.changed, std::vector<C>({C::MinStop, C::BoutStop, C::Save}));
    EXPECT_EQ(window.set.pri_segmented_feature, 7);
    EXPECT_TRUE(window.set.sec_segmentation);
    EXPECT_FLOAT_EQ(block.bout_stop_frames, 18.0f);
    EXPECT_FLOAT_EQ(block.bout_duration_save, static_cast<float>(29 * 1.4));
    // An owner that names no set for Save has nothing copied.
    window.write_set = false;
    window.set = SegmentationSet();
    // Preset to 1, so an unchanged value proves that Save also skipped the stop sliders' part.
    block.bout_duration_save = 1;
    p.save->click();
    EXPECT_TRUE(SameSet(window.set, SegmentationSet()));
    EXPECT_FLOAT_EQ(block.bout_duration_save, 1.0f);
    // Another window's panel and set were never touched: each panel serves its own owner.
    EXPECT_TRUE(other_window.asked.empty());
    EXPECT_TRUE(SameSet(other_window.set, SegmentationSet()));
    option = nullptr;
}

TEST(PanelOwner, StopDurationsFollowTheOwnersFrameSpacing)
{
    testdb::ScopedHome home;
    Toption block;
    option = &block;
    FakeOwner window;
    TFrame1& p = *window.panel;
    p.min_stop_durTb->setValue(12);
    p.bout_stop->setValue(100);
    // Nothing analysed yet: frames only.
    EXPECT_EQ(ToolTipOf(p.min_stop_durN), "12 frames");
    // A 32 kHz file at an advance of 44 samples, then a 44.1 kHz one: the labels keep showing
    // frames, their tooltips the time at the spacing of the file the owner shows now. The bout
    // end at 100 stands for the criterion in force, 71 x 1.4 = 99.4 frames.
    window.ms_per_frame = 1.378125;
    // 12 × 1.378125 = 16.5375, shown with two decimals as 16.54.
    EXPECT_EQ(ToolTipOf(p.min_stop_durN), "12 frames = 16.54 ms");
    // 100 / 1.4 = 71.43, which rounds to 71; 71 × 1.4 = 99.4 frames, and 99.4 × 1.378125 = 136.99
    // ms.
    EXPECT_EQ(ToolTipOf(p.bout_stop), "99.4 frames = 136.99 ms");
    // The spacing is read when the tooltip is asked for, so changing it without touching the
    // sliders changes the times shown.
    window.ms_per_frame = 1.0;
    EXPECT_EQ(ToolTipOf(p.min_stop_durTb), "12 frames = 12.00 ms");
    EXPECT_EQ(ToolTipOf(p.bout_Stop_N), "99.4 frames = 99.40 ms");
    // The labels stay in frames whatever the spacing.
    EXPECT_EQ(p.min_stop_durN->text(), "12");
    EXPECT_EQ(p.bout_Stop_N->text(), "99.4");
    option = nullptr;
}

// ================================================================= settings rows

class SegmentationRows : public DbTest {
protected:
    void SetUp() override
    {
        // The database comes up first and the block after it; TearDown undoes them in reverse
        // order.
        DbTest::SetUp();
        gateway();
        block = std::make_unique<Toption>();
        option = block.get();
    }
    void TearDown() override
    {
        option = nullptr;
        block.reset();
        DbTest::TearDown();
    }
    // Writes a settings row with the admin connection.
    void setRow(int num, const QString& assignments)
    {
        // assignments is pasted in as the SET list, so it can hold several columns or a quoted
        // text such as sec_lt='x1'.
        admin().exec("UPDATE settings SET " + assignments + " WHERE num=" + QString::number(num));
    }
    QString setting(int num, const QString& key)
    {
        // The key is quoted with backticks and the value is read as text, so numbers compare as
        // strings such as "90".
        return admin()
            .scalar("SELECT `" + key + "` FROM settings WHERE num=" + QString::number(num))
            .toString();
    }
    std::unique_ptr<Toption> block;
};

// These are slider positions as stored: hp_small 50 loads as 5000, hp_big 500 as e^(500/30) in
// float, and pri_lt 2 as true, which is saved back as 1.
const char* const kRowValues =
    "pri_segmented_feature=6, deriv_thresh=40, sec_segmented_feature=3, entropy_thresh=90, "
    "pri_lt=2, sec_lt=1, smooth_feature=1, adapt_thresh=1, sec_segmentation=1, sec_logic=1, "
    "hp_small=50, hp_big=500";

TEST_F(SegmentationRows, LoadFillsTheSetOfTheRow)
{
    // Row 11 is left as it is.
    for (int row : {1, 2, 3, 4, 10})
        setRow(row, kRowValues);
    const SegmentationSet active = option->seg_active;
    // Row 1 writes seg_sound1 and row 2 writes seg_sound2; neither touches the active set.
    DataForm->LoadSegmentationSettings(1);
    const SegmentationSet& s1 = option->seg_sound1;
    EXPECT_EQ(s1.pri_segmented_feature, 6);
    EXPECT_EQ(s1.sec_segmented_feature, 3);
    EXPECT_TRUE(s1.pri_lt);  // 2 loads as 1
    EXPECT_EQ(s1.sec_lt, 1);
    EXPECT_TRUE(s1.smooth_feature);
    EXPECT_TRUE(s1.adapt_thresh);
    EXPECT_TRUE(s1.sec_segmentation);
    EXPECT_EQ(s1.sec_logic, 1);
    EXPECT_DOUBLE_EQ(s1.hp_small, 5000.0);
    // 500 / 30 is taken in float precision, 16.666666f, before the exponent is applied.
    EXPECT_DOUBLE_EQ(s1.hp_big, std::exp(double(16.666666f)));
    // The exploration window keeps the thresholds of its sounds in its own sliders.
    EXPECT_FLOAT_EQ(s1.deriv_thresh, 0.0f);
    EXPECT_FLOAT_EQ(s1.entropy_thresh, 0.0f);
    DataForm->LoadSegmentationSettings(2);
    EXPECT_EQ(option->seg_sound2.pri_segmented_feature, 6);
    EXPECT_TRUE(SameSet(option->seg_active, active)) << "rows 1 and 2 leave the active set";

    const SegmentationSet s1Before = option->seg_sound1, s2Before = option->seg_sound2;
    // A row the table does not have is refused, never read from another row.
    EXPECT_THROW(DataForm->LoadSegmentationSettings(0), platform::db::DbError);
    // Rows 3, 4, 10 and 11 write the active set; row 11 only has to load without error.
    for (int row : {3, 4, 10, 11}) {
        SCOPED_TRACE(row);
        // The set is reset before each load, so each checked value must come from that row.
        option->seg_active = SegmentationSet();
        DataForm->LoadSegmentationSettings(row);
        if (row == 11)
            continue;  // row 11 holds the defaults
        EXPECT_EQ(option->seg_active.pri_segmented_feature, 6);
        EXPECT_FLOAT_EQ(option->seg_active.deriv_thresh, 40.0f);
        EXPECT_FLOAT_EQ(option->seg_active.entropy_thresh, 90.0f);
        EXPECT_TRUE(option->seg_active.pri_lt);
    }
    EXPECT_TRUE(SameSet(option->seg_sound1, s1Before));
    EXPECT_TRUE(SameSet(option->seg_sound2, s2Before));
}

TEST_F(SegmentationRows, ApplyAndSaveRoundTripPerRow)
{
    for (int row : {1, 2, 5}) {
        SCOPED_TRACE(row);
        setRow(row, kRowValues);
        // The range carries a fraction that the threshold conversion must drop.
        option->frequency_range_hz = 11025.9f;
        // The min stop mirror at 90 must reach min_stop_durTb and bout_stop_frames unchanged.
        option->bout_stop.setPosition(90);
        // The criterion 86 x 1.4 = 120.4 frames: the bout end stands at the nearest frame.
        option->BoutMinDurTB.setPosition(86);
        Calls calls;
        ExploreSoundPanelOwner sound{calls, row};
        LiveChannelPanelOwner channel{calls};
        // Row 5 is applied to a live channel panel, which works on the active set; rows 1 and 2 go
        // to the exploration panel of that sound.
        TFrame1 panel(row == 5 ? static_cast<SegmentationPanelOwner&>(channel) : sound);
        DataForm->ApplySegmentationSettings(&panel, row);
        EXPECT_EQ(panel.segment_by->currentIndex(), 6);
        EXPECT_EQ(panel.secondaryFeatureDD->currentIndex(), 3);
        EXPECT_EQ(panel.segmentation_flip->itemIndex(), 1);
        EXPECT_EQ(panel.secondaryComparisonRB->itemIndex(), 1);
        EXPECT_EQ(panel.secondaryLogicRB->itemIndex(), 1);
        EXPECT_TRUE(panel.smoothGraphCB->isChecked());
        EXPECT_TRUE(panel.adaptThreshCB->isChecked());
        EXPECT_TRUE(panel.secondaryFeatureCB->isChecked());
        EXPECT_EQ(panel.hp_small->value(), 50);
        EXPECT_EQ(panel.hp_big->value(), 500);
        EXPECT_EQ(panel.min_stop_durTb->value(), 90);
        EXPECT_FLOAT_EQ(option->bout_stop_frames, 90.0f);
        // The criterion of 120.4 frames shows as a bout end of 120.
        EXPECT_EQ(panel.bout_stop->value(), 120);
        EXPECT_FLOAT_EQ(option->bout_duration_save, static_cast<float>(86 * 1.4));
        EXPECT_EQ(option->BoutMinDurTB.position(), 86);
        // The dependent controls match the check boxes.
        EXPECT_FALSE(panel.hp_small->isHidden());
        EXPECT_FALSE(panel.hp_big->isHidden());
        EXPECT_FALSE(panel.secondaryThresholdTB->isHidden());
        if (row == 5) {
            // Thresholds of the active set, with the range in whole Hz.
            EXPECT_FLOAT_EQ(panel.NumLab3->value(), Toption::SliderToThreshold(6, 40, 11025));
            EXPECT_FLOAT_EQ(panel.secondaryThresholdTB->value(),
                            Toption::SliderToThreshold(3, 90, 11025));
            EXPECT_TRUE(option->seg_active.sec_segmentation);
        } else {
            EXPECT_DOUBLE_EQ(panel.NumLab3->value(), 64.0);
            const SegmentationSet& s = row == 1 ? option->seg_sound1 : option->seg_sound2;
            EXPECT_TRUE(s.smooth_feature);
            EXPECT_DOUBLE_EQ(s.hp_big, std::exp(double(16.666666f)));
        }
        // Saving the panel writes the same values back (and the stop sliders into the reject keys).
        setRow(row,
               "pri_segmented_feature=0, sec_segmented_feature=0, pri_lt=0, sec_lt=0, "
               "smooth_feature=0, hp_small=0, hp_big=0, adapt_thresh=0, sec_segmentation=0, "
               "sec_logic=0");
        DataForm->SaveSegmentationSettings(&panel, row);
        const struct {
            const char* key;
            const char* value;
        } saved[] = {{"pri_segmented_feature", "6"},
                     {"sec_segmented_feature", "3"},
                     {"pri_lt", "1"},
                     {"sec_lt", "1"},
                     {"smooth_feature", "1"},
                     {"hp_small", "50"},
                     {"hp_big", "500"},
                     {"adapt_thresh", "1"},
                     {"sec_segmentation", "1"},
                     {"sec_logic", "1"},
                     {"syllable_duration_reject", "90"},
                     {"bout_duration_reject", "120"},
                     {"deriv_thresh", "40"},
                     {"entropy_thresh", "90"}};
        // Save writes syllable_duration_reject from the min stop of 90 and bout_duration_reject
        // from the bout end of 120; the thresholds come back as the row held them.
        for (const auto& s : saved)
            EXPECT_EQ(setting(row, s.key), s.value) << s.key;
    }
}

TEST_F(SegmentationRows, RowsOutsideTheRangeChangeNothing)
{
    setRow(1, kRowValues);
    Calls calls;
    ExploreSoundPanelOwner sound{calls, 1};
    TFrame1 panel(sound);
    const SegmentationSet a = option->seg_active, s1 = option->seg_sound1;
    // -1 lies below the rows and 12 and 40 above them; each one is ignored.
    for (int row : {-1, 12, 40}) {
        DataForm->ApplySegmentationSettings(&panel, row);
        EXPECT_EQ(panel.segment_by->currentIndex(), 0);
        // 500 is where a fresh panel's slider stands, since no row is ever applied to it here.
        EXPECT_EQ(panel.hp_big->value(), 500);
    }
    EXPECT_TRUE(SameSet(option->seg_active, a));
    EXPECT_TRUE(SameSet(option->seg_sound1, s1));
}

TEST_F(SegmentationRows, ANonIntegerValueStopsTheLoad)
{
    setRow(4, kRowValues);
    // The column becomes text so that a value that is not an integer can be stored at all.
    admin().exec("ALTER TABLE settings MODIFY `sec_lt` varchar(10) NOT NULL default '0'");
    setRow(4, "sec_lt='x1'");
    option->seg_active = SegmentationSet();
    DataForm->settings.close();
    try {
        DataForm->LoadSegmentationSettings(4);
        FAIL() << "no error";
    } catch (const platform::db::DbError& e) {
        // The error message names the bad value.
        EXPECT_TRUE(e.message().contains("x1")) << e.message().toStdString();
    }
    // Fields read before the bad one hold their new values, the rest their old ones.
    EXPECT_EQ(option->seg_active.pri_segmented_feature, 6);
    EXPECT_TRUE(option->seg_active.pri_lt);
    EXPECT_FALSE(option->seg_active.smooth_feature);
    EXPECT_DOUBLE_EQ(option->seg_active.hp_big, 0.0);
}

}  // namespace
