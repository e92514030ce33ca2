// Re-segmentation of raw-feature tables: choosing the tables and the syllable table the new
// syllables go to, and the run that reads the rows in chunks, one chunk per idle event.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/charts/valueaxes.h"
#include "platform/ui/radiogroup.h"
#include "processing/raw_resegment.h"

#include "processing/ui/optionswindow.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QScatterSeries>
#include <QValueAxis>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

void Tbatch::raw_to_syllClick()
{
    raw_mode = true;
    Reveal(raw2syll);
    ListRawTables();
    batch_controls->setCurrentWidget(raw2syll);
    file_panel->setVisible(true);
    file_panel->setCurrentWidget(select_tables);
}

void Tbatch::ListRawTables()
{
    if (!DataForm)
        return;
    const QStringList listed = DataForm->ListAllTables();
    tables->clear();
    for (const QString& name : listed)
        if (name.startsWith(QLatin1String("raw")))
            tables->addItem(name);
    if (tables->count() > 0)
        tables->setCurrentRow(0);
}

void Tbatch::open_raw_tableClick()
{
    if (!DataForm)
        return;
    DataForm->openTableClick();
    ListRawTables();
}

void Tbatch::tablesClick()
{
    if (!DataForm || !tables->currentItem())
        return;
    raw_recs->setText(QString::number(DataForm->CountRecords(tables->currentItem()->text())));
}

void Tbatch::addClick()
{
    // In list order, whatever order they were selected in.
    for (int i = 0; i < tables->count(); ++i)
        if (tables->item(i)->isSelected())
            table_batch_list->addItem(tables->item(i)->text());
}

void Tbatch::RemoveSelectedBatchTable()
{
    delete table_batch_list->takeItem(table_batch_list->currentRow());
}

void Tbatch::table_batch_listMouseDown()
{
    if (!table_batch_list->currentItem())
        return;
    OpenNextRawTable();
    DayFromTableName();
}

void Tbatch::table_batch_listClick()
{
    if (!DataForm || !table_batch_list->currentItem())
        return;
    OpenNextRawTable();
    raw_recs->setText(QString::number(DataForm->CountRecords(table_batch_list->currentItem()->text())));
    raw_rows_plotted = false;
    DrawRawTableFeature();
}

void Tbatch::show_rawtosylltablesClick()
{
    sonogram->setTabVisible(sonogram->indexOf(table_features), true);
    sonogram->setTabVisible(sonogram->indexOf(sonogram_display), false);
    OpenSonogram();
    sonogram->setCurrentWidget(table_features);
    if (table_batch_list->count() > 0) {
        table_batch_list->setCurrentRow(0);
        table_batch_listClick();
    }
    create_tables_panel->setVisible(true);
    ShowDestinationTable();
    // The segmentation page leads on to the raw-table run, also after a sound-file run.
    segmentation_done->setVisible(true);
    segmentation_done->setEnabled(true);
    RevealAndShow(segmentation);
}

void Tbatch::open_file_tableClick()
{
    if (!DataForm)
        return;
    DataForm->openTableClick();
    DataForm->file_table_name = DataForm->current_table->tableName();
    file_index_table->setText(DataForm->file_table_name);
}

void Tbatch::create_syllable_tableClick()
{
    // The new syllables go to a table the user names here ("syll_" + the name).
    if (!DataForm || !option)
        return;
    DataForm->current_table = &DataForm->Records;
    const QString before = DataForm->current_table->tableName();
    DataForm->new_tableClick();
    const QString after = DataForm->current_table->tableName();
    if (after != before || DataForm->HasTable(after)) {
        if (after != before) {
            DataForm->AddCommentsColumn(after);
            option->syllable_table = after;
        }
    }
    ShowDestinationTable();
}

void Tbatch::choose_syllable_tableClick()
{
    if (!DataForm || !option)
        return;
    DataForm->current_table = &DataForm->Records;
    const QString before = DataForm->current_table->tableName();
    DataForm->openTableClick();
    const QString after = DataForm->current_table->tableName();
    if (after != before) {
        DataForm->AddCommentsColumn(after);
        option->syllable_table = after;
    }
    ShowDestinationTable();
}

