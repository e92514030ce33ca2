/*
 * Builds the segmentation panel TFrame1 in a grid and routes each control change into a
 * SegmentationSet held by option. Which set changes follows option->segmentation_context. In
 * context 0 the set of sound 1 or 2 is picked by the enclosing frame's object name, and the
 * exploration window is asked to reapply it. Context 1 edits seg_active. In context 2 only some
 * handlers write seg_active and notify the batch window. Check boxes show or hide their dependent
 * controls. RunCheckBoxHandlers replays those handlers so that the visibility and the sets match
 * boxes whose state was set without a change.
 */
#include "engine/ui/segmentationframe.h"

#include "engine/option.h"
#include "engine/ui/numlabel.h"
#include "engine/ui/radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// The item order defines the index stored as pri_segmented_feature and sec_segmented_feature
// through currentIndex. Reordering or inserting entries changes what the stored indexes mean.
const QStringList kFeatures = {
    QStringLiteral("Amplitude"),
    QStringLiteral("Pitch"),
    QStringLiteral("Mean frequency"),
    QStringLiteral("Goodness of pitch"),
    QStringLiteral("FM"),
    QStringLiteral("AM"),
    QStringLiteral("Wiener entropy"),
    QStringLiteral("Continuity (t)"),
    QStringLiteral("Continuity (f)"),
};

// The range and starting value are set before the constructor connects any handler, so building
// the slider runs no handler.
QSlider* MakeSlider(QWidget* parent, const char* name, int min, int max, int position)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setValue(position);
    return s;
}

// The decimals value fixes how the label formats every value it shows later.
NumLabel* MakeNumber(QWidget* parent, const char* name, double value, int decimals)
{
    auto* n = new NumLabel(parent, decimals);
    n->setObjectName(QLatin1String(name));
    n->setValue(value);
    return n;
}

}  // namespace

