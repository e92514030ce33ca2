#pragma once
// Moving a file without ever losing it or overwriting another one.
#include <QString>

class QFileDevice;
class QSaveFile;

namespace platform {

// Moves the file `source` to the path `target`. An existing target is never overwritten. A
// rename is tried first; across file systems the file is copied beside the target, the copy is
// compared with the source, put in place and only then is the source removed (the copy keeps
// the source's modification time and permission bits). On any failure the source stays where
// it was and no partial copy is left. Answers "" on success, else why the move failed.
// The copy is named ".<name>.virelle-<process id>.XXXXXX" while it is made (the name cut short
// where the folder would not take it whole).
// A target that holds the same bytes already (a move cut short after placing its copy) takes the
// place of the move: the source is removed, so the recording is left once.
// A symbolic link is moved as the file it names, and the link is removed with it, so a moved
// name is never a link that points nowhere; a link to no file is refused. A named file that lies
// outside the link's own folder is copied, not moved: it stays where it is, and only the link
// goes.
QString moveFileSafely(const QString& source, const QString& target);

// Moves the file named by the bytes `source` to the bytes `target` (names as the file system
// holds them, whether or not they are text), never over an existing file: a rename, or across
// file systems a copy made under a hidden name beside the target (as moveFileSafely names it),
// flushed, renamed into place and only then the source removed, so a move cut short never
// leaves part of a file under the target's name. On failure the source stays and no partial
// copy is left. A target that holds the same bytes already (a move cut short after placing its
// copy) takes the place of the move, as with moveFileSafely: the source is removed. A link is
// moved as the file it names when that file lies in the link's own folder, else refused.
// Answers "" on success, else why; `exists` tells whether the failure was an existing target.
QString moveRawNameSafely(const QByteArray& source, const QByteArray& target, bool* exists = nullptr);

// Removes from `folder` the copies that a move of another run of this program left unfinished
// when that run died (only names of the form above, only when their process is gone). A move
// across file systems sweeps its target's folder this way first. Answers how many went.
int removeStaleMoveCopies(const QString& folder);

// Why an operation on `file` failed, given errno as it was right after the failing call (0 when
// unknown): the system's reason ("No space left on device"), which Qt's text of a buffered
// write lacks, else the file's own error text.
QString fileFailure(const QFileDevice& file, int code);

// Puts what was written to `file` (open for writing) in the place of the file it names: its
// last bytes are written out and synced to the disk first, and only then is it put in place.
// The save file's own commit does not tell when writing out its last bytes fails (a full disk):
// it would put a short or empty file in place of the earlier one and answer that all went
// well. Answers "" when the file is in place, else why; the earlier file of that name then
// stays as it was.
QString commitSaveFile(QSaveFile& file);

}  // namespace platform
