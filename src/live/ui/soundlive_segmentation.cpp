// The channels' segmentation in the live window: the settings rows, the threshold and
// brightness sliders, the shared segmentation panel and the sonogram of each channel's last file.
#include "live/ui/soundlive.h"

#include "engine/ui/image_control.h"
#include "processing/ui/segmentationframe.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <array>
#include <cmath>

namespace {

constexpr int kPanelTops[Tsound_live::N] = {45, 120, 210, 300, 390, 480, 510, 540};

// The threshold marker beside a channel's sliders stands at the slider's position (the primary
// threshold's 6 pixels lower than the secondary's).
int MarkerTop(int position, bool primary)
{
    return position * (Tsound_live::kSliderHeight - 10) / 125 + (primary ? 6 : 0);
}

}  // namespace

void Tsound_live::LoadChannelSegmentation()
{
    // Rows 3 .. 10 in one statement; a channel whose keys cannot be read keeps what it had
    // (Start refuses it, naming the key).
    const std::array<QStringList, N> problems = ReadRows();
    for (int ch = 0; ch < N; ++ch) {
        if (!problems[ch].isEmpty())
            continue;
        channel_segmentation[ch] = rows[ch].segmentation;
        hatch_dates[ch] = rows[ch].hatching_date;
    }
}

void Tsound_live::ApplyChannelSettings(int ch)
{
    if (!option)
        return;
    SegmentationSet s = channel_segmentation[ch];
    s.deriv_thresh = static_cast<float>(DerivThresh[ch]->value());
    s.entropy_thresh = static_cast<float>(entropyThresh[ch]->value());
    option->seg_active = s;
}

void Tsound_live::DerivThresh0Change(int ch)
{
    const int position = DerivThresh[ch]->value();
    thresh[ch]->setStyleSheet(QStringLiteral("background: yellow;"));
    DerivPowerB->setChecked(true);
    deriv_ind[ch]->setText(QString::number(125 - position));
    if (option)
        option->seg_active.deriv_thresh = static_cast<float>(position);
    Frame1->ShowPrimaryThreshold(Toption::SliderToThreshold(
        static_cast<unsigned>(Frame1->PrimaryFeature()), static_cast<float>(position), 11025));
    thresh[ch]->move(0, MarkerTop(position, true));
    channel_segmentation[ch].deriv_thresh = static_cast<float>(position);
    if (DataForm && rows[ch].segmentation.deriv_thresh != static_cast<float>(position)) {
        // The window's Save stores the threshold again.
        const TDataForm::SaveStoresAgain by_save(DataForm);
        DataForm->WriteSettingFromBox(DerivThresh[ch], ch + live::kFirstRow,
                                      QStringLiteral("deriv_thresh"), QString::number(position));
        rows[ch].segmentation.deriv_thresh = static_cast<float>(position);
    }
}

void Tsound_live::ShowChannelThresholds(int ch)
{
    Frame1->ShowPrimaryThreshold(Toption::SliderToThreshold(
        static_cast<unsigned>(Frame1->PrimaryFeature()),
        static_cast<float>(DerivThresh[ch]->value()), 11025));
    Frame1->ShowSecondaryThreshold(Toption::SliderToThreshold(
        static_cast<unsigned>(Frame1->SecondaryFeature()),
        static_cast<float>(entropyThresh[ch]->value()), 11025));
}

void Tsound_live::entropyThresh0Change(int ch)
{
    const int position = entropyThresh[ch]->value();
    thresh[ch]->setStyleSheet(QStringLiteral("background: aqua;"));
    if (option)
        option->seg_active.entropy_thresh = static_cast<float>(position);
    Frame1->ShowSecondaryThreshold(Toption::SliderToThreshold(
        static_cast<unsigned>(Frame1->SecondaryFeature()), static_cast<float>(position), 11025));
    thresh[ch]->move(0, MarkerTop(position, false));
    channel_segmentation[ch].entropy_thresh = static_cast<float>(position);
    if (DataForm && rows[ch].segmentation.entropy_thresh != static_cast<float>(position)) {
        // The window's Save stores the threshold again.
        const TDataForm::SaveStoresAgain by_save(DataForm);
        DataForm->WriteSettingFromBox(entropyThresh[ch], ch + live::kFirstRow,
                                      QStringLiteral("entropy_thresh"), QString::number(position));
        rows[ch].segmentation.entropy_thresh = static_cast<float>(position);
    }
}

void Tsound_live::Brightness0Change()
{
    for (int ch = 0; ch < N; ++ch)
        display_gains[ch] = static_cast<float>(std::exp(Brightness[ch]->value() / 700.0));
}

// ---------------------------------------------------------------- the panel

void Tsound_live::show_segmentation_panel1Click(int ch)
{
    if (option)
        option->channel_index = ch;
    panel_channel = ch + 1;
    segment_panels->move(segment_panels->x(), kPanelTops[ch]);
    if (DataForm && option)
        DataForm->ApplySegmentationSettings(Frame1, ch + live::kFirstRow);
    if (segment_panels->isVisible()) {
        segment_panels->setVisible(false);
    } else {
        segment_panels->raise();
        segment_panels->setVisible(true);
    }
}

void Tsound_live::saveClick()
{
    Frame1->saveClick(Frame1->save);
}

