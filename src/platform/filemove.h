#pragma once
// Moving a file without ever losing it or overwriting another one.
#include <QString>

namespace platform {

// Moves the file `source` to the path `target`. An existing target is never overwritten. A
// rename is tried first; across file systems the file is copied beside the target, the copy is
// compared with the source, put in place and only then is the source removed (the copy keeps
// the source's modification time and permission bits). On any failure the source stays where
// it was and no partial copy is left. Answers "" on success, else why the move failed.
QString moveFileSafely(const QString& source, const QString& target);

}  // namespace platform
