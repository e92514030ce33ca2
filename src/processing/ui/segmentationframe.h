#pragma once
// TFrame1, the segmentation settings panel: edits one segmentation set (primary feature and its
// comparison, smoothing, adaptive threshold, secondary feature with its comparison and logic,
// minimum stop and bout end). The window that embeds it passes itself (or one of the owners of
// engine/segmentationpanel.h) as the panel's owner: the owner names the set the controls write
// and re-segments or redraws after a change. The exploration window places two, Frame11 for
// sound 1 and Frame12 for sound 2; the batch window's segmentation page holds one, and so does
// the live window.
#include "processing/segmentationpanel.h"
#include "engine/segmentationset.h"

#include <QFrame>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class NumLabel;
class OptTrackBar;
class RadioGroup;
class Toption;

class TFrame1 : public QFrame, public SegmentationPanel {
    Q_OBJECT
public:
    explicit TFrame1(SegmentationPanelOwner& owner, QWidget* parent = nullptr);

    // The narrowest the panel lets a slider be: narrower, it cannot be set to the value wanted.
    static constexpr int kUsableSliderWidth = 100;

    QComboBox* segment_by;
    RadioGroup* segmentation_flip;
    NumLabel* NumLab3;
    QCheckBox* smoothGraphCB;
    QLabel* smooth_caption;
    QSlider* hp_small;
    NumLabel* hp_small_num;
    QCheckBox* adaptThreshCB;
    QLabel* adapt_caption;
    QSlider* hp_big;
    NumLabel* hp_big_num;
    QCheckBox* secondaryFeatureCB;
    QComboBox* secondaryFeatureDD;
    RadioGroup* secondaryComparisonRB;
    RadioGroup* secondaryLogicRB;
    NumLabel* secondaryThresholdTB;
    QSlider* min_stop_durTb;
    NumLabel* min_stop_durN;
    QSlider* bout_stop;
    NumLabel* bout_Stop_N;
    QPushButton* save;

    // Handlers; sender is the control that changed (or whoever calls them). A sender outside
    // the panel (another window calling a handler) has the panel do its own part only: it
    // writes no set and its owner hears nothing.
    void segment_byChange(QObject* sender);
    void secondaryFeatureDDChange(QObject* sender);
    void secondaryComparisonRBClick(QObject* sender);
    void segmentation_flipClick(QObject* sender);
    void smoothGraphCBClick(QObject* sender);
    void adaptThresholdCBClick(QObject* sender);
    void hp_smallChange(QObject* sender);
    void hp_bigChange(QObject* sender);
    void secondaryFeatureCBClick(QObject* sender);
    void secondaryLogicRBClick(QObject* sender);
    void min_stop_durTbChange(QObject* sender);
    void bout_stopChange(QObject* sender);
    void saveClick(QObject* sender);

    // What a stop slider's frames last at the owner's ms per frame ("12 frames = 16.54 ms"),
    // shown as the tooltip of the slider and of its label (for the bout end, the criterion in
    // force its label shows); the frames alone while the owner's engine has analysed nothing.
    // The labels themselves show frames.
    QString StopDurationText(double frames) const;

    // SegmentationPanel
    int PrimaryFeature() const override;
    void SetPrimaryFeature(int item) override;
    int SecondaryFeature() const override;
    void SetSecondaryFeature(int item) override;
    int PrimaryComparison() const override;
    void SetPrimaryComparison(int item) override;
    int SecondaryComparison() const override;
    void SetSecondaryComparison(int item) override;
    int SecondaryLogic() const override;
    void SetSecondaryLogic(int item) override;
    bool Smoothing() const override;
    void SetSmoothing(bool checked) override;
    bool AdaptiveThreshold() const override;
    void SetAdaptiveThreshold(bool checked) override;
    bool SecondarySegmentation() const override;
    void SetSecondarySegmentation(bool checked) override;
    int SmoothingPosition() const override;
    void SetSmoothingPosition(int position) override;
    int AdaptivePosition() const override;
    void SetAdaptivePosition(int position) override;
    int MinStopPosition() const override;
    void SetMinStopPosition(int position) override;
    int BoutStopPosition() const override;
    void ShowBoutCriterion(float frames) override;
    void ShowPrimaryThreshold(double value) override;
    void ShowSecondaryThreshold(double value) override;
    void RunCheckBoxHandlers() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether sender is the panel or one of its controls.
    bool Sends(QObject* sender) const;
    // A change of control from sender: the owner's set takes the new value (write), then the
    // owner hears of it.
    template <class Write>
    void Changed(QObject* sender, SegmentationControl control, Write write);
    // A check box: the controls that depend on it show exactly while it is checked; flag of the
    // owner's set takes its state.
    void Switched(QObject* sender, QCheckBox* box, std::initializer_list<QWidget*> dependents,
                  SegmentationControl control, bool SegmentationSet::*flag);
    // A smoothing slider: the Options window's mirror slider and the label show its position;
    // lambda of the owner's set takes the value the position stands for.
    void StrengthChanged(QObject* sender, QSlider* slider, OptTrackBar Toption::*mirror,
                         NumLabel* label, SegmentationControl control,
                         double SegmentationSet::*lambda, double (*fromPosition)(int));
    // A stop slider moved: its label shows value and the owner hears of it.
    void StopShown(QObject* sender, NumLabel* label, double value, SegmentationControl control);
    // The minimum stop follows the Options window's `bout_stop` when that moves.
    void FollowOptionsGap();
    // The bout end follows the bout criterion (the Options window's "Longest bout above").
    void FollowOptionsCriterion();
    // The position of the Options window's `BoutMinDurTB` that the bout end's slider stands
    // for: the nearest to its frames; at an end of its range, also any position beyond that end.
    int CriterionPosition() const;
    // Whether the bout end's slider stands for the criterion frames.
    bool ShowsCriterion(float frames) const;

    SegmentationPanelOwner& owner_;
    // The bout end's slider is being moved by the user (it stays where it was put) or to follow
    // the criterion (it writes nothing back).
    bool moving_criterion_ = false;
    bool following_criterion_ = false;
};