void Tsound_live::SaveChannelSegmentation()
{
    // Before any panel was opened there is no channel to save (and never row 2).
    if (panel_channel < 1 || panel_channel > N || !DataForm)
        return;
    DataForm->SaveSegmentationSettings(Frame1, panel_channel + 2);
    segment_panels->setVisible(false);
    LoadChannelSegmentation();
}

void Tsound_live::ChannelSettingChanged(SegmentationControl control, const char* key, int value)
{
    // Before any panel was opened there is no channel to change.
    if (panel_channel < 1 || panel_channel > N)
        return;
    const int ch = panel_channel - 1;
    if (control == SegmentationControl::SecondarySegmentation)
        entropyThresh[ch]->setVisible(value != 0);
    if (!DataForm)
        return;
    Guard([&] {
        DataForm->WriteSettingValue(panel_channel + 2, QLatin1String(key), QString::number(value));
        LoadChannelSegmentation();
    });
}

double Tsound_live::ChannelMsPerFrame() const
{
    if (panel_channel < 1 || panel_channel > N)
        return 0.0;
    return channels[static_cast<size_t>(panel_channel - 1)]->engine.ms_per_frame;
}

// ---------------------------------------------------------------- sonograms

void Tsound_live::DrawChannelSonogram(int ch)
{
    CKX_FeatureCalc& e = channels[ch]->engine;
    CKX_FeatureImage& image = *e.SonogramImage();
    if (option)
        option->show_feature_curve = false;
    image.settings.show_feature_curve = false;
    for (int i = 0; i <= CKX_FeatureImage::kFeatureMinusThreshold; ++i)
        image.lines[i].visible = 0;
    image.SetScale(static_cast<float>(Brightness[ch]->value() * 0.0256));
    // The lines of the channel's own segmentation features.
    const SegmentationSet& s = e.Parameters().segmentation.set;
    image.lines[CKX_FeatureImage::LineOfFeature(s.pri_segmented_feature)].visible = 1;
    if (s.sec_segmentation)
        image.lines[CKX_FeatureImage::LineOfFeature(s.sec_segmented_feature)].visible = 1;
    if (s.smooth_feature || s.adapt_thresh) {
        e.AdaptiveThresholds();
        e.BuildImages();
        image.SetScale(static_cast<float>(Brightness[ch]->value() * 0.0256));
        if (s.adapt_thresh)
            image.lines[CKX_FeatureImage::kThreshold].visible = 1;
        if (s.smooth_feature)
            image.lines[CKX_FeatureImage::kSmoothedFeature].visible = 1;
    }
    // The syllable marks, with the gap tolerance after each sound frame.
    e.MarkSoundFrames();
    for (int i = 0; i < CKX_FeatureImage::line_count; ++i)
        sonogram_lines[ch][i] = image.lines[i].visible;
    RenderChannelSonogram(ch);
}

void Tsound_live::RenderChannelSonogram(int ch)
{
    CKX_FeatureImage& image = *channels[ch]->engine.SonogramImage();
    QLabel* label = Image[ch];
    sonogram_made_for[ch] = QSize();
    if (image.SliceCount() == 0) {
        label->clear();
        return;
    }
    // The lines of the drawing, and afterwards those the feature buttons chose since.
    std::array<int, CKX_FeatureImage::line_count> chosen{};
    for (int i = 0; i < CKX_FeatureImage::line_count; ++i) {
        chosen[i] = image.lines[i].visible;
        image.lines[i].visible = sonogram_lines[ch][i];
    }
    struct Restore {
        CKX_FeatureImage& image;
        const std::array<int, CKX_FeatureImage::line_count>& chosen;
        ~Restore()
        {
            for (int i = 0; i < CKX_FeatureImage::line_count; ++i)
                image.lines[i].visible = chosen[i];
        }
    } restore{image, chosen};
    // A label narrower than the columns gets the picture at its own size, made a block of
    // columns at a time (the pixels it would show scaling the whole picture); a wider one
    // scales the picture of one column per frame itself.
    Rgb32Picture picture;
    const QSize size = label->size();
    if (image.RenderReduced(0, image.SliceCount(), size.width(), size.height(), picture))
        sonogram_made_for[ch] = size;
    else
        image.Draw(picture);
    if (!picture.IsNull())
        label->setPixmap(QPixmap::fromImage(ToQImage(std::move(picture))));
}

void Tsound_live::FeatureButtonClick(QToolButton* button)
{
    int line = -1;
    if (button == PitchB)
        line = CKX_FeatureImage::kPitch;
    else if (button == EntropyB)
        line = CKX_FeatureImage::kEntropy;
    else if (button == FMB)
        line = CKX_FeatureImage::kFM;
    else if (button == AM)
        line = CKX_FeatureImage::kAM;
    else if (button == PitchGoodnessB)
        line = CKX_FeatureImage::kGoodness;
    else if (button == DerivPowerB)
        line = CKX_FeatureImage::kAmplitude;
    else if (button == PeakFrB)
        line = CKX_FeatureImage::kMeanFrequency;
    if (line < 0)
        return;
    for (auto& c : channels)
        c->engine.SonogramImage()->lines[line].visible = button->isChecked() ? 1 : 0;
}
