// The batch window's choices of animal and tables, the review summary, the help messages, the
// hand-off to the similarity batch and the page of syllable tables with slave columns.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/launcherlink.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/radiogroup.h"
#include "processing/batch_tables.h"

#include <QCheckBox>
#include "platform/ui/pickers.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

namespace {

void Information(const QStringList& pieces)
{
    ui::messageBox(pieces.join(QString()), QStringLiteral("Batch"), ui::btnOk,
                   ui::Icon::Information);
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
}

}  // namespace

void Tbatch::new_birdClick()
{
    if (!animals_form)
        return;
    Tanimals_form& a = *animals_form;
    if (a.Open(0) == ui::mrOk) {
        SetCell(analysis_summary, 1, 0, a.name->text());
        SetCell(analysis_summary, 1, 1, QString::number(a.age->value()));
        SetCell(analysis_summary, 1, 4, a.song->text());
        SetCell(analysis_summary, 1, 3, a.training->text());
        SetCell(analysis_summary, 1, 7, a.bird_comments->text());
    }
    if (a.new_animal_ok)
        a.AddNewAnimal();
    batch_name->setText(a.name->text());
    hatched->setDate(a.hatched->date());
    ref_time->setVisible(true);
}

void Tbatch::BitBtn4Click()
{
    Information({QStringLiteral("Virelle can save both raw and segmented features:"),
                 QStringLiteral("1. The feaures of each segmented syllable are saved to a table"),
                 QStringLiteral("2. The raw features of each FFT time window can be save to a "
                                "binary file."),
                 QStringLiteral("     Those files can be then used to re-segment syllables, as "
                                "if the  sound"),
                 QStringLiteral("     has been re-analyzed, but much faster.")});
}

void Tbatch::BitBtn7Click()
{
    Information({QStringLiteral(" The 'do it all' button is initially inactive (gray)."),
                 QStringLiteral("Before starting the batch you need to identify the bird: click "
                                "'new bird'."),
                 QStringLiteral("or 'add bird', and make sure all options are set before "
                                "starting the batch")});
}

void Tbatch::similarity_batchClick()
{
    if (launcher_link)
        launcher_link->OpenSimilarityBatch();
}

// ---------------------------------------------------------------- output tables

void Tbatch::new_file_tableBClick()
{
    if (!DataForm)
        return;
    DataForm->new_file_tableBClick();
    file_table_name->setText(DataForm->file_table_name);
    // The run takes its file table from the edit: the new table goes there.
    file_table_name1->setText(DataForm->file_table_name);
}

void Tbatch::open_file_tblClick()
{
    if (!DataForm)
        return;
    DataForm->open_FILE_tableClick();
    file_table_name->setText(DataForm->file_table_name);
    file_table_name1->setText(DataForm->file_table_name);
}

void Tbatch::new_tableClick()
{
    QString name = QStringLiteral("bird");
    if (!ui::inputQuery(QStringLiteral("Bird name"), QStringLiteral("Insert Bird Name:"), name))
        return;
    SetCell(analysis_summary, 1, 0, name);
    if (option)
        option->save_raw_features = false;
}

void Tbatch::openTableClick()
{
    if (!DataForm)
        return;
    DataForm->current_table = &DataForm->Records;
    const QString before = DataForm->current_table->tableName();
    DataForm->openTableClick();
    const QString chosen = DataForm->current_table->tableName();
    SetCell(analysis_summary, 1, 0, chosen);
    // The run takes its syllable table from the edit: a chosen table goes there.
    if (chosen != before)
        syllable_table_name1->setText(chosen);
}

void Tbatch::features_output1Click()
{
    if (!DataForm || !option)
        return;
    QString N = QStringLiteral("Please type raw-feature table name, starting with a letter");
    if (!ui::inputQuery(QStringLiteral("Virelle Pro"), QStringLiteral("raw features table:"), N))
        return;
    ResetRawTime();
    // A name the table could not be made with (the gateway said why) changes nothing.
    if (DataForm->CreateRawFeaturesTable(N, CountBatchSlaves()).isEmpty())
        return;
    UseRawTable(N);
}

void Tbatch::change_raw_tableClick()
{
    if (!DataForm || !option)
        return;
    const QString N = DataForm->PickRawTable();
    // Cancelled: the run keeps the table it had.
    if (N.isEmpty())
        return;
    UseRawTable(N);
}

