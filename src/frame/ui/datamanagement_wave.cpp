// "Sort wave files": moving the wave files of a set of recording folders into folders named by
// the animal's age in days; and the table utilities of that page ("Add days", raw tables).
#include "processing/dailysort.h"
#include "store/dataform.h"
#include "frame/ui/datamanagement.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Builds the wave page from fixed pixel positions. The left side holds the source drive, directory
// and sub-folder lists. The middle holds the read-only path of the chosen sub-folder above its
// .wav files. The right side holds the destination directory and the Go! button, with the
// raw-table and Add days row below.
void TDataManagement::BuildWavePage()
{
    QWidget* p = ui::PageBody(wave);
    ui::Label(p, nullptr, QStringLiteral("This utility sorts wave files into daily folders"),
              {10, 8, 500, 20});
    ui::Label(p, nullptr, QStringLiteral("Generate daily folders"), {10, 30, 300, 20});
    ui::Label(p, nullptr,
              QStringLiteral("1. create a principle folder and place data in sub-folder"),
              {10, 52, 500, 20});
    ui::Label(
        p, nullptr,
        QStringLiteral("2. double-click on a folder (subfolders should to appear on the right)"),
        {10, 74, 500, 20});
    ui::Label(p, nullptr, QStringLiteral("3. Select animal (hatching date!) from Animals"),
              {10, 96, 500, 20});
    ui::Label(p, nullptr, QStringLiteral("4. Select destination folder"), {10, 118, 500, 20});

    DriveComboBox1 = ui::Named(new ui::DriveComboBox(p), "DriveComboBox1", {10, 146, 250, 24});
    DirectoryListBox1 =
        ui::Named(new ui::DirectoryListBox(p), "DirectoryListBox1", {10, 176, 250, 300});
    // Links the drive box to the directory list, so choosing a drive changes the folders shown in
    // DirectoryListBox1.
    DriveComboBox1->setDirList(DirectoryListBox1);
    FileListBox1 = ui::Named(new ui::FileListBox(p), "FileListBox1");
    // Only folders are listed: each sub-folder of the chosen directory is one batch of wave files
    // to sort.
    FileListBox1->setFoldersOnly(true);
    FileListBox1->setGeometry(270, 176, 200, 300);
    // Edit1 carries the chosen sub-folder's path from FileListBox1Click to the wave list, so it is
    // set only by code.
    Edit1 = ui::Edit(p, "Edit1", platform::mapPath(QStringLiteral("c:\\")), {480, 146, 400, 22});
    Edit1->setReadOnly(true);
    FileListBox2 = ui::Named(new ui::FileListBox(p), "FileListBox2");
    FileListBox2->setMask(QStringLiteral("*.wav"));
    FileListBox2->setGeometry(480, 176, 250, 300);
    DriveComboBox2 = ui::Named(new ui::DriveComboBox(p), "DriveComboBox2", {740, 146, 250, 24});
    DirectoryListBox2 =
        ui::Named(new ui::DirectoryListBox(p), "DirectoryListBox2", {740, 176, 250, 300});
    // The destination starts at the process's current directory.
    DirectoryListBox2->setDirectory(QDir::currentPath());
    dailyfolders = ui::Button(p, "dailyfolders", QStringLiteral("Go!"), {1000, 176, 80, 34});

    New_table_raw =
        ui::Button(p, "New_table_raw", QStringLiteral("Create new raw table"), {10, 500, 180, 28});
    ui::Label(p, nullptr, QStringLiteral("slave chans:"), {200, 504, 80, 20});
    slaves = ui::Edit(p, "slaves", QStringLiteral("0"), {280, 502, 50, 22});
    slaves->setToolTip(QStringLiteral("click 'hold on' to enable"));
    Add_days = ui::Button(p, "Add_days", QStringLiteral("Add days"), {350, 500, 120, 28});
    progress = ui::Named(new ui::NumLabel(p), "progress", {480, 504, 100, 20});

    // FileListBox1 must show the new directory before DirectoryListBox1Change reads its items.
    connect(DirectoryListBox1, &ui::DirectoryListBox::changed, this, [this] {
        FileListBox1->setDirectory(DirectoryListBox1->directory());
        DirectoryListBox1Change();
    });
    connect(FileListBox1, &QListWidget::itemClicked, this, &TDataManagement::FileListBox1Click);
    connect(dailyfolders, &QPushButton::clicked, this, &TDataManagement::dailyfoldersClick);
    connect(New_table_raw, &QPushButton::clicked, this, &TDataManagement::New_table_rawClick);
    connect(Add_days, &QPushButton::clicked, this, &TDataManagement::Add_daysClick);
}

