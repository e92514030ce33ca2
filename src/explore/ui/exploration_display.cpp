// The display of a sound: its image, gain, display type, frequency axis and view, and the
// analysis sliders the open-sound dialog and the user set.
#include "explore/ui/exploration.h"

#include "engine/frame_clock.h"
#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "explore/exploration_rules.h"
#include "explore/paging.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstring>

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

unsigned TForm1::ShownImageKind(int sound)
{
    switch (S(sound).c.deriv_display->itemIndex()) {
        case 1: return CKX_FeatureCalc::kContourImage;
        case 2: return CKX_FeatureCalc::kSonogramImage;
        default: return CKX_FeatureCalc::kDerivativeImage;
    }
}

namespace {

// The overlay lines an image draws, one bit each.
unsigned LineMask(const CKX_FeatureImage& image)
{
    unsigned mask = 0;
    for (int i = 0; i < CKX_FeatureImage::line_count; ++i)
        if (image.lines[i].visible)
            mask |= 1u << i;
    return mask;
}

bool SameSettings(const CKX_ImageSettings& a, const CKX_ImageSettings& b)
{
    return a.rows == b.rows && a.step == b.step && a.save_memory == b.save_memory
           && a.show_feature_curve == b.show_feature_curve && a.adapt_thresh == b.adapt_thresh
           && a.smooth_feature == b.smooth_feature && a.primary_feature == b.primary_feature;
}

// The syllable mark column c of an image is drawn with.
uint8_t ColumnMark(const CKX_FeatureImage& image, int c)
{
    const long long frame = image.settings.save_memory ? 5LL * (c + 1) : c + 1LL;
    if (!image.sound_flags || frame >= image.flag_count)
        return 0;
    return image.sound_flags[frame] ? 1 : 0;
}

// Renders columns [from, to) of the image into the same columns of the canvas, a block at a
// time. A block after the first is rendered from the column before it, so that the overlay
// lines join it exactly as when the whole image is rendered at once.
void RenderColumns(CKX_FeatureImage& image, QImage& canvas, int from, int to)
{
    constexpr int kBlock = 2048;
    Rgb32Picture block;
    for (int a = from; a < to; a += kBlock) {
        const int b = std::min(a + kBlock, to);
        const int first = a > 0 ? a - 1 : a;
        image.RenderImage(first, b, block);
        if (block.IsNull())
            continue;
        const int skip = a - first;
        const int rows = std::min(block.height, canvas.height());
        const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(b - a);
        for (int y = 0; y < rows; ++y)
            std::memcpy(canvas.scanLine(y) + sizeof(uint32_t) * static_cast<size_t>(a),
                        block.Line(y) + skip, bytes);
    }
}

}  // namespace

DrawnImage& TForm1::Drawn(int sound)
{
    return sound == 2 ? drawn2_ : drawn1_;
}

QImage TForm1::TakeCanvas(int sound)
{
    // The picture leaves the control while it is drawn on, so that it is not copied.
    TImageControl& control = *S(sound).c.image;
    QImage canvas = control.Picture();
    control.SetPicture(QImage());
    return canvas;
}

