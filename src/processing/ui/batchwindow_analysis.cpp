// The analysis of one sound file by the batch window, what becomes of a rejected file, the
// single-file analysis of the segmentation page, and the derivative image with its syllable
// marks and overlay lines.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

double ElapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

void Tbatch::SetEngineDrawing(bool on)
{
    feature_calc.draw_images = on ? 1 : 0;
    feature_calc.SetDrawWindows(on ? 1 : 0);
}

void Tbatch::ResetRawTime()
{
    filer.raw_time = 0;
}

// ---------------------------------------------------------------- one file

void Tbatch::AnalyzeBatchFile(const QString& path)
{
    if (!option)
        return;
    if (option->stop_processing) {
        // The output stage asked to stop: the run ends, and says why.
        if (running)
            HaltRun(option->output_error_text.isEmpty()
                        ? QStringLiteral("The output stage asked to stop.")
                        : option->output_error_text);
        return;
    }
    current_file = path;
    SetBlockForBatch();
    // The file is filed by the window's present choices, by a filer of its own: a run going on
    // keeps its tables, its place and its filer.
    RunFiler single(DataForm);
    single.choices = BatchFilingChoices();
    EngineRun engine(feature_calc, channel_readers.data(), slave_count);
    engine.parameters = option->Snapshot();
    engine.filter = equalize->isChecked() ? &equalizer : nullptr;
    FilerRun filing(single, feature_calc);
    const RunOutcome outcome = RunDriver(engine, filing, *this).AnalyseFile(path);
    // A file refused for the memory its analysis would need says why: the list of skipped files
    // is not on the page where a file is analysed alone.
    if (outcome.skip == RunOutcome::Skip::TooLarge)
        ui::messageBox(outcome.reason, QString(), ui::btnOk);
}

void Tbatch::FileDone(const RunOutcome& outcome)
{
    // A file counts once its outcome is known (it is filed while the next one is analysed).
    ++tally.files_processed;
    tally.engine_ms += outcome.engine_ms;
    tally.filer_wait_ms += outcome.waited_ms;
    tally.sound_seconds += outcome.sound_seconds;
    const QString& path = outcome.file;
    switch (outcome.kind) {
        case RunOutcome::Kind::DatabaseFailed:
            // The run ends with the reason (RunEnded).
            return;
        case RunOutcome::Kind::Skipped:
            // A file whose time stamp, sound or rows could not be taken, that the file table
            // names already, or whose name is not text, is passed over and listed with the
            // reason; the run goes on.
            tally.Skip(path, outcome.reason);
            ShowSkipped();
            if (outcome.skip == RunOutcome::Skip::TimeStamp
                || outcome.skip == RunOutcome::Skip::PassedOver
                || outcome.skip == RunOutcome::Skip::Untexted)
                return;
            if (outcome.skip == RunOutcome::Skip::Refused) {
                // Nothing of the file was stored and its sound file is where it was.
                tally.database_ms += outcome.filing_ms;
                rec1->setStyleSheet(QStringLiteral("color: red;"));
                rec1->setText(QStringLiteral("Not stored"));
            }
            break;
        case RunOutcome::Kind::Accepted:
        case RunOutcome::Kind::Rejected:
        case RunOutcome::Kind::Rescued:
            ShowAnalysedFile(outcome);
            break;
    }
    tally.syllable_total += outcome.syllables_saved;
    counter->setText(QString::number(tally.syllable_total));
    counter->repaint();
    batch_process->update();
}