TFrame1::TFrame1(QWidget* parent) : QFrame(parent)
{
    // This is the default name. SoundOf treats only a frame named Frame11 or Frame12 as belonging
    // to a sound, so a frame left as Frame1 gives sound 0.
    setObjectName(QStringLiteral("Frame1"));
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    // r is the current grid row. The r++ on a row's last widget moves on to the next row.
    int r = 0;

    grid->addWidget(new QLabel(QStringLiteral("Segment by Primary Feature"), this), r++, 0, 1, 3);
    segment_by = new QComboBox(this);
    segment_by->setObjectName(QStringLiteral("segment_by"));
    segment_by->addItems(kFeatures);
    segment_by->setCurrentIndex(0);
    grid->addWidget(segment_by, r, 0, 1, 2);
    // NumLab3 only displays the primary threshold; ShowPrimaryThreshold fills it, and nothing
    // reads it back.
    NumLab3 = MakeNumber(this, "NumLab3", 64, 2);
    grid->addWidget(NumLab3, r++, 2);
    // Index 0 is ">" and 1 is "<". segmentation_flipClick stores index != 0 as pri_lt.
    segmentation_flip =
        new RadioGroup(QString(), {QStringLiteral(">"), QStringLiteral("<")}, 0, 2, this);
    segmentation_flip->setObjectName(QStringLiteral("segmentation_flip"));
    grid->addWidget(segmentation_flip, r++, 0, 1, 3);

    smoothGraphCB = new QCheckBox(QStringLiteral("Smooth feature"), this);
    smoothGraphCB->setObjectName(QStringLiteral("smoothGraphCB"));
    grid->addWidget(smoothGraphCB, r++, 0, 1, 3);
    smooth_caption = new QLabel(QStringLiteral("Smooth feature"), this);
    smooth_caption->setObjectName(QStringLiteral("smooth_caption"));
    // The range is 0..100, starting at 50. hp_smallChange mirrors the position into hp_small_num.
    hp_small = MakeSlider(this, "hp_small", 0, 100, 50);
    hp_small_num = MakeNumber(this, "hp_small_num", 50, 0);
    grid->addWidget(smooth_caption, r, 0);
    grid->addWidget(hp_small, r, 1);
    grid->addWidget(hp_small_num, r++, 2);

    adaptThreshCB = new QCheckBox(QStringLiteral("Adapt Threshold"), this);
    adaptThreshCB->setObjectName(QStringLiteral("adaptThreshCB"));
    grid->addWidget(adaptThreshCB, r++, 0, 1, 3);
    adapt_caption = new QLabel(QStringLiteral("Adaptive threshold"), this);
    adapt_caption->setObjectName(QStringLiteral("adapt_caption"));
    // The range is 200..900, starting at 500. hp_bigChange mirrors the position into hp_big_num.
    hp_big = MakeSlider(this, "hp_big", 200, 900, 500);
    hp_big_num = MakeNumber(this, "hp_big_num", 500, 0);
    grid->addWidget(adapt_caption, r, 0);
    grid->addWidget(hp_big, r, 1);
    grid->addWidget(hp_big_num, r++, 2);

    secondaryFeatureCB = new QCheckBox(QStringLiteral("Segment by Secondary Feature"), this);
    secondaryFeatureCB->setObjectName(QStringLiteral("secondaryFeatureCB"));
    grid->addWidget(secondaryFeatureCB, r++, 0, 1, 3);
    secondaryFeatureDD = new QComboBox(this);
    secondaryFeatureDD->setObjectName(QStringLiteral("secondaryFeatureDD"));
    secondaryFeatureDD->addItems(kFeatures);
    secondaryFeatureDD->setCurrentIndex(0);
    grid->addWidget(secondaryFeatureDD, r, 0, 1, 2);
    // This label displays the secondary threshold through ShowSecondaryThreshold. saveClick does
    // not copy it back.
    secondaryThresholdTB = MakeNumber(this, "secondaryThresholdTB", 64, 2);
    grid->addWidget(secondaryThresholdTB, r++, 2);
    secondaryComparisonRB =
        new RadioGroup(QString(), {QStringLiteral(">"), QStringLiteral("<")}, 0, 2, this);
    secondaryComparisonRB->setObjectName(QStringLiteral("secondaryComparisonRB"));
    // The comparison group spans columns 0–1, and the logic group sits in column 2 of the same
    // row.
    grid->addWidget(secondaryComparisonRB, r, 0, 1, 2);
    secondaryLogicRB =
        new RadioGroup(QString(), {QStringLiteral("AND"), QStringLiteral("OR")}, 0, 2, this);
    secondaryLogicRB->setObjectName(QStringLiteral("secondaryLogicRB"));
    grid->addWidget(secondaryLogicRB, r++, 2);

    grid->addWidget(new QLabel(QStringLiteral("Minimum stop duration"), this), r, 0);
    // The range is 1..100, starting at 5. min_stop_durTbChange stores the position as
    // option->bout_stop_frames.
    min_stop_durTb = MakeSlider(this, "min_stop_durTb", 1, 100, 5);
    grid->addWidget(min_stop_durTb, r, 1);
    min_stop_durN = MakeNumber(this, "min_stop_durN", 5, 0);
    auto* ms1 = new QLabel(QStringLiteral("ms"), this);
    grid->addWidget(min_stop_durN, r, 2);
    grid->addWidget(ms1, r++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Bout ends when stop>"), this), r, 0);
    // The range is 10..200, starting at 71. bout_stopChange stores the position as
    // option->bout_duration_save.
    bout_stop = MakeSlider(this, "bout_stop", 10, 200, 71);
    grid->addWidget(bout_stop, r, 1);
    bout_Stop_N = MakeNumber(this, "bout_Stop_N", 71, 0);
    grid->addWidget(bout_Stop_N, r, 2);
    grid->addWidget(new QLabel(QStringLiteral("ms"), this), r++, 3);

    save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save"));
    grid->addWidget(save, r++, 0);

    // Dependent controls follow their (unchecked) check boxes.
    for (QWidget* w : std::initializer_list<QWidget*>{
             smooth_caption, hp_small, hp_small_num, adapt_caption, hp_big, hp_big_num,
             secondaryLogicRB, secondaryFeatureDD, secondaryComparisonRB, secondaryThresholdTB})
        w->setVisible(false);

    // QComboBox::activated fires only on a user choice, not on setCurrentIndex. QCheckBox::toggled
    // and QSlider::valueChanged do fire on programmatic changes, so the panel setters for those
    // controls run their handlers.
    connect(segment_by, &QComboBox::activated, this, [this] { segment_byChange(segment_by); });
    connect(secondaryFeatureDD, &QComboBox::activated, this,
            [this] { secondaryFeatureDDChange(secondaryFeatureDD); });
    connect(secondaryComparisonRB, &RadioGroup::itemClicked, this,
            [this] { secondaryComparisonRBClick(secondaryComparisonRB); });
    connect(segmentation_flip, &RadioGroup::itemClicked, this,
            [this] { segmentation_flipClick(segmentation_flip); });
    connect(smoothGraphCB, &QCheckBox::toggled, this,
            [this] { smoothGraphCBClick(smoothGraphCB); });
    connect(adaptThreshCB, &QCheckBox::toggled, this,
            [this] { adaptThresholdCBClick(adaptThreshCB); });
    connect(hp_small, &QSlider::valueChanged, this, [this] { hp_smallChange(hp_small); });
    connect(hp_big, &QSlider::valueChanged, this, [this] { hp_bigChange(hp_big); });
    connect(secondaryFeatureCB, &QCheckBox::toggled, this,
            [this] { secondaryFeatureCBClick(secondaryFeatureCB); });
    connect(secondaryLogicRB, &RadioGroup::itemClicked, this,
            [this] { secondaryLogicRBClick(secondaryLogicRB); });
    connect(min_stop_durTb, &QSlider::valueChanged, this,
            [this] { min_stop_durTbChange(min_stop_durTb); });
    connect(bout_stop, &QSlider::valueChanged, this, [this] { bout_stopChange(bout_stop); });
    connect(save, &QPushButton::clicked, this, [this] { saveClick(save); });
}

// ---------------------------------------------------------------- choosing the set

int TFrame1::SoundOf(QObject* sender)
{
    // Walks up from the sender to the nearest TFrame1 and reads its name. Any other name, or no
    // frame at all, gives 0.
    for (QObject* o = sender; o; o = o->parent()) {
        if (qobject_cast<TFrame1*>(o)) {
            if (o->objectName() == QLatin1String("Frame11"))
                return 1;
            if (o->objectName() == QLatin1String("Frame12"))
                return 2;
            return 0;
        }
    }
    return 0;
}

SegmentationSet* TFrame1::SoundOrActiveSet(QObject* sender, int& sound)
{
    // sound is reset first, so callers see 0 on every path that returns no sound set.
    sound = 0;
    if (!option)
        return nullptr;
    switch (option->segmentation_context) {
        case 0:
            sound = SoundOf(sender);
            // A frame that belongs to neither sound gives nullptr. Context 0 then changes nothing,
            // since the callers' fallback branches check for context 2.
            return sound == 1 ? &option->seg_sound1 : sound == 2 ? &option->seg_sound2 : nullptr;
        case 1:
            // sound stays 0, so Explore calls nothing and the exploration window is not told.
            return &option->seg_active;
        default:
            // Context 2 and any other value give nullptr. Handlers that serve the batch window
            // test for context 2 themselves.
            return nullptr;
    }
}

namespace {

using Service = void (ExploreSegmentationServices::*)();

// Calls the exploration window's service for the sound, when there is one.
void Explore(int sound, Service one, Service two)
{
    // Member-function pointers let each handler name its own sound-1 and sound-2 service. Sound 0
    // calls neither.
    if (!explore_segmentation)
        return;
    if (sound == 1)
        (explore_segmentation->*one)();
    else if (sound == 2)
        (explore_segmentation->*two)();
}

}  // namespace

// ---------------------------------------------------------------- handlers

void TFrame1::segment_byChange(QObject* sender)
{
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        // The index is stored as it stands, with kFeatures' order giving its meaning.
        set->pri_segmented_feature = segment_by->currentIndex();
        Explore(sound, &ExploreSegmentationServices::ApplySound1PrimaryFeature,
                &ExploreSegmentationServices::ApplySound2PrimaryFeature);
    } else if (option && option->segmentation_context == 2) {
        // Only this handler, secondaryFeatureCBClick and the two slider handlers react to context
        // 2. The other set handlers change nothing there.
        option->seg_active.pri_segmented_feature = segment_by->currentIndex();
        if (batch)
            batch->DrawRawTableFeature();
    }
}

