// The live window's tables and animals, its folders, its settings page and the recorder.
#include "live/ui/soundlive.h"

#include "processing/ui/optionswindow.h"
#include "frame/ui/animalsform.h"
#include "live/ui/folder_pick.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>


// ---------------------------------------------------------------- tables

void Tsound_live::ShowCounters(int ch)
{
    // A label above the limit makes the next saved file open a new folder (size policy).
    channels[ch]->megabytes = folder_size_limit->value() + 1;
    folder_size[ch]->setValue(channels[ch]->megabytes);
}

void Tsound_live::new_table0Click(int ch)
{
    if (!DataForm)
        return;
    TDataForm& d = *DataForm;
    const int days = d.AgeInDays(ch + live::kFirstRow);
    // A cancelled or refused name changes nothing; a name taken, even the current table's
    // (another channel's), is the channel's table.
    if (!d.new_tableClick())
        return;
    age_texts[ch] = QString::number(days);
    ShowCounters(ch);
    const QString name = d.current_table->tableName();
    syllable_table[ch]->setText(name);
    recnum[ch]->setValue(0);
    ms_recs[ch]->setValue(0);
    d.WriteSettingValue(ch + live::kFirstRow, QStringLiteral("syllable_table"), name);
    rows[ch].syllable_table = name;
    raw_tables[ch] = live::RawTableName(ID[ch]->text(), days);
    d.CreateRawFeaturesTable(raw_tables[ch], 0);
    ms_table[ch]->setText(raw_tables[ch]);
    const QString ft = live::FileTableName(ID[ch]->text());
    file_table[ch]->setText(ft);
    d.file_table_name = ft;
    if (!d.HasTable(ft))
        d.CreateFileTable();
}

void Tsound_live::change_table0Click(int ch)
{
    if (!DataForm)
        return;
    TDataForm& d = *DataForm;
    // Cancel changes nothing; a table chosen, even the current one (another channel's), is the
    // channel's table.
    if (!d.openTableClick())
        return;
    ShowCounters(ch);
    const QString name = d.current_table->tableName();
    syllable_table[ch]->setText(name);
    recnum[ch]->setValue(d.record_count);
    ms_recs[ch]->setValue(0);
    d.WriteSettingValue(ch + live::kFirstRow, QStringLiteral("syllable_table"), name);
    rows[ch].syllable_table = name;
    const int days = d.AgeInDays(ch + live::kFirstRow);
    age_texts[ch] = QString::number(days);
    raw_tables[ch] = live::RawTableName(ID[ch]->text(), days);
    d.CreateRawFeaturesTable(raw_tables[ch], 0);
    ms_table[ch]->setText(raw_tables[ch]);
    const QString ft = live::FileTableName(ID[ch]->text());
    file_table[ch]->setText(ft);
    d.file_table_name = ft;
    if (!d.HasTable(ft))
        d.CreateFileTable();
    d.MaxFileIndex(ch);
}

void Tsound_live::change_bird1Click(int ch)
{
    if (!animals_form)
        return;
    Tanimals_form& a = *animals_form;
    const bool chosen = a.Open(0) == ui::mrOk;
    // An animal typed on the New Animal page is kept before its name goes into the settings
    // row: a row that refuses the name (told by its own box) does not lose the animal.
    if (a.new_animal_ok)
        a.AddNewAnimal();
    if (chosen) {
        a.ApplyAnimalToSettings(ch + live::kFirstRow);
        ReadChannelSettings();
        RenewOutputClaims();
    }
}

void Tsound_live::create_bout_tableClick()
{
    if (create_bout_table->isChecked() && DataForm)
        DataForm->CreateBoutsTable();
}

// ---------------------------------------------------------------- folders

QString Tsound_live::PickFolder(const QString& shown)
{
    return live::PickSoundFolder(shown);
}

void Tsound_live::input0Click(int ch)
{
    const QString folder = PickFolder(chan_in[ch]->folder());
    if (folder.isEmpty())
        return;
    FileListBox[ch]->setDirectory(folder.chopped(1));
    chan_in[ch]->setFolder(folder);
    TellPickedPair(FoldersOf(ch));
}

void Tsound_live::output0Click(int ch)
{
    const QString folder = PickFolder(chan_out[ch]->folder());
    if (folder.isEmpty())
        return;
    chan_out[ch]->setFolder(folder);
    RenewOutputClaims();
    TellPickedPair(FoldersOf(ch));
}

void Tsound_live::chan0_outChange(int ch)
{
    CheckFolderPairs();
    // The row follows the edit at once. A folder the row cannot keep leaves it with the folder
    // of before the edit; one longer than a row keeps is named by "Save settings" and at
    // closing, not at every key.
    if (!DataForm || !DataForm->settings.active())
        return;
    const live::BoxFolderStored done =
        live::StoreBoxFolder(chan_out[ch], ch + live::kFirstRow, QStringLiteral("output_folder_sound"));
    rows[ch].output_folder = chan_out[ch]->rowFolder();
    if (!done.refusal.isEmpty()) {
        folder_note_.Show(startup_state, done.refusal);
        folder_refused_channel_ = ch;
        return;
    }
    if (done.stored && ch == folder_refused_channel_) {
        folder_note_.End(startup_state);
        folder_refused_channel_ = -1;
    }
}

void Tsound_live::chan0_inChange()
{
    ListInputFolders();
    CheckFolderPairs();
}

live::ChannelFolders Tsound_live::FoldersOf(int ch) const
{
    live::ChannelFolders c;
    c.who = QStringLiteral("channel %1").arg(ch + 1);
    c.input_folder = chan_in[ch]->folder();
    c.output_folder = chan_out[ch]->folder();
    c.monitored = monitoring && live::Active(save[ch]->currentIndex());
    c.takes = live::Active(save[ch]->currentIndex());
    c.animal = ID[ch]->text();
    c.daily = folder_choice->itemIndex() == 1;
    return c;
}

bool Tsound_live::InUse() const
{
    return isVisible() || monitoring;
}

void Tsound_live::CheckFolderPairs()
{
    // Before the window has read its rows, its edits hold the form's defaults.
    if (!start->isEnabled() && !monitoring)
        return;
    ShowFolderPairs(startup_state, pairs_note_);
}

void Tsound_live::RenewOutputClaims()
{
    if (!start->isEnabled() && !monitoring)
        return;
    HoldOutputFolders(startup_state);
}

// ---------------------------------------------------------------- settings page

void Tsound_live::ProcTreshTBChange()
{
    ApplyIdleInterval(Timer1);
}

void Tsound_live::save_memClick()
{
    if (option)
        option->save_memory = save_mem->itemIndex() == 0;
}

void Tsound_live::advanceChange()
{
    advanceTb->setValue(advance->value() / 44.1);
    // The Options window's slider follows; its handler runs even at the same position.
    if (option)
        option->advance.setPositionAndNotify(advance->value());
}

void Tsound_live::data_windowChange()
{
    windowTB->setValue(data_window->value() / 44.1);
    // The Options window's slider follows; its handler runs even at the same position.
    if (option)
        option->data_window.setPositionAndNotify(data_window->value());
}

void Tsound_live::BitBtn2Click()
{
    if (option)
        option->return_to_launcher = false;
    ShowOptionsWindow();
}

void Tsound_live::BitBtn1Click()
{
    ShowLauncher();
}

// ---------------------------------------------------------------- the recorder

void Tsound_live::recorderClick()
{
    startup_state->setText(live::StartRecorder(startDetached));
}
