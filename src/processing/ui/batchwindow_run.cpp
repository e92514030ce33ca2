// The batch run: start, table preparation, the idle step, the run's driver and what the window
// shows of each file, break and end.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "store/dataform.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/batch_tables.h"

#include <QCheckBox>
#include <QDir>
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

// What a failure says to the user: the server's text of a database error.
QString ErrorText(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const platform::db::DbError*>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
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
    // A batch over subfolders begins in a subfolder the user selected, one that is there.
    if (data_type->itemIndex() == 1) {
        const QString problem = BatchSubfolderProblem(FileListBox1->directory(), Subfolders());
        if (!problem.isEmpty()) {
            ui::messageBox(problem, QStringLiteral("Batch"), ui::btnOk, ui::Icon::Error);
            return;
        }
    }
    // The files the file table names already are passed over unless the review page says to
    // file them again: accepted files stay in their folder, so a batch begun again after the
    // program stopped mid-way would otherwise file them a second time.
    batchtables::FiledFiles filed;
    const QString filed_table = RunFileTable();
    if (!filed_table.isEmpty() && filed_files->itemIndex() == 0) {
        try {
            filed = ReadFiledFiles(filed_table);
        } catch (const platform::db::DbError& e) {
            ui::messageBox(QStringLiteral("The batch does not start: which files the file table "
                                          "%1 names already could not be read.\n\n%2")
                               .arg(filed_table, e.message()),
                           QStringLiteral("Batch"), ui::btnOk, ui::Icon::Error);
            return;
        }
    }
    // Scratch files of batch runs whose program was killed (its raw-feature rows on their way
    // into a table, a channel split): no run of that program will remove them.
    platform::removeScratchFilesOfEndedProcesses();
    // The block as this window analyses, whatever another window set in it since it opened.
    SetBlockForBatch();
    // A sound-file run: no raw-table state of an earlier run, no slave-column syllables.
    raw_mode = false;
    if (option)
        option->slave_columns = false;
    wav_selectionClick();
    PrepareBatchTables();
    breakIt->setEnabled(true);
    tally.Start(tickCount());
    picture_shown.invalidate();
    picture_pending = false;
    files_processedN->setText(QStringLiteral("0"));
    files_acceptedN->setText(QStringLiteral("0"));
    msCounterN->setText(QStringLiteral("0"));
    counter->setText(QStringLiteral("0"));
    skipped_files->clear();
    ShowSkipped();
    batch_log->clear();
    filer.move_problems.clear();
    // The run begins with the selected file, or with the first one.
    if (soundList->count() > 0 && soundList->currentRow() < 0)
        soundList->setCurrentRow(0);
    current_file = soundList->fileName();
    if (option)
        option->sound_file[0] = current_file;
    Draw1Click();
    batch_controls->setCurrentWidget(progress);
    save1Click();
    if (option)
        option->stop_processing = false;
    if (DataForm)
        DataForm->Records.open();
    if (option)
        option->bird_ID = batch_name->text();
    entropyTbChange();
    derivTBChange();
    tally.start_ticks = tickCount();
    SetEngineDrawing(false);
    if (DataForm) {
        TDataForm& d = *DataForm;
        const int last_index = d.MaxFileIndex(0);
        file_table_index->setValue(last_index);
    }

    // The run: its tables and choices are fixed now, whatever the shared parameter block says
    // later.
    driver.reset();
    filer_run.reset();
    engine_run = std::make_unique<EngineRun>(feature_calc, channel_readers.data(), slave_count);
    ApplyBatchSegmentation();
    if (option)
        engine_run->parameters = option->Snapshot();
    engine_run->filter = equalize->isChecked() ? &equalizer : nullptr;
    engine_run->reference_date = reference_date;
    filer_run = std::make_unique<FilingThread>(DataForm, feature_calc, BatchFilingChoices());
    filer_run->raw.daily_tables = daily_raw_tables->itemIndex() == 1;
    filer_run->raw.daily_base = raw_features1->text();
    filer_run->raw.slave_count = slave_count;
    // Each file's raw-feature rows count from its own recording time.
    filer_run->raw.own_clock = true;
    filer_run->raw_table_changed = [this](const QString& R) {
        daily_raw_name->setText(R);
        ms_table_name->setText(R);
        if (option)
            option->raw_features_table = R;
    };
    driver = std::make_unique<RunDriver>(*engine_run, *filer_run, *this);
    RunFiles files = BatchFiles();
    // So are the files the rows cannot tell from others that have their name and recording
    // time: one of them is filed already, and nothing says which.
    if (!filed.IsEmpty())
        files.pass_over = [filed, filed_table,
                           reason = batchtables::PassedOverReason(filed_table)](
                              const QString& path) {
            switch (filed.Of(path)) {
                case batchtables::FiledFiles::Record::Filed:
                    return reason;
                case batchtables::FiledFiles::Record::Untold:
                    return batchtables::UntoldReason(filed, path, filed_table);
                case batchtables::FiledFiles::Record::None:
                    break;
            }
            return QString();
        };
    tally.start_note = RunStartNote(files);
    // The files whose names are not text are told among the skipped ones, and counted at the end.
    for (const QString& untexted :
         {RunUntextedNote(RunUntextedFiles(files)), RunUntextedFoldersNote(files)})
        if (!untexted.isEmpty())
            tally.start_note += (tally.start_note.isEmpty() ? QString() : QStringLiteral("\n\n"))
                                + untexted;
    driver->Start(files);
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
        ResetRawTime();
    }
}

