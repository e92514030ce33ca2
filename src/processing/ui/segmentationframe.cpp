#include "processing/ui/segmentationframe.h"

#include "processing/option.h"
#include "engine/segmentationset.h"
#include "platform/numfmt.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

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

// Frames a step of the Options window's "Longest bout above" (`BoutMinDurTB`), as its handler
// counts them.
constexpr double kCriterionFramesPerStep = 1.4;

float CriterionOf(int position)
{
    return static_cast<float>(position * kCriterionFramesPerStep);
}

// A group of choices that takes no more height than its buttons need.
void Compact(RadioGroup* group)
{
    group->layout()->setContentsMargins(4, 0, 4, 0);
    group->layout()->setSpacing(2);
}

}  // namespace

TFrame1::TFrame1(SegmentationPanelOwner& owner, QWidget* parent) : QFrame(parent), owner_(owner)
{
    setObjectName(QStringLiteral("Frame1"));
    setFrameShape(QFrame::StyledPanel);
    // The panel stands in narrow places (a tab of the exploration window's settings column):
    // the sliders and their values share a grid, each caption over its slider; the groups of
    // choices stand in rows of their own beside the list they qualify, so that they widen no
    // column of the sliders.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    int r = 0;
    const QStringList comparisons = {QStringLiteral(">"), QStringLiteral("<")};
    // A row of its own, across the grid.
    auto row = [grid, &r](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        for (QWidget* w : widgets) {
            if (w)
                line->addWidget(w);
            else
                line->addStretch(1);
        }
        grid->addLayout(line, r++, 0, 1, 3);
    };
    // A slider with its caption over it and its value (and unit) after it, as the sliders of
    // the analysis settings stand.
    auto sliderRow = [this, grid, &r](QLabel* caption, QSlider* slider, NumLabel* value,
                                      const QString& unit) {
        slider->setMinimumWidth(kUsableSliderWidth);
        grid->addWidget(caption, r++, 0, 1, 3);
        grid->addWidget(slider, r, 0);
        grid->addWidget(value, r, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, this), r, 2);
        ++r;
    };

    grid->addWidget(new QLabel(QStringLiteral("Segment by Primary Feature"), this), r++, 0, 1, 3);
    segment_by = ui::Choice(this, "segment_by", kFeatures);
    NumLab3 = ui::Number(this, "NumLab3", 64, 2);
    segmentation_flip = ui::Radio(this, "segmentation_flip", QString(), comparisons, 0, 2);
    Compact(segmentation_flip);
    row({segment_by, segmentation_flip, nullptr, NumLab3});

    smoothGraphCB = ui::Check(this, "smoothGraphCB", QStringLiteral("Smooth feature"));
    grid->addWidget(smoothGraphCB, r++, 0, 1, 3);
    smooth_caption = ui::Label(this, "smooth_caption", QStringLiteral("Smooth feature"));
    hp_small = ui::Slider(this, "hp_small", 0, 100, 50);
    hp_small_num = ui::Number(this, "hp_small_num", 50);
    sliderRow(smooth_caption, hp_small, hp_small_num, QString());

    adaptThreshCB = ui::Check(this, "adaptThreshCB", QStringLiteral("Adapt Threshold"));
    grid->addWidget(adaptThreshCB, r++, 0, 1, 3);
    adapt_caption = ui::Label(this, "adapt_caption", QStringLiteral("Adaptive threshold"));
    hp_big = ui::Slider(this, "hp_big", 200, 900, 500);
    hp_big_num = ui::Number(this, "hp_big_num", 500);
    sliderRow(adapt_caption, hp_big, hp_big_num, QString());

    secondaryFeatureCB =
        ui::Check(this, "secondaryFeatureCB", QStringLiteral("Segment by Secondary Feature"));
    grid->addWidget(secondaryFeatureCB, r++, 0, 1, 3);
    secondaryFeatureDD = ui::Choice(this, "secondaryFeatureDD", kFeatures);
    secondaryThresholdTB = ui::Number(this, "secondaryThresholdTB", 64, 2);
    secondaryComparisonRB = ui::Radio(this, "secondaryComparisonRB", QString(), comparisons, 0, 2);
    Compact(secondaryComparisonRB);
    row({secondaryFeatureDD, secondaryComparisonRB, nullptr, secondaryThresholdTB});
    secondaryLogicRB = ui::Radio(this, "secondaryLogicRB", QString(),
                                 {QStringLiteral("AND"), QStringLiteral("OR")}, 0, 2);
    Compact(secondaryLogicRB);
    row({secondaryLogicRB, nullptr});

    // The stop sliders count frames; their tooltips tell the time at the owner's frame spacing.
    // The minimum stop is the bout gap of the Options window's `bout_stop`: it has that slider's
    // range and stands where it stands (before, it reached down to 1 frame, below the Options
    // slider's 10, and a gap the Options window could not show stayed in force).
    const OptTrackBar* gap = option ? &option->bout_stop : nullptr;
    const int gap_at = gap ? gap->position() : 71;
    min_stop_durTb =
        ui::Slider(this, "min_stop_durTb", gap ? gap->min() : 10, gap ? gap->max() : 200, gap_at);
    min_stop_durN = ui::Number(this, "min_stop_durN", gap_at);
    sliderRow(new QLabel(QStringLiteral("Minimum stop duration"), this), min_stop_durTb,
              min_stop_durN, QStringLiteral("ms"));
    // The bout end shows the bout criterion, the Options window's "Longest bout above", which
    // counts 1.4 frames a step and reaches 4200 frames: the slider stands at the nearest frame
    // its range has, the number shows the criterion in force (420 frames by default, the slider
    // at its end).
    const float criterion = option ? option->bout_duration_save : 71.0f;
    bout_stop = ui::Slider(this, "bout_stop", 10, 200,
                           std::clamp(static_cast<int>(std::lround(criterion)), 10, 200));
    bout_Stop_N = ui::Number(this, "bout_Stop_N", criterion, 1);
    sliderRow(new QLabel(QStringLiteral("Bout ends when stop>"), this), bout_stop, bout_Stop_N,
              QStringLiteral("ms"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{min_stop_durTb, min_stop_durN, bout_stop, bout_Stop_N})
        w->installEventFilter(this);

    save = ui::Button(this, "save", QStringLiteral("Save"));
    grid->addWidget(save, r++, 0, Qt::AlignLeft);
    // Room left over stays below the controls.
    grid->setRowStretch(r, 1);

    // Dependent controls follow their (unchecked) check boxes.
    for (QWidget* w : std::initializer_list<QWidget*>{
             smooth_caption, hp_small, hp_small_num, adapt_caption, hp_big, hp_big_num,
             secondaryLogicRB, secondaryFeatureDD, secondaryComparisonRB, secondaryThresholdTB})
        w->setVisible(false);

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
    if (option) {
        connect(option, &Toption::controlsChanged, this, &TFrame1::FollowOptionsGap);
        connect(option, &Toption::controlsChanged, this, &TFrame1::FollowOptionsCriterion);
    }
}

