// The wizard pages of the batch window: naming the batch, what to save, spectral settings,
// folders and files, time stamps, saving criteria and output tables.
#include "processing/ui/batchwindow.h"

#include "engine/frame_clock.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "frame/ui/helpcontext.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/batch_tables.h"

#include <QCheckBox>
#include "platform/ui/pickers.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

namespace {

// A control's change writes its setting; a refusal is told in the error box.
void WriteRow1(const char* key, const QString& value)
{
    if (DataForm)
        DataForm->WriteSettingTold(1, QLatin1String(key), value);
}

QString DateSuffix()
{
    if (!option)
        return {};
    return QStringLiteral("_%1_%2_%3").arg(option->month).arg(option->day).arg(option->year);
}

}  // namespace

// ---------------------------------------------------------------- start page

void Tbatch::batch_modeClick()
{
    batch_name_panel->setVisible(batch_mode->itemIndex() == 1);
}

void Tbatch::batch_name1Change()
{
    ref_time->setVisible(true);
    batch_name->setText(batch_name1->text());
}

void Tbatch::hatchedChange()
{
    // The reference time of the batch: the day count that "day=age" counts from.
    static const QDate kDayZero(1899, 12, 30);
    reference_date = static_cast<int>(kDayZero.daysTo(hatched->date()));
    WriteRow1("hatching_date", platform::db::sqlDate(hatched->date()));
}

void Tbatch::batch_choicesClick()
{
    const QString N = batch_name->text();
    const QString problem = batchtables::BatchNameProblem(N);
    if (!problem.isEmpty()) {
        // The name is typed on this page: the button stays, so a corrected name can go on.
        ui::messageBox(problem, QStringLiteral("Batch"), ui::btnOk, ui::Icon::Error);
        return;
    }
    const batchtables::TableNames names = batchtables::NamesForBatch(N);
    file_table_name1->setText(names.file_table);
    syllable_table_name1->setText(names.syllable_table);
    raw_features1->setText(names.raw_table);
    daily_raw_name->setText(names.raw_table);
    batch_types->setVisible(true);
    batch_choices->setEnabled(false);
}

void Tbatch::save1Click()
{
    if (!option)
        return;
    static const char* const saving[] = {"syllable and raw features tables", "syllable table",
                                         "raw features tables", "nothing"};
    const int item = save1->itemIndex();
    if (item < 0 || item > 3)
        return;
    const bool raw = item == 0 || item == 2;
    option->save_raw_features = raw;
    option->save_syllables = item == 0 || item == 1;
    if (raw)
        ResetRawTime();
    batch_saving->setText(QLatin1String(saving[item]));
    // The file table indexes the raw-feature rows: a run without them would leave it empty, so
    // it is offered only with raw features, and comes back when they do.
    if (!raw && save_file_table->itemIndex() == 1) {
        save_file_table->setItemIndex(0);
        file_table_set_aside_ = true;
    } else if (raw && file_table_set_aside_) {
        save_file_table->setItemIndex(1);
        file_table_set_aside_ = false;
    }
    save_file_table->setEnabled(raw);
    save_file_table->setToolTip(raw ? QString()
                                    : QStringLiteral("The file table indexes the raw-feature "
                                                     "rows: it is saved with raw features only"));
}

void Tbatch::goto_parametersClick()
{
    RevealAndShow(parameters);
}

void Tbatch::BitBtn11Click()
{
    ShowHelpContext(60);
}

// ---------------------------------------------------------------- Spectral Analysis

void Tbatch::pitch_methodClick()
{
    const int item = pitch_method->itemIndex();
    if (option) {
        if (option->pitch_method.itemIndex() == item)
            option->pitch_methodClick();
        else
            option->pitch_method.setItemIndex(item);
    }
    Panel12->setVisible(item == 3);
}

void Tbatch::minfr_tbChange()
{
    if (option)
        option->minfr_tb.setPositionAndNotify(minfr_tb->value());
    minfr->setValue(minfr_tb->value());
}

