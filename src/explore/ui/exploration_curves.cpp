// The feature buttons of the sound pages: each shows or hides the curve of its feature over the
// sound's image and marks the feature's column in the sound's lists. Also the saving of a
// sound's image and the window's mirrors of the Options window's contour and pitch settings.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>

namespace {

// What a feature button (by its index in the Features menu's order) shows and marks.
struct CurveButton {
    int line;      // the curve line of the feature images
    int column;    // the list column it marks
    bool smoothed; // the smoothed segmentation feature follows it
};
const CurveButton kCurves[TForm1::kCurveButtons] = {
    {CKX_FeatureImage::kAmplitude, 2, true},
    {CKX_FeatureImage::kPitch, 3, true},
    {CKX_FeatureImage::kMeanFrequency, 4, true},
    {CKX_FeatureImage::kPrincipalFrequency, 5, false},
    {CKX_FeatureImage::kGoodness, 6, true},
    {CKX_FeatureImage::kFM, 7, true},
    {CKX_FeatureImage::kAM, 8, true},
    {CKX_FeatureImage::kEntropy, 9, true},
    {CKX_FeatureImage::kContinuityT, 10, true},
    {CKX_FeatureImage::kContinuityF, 11, true},
    {CKX_FeatureImage::kDAS, 12, false},
};

}  // namespace

void TForm1::FeatureButtonClick(int feature, QObject* sender)
{
    if (feature < 0 || feature >= kCurveButtons)
        return;
    const size_t f = static_cast<size_t>(feature);
    int n = 0;
    if (sender == m1.curve[f] || display->currentPage() == Song1)
        n = 1;
    else if (sender == m2.curve[f] || display->currentPage() == Song2)
        n = 2;
    else
        return;
    Sound s = S(n);
    MeasureControls& m = n == 1 ? m1 : m2;
    const CurveButton& curve = kCurves[f];
    const bool down = m.curve[f]->isDown();
    HighlightFeatureColumn(down ? curve.column : 0, n);
    // Curves accumulate only while the group button is down.
    if (!m.group->isDown())
        HideFeatureLines(s.calc);
    CKX_FeatureImage& image = ShownImage(n);
    image.lines[curve.line].visible = down ? 1 : 0;
    if (curve.smoothed && s.Set().smooth_feature)
        image.SmoothedFeatureLine()->visible = down ? 1 : 0;
    DrawSoundImage(n);
    DrawTimeLabels(n);
    DrawOutlineMarkers(s.c.image, s.start, s.end);
    if (curve.smoothed && option)
        option->show_feature_curve = true;
}

void TForm1::mfaBClick(int sound)
{
    Sound s = S(sound);
    MeasureControls& m = sound == 1 ? m1 : m2;
    if (!m.group->isDown())
        HideFeatureLines(s.calc);
    ShownImage(sound).MeanFrequencyAmpLine()->visible = m.mfa->isDown() ? 1 : 0;
    DrawSoundImage(sound);
    DrawTimeLabels(sound);
    DrawOutlineMarkers(s.c.image, s.start, s.end);
}

// ---------------------------------------------------------------- saving the image

void TForm1::SaveBClick()
{
    save_image_sound2 = false;
    SaveSonogramImage();
}

void TForm1::SaveB2Click()
{
    save_image_sound2 = true;
    SaveSonogramImage();
}

void TForm1::SaveSonogramImage()
{
    const int n = save_image_sound2 ? 2 : 1;
    SoundControls& c = n == 1 ? s1 : s2;
    const QImage& picture = c.image->Picture();
    if (picture.isNull()) {
        ui::showMessage(QStringLiteral("There is no sonogram to save: open a sound first."));
        return;
    }
    QString file;
    if ((n == 1 ? m1 : m2).autosave_image->isChecked()) {
        // Named after the sound, in the data root.
        const QString root = platform::brxHome();
        platform::ensureFolder(root);
        file = QDir(root).filePath(c.name->text().chopped(std::min<qsizetype>(4, c.name->text().size()))
                                   + QStringLiteral(".bmp"));
    } else {
        file = ui::getSaveFileName(QStringLiteral("Please choose a name for song immage file"),
                                   platform::mapPath(SaveGraph_folder),
                                   QStringLiteral("Bitmap (*.bmp)"));
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".bmp");
        if (!file.isEmpty())
            SaveGraph_folder = QFileInfo(file).absolutePath();
        if (file.isEmpty())
            return;
    }
    // The format follows the name's extension.
    if (!picture.save(file))
        ui::messageBox(QStringLiteral("The sonogram could not be saved as %1.").arg(file),
                       QString(), ui::btnOk, ui::Icon::Error);
}

// ---------------------------------------------------------------- settings mirrors

void TForm1::contour_threshChange(QObject* sender)
{
    if (!option)
        return;
    const bool second = sender == m2.contour_thresh;
    MeasureControls& m = second ? m2 : m1;
    option->contour_thresh.setPosition(m.contour_thresh->value());
    m.contour_thresh_val->setValue(option->contour_thresh.position());
    m.contour_bias->setValue(200 - option->contour_biasTB.position());
    // Only sound 1's slider offers the update.
    if (!second)
        OfferDisplayUpdate(1);
}

void TForm1::contour_biasTBChange(QObject* sender)
{
    if (!option)
        return;
    const bool second = sender == contour_biasTB2;
    MeasureControls& m = second ? m2 : m1;
    option->contour_biasTB.setPosition((second ? contour_biasTB2 : contour_biasTB)->value());
    m.contour_thresh_val->setValue(option->contour_thresh.position());
    m.contour_bias->setValue(200 - option->contour_biasTB.position());
}

void TForm1::adjust_pitchClick()
{
    if (option)
        option->pitch_averaging.setItemIndex(adjust_pitch->isChecked() ? 1 : 0);
}

void TForm1::sound_detection_termsClick()
{
    if (!option)
        return;
    const bool both = sound_detection_terms->itemIndex() == 0;
    option->detect_both = both;
    option->detect_either = !both;
}