void Tbatch::ShowDestinationTable()
{
    const QString t = option ? option->syllable_table : QString();
    if (t.isEmpty() || !DataForm || !DataForm->HasTable(t)) {
        RecordFile1->setText(QStringLiteral("No table!!!!"));
        RecordsNum->setText(QStringLiteral("--"));
        return;
    }
    RecordFile1->setText(t);
    RecordsNum->setText(QString::number(DataForm->CountRecords(t)));
}

void Tbatch::done_rawtosyllClick()
{
    resegment->setVisible(true);
}

void Tbatch::BitBtn10Click()
{
    const QString cr(QChar('\r'));
    ui::messageBox(
        QStringLiteral("Once you analyzed sound data and saved the raw features in a binary file ")
            + cr + QStringLiteral("you may use that file to re-analyze your data very quickly. ")
            + cr + QStringLiteral(" ") + cr
            + QStringLiteral("For example, you may want to re-segment your sound to syllables "
                             "using a variety ")
            + cr
            + QStringLiteral("of parameter setting (e.i., using differet values of 'derivative "
                             "power threshold ")
            + cr
            + QStringLiteral("Perfoming this analysis on the binary files (as opposed to the "
                             "sound files) can save ")
            + cr + QStringLiteral("about 90% of the computation time."),
        QStringLiteral("Batch"), ui::btnOk, ui::Icon::Information);
}

void Tbatch::OpenNextRawTable()
{
    if (!DataForm || !option || !table_batch_list->currentItem())
        return;
    TDataForm& d = *DataForm;
    option->move_sound_files = false;
    raw_table_name = table_batch_list->currentItem()->text();
    raw_table_rows = d.CountRecords(raw_table_name);
    raw_database = d.MyConnection1.database();
    d.OpenRawScan(raw_database, raw_table_name);
    if (!option->syllable_table.isEmpty() && d.HasTable(option->syllable_table)) {
        d.current_table->close();
        d.current_table->setTableName(option->syllable_table);
        d.current_table->open();
    }
}

void Tbatch::DayFromTableName()
{
    if (!option || !table_batch_list->currentItem())
        return;
    option->day = rawresegment::DayFromTableName(table_batch_list->currentItem()->text());
}

void Tbatch::resegmentClick()
{
    if (!option || !DataForm)
        return;
    if (table_batch_list->count() == 0) {
        ui::messageBox(QStringLiteral("Please add the raw feature tables to the yellow box."),
                       QStringLiteral("Batch"), ui::btnOk, ui::Icon::Warning);
        return;
    }
    if (option->syllable_table.isEmpty() || !DataForm->HasTable(option->syllable_table)) {
        ui::messageBox(QStringLiteral("Please create or choose the syllable table the new "
                                      "syllables go to."),
                       QStringLiteral("Batch"), ui::btnOk, ui::Icon::Warning);
        return;
    }
    if (table_batch_list->currentRow() < 0)
        table_batch_list->setCurrentRow(0);
    breakIt->setEnabled(true);
    tally.syllable_total = 0;
    counter->setText(QStringLiteral("0"));
    if (save1->itemIndex() == 1)
        save1Click();
    else
        save1->setItemIndex(1);
    option->slave_columns = false;
    option->alloc_frame_buffers = false;
    OpenNextRawTable();
    SetLight(true);
    status->setText(QStringLiteral("executing batch"));
    st->repaint();
    status->repaint();
    batch_controls->setCurrentWidget(progress);
    DayFromTableName();
    ResetRawScanState();
    UseRawRunChoices();
    BeginResegmentation();
    running = true;
}

void Tbatch::UseRawRunChoices()
{
    if (!option)
        return;
    // The syllables go to the table the parameter block names, under the animal typed here.
    filer.choices = ChoicesOfBlock(*option, DataForm);
    filer.choices.tables.bird_ID = birdname->text();
}

// ---------------------------------------------------------------- the rows of a table, plotted

