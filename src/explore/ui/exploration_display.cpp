// The display of a sound: its image, gain, display type, frequency axis and view, and the
// analysis sliders the open-sound dialog and the user set.
#include "explore/ui/exploration.h"

#include "engine/frame_clock.h"
#include "engine/option.h"
#include "engine/ui/image_control.h"
#include "explore/exploration_rules.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

// ---------------------------------------------------------------- images

CKX_FeatureImage& TForm1::ShownImage(int sound)
{
    Sound s = S(sound);
    switch (s.c.deriv_display->itemIndex()) {
        case 1: return *s.calc.ContourImage();
        case 2: return *s.calc.SonogramImage();
        default: return *s.calc.DerivImage();
    }
}

void TForm1::DrawSoundImage(int sound)
{
    Sound s = S(sound);
    CKX_FeatureImage& image = ShownImage(sound);
    if (image.SliceCount() == 0)
        return;
    Rgb32Picture picture;
    image.Draw(picture);
    s.c.image->SetPicture(ToQImage(std::move(picture)));
    // A sound longer than the image is drawn to the image's last column, and says so.
    if (image.DroppedSlices() > 0)
        s.c.columns_note->setText(QStringLiteral("The image shows the first %1 frames; the "
                                                 "last %2 are not shown.")
                                      .arg(image.SliceCount())
                                      .arg(image.DroppedSlices()));
    else
        s.c.columns_note->clear();
}

// ---------------------------------------------------------------- gain and display type

float TForm1::DisplayGain(int sound, bool automatic, int position, bool derivative) const
{
    const double peak = sound == 2 ? calc2.peak_power : calc1.peak_power;
    return static_cast<float>(explore::DisplayGain(automatic, position, derivative, peak));
}

void TForm1::sldrBrightnessChange()
{
    const int shown = s1.deriv_display->itemIndex();
    if (shown == 1)
        return;
    auto_gain->setChecked(false);
    const int position = s1.brightness->value();
    s1.contrast->setValue(position / 100);
    ShownImage(1).SetScale(DisplayGain(1, false, position, shown == 0));
    DrawSoundImage(1);
    DrawTimeLabels(1);
    if (option)
        option->sldrBrightness.setPosition(position);
    DrawOutlineMarkers(s1.image, start1, end1);
    WriteSetting(1, QStringLiteral("display_contrast"), QString::number(position));
}

void TForm1::sldrBrightness2Change()
{
    const int shown = s2.deriv_display->itemIndex();
    if (shown == 1)
        return;
    const int position = s2.brightness->value();
    s2.contrast->setValue(position / 100);
    ShownImage(2).SetScale(DisplayGain(2, false, position, shown == 0));
    DrawSoundImage(2);
    DrawTimeLabels(2);
    DrawOutlineMarkers(s2.image, start2, end2);
}

void TForm1::deriv_displayClick(QObject* sender)
{
    const int n = sender == s2.deriv_display ? 2 : 1;
    Sound s = S(n);
    const int shown = s.c.deriv_display->itemIndex();
    ShownImage(n).SetScale(
        DisplayGain(n, auto_gain->isChecked(), s.c.brightness->value(), shown == 0));
    DrawSoundImage(n);
    DrawTimeLabels(n);
}

void TForm1::UpdateFrequencyLabels()
{
    // Each sound's axis goes by the rate of its own file.
    for (int n : {1, 2}) {
        Sound s = S(n);
        for (int k = 1; k <= 5; ++k)
            if (const std::optional<QString> caption = explore::FrequencyLabel(
                    k, s.c.frequency_range->value(), s.calc.sampling_rate))
                s.c.y[static_cast<size_t>(k - 1)]->setText(*caption);
    }
}

void TForm1::stretchClick(QObject* sender)
{
    const int n = sender == s2.stretch ? 2 : 1;
    Sound s = S(n);
    if (s.c.stretch->itemIndex() == 1) {
        if (n == 1) {
            range_up_shading->resize(1045, range_up_shading->height());
            range_down_shading->resize(1045, range_down_shading->height());
        }
        s.c.image->SetAutoSize(true);
        s.c.image->SetStretch(false);
    } else if (s.c.stretch->itemIndex() == 0) {
        s.c.image->SetAutoSize(false);
        s.c.image->SetStretch(true);
        s.c.image->resize(s.c.scroll->viewport()->width() - 10, s.c.image->height());
    }
}

// ---------------------------------------------------------------- analysis sliders

namespace {

// Moves an Options slider and runs its handler, also when the position stays.
void DriveOptions(OptTrackBar& bar, void (Toption::*handler)(), int position)
{
    if (!option)
        return;
    if (bar.position() != position)
        bar.setPosition(position);
    else
        (option->*handler)();
}

// The other sound's slider takes the position without running its handler again.
void Mirror(QSlider* other, int position)
{
    const QSignalBlocker block(other);
    other->setValue(position);
}

}  // namespace

void TForm1::frequency_rangeChange(QObject* sender)
{
    const int n = sender == s2.frequency_range ? 2 : 1;
    const int position = S(n).c.frequency_range->value();
    Mirror(S(3 - n).c.frequency_range, position);
    if (option)
        DriveOptions(option->frequency_range, &Toption::frequency_rangeChange, position);
    const int d = static_cast<int>(std::pow(2.0, 4 - position));
    for (int k : {1, 2})
        S(k).c.frequency_range_val->setValue(
            d > 0 ? static_cast<int>(S(k).calc.sampling_rate) / d : 0);
    if (option && position >= 1 && position <= 3) {
        option->freq_range_high = position == 3;
        option->freq_range_low = position == 1;
        UpdateFrequencyLabels();
    }
    if (option)
        option->frequency_range_hz = static_cast<float>(S(n).c.frequency_range_val->value());
    OfferDisplayUpdate(n);
}

void TForm1::data_windowChange(QObject* sender)
{
    const int n = sender == s2.data_window ? 2 : 1;
    const int position = S(n).c.data_window->value();
    Mirror(S(3 - n).c.data_window, position);
    for (int k : {1, 2}) {
        const double rate = S(k).calc.sampling_rate;
        S(k).c.windowTB->setValue(rate > 0 ? position * 1000.0 / rate : 0);
    }
    if (option)
        DriveOptions(option->data_window, &Toption::data_windowChange, position);
    OfferDisplayUpdate(n);
}

void TForm1::advanceChange(QObject* sender)
{
    const int n = sender == s2.advance ? 2 : 1;
    Sound s = S(n);
    const int position = s.c.advance->value();
    // The preview cursor shows how much of the file a page of this advance covers.
    const int frames = s.frame_count;
    const int width =
        frames == 0 ? static_cast<int>(s.c.advanceTb->value() * 100)
                    : static_cast<int>(static_cast<double>(position) / std::max(s.advance_used, 1)
                                       * 1000.0 * s.c.preview_sono->width() / std::max(frames, 1));
    s.c.preview_cursor->resize(std::max(width, 5), s.c.preview_cursor->height());
    Mirror(S(3 - n).c.advance, position);
    for (int k : {1, 2})
        S(k).c.advanceTb->setValue(frame_clock::SpacingMs(position, S(k).calc.sampling_rate));
    if (option)
        DriveOptions(option->advance, &Toption::advanceChange, position);
    OfferDisplayUpdate(n);
}

void TForm1::TakeFrequencyRange(int position)
{
    s1.frequency_range->setValue(position);
}

void TForm1::TakeDataWindow(int position)
{
    s1.data_window->setValue(position);
}

void TForm1::TakeAdvance(int position)
{
    s1.advance->setValue(position);
}
