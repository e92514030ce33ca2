// The window's copies of the analysis settings (frequency limits, minimum peak frequency, noise
// rejection, amplitude boost, the fundamental-frequency tracker's floor, pitch estimator and
// method, the day of a recording, contours) and the settings templates of `feature_scale`.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "processing/ui/segmentationframe.h"
#include "explore/analysis_settings.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"
#include "platform/ui/waitcursor.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

using platform::db::DbError;

namespace {

// Builds a vertical limit slider running 0..10000. With no hint it gets no tooltip. Its page step
// of 500 means a page key crosses the whole range in twenty presses.
QSlider* LimitSlider(QWidget* parent, const char* name, int position, const QRect& place,
                     const QString& hint)
{
    // Position 0 stands at the top, 10000 at the bottom.
    auto* s = ui::Slider(parent, name, 0, 10000, position, Qt::Vertical);
    // The inverted appearance is what puts 0 at the top. The inverted controls keep the keys and
    // wheel moving the handle in the same direction as on screen.
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    s->setGeometry(place);
    s->setPageStep(500);
    if (!hint.isEmpty())
        s->setToolTip(hint);
    return s;
}

// A hatched shape over a sound image, hidden until its slider moves; the image shows through
// between its lines.
class HatchFrame : public QFrame {
public:
    // The frame is a child of the image widget, so it lies over that image and moves with it. It
    // lets mouse events pass through to the image, and it stays hidden until a limit handler
    // places and shows it.
    HatchFrame(QWidget* image, const char* name, const QColor& colour)
        : QFrame(image), colour_(colour)
    {
        ui::Named(this, name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A BDiagPattern brush paints only diagonal lines, so the image between them stays
        // visible.
        p.fillRect(rect(), QBrush(colour_, Qt::BDiagPattern));
    }

private:
    QColor colour_;
};

}  // namespace

// ---------------------------------------------------------------- building

void TForm1::BuildSettingsControls()
{
    // The page holding the template choice gets a minimum size of at least 1000 by 560. A larger
    // minimum it already had is kept.
    QWidget* body = templates->parentWidget();
    body->setMinimumSize(std::max(body->minimumWidth(), 1000), std::max(body->minimumHeight(), 560));

    newScale = ui::Button(body, "newScale", QStringLiteral("Save settings"), {172, 116, 120, 28});
    newScale->setToolTip(QStringLiteral("save the current analysis setting (FFT window, etc)"));

    // Frequency limits of the analysis, with their shadings over the sound images.
    ui::Label(body, nullptr, QStringLiteral("Frequency limits"), {400, 8, 200, 18});
    // Each limit starts at its extreme: the high pass at the bottom (10000) and the low pass at
    // the top (0).
    range_down = LimitSlider(body, "range_down", 10000, {400, 30, 24, 200},
                             QStringLiteral("frequency range (high pass)"));
    range_up = LimitSlider(body, "range_up", 0, {470, 30, 24, 200},
                           QStringLiteral("frequency range (low pass)"));
    range_down_val = ui::Number(body, "range_down_val", 0, 0, {390, 234, 60, 18});
    range_up_val = ui::Number(body, "range_up_val", 10000, 0, {460, 234, 60, 18});
    ui::Label(body, nullptr, QStringLiteral("high pass"), {388, 254, 70, 18});
    ui::Label(body, nullptr, QStringLiteral("low pass"), {460, 254, 70, 18});
    // This second pair is built hidden, and no handler is connected to it.
    range_down2 = LimitSlider(body, "range_down2", 10000, {540, 30, 24, 200}, QString());
    range_up2 = LimitSlider(body, "range_up2", 0, {570, 30, 24, 200}, QString());
    for (QSlider* s : {range_down2, range_up2}) {
        s->setToolTip(QStringLiteral("not applied"));
        s->hide();
    }
    // The shadings lie over the sound images: red below the lower limit, blue above the upper.
    delete range_down_shading;
    delete range_up_shading;
    range_down_shading = new HatchFrame(s1.image, "range_down_shading", Qt::red);
    range_up_shading = new HatchFrame(s1.image, "range_up_shading", Qt::blue);
    range_down_shading2 = new HatchFrame(s2.image, "range_down_shading2", Qt::red);
    range_up_shading2 = new HatchFrame(s2.image, "range_up_shading2", Qt::blue);

    ui::Label(body, nullptr, QStringLiteral("Minimum peak frequency"), {640, 8, 200, 18});
    // The minimum peak frequency slider runs from -100 to 10000 and starts at 500. Its number
    // label below starts at the same value.
    min_peak_freq = ui::Slider(body, "min_peak_freq", -100, 10000, 500);
    min_peak_freq->setGeometry(640, 28, 200, 22);
    min_peak = ui::Number(body, "min_peak", 500, 0, {846, 28, 60, 20});

    noise_detect = ui::Radio(body, "noise_detect", QStringLiteral("Noise rejection"),
                             {QStringLiteral("Off"), QStringLiteral("On")}, 0, 2);
    noise_detect->setGeometry(640, 58, 200, 58);
    BitBtn23 = ui::Button(body, "BitBtn23", QStringLiteral("?"), {846, 76, 28, 26});
    ui::Label(body, nullptr, QStringLiteral("Rejection ratio (%)"), {640, 120, 200, 18});
    noise_ratio = ui::Slider(body, "noise_ratio", 0, 100, 50);
    noise_ratio->setGeometry(640, 140, 200, 22);
    noise_tb = ui::Number(body, "noise_tb", 50, 0, {846, 140, 60, 20});

    boost = ui::Check(body, "boost", QStringLiteral("Boost Amplitude"), false, {640, 172, 200, 22});
    ui::Label(body, nullptr, QStringLiteral("Fundamental frequency: lowest (Hz)"),
              {640, 200, 240, 18});
    // The lowest fundamental frequency slider runs from 100 to 1000 Hz and starts at 300.
    minfr_tb = ui::Slider(body, "minfr_tb", 100, 1000, 300);
    minfr_tb->setGeometry(640, 220, 200, 22);
    minfr = ui::Number(body, "minfr", 300, 0, {846, 220, 60, 20});

    pitch_method = ui::Radio(
        body, "pitch_method", QStringLiteral("Pitch method"),
        {QStringLiteral("Cepstrum (pitch=peak spectrum of log spectrum)"),
         QStringLiteral("Mean Frequency"),
         QStringLiteral("Dynanic alternation between Cepstrum and Mean Frequency"),
         QStringLiteral("Fundamental frequency (yinacf algorithm)")},
        2);
    pitch_method->setGeometry(8, 290, 440, 116);
    age_or_day = ui::Radio(body, "age_or_day", QStringLiteral("Day of syllable records"),
                           {QStringLiteral("day=age"), QStringLiteral("day=day of month")}, 1, 2);
    age_or_day->setGeometry(460, 290, 260, 58);
    calc_contours =
        ui::Check(body, "calc_contours", QStringLiteral("show contours"), true, {460, 356, 200, 22});

    // The pitch estimator of each sound, on its own page.
    for (int n : {1, 2}) {
        SoundControls& c = n == 1 ? s1 : s2;
        // Each sound's estimator choice sits on that sound's own page, which is the parent of its
        // scroll area. The pointer is kept in the member for that sound.
        QWidget* page_body = c.scroll->parentWidget();
        RadioGroup* r = ui::Radio(
            page_body, n == 1 ? "cepst_pitch" : "cepstrum_pitch2", QString(),
            {QStringLiteral("Pitch (cepst)"),
             n == 1 ? QStringLiteral("Fund. freq.") : QStringLiteral("Fund. Freq.")},
            n == 1 ? 0 : 1, 2);
        r->setGeometry(4, 668, 324, 30);
        // The margins are set only when the radio group has a layout.
        if (r->layout())
            r->layout()->setContentsMargins(6, 0, 6, 0);
        (n == 1 ? cepst_pitch : cepstrum_pitch2) = r;
    }
    // Connecting comes last because every connect needs the widget pointers made above.
    ConnectSettingsHandlers();
}

// Each lambda drops the signal's arguments and calls the handler, except for the template choice,
// which passes the chosen index. valueChanged and toggled also fire on changes made from code.
// QComboBox::activated fires only on a user's choice.
void TForm1::ConnectSettingsHandlers()
{
    connect(range_down, &QSlider::valueChanged, this, [this] { range_downChange(); });
    connect(range_up, &QSlider::valueChanged, this, [this] { range_upChange(); });
    connect(min_peak_freq, &QSlider::valueChanged, this, [this] { min_peak_freqChange(); });
    connect(noise_detect, &RadioGroup::itemClicked, this, [this] { noise_detectClick(); });
    connect(noise_ratio, &QSlider::valueChanged, this, [this] { noise_ratioChange(); });
    connect(BitBtn23, &QPushButton::clicked, this, [this] { BitBtn23Click(); });
    connect(boost, &QCheckBox::toggled, this, [this] { boostClick(); });
    connect(minfr_tb, &QSlider::valueChanged, this, [this] { minfr_tbChange(); });
    connect(cepst_pitch, &RadioGroup::itemClicked, this, [this] { cepst_pitchClick(1); });
    connect(cepstrum_pitch2, &RadioGroup::itemClicked, this, [this] { cepst_pitchClick(2); });
    connect(pitch_method, &RadioGroup::itemClicked, this, [this] { pitch_methodClick(); });
    connect(age_or_day, &RadioGroup::itemClicked, this, [this] { age_or_dayClick(); });
    connect(calc_contours, &QCheckBox::toggled, this, [this] { calc_contoursClick(); });
    connect(templates, &QComboBox::activated, this, [this](int index) { templatesChange(index); });
    // With no template the choice offers nothing to choose: a press on it tells why.
    templates->installEventFilter(this);
    connect(newScale, &QPushButton::clicked, this, [this] { newScaleClick(); });
}

// ---------------------------------------------------------------- frequency limits

double TForm1::FrequencyLimitHz(int position) const
{
    // Without the Options window a rate of 44100 Hz is assumed. The limit also depends on sound
    // 1's frequency range slider, whichever image the shading lies over.
    const double rate = option ? option->sampling_rate : 44100.0;
    return explore::FrequencyLimit(position, rate, s1.frequency_range->value());
}

// The shading's rows are given in picture rows and are scaled to the control when it stretches its
// picture. Example: a picture 280 rows high shown in a 560-pixel control gives k = 2, so top 50
// and height 100 become y 100 and height 200.
void TForm1::PlaceShading(QFrame* shading, TImageControl* image, int top, int height)
{
    // Rows of the picture's 250 image rows, as the control shows them.
    const int rows = std::max(image->Picture().height(), 1);
    // Rows is kept at least 1 so an empty picture causes no division by zero. The height is kept
    // at least one pixel so the frame never vanishes.
    const double k = image->Stretch() ? static_cast<double>(image->height()) / rows : 1.0;
    shading->setGeometry(0, static_cast<int>(top * k), image->width(),
                         std::max(static_cast<int>(height * k), 1));
}

// Moving the high pass shades both images and shows the limit in Hz. It then offers both sounds a
// reload and passes the limits on to the Options window.
void TForm1::range_downChange()
{
    // The strip would hide the shading: sound 1's image takes its whole height.
    if (!preview_toggle1)
        PreviewClick(s1.preview_button);
    const int position = range_down->value();
    const explore::Shade shade = explore::HighPassShade(position);
    PlaceShading(range_down_shading, s1.image, shade.top, shade.height);
    range_down_shading->show();
    range_down_val->setValue(FrequencyLimitHz(position));
    PlaceShading(range_down_shading2, s2.image, shade.top, shade.height);
    range_down_shading2->show();
    OfferDisplayUpdate(2);
    OfferDisplayUpdate(1);
    ApplyFrequencyLimits();
    // At the bottom, which is the starting position, only sound 1's shading is hidden again.
    if (position == 10000)
        range_down_shading->hide();
}

// This follows the same steps as the high pass, for the upper limit. At the top (0), sound 1's
// shading is hidden again.
void TForm1::range_upChange()
{
    const int position = range_up->value();
    const explore::Shade shade = explore::LowPassShade(position);
    PlaceShading(range_up_shading, s1.image, shade.top, shade.height);
    range_up_shading->show();
    range_up_val->setValue(FrequencyLimitHz(position));
    ApplyFrequencyLimits();
    PlaceShading(range_up_shading2, s2.image, shade.top, shade.height);
    range_up_shading2->show();
    OfferDisplayUpdate(1);
    OfferDisplayUpdate(2);
    if (position == 0)
        range_up_shading->hide();
}

// The Hz values shown in the labels are turned back into Options slider positions using the bin
// width and sound 1's frequency range. The notifying setters let the Options window's own handlers
// run.
void TForm1::ApplyFrequencyLimits()
{
    if (option) {
        const double bin = option->bin_width;
        const int range = s1.frequency_range->value();
        option->min_freq.setPositionAndNotify(
            explore::LimitSliderPosition(range_down_val->value(), bin, range));
        option->max_freq.setPositionAndNotify(
            explore::LimitSliderPosition(range_up_val->value(), bin, range));
    }
    // The shadings are resized to the current widths of their images, which may have changed since
    // the shadings were placed.
    range_down_shading->resize(s1.image->width(), range_down_shading->height());
    range_up_shading->resize(s1.image->width(), range_up_shading->height());
    range_down_shading2->resize(s2.image->width(), range_down_shading2->height());
    range_up_shading2->resize(s2.image->width(), range_up_shading2->height());
}

// Sound 2's frequency range is shown as the sampling rate divided by d = 1 << clamp(4 - position,
// 0, 3). Example at 44100 Hz: position 4 gives d = 1 (44100), position 3 gives 22050, and position
// 1 or lower gives d = 8 (5512). Positions above 4 also give d = 1.
void TForm1::frequency_range2Change()
{
    const int position = s2.frequency_range->value();
    // Sound 1's slider follows, with its own handler.
    s1.frequency_range->setValue(position);
    const int d = 1 << std::clamp(4 - position, 0, 3);
    s2.frequency_range_val->setValue(static_cast<int>(calc2.sampling_rate) / d);
    if (option)
        option->frequency_range_hz = static_cast<float>(s2.frequency_range_val->value());
    frequency_rangeChange(this);
}

// ---------------------------------------------------------------- other analysis settings

void TForm1::OfferBothUpdates()
{
    OfferDisplayUpdate(1);
    OfferDisplayUpdate(2);
}

// The number label shows the raw slider position. The conversion to a bin happens only on the
// Options side.
void TForm1::min_peak_freqChange()
{
    const int position = min_peak_freq->value();
    // The Options window's slider follows; its handler sets the minimum peak bin.
    if (option)
        option->min_peak_freq.setPositionAndNotify(position);
    min_peak->setValue(position);
    OfferBothUpdates();
}

// The Options window's choice follows through its notifying setter. A changed setting then offers
// both sounds a reload, because the noise test applies only when a sound is opened.
void TForm1::noise_detectClick()
{
    if (option)
        option->noise_detect.setItemIndexAndNotify(noise_detect->itemIndex());
    OfferBothUpdates();
}

void TForm1::noise_ratioChange()
{
    const int position = noise_ratio->value();
    if (option)
        option->Noise_ratio.setPositionAndNotify(position);
    noise_tb->setValue(position);
    OfferBothUpdates();
}

void TForm1::BitBtn23Click()
{
    ui::showMessageAt(
        QStringLiteral("This setting exclude sounds according to the distribution of their power "
                       "spectrum \n For example, if the amount of power below 500Hz is more than "
                       "50% of the total power\nVirelle will reject that sound. You can use this "
                       "filter to exclude high frequencies \n by selecting 'above' and you can "
                       "also change the rejection ratio.  \n\n NOTE:  You must re-open the sound "
                       "for the new settings to take effect."),
        162, 140);
}

// The Options check box is set and its click handler is then called directly. Sound 1 is reloaded
// under a wait cursor, which is restored when `wait` leaves scope.
void TForm1::boostClick()
{
    if (option) {
        option->boost_amp.setChecked(boost->isChecked());
        option->boost_ampClick();
    }
    ui::WaitCursor wait;
    UpdateDisplay(1);
}

void TForm1::minfr_tbChange()
{
    const int position = minfr_tb->value();
    minfr->setValue(position);
    if (option)
        option->minfr_tb.setPositionAndNotify(position);
}

// Choosing the fundamental frequency on either sound's page sets the Options pitch method to 3,
// the tracker. Choosing the cepstrum undoes that only when the method is 3. It restores this
// window's own method choice, or the cepstrum (0) if that choice is also 3.
void TForm1::cepst_pitchClick(int sound)
{
    // Both sounds' choices write the one flag of the parameter block.
    SoundControls& c = sound == 1 ? s1 : s2;
    const bool cepstrum = (sound == 1 ? cepst_pitch : cepstrum_pitch2)->itemIndex() == 0;
    c.feature[1]->setText(cepstrum ? QStringLiteral("Pitch") : QStringLiteral("Fund. freq."));
    // The fundamental frequency is the tracker of the pitch methods; the cepstral pitch is the
    // method this window's own choice shows (the cepstrum when that is the tracker).
    if (option) {
        if (!cepstrum)
            option->pitch_method.setItemIndexAndNotify(3);
        else if (option->pitch_method.itemIndex() == 3)
            option->pitch_method.setItemIndexAndNotify(pitch_method->itemIndex() == 3
                                                           ? 0
                                                           : pitch_method->itemIndex());
    }
    // A reload is offered only while the sound's paging controls show.
    if (c.pagination->isVisible())
        c.update_display->show();
}

// The setter used here does not notify, so the Options window's pitch method handler does not run.
void TForm1::pitch_methodClick()
{
    if (option)
        option->pitch_method.setItemIndex(pitch_method->itemIndex());
}

void TForm1::age_or_dayClick()
{
    if (option)
        option->age_or_day.setItemIndexAndNotify(age_or_day->itemIndex());
}

// Contours are computed when a sound is opened, so turning them on only asks for a reload. Turning
// them off does nothing here.
void TForm1::calc_contoursClick()
{
    if (calc_contours->isChecked())
        ui::showMessage(QStringLiteral("please open the sound again to enable contours display"));
}

// ---------------------------------------------------------------- templates

void TForm1::templatesChange(int index)
{
    if (templates->count() == 0) {
        ui::messageBox(QStringLiteral("There are no saved settings. Click 'Save BRX settings' to "
                                      "save the current setting"),
                       QString(), ui::btnOk);
        return;
    }
    // The choice is made only when the Options window has a scale table and the index falls within
    // the items.
    if (!option || !option->scale || index < 0 || index >= templates->count())
        return;
    platform::db::Table& scale = *option->scale;
    // The items are the rows of the table's last read, in its order: item i is row i + 1.
    if (!scale.active() || index >= scale.recordCount()) {
        TellProblem(QStringLiteral("The settings templates are no longer those of the table; "
                                   "they are read again."));
        FillTemplates();
        return;
    }
    try {
        // Record numbers start at 1, so item 0 is record 1.
        scale.setRecNo(index + 1);
        // The row's domain must equal the item's text. A differing name means the table changed
        // since the list was filled.
        if (scale.fieldByName(QStringLiteral("domain")).asString() != templates->itemText(index)) {
            TellProblem(QStringLiteral("The settings templates are no longer those of the "
                                       "table; they are read again."));
            FillTemplates();
            return;
        }
        const explore::TemplateValues values = ReadTemplate(scale);
        // A template with any value missing leaves every control as it was, rather than applying
        // part of it.
        if (!values.missing.isEmpty()) {
            TellProblem(QStringLiteral("The template \"%1\" has no value for %2; nothing was "
                                       "applied.")
                            .arg(templates->itemText(index), values.missing));
            return;
        }
        option->LoadFeatureScale();
        // The template applies to sound 1 when its page shows, and to sound 2 on any other page.
        ApplyTemplate(display->currentPage() == Song1 ? 1 : 2, values);
    } catch (const DbError& e) {
        TellProblem(e);
    }
}

explore::TemplateValues TForm1::ReadTemplate(const platform::db::Table& scale) const
{
    // A column absent from the table gives an empty text. ParseTemplate decides from the texts
    // which values are missing.
    std::array<QString, explore::kTemplateColumns> texts;
    for (int i = 0; i < explore::kTemplateColumns; ++i) {
        const QString column = QLatin1String(explore::kTemplateColumnNames[i]);
        texts[static_cast<size_t>(i)] =
            scale.hasField(column) ? scale.fieldByName(column).asString() : QString();
    }
    return explore::ParseTemplate(texts);
}

void TForm1::ApplyTemplate(int sound, const explore::TemplateValues& v)
{
    SoundControls& c = sound == 2 ? s2 : s1;
    // In the table's order; a control raises its change handler when its position changes.
    c.derivTB->setValue(v.deriv_thresh);
    c.entropyTb->setValue(v.entropy_thresh);
    c.brightness->setValue(v.display_contrast);
    c.frequency_range->setValue(v.frequency_range);
    c.data_window->setValue(v.FFT_window);
    c.advance->setValue(v.advance_window);
    c.frame->hp_big->setValue(v.hp_big);
    c.frame->hp_small->setValue(v.hp_small);
    // The two handlers are called directly so they run even when setValue left a position
    // unchanged and raised nothing.
    c.frame->hp_bigChange(this);
    c.frame->hp_smallChange(this);
}

void TForm1::newScaleClick()
{
    if (option) {
        try {
            // A database error while saving is reported. The template list is still refilled from
            // the table afterwards.
            option->newScaleClick();
        } catch (const DbError& e) {
            TellProblem(e);
        }
    }
    FillTemplates();
    // The row just saved (the last) is shown chosen; choosing it from code applies nothing.
    if (templates->count() > 0)
        templates->setCurrentIndex(templates->count() - 1);
}
