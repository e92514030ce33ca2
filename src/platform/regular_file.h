#pragma once
// Files read by name that must never stall or flood the program: only regular files are opened.
#include <QFile>
#include <QString>

namespace platform {

// Opens `path` for reading without ever blocking: only a regular file (a symbolic link to one
// included) is opened; a named pipe, a device, a socket or a folder is not opened at all. The
// check that counts is made on the opened descriptor, so a file swapped for a pipe after a
// listing cannot stall the caller. The file is opened on its descriptor, so its fileName()
// stays empty. When not opened: false, with `kind` naming what the path is when it is no
// regular file ("a named pipe", "a folder", "a device", "a socket", "a special file"), or
// else `kind` empty and `reason` the system's reason.
bool openRegularFile(QFile& file, const QString& path, QString& kind, QString& reason);

}  // namespace platform
