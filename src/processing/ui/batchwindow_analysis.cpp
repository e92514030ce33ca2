// The analysis of one sound file by the batch window, the single-file analysis of the
// segmentation page, and the derivative image with its syllable marks and overlay lines.
#include "processing/ui/batchwindow.h"

#include "engine/option.h"
#include "engine/ui/numlabel.h"
#include "engine/ui/radiogroup.h"
#include "frame/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

void Tbatch::SetEngineDrawing(bool on)
{
    feature_calc.draw_images = on ? 1 : 0;
    feature_calc.SetDrawWindows(on ? 1 : 0);
}

void Tbatch::ResetEngineRawTime()
{
    feature_calc.raw_time = 0;
}

void Tbatch::AnalyzeBatchFile(const QString& path)
{
    if (!option)
        return;
    Toption& o = *option;
    if (o.stop_processing) {
        running = false;
        breakIt->setEnabled(false);
        status->setText(o.output_error_text.isEmpty() ? QStringLiteral("The batch stopped")
                                                      : o.output_error_text);
        return;
    }
    CWavIterator& reader = channel_readers[0];
    if (reader.Open(path) == CWavIterator::kOpenFailed) {
        // A file that cannot be read is passed over and listed with the reason.
        tally.Skip(path, reader.ErrorText());
        ShowSkipped();
        return;
    }
    current_file = path;
    if (equalize->isChecked())
        reader.SetFilter(&equalizer);
    reader.Close();
    rec1->setStyleSheet(QStringLiteral("color: green;"));
    rec1->setText(QStringLiteral("Rejected"));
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
        const QString file = soundList->fileName();
        option->sound_file[0] = file;
        try {
            option->ExtractTimeStamp(file);
            option->file_syllable_count = 0;
            AnalyzeBatchFile(file);
        } catch (...) {
            save1->setItemIndex(remembered);
            QApplication::restoreOverrideCursor();
            throw;
        }
        if (DataForm)
            RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
        tally.syllable_total = static_cast<int>(tally.syllable_total + option->file_syllable_count);
        counter->setText(QString::number(tally.syllable_total));
        calc_rhythm->setEnabled(true);
    } else {
        ui::showMessage(QStringLiteral("could not open sound file -- please click on a file!"));
    }
    if (save1->itemIndex() == remembered)
        save1Click();
    else
        save1->setItemIndex(remembered);
    QApplication::restoreOverrideCursor();
}

void Tbatch::HideFeatureLines() {}

void Tbatch::RedrawSegmentation()
{
    if (!option)
        return;
    HideFeatureLines();
    ApplyBatchSegmentation();
    const int range = static_cast<int>(option->frequency_range_hz);
    const float primary = Toption::SliderToThreshold(
        static_cast<unsigned>(segment_by->currentIndex()), derivTB->value(), range);
    deriv_val->setValue(primary);
    NumLab3->setValue(primary);
    if (option->seg_active.sec_segmentation) {
        entropyTb->setVisible(true);
        entropy_val->setVisible(true);
        option->seg_active.sec_segmented_feature = secondaryFeatureDD->currentIndex();
        const float secondary = Toption::SliderToThreshold(
            static_cast<unsigned>(secondaryFeatureDD->currentIndex()), entropyTb->value(), range);
        entropy_val->setValue(secondary);
        secondaryThresholdTB->setValue(secondary);
        option->entropy_detect_thresh = static_cast<float>(125 - entropyTb->value());
    } else {
        entropyTb->setVisible(false);
        entropy_val->setVisible(false);
    }
    if (option->seg_active.smooth_feature || option->seg_active.adapt_thresh)
        feature_calc.AdaptiveThresholds();
    // The syllables of the file last analysed, marked again with the gap tolerance.
    CKX_FeatureCalc& e = feature_calc;
    const int frames = std::min<int>(e.frames, static_cast<int>(e.sound_frames.size()) - 1);
    int gap = 0;
    for (int j = 1; j <= frames; ++j) {
        if (e.IsSoundFrame(j)) {
            e.sound_frames[static_cast<size_t>(j)] = 1;
            gap = 0;
        } else {
            e.sound_frames[static_cast<size_t>(j)] = gap <= option->min_stop_dur ? 1 : 0;
            ++gap;
        }
    }
}

void Tbatch::sldrBrightnessChange() {}

void Tbatch::PitchBClick() {}
void Tbatch::EntropyBClick() {}
void Tbatch::FMBClick() {}
void Tbatch::PeakFrBClick() {}
void Tbatch::PitchGoodnessBClick() {}
void Tbatch::DerivPowerBClick() {}
void Tbatch::AMClick() {}

std::vector<float> Tbatch::LastRhythmSpectrum(int, int, int)
{
    return {};
}

void Tbatch::ProcessRawTableChunk() {}
void Tbatch::BeginResegmentation() {}