void Tbatch::DrawRawTableFeature()
{
    if (!raw_mode || !DataForm || raw_table_name.isEmpty())
        return;
    // The plot shows the feature the list names, on that feature's scale.
    const int item = Frame1->PrimaryFeature();
    const double range = option ? option->frequency_range_val : 11025.0;
    double low = 0, high = 100;
    switch (item) {
        case 1:
        case 2:
            high = range;
            break;
        case 3:
            high = 1000;
            break;
        case 5:
            low = -1;
            high = 1;
            break;
        case 6:
            low = -10;
            high = 0;
            break;
        default:
            break;
    }
    // One series and two axes serve every plot: their points and ranges are replaced. (Before,
    // each plot took a new series and new axes, and Qt Charts kept memory for each series taken
    // out: some 10 MB a plot of 5000 rows until the program went back to its event loop.)
    if (!raw_plot_series) {
        raw_plot_series = new QScatterSeries;
        raw_plot_series->setColor(Qt::blue);
        raw_plot_series->setMarkerSize(3);
        const ui::ValueAxes axes = ui::AddWithValueAxes(multi_chart2->chart(), raw_plot_series);
        raw_plot_x = axes.x;
        raw_plot_y = axes.y;
    }
    if (!raw_rows_plotted) {
        raw_plot_rows = DataForm->ReadRawScanNext(raw_table_name, 5000);
        raw_rows_plotted = true;
    }
    CKX_FeatureCalc& e = feature_calc;
    if (option)
        e.SetParameters(option->Snapshot());
    const int rows = std::min(static_cast<int>(raw_plot_rows.size()), 4999);
    QList<QPointF> points;
    points.reserve(rows);
    double value = 0;
    for (int r = 1; r <= rows; ++r) {
        e.LoadFrameFromRow(raw_plot_rows[static_cast<size_t>(r - 1)]);
        switch (item) {
            case 0: value = e.cur_amplitude; break;
            case 1: value = e.cur_pitch; break;
            case 2: value = e.cur_mean_frequency; break;
            case 3: value = e.cur_goodness; break;
            case 4: value = e.cur_FM; break;
            case 5: value = e.cur_am; break;
            case 6: value = e.cur_entropy; break;
            case 7: value = e.cur_continuity_t; break;
            case 8: value = e.cur_continuity_f; break;
            default: break;
        }
        points << QPointF(r, value);
    }
    raw_plot_series->replace(points);
    raw_plot_x->setRange(0, 5000);
    raw_plot_y->setRange(low, high);
    multi_chart2->show();
}

void Tbatch::forwardClick()
{
    raw_rows_plotted = false;
    DrawRawTableFeature();
}

void Tbatch::resetClick()
{
    if (!DataForm || raw_table_name.isEmpty())
        return;
    DataForm->OpenRawScan(raw_database, raw_table_name);
}

// ---------------------------------------------------------------- the run

void Tbatch::BeginResegmentation()
{
    StartRawFile();
    // The syllables this window flushed so far: the counter shows this run's.
    raw_flushed_before = option ? filer.FlushSyllables(feature_calc, SoundOfBlock(*option))
                                : filer.flushed_syllables;
}

void Tbatch::StartRawFile()
{
    // Every sound file of a table is segmented from a fresh state, as a file run does.
    CKX_FeatureCalc& e = feature_calc;
    e.syllables.clear();
    e.syllable_number = 0;
    e.ClearSyllableStats();
    e.gap_count = 1000;
    e.silence_run = 1000;
    e.max_syll_dur = 0;
    e.max_bout_dur = 0;
    e.bout_run = 0;
    e.longest_bout_end = 0;
    e.cur_sound = 0;
}

void Tbatch::FinishRawFile()
{
    CKX_FeatureCalc& e = feature_calc;
    // The file's rows are segmented as the run that wrote them segmented its frames: smoothing,
    // adaptive threshold and the end of the file by the same rules.
    e.LoadRowsAsFrames(raw_scan.file_rows);
    e.SegmentRun();
    // The file's syllables are timed by its own frame spacing, as its rows' times show it.
    const double spacing = rawresegment::FrameSpacingMs(raw_scan.first_time, raw_scan.last_time,
                                                        raw_scan.row_in_file - 1);
    e.ms_per_frame = spacing > 0 ? spacing : option->advanceTb;
    e.ClearSyllableStats();
    const int total = filer.FlushSyllables(e, SoundOfBlock(*option));
    tally.syllable_total = total - raw_flushed_before;
    counter->setText(QString::number(tally.syllable_total));
    raw_scan.file_rows.clear();
    raw_scan.unstored_index = -1;
    raw_scan.unstored_name.clear();
    ++raw_scan.files_stored;
    StartRawFile();
}