void TFrame1::FollowOptionsGap()
{
    // One range: the panel's slider can stand wherever the Options slider does.
    if (option)
        min_stop_durTb->setValue(option->bout_stop.position());
}

void TFrame1::FollowOptionsCriterion()
{
    if (option)
        ShowBoutCriterion(option->bout_duration_save);
}

int TFrame1::CriterionPosition() const
{
    const int at = bout_stop->value();
    const int nearest = static_cast<int>(std::lround(at / kCriterionFramesPerStep));
    if (!option)
        return nearest;
    const int in_force = option->BoutMinDurTB.position();
    if ((at == bout_stop->maximum() && in_force > nearest)
        || (at == bout_stop->minimum() && in_force < nearest))
        return in_force;
    return nearest;
}

bool TFrame1::ShowsCriterion(float frames) const
{
    return CriterionOf(CriterionPosition()) == frames;
}

// ---------------------------------------------------------------- the owner

bool TFrame1::Sends(QObject* sender) const
{
    auto* widget = qobject_cast<QWidget*>(sender);
    return widget && (widget == this || isAncestorOf(widget));
}

template <class Write>
void TFrame1::Changed(QObject* sender, SegmentationControl control, Write write)
{
    if (!Sends(sender))
        return;
    if (SegmentationSet* set = owner_.PanelSet(*this, control))
        write(*set);
    owner_.PanelChanged(*this, control);
}