void TFrame1::secondaryFeatureDDChange(QObject* sender)
{
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->sec_segmented_feature = secondaryFeatureDD->currentIndex();
        Explore(sound, &ExploreSegmentationServices::ApplySound1SecondaryFeature,
                &ExploreSegmentationServices::ApplySound2SecondaryFeature);
    }
}

void TFrame1::secondaryComparisonRBClick(QObject* sender)
{
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        // Unlike pri_lt, sec_lt stores the radio index itself.
        set->sec_lt = secondaryComparisonRB->itemIndex();
        Explore(sound, &ExploreSegmentationServices::ApplySound1SecondaryComparison,
                &ExploreSegmentationServices::ApplySound2SecondaryComparison);
    }
}

void TFrame1::segmentation_flipClick(QObject* sender)
{
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        // Index 1 ("<") sets pri_lt, and index 0 clears it.
        set->pri_lt = segmentation_flip->itemIndex() != 0;
        Explore(sound, &ExploreSegmentationServices::ApplySound1PrimaryFlip,
                &ExploreSegmentationServices::ApplySound2PrimaryFlip);
    }
}

void TFrame1::smoothGraphCBClick(QObject* sender)
{
    // Visibility is updated before the set lookup, so it follows the box in every context,
    // including when option is null.
    const bool on = smoothGraphCB->isChecked();
    hp_small->setVisible(on);
    hp_small_num->setVisible(on);
    smooth_caption->setVisible(on);
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->smooth_feature = on;
        Explore(sound, &ExploreSegmentationServices::ApplySound1Smoothing,
                &ExploreSegmentationServices::ApplySound2Smoothing);
    }
}