// ---------------------------------------------------------------- idle step

void Tbatch::ApplicationEvents1Idle(bool& done)
{
    do_it_all->update();
    if (!running)
        return;
    try {
        if (raw_mode)
            ProcessRawTableChunk();
        else
            ProcessNextBatchFile();
    } catch (const std::exception& e) {
        // The engine may have stopped within a file: a picture that waited is not drawn.
        picture_pending = false;
        StopRunWithError(ErrorText(e));
    }
    // A run goes on at the next idle moment, without waiting for another window message; the
    // events that came meanwhile (a click on "Break the batch") are handled first.
    done = !running;
    // The run has ended: the review counts the run a new "Batch all " would make.
    if (!running)
        RunFilesChanged();
}

// ---------------------------------------------------------------- the run's files

RunFiles Tbatch::BatchFiles() const
{
    RunFiles files;
    const QDir folder(soundList->directory());
    for (int i = 0; i < soundList->count(); ++i)
        files.files << folder.filePath(soundList->item(i)->text());
    for (const QString& name : soundList->untextedNames())
        files.untexted << folder.filePath(name);
    files.first = soundList->currentRow();
    // The subfolders, as the subfolder list names them ("[name]"); never the folder itself
    // or its parent. A run over one folder has none: the hidden subfolder list keeps those of
    // the folder it last listed, which the run does not walk, and the files the run counts as
    // its folders' (the names they share, the rows that stand for them) are that folder's.
    if (data_type->itemIndex() != 1)
        return files;
    const BatchSubfolders walk = Subfolders();
    files.folders = walk.folders;
    files.folder = walk.selected;
    files.all_folders = All_subfolders->isChecked();
    // Subfolders whose names are not text are in no list: their files are told instead.
    if (files.all_folders)
        files.untexted_folder_files =
            UntextedSubfolderFiles(FileListBox1->directory(), files.name_filters);
    return files;
}

BatchSubfolders Tbatch::Subfolders() const
{
    QStringList entries;
    for (int i = 0; i < FileListBox1->count(); ++i)
        entries << FileListBox1->item(i)->text();
    return BatchSubfolderWalk(FileListBox1->directory(), entries, FileListBox1->currentRow());
}

