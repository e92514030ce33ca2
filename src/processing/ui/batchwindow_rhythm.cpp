// Rhythm spectrograms: the rhythm spectrum of each sampled file summed into lines, shown side by
// side as a surface of rhythm frequency, line and power.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/rhythm_lines.h"
#include "platform/ui/charts/surfaceplot.h"
#include "platform/ui/charts/valueaxes.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTabWidget>
#include <QValueAxis>
#include <algorithm>

namespace {

int RandomIndex(int n)
{
    return n > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(n)) : 0;
}

}  // namespace

void Tbatch::rhythm_batchClick()
{
    RevealAndShow(sound_files);
    rhythm_mode = true;
}

void Tbatch::calc_rhythmClick()
{
    AddRhythmColumn();
}

void Tbatch::files_per_rhythmcalcChange()
{
    files_per_rhythm_val->setValue(files_per_rhythmcalc->value());
}

void Tbatch::rhythms_per_folderChange()
{
    rhythms_per_folder_val->setValue(rhythms_per_folder->value());
}

void Tbatch::angleXChange()
{
    rhythm_spect->SetViewAngles(angleX->value(), rhythm_spect->AngleZ());
}

void Tbatch::angleZChange()
{
    rhythm_spect->SetViewAngles(rhythm_spect->AngleX(), angleZ->value());
}

void Tbatch::colorsChange()
{
    rhythm_spect->SetColorTop(colors->value());
}

float Tbatch::AddRhythmColumn()
{
    RhythmLines& lines = rhythm_lines;
    const int range = std::max(rhythm_range->itemIndex(), 0);
    const int size = RhythmLines::Bins(range);
    const std::vector<float> spectrum = LastRhythmSpectrum(
        range, std::max(rhythm_feature->itemIndex(), 0), std::max(rhythm_filter->itemIndex(), 0));
    // The spectrum is of the last file's curves: its frequencies follow that file's frames.
    const double advance_ms = feature_calc.ms_per_frame > 0 ? feature_calc.ms_per_frame
                              : option                      ? option->advanceTb
                                                            : 1.0;

    // One series and two axes serve every column: their points and ranges are replaced. (Before,
    // each column took a new series and new axes, and Qt Charts kept memory for each series taken
    // out until the program went back to its event loop, which a rhythm batch does only at its
    // end.)
    if (!rhythm_column_series) {
        rhythm_column_series = new QLineSeries;
        rhythm_column_series->setColor(Qt::red);
        const ui::ValueAxes axes =
            ui::AddWithValueAxes(rhythm_chart->chart(), rhythm_column_series);
        rhythm_column_x = axes.x;
        rhythm_column_y = axes.y;
    }
    QList<QPointF> points;
    points.reserve(size);
    points << QPointF(0, 0);
    for (int b = 1; b < size; ++b)
        points << QPointF(RhythmLines::Frequency(b, advance_ms),
                          b < static_cast<int>(spectrum.size()) ? spectrum[b] : 0.0f);
    rhythm_column_series->replace(points);

    rhythm_spect->SetGridSize(size, std::max({100, rhythm_spect->Rows(), lines.rhythm_line + 1}));
    rhythm_spect->SetMeshVisible(false);

    const RhythmLines::Added added = lines.Add(spectrum, size, files_per_rhythmcalc->value());
    float answer = 0;
    if (added.line_done) {
        // Lines go on past the grid's first hundred rows: the grid grows with them.
        if (added.line_row >= rhythm_spect->Rows())
            rhythm_spect->SetGridSize(size, added.line_row + 1);
        for (int b = 1; b < size; ++b)
            rhythm_spect->SetValue(b, added.line_row, static_cast<int>(added.line[b]));
        answer = added.line_max;
        rhythm_spect->update();
    }

    rhythm_column_x->setRange(0, RhythmLines::Frequency(size - 1, advance_ms));
    rhythm_column_y->setRange(0, added.spectrum_max > 0 ? added.spectrum_max : 1.0);
    rhythm_chart->show();
    return answer;
}

void Tbatch::start_rhythm_batchClick()
{
    rhythm_spect->SetViewAngles(angleX->value(), angleZ->value());
    rhythm_spect->SetColorTop(colors->value());
    RevealAndShow(rhythm);

    const int R = rhythms_per_folder->value();
    const int N = files_per_rhythmcalc->value();
    const int selection = file_selection->itemIndex();
    float largest = 0;

    // The R x N files of the folder in the sound list.
    auto sampleFolder = [&] {
        int index = RhythmStartIndex(selection, soundList->count(), RandomIndex);
        if (index < 0)
            return;
        soundList->setCurrentRow(index);
        for (int i = 0; i < R * N; ++i) {
            SingleFileClick();
            largest = std::max(largest, AddRhythmColumn());
            index = RhythmNextIndex(selection, index, soundList->count(), RandomIndex);
            soundList->setCurrentRow(index);
        }
    };

    if (data_type->itemIndex() != 1) {
        sampleFolder();
    } else {
        for (;;) {
            sampleFolder();
            if (FileListBox1->count() == 0 || FileListBox1->currentRow() >= FileListBox1->count() - 1)
                break;
            FileListBox1->setCurrentRow(FileListBox1->currentRow() + 1);
            FileListBox1Click();
            FileListBox1Change();
            FileListBox1->update();
            FileListBox1Change();
            if (soundList->count() == 0)
                break;
        }
    }

    double scale = largest * 0.001;
    if (scale == 0)
        scale = 1;
    rhythm_spect->SuspendPainting(true);
    rhythm_spect->DivideAll(scale);
    rhythm_spect->SuspendPainting(false);
    ui::messageBox(QStringLiteral("Rythm Batch done"), QStringLiteral("Batch"), ui::btnOk,
                   ui::Icon::Information);
}