void Tbatch::frequency_rangeChange()
{
    if (!option)
        return;
    Toption& o = *option;
    const int pos = frequency_range->value();
    // The Options window's handler stores the position in the settings rows, and tells a
    // refusal in its box.
    o.frequency_range.setPositionAndNotify(pos);
    const int divisor = static_cast<int>(std::pow(2.0, 4 - pos));
    // Labels go by the rate of the file the window's engine analysed last (44.1 kHz before
    // its first file).
    frequency_range_val->setValue(static_cast<double>(feature_calc.sampling_rate) / divisor);
    if (pos == 1) {
        o.freq_range_high = false;
        o.freq_range_low = true;
    } else if (pos == 2) {
        o.freq_range_high = false;
        o.freq_range_low = false;
    } else if (pos == 3) {
        o.freq_range_high = true;
        o.freq_range_low = false;
    }
    o.frequency_range_hz = static_cast<float>(frequency_range_val->value());
}

void Tbatch::data_windowChange()
{
    if (!option)
        return;
    const int pos = data_window->value();
    windowTB->setValue(pos * 1000.0 / static_cast<double>(feature_calc.sampling_rate));
    // The Options window's handler stores the position in the settings rows, and tells a
    // refusal in its box.
    option->data_window.setPositionAndNotify(pos);
}

void Tbatch::advanceChange()
{
    if (!option)
        return;
    const int pos = advance->value();
    advanceTb->setValue(frame_clock::SpacingMs(pos, feature_calc.sampling_rate));
    // The Options window's handler stores the position in the settings rows, and tells a
    // refusal in its box.
    option->advance.setPositionAndNotify(pos);
}

