// The batch run: start, table preparation, the idle step, the file step, the analysis of one
// file, break and end.
#include "processing/ui/batchwindow.h"

#include "engine/option.h"
#include "frame/dataform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/batch_tables.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

void ShowInformation(const QString& text)
{
    ui::messageBox(text, QStringLiteral("Batch"), ui::btnOk, ui::Icon::Information);
}

}  // namespace

// ---------------------------------------------------------------- start

void Tbatch::batch_processClick()
{
    // A run needs a batch name: it names the tables and the animal of every row.
    const QString problem = batchtables::BatchNameProblem(batch_name->text());
    if (!problem.isEmpty()) {
        ui::messageBox(problem, QStringLiteral("Batch"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // Rejected files go to a folder on this computer, never to one made in the working folder.
    if (RejectedFileChoice() == 2 && !platform::mapsToLocalPath(target_sound_file_folder->text())) {
        ui::messageBox(platform::unmappedPathText(target_sound_file_folder->text()),
                       QStringLiteral("Batch"), ui::btnOk, ui::Icon::Error);
        return;
    }
    // A sound-file run: no raw-table state of an earlier run, no slave-column syllables.
    raw_mode = false;
    if (option)
        option->slave_columns = false;
    wav_selectionClick();
    PrepareBatchTables();
    breakIt->setEnabled(true);
    tally.Start(tickCount());
    files_processedN->setText(QStringLiteral("0"));
    files_acceptedN->setText(QStringLiteral("0"));
    msCounterN->setText(QStringLiteral("0"));
    counter->setText(QStringLiteral("0"));
    skipped_files->clear();
    ShowSkipped();
    batch_log->clear();
    feature_calc.move_problems.clear();
    // The run begins with the selected file, or with the first one.
    if (soundList->count() > 0 && soundList->currentRow() < 0)
        soundList->setCurrentRow(0);
    current_file = soundList->fileName();
    if (option)
        option->sound_file[0] = current_file;
    Draw1Click();
    batch_controls->setCurrentWidget(progress);
    save1Click();
    first_file = true;
    if (option)
        option->stop_processing = false;
    if (DataForm)
        DataForm->Records.open();
    if (option)
        option->bird_ID = batch_name->text();
    entropyTbChange();
    derivTBChange();
    if (option)
        run_context = {option->syllable_table, option->raw_features_table, option->bird_ID,
                       DataForm ? DataForm->file_table_name : QString()};
    tally.start_ticks = tickCount();
    SetEngineDrawing(false);
    if (DataForm) {
        TDataForm& d = *DataForm;
        const int last_index = d.MaxFileIndex(0);
        file_table_index->setValue(last_index);
    }
    running = true;
    if (DataForm && option)
        RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
}

void Tbatch::PrepareBatchTables()
{
    if (!DataForm || !option)
        return;
    TDataForm& d = *DataForm;
    Toption& o = *option;
    if (save_file_table->itemIndex() == 1) {
        d.file_table_name = file_table_name1->text();
        file_table_name->setText(d.file_table_name);
        d.CreateFileTable();
    }
    const int s = save1->itemIndex();
    if (s == 0 || s == 1) {
        const QString S = syllable_table_name1->text();
        d.CreateSyllableTable(S);
        d.AddCommentsColumn(S);
        o.syllable_table = S;
        d.current_table->close();
        d.current_table->setTableName(S);
        syllable_table_name->setText(S);
        RecordsNum->setText(QString::number(d.CountRecords(S)));
    }
    if (s == 0 || s == 2) {
        const QString R = daily_raw_name->text();
        d.CreateRawFeaturesTable(R, slave_count);
        ms_table_name->setText(R);
        o.raw_features_table = R;
        ResetEngineRawTime();
    }
}

// ---------------------------------------------------------------- idle step

void Tbatch::ApplicationEvents1Idle(bool& done)
{
    do_it_all->update();
    if (!running)
        return;
    try {
        if (raw_mode) {
            ProcessRawTableChunk();
        } else {
            switch (NextBatchWalkStep(soundList->count(), soundList->currentRow(), first_file,
                                      All_subfolders->isChecked(), FileListBox1->currentRow(),
                                      FileListBox1->count())) {
                case BatchWalkStep::AnalyseFile:
                    ProcessNextBatchFile();
                    break;
                case BatchWalkStep::NextSubfolder:
                    FileListBox1->setCurrentRow(FileListBox1->currentRow() + 1);
                    FileListBox1Click();
                    FileListBox1Change();
                    FileListBox1->update();
                    FileListBox1Change();
                    first_file = true;
                    break;
                case BatchWalkStep::End:
                    EndOfBatch();
                    break;
            }
        }
    } catch (const std::exception& e) {
        running = false;
        breakIt->setEnabled(false);
        SetLight(false);
        const QString reason = dynamic_cast<const platform::db::DbError*>(&e)
                                   ? static_cast<const platform::db::DbError&>(e).message()
                                   : QString::fromLocal8Bit(e.what());
        status->setText(QStringLiteral("The batch stopped: ") + reason);
        tally.log << QStringLiteral("The batch stopped: ") + reason;
        ShowLog();
        const QString misfiled = tally.MisfiledText();
        ui::messageBox(QStringLiteral("an exception has occured, could not finish the batch")
                           + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason)
                           + (misfiled.isEmpty() ? QString() : QStringLiteral("\n\n") + misfiled),
                       QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
    }
    // A run goes on at the next idle moment, without waiting for another window message; the
    // events that came meanwhile (a click on "Break the batch") are handled first.
    done = !running;
}

// ---------------------------------------------------------------- file step

void Tbatch::ProcessNextBatchFile()
{
    if (!option)
        return;
    Toption& o = *option;
    if (!first_file)
        soundList->setCurrentRow(soundList->currentRow() + 1);
    files_processedN->setText(QString::number(tally.files_processed));
    current_file = soundList->fileName();
    o.sound_file[0] = current_file;
    first_file = false;
    SetLight(true);
    status->setText(QStringLiteral("executing batch"));

    const int last_year = o.year, last_month = o.month, last_day = o.day;
    try {
        o.ExtractTimeStamp(current_file);
    } catch (const std::runtime_error& e) {
        // A file whose time stamp cannot be found is passed over; the run goes on.
        ++tally.files_processed;
        tally.Skip(current_file, QString::fromLocal8Bit(e.what()));
        ShowSkipped();
        return;
    }

    if (daily_raw_tables->itemIndex() == 1
        && (o.day != last_day || o.month != last_month || o.year != last_year)) {
        // One table per recording day, named from the batch's own raw-feature table.
        QString R = batchtables::DatedRawTableName(raw_features1->text(), o.month, o.day, o.year);
        daily_raw_name->setText(R);
        o.raw_features_table = R;
        const int s = save1->itemIndex();
        if ((s == 0 || s == 2) && DataForm && !DataForm->HasTable(R)) {
            ResetEngineRawTime();
            DataForm->CreateRawFeaturesTable(R, slave_count);
        }
        ms_table_name->setText(R);
        o.raw_features_table = R;
        run_context.raw_features_table = R;
    }
    ApplyRunContext();
    // The animal's age in days on the recording day, counted from the batch's reference date.
    o.bird_age = static_cast<int>(std::floor(o.serial_number)) - reference_date;

    ++tally.files_processed;
    o.file_syllable_count = 0;
    AnalyzeBatchFile(current_file);
    tally.syllable_total = static_cast<int>(tally.syllable_total + o.file_syllable_count);
    counter->setText(QString::number(tally.syllable_total));
    counter->repaint();
    batch_process->update();
}

void Tbatch::ApplyRunContext()
{
    if (!option)
        return;
    Toption& o = *option;
    o.syllable_table = run_context.syllable_table;
    o.raw_features_table = run_context.raw_features_table;
    o.bird_ID = run_context.bird_ID;
    if (DataForm && !run_context.file_table.isEmpty())
        DataForm->file_table_name = run_context.file_table;
    save1Click();
    o.accept_all_files = wav_selection->itemIndex() != 1;
    // Accepted files stay where they are; the window itself deletes or moves a rejected file
    // (FileRejectedSound), so the output stage's flags stay off.
    o.delete_rejected = false;
    o.move_sound_files = false;
    o.output_folder_sound[0] = target_sound_file_folder->text();
    o.keep_file_names = true;
    o.channel_index = 0;
    o.live_channel = 0;
    o.slave_columns = false;
    ApplyBatchSegmentation();
}

// ---------------------------------------------------------------- break and end

void Tbatch::breakItClick()
{
    const bool was_running = running;
    breakIt->setEnabled(false);
    running = false;
    SetLight(false);
    status->setText(QStringLiteral("The batch is now complete"));
    if (DataForm && option)
        RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
    if (was_running)
        ShowMisfiled();
}

void Tbatch::HaltRun()
{
    running = false;
    breakIt->setEnabled(false);
    SetLight(false);
    const QString why = option && !option->output_error_text.isEmpty()
                            ? option->output_error_text
                            : QStringLiteral("The output stage asked to stop.");
    status->setText(why);
    files_processedN->setText(QString::number(tally.files_processed));
    tally.log << QStringLiteral("The batch stopped: ") + why;
    ShowLog();
    const QString misfiled = tally.MisfiledText();
    ui::messageBox(QStringLiteral("The batch has stopped after %1 file(s):\n\n%2")
                           .arg(tally.files_processed)
                           .arg(why)
                       + (misfiled.isEmpty() ? QString() : QStringLiteral("\n\n") + misfiled),
                   QStringLiteral("Batch"), ui::btnOk, ui::Icon::Warning);
    if (DataForm && option)
        RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
}

void Tbatch::ShowMisfiled()
{
    const QString text = tally.MisfiledText();
    if (!text.isEmpty())
        ui::messageBox(text, QStringLiteral("Batch"), ui::btnOk, ui::Icon::Warning);
}

void Tbatch::EndOfBatch()
{
    running = false;
    breakIt->setEnabled(false);
    SetLight(false);
    status->setText(QStringLiteral("The batch is now complete"));
    files_processedN->setText(QString::number(tally.files_processed));
    const int seconds = BatchRunTally::ElapsedSeconds(tally.start_ticks, tickCount());
    ShowInformation(BatchRunTally::DoneMessage(seconds));
    ShowMisfiled();
    if (DataForm && option)
        RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
}

void Tbatch::ShowLog()
{
    while (batch_log->count() < tally.log.size())
        batch_log->addItem(tally.log[batch_log->count()]);
}

void Tbatch::ShowSkipped()
{
    files_skippedN->setText(QString::number(tally.skipped.size()));
    while (skipped_files->count() < tally.skipped.size()) {
        const auto& s = tally.skipped[skipped_files->count()];
        skipped_files->addItem(s.file + QStringLiteral(": ") + s.reason);
    }
}

// ---------------------------------------------------------------- images on and off

void Tbatch::Draw1Click()
{
    SetEngineDrawing(Draw1->isChecked());
    if (Draw2->isChecked() != Draw1->isChecked())
        Draw2->setChecked(Draw1->isChecked());
}

void Tbatch::Draw2Click()
{
    if (Draw1->isChecked() != Draw2->isChecked())
        Draw1->setChecked(Draw2->isChecked());
    Draw1Click();
}