QString TFrame1::StopDurationText(double frames) const
{
    const QString count =
        QStringLiteral("%1 frames").arg(platform::formatDecimals(frames, bout_Stop_N->decimals()));
    const double ms = owner_.PanelMsPerFrame(*this);
    if (!(ms > 0))
        return count;
    return count + QStringLiteral(" = %1 ms").arg(QString::number(frames * ms, 'f', 2));
}

bool TFrame1::eventFilter(QObject* watched, QEvent* event)
{
    // The duration is worked out when it is asked for, so it follows the owner's engine.
    if (event->type() == QEvent::ToolTip) {
        const bool min_stop = watched == min_stop_durTb || watched == min_stop_durN;
        if (min_stop || watched == bout_stop || watched == bout_Stop_N)
            static_cast<QWidget*>(watched)->setToolTip(
                StopDurationText(min_stop ? min_stop_durTb->value() : bout_Stop_N->value()));
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- handlers

void TFrame1::segment_byChange(QObject* sender)
{
    Changed(sender, SegmentationControl::PrimaryFeature,
            [this](SegmentationSet& s) { s.pri_segmented_feature = segment_by->currentIndex(); });
}

void TFrame1::secondaryFeatureDDChange(QObject* sender)
{
    Changed(sender, SegmentationControl::SecondaryFeature, [this](SegmentationSet& s) {
        s.sec_segmented_feature = secondaryFeatureDD->currentIndex();
    });
}

void TFrame1::secondaryComparisonRBClick(QObject* sender)
{
    Changed(sender, SegmentationControl::SecondaryComparison,
            [this](SegmentationSet& s) { s.sec_lt = secondaryComparisonRB->itemIndex(); });
}

void TFrame1::segmentation_flipClick(QObject* sender)
{
    Changed(sender, SegmentationControl::PrimaryComparison,
            [this](SegmentationSet& s) { s.pri_lt = segmentation_flip->itemIndex() != 0; });
}

void TFrame1::smoothGraphCBClick(QObject* sender)
{
    Switched(sender, smoothGraphCB, {hp_small, hp_small_num, smooth_caption},
             SegmentationControl::Smoothing, &SegmentationSet::smooth_feature);
}

void TFrame1::adaptThresholdCBClick(QObject* sender)
{
    Switched(sender, adaptThreshCB, {hp_big, hp_big_num, adapt_caption},
             SegmentationControl::AdaptiveThreshold, &SegmentationSet::adapt_thresh);
}

void TFrame1::secondaryFeatureCBClick(QObject* sender)
{
    Switched(sender, secondaryFeatureCB,
             {secondaryLogicRB, secondaryFeatureDD, secondaryComparisonRB, secondaryThresholdTB},
             SegmentationControl::SecondarySegmentation, &SegmentationSet::sec_segmentation);
}

void TFrame1::hp_smallChange(QObject* sender)
{
    StrengthChanged(sender, hp_small, &Toption::HP_small, hp_small_num,
                    SegmentationControl::SmoothingStrength, &SegmentationSet::hp_small,
                    &SegmentationSet::HpSmallFromPosition);
}

void TFrame1::hp_bigChange(QObject* sender)
{
    StrengthChanged(sender, hp_big, &Toption::HP_big, hp_big_num,
                    SegmentationControl::AdaptiveStrength, &SegmentationSet::hp_big,
                    &SegmentationSet::HpBigFromPosition);
}

void TFrame1::secondaryLogicRBClick(QObject* sender)
{
    Changed(sender, SegmentationControl::SecondaryLogic,
            [this](SegmentationSet& s) { s.sec_logic = secondaryLogicRB->itemIndex(); });
}

void TFrame1::min_stop_durTbChange(QObject* sender)
{
    // The Options window's slider takes the position, and its handler the block's gap.
    const int pos = min_stop_durTb->value();
    if (option)
        option->bout_stop.setPosition(pos);
    StopShown(sender, min_stop_durN, pos, SegmentationControl::MinStop);
}

void TFrame1::bout_stopChange(QObject* sender)
{
    // The Options window's "Longest bout above" takes the nearest position, and its handler the
    // criterion (that position x 1.4), which the number shows; the slider stays where it was
    // put, within a step of it. A move that follows the criterion writes nothing back. Before,
    // this slider wrote the criterion itself, in whole frames, which no Options position shows.
    if (option && !following_criterion_) {
        const QScopedValueRollback<bool> moving(moving_criterion_, true);
        option->BoutMinDurTB.setPosition(CriterionPosition());
    }
    StopShown(sender, bout_Stop_N, option ? option->bout_duration_save : bout_stop->value(),
              SegmentationControl::BoutStop);
}

void TFrame1::Switched(QObject* sender, QCheckBox* box, std::initializer_list<QWidget*> dependents,
                       SegmentationControl control, bool SegmentationSet::*flag)
{
    const bool on = box->isChecked();
    for (QWidget* w : dependents)
        w->setVisible(on);
    Changed(sender, control, [on, flag](SegmentationSet& s) { s.*flag = on; });
}

void TFrame1::StrengthChanged(QObject* sender, QSlider* slider, OptTrackBar Toption::*mirror,
                              NumLabel* label, SegmentationControl control,
                              double SegmentationSet::*lambda, double (*fromPosition)(int))
{
    // The Options window's slider follows, whoever calls.
    const int pos = slider->value();
    if (option)
        (option->*mirror).setPosition(pos);
    label->setValue(pos);
    Changed(sender, control,
            [pos, lambda, fromPosition](SegmentationSet& s) { s.*lambda = fromPosition(pos); });
}

void TFrame1::StopShown(QObject* sender, NumLabel* label, double value,
                        SegmentationControl control)
{
    label->setValue(value);
    if (Sends(sender))
        owner_.PanelChanged(*this, control);
}

void TFrame1::saveClick(QObject*)
{
    if (SegmentationSet* set = owner_.PanelSet(*this, SegmentationControl::Save)) {
        SegmentationSet& a = *set;
        a.pri_segmented_feature = segment_by->currentIndex();
        a.sec_segmented_feature = secondaryFeatureDD->currentIndex();
        // The secondary threshold stays a slider position: the value shown here is the
        // threshold it stands for, and is not copied back.
        a.pri_lt = segmentation_flip->itemIndex() != 0;
        a.sec_lt = secondaryComparisonRB->itemIndex();
        a.smooth_feature = smoothGraphCB->isChecked();
        a.adapt_thresh = adaptThreshCB->isChecked();
        a.hp_small = SegmentationSet::HpSmallFromPosition(hp_small->value());
        a.hp_big = SegmentationSet::HpBigFromPosition(hp_big->value());
        a.sec_segmentation = secondaryFeatureCB->isChecked();
        a.sec_logic = secondaryLogicRB->itemIndex();
        if (option) {
            // The gap and the bout criterion through the Options window's sliders, whose
            // handlers set them: the criterion the bout end stands for, so a slider at its end
            // keeps a longer criterion it shows.
            option->bout_stop.setPosition(min_stop_durTb->value());
            option->BoutMinDurTB.setPositionAndNotify(CriterionPosition());
        }
    }
    owner_.PanelChanged(*this, SegmentationControl::Save);
}

// ---------------------------------------------------------------- SegmentationPanel

int TFrame1::PrimaryFeature() const
{
    return segment_by->currentIndex();
}
void TFrame1::SetPrimaryFeature(int item)
{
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
    min_stop_durTb->setValue(position);
}
int TFrame1::BoutStopPosition() const
{
    return bout_stop->value();
}
void TFrame1::ShowBoutCriterion(float frames)
{
    // The slider the user moves stays where it was put; another that stands for the criterion
    // already (within a step) stays too.
    if (!moving_criterion_ && !ShowsCriterion(frames)) {
        const QScopedValueRollback<bool> following(following_criterion_, true);
        bout_stop->setValue(std::clamp(static_cast<int>(std::lround(frames)), bout_stop->minimum(),
                                       bout_stop->maximum()));
    }
    bout_Stop_N->setValue(frames);
}
void TFrame1::ShowPrimaryThreshold(double value)
{
    NumLab3->setValue(value);
}
void TFrame1::ShowSecondaryThreshold(double value)
{
    secondaryThresholdTB->setValue(value);
}

void TFrame1::RunCheckBoxHandlers()
{
    smoothGraphCBClick(smoothGraphCB);
    secondaryFeatureCBClick(secondaryFeatureCB);
    adaptThresholdCBClick(adaptThreshCB);
}
