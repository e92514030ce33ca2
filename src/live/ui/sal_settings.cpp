// The settings rows of the window with slave channels (row 2 the master and the animal, rows 3
// to 12 slaves 1 to 10), the animal's tables, the folders and the slave check boxes.
#include "live/ui/sal.h"

#include "frame/ui/animalsform.h"
#include "live/ui/folder_pick.h"
#include "platform/db.h"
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
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <stdexcept>

using live::Warn;

namespace {

// A whole number of a settings row; a text that is none is refused, naming row and key.
int WholeNumber(const QVariantMap& row, const QString& key, int number)
{
    bool ok = false;
    const QString text = row.value(key).toString();
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("row %1, %2: \"%3\" is not a whole number")
                                     .arg(number)
                                     .arg(key, text)
                                     .toStdString());
    return v;
}

}  // namespace

int Tsal::AnimalRow() const
{
    return static_cast<int>(recorder_chan->value()) + 1;
}

// ---------------------------------------------------------------- reading and saving

void Tsal::ReadSlaveSettings()
{
    if (!DataForm)
        return;
    TDataForm& d = *DataForm;
    TDataForm::SettingsReading reading(DataForm);
    try {
        const int first = AnimalRow();
        const std::vector<QVariantMap> rows = d.ReadSettingRows(first, kChannels);
        if (static_cast<int>(rows.size()) < kChannels)
            throw std::runtime_error(QStringLiteral("the settings table %1 has no row %2")
                                         .arg(d.settings.tableName())
                                         .arg(first + static_cast<int>(rows.size()))
                                         .toStdString());
        QStringList problems;
        const live::ChannelRow row = live::ParseChannelRow(rows[0], &problems);
        if (!problems.isEmpty())
            throw std::runtime_error(QStringLiteral("row %1, %2")
                                         .arg(first)
                                         .arg(problems.join(QStringLiteral("; ")))
                                         .toStdString());
        master_row = row;
        // Row 2: the animal, the thresholds and the master's folders.
        ID_1->setText(row.bird_ID);
        DerivThresh1->setValue(static_cast<int>(row.segmentation.deriv_thresh));
        entropyThresh1->setValue(static_cast<int>(row.segmentation.entropy_thresh));
        chan_in[0]->setFolder(row.input_folder);
        row_values_.Note(first, QStringLiteral("input_folder"), row.input_folder);
        chan_out[0]->setRowFolder(row.output_folder);
        chan_out[0]->setFolder(row.output_folder);
        // Rows 3 .. 12: the slaves.
        for (int s = 1; s <= kSlaves; ++s) {
            const QVariantMap& r = rows[static_cast<size_t>(s)];
            const int number = first + s;
            const bool active = WholeNumber(r, QStringLiteral("active_or_slave"), number) != 0;
            const int item = WholeNumber(r, QStringLiteral("slave_output"), number);
            chan_in[static_cast<size_t>(s)]->setFolder(r.value(QStringLiteral("input_folder")).toString());
            chan_out[static_cast<size_t>(s)]->setFolder(
                r.value(QStringLiteral("output_folder_sound")).toString());
            for (const char* key : {"input_folder", "output_folder_sound", "active_or_slave",
                                    "slave_output"})
                row_values_.Note(number, QString::fromLatin1(key),
                                 r.value(QString::fromLatin1(key)).toString());
            slave_active[static_cast<size_t>(s - 1)]->setChecked(active);
            slave_state[static_cast<size_t>(s - 1)]->setItemIndex(std::clamp(item, 0, 2));
            if (option)
                option->slave_output_type[s - 1] = slave_state[static_cast<size_t>(s - 1)]->itemIndex() + 1;
        }
        master->megabytes = row.sound_folder_size;
        folder_size1->setValue(row.sound_folder_size);
        // The animal's tables.
        if (!platform::db::isValidIdentifier(row.syllable_table))
            throw std::runtime_error(QStringLiteral("row %1, syllable_table: \"%2\" is no table name")
                                         .arg(first)
                                         .arg(row.syllable_table)
                                         .toStdString());
        syllable_table1->setText(row.syllable_table);
        d.CreateSyllableTable(row.syllable_table);
        const int age = d.AgeInDays(first);
        age_text = QString::number(age);
        bird_age->setText(age_text);
        if (const QString why = live::AnimalProblem(ID_1->text()); !why.isEmpty())
            throw std::runtime_error(QStringLiteral("row %1, bird_ID: %2").arg(first).arg(why).toStdString());
        ms_table1->setText(live::RawTableName(ID_1->text(), age));
        // Under the daily policy a day's table is made when a file of that day is filed.
        if (folder_choice->itemIndex() != 1)
            d.CreateRawFeaturesTable(ms_table1->text(), CountActiveSlaves());
        if (d.HasTable(ms_table1->text()))
            slaves_in_table->setValue(d.CountSlaveChannels(ms_table1->text(), 1));
        const QString files = live::FileTableName(ID_1->text());
        d.file_table_name = files;
        file_table->setText(files);
        d.CreateFileTable();
    } catch (const std::exception& e) {
        Warn(QStringLiteral("could not open the settings table, default settings will be applied")
             + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what()));
        return;
    }
    if (const QString not_stored = reading.NotStoredText(); !not_stored.isEmpty())
        Warn(not_stored);
}

