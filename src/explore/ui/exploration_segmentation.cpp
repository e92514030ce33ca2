// Re-segmentation of a sound as its threshold sliders and segmentation panel change, the sound
// flags, the reload of a sound, the time axis and the interval marks.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "processing/ui/segmentationframe.h"
#include "explore/exploration_rules.h"
#include "explore/paging.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace {

// The unit of a segmentation feature, and the overlay line that draws it (any index outside
// 0..8 is amplitude).
const char* UnitOfFeature(int feature)
{
    static const char* const units[9] = {"dB", "Hz", "Hz", "", "deg", "ms", "", "ms", "Hz"};
    return feature >= 0 && feature < 9 ? units[feature] : units[0];
}

int LineOfFeature(int feature)
{
    static const int lines[9] = {CKX_FeatureImage::kAmplitude,     CKX_FeatureImage::kPitch,
                                 CKX_FeatureImage::kMeanFrequency, CKX_FeatureImage::kGoodness,
                                 CKX_FeatureImage::kFM,            CKX_FeatureImage::kAM,
                                 CKX_FeatureImage::kEntropy,       CKX_FeatureImage::kContinuityT,
                                 CKX_FeatureImage::kContinuityF};
    return feature >= 0 && feature < 9 ? lines[feature] : CKX_FeatureImage::kAmplitude;
}

int FeatureIndex(int feature)
{
    return feature >= 0 && feature < 9 ? feature : 0;
}

}  // namespace

// ---------------------------------------------------------------- the two routines

void TForm1::derivTBChange(QObject* sender)
{
    if (s1.CalcMode->itemIndex() == 2) {
        // Syllables found at the old threshold must be found again before they are added.
        s1.update_segment->setEnabled(true);
        s2.update_segment->setEnabled(true);
        s2.add_records->setEnabled(false);
        s1.add_records->setEnabled(false);
    }
    const int n = explore::ChooseSound(sender == s1.derivTB, sender == s2.derivTB,
                                       resegment_request1, resegment_request2, target_sound1);
    Resegment(n);
    resegment_request1 = false;
    resegment_request2 = false;
}

void TForm1::Resegment(int n)
{
    if (!option)
        return;
    Sound s = S(n);
    SoundControls& c = s.c;
    SegmentationSet& set = s.Set();
    const int position = c.derivTB->value();
    // The row keeps a threshold it holds already: a resegmentation at the position read from it
    // (the window opening, a sound loaded) writes nothing, so another program's lock on the row
    // does not refuse a write that would change nothing.
    const auto keep = [this, row = s.row](const char* key, int value) {
        try {
            if (DataForm && DataForm->ReadSettingInt(row, QLatin1String(key)) == value)
                return;
        } catch (const platform::db::DbError&) {
            // Not read: the write says what is wrong.
        }
        WriteSetting(row, QLatin1String(key), QString::number(value));
    };
    keep("deriv_thresh", position);
    if (set.sec_segmentation)
        keep("entropy_thresh", c.entropyTb->value());

    HideFeatureLines(s.calc);
    CKX_FeatureImage& deriv = *s.calc.DerivImage();
    const int primary = c.frame->PrimaryFeature();
    c.unit->setText(QLatin1String(UnitOfFeature(primary)));
    deriv.lines[LineOfFeature(primary)].visible = 1;
    c.feature[static_cast<size_t>(FeatureIndex(primary))]->setDown(true);
    if (FeatureIndex(primary) == 0)
        option->Amplitude_thresh.setPosition(position);
    if (set.sec_segmentation) {
        s1.ent_label->show();
        s2.ent_label->show();
        const int secondary = c.frame->SecondaryFeature();
        c.ent_label->setText(QLatin1String(UnitOfFeature(secondary)));
        deriv.lines[LineOfFeature(secondary)].visible = 1;
        c.feature[static_cast<size_t>(FeatureIndex(secondary))]->setDown(true);
    } else {
        s1.ent_label->hide();
        s2.ent_label->hide();
    }

    set.pri_segmented_feature = primary;
    set.deriv_thresh = static_cast<float>(position);
    set.pri_lt = c.frame->PrimaryComparison() != 0;
    option->frequency_range_hz = static_cast<float>(c.frequency_range_val->value());
    // The engine's sound test reads the active set: it is this sound's from here on.
    option->seg_active = set;
    const float threshold = Toption::SliderToThreshold(
        static_cast<unsigned>(primary), static_cast<float>(position),
        static_cast<int>(c.frequency_range_val->value()));
    ShowPrimaryThreshold(n, threshold);
    c.frame->ShowPrimaryThreshold(threshold);
    option->show_feature_curve = false;

    // The frames the engine has are segmented again with the settings as they are now.
    s.calc.SetSegmentation(option->Snapshot());
    if (set.smooth_feature || set.adapt_thresh) {
        s.calc.AdaptiveThresholds();
        s.calc.BuildImages();
        ForgetDrawing(n);
        CKX_FeatureImage& shown = ShownImage(n);
        if (set.adapt_thresh)
            shown.ThresholdLine()->visible = 1;
        if (set.smooth_feature)
            shown.SmoothedFeatureLine()->visible = 1;
    }
    MarkSoundFrames(1, s.frames + 1, n - 1);

    if (ShownImage(n).SliceCount() == 0)
        return;
    // The image as segmented now: its changed marks, or the whole of it.
    if (!RedrawChangedMarks(n)) {
        DrawSoundImage(n);
        DrawTimeLabels(n);
    }
    if (!set.adapt_thresh)
        DrawThresholdLine(n, explore::ThresholdLineY(position), qRgb(255, 255, 0));
    if (set.sec_segmentation)
        DrawThresholdLine(n, explore::ThresholdLineY(c.entropyTb->value()), qRgb(0, 255, 255));
}