void Tbatch::ShowAnalysedFile(const RunOutcome& outcome)
{
    const QString real = platform::mapPath(outcome.file);
    if (outcome.accepted) {
        tally.database_ms += outcome.filing_ms;
        rec1->setStyleSheet(QStringLiteral("color: black;"));
        rec1->setText(QStringLiteral("Accepted"));
        ++tally.files_accepted;
        files_acceptedN->setText(QString::number(tally.files_accepted));
        tally.frames_total += outcome.frames_saved;
        msCounterN->setText(QString::number(tally.frames_total));
        file_table_index->setValue(file_table_index->value() + 1);
    } else {
        rec1->setStyleSheet(QStringLiteral("color: green;"));
        rec1->setText(QStringLiteral("Rejected"));
        switch (outcome.fate) {
            case RejectedFiling::Fate::Deleted:
                ++tally.rejected_deleted;
                tally.log << QStringLiteral("%1 was rejected and deleted").arg(real);
                break;
            case RejectedFiling::Fate::Moved:
                ++tally.rejected_moved;
                tally.log
                    << QStringLiteral("%1 was rejected and moved to %2").arg(real, outcome.moved_to);
                break;
            case RejectedFiling::Fate::InFolderAlready:
                tally.log
                    << QStringLiteral("%1 was rejected and is in its folder already").arg(real);
                break;
            case RejectedFiling::Fate::Stays:
            case RejectedFiling::Fate::Misfiled:
                break;
        }
    }
    // Every move that missed its target: the file's new place and why.
    for (const MisfiledFile& m : outcome.misfiled)
        tally.Misfile(m.file, m.place, m.reason);
    ShowLog();
}

void Tbatch::FileAnalysed(const RunOutcome& outcome)
{
    // The engine holds this file's results until the next file is analysed: what is shown of
    // them is drawn now, while its rows may still be filed.
    if (outcome.accepted && do_rhythm->isChecked())
        calc_rhythmClick();
    // Times of this file's frames go by its own frame spacing.
    const double ms = feature_calc.ms_per_frame;
    if (ms > 0)
        advanceTb->setValue(ms);
    ShowSyllableSummary();

    if (Draw1->isChecked()) {
        feature_calc.draw_images = 1;
        // Files that come faster than a picture can be looked at: this one waits, and is drawn
        // only if the run ends before the next file replaces it.
        if (running && picture_shown.isValid() && picture_shown.elapsed() < picture_interval_ms) {
            picture_pending = true;
            picture_pending_file = engine_run ? engine_run->FilesBegun() : 0;
            return;
        }
        DrawFilePicture();
    } else {
        feature_calc.draw_images = 0;
        picture_pending = false;  // the engine holds a file without a picture now
    }
}

void Tbatch::ShowPendingPicture()
{
    // Only while the engine holds that file: a run may end after the engine began the next.
    if (picture_pending && engine_run && engine_run->FilesBegun() == picture_pending_file)
        DrawFilePicture();
    picture_pending = false;
}

void Tbatch::DrawFilePicture()
{
    QElapsedTimer clock;
    clock.start();
    if (DrawDerivImage(false))
        ++tally.pictures_drawn;
    tally.image_ms += ElapsedMs(clock);
}

// ---------------------------------------------------------------- rejected sound files

int Tbatch::RejectedFileChoice() const
{
    if (save1->itemIndex() == 3 || wav_selection->itemIndex() != 1)
        return 0;
    return move_options->itemIndex();
}

