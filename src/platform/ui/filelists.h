#pragma once
// Folder and file lists of the class library: a drive list, a folder list (the folders from the
// root down to the current one, then its sub-folders; a double click opens a folder) and a file
// list (the files of a folder matching a mask, or its sub-folders as "[name]").
#include <QComboBox>
#include <QListWidget>
#include <QPointer>

class QLabel;

namespace ui {

class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    // The program's fixed folders ("c:\brx\") are mapped to the data root.
    void setDirectory(const QString& path);
    // The current folder, without a trailing separator.
    QString directory() const { return directory_; }

signals:
    void changed();

private:
    void Fill();
    QString directory_;
};

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    void setDirectory(const QString& path);
    QString directory() const { return directory_; }
    // Wildcards separated by ";" ("*.wav"); letter case is ignored.
    void setMask(const QString& mask);
    // Lists sub-folders as "[name]", "[.]" and "[..]" first, instead of files: each real
    // folder once (platform::listSubfolders), so that a walk down the list takes none twice.
    void setFoldersOnly(bool on);
    // Reads the folder again.
    void Update();
    // The full path of the selected entry ("" when none).
    QString fileName() const;
    // The files of the folder (with setFoldersOnly, its subfolders) the list leaves out because
    // their names are not UTF-8 text (they cannot be opened under their names): their readable
    // names ("\xNN" for the bytes that are no text), without the folder.
    const QStringList& untextedNames() const { return untexted_; }
    // A label that says, whenever the list is read, which files it leaves out and why; hidden
    // while it leaves none out.
    void setNoteLabel(QLabel* label);

signals:
    void changed();

private:
    void ShowNote();
    QString directory_;
    QStringList untexted_;
    QPointer<QLabel> note_;
    QString mask_ = QStringLiteral("*");
    bool folders_ = false;
};

// The roots of the mounted file systems. Choosing one sets the linked folder list.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    void setDirList(DirectoryListBox* list) { dirList_ = list; }

private:
    DirectoryListBox* dirList_ = nullptr;
};

}  // namespace ui