FilingChoices Tbatch::BatchFilingChoices() const
{
    FilingChoices c;
    if (option)
        c.tables = {option->syllable_table, option->raw_features_table,
                    DataForm ? DataForm->file_table_name : QStringLiteral("file_table"),
                    option->bird_ID};
    const int s = save1->itemIndex();
    c.save_raw_features = s == 0 || s == 2;
    c.save_syllables = s == 0 || s == 1;
    // Accepted files stay where they are, under their own names; the run deletes or moves
    // rejected files as the user chose.
    c.slave_columns = false;
    c.move_sound_files = false;
    c.keep_file_names = true;
    c.delete_rejected = false;
    c.channel_index = 0;
    c.live_channel = 0;
    c.rejected = RejectedFileChoice();
    c.rejected_folder = target_sound_file_folder->text();
    return c;
}

// ---------------------------------------------------------------- the steps

void Tbatch::ProcessNextBatchFile()
{
    if (driver)
        driver->Step();
}

void Tbatch::FolderEntered(int folder, const QString&, const QStringList&)
{
    FileListBox1->setCurrentRow(folder);
    FileListBox1Click();
    FileListBox1Change();
    FileListBox1->update();
    FileListBox1Change();
}

void Tbatch::FileStarted(int index, const QString& path)
{
    if (index >= 0 && index < soundList->count())
        soundList->setCurrentRow(index);
    files_processedN->setText(QString::number(tally.files_processed));
    current_file = path;
    if (option)
        option->sound_file[0] = path;
    SetLight(true);
    status->setText(QStringLiteral("executing batch"));
}

void Tbatch::RunEnded(const RunEnd& end)
{
    // The engine holds the last file analysed: its picture is the one left on the screen.
    ShowPendingPicture();
    switch (end.why) {
        case RunEnd::Why::Completed:
            EndOfBatch();
            break;
        case RunEnd::Why::Halted:
            HaltRun(end.reason);
            break;
        case RunEnd::Why::DatabaseFailed:
            StopRunWithError(end.reason);
            break;
    }
}

QString Tbatch::StopDriver()
{
    if (!driver)
        return {};
    // The files still being filed are waited for and told; one that fails without a database
    // error (its raw-feature rows could not be written) ends the waiting.
    try {
        driver->Stop();
    } catch (const std::exception& e) {
        return ErrorText(e);
    }
    return {};
}

void Tbatch::StopRunWithError(const QString& reason)
{
    running = false;
    const QString also = StopDriver();
    const QString resume = ShowWhereRunStopped();
    breakIt->setEnabled(false);
    SetLight(false);
    // The files told since the last one began count too (before, the page kept the count shown
    // when that file began, below the files accepted).
    files_processedN->setText(QString::number(tally.files_processed));
    status->setText(QStringLiteral("The batch stopped: ") + reason);
    tally.log << QStringLiteral("The batch stopped: ") + reason;
    if (!also.isEmpty())
        tally.log << QStringLiteral("The batch stopped: ") + also;
    if (!resume.isEmpty())
        tally.log << resume;
    ShowLog();
    const QString misfiled = tally.MisfiledText();
    ui::messageBox(QStringLiteral("an exception has occured, could not finish the batch")
                       + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason)
                       + (resume.isEmpty() ? QString() : QStringLiteral("\n\n") + resume)
                       + (misfiled.isEmpty() ? QString() : QStringLiteral("\n\n") + misfiled),
                   QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
}

QString Tbatch::ShowWhereRunStopped()
{
    if (raw_mode)
        return RawStopNote();
    if (!driver)
        return {};
    // The sound list's selection follows each file as its reading begins, ahead of the files
    // still being filed: a run begun again from there would leave out the files analysed and
    // not filed. It goes back to the first file not stored.
    const RunDriver::ResumePoint at = driver->Resume();
    if (at.path.isEmpty())
        return {};
    if (at.folder != driver->FolderIndex())
        FolderEntered(at.folder, QString(), QStringList());
    const QDir folder(soundList->directory());
    int row = -1;
    for (int i = 0; i < soundList->count() && row < 0; ++i)
        if (folder.filePath(soundList->item(i)->text()) == at.path)
            row = i;
    if (row < 0 && at.file < soundList->count())
        row = at.file;
    if (row >= 0)
        soundList->setCurrentRow(row);
    return QStringLiteral("The first file this run did not finish is %1 (file %2 of %3). It is "
                          "selected now, so \"Batch all\" begins with it.")
        .arg(at.path)
        .arg(at.file + 1)
        .arg(at.count);
}