void TFrame1::adaptThresholdCBClick(QObject* sender)
{
    const bool on = adaptThreshCB->isChecked();
    hp_big->setVisible(on);
    hp_big_num->setVisible(on);
    adapt_caption->setVisible(on);
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->adapt_thresh = on;
        Explore(sound, &ExploreSegmentationServices::ApplySound1AdaptThreshold,
                &ExploreSegmentationServices::ApplySound2AdaptThreshold);
    }
}

void TFrame1::hp_smallChange(QObject* sender)
{
    // The position reaches option->HP_small in every context. The set instead receives the value
    // that HpSmallFromPosition derives from it.
    const int pos = hp_small->value();
    if (option)
        option->HP_small.setPosition(pos);
    hp_small_num->setValue(pos);
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->hp_small = SegmentationSet::HpSmallFromPosition(pos);
        // One ApplyHpSmall serves both sounds. It runs only when a sound was found, so context 1
        // updates seg_active without any reapply.
        if (explore_segmentation && sound != 0)
            explore_segmentation->ApplyHpSmall();
    } else if (option && option->segmentation_context == 2 && batch) {
        // In context 2 the set is not written here; the batch window is only told through
        // IgnoreFrameSmoothing.
        batch->IgnoreFrameSmoothing();
    }
}

void TFrame1::hp_bigChange(QObject* sender)
{
    // This mirrors hp_smallChange for the adaptive threshold, storing the position in
    // option->HP_big and HpBigFromPosition's value in the set.
    const int pos = hp_big->value();
    if (option)
        option->HP_big.setPosition(pos);
    hp_big_num->setValue(pos);
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->hp_big = SegmentationSet::HpBigFromPosition(pos);
        if (explore_segmentation && sound != 0)
            explore_segmentation->ApplyHpBig();
    } else if (option && option->segmentation_context == 2 && batch) {
        batch->IgnoreFrameSmoothing();
    }
}