void Tbatch::SingleFileClick()
{
    slave_count = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int remembered = save1->itemIndex();
    if (remembered == 3)
        save1Click();
    else
        save1->setItemIndex(3);
    auto restore = [&] {
        if (save1->itemIndex() == remembered)
            save1Click();
        else
            save1->setItemIndex(remembered);
        QApplication::restoreOverrideCursor();
    };
    try {
        if (DataForm)
            DataForm->Records.open();
        if (option)
            option->stop_processing = false;
        SetEngineDrawing(true);
        if (soundList->count() > 0 && option) {
            if (soundList->currentRow() < 0)
                soundList->setCurrentRow(0);
            option->output_folder_sound[0] = target_sound_file_folder->text();
            entropyTbChange();
            derivTBChange();
            feature_calc.SetDrawWindows(1);
            const QString file = soundList->fileName();
            option->sound_file[0] = file;
            option->ExtractTimeStamp(file);
            AnalyzeBatchFile(file);
            if (DataForm)
                RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
            counter->setText(QString::number(tally.syllable_total));
            calc_rhythm->setEnabled(true);
        } else {
            ui::showMessage(QStringLiteral("could not open sound file -- please click on a file!"));
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---------------------------------------------------------------- the image

namespace {

// A horizontal line over every column of row y of the picture (none outside it).
void RowLine(Rgb32Picture& picture, int y, uint32_t colour)
{
    if (y >= 0 && y < picture.height)
        std::fill_n(picture.Line(y), picture.width, colour);
}

}  // namespace

bool Tbatch::DrawDerivImage(bool threshold_lines)
{
    // Whatever the engine holds is drawn now: no picture of it waits any more.
    picture_pending = false;
    CKX_FeatureImage& image = *feature_calc.DerivImage();
    if (image.SliceCount() == 0)
        return false;
    image_threshold_lines = threshold_lines;
    // The segmentation page's thresholds as lines over the rendered columns (before the picture
    // is scaled to the view): yellow the primary's unless it adapts, cyan the secondary's.
    const bool lines = threshold_lines && option;
    const bool primary = lines && !option->seg_active.adapt_thresh;
    const bool secondary = lines && option->seg_active.sec_segmentation;
    const int primary_y = derivTB->value() * 148 / 125;
    const int secondary_y = entropyTb->value() * 148 / 125;
    auto drawLines = [&](Rgb32Picture& columns, int) {
        if (primary)
            RowLine(columns, primary_y, 0xFFFFFF00u);
        if (secondary)
            RowLine(columns, secondary_y, 0xFF00FFFFu);
    };
    // With "fit screen" the picture is made at the view's size from the columns a block at a
    // time (the engine makes them from its rows as they are drawn); a file with fewer frames
    // than the view is wide, and "unscaled", get one column per frame.
    Rgb32Picture picture;
    const bool unscaled = stretch->itemIndex() == 1;
    const QSize fit = FitScreenSize();
    if (unscaled
        || !image.RenderReduced(0, image.SliceCount(), fit.width(), fit.height(), picture, drawLines)) {
        image.Draw(picture);
        if (!picture.IsNull())
            drawLines(picture, 0);
    }
    if (picture.IsNull())
        return false;
    image_copy = ToQImage(std::move(picture));
    image_made_for = unscaled ? QSize() : fit;
    Image1->SetPicture(image_copy);
    picture_shown.start();
    stretchClick();
    // The note of frames left out belongs to the picture shown: a file drawn whole has none.
    rec1->setToolTip(image.DroppedSlices() > 0
                         ? QStringLiteral("The image shows the first %1 frames; %2 more were "
                                          "analysed")
                               .arg(image.SliceCount())
                               .arg(image.DroppedSlices())
                         : QString());
    return true;
}

void Tbatch::HideFeatureLines()
{
    CKX_FeatureImage& image = *feature_calc.DerivImage();
    for (int i = 0; i <= CKX_FeatureImage::kFeatureMinusThreshold; ++i)
        image.lines[i].visible = 0;
}

void Tbatch::RedrawSegmentation()
{
    if (!option)
        return;
    CKX_FeatureImage& image = *feature_calc.DerivImage();
    HideFeatureLines();
    ApplyBatchSegmentation();
    image.SetScale(static_cast<float>(std::exp(sldrBrightness->value() / 700.0)));
    const int range = static_cast<int>(option->frequency_range_hz);
    const float primary = Toption::SliderToThreshold(
        static_cast<unsigned>(Frame1->PrimaryFeature()), derivTB->value(), range);
    deriv_val->setValue(primary);
    Frame1->ShowPrimaryThreshold(primary);
    image.lines[CKX_FeatureImage::LineOfFeature(Frame1->PrimaryFeature())].visible = 1;
    if (option->seg_active.sec_segmentation) {
        entropyTb->setVisible(true);
        entropy_val->setVisible(true);
        option->seg_active.sec_segmented_feature = Frame1->SecondaryFeature();
        const float secondary = Toption::SliderToThreshold(
            static_cast<unsigned>(Frame1->SecondaryFeature()), entropyTb->value(), range);
        entropy_val->setValue(secondary);
        Frame1->ShowSecondaryThreshold(secondary);
        option->entropy_detect_thresh = static_cast<float>(125 - entropyTb->value());
        image.lines[CKX_FeatureImage::LineOfFeature(Frame1->SecondaryFeature())].visible = 1;
    } else {
        entropyTb->setVisible(false);
        entropy_val->setVisible(false);
    }
    CKX_FeatureCalc& e = feature_calc;
    // The engine segments and draws the frames it has with the settings as they are now: the
    // frames of the file last analysed are segmented again from their start, as an analysis at
    // these settings segments them, so the marks drawn and the summary row that counts them
    // tell of the same syllables. (Before, only the marks were made again, and the row kept the
    // count of the analysis until the next one.)
    e.SetSegmentation(option->Snapshot());
    e.Resegment();
    if (option->seg_active.smooth_feature || option->seg_active.adapt_thresh) {
        e.BuildImages();
        if (option->seg_active.adapt_thresh)
            image.lines[CKX_FeatureImage::kThreshold].visible = 1;
        if (option->seg_active.smooth_feature)
            image.lines[CKX_FeatureImage::kSmoothedFeature].visible = 1;
    }
    if (e.frames > 0)
        ShowSyllableSummary();
    DrawDerivImage(true);
}

void Tbatch::ShowSyllableSummary()
{
    // Durations in ms at the file's own frame spacing.
    const CKX_FeatureCalc& e = feature_calc;
    const double ms = e.ms_per_frame;
    analysis_summary->setItem(1, 5, new QTableWidgetItem(QString::number(e.max_syll_dur * ms)));
    analysis_summary->setItem(1, 6, new QTableWidgetItem(QString::number(e.max_bout_dur * ms)));
    analysis_summary->setItem(1, 4, new QTableWidgetItem(QString::number(e.syllable_number)));
}

void Tbatch::sldrBrightnessChange()
{
    feature_calc.DerivImage()->SetScale(static_cast<float>(std::exp(sldrBrightness->value() / 700.0)));
    DrawDerivImage(false);
}

namespace {

void ShowLine(CKX_FeatureCalc& e, int line, bool down)
{
    e.DerivImage()->lines[line].visible = down ? 1 : 0;
}

}  // namespace

void Tbatch::PitchBClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kPitch, PitchB->isChecked());
    DrawDerivImage(false);
}

void Tbatch::EntropyBClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kEntropy, EntropyB->isChecked());
    DrawDerivImage(false);
}

