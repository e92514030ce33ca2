// Segmentation sets and the settings rows: load a row into a set, apply it to a segmentation
// panel, save a panel into a row. Row 1 serves the exploration window's sound 1 and the batch
// window, row 2 the exploration window's sound 2, rows 3 to 10 the eight live channels.
#include "processing/option.h"
#include "processing/segmentationpanel.h"
#include "store/dataform.h"
#include "platform/db.h"

namespace {

int StrictInteger(const QString& key, const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw platform::db::DbError(
            QStringLiteral("'%1' is not a valid integer value (settings key %2)").arg(text, key));
    return v;
}

SegmentationSet& SetOfRow(Toption& o, int row)
{
    if (row == 1)
        return o.seg_sound1;
    if (row == 2)
        return o.seg_sound2;
    return o.seg_active;
}

}  // namespace

void TDataForm::LoadSegmentationSettings(int row)
{
    if (!option)
        return;
    SegmentationSet& set = SetOfRow(*option, row);
    const bool sound_row = row == 1 || row == 2;
    auto read = [&](const char* key) {
        const QString k = QLatin1String(key);
        return StrictInteger(k, ReadSettingText(row, k));
    };
    // Each field takes its value as soon as it is read.
    set.pri_segmented_feature = read("pri_segmented_feature");
    if (!sound_row)
        set.deriv_thresh = static_cast<float>(read("deriv_thresh"));
    set.sec_segmented_feature = read("sec_segmented_feature");
    if (!sound_row)
        set.entropy_thresh = static_cast<float>(read("entropy_thresh"));
    set.pri_lt = read("pri_lt") != 0;
    set.sec_lt = read("sec_lt");
    set.smooth_feature = read("smooth_feature") != 0;
    set.adapt_thresh = read("adapt_thresh") != 0;
    set.sec_segmentation = read("sec_segmentation") != 0;
    set.sec_logic = read("sec_logic");
    set.hp_small = SegmentationSet::HpSmallFromPosition(read("hp_small"));
    set.hp_big = SegmentationSet::HpBigFromPosition(read("hp_big"));
}

void TDataForm::ApplySegmentationSettings(SegmentationPanel* panel, int row)
{
    if (row < 0 || row > 11 || !panel || !option)
        return;
    LoadSegmentationSettings(row);
    const SegmentationSet set = SetOfRow(*option, row);
    panel->SetPrimaryFeature(set.pri_segmented_feature);
    panel->SetSecondaryFeature(set.sec_segmented_feature);
    panel->SetPrimaryComparison(set.pri_lt ? 1 : 0);
    panel->SetSecondaryComparison(set.sec_lt);
    panel->SetSmoothing(set.smooth_feature);
    panel->SetAdaptiveThreshold(set.adapt_thresh);
    panel->SetSecondarySegmentation(set.sec_segmentation);
    panel->SetSecondaryLogic(set.sec_logic);
    panel->SetSmoothingPosition(SegmentationSet::HpSmallPosition(set.hp_small));
    panel->SetAdaptivePosition(SegmentationSet::HpBigPosition(set.hp_big));
    if (row != 1 && row != 2) {
        const int range = static_cast<int>(option->frequency_range_hz);
        panel->ShowPrimaryThreshold(Toption::SliderToThreshold(
            static_cast<unsigned>(set.pri_segmented_feature), set.deriv_thresh, range));
        panel->ShowSecondaryThreshold(Toption::SliderToThreshold(
            static_cast<unsigned>(set.sec_segmented_feature), set.entropy_thresh, range));
    }
    option->MovePanelStops(*panel);
    panel->RunCheckBoxHandlers();
}

void Toption::MovePanelStops(SegmentationPanel& panel)
{
    // The gap is the Options slider's position, which the panel's slider (of the same range)
    // moves to again; before, the block's gap was put back after the Options slider had cut
    // it, so a gap below 10 frames stayed in force beside a slider showing 10.
    panel.SetMinStopPosition(bout_stop.position());
    // The bout end shows the criterion and writes nothing: its slider stops at 200 frames.
    panel.ShowBoutCriterion(bout_duration_save);
}

void TDataForm::SaveSegmentationSettings(SegmentationPanel* panel, int row)
{
    if (!panel)
        return;
    auto write = [&](const char* key, int value) {
        WriteSettingValue(row, QLatin1String(key), QString::number(value));
    };
    write("pri_segmented_feature", panel->PrimaryFeature());
    write("sec_segmented_feature", panel->SecondaryFeature());
    write("pri_lt", panel->PrimaryComparison());
    write("sec_lt", panel->SecondaryComparison());
    write("smooth_feature", panel->Smoothing() ? 1 : 0);
    write("hp_small", panel->SmoothingPosition());
    write("hp_big", panel->AdaptivePosition());
    write("adapt_thresh", panel->AdaptiveThreshold() ? 1 : 0);
    write("sec_segmentation", panel->SecondarySegmentation() ? 1 : 0);
    write("sec_logic", panel->SecondaryLogic());
    write("syllable_duration_reject", panel->MinStopPosition());
    write("bout_duration_reject", panel->BoutStopPosition());
}