void TForm1::DrawSoundImage(int sound)
{
    Sound s = S(sound);
    CKX_FeatureImage& image = ShownImage(sound);
    const int width = image.SliceCount();
    if (width == 0) {
        // The engine holds no image (the file was too short for one frame, or the run built
        // none): the page shows no picture rather than that of a sound analysed before.
        s.c.image->SetPicture(QImage());
        s.c.columns_note->clear();
        ForgetDrawing(sound);
        return;
    }
    QImage canvas = TakeCanvas(sound);
    if (canvas.size() != QSize(width, kPictureRows) || canvas.format() != QImage::Format_RGB32)
        canvas = QImage(width, kPictureRows, QImage::Format_RGB32);
    RenderColumns(image, canvas, 0, width);
    // The rows below the image hold the time axis.
    const int drawn_rows = std::max(image.settings.rows, 0) / std::max(image.settings.step, 1);
    for (int y = std::min(drawn_rows, kPictureRows); y < kPictureRows; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(canvas.scanLine(y)), width, 0xFFFFFFFFu);
    s.c.image->SetPicture(canvas);

    DrawnImage& d = Drawn(sound);
    d.image = &image;
    d.scale = image.Scale();
    d.lines = LineMask(image);
    d.settings = image.settings;
    d.marks.resize(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        d.marks[static_cast<size_t>(c)] = ColumnMark(image, c);
    d.under.clear();
    d.valid = true;

    // A sound longer than the image is drawn to the image's last column, and says so.
    if (image.DroppedSlices() > 0)
        s.c.columns_note->setText(QStringLiteral("The image shows the first %1 frames; the "
                                                 "last %2 are not shown.")
                                      .arg(image.SliceCount())
                                      .arg(image.DroppedSlices()));
    else
        s.c.columns_note->clear();
}

bool TForm1::RedrawChangedMarks(int sound)
{
    DrawnImage& d = Drawn(sound);
    CKX_FeatureImage& image = ShownImage(sound);
    const QImage& shown = S(sound).c.image->Picture();
    if (!d.valid || d.image != &image || d.scale != image.Scale() || d.lines != LineMask(image)
        || !SameSettings(d.settings, image.settings) || d.slices() != image.SliceCount()
        || shown.width() != image.SliceCount() || shown.height() != kPictureRows)
        return false;
    QImage canvas = TakeCanvas(sound);
    // The rows the threshold lines were drawn over come back, the last line first.
    for (auto it = d.under.rbegin(); it != d.under.rend(); ++it)
        std::copy(it->second.begin(), it->second.end(),
                  reinterpret_cast<uint32_t*>(canvas.scanLine(it->first)));
    d.under.clear();
    // Only the columns whose syllable mark changed are drawn again.
    const int width = image.SliceCount();
    for (int c = 0; c < width;) {
        if (ColumnMark(image, c) == d.marks[static_cast<size_t>(c)]) {
            ++c;
            continue;
        }
        const int from = c;
        while (c < width && ColumnMark(image, c) != d.marks[static_cast<size_t>(c)]) {
            d.marks[static_cast<size_t>(c)] ^= 1;
            ++c;
        }
        RenderColumns(image, canvas, from, c);
    }
    S(sound).c.image->SetPicture(canvas);
    return true;
}

void TForm1::DrawThresholdLine(int sound, int y, QRgb colour)
{
    if (S(sound).c.image->Picture().isNull())
        return;
    QImage canvas = TakeCanvas(sound);
    if (y >= 0 && y < canvas.height() && canvas.format() == QImage::Format_RGB32) {
        auto* row = reinterpret_cast<uint32_t*>(canvas.scanLine(y));
        Drawn(sound).under.emplace_back(y, std::vector<uint32_t>(row, row + canvas.width()));
        std::fill_n(row, canvas.width(), static_cast<uint32_t>(colour | 0xFF000000u));
    }
    S(sound).c.image->SetPicture(canvas);
}

void TForm1::ForgetDrawing(int sound)
{
    Drawn(sound).valid = false;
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
    // The time labels as the view shows them.
    DrawTimeLabels(n);
}

void TForm1::FollowViewChoice(int n)
{
    Sound s = S(n);
    if (s.c.stretch->itemIndex() == 0)
        stretchClick(s.c.stretch);
}

// ---------------------------------------------------------------- analysis sliders

namespace {

// The other sound's slider takes the position without running its handler again.
void Mirror(QSlider* other, int position)
{
    const QSignalBlocker block(other);
    other->setValue(position);
}

}  // namespace

void TForm1::frequency_rangeChange(QObject* sender)
{
    // Sound 1's slider offers sound 1's update; any other sender sound 2's.
    const int n = sender == s1.frequency_range ? 1 : 2;
    const int position = S(n).c.frequency_range->value();
    Mirror(S(3 - n).c.frequency_range, position);
    if (option)
        option->frequency_range.setPositionAndNotify(position);
    const int d = static_cast<int>(std::pow(2.0, 4 - position));
    for (int k : {1, 2})
        S(k).c.frequency_range_val->setValue(
            d > 0 ? static_cast<double>(S(k).calc.sampling_rate) / d : 0);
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
        option->data_window.setPositionAndNotify(position);
    OfferDisplayUpdate(n);
}

void TForm1::advanceChange(QObject* sender)
{
    const int n = sender == s2.advance ? 2 : 1;
    Sound s = S(n);
    const int position = s.c.advance->value();
    // The preview cursor shows how much of the file a page of this advance covers.
    s.c.preview_cursor->resize(
        explore::AdvanceCursorWidth(position, s.advance_used, s.c.preview_sono->width(),
                                    s.frame_count, s.c.advanceTb->value()),
        s.c.preview_cursor->height());
    Mirror(S(3 - n).c.advance, position);
    for (int k : {1, 2})
        S(k).c.advanceTb->setValue(frame_clock::SpacingMs(position, S(k).calc.sampling_rate));
    if (option)
        option->advance.setPositionAndNotify(position);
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