void TFrame1::secondaryFeatureCBClick(QObject* sender)
{
    const bool on = secondaryFeatureCB->isChecked();
    secondaryLogicRB->setVisible(on);
    secondaryFeatureDD->setVisible(on);
    secondaryComparisonRB->setVisible(on);
    secondaryThresholdTB->setVisible(on);
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->sec_segmentation = on;
        Explore(sound, &ExploreSegmentationServices::ApplySound1SecondarySegmentation,
                &ExploreSegmentationServices::ApplySound2SecondarySegmentation);
    } else if (option && option->segmentation_context == 2) {
        // In context 2 the box's state goes into seg_active before ApplyFrameSecondary, so the
        // batch window reads the new state.
        option->seg_active.sec_segmentation = on;
        if (batch)
            batch->ApplyFrameSecondary();
    }
}

void TFrame1::secondaryLogicRBClick(QObject* sender)
{
    int sound = 0;
    if (SegmentationSet* set = SoundOrActiveSet(sender, sound)) {
        set->sec_logic = secondaryLogicRB->itemIndex();
        Explore(sound, &ExploreSegmentationServices::ApplySound1SecondaryLogic,
                &ExploreSegmentationServices::ApplySound2SecondaryLogic);
    }
}

void TFrame1::min_stop_durTbChange(QObject* sender)
{
    const int pos = min_stop_durTb->value();
    // The position is stored as a float in bout_stop_frames whenever option exists, whatever the
    // context. saveClick stores the same pairing.
    if (option)
        option->bout_stop_frames = static_cast<float>(pos);
    min_stop_durN->setValue(pos);
    // Only context 0 asks the exploration window to recheck, using the sound of the sender's
    // frame. Other contexts only store the value.
    if (option && option->segmentation_context == 0)
        Explore(SoundOf(sender), &ExploreSegmentationServices::CheckSound1MinStop,
                &ExploreSegmentationServices::CheckSound2MinStop);
}

void TFrame1::bout_stopChange(QObject* sender)
{
    const int pos = bout_stop->value();
    // The bout-stop position goes to bout_duration_save, the same field saveClick writes from this
    // slider.
    if (option)
        option->bout_duration_save = static_cast<float>(pos);
    bout_Stop_N->setValue(pos);
    if (option && option->segmentation_context == 0)
        Explore(SoundOf(sender), &ExploreSegmentationServices::CheckSound1BoutStop,
                &ExploreSegmentationServices::CheckSound2BoutStop);
}

// Copies every control into seg_active, never into the sound sets, in any context. Only context 1
// (live window) and context 2 (batch window) then ask for a save.
void TFrame1::saveClick(QObject*)
{
    if (!option)
        return;
    SegmentationSet& a = option->seg_active;
    a.pri_segmented_feature = segment_by->currentIndex();
    a.sec_segmented_feature = secondaryFeatureDD->currentIndex();
    // The secondary threshold stays a slider position: the value shown here is the threshold
    // it stands for, and is not copied back.
    a.pri_lt = segmentation_flip->itemIndex() != 0;
    a.sec_lt = secondaryComparisonRB->itemIndex();
    a.smooth_feature = smoothGraphCB->isChecked();
    a.adapt_thresh = adaptThreshCB->isChecked();
    // The same conversions as the slider handlers turn the positions into the stored values.
    a.hp_small = SegmentationSet::HpSmallFromPosition(hp_small->value());
    a.hp_big = SegmentationSet::HpBigFromPosition(hp_big->value());
    a.sec_segmentation = secondaryFeatureCB->isChecked();
    a.sec_logic = secondaryLogicRB->itemIndex();
    option->bout_stop_frames = static_cast<float>(min_stop_durTb->value());
    option->bout_duration_save = static_cast<float>(bout_stop->value());
    if (option->segmentation_context == 1 && sound_live)
        sound_live->SaveChannelSegmentation();
    else if (option->segmentation_context == 2 && batch)
        batch->SaveBatchSegmentation();
}

