#pragma once
// The controls of a segmentation panel as the settings rows see them, and the services of the
// windows that the segmentation panel reaches. No widgets here: the panel (TFrame1) and the
// windows that carry their own copies of its controls implement these interfaces.

// One panel's controls. Setting a control from code behaves as the control does: a radio group,
// a check box or a slider runs its handler when its value changes; a drop-down list does not.
class SegmentationPanel {
public:
    virtual ~SegmentationPanel() = default;

    virtual int PrimaryFeature() const = 0;  // item of the primary feature list
    virtual void SetPrimaryFeature(int item) = 0;
    virtual int SecondaryFeature() const = 0;
    virtual void SetSecondaryFeature(int item) = 0;
    virtual int PrimaryComparison() const = 0;  // 0 ">", 1 "<"
    virtual void SetPrimaryComparison(int item) = 0;
    virtual int SecondaryComparison() const = 0;
    virtual void SetSecondaryComparison(int item) = 0;
    virtual int SecondaryLogic() const = 0;  // 0 AND, 1 OR
    virtual void SetSecondaryLogic(int item) = 0;
    virtual bool Smoothing() const = 0;
    virtual void SetSmoothing(bool checked) = 0;
    virtual bool AdaptiveThreshold() const = 0;
    virtual void SetAdaptiveThreshold(bool checked) = 0;
    virtual bool SecondarySegmentation() const = 0;
    virtual void SetSecondarySegmentation(bool checked) = 0;
    virtual int SmoothingPosition() const = 0;  // hp_small slider
    virtual void SetSmoothingPosition(int position) = 0;
    virtual int AdaptivePosition() const = 0;  // hp_big slider
    virtual void SetAdaptivePosition(int position) = 0;
    virtual int MinStopPosition() const = 0;
    virtual void SetMinStopPosition(int position) = 0;
    virtual int BoutStopPosition() const = 0;
    virtual void SetBoutStopPosition(int position) = 0;
    virtual void ShowPrimaryThreshold(double value) = 0;
    virtual void ShowSecondaryThreshold(double value) = 0;
    // Runs the panel's own check-box handlers, in this order, so that the dependent controls
    // match the check boxes and the flags reach the set the panel serves.
    virtual void RunCheckBoxHandlers() = 0;
};

// What the exploration window does when a control of one of its two panels changes. The
// exploration window sets explore_segmentation to itself while it exists.
class ExploreSegmentationServices {
public:
    virtual ~ExploreSegmentationServices() = default;
    virtual void ApplySound1PrimaryFeature() = 0;
    virtual void ApplySound2PrimaryFeature() = 0;
    virtual void ApplySound1SecondaryFeature() = 0;
    virtual void ApplySound2SecondaryFeature() = 0;
    virtual void ApplySound1SecondaryComparison() = 0;
    virtual void ApplySound2SecondaryComparison() = 0;
    virtual void ApplySound1PrimaryFlip() = 0;
    virtual void ApplySound2PrimaryFlip() = 0;
    virtual void ApplySound1Smoothing() = 0;
    virtual void ApplySound2Smoothing() = 0;
    virtual void ApplySound1AdaptThreshold() = 0;
    virtual void ApplySound2AdaptThreshold() = 0;
    virtual void ApplyHpSmall() = 0;
    virtual void ApplyHpBig() = 0;
    virtual void ApplySound1SecondarySegmentation() = 0;
    virtual void ApplySound2SecondarySegmentation() = 0;
    virtual void ApplySound1SecondaryLogic() = 0;
    virtual void ApplySound2SecondaryLogic() = 0;
    virtual void CheckSound1MinStop() = 0;
    virtual void CheckSound2MinStop() = 0;
    virtual void CheckSound1BoutStop() = 0;
    virtual void CheckSound2BoutStop() = 0;
};

// The eight-channel live window's part: it writes its own controls into the current channel's
// settings row. The live window sets sound_live to itself while it exists.
class LiveSegmentationServices {
public:
    virtual ~LiveSegmentationServices() = default;
    virtual void SaveChannelSegmentation() = 0;
};

// The batch window's part. The batch window sets batch to itself while it exists.
class BatchSegmentationServices {
public:
    virtual ~BatchSegmentationServices() = default;
    virtual void DrawRawTableFeature() = 0;
    virtual void IgnoreFrameSmoothing() = 0;
    virtual void ApplyFrameSecondary() = 0;
    virtual void SaveBatchSegmentation() = 0;
};

// Null while the window does not exist.
extern ExploreSegmentationServices* explore_segmentation;
extern LiveSegmentationServices* sound_live;
extern BatchSegmentationServices* batch;
