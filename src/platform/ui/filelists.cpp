#include "platform/ui/filelists.h"

#include "platform/folder_files.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStorageInfo>

namespace ui {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

QString cleanFolder(const QString& path)
{
    QString p = QDir::cleanPath(QDir(platform::mapPath(path)).absolutePath());
    return p;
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
    const QString folder = cleanFolder(path);
    if (folder == directory_ && count() > 0)
        return;
    directory_ = folder;
    Fill();
    emit changed();
}

void DirectoryListBox::Fill()
{
    clear();
    // The folders from the root down to the current one, indented by depth.
    QStringList chain;
    QDir d(directory_);
    chain.prepend(d.absolutePath());
    while (d.cdUp())
        chain.prepend(d.absolutePath());
    int depth = 0;
    for (const QString& p : chain) {
        const QString name = p == QLatin1String("/") ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(kPathRole, p);
        ++depth;
    }
    setCurrentRow(count() - 1);
    const QStringList subs =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& s : subs) {
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + s, this);
        item->setData(kPathRole, QDir(directory_).filePath(s));
    }
}

// ---------------------------------------------------------------- FileListBox

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {}

void FileListBox::setDirectory(const QString& path)
{
    directory_ = path.isEmpty() ? QString() : cleanFolder(path);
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
    QStringList entries;
    untexted_.clear();
    if (!directory_.isEmpty() && QFileInfo(directory_).isDir()) {
        QDir d(directory_);
        if (folders_) {
            // As the system lists a folder: "." and ".." first, then the sub-folders by name.
            entries << QStringLiteral("[.]");
            if (!d.isRoot())
                entries << QStringLiteral("[..]");
            // Each real subfolder once: a link to one listed already, or back to this folder
            // or above it, would have a walk over the list take the same files again. A
            // subfolder whose name is not text is listed under a name that opens nothing: it is
            // left out of the entries and kept apart, as the files of such names are.
            platform::FolderFiles subs = platform::listSubfolders(directory_);
            for (const QString& s : std::as_const(subs.names))
                entries << '[' + s + ']';
            untexted_ = std::move(subs.untexted);
        } else {
            // Read by the names' bytes: a name that is no text is not dropped without a word.
            platform::FolderFiles files =
                platform::listFolderFiles(directory_, mask_.split(';', Qt::SkipEmptyParts));
            entries = std::move(files.names);
            untexted_ = std::move(files.untexted);
        }
    }
    clear();
    addItems(entries);
    ShowNote();
    emit changed();
}

void FileListBox::setNoteLabel(QLabel* label)
{
    note_ = label;
    ShowNote();
}

void FileListBox::ShowNote()
{
    if (!note_)
        return;
    const QString text = platform::untextedFilesNote(untexted_);
    // A long file name may break after each "_" in a narrow label; the tooltip holds it as is.
    QString shown = text;
    shown.replace(QLatin1Char('_'), QStringLiteral("_\u200b"));
    note_->setText(shown);
    note_->setToolTip(text);
    note_->setVisible(!text.isEmpty());
}

QString FileListBox::fileName() const
{
    const QListWidgetItem* item = currentItem();
    if (!item || directory_.isEmpty())
        return {};
    QString name = item->text();
    if (folders_ && name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    return QDir(directory_).filePath(name);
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

}  // namespace ui