live::SettingsSave Tsal::SaveSlaveSettings()
{
    live::SettingsSave saving;
    if (!DataForm)
        return saving;
    const int first = AnimalRow();
    // Folders in their stored form, whole; a setting the row cannot keep is named, and the rest
    // is saved.
    const auto channel = [](int k) {
        return k == 0 ? QStringLiteral("The master channel") : QStringLiteral("Slave %1").arg(k);
    };
    // Only what the user changed is written: another program's change to a setting this window
    // shows as it read it is kept. The master's output box stores its folder as it changes.
    row_values_.Note(first, QStringLiteral("output_folder_sound"), chan_out[0]->rowFolder());
    for (int k = 0; k < kChannels; ++k)
        saving.StoreChanged(channel(k), first + k, QStringLiteral("input_folder"),
                            chan_in[static_cast<size_t>(k)]->folder(), row_values_, true);
    for (int k = 0; k < kChannels; ++k)
        saving.StoreChanged(channel(k), first + k, QStringLiteral("output_folder_sound"),
                            chan_out[static_cast<size_t>(k)]->folder(), row_values_, true);
    if (saving.Saved(first, QStringLiteral("output_folder_sound")))
        chan_out[0]->setRowFolder(chan_out[0]->folder());
    for (int s = 1; s <= kSlaves; ++s)
        saving.StoreChanged(channel(s), first + s, QStringLiteral("active_or_slave"),
                            slave_active[static_cast<size_t>(s - 1)]->isChecked()
                                ? QStringLiteral("1")
                                : QStringLiteral("0"),
                            row_values_);
    for (int s = 1; s <= kSlaves; ++s)
        saving.StoreChanged(channel(s), first + s, QStringLiteral("slave_output"),
                            QString::number(slave_state[static_cast<size_t>(s - 1)]->itemIndex()),
                            row_values_);
    // A threshold the row did not take when its slider moved (another program held the row) is
    // stored now; one the row holds is left as it is.
    SegmentationSet& stored = master_row.segmentation;
    saving.StoreMoved(channel(0), first, QStringLiteral("deriv_thresh"), *DerivThresh1,
                      stored.deriv_thresh);
    saving.StoreMoved(channel(0), first, QStringLiteral("entropy_thresh"), *entropyThresh1,
                      stored.entropy_thresh);
    // "Saved" is said of what the rows read back hold.
    saving.CheckStored(first, kChannels);
    return saving;
}

void Tsal::save_configClick()
{
    RenewOutputClaims();
    const live::SettingsSave saved = SaveSlaveSettings();
    // The state line no longer says that the master's output folder is not saved once it is.
    if (saved.Saved(AnimalRow(), QStringLiteral("output_folder_sound")))
        folder_note_.End(startup_state);
    TellSave(saved, QStringLiteral("Configuration saved."));
}