// ---------------------------------------------------------------- break and end

void Tbatch::breakItClick()
{
    const bool was_running = running;
    breakIt->setEnabled(false);
    running = false;
    QString failure = StopDriver();
    ShowPendingPicture();
    // The break waits for the files being filed: when filing one failed meanwhile, the run
    // ends as a failed run does, with the reason (before, it said the batch was complete).
    if (failure.isEmpty() && was_running && !raw_mode && driver)
        failure = driver->Failure();
    if (!failure.isEmpty()) {
        StopRunWithError(failure);
        return;
    }
    SetLight(false);
    status->setText(QStringLiteral("The batch is now complete"));
    files_processedN->setText(QString::number(tally.files_processed));
    if (was_running) {
        const QString resume = ShowWhereRunStopped();
        if (!resume.isEmpty()) {
            tally.log << QStringLiteral("The batch was broken off. ") + resume;
            ShowLog();
        }
    }
    ShowRecordCount();
    if (was_running) {
        ShowMisfiled();
        RunFilesChanged();
    }
}

void Tbatch::HaltRun(const QString& why)
{
    running = false;
    const QString also = StopDriver();
    breakIt->setEnabled(false);
    SetLight(false);
    status->setText(why);
    files_processedN->setText(QString::number(tally.files_processed));
    const QString resume = ShowWhereRunStopped();
    tally.log << QStringLiteral("The batch stopped: ") + why;
    if (!also.isEmpty())
        tally.log << QStringLiteral("The batch stopped: ") + also;
    if (!resume.isEmpty())
        tally.log << resume;
    ShowLog();
    const QString misfiled = tally.MisfiledText();
    ui::messageBox(QStringLiteral("The batch has stopped after %1 file(s):\n\n%2")
                           .arg(tally.files_processed)
                           .arg(why)
                       + (resume.isEmpty() ? QString() : QStringLiteral("\n\n") + resume)
                       + (misfiled.isEmpty() ? QString() : QStringLiteral("\n\n") + misfiled),
                   QStringLiteral("Batch"), ui::btnOk, ui::Icon::Warning);
    ShowRecordCount();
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
    ShowInformation(BatchRunTally::DoneMessage(seconds)
                    + (tally.start_note.isEmpty() ? QString()
                                                  : QStringLiteral("\n\n") + tally.start_note));
    ShowMisfiled();
    ShowRecordCount();
}

void Tbatch::ShowRecordCount()
{
    if (!DataForm || !option)
        return;
    // The count is only shown once the run has ended: every file of the run is filed (or told
    // as not filed) by then, so a count the server cannot answer leaves the run as it ended and
    // is shown as unknown, with the reason.
    try {
        RecordsNum->setText(QString::number(DataForm->CountRecords(option->syllable_table)));
        RecordsNum->setToolTip(QString());
    } catch (const std::exception& e) {
        const QString reason = ErrorText(e);
        RecordsNum->setText(QStringLiteral("unknown"));
        RecordsNum->setToolTip(reason);
        tally.log << QStringLiteral("The records of the syllable table %1 could not be counted: %2")
                         .arg(option->syllable_table, reason);
        ShowLog();
    }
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
    // Without sonograms a run keeps no image rows.
    feature_calc.images_shown = Draw1->isChecked() ? CKX_FeatureCalc::kDerivativeImage : 0u;
    if (Draw2->isChecked() != Draw1->isChecked())
        Draw2->setChecked(Draw1->isChecked());
}

void Tbatch::Draw2Click()
{
    if (Draw1->isChecked() != Draw2->isChecked())
        Draw1->setChecked(Draw2->isChecked());
    Draw1Click();
}