void Tbatch::UseRawTable(const QString& name)
{
    // The run writes the table named here (daily_raw_name follows raw_features1, with the date
    // of the recording for daily tables).
    raw_features1->setText(name);
    ms_table_name->setText(name);
    option->raw_features_table = daily_raw_name->text();
}

int Tbatch::CountBatchSlaves() const
{
    int n = 0;
    for (const RadioGroup* g : slave_state)
        if (g->itemIndex() != 0)
            ++n;
    return n;
}

// ---------------------------------------------------------------- review

void Tbatch::to_reviewClick()
{
    batchtables::Choices c;
    c.batch_name = batch_name->text();
    c.batch_mode = batch_mode->itemIndex();
    c.reference_date = hatched->date().toString(QStringLiteral("M/d/yyyy"));
    c.data_type = data_type->itemIndex();
    c.all_subfolders = All_subfolders->isChecked();
    c.format = format->itemIndex();
    c.save1 = save1->itemIndex();
    c.segmentation = BatchSegmentation();
    c.wav_selection = wav_selection->itemIndex();
    c.move_options = RejectedFileChoice();
    c.move_folder = target_sound_file_folder->text();
    c.save_file_table = save_file_table->itemIndex();
    c.file_table = file_table_name1->text();
    c.syllable_table = syllable_table_name1->text();
    c.raw_table = raw_features1->text();
    c.daily_raw_tables = daily_raw_tables->itemIndex();
    review_choices.push_back(c);
    // Showing the review reads the run's files and the file table again (ReviewShown); shown
    // already, it is read again here.
    const bool shown = batch_controls->currentWidget() == review;
    RevealAndShow(review);
    if (shown)
        RunFilesChanged();
}

void Tbatch::ReviewShown()
{
    // Each visit of the review reads what it shows now: another folder mode or subfolder, files
    // filed since, a server that answers again.
    if (batch_controls->currentWidget() == review)
        RunFilesChanged();
}

void Tbatch::RunFilesChanged()
{
    ShowRunStart();
    // A run moves the selection from file to file; the review is counted again when it ends.
    if (running || review_choices.empty())
        return;
    // Every summary of the memo counts the run that "Batch all " makes now, whichever file or
    // subfolder was selected when the summary was first written, and names the folders it walks.
    for (batchtables::Choices& c : review_choices) {
        c.data_type = data_type->itemIndex();
        c.all_subfolders = All_subfolders->isChecked();
    }
    if (std::any_of(review_choices.begin(), review_choices.end(),
                    [](const batchtables::Choices& c) { return c.format == 2; })) {
        const QStringList taken = RunTakenFiles(BatchFiles());
        const int named = static_cast<int>(
            std::count_if(taken.begin(), taken.end(), &Toption::NameGivesTime));
        for (batchtables::Choices& c : review_choices) {
            c.run_files = c.format == 2 ? static_cast<int>(taken.size()) : 0;
            c.named_times = c.format == 2 ? named : 0;
        }
    }
    QStringList lines{QStringLiteral("Batch summary: ")};
    for (const batchtables::Choices& c : review_choices)
        lines << batchtables::ReviewSummary(c);
    batch_summary->setPlainText(lines.join(QLatin1Char('\n')));
    ShowAlreadyFiled();
    ShowFileNames();
}

QString Tbatch::RunFileTable() const
{
    const int s = save1->itemIndex();
    if (!DataForm || (s != 0 && s != 2))
        return {};
    return save_file_table->itemIndex() == 1 ? file_table_name1->text() : DataForm->file_table_name;
}