void Tsal::ID_1Change()
{
    if (!settings_read || !DataForm || live::AnimalProblem(ID_1->text()).size() > 0)
        return;
    try {
        DataForm->WriteSettingFromBox(ID_1, AnimalRow(), QStringLiteral("bird_ID"), ID_1->text());
    } catch (const SettingRefused& e) {
        // A new day's age, set inside a step, writes the animal back: a refusal is told in the
        // state line once the file is done, not in a box inside the step.
        if (!step_busy)
            throw;
        step_not_saved_ << e.message();
    }
}

void Tsal::chan0_outChange()
{
    CheckFolderPairs();
    // Any output edit stores the master's output folder, as the row keeps only that one. A
    // folder the row cannot keep leaves it with the folder of before the edit; one longer than
    // a row keeps is named by Save and at closing, not at every key.
    if (!settings_read || !DataForm)
        return;
    const live::BoxFolderStored done =
        live::StoreBoxFolder(chan_out[0], AnimalRow(), QStringLiteral("output_folder_sound"));
    if (!done.refusal.isEmpty())
        folder_note_.Show(startup_state, done.refusal);
    else if (done.stored)
        folder_note_.End(startup_state);
}

void Tsal::chan0_inChange()
{
    ListSlaveFolders();
    CheckFolderPairs();
}

live::ChannelFolders Tsal::FoldersOf(int k) const
{
    live::ChannelFolders c;
    c.who = k == 0 ? QStringLiteral("the master channel") : QStringLiteral("slave %1").arg(k);
    c.input_folder = chan_in[static_cast<size_t>(k)]->folder();
    c.output_folder = chan_out[static_cast<size_t>(k)]->folder();
    const bool master_files = monitoring && save1->itemIndex() != 4;
    c.monitored = master_files && (k == 0 || slave_active[static_cast<size_t>(k - 1)]->isChecked());
    c.takes = k == 0 || slave_active[static_cast<size_t>(k - 1)]->isChecked();
    // Only the master opens folders of its own under the size policy.
    if (k == 0)
        c.animal = ID_1->text();
    c.daily = folder_choice->itemIndex() == 1;
    return c;
}

bool Tsal::InUse() const
{
    return isVisible() || monitoring;
}

void Tsal::CheckFolderPairs()
{
    // Before the window has read its rows, its edits hold the form's defaults.
    if (!settings_read)
        return;
    ShowFolderPairs(startup_state, pairs_note_);
}

void Tsal::RenewOutputClaims()
{
    if (!settings_read)
        return;
    HoldOutputFolders(startup_state);
}

QString Tsal::PairKeepingFromFiling(bool starting) const
{
    // The master and the active slaves file; their files are taken together.
    std::vector<live::ChannelFolders> filing = {FoldersOf(0)};
    for (int s : ActiveSlaves())
        filing.push_back(FoldersOf(s));
    for (const QString& why : live::Clashes(filing, starting, AllChannelFolders()))
        if (!why.isEmpty())
            return why;
    return QString();
}

// ---------------------------------------------------------------- folders

void Tsal::ListSlaveFolders()
{
    for (int k = 0; k < kChannels; ++k) {
        const QString text = chan_in[static_cast<size_t>(k)]->folder();
        const QString folder = platform::mapPath(text);
        if (platform::mapsToLocalPath(text) && QFileInfo(folder).isDir())
            FileListBox[static_cast<size_t>(k)]->setDirectory(folder);
    }
}

void Tsal::CreateSlaveFolders()
{
    for (int k = 0; k < kChannels; ++k) {
        const QString text = chan_in[static_cast<size_t>(k)]->folder();
        if (live::FolderCanBeMade(text))
            FileListBox[static_cast<size_t>(k)]->setDirectory(platform::mapPath(text));
        else
            pending_messages << QStringLiteral("cannot create input folder for chan ") + QString::number(k);
    }
    for (int k = 0; k < kChannels; ++k)
        if (!live::FolderCanBeMade(chan_out[static_cast<size_t>(k)]->folder()))
            pending_messages << QStringLiteral("cannot create output folder for chan ") + QString::number(k);
}