void Tbatch::FMBClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kFM, FMB->isChecked());
    DrawDerivImage(false);
}

void Tbatch::PeakFrBClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kMeanFrequency, PeakFrB->isChecked());
    DrawDerivImage(false);
}

void Tbatch::PitchGoodnessBClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kGoodness, PitchGoodnessB->isChecked());
    DrawDerivImage(false);
}

void Tbatch::DerivPowerBClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kAmplitude, DerivPowerB->isChecked());
    DrawDerivImage(false);
}

void Tbatch::AMClick()
{
    ShowLine(feature_calc, CKX_FeatureImage::kAM, AM->isChecked());
    DrawDerivImage(false);
}

void Tbatch::ShowOverlayButtons()
{
    ShowLine(feature_calc, CKX_FeatureImage::kPitch, PitchB->isChecked());
    ShowLine(feature_calc, CKX_FeatureImage::kEntropy, EntropyB->isChecked());
    ShowLine(feature_calc, CKX_FeatureImage::kFM, FMB->isChecked());
    ShowLine(feature_calc, CKX_FeatureImage::kAM, AM->isChecked());
    ShowLine(feature_calc, CKX_FeatureImage::kMeanFrequency, PeakFrB->isChecked());
    ShowLine(feature_calc, CKX_FeatureImage::kGoodness, PitchGoodnessB->isChecked());
}

std::vector<float> Tbatch::LastRhythmSpectrum(int range, int feature, int filter)
{
    const int size = CKX_FeatureCalc::RhythmBins(range);
    const float* spectrum = feature_calc.RhythmSpectrum(range, feature, filter);
    if (!spectrum)
        return std::vector<float>(static_cast<size_t>(size), 0.0f);
    return std::vector<float>(spectrum, spectrum + size);
}