void Tbatch::features_calcClick()
{
    save1Click();
    raw_mode = false;
    if (DataForm) {
        const QString folder = DataForm->ReadSettingText(1, QStringLiteral("input_folder"));
        if (!folder.isEmpty() && QDir(platform::mapPath(folder)).exists())
            DirectoryListBox1->setDirectory(folder);
    }
    RevealAndShow(sound_files);
    switch (save1->itemIndex()) {
        case 0:
            raw_table_panel->setVisible(true);
            syllable_table_panel->setVisible(true);
            break;
        case 1:
            raw_table_panel->setVisible(false);
            syllable_table_panel->setVisible(true);
            break;
        case 2:
            raw_table_panel->setVisible(true);
            syllable_table_panel->setVisible(false);
            wav_selectionClick();
            break;
        case 3:
            raw_table_panel->setVisible(false);
            syllable_table_panel->setVisible(false);
            save_file_table->setItemIndex(0);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- folders and files

void Tbatch::data_typeClick()
{
    if (data_type->itemIndex() == 1) {
        FileListBox1->setVisible(true);
        All_subfolders->setVisible(true);
        All_subfolders->setChecked(true);
        // As a fresh choice of the folder lists them: the window may already be on the
        // folder (that of its last batch), so no change of the folder list follows.
        ListSubfolders();
    } else {
        FileListBox1->setVisible(false);
        All_subfolders->setChecked(false);
        All_subfolders->setVisible(false);
        soundList->setDirectory(DirectoryListBox1->directory());
    }
}

void Tbatch::DirectoryListBox1Change()
{
    if (data_type->itemIndex() == 1)
        ListSubfolders();
    else
        soundList->setDirectory(DirectoryListBox1->directory());
    if (soundList->count() > 0)
        soundList->setCurrentRow(0);
}

void Tbatch::ListSubfolders()
{
    FileListBox1->setDirectory(DirectoryListBox1->directory());
    // The folder list names the folder itself and its parent too: neither is a subfolder of the
    // batch, and a run over them would file the folder twice and reach outside it.
    for (int i = FileListBox1->count() - 1; i >= 0; --i) {
        const QString entry = FileListBox1->item(i)->text();
        if (entry == QLatin1String("[.]") || entry == QLatin1String("[..]"))
            delete FileListBox1->takeItem(i);
    }
    if (FileListBox1->count() > 0) {
        FileListBox1->setCurrentRow(0);
        FileListBox1Click();
        soundList->setDirectory(active_folder->text());
    } else {
        // No subfolder to read: the box shows the chosen folder, the one a run would walk and
        // refuses, not the subfolder of the folder chosen before.
        soundList->clear();
        ShowActiveFolder(DirectoryListBox1->directory());
    }
    if (soundList->count() > 0)
        soundList->setCurrentRow(0);
}

void Tbatch::ShowActiveFolder(const QString& folder)
{
    active_folder->setText(folder.isEmpty() || folder.endsWith(QLatin1Char('/'))
                               ? folder
                               : folder + QLatin1Char('/'));
}

void Tbatch::FileListBox1Click()
{
    const QString path = FileListBox1->fileName();
    if (path.isEmpty())
        return;
    active_folder->setText(QString(path).remove('[').remove(']') + QLatin1Char('/'));
    soundList->setDirectory(active_folder->text());
    if (soundList->count() > 0)
        soundList->setCurrentRow(0);
}

void Tbatch::FileListBox1Change()
{
    soundList->setDirectory(active_folder->text());
    if (soundList->count() > 0)
        soundList->setCurrentRow(0);
}

void Tbatch::Edit1Click()
{
    Edit1->clear();
}

void Tbatch::BitBtn3Click()
{
    // The typed folder becomes the batch's folder as a choice in the folder list does: the
    // subfolder list and the sound list follow it. (Moving the sound list alone left a batch over
    // subfolders walking the subfolders of the folder chosen before, after the typed folder's
    // own files.) A folder that is not there leaves the choice as it was.
    const QString typed = Edit1->text().trimmed();
    if (!platform::mapsToLocalPath(typed)) {
        ui::showMessage(platform::unmappedPathText(typed));
        return;
    }
    if (!QFileInfo(platform::mapPath(typed)).isDir()) {
        ui::showMessage(QStringLiteral("There is no folder %1 on this computer.").arg(typed));
        return;
    }
    DirectoryListBox1->setDirectory(typed);
}

void Tbatch::show_filesClick()
{
    file_panel->setVisible(true);
    file_panel->setCurrentWidget(select_sounds);
    select_waves->setVisible(true);
    test_time_stamp->setVisible(true);
    show_files->setEnabled(false);
}

void Tbatch::test_time_stampClick()
{
    time_stamp_panel->setVisible(true);
    test_time_stamp->setEnabled(false);
}

void Tbatch::formatClick()
{
    if (option)
        option->format.setItemIndex(format->itemIndex());
}

void Tbatch::soundListClick()
{
    if (!option || soundList->currentRow() < 0)
        return;
    Toption& o = *option;
    const QString path = soundList->fileName();
    try {
        o.ExtractTimeStamp(path);
    } catch (const std::runtime_error& e) {
        ui::messageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Time stamp"), ui::btnOk,
                       ui::Icon::Warning);
        return;
    }
    const QStringList row = {platform::fileNameOf(path),      QString::number(o.month),
                             QString::number(o.day),          QString::number(o.year),
                             QString::number(o.hour),         QString::number(o.minute),
                             QString::number(o.second),       QString::number(o.millisecond),
                             o.serial_text};
    for (int c = 0; c < 9; ++c)
        time_stamp->setItem(1, c, new QTableWidgetItem(row[c]));
    to_segmentation->setEnabled(true);
    daily_raw_name->setText(raw_features1->text()
                            + (daily_raw_tables->itemIndex() == 1 ? DateSuffix() : QString()));
}

void Tbatch::to_segmentationClick()
{
    // The folder the next batch starts in; one that cannot be kept now is told, and the batch
    // goes on with it.
    if (DataForm) {
        try {
            DataForm->WriteSettingValue(1, QStringLiteral("input_folder"),
                                        DirectoryListBox1->directory());
        } catch (const SettingRefused& e) {
            ui::showMessage(e.message());
        }
    }
    OpenSonogram();
    if (rhythm_mode) {
        RevealAndShow(rhythm_settings);
        return;
    }
    const int s = save1->itemIndex();
    if (s == 2 || s == 3) {
        to_outputClick();
    } else {
        segmentation_memo->setVisible(true);
        segmentation_done->setVisible(true);
        segmentation_done->setEnabled(true);
        segment_label->setVisible(true);
        RevealAndShow(segmentation);
    }
    to_segmentation->setEnabled(false);
}

// ---------------------------------------------------------------- Save syllables

void Tbatch::segmentation_doneClick()
{
    if (raw_mode) {
        RevealAndShow(do_rawsyll_batch);
        return;
    }
    Reveal(save_criteria);
    wav_selection->setVisible(true);
    to_output->setVisible(true);
    segmentation_done->setEnabled(false);
    batch_controls->setCurrentWidget(save_criteria);
}

void Tbatch::wav_selectionClick()
{
    if (!option)
        return;
    if (wav_selection->itemIndex() == 1) {
        option->accept_all_files = false;
        saving_thresh->setVisible(true);
        move_sounds->setVisible(true);
    } else {
        option->accept_all_files = true;
        saving_thresh->setVisible(false);
        move_sounds->setVisible(false);
        if (move_options->itemIndex() == 0)
            move_optionsClick();
        else
            move_options->setItemIndex(0);
    }
}

void Tbatch::SyllMinDurTbChange()
{
    // The Options window's slider follows; its handler sets the criterion.
    if (option)
        option->SyllMinDurTb.setPositionAndNotify(SyllMinDurTb->value());
    SyllDurLow->setValue(SyllMinDurTb->value() * 1.4);
}

void Tbatch::BoutMinDurTBChange()
{
    if (option)
        option->BoutMinDurTB.setPositionAndNotify(BoutMinDurTB->value());
    BoutDurLow->setValue(BoutMinDurTB->value() * 1.4);
}

void Tbatch::min_syllablesChange()
{
    if (option)
        option->min_syllables.setPositionAndNotify(min_syllables->value());
    mean_syllable_num->setValue(min_syllables->value());
}

void Tbatch::move_optionsClick()
{
    if (!option)
        return;
    const int item = move_options->itemIndex();
    // The run itself deletes or moves a rejected file (its filer); accepted files stay
    // where they are, so the output stage's flags stay off.
    option->delete_rejected = false;
    option->move_sound_files = false;
    const bool moving = item == 2;
    if (moving) {
        option->output_folder_sound[0] = target_sound_file_folder->text();
        const QString stored = option->output_folder_sound[0];
        const QString folder = platform::mapPath(stored);
        if (!platform::mapsToLocalPath(stored))
            ui::showMessage(platform::unmappedPathText(stored));
        else if (QDir(folder).exists())
            ui::showMessage(QStringLiteral("Folder in place, Okay!"));
        else if (platform::ensureFolder(folder))
            ui::showMessage(QStringLiteral("Folder created, Okay!"));
        else
            ui::showMessage(
                QStringLiteral("Sorry, cannot create folder. Please check if disk is accessible"));
    }
    sound_output1->setEnabled(moving);
    target_sound_file_folder->setEnabled(moving);
    test2->setEnabled(moving);
    move_to->setVisible(moving);
}

void Tbatch::target_sound_file_folderChange()
{
    if (option)
        option->output_folder_sound[0] = target_sound_file_folder->text();
}

void Tbatch::sound_output1Click()
{
    const QString folder = ui::getExistingDirectory(QStringLiteral("set a sound output folder"),
                                                    platform::mapPath(target_sound_file_folder->text()));
    if (folder.isEmpty())
        return;
    target_sound_file_folder->setText(folder.endsWith('/') ? folder : folder + QLatin1Char('/'));
}

void Tbatch::test2Click()
{
    if (!option)
        return;
    const QString stored = option->output_folder_sound[0];
    const QString folder = platform::mapPath(stored);
    if (!platform::mapsToLocalPath(stored)) {
        ui::messageBox(platform::unmappedPathText(stored), QStringLiteral("Batch"), ui::btnOk,
                       ui::Icon::Warning);
        return;
    }
    if (QDir(folder).exists())
        return;
    if (platform::ensureFolder(folder))
        ui::messageBox(QStringLiteral("Folder created for sound data, Okay!"),
                       QStringLiteral("Batch"), ui::btnOk, ui::Icon::Information);
    else
        ui::messageBox(QStringLiteral("Sorry, cannot create sound data folder. Please check if "
                                      "disk is accessible"),
                       QStringLiteral("Batch"), ui::btnOk, ui::Icon::Warning);
}

void Tbatch::to_outputClick()
{
    RevealAndShow(output);
}

// ---------------------------------------------------------------- output

void Tbatch::save_file_tableClick()
{
    file_table_options->setVisible(save_file_table->itemIndex() == 1);
}

void Tbatch::daily_raw_tablesClick()
{
    daily_raw_name->setText(raw_features1->text()
                            + (daily_raw_tables->itemIndex() == 1 ? DateSuffix() : QString()));
}