void TForm1::entropyTbChange(QObject* sender)
{
    if (!option)
        return;
    const int n = explore::ChooseSound(sender == s1.entropyTb, sender == s2.entropyTb,
                                       secondary_request1, secondary_request2, target_sound1);
    Sound s = S(n);
    SegmentationSet& set = s.Set();
    const int secondary = s.c.frame->SecondaryFeature();
    option->seg_active.sec_segmented_feature = secondary;
    option->show_feature_curve = false;
    set.sec_segmented_feature = secondary;
    set.entropy_thresh = static_cast<float>(s.c.entropyTb->value());
    option->frequency_range_hz = static_cast<float>(s.c.frequency_range_val->value());
    const float threshold = Toption::SliderToThreshold(
        static_cast<unsigned>(secondary), set.entropy_thresh,
        static_cast<int>(option->frequency_range_hz));
    ShowSecondaryThreshold(n, threshold);
    s.c.frame->ShowSecondaryThreshold(threshold);
    s.secondary_request = false;
    s.resegment_request = true;
    derivTBChange(this);
}

void TForm1::ShowPrimaryThreshold(int n, double value)
{
    NumLabel* label = S(n).c.deriv_val;
    if (n == 1)
        label->setDecimals(explore::ThresholdDecimals(value));
    label->setValue(value);
}

void TForm1::ShowSecondaryThreshold(int n, double value)
{
    NumLabel* label = S(n).c.entropy_val;
    if (n == 1)
        label->setDecimals(explore::ThresholdDecimals(value));
    label->setValue(value);
}

void TForm1::MarkSoundFrames(int first, int end, int sound)
{
    Sound s = S(sound == 0 ? 1 : 2);
    CKX_FeatureCalc& e = s.calc;
    // Only the frames the engine holds flags for.
    end = std::min(end, static_cast<int>(e.sound_frames.size()));
    first = std::max(first, 0);
    if (first >= end || !option)
        return;
    explore::MarkSoundFrames(first, end, e.Parameters().segmentation.min_stop_dur,
                             [&e](int i) { return e.IsSoundFrame(i); }, e.sound_frames.data());
}

// ---------------------------------------------------------------- reload

