// The segmentation page of the batch window: the segmentation panel on it writes the active
// segmentation set and, with this window as its owner, has the syllables of the file last
// analysed marked again; "Save" keeps the panel in settings row 1. A panel of another window
// that serves the batch reaches it through the services at the end.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "processing/batch_tables.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/radiogroup.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <cmath>

// ---------------------------------------------------------------- the panel's owner

SegmentationSet* Tbatch::PanelSet(const SegmentationPanel&, SegmentationControl control)
{
    // "Save" keeps the controls in settings row 1 only: they keep the active set up to date.
    if (!option || control == SegmentationControl::Save)
        return nullptr;
    return &option->seg_active;
}

void Tbatch::PanelChanged(const SegmentationPanel&, SegmentationControl control)
{
    switch (control) {
        // "Bout ends when stop>" is a saving criterion, which no mark shows. The minimum stop
        // duration is the gap that ends a bout, so the bouts and the summary row's longest bout
        // follow it as they follow the rest of the panel. (Before, the row kept the longest
        // bout of the settings analysed last until the next double click.)
        case SegmentationControl::BoutStop:
            break;
        case SegmentationControl::Save:
            saveClick();
            break;
        default:
            RedrawSegmentation();
            break;
    }
}

double Tbatch::PanelMsPerFrame(const SegmentationPanel&) const
{
    return feature_calc.ms_per_frame;
}

// ---------------------------------------------------------------- the sonogram page

void Tbatch::derivTBChange()
{
    RedrawSegmentation();
}

void Tbatch::entropyTbChange()
{
    RedrawSegmentation();
}

void Tbatch::stretchClick()
{
    FitImage();
}

QSize Tbatch::FitScreenSize() const
{
    const QSize room = ScrollBox2->viewport()->size();
    return {std::max(room.width(), 1), std::max(room.height(), Image1->minimumHeight())};
}

void Tbatch::FitImage()
{
    // The picture is stretched to the height of the view; "unscaled" keeps its own width (one
    // column per frame) and scrolls, "fit screen" shows it at the view's width as well.
    Image1->setScaledContents(true);
    const bool unscaled = stretch->itemIndex() == 1;
    const QSize fit = FitScreenSize();
    const QSize wanted = unscaled ? QSize() : fit;
    if (!Image1->Picture().isNull() && wanted != image_made_for
        && feature_calc.DerivImage()->SliceCount() > 0) {
        DrawDerivImage(image_threshold_lines);  // sizes the label when the picture is made
        return;
    }
    const QImage& picture = Image1->Picture();
    const int width = unscaled && !picture.isNull() ? picture.width() : fit.width();
    Image1->resize(std::max(width, 1), fit.height());
}

void Tbatch::BitBtn6Click()
{
    ui::messageBox(batchtables::RejectedFilesHelp(move_options->itemIndex()),
                   QStringLiteral("Batch"), ui::btnOk, ui::Icon::Information);
}

// ---------------------------------------------------------------- the set and the settings row

void Tbatch::ApplyBatchSegmentation()
{
    if (option)
        option->seg_active = BatchSegmentation();
}

SegmentationSet Tbatch::BatchSegmentation() const
{
    SegmentationSet a;
    const TFrame1& f = *Frame1;
    a.pri_segmented_feature = f.PrimaryFeature();
    a.deriv_thresh = static_cast<float>(derivTB->value());
    a.pri_lt = f.PrimaryComparison() != 0;
    a.smooth_feature = f.Smoothing();
    a.adapt_thresh = f.AdaptiveThreshold();
    a.sec_segmentation = f.SecondarySegmentation();
    a.sec_segmented_feature = f.SecondaryFeature();
    a.entropy_thresh = static_cast<float>(entropyTb->value());
    a.sec_lt = f.SecondaryComparison();
    a.sec_logic = f.SecondaryLogic();
    a.hp_small = SegmentationSet::HpSmallFromPosition(f.SmoothingPosition());
    a.hp_big = SegmentationSet::HpBigFromPosition(f.AdaptivePosition());
    return a;
}

void Tbatch::WriteBatchSegmentation()
{
    if (DataForm)
        DataForm->SaveSegmentationSettings(Frame1, 1);
}

void Tbatch::saveClick()
{
    WriteBatchSegmentation();
}

// ---------------------------------------------------------------- serving another window's panel

void Tbatch::IgnoreFrameSmoothing() {}

void Tbatch::ApplyFrameSecondary()
{
    RedrawSegmentation();
}

void Tbatch::SaveBatchSegmentation()
{
    WriteBatchSegmentation();
    SingleFileClick();
}

double Tbatch::BatchMsPerFrame() const
{
    return feature_calc.ms_per_frame;
}