void TDataManagement::DirectoryListBox1Change()
{
    // Removes at most two leading entries, "[..]" and "[.]", stopping at the first real one, so
    // row 0 is a sub-folder. Example: "[..]", "[.]", "day1" leaves "day1" at row 0.
    for (int i = 0; i < 2 && FileListBox1->count() > 0; ++i) {
        const QString first = FileListBox1->item(0)->text();
        if (first != QLatin1String("[..]") && first != QLatin1String("[.]"))
            break;
        delete FileListBox1->takeItem(0);
    }
    // With at least one sub-folder the first is selected and its wave files listed; with none the
    // wave list is cleared.
    if (FileListBox1->count() > 0) {
        SelectSubFolder(0);
        FileListBox2->setDirectory(Edit1->text());
    } else {
        FileListBox2->setDirectory(QString());
    }
}

// setCurrentRow does not emit itemClicked, so the click handler is run by hand; a selection made
// by code then updates Edit1 and the wave list as a user's click does.
void TDataManagement::SelectSubFolder(int row)
{
    FileListBox1->setCurrentRow(row);
    FileListBox1Click();
}

void TDataManagement::FileListBox1Click()
{
    QListWidgetItem* item = FileListBox1->currentItem();
    if (!item)
        return;
    QString sub = item->text();
    // Folder entries may appear as "[name]"; the brackets are stripped, so "[day1]" becomes
    // "day1".
    if (sub.startsWith('[') && sub.endsWith(']'))
        sub = sub.mid(1, sub.size() - 2);
    // The trailing '/' keeps Edit1 a directory path, which FileListBox1Change hands to the wave
    // list.
    Edit1->setText(QDir(FileListBox1->directory()).filePath(sub) + '/');
    FileListBox1Change();
}

void TDataManagement::FileListBox1Change()
{
    FileListBox2->setDirectory(Edit1->text());
    if (FileListBox2->count() > 0)
        FileListBox2->setCurrentRow(0);
}

// Works through the sub-folders from the selected one to the last, moving each folder's wave files
// with the hatching date and the destination. Each file gets one CDailyFolderSorter::SortFile
// call. HatchWrong or FolderFailed shows a warning and ends the whole run. NotMoved files are
// gathered and reported once at the end.
void TDataManagement::dailyfoldersClick()
{
    if (FileListBox2->count() > 0)
        FileListBox2->setCurrentRow(0);
    const QDate hatch = hatched->date();
    const QString destination = DirectoryListBox2->directory();
    QStringList failed;
    for (;;) {
        // n is counted before the list is refreshed, and at most n of the refreshed names are
        // handled in this folder.
        const int n = FileListBox2->count();
        FileListBox2->Update();
        if (FileListBox2->count() > 0)
            FileListBox2->setCurrentRow(0);
        // The names are copied before any file moves, so the loop works from one fixed listing of
        // the folder.
        QStringList names;
        for (int i = 0; i < FileListBox2->count(); ++i)
            names << FileListBox2->item(i)->text();
        const QDir folder(FileListBox2->directory());
        bool stop = false;
        for (int k = 0; k < n && k < names.size(); ++k) {
            const QString file = folder.filePath(names[k]);
            const CDailyFolderSorter::Result r =
                CDailyFolderSorter::SortFile(file, hatch, destination);
            if (r.outcome == CDailyFolderSorter::Outcome::HatchWrong) {
                ui::messageBox(QStringLiteral("hatching date must be wrong!"),
                               QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
                stop = true;
                break;
            }
            if (r.outcome == CDailyFolderSorter::Outcome::FolderFailed) {
                ui::messageBox(QStringLiteral("failed to create folder!"), QStringLiteral("Warning"),
                               ui::btnOk, ui::Icon::Warning);
                stop = true;
                break;
            }
            if (r.outcome == CDailyFolderSorter::Outcome::NotMoved)
                failed << QStringLiteral("%1 (%2)").arg(file, r.error);
            // The selection follows the file being handled, so the list shows the progress.
            if (k + 1 < FileListBox2->count())
                FileListBox2->setCurrentRow(k + 1);
        }
        if (stop)
            break;
        const int current = FileListBox1->currentRow();
        // Ends after the last sub-folder, or when none is selected. The wave list is refreshed
        // once more so it shows the files that stayed behind.
        if (current < 0 || current >= FileListBox1->count() - 1) {
            FileListBox2->Update();
            break;
        }
        SelectSubFolder(current + 1);
        // The loop never returns to the event loop between folders, so Edit1 is repainted at once
        // to show the new path.
        Edit1->repaint();
        FileListBox2->Update();
    }
    if (!failed.isEmpty())
        ui::messageBox(QStringLiteral("These files could not be moved and stay where they "
                                      "were:\n")
                           + failed.join('\n'),
                       QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
}

void TDataManagement::New_table_rawClick()
{
    // The slave-channel count is handed over as typed. Without a DataForm nothing is created, but
    // the gateway state is still shown.
    if (DataForm)
        DataForm->New_table_rawClick(slaves->text());
    ShowGatewayState();
}

void TDataManagement::Add_daysClick()
{
    // Each callback call adds one to the progress number. The number is not reset here, so it
    // keeps counting across clicks.
    if (DataForm)
        DataForm->Add_daysClick([this] { progress->setValue(progress->value() + 1); });
    ShowGatewayState();
}