void TForm1::UpdateDisplay(int sound)
{
    Sound s = S(sound);
    if (s.path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    s.c.player->Close();
    // A paged sound shows its page again.
    if (s.pagination) {
        s.page_start = std::max(s.page_start - 1000, 0);
        s.page_pos = std::max(s.page_pos - 1, 0);
        page_forward = true;
    }
    const bool loaded = sound == 2 ? LoadSound2(s.path, 1)
                        : s.pagination ? LoadSound1Page(s.path, 1, s.page_start)
                                       : LoadSound1(s.path, 1);
    SetPlayerRange(sound);
    s.c.player->Open();
    QApplication::restoreOverrideCursor();
    if (!loaded)
        return;
    ShowAnalysisLabels(sound);
    DrawSoundImage(sound);
    DrawTimeLabels(sound);
    s.c.update_display->hide();
    target_sound1 = sound == 1;
    s.resegment_request = true;
    derivTBChange(this);
}

void TForm1::CalcModeClick()
{
    s2.CalcMode->setItemIndex(s1.CalcMode->itemIndex());
}

void TForm1::CalcMode2Click()
{
    s1.CalcMode->setItemIndex(s2.CalcMode->itemIndex());
}

void TForm1::HideFeatureLines(CKX_FeatureCalc& engine)
{
    for (CKX_FeatureImage* image :
         {engine.DerivImage(), engine.ContourImage(), engine.SonogramImage()})
        for (int i = 0; i <= CKX_FeatureImage::kFeatureMinusThreshold; ++i)
            image->lines[i].visible = 0;
}

namespace {

// Draws `text` into a picture that is shown scaled down by x_scale and y_scale (picture pixels
// per shown pixel), so that it shows at its natural size with its left top corner at the shown
// point (x, y): the text is drawn at its natural size apart, and every picture pixel takes the
// pixel of it that the shown pixel it falls in shows.
void DrawShownText(QImage& picture, int x, double y, const QString& text, const QFont& font,
                   double x_scale, double y_scale)
{
    const QFontMetrics metrics(font, &picture);
    QImage alone(std::max(metrics.horizontalAdvance(text), 1), metrics.height(),
                 QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), text);
    }
    const int top = static_cast<int>(std::lround(y));
    const int c0 = std::max(static_cast<int>(std::floor(x * x_scale)), 0);
    const int c1 = std::min(static_cast<int>(std::ceil((x + alone.width()) * x_scale)) + 1,
                            picture.width());
    const int r0 = std::max(static_cast<int>(std::floor(top * y_scale)), 0);
    const int r1 = std::min(static_cast<int>(std::ceil((top + alone.height()) * y_scale)) + 1,
                            picture.height());
    for (int r = r0; r < r1; ++r) {
        const int i = static_cast<int>(std::floor((r + 0.5) / y_scale)) - top;
        if (i < 0 || i >= alone.height())
            continue;
        const QRgb* from = reinterpret_cast<const QRgb*>(alone.constScanLine(i));
        QRgb* to = reinterpret_cast<QRgb*>(picture.scanLine(r));
        for (int c = c0; c < c1; ++c) {
            const int j = static_cast<int>(std::floor((c + 0.5) / x_scale)) - x;
            if (j >= 0 && j < alone.width())
                to[c] = from[j];
        }
    }
}

}  // namespace

void TForm1::DrawTimeLabels(int sound)
{
    Sound s = S(sound);
    TImageControl& image = *s.c.image;
    if (image.Picture().isNull())
        return;
    const int width = image.Picture().width();
    image.SetPictureSize(width, 280);
    image.SetFontSize(9);
    image.SetBrushColor(Qt::white);
    // The labels drawn before (of the other view) go.
    image.FillRect(0, 251, width, 280);
    if (s.c.stretch->itemIndex() == 0 && image.Stretch() && image.width() > 0
        && image.height() > 0) {
        // "fit screen": the picture is squeezed into the control, and labels drawn at their
        // size in it would be squeezed with it past reading. They are spaced by the room each
        // takes on the screen and drawn as wide (and high) as the picture is squeezed, so that
        // they show whole at their natural size.
        const int shown = image.width();
        const double x_scale = static_cast<double>(width) / shown;
        const double y_scale = 280.0 / image.height();
        const std::vector<explore::TimeLabel> labels = explore::FitScreenTimeLabels(
            s.pagination, s.page_start, SoundMsPerFrame(sound), width, shown,
            [&image](const QString& text) { return image.TextWidth(text); });
        QImage picture = image.Picture();
        QFont font = image.font();
        font.setPointSize(9);
        for (const explore::TimeLabel& label : labels)
            DrawShownText(picture, label.x, 251.0 / y_scale, label.text, font, x_scale, y_scale);
        image.SetPicture(picture);
        return;
    }
    for (const explore::TimeLabel& label :
         explore::TimeLabels(s.pagination, s.page_start, SoundMsPerFrame(sound), width)) {
        // A label at the picture's right end would run past it: it ends at the edge instead.
        // The page's last label names the page's end, two columns past the picture of a whole
        // page (its 998 columns): it too ends at the edge. Before, the last label was cut to
        // its first digits, and a page's was not seen at all.
        const bool page_end = s.pagination && label.x == explore::kPageFrames
                              && width >= explore::kPageFrames - 2;
        if (label.x > width && !page_end)
            continue;
        const int x = std::max(0, std::min(label.x, width - image.TextWidth(label.text)));
        image.TextOut(x, 251, QStringLiteral("        "));
        image.TextOut(x, 251, label.text);
    }
}

