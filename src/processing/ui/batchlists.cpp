/*
 * Qt list widgets for picking folders and sound files in the batch window. DirectoryListBox shows
 * the folders from the root down to the current one, indented by depth, then the current folder's
 * subfolders one level deeper. Each item keeps its full path in a custom role, and activating an
 * item points the list at that path. FileListBox lists the mask's sound files, or the subfolders,
 * of its folder, and reads the folder again after every setter. DriveComboBox lists the roots of
 * mounted volumes and passes a chosen root to its linked DirectoryListBox.
 */
#include "processing/ui/batchlists.h"

#include "processing/batch_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace batchui {

namespace {

// Items keep their full path here because their text is only an indented short name.
constexpr int kPathRole = Qt::UserRole + 1;

QString CleanFolder(const QString& path)
{
    // cleanPath drops trailing separators and "." parts, so the same folder written two ways
    // compares equal in setDirectory.
    return QDir::cleanPath(QDir(batchfiles::DiskPath(path)).absolutePath());
}

}  // namespace

// ---------------------------------------------------------------- DirectoryListBox

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item)
            setDirectory(item->data(kPathRole).toString());
    });
}

void DirectoryListBox::setDirectory(const QString& path)
{
    const QString folder = CleanFolder(path);
    // An empty list still refills on the first call, so changed() fires only on a real change.
    if (folder == directory_ && count() > 0)
        return;
    directory_ = folder;
    Fill();
    emit changed();
}

void DirectoryListBox::Fill()
{
    clear();
    QStringList chain;
    QDir d(directory_);
    chain.prepend(d.absolutePath());
    // For /a/b the chain becomes /, /a, /a/b at depths 0, 1 and 2.
    while (d.cdUp())
        chain.prepend(d.absolutePath());
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = QDir(p).isRoot() ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(kPathRole, p);
        ++depth;
    }
    setCurrentRow(count() - 1);
    const QStringList subs = batchfiles::SubfolderEntries(directory_);
    for (const QString& s : subs) {
        if (s == QLatin1String("[.]") || s == QLatin1String("[..]"))
            continue;
        const QString name = batchfiles::StripBrackets(s);
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(kPathRole, QDir(directory_).filePath(name));
    }
}

// ---------------------------------------------------------------- FileListBox

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {}

void FileListBox::setDirectory(const QString& path)
{
    // An empty path stays empty, so Update clears the list without reading any folder.
    directory_ = path.isEmpty() ? QString() : CleanFolder(path);
    Update();
}

void FileListBox::setMask(const QString& mask)
{
    mask_ = mask;
    Update();
}

void FileListBox::setFoldersOnly(bool on)
{
    folders_ = on;
    Update();
}

void FileListBox::Update()
{
    const QStringList entries = directory_.isEmpty()
                                    ? QStringList()
                                    : (folders_ ? batchfiles::SubfolderEntries(directory_)
                                                : batchfiles::SoundFiles(directory_, mask_));
    clear();
    addItems(entries);
    emit changed();
}

QString FileListBox::filePath(int i) const
{
    const QListWidgetItem* it = item(i);
    if (!it || directory_.isEmpty())
        return {};
    QString name = it->text();
    // Folder entries read "[name]", so the brackets come off before the path is joined.
    if (folders_)
        name = batchfiles::StripBrackets(name);
    return QDir(directory_).filePath(name);
}

QString FileListBox::fileName() const
{
    return filePath(currentRow());
}

// ---------------------------------------------------------------- DriveComboBox

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    QStringList roots;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            roots << s.rootPath();
    roots.removeDuplicates();
    roots.sort();
    addItems(roots);
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (dirList_)
            dirList_->setDirectory(itemText(i));
    });
}

}  // namespace batchui
