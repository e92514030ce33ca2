#pragma once
// The folder and file lists of the batch window: a drive list, a folder list (the folders from
// the root down to the current one, then its subfolders; a double click opens a folder), a file
// list (the files of a folder that match a mask, or its subfolders as "[name]").
#include <QComboBox>
#include <QListWidget>

namespace batchui {

class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    // Fixed program folders ("c:\brx\sounds") are mapped to the data root. Emits changed() when
    // the folder really changes.
    void setDirectory(const QString& path);
    // The current folder, absolute, without a trailing separator ("" before the first).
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
    // Points the list at a folder and reads it (no selection afterwards).
    void setDirectory(const QString& path);
    QString directory() const { return directory_; }
    // Wildcards separated by ";" ("*.wav"); letter case is ignored.
    void setMask(const QString& mask);
    QString mask() const { return mask_; }
    // Lists subfolders as "[name]" ("[.]" and "[..]" first) instead of files.
    void setFoldersOnly(bool on);
    // Reads the folder again; the selection is lost.
    void Update();
    // The full path of the selected entry ("" when none).
    QString fileName() const;
    // The full path of entry i.
    QString filePath(int i) const;

signals:
    void changed();

private:
    QString directory_;
    QString mask_ = QStringLiteral("*");
    bool folders_ = false;
};

// The roots of the mounted file systems; choosing one points the linked folder list at it.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    void setDirList(DirectoryListBox* list) { dirList_ = list; }

private:
    DirectoryListBox* dirList_ = nullptr;
};

}  // namespace batchui