void TForm1::DrawOutlineMarkers(TImageControl* image, int start, int end)
{
    if (!image || start < 2 || image->Picture().isNull())
        return;
    image->SetPenColor(Qt::red);
    image->Line(start, 0, start, 240);
    image->SetPenColor(Qt::blue);
    image->Line(end, 0, end, 240);
}

void TForm1::OfferDisplayUpdate(int sound)
{
    if (!dialog)
        return;
    const QString file = sound == 2 ? dialog->sound2_file : dialog->sound1_file;
    if (!file.isEmpty() && QFileInfo::exists(file))
        S(sound).c.update_display->show();
}

// ---------------------------------------------------------------- the panels' notifications

void TForm1::PrimaryResegment(int sound)
{
    target_sound1 = sound == 1;
    (sound == 1 ? resegment_request1 : resegment_request2) = true;
    derivTBChange(this);
}

void TForm1::SecondaryResegment(int sound)
{
    target_sound1 = sound == 1;
    (sound == 1 ? secondary_request1 : secondary_request2) = true;
    entropyTbChange(this);
}

void TForm1::ApplySound1PrimaryFeature() { PrimaryResegment(1); }
void TForm1::ApplySound2PrimaryFeature() { PrimaryResegment(2); }
void TForm1::ApplySound1PrimaryFlip() { PrimaryResegment(1); }
void TForm1::ApplySound2PrimaryFlip() { PrimaryResegment(2); }
void TForm1::ApplySound1SecondaryFeature() { SecondaryResegment(1); }
void TForm1::ApplySound2SecondaryFeature() { SecondaryResegment(2); }
void TForm1::ApplySound1SecondaryComparison() { SecondaryResegment(1); }
void TForm1::ApplySound2SecondaryComparison() { SecondaryResegment(2); }
void TForm1::ApplySound1SecondaryLogic() { SecondaryResegment(1); }
void TForm1::ApplySound2SecondaryLogic() { SecondaryResegment(2); }

void TForm1::ApplySound1Smoothing()
{
    if (option && option->seg_sound1.smooth_feature)
        ApplySound1PrimaryFeature();
}

void TForm1::ApplySound2Smoothing()
{
    if (option && option->seg_sound2.smooth_feature)
        ApplySound2PrimaryFeature();
}

void TForm1::ApplySound1AdaptThreshold()
{
    if (option && option->seg_sound1.adapt_thresh)
        ApplySound1PrimaryFeature();
}

void TForm1::ApplySound2AdaptThreshold()
{
    if (option && option->seg_sound2.adapt_thresh)
        ApplySound2PrimaryFeature();
}

void TForm1::ApplyHpSmall()
{
    // The sound whose page shows; on any other page nothing.
    if (display->currentPage() == Song1)
        ApplySound1PrimaryFeature();
    else if (display->currentPage() == Song2)
        ApplySound2PrimaryFeature();
}

void TForm1::ApplyHpBig()
{
    ApplyHpSmall();
}

void TForm1::ApplySound1SecondarySegmentation()
{
    if (!option)
        return;
    target_sound1 = true;
    const bool on = option->seg_sound1.sec_segmentation;
    s1.entropyTb->setVisible(on);
    s1.entropy_val->setVisible(on);
    if (!on)
        HideFeatureLines(calc1);
    option->seg_active.sec_segmentation = on;
    s1.frame->ShowSecondaryThreshold(s1.entropy_val->value());
    secondary_request1 = true;
    entropyTbChange(this);
}

void TForm1::ApplySound2SecondarySegmentation()
{
    if (!option)
        return;
    target_sound1 = false;
    const bool on = option->seg_sound2.sec_segmentation;
    s2.entropyTb->setVisible(on);
    s2.entropy_val->setVisible(on);
    if (!on)
        HideFeatureLines(calc2);
    option->seg_active.sec_segmentation = on;
    s2.frame->ShowSecondaryThreshold(s2.entropy_val->value());
    secondary_request2 = true;
    entropyTbChange(this);
}

void TForm1::CheckSound1MinStop() {}
void TForm1::CheckSound2MinStop() {}
void TForm1::CheckSound1BoutStop() {}
void TForm1::CheckSound2BoutStop() {}

double TForm1::SoundMsPerFrame(int sound) const
{
    return sound == 2 ? calc2.ms_per_frame : calc1.ms_per_frame;
}