QString Tbatch::RawStopNote() const
{
    const QListWidgetItem* table = table_batch_list->currentItem();
    if (!table)
        return {};
    const QString name = table->text();
    QString file;
    if (raw_scan.unstored_index < 0)
        file = raw_scan.files_stored == 0 ? QStringLiteral("its first sound file")
                                          : QStringLiteral("the sound file after the last one "
                                                           "stored");
    else if (raw_scan.unstored_name.isEmpty())
        file = QStringLiteral("the sound file of index %1").arg(raw_scan.unstored_index);
    else
        file = QStringLiteral("%1 (index %2)")
                   .arg(raw_scan.unstored_name)
                   .arg(raw_scan.unstored_index);
    QString note = QStringLiteral("The syllables of %1 in the raw-feature table %2, and of the "
                                  "files after it, were not stored. The table is selected now: "
                                  "\"Segment data in the new table\" reads it again from its "
                                  "first row")
                       .arg(file, name);
    if (raw_scan.files_stored > 0)
        note += QStringLiteral(", and stores the syllables of the %1 file(s) before it again")
                    .arg(raw_scan.files_stored);
    return note + QLatin1Char('.');
}

void Tbatch::ProcessRawTableChunk()
{
    if (!option || !DataForm)
        return;
    Toption& o = *option;
    TDataForm& d = *DataForm;
    CKX_FeatureCalc& e = feature_calc;
    SetLight(true);
    status->setText(QStringLiteral("executing batch"));
    e.syllable.bird_ID = birdname->text();
    o.bird_ID = birdname->text();
    filer.choices.tables.bird_ID = birdname->text();
    // The rows of this step are segmented with the settings as they are now.
    e.SetParameters(o.Snapshot());

    if (raw_scan.table_done) {
        // The table is done: the syllables of its last file are written under that file,
        // before another table's rows begin.
        if (raw_scan.previous_file_index != -1)
            FinishRawFile();
        if (table_batch_list->currentRow() < table_batch_list->count() - 1) {
            table_batch_list->setCurrentRow(table_batch_list->currentRow() + 1);
            // Nothing of the next table is read yet, whatever its opening meets.
            ResetRawScanState();
            OpenNextRawTable();
            DayFromTableName();
        } else {
            running = false;
            raw_mode = false;
            breakIt->setEnabled(false);
            SetLight(false);
            status->setText(QStringLiteral("The batch is now complete"));
            o.alloc_frame_buffers = true;
            ShowDestinationTable();
            return;
        }
    }
    if (!running)
        return;

    bool last = false;
    const int asked = rawresegment::ChunkRows(raw_table_rows, raw_scan.rows_done, last);
    raw_scan.table_done = last;
    std::vector<RawFeatureRow> rows;
    if (asked > 0)
        rows = d.ReadRawScanNext(raw_table_name, asked);
    const int got = static_cast<int>(rows.size());
    // A table that holds fewer rows than it did when it was counted ends here.
    if (got < asked)
        raw_scan.table_done = true;
    for (const RawFeatureRow& row : rows) {
        const int index = row.file_index;
        if (index != raw_scan.previous_file_index) {
            // A row of another sound file: the syllables of the file before are written, and
            // the new file is named and dated from the file table.
            if (raw_scan.previous_file_index != -1)
                FinishRawFile();
            raw_scan.unstored_index = index;
            raw_scan.row_in_file = 1;
            raw_scan.first_time = row.time;
            o.sound_file[0] = d.FileNameByIndex(d.file_table_name, index);
            raw_scan.unstored_name = o.sound_file[0];
            const double serial = d.FileAgeByIndex(d.file_table_name, index);
            int day = 0, month = 0;
            rawresegment::DayAndMonth(serial, o.day_is_age, reference_date, day, month);
            e.syllable.serial_number = serial;
            e.syllable.day = static_cast<int8_t>(day);
            e.syllable.month = static_cast<int8_t>(month);
        }
        raw_scan.last_time = row.time;
        raw_scan.current_file_index = index;
        // A file's rows are kept until its last one is read: smoothing and the adaptive
        // threshold are curves over the whole file.
        raw_scan.file_rows.push_back(row);
        ++raw_scan.row_in_file;
        ++raw_scan.rows_done;
        raw_scan.previous_file_index = index;
    }
}
