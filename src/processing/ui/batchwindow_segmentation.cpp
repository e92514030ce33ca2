// The segmentation page of the batch window: its controls write the active segmentation set
// and re-mark the syllables of the file last analysed; "Save" keeps them in settings row 1. The
// segmentation frame reaches the window through the services below while it serves the batch.
#include "processing/ui/batchwindow.h"

#include "engine/option.h"
#include "engine/ui/numlabel.h"
#include "engine/ui/radiogroup.h"
#include "frame/dataform.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <cmath>

// ---------------------------------------------------------------- handlers

void Tbatch::segment_byChange()
{
    if (option)
        option->seg_active.pri_segmented_feature = segment_by->currentIndex();
    RedrawSegmentation();
}

void Tbatch::segmentation_flipClick()
{
    if (option)
        option->seg_active.pri_lt = segmentation_flip->itemIndex() != 0;
    RedrawSegmentation();
}

void Tbatch::smoothGraphCBClick()
{
    const bool on = smoothGraphCB->isChecked();
    if (option)
        option->seg_active.smooth_feature = on;
    hp_small->setVisible(on);
    hp_small_num->setVisible(on);
    smooth_caption->setVisible(on);
    RedrawSegmentation();
}

void Tbatch::hp_smallChange()
{
    const int pos = hp_small->value();
    if (option) {
        option->HP_small.setPosition(pos);
        option->seg_active.hp_small = SegmentationSet::HpSmallFromPosition(pos);
    }
    hp_small_num->setValue(pos);
    RedrawSegmentation();
}

void Tbatch::adaptThreshCBClick()
{
    const bool on = adaptThreshCB->isChecked();
    if (option)
        option->seg_active.adapt_thresh = on;
    hp_big->setVisible(on);
    hp_big_num->setVisible(on);
    adapt_caption->setVisible(on);
    RedrawSegmentation();
}

void Tbatch::hp_bigChange()
{
    const int pos = hp_big->value();
    if (option) {
        option->HP_big.setPosition(pos);
        option->seg_active.hp_big = SegmentationSet::HpBigFromPosition(pos);
    }
    hp_big_num->setValue(pos);
    RedrawSegmentation();
}

void Tbatch::secondaryFeatureCBClick()
{
    const bool on = secondaryFeatureCB->isChecked();
    secondaryLogicRB->setVisible(on);
    secondaryFeatureDD->setVisible(on);
    secondaryComparisonRB->setVisible(on);
    secondaryThresholdTB->setVisible(on);
    if (option)
        option->seg_active.sec_segmentation = on;
    RedrawSegmentation();
}

void Tbatch::secondaryFeatureDDChange()
{
    if (option)
        option->seg_active.sec_segmented_feature = secondaryFeatureDD->currentIndex();
    RedrawSegmentation();
}

void Tbatch::secondaryComparisonRBClick()
{
    if (option)
        option->seg_active.sec_lt = secondaryComparisonRB->itemIndex();
    RedrawSegmentation();
}

void Tbatch::secondaryLogicRBClick()
{
    if (option)
        option->seg_active.sec_logic = secondaryLogicRB->itemIndex();
    RedrawSegmentation();
}

void Tbatch::min_stop_durTbChange()
{
    if (option)
        option->bout_stop_frames = static_cast<float>(min_stop_durTb->value());
    min_stop_durN->setValue(min_stop_durTb->value());
}

void Tbatch::bout_stopChange()
{
    if (option)
        option->bout_duration_save = static_cast<float>(bout_stop->value());
    bout_Stop_N->setValue(bout_stop->value());
}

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

void Tbatch::FitImage()
{
    // The picture is stretched to the height of the view; "unscaled" keeps its own width (one
    // column per frame) and scrolls, "fit screen" stretches it to the view's width as well.
    Image1->setScaledContents(true);
    const QPixmap picture = Image1->pixmap();
    const QSize room = ScrollBox2->viewport()->size();
    const int width = stretch->itemIndex() == 1 && !picture.isNull() ? picture.width()
                                                                      : room.width();
    Image1->resize(std::max(width, 1), std::max(room.height(), Image1->minimumHeight()));
}

void Tbatch::BitBtn6Click()
{
    ui::messageBox(QStringLiteral("When this option is selected, all the files that where "
                                  "'accepted' as relevant are moved")
                       + QStringLiteral("to the folder you select. Note that if your sounds "
                                        "cannot be moved, they will be copied."),
                   QStringLiteral("Batch"), ui::btnOk, ui::Icon::Information);
}

// ---------------------------------------------------------------- the set and the settings row

void Tbatch::ApplyBatchSegmentation()
{
    if (!option)
        return;
    SegmentationSet& a = option->seg_active;
    a.pri_segmented_feature = segment_by->currentIndex();
    a.deriv_thresh = static_cast<float>(derivTB->value());
    a.pri_lt = segmentation_flip->itemIndex() != 0;
    a.smooth_feature = smoothGraphCB->isChecked();
    a.adapt_thresh = adaptThreshCB->isChecked();
    a.sec_segmentation = secondaryFeatureCB->isChecked();
    a.sec_segmented_feature = secondaryFeatureDD->currentIndex();
    a.entropy_thresh = static_cast<float>(entropyTb->value());
    a.sec_lt = secondaryComparisonRB->itemIndex();
    a.sec_logic = secondaryLogicRB->itemIndex();
    a.hp_small = SegmentationSet::HpSmallFromPosition(hp_small->value());
    a.hp_big = SegmentationSet::HpBigFromPosition(hp_big->value());
}

void Tbatch::WriteBatchSegmentation()
{
    if (DataForm)
        DataForm->SaveSegmentationSettings(this, 1);
}

void Tbatch::saveClick()
{
    WriteBatchSegmentation();
}

// ---------------------------------------------------------------- the frame's services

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