void Tsal::input0Click(int k)
{
    const QString folder = live::PickSoundFolder(chan_in[static_cast<size_t>(k)]->folder());
    if (folder.isEmpty())
        return;
    FileListBox[static_cast<size_t>(k)]->setDirectory(folder.chopped(1));
    chan_in[static_cast<size_t>(k)]->setFolder(folder);
    TellPickedPair(FoldersOf(k));
}

void Tsal::output0Click(int k)
{
    const QString folder = live::PickSoundFolder(chan_out[static_cast<size_t>(k)]->folder());
    if (folder.isEmpty())
        return;
    chan_out[static_cast<size_t>(k)]->setFolder(folder);
    RenewOutputClaims();
    TellPickedPair(FoldersOf(k));
}

// ---------------------------------------------------------------- slaves

void Tsal::slave1_activeClick(int s)
{
    const size_t i = static_cast<size_t>(s - 1);
    if (option)
        option->slave_output_type[s - 1] = slave_state[i]->itemIndex() + 1;
    ch_Lb[i]->setVisible(!slave_active[i]->isChecked());
    CountActiveSlaves();
}

void Tsal::slave_state1Click(int s)
{
    if (option)
        option->slave_output_type[s - 1] = slave_state[static_cast<size_t>(s - 1)]->itemIndex() + 1;
}

int Tsal::CountActiveSlaves()
{
    const int n = static_cast<int>(ActiveSlaves().size());
    num_slaves->setValue(n);
    return n;
}

void Tsal::LockSlaveEdits(bool lock)
{
    LockEdits(lock);
    for (QCheckBox* box : slave_active)
        box->setEnabled(!lock);
}

// ---------------------------------------------------------------- tables

namespace {

// After a new syllable table: the animal's raw-feature and file tables (named from the animal,
// as everywhere), made when missing.
struct AnimalTables {
    QString raw, files;
    int slaves_in_raw = 0;
};

AnimalTables MakeAnimalTables(TDataForm& d, const QString& animal, int age, int slaves)
{
    AnimalTables t;
    t.raw = live::RawTableName(animal, age);
    d.CreateRawFeaturesTable(t.raw, slaves);
    if (d.HasTable(t.raw))
        t.slaves_in_raw = d.CountSlaveChannels(t.raw, 1);
    t.files = live::FileTableName(animal);
    d.file_table_name = t.files;
    d.CreateFileTable();
    return t;
}

}  // namespace

void Tsal::table1Click()
{
    if (!DataForm)
        return;
    TDataForm& d = *DataForm;
    const int row = AnimalRow();
    d.current_table = &d.Records1;
    // Cancel changes nothing; a table chosen, even the current one, is the window's table.
    if (!d.openTableClick())
        return;
    UseSyllableTable(d, row, d.AgeInDays(row));
}

void Tsal::new_table1Click()
{
    if (!DataForm)
        return;
    TDataForm& d = *DataForm;
    const int row = AnimalRow();
    const int age = d.AgeInDays(row);
    d.current_table = &d.Records1;
    // A cancelled or refused name changes nothing; a name taken, even the current table's, is
    // the window's table.
    if (!d.new_brain_tableClick())
        return;
    UseSyllableTable(d, row, age);
}

void Tsal::UseSyllableTable(TDataForm& d, int row, int age)
{
    // Under the size policy the next file opens a new folder.
    master->megabytes = folder_size_limit->value() + 1;
    folder_size1->setValue(master->megabytes);
    const QString name = d.Records1.tableName();
    syllable_table1->setText(name);
    recnum1->setValue(d.record_count);
    d.WriteSettingValue(row, QStringLiteral("syllable_table"), name);
    master_row.syllable_table = name;
    const AnimalTables t = MakeAnimalTables(d, ID_1->text(), age, CountActiveSlaves());
    slaves_in_table->setValue(t.slaves_in_raw);
    ms_table1->setText(t.raw);
    file_table->setText(t.files);
    if (option) {
        option->raw_features_table = t.raw;
        option->syllable_table = name;
    }
}

void Tsal::chang_bird1Click()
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
        a.ApplyAnimalToSettings(AnimalRow());
        ReadSlaveSettings();
        RenewOutputClaims();
    }
}
