#pragma once
// TFrame1, the segmentation settings panel: edits one segmentation set (primary feature and its
// comparison, smoothing, adaptive threshold, secondary feature with its comparison and logic,
// minimum stop and bout end). The exploration window places two, Frame11 for sound 1 and
// Frame12 for sound 2. The handlers serve the exploration, live and batch windows alike and
// choose the set they write by option->segmentation_context and, in the exploration window, by
// the panel that sent the event.
#include "engine/segmentationpanel.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class NumLabel;
class RadioGroup;
struct SegmentationSet;

class TFrame1 : public QFrame, public SegmentationPanel {
    Q_OBJECT
public:
    explicit TFrame1(QWidget* parent = nullptr);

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

    // Handlers; sender is the control that changed (or whoever calls them).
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

    // Which exploration sound a sender belongs to: 1 inside Frame11, 2 inside Frame12, else 0.
    static int SoundOf(QObject* sender);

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
    void SetBoutStopPosition(int position) override;
    void ShowPrimaryThreshold(double value) override;
    void ShowSecondaryThreshold(double value) override;
    void RunCheckBoxHandlers() override;

private:
    // The set of the exploration sound the sender belongs to (context 0), or the active set
    // (context 1); null when nothing is to be written.
    static SegmentationSet* SoundOrActiveSet(QObject* sender, int& sound);
};
