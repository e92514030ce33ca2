// The owners of segmentation panels in the exploration and live windows, and of a panel that
// serves the batch window from another window.
#include "processing/option.h"
#include "processing/segmentationpanel.h"

#include <functional>
#include <iterator>

using Control = SegmentationControl;

// ---------------------------------------------------------------- exploration window

SegmentationSet* ExploreSoundPanelOwner::PanelSet(const SegmentationPanel&,
                                                  SegmentationControl control)
{
    // Without a parameter block there is no set, so neither a change nor Save writes anything.
    if (!option)
        return nullptr;
    // Save always names the active set, whatever sound_ holds, so even a panel with no sound of
    // its own copies itself there.
    if (control == Control::Save)
        return &option->seg_active;
    // For any other control, sound 1 edits seg_sound1 and sound 2 edits seg_sound2; any other
    // sound gets null, so the change writes no set.
    return sound_ == 1 ? &option->seg_sound1 : sound_ == 2 ? &option->seg_sound2 : nullptr;
}

void ExploreSoundPanelOwner::PanelChanged(const SegmentationPanel&, SegmentationControl control)
{
    using W = ExploreSegmentationServices;
    using Service = void (W::*)();
    // The services of sound 1 and sound 2, in the order of SegmentationControl. The smoothing
    // sliders have one routine for both sounds: it re-segments the sound whose page shows.
    static const Service services[][2] = {
        {&W::ApplySound1PrimaryFeature, &W::ApplySound2PrimaryFeature},
        {&W::ApplySound1PrimaryFlip, &W::ApplySound2PrimaryFlip},
        {&W::ApplySound1Smoothing, &W::ApplySound2Smoothing},
        {&W::ApplyHpSmall, &W::ApplyHpSmall},
        {&W::ApplySound1AdaptThreshold, &W::ApplySound2AdaptThreshold},
        {&W::ApplyHpBig, &W::ApplyHpBig},
        {&W::ApplySound1SecondarySegmentation, &W::ApplySound2SecondarySegmentation},
        {&W::ApplySound1SecondaryFeature, &W::ApplySound2SecondaryFeature},
        {&W::ApplySound1SecondaryComparison, &W::ApplySound2SecondaryComparison},
        {&W::ApplySound1SecondaryLogic, &W::ApplySound2SecondaryLogic},
        {&W::CheckSound1MinStop, &W::CheckSound2MinStop},
        {&W::CheckSound1BoutStop, &W::CheckSound2BoutStop},
        {nullptr, nullptr},  // Save
    };
    // Rows are indexed by the control's enum value, so the table must have one row per control up
    // to Save; adding a control without a row fails to compile.
    static_assert(std::size(services) == static_cast<size_t>(Control::Save) + 1);
    // Column sound_ - 1 would fall outside the two columns for any other sound, so such a panel
    // calls no service.
    if (sound_ != 1 && sound_ != 2)
        return;
    // Example: Smoothing (value 2) on sound 2 picks row 2, column 1, ApplySound2Smoothing. The
    // Save row is null, so Save calls nothing.
    if (const Service service = services[static_cast<int>(control)][sound_ - 1])
        std::invoke(service, window_);
}

double ExploreSoundPanelOwner::PanelMsPerFrame(const SegmentationPanel&) const
{
    // 0 means no engine, which is what this method reports for a panel without a valid sound.
    return sound_ == 1 || sound_ == 2 ? window_.SoundMsPerFrame(sound_) : 0.0;
}

// ---------------------------------------------------------------- live window

SegmentationSet* LiveChannelPanelOwner::PanelSet(const SegmentationPanel&, SegmentationControl)
{
    // Every control, Save included, writes the active set; null comes only when there is no
    // parameter block.
    return option ? &option->seg_active : nullptr;
}

void LiveChannelPanelOwner::PanelChanged(const SegmentationPanel& panel,
                                         SegmentationControl control)
{
    // Only these six controls reach the channel's row at once; check boxes are written as 1 or 0.
    switch (control) {
        case Control::PrimaryFeature:
            window_.ChannelSettingChanged(control, "pri_segmented_feature",
                                          panel.PrimaryFeature());
            break;
        case Control::Smoothing:
            window_.ChannelSettingChanged(control, "smooth_feature", panel.Smoothing() ? 1 : 0);
            break;
        case Control::SmoothingStrength:
            // The slider position is written, not the hp_small value; the row stores positions,
            // and loading converts them with HpSmallFromPosition.
            window_.ChannelSettingChanged(control, "hp_small", panel.SmoothingPosition());
            break;
        case Control::AdaptiveThreshold:
            window_.ChannelSettingChanged(control, "adapt_thresh",
                                          panel.AdaptiveThreshold() ? 1 : 0);
            break;
        case Control::AdaptiveStrength:
            window_.ChannelSettingChanged(control, "hp_big", panel.AdaptivePosition());
            break;
        case Control::SecondarySegmentation:
            window_.ChannelSettingChanged(control, "sec_segmentation",
                                          panel.SecondarySegmentation() ? 1 : 0);
            break;
        case Control::Save:
            // By now the panel has copied itself into the active set that PanelSet named for Save.
            window_.SaveChannelSegmentation();
            break;
        default:
            // The comparisons, the secondary feature and logic and the stop sliders reach the
            // row at Save.
            break;
    }
}

double LiveChannelPanelOwner::PanelMsPerFrame(const SegmentationPanel&) const
{
    return window_.ChannelMsPerFrame();
}

// ---------------------------------------------------------------- serving the batch window

SegmentationSet* BatchServicesPanelOwner::PanelSet(const SegmentationPanel&,
                                                   SegmentationControl control)
{
    // Only these three controls write a set; every other control gets null and changes nothing
    // stored.
    const bool writes = control == Control::PrimaryFeature
                        || control == Control::SecondarySegmentation || control == Control::Save;
    // Both conditions must hold: a writing control and an existing parameter block.
    return writes && option ? &option->seg_active : nullptr;
}

void BatchServicesPanelOwner::PanelChanged(const SegmentationPanel&, SegmentationControl control)
{
    switch (control) {
        case Control::PrimaryFeature:
            window_.DrawRawTableFeature();
            break;
        case Control::SecondarySegmentation:
            window_.ApplyFrameSecondary();
            break;
        // Both strength sliders share one call, and PanelSet gives them no set to write.
        case Control::SmoothingStrength:
        case Control::AdaptiveStrength:
            window_.IgnoreFrameSmoothing();
            break;
        case Control::Save:
            // The batch saves row 1.
            window_.SaveBatchSegmentation();
            break;
        default:
            break;
    }
}

double BatchServicesPanelOwner::PanelMsPerFrame(const SegmentationPanel&) const
{
    return window_.BatchMsPerFrame();
}
