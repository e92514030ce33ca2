// The displays and options of the window with slave channels: the overlay lines and threshold
// sliders of the derivative image, the gains of the slave traces, the keeping criteria, the save
// mode, the folder policy and the pacing.
#include "live/ui/sal.h"

#include "charts/ui/markchart.h"
#include "processing/ui/optionswindow.h"
#include "frame/ui/helpcontext.h"
#include "frame/ui/launcherlink.h"
#include "platform/dialogs.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>

namespace {

// Turns one overlay line of the derivative image on or off from a toggle button's checked state,
// stored as 1 or 0. The line index addresses image.lines directly, so it must be one of the
// CKX_FeatureImage constants such as kPitch or kAM.
void SetLine(CKX_FeatureImage& image, int line, const QToolButton* button)
{
    image.lines[line].visible = button->isChecked() ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- overlay lines

void Tsal::PitchBClick()
{
    // Each of these seven click handlers copies its button's state into the overlay line of the
    // same feature on the engine's derivative image. None of them redraws Image1 itself.
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kPitch, PitchB);
}
void Tsal::EntropyBClick()
{
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kEntropy, EntropyB);
}
void Tsal::FMBClick()
{
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kFM, FMB);
}
void Tsal::PitchGoodnessBClick()
{
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kGoodness, PitchGoodnessB);
}
void Tsal::DerivPowerBClick()
{
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kAmplitude, DerivPowerB);
}
void Tsal::PeakFrBClick()
{
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kMeanFrequency, PeakFrB);
}
void Tsal::AMClick()
{
    SetLine(*master->engine.DerivImage(), CKX_FeatureImage::kAM, AM);
}

// ---------------------------------------------------------------- thresholds