// ---------------------------------------------------------------- SegmentationPanel

int TFrame1::PrimaryFeature() const
{
    return segment_by->currentIndex();
}
void TFrame1::SetPrimaryFeature(int item)
{
    // Only the combo box changes: activated is not emitted, so no set and no window are updated.
    segment_by->setCurrentIndex(item);
}
int TFrame1::SecondaryFeature() const
{
    return secondaryFeatureDD->currentIndex();
}
void TFrame1::SetSecondaryFeature(int item)
{
    secondaryFeatureDD->setCurrentIndex(item);
}
int TFrame1::PrimaryComparison() const
{
    return segmentation_flip->itemIndex();
}
void TFrame1::SetPrimaryComparison(int item)
{
    segmentation_flip->setItemIndex(item);
}
int TFrame1::SecondaryComparison() const
{
    return secondaryComparisonRB->itemIndex();
}
void TFrame1::SetSecondaryComparison(int item)
{
    secondaryComparisonRB->setItemIndex(item);
}
int TFrame1::SecondaryLogic() const
{
    return secondaryLogicRB->itemIndex();
}
void TFrame1::SetSecondaryLogic(int item)
{
    secondaryLogicRB->setItemIndex(item);
}
bool TFrame1::Smoothing() const
{
    return smoothGraphCB->isChecked();
}
void TFrame1::SetSmoothing(bool checked)
{
    // setChecked emits toggled only when the state changes, and only then does smoothGraphCBClick
    // update the visibility and the set.
    smoothGraphCB->setChecked(checked);
}
bool TFrame1::AdaptiveThreshold() const
{
    return adaptThreshCB->isChecked();
}
void TFrame1::SetAdaptiveThreshold(bool checked)
{
    adaptThreshCB->setChecked(checked);
}
bool TFrame1::SecondarySegmentation() const
{
    return secondaryFeatureCB->isChecked();
}
void TFrame1::SetSecondarySegmentation(bool checked)
{
    secondaryFeatureCB->setChecked(checked);
}
int TFrame1::SmoothingPosition() const
{
    return hp_small->value();
}
void TFrame1::SetSmoothingPosition(int position)
{
    // QSlider clamps the position to 0..100, and valueChanged runs hp_smallChange only when the
    // value actually changes.
    hp_small->setValue(position);
}
int TFrame1::AdaptivePosition() const
{
    return hp_big->value();
}
void TFrame1::SetAdaptivePosition(int position)
{
    hp_big->setValue(position);
}
int TFrame1::MinStopPosition() const
{
    return min_stop_durTb->value();
}
void TFrame1::SetMinStopPosition(int position)
{
    // The position is clamped to 1..100. A change runs min_stop_durTbChange, which stores it and,
    // in context 0, asks for a recheck.
    min_stop_durTb->setValue(position);
}
int TFrame1::BoutStopPosition() const
{
    return bout_stop->value();
}
void TFrame1::SetBoutStopPosition(int position)
{
    bout_stop->setValue(position);
}
void TFrame1::ShowPrimaryThreshold(double value)
{
    // This only displays the value; nothing is stored.
    NumLab3->setValue(value);
}
void TFrame1::ShowSecondaryThreshold(double value)
{
    secondaryThresholdTB->setValue(value);
}

void TFrame1::RunCheckBoxHandlers()
{
    // Each box is passed as the sender, so SoundOf finds this frame. Visibility and sets then
    // follow boxes whose setChecked caused no toggled signal.
    smoothGraphCBClick(smoothGraphCB);
    secondaryFeatureCBClick(secondaryFeatureCB);
    adaptThresholdCBClick(adaptThreshCB);
}
