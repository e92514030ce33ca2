#pragma once
// The segmentation panel as the rest of the program sees it, without widgets: its controls as
// the settings rows see them (SegmentationPanel), and what the panel needs of the window that
// embeds it (SegmentationPanelOwner). The panel (TFrame1) takes its owner when it is made, so
// several windows, and several panels in one window, each serve their own segmentation.
struct SegmentationSet;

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
    // The bout end shows the bout criterion in force (frames): its slider stands at the nearest
    // position its range has (unless it stands for the criterion already), its number shows the
    // criterion; nothing is written.
    virtual void ShowBoutCriterion(float frames) = 0;
    virtual void ShowPrimaryThreshold(double value) = 0;
    virtual void ShowSecondaryThreshold(double value) = 0;
    // Runs the panel's own check-box handlers, in this order, so that the dependent controls
    // match the check boxes and the flags reach the set the panel serves.
    virtual void RunCheckBoxHandlers() = 0;
};

// The controls of a panel whose change its owner hears of, and its "Save" button.
enum class SegmentationControl {
    PrimaryFeature,         // segment_by
    PrimaryComparison,      // segmentation_flip
    Smoothing,              // smoothGraphCB
    SmoothingStrength,      // hp_small
    AdaptiveThreshold,      // adaptThreshCB
    AdaptiveStrength,       // hp_big
    SecondarySegmentation,  // secondaryFeatureCB
    SecondaryFeature,       // secondaryFeatureDD
    SecondaryComparison,    // secondaryComparisonRB
    SecondaryLogic,         // secondaryLogicRB
    MinStop,                // min_stop_durTb
    BoutStop,               // bout_stop
    Save,                   // save
};

// What a panel needs of the window that embeds it. The panel does its own part of a change
// (shows or hides the controls that depend on a check box, shows a slider's position, moves the
// Options window's mirror sliders, writes the stop sliders into the parameter block), writes
// the new value into the set its owner names, then tells its owner, which re-segments, redraws
// or does nothing.
class SegmentationPanelOwner {
public:
    virtual ~SegmentationPanelOwner() = default;

    // The set that a change of control writes into; null: the change writes no set. For Save,
    // the set that takes a copy of the whole panel (and the block the two stop positions); null:
    // Save copies nothing.
    virtual SegmentationSet* PanelSet(const SegmentationPanel& panel,
                                      SegmentationControl control) = 0;
    // After a change of control (the stop sliders and Save included) has been written.
    virtual void PanelChanged(const SegmentationPanel& panel, SegmentationControl control) = 0;
    // The ms per frame of the engine whose segmentation the panel shows; 0 while it has none.
    virtual double PanelMsPerFrame(const SegmentationPanel& panel) const = 0;
};

// What the exploration window does when a control of one of its two panels changes.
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
    // The ms per frame of the engine of sound 1 or 2.
    virtual double SoundMsPerFrame(int sound) const = 0;
};

// The eight-channel live window's part: it writes its own controls into the current channel's
// settings row.
class LiveSegmentationServices {
public:
    virtual ~LiveSegmentationServices() = default;
    virtual void SaveChannelSegmentation() = 0;
    // A setting of the panel that takes effect at once: `key` of the panel channel's row takes
    // `value`, and the channels' settings are read again.
    virtual void ChannelSettingChanged(SegmentationControl control, const char* key,
                                       int value) = 0;
    // The ms per frame of the engine of the channel the panel edits.
    virtual double ChannelMsPerFrame() const = 0;
};

// The batch window's part, for a panel of another window that serves the batch.
class BatchSegmentationServices {
public:
    virtual ~BatchSegmentationServices() = default;
    virtual void DrawRawTableFeature() = 0;
    virtual void IgnoreFrameSmoothing() = 0;
    virtual void ApplyFrameSecondary() = 0;
    virtual void SaveBatchSegmentation() = 0;
    // The ms per frame of the batch window's engine.
    virtual double BatchMsPerFrame() const = 0;
};

// An owner that passes a panel's changes on to one window's services.
template <class Services>
class ServicesPanelOwner : public SegmentationPanelOwner {
public:
    explicit ServicesPanelOwner(Services& window) : window_(window) {}

protected:
    Services& window_;
};

// The owner of a panel that edits the set of one sound of the exploration window (sound 1:
// seg_sound1, sound 2: seg_sound2; any other sound edits no set) and calls that sound's
// services. Save copies the panel into the active set and calls nothing more (the exploration
// window saves its panels when it closes).
class ExploreSoundPanelOwner : public ServicesPanelOwner<ExploreSegmentationServices> {
public:
    ExploreSoundPanelOwner(ExploreSegmentationServices& window, int sound)
        : ServicesPanelOwner(window), sound_(sound)
    {
    }
    SegmentationSet* PanelSet(const SegmentationPanel& panel, SegmentationControl control) override;
    void PanelChanged(const SegmentationPanel& panel, SegmentationControl control) override;
    double PanelMsPerFrame(const SegmentationPanel& panel) const override;

private:
    int sound_;
};

// The owner of the live window's panel: every control writes the active set; the primary
// feature, the two check boxes of smoothing and adaptive threshold with their sliders and the
// secondary switch are written into the channel's row at once, and the rest at Save, which also
// copies the panel into the active set.
class LiveChannelPanelOwner : public ServicesPanelOwner<LiveSegmentationServices> {
public:
    using ServicesPanelOwner::ServicesPanelOwner;
    SegmentationSet* PanelSet(const SegmentationPanel& panel, SegmentationControl control) override;
    void PanelChanged(const SegmentationPanel& panel, SegmentationControl control) override;
    double PanelMsPerFrame(const SegmentationPanel& panel) const override;
};

// The owner of a panel that serves the batch window from another window: the primary feature
// and the secondary switch write the active set (the batch then plots a raw table's feature or
// re-marks its file), the smoothing sliders write nothing, Save copies the panel into the active
// set and has the batch save row 1.
class BatchServicesPanelOwner : public ServicesPanelOwner<BatchSegmentationServices> {
public:
    using ServicesPanelOwner::ServicesPanelOwner;
    SegmentationSet* PanelSet(const SegmentationPanel& panel, SegmentationControl control) override;
    void PanelChanged(const SegmentationPanel& panel, SegmentationControl control) override;
    double PanelMsPerFrame(const SegmentationPanel& panel) const override;
};