namespace {

// The image of the last file with horizontal lines across it at the given heights.
QPixmap WithLines(const QImage& copy, std::initializer_list<std::pair<int, QColor>> lines)
{
    // Before any file has been drawn, image_copy is null, so the label gets an empty pixmap
    // instead of lines on a blank picture.
    if (copy.isNull())
        return QPixmap();
    // The lines go onto a local copy, so image_copy stays free of lines. Each slider move
    // therefore starts again from the clean image and leaves no earlier line behind.
    QImage image = copy;
    QPainter p(&image);
    for (const auto& [y, colour] : lines) {
        p.setPen(colour);
        // Each line spans the whole width at row y. A y outside 0 to height-1 draws nothing that
        // can be seen.
        p.drawLine(0, y, image.width() - 1, y);
    }
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace

// The slider position is the row of the yellow line, and the indicator shows 125 minus it:
// position 60 shows 65. The Entropy and Amplitude buttons are checked with setChecked, which does
// not emit clicked, so the overlay handlers above do not run.
void Tsal::DerivThresh1Change()
{
    const int position = DerivThresh1->value();
    EntropyB->setChecked(true);
    DerivPowerB->setChecked(true);
    deriv_ind1->setValue(125 - position);
    Image1->setPixmap(WithLines(image_copy, {{position, Qt::yellow}}));
    // The setting is written only after the settings have been read. This keeps the loading of a
    // stored value into the slider from writing it straight back. master_row is kept equal to the
    // stored position.
    if (settings_read && DataForm) {
        // The window's Save stores the threshold again.
        const TDataForm::SaveStoresAgain by_save(DataForm);
        DataForm->WriteSettingFromBox(DerivThresh1, AnimalRow(), QStringLiteral("deriv_thresh"),
                                      QString::number(position));
        master_row.segmentation.deriv_thresh = static_cast<float>(position);
    }
}

// The position p becomes an entropy threshold of -p/100: the default 200 gives -2.0. Both lines
// are redrawn, so the yellow amplitude line stays beside the red one, whose row comes from
// live::EntropyLineY.
void Tsal::entropyThresh1Change()
{
    const int position = entropyThresh1->value();
    EntropyB->setChecked(true);
    DerivPowerB->setChecked(true);
    const int y = live::EntropyLineY(position);
    if (option)
        option->entropy_detect_thresh = static_cast<float>(-position * 0.01);
    ent_ind1->setValue(-position * 0.01);
    Image1->setPixmap(
        WithLines(image_copy, {{y, Qt::red}, {DerivThresh1->value(), Qt::yellow}}));
    if (settings_read && DataForm) {
        // The window's Save stores the threshold again.
        const TDataForm::SaveStoresAgain by_save(DataForm);
        DataForm->WriteSettingFromBox(entropyThresh1, AnimalRow(),
                                      QStringLiteral("entropy_thresh"), QString::number(position));
        master_row.segmentation.entropy_thresh = static_cast<float>(position);
    }
}

// With no slice in the derivative image there is nothing to draw, so the slider only takes effect
// once a file has been analysed.
void Tsal::Brightness1Change()
{
    // The last file's image again, at the new contrast (position x 0.0256).
    if (master->engine.DerivImage()->SliceCount() > 0)
        DrawDerivativeImage();
}

// Item 0, fit, stretches the image into a fixed 663-pixel width. Any other item clears the size
// limits, so that adjustSize can give the label its pixmap's own size.
void Tsal::image_stretch1Click()
{
    if (image_stretch1->itemIndex() == 0) {
        Image1->setScaledContents(true);
        Image1->setFixedSize(663, Image1->height());
    } else {
        Image1->setScaledContents(false);
        Image1->setMinimumSize(0, 0);
        Image1->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Image1->adjustSize();
    }
}

// s is the 1-based slave number, and i = s-1 indexes the per-slave arrays. The x range is kept and
// the y top becomes gain x 200: gain 10 gives 0 to 2000.
void Tsal::gain1Change(int s)
{
    const size_t i = static_cast<size_t>(s - 1);
    const QRectF r = RChart[i]->Range();
    RChart[i]->SetRange(r.x(), r.x() + r.width(), 0, gain[i]->value() * 200.0);
}

// ---------------------------------------------------------------- save mode, folders, pacing

void Tsal::LockEdits(bool lock)
{
    // Locks or unlocks the master's input and output folders and the animal ID together. A locked
    // edit turns silver and gets a tooltip saying how to unlock it.
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{chan_in[0], chan_out[0], ID_1}) {
        e->setReadOnly(lock);
        e->setStyleSheet(lock ? QStringLiteral("QLineEdit { background: silver; }")
                              : QStringLiteral("QLineEdit { background: white; }"));
        e->setToolTip(lock ? QStringLiteral("click 'hold on' to enable") : QString());
    }
}

// Items follow the order in BuildOptionsPage. Item 3, save nothing, warns the user and unlocks the
// edits when not monitoring. Item 2 leaves the edits as they are, and items 0, 1 and 4 lock them.
void Tsal::save1Click()
{
    const int item = save1->itemIndex();
    if (item == 3) {
        // Only while stopped: monitoring keeps its edits locked.
        if (!monitoring)
            LockEdits(false);
        ui::messageBox(QStringLiteral("Warning: No data will be saved!"), QStringLiteral("Live"),
                       ui::btnOk, ui::Icon::Warning);
    } else if (item != 2) {
        LockEdits(true);
    }
}

void Tsal::help5Click()
{
    ui::messageBox(
        QStringLiteral("The live analysis may interfere with the recorder program: while the "
                       "processor is fully busy, the recorder's playback may fail. The analysis "
                       "can be slowed down by short pauses during the spectral analysis. Watch the "
                       "processor load (a system monitor) while the recorder runs, and raise "
                       "\"Slow-down execution\" until the peak load is 70% or less (60 to 70% is "
                       "suggested)."),
        QStringLiteral("Live"), ui::btnOk, ui::Icon::Information);
}

void Tsal::BitBtn2Click()
{
    // When there is no option object, the Options window is still shown.
    if (option)
        option->return_to_launcher = false;
    ShowOptionsWindow();
}

void Tsal::BitBtn1Click()
{
    ShowLauncher();
}

void Tsal::BitBtn37Click()
{
    ShowHelpContext(1430);
}
