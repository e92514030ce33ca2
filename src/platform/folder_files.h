#pragma once
// The files of a folder as the file system names them. A name is a string of bytes; one that is
// not UTF-8 text (written by a recorder on another system) has no text that names the file
// again, so the rest of the program cannot open it under its name. Such names are listed apart,
// shown with the bytes that are no text as "\xNN", so that every window can say why the file is
// not offered instead of leaving it out without a word.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// The name as text, each byte that is no UTF-8 text shown as "\xNN".
QString readableName(const QByteArray& name);

// Whether a name read from the file system is UTF-8 text that names the file again.
bool isTextName(const QByteArray& name);

// Why a file whose name is not UTF-8 text is not taken: "its name is not UTF-8 text".
QString untextedReason();

// The note a file list shows for the files it leaves out because their names are not UTF-8
// text (names without their folder, readable forms); "" when there are none.
QString untextedFilesNote(const QStringList& names);

struct FolderFiles {
    // The files whose names are text, sorted by name as the folder lists sort them.
    QStringList names;
    // The files whose names are not, in their readable form, sorted by their bytes.
    QStringList untexted;
    // Their names as the file system holds them, in the same order.
    QList<QByteArray> untexted_bytes;
};

// The regular files (and links to them) of `folder` whose names match one of the wildcards
// `filters` ("*.wav"; letter case ignored; none: every file), hidden files (".name") left out.
// Names only, without the folder. A folder that cannot be read lists nothing.
FolderFiles listFolderFiles(const QString& folder, const QStringList& filters);
// The same for a folder named by its bytes (one whose name, or a parent's, is not UTF-8 text).
FolderFiles listFolderFilesAt(const QByteArray& folder, const QStringList& filters);

// The subfolders of `folder` as a walk over them takes them (hidden ones left out): each real
// folder once, known by the device and inode the system resolves it to, links followed. A link
// to a folder listed already (a subfolder, or another link to the same folder) is left out, and
// so is one that leads back to `folder` itself or to a folder above it (a loop such as
// `loop -> ..`): walking it would take the same files again, or files outside the folder. A
// subfolder keeps its own name before a link to it; of two links to one folder elsewhere, the
// first by name stays. Names in `names`, those that are not UTF-8 text in `untexted`.
FolderFiles listSubfolders(const QString& folder);

// The subfolders of `folder` whose names are not UTF-8 text, as listSubfolders takes them, in
// `untexted` and `untexted_bytes`; `names` stays empty. A folder list cannot open them under
// their names, so it leaves them out and a batch over subfolders tells their files instead.
FolderFiles listUntextedSubfolders(const QString& folder);

}  // namespace platform