void Tbatch::ShowAlreadyFiled()
{
    // The file table is the only record of what an earlier batch filed (accepted files stay in
    // their folder): a batch begun again after the program stopped mid-way would file them twice.
    QStringList notes;
    bool offered = false;
    const QString table = RunFileTable();
    if (!table.isEmpty()) {
        const QStringList taken = RunTakenFiles(BatchFiles());
        try {
            const batchtables::FiledFiles filed = ReadFiledFiles(table);
            const int count = static_cast<int>(filed.Among(taken).size());
            if (count > 0)
                notes << batchtables::AlreadyFiledText(count, static_cast<int>(taken.size()),
                                                       table);
            const QStringList untold = filed.UntoldAmong(taken);
            if (!untold.isEmpty())
                notes << batchtables::UntoldText(filed, untold, static_cast<int>(taken.size()),
                                                 table, filed_files->itemIndex() == 0);
            offered = count > 0 || !untold.isEmpty();
        } catch (const platform::db::DbError& e) {
            notes << QStringLiteral("Which of these files the file table %1 names already could "
                                    "not be read: %2")
                         .arg(table, e.message());
        }
    }
    const QString text = notes.join(QStringLiteral("\n\n"));
    already_filed->setText(text);
    already_filed->setVisible(!text.isEmpty());
    filed_files->setVisible(offered);
}

batchtables::FiledFiles Tbatch::ReadFiledFiles(const QString& table) const
{
    // A file table row holds the name and the recording time the run gave the file: the time the
    // run gives it, by the parameter block's time-stamp source when the file is looked at, tells
    // two recordings of one name apart (the clock tells nothing).
    return batchtables::FiledFiles(
        batchtables::ReadFiledRows(*DataForm, table), RunFolderFiles(BatchFiles()),
        [source = format->itemIndex()](const QString& path) {
            return Toption::RecordingSerial(path, source);
        });
}

void Tbatch::ShowFileNames()
{
    const RunFiles files = BatchFiles();
    QStringList notes;
    const QString untexted = RunUntextedNote(RunUntextedFiles(files));
    if (!untexted.isEmpty())
        notes << untexted;
    const QString untexted_folders = RunUntextedFoldersNote(files);
    if (!untexted_folders.isEmpty())
        notes << untexted_folders;
    const QString shared = batchtables::SharedNamesText(
        batchtables::SharedNames(RunFolderFiles(files)), !RunFileTable().isEmpty(),
        filed_files->itemIndex() == 0);
    if (!shared.isEmpty())
        notes << shared;
    file_names->setText(notes.join(QStringLiteral("\n\n")));
    file_names->setVisible(!notes.isEmpty());
}

void Tbatch::ShowRunStart()
{
    const RunFiles files = BatchFiles();
    QString text = RunStartNote(files);
    if (text.isEmpty() && !files.files.isEmpty())
        text = QStringLiteral("The run begins with the first file, %1.")
                   .arg(QFileInfo(files.files.first()).fileName());
    run_start->setText(text);
}

void Tbatch::yearChange()
{
    // Text edits of the window report the year of the slave page's time-stamp choice.
    if (!option)
        return;
    bool ok = false;
    const int y = year->text().trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' is not a valid integer value").arg(year->text()).toStdString());
    option->year = y;
}

// ---------------------------------------------------------------- brain syllable tables

void Tbatch::create_braintableClick()
{
    if (!DataForm)
        return;
    DataForm->new_brain_tableClick();
    SetCell(analysis_summary, 1, 0, DataForm->current_table->tableName());
}

void Tbatch::age_or_dayClick(RadioGroup* sender)
{
    // The Options window's choice follows; its handler sets day_is_age.
    if (option && sender)
        option->age_or_day.setItemIndexAndNotify(sender->itemIndex());
}

void Tbatch::add2Click()
{
    for (QListWidgetItem* it : multi_tables->selectedItems())
        multi_tables_list->addItem(it->text());
    if (multi_tables_list->count() > 0)
        multi_tables_list->setCurrentRow(0);
}

void Tbatch::RemoveSelectedMultiTable()
{
    delete multi_tables_list->takeItem(multi_tables_list->currentRow());
}

void Tbatch::multi_segmentClick()
{
    if (!option)
        return;
    option->slave_columns = true;
    breakIt->setEnabled(true);
    tally.syllable_total = 0;
    if (save1->itemIndex() == 1)
        save1Click();
    else
        save1->setItemIndex(1);
    option->alloc_frame_buffers = false;
    OpenNextRawTable();
    UseRawRunChoices();
    SetLight(true);
    status->setText(QStringLiteral("executing batch"));
    st->repaint();
    status->repaint();
    raw_mode = true;
    batch_controls->setCurrentWidget(progress);
    DayFromTableName();
    ResetRawScanState();
    running = true;
}
