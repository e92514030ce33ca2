#pragma once
// Opening a file with the desktop's program for it.
#include <QString>

namespace platform {

// Opens the file with the desktop's program for its type and answers whether a program took
// it. False when the desktop names no program for the file's type (xdg-mime), when the opener
// (xdg-open) cannot be started, or when it ends in failure within `wait_ms`. An opener still
// running then runs the program itself and waits for it (a desktop without an opener of its
// own): that counts as opened, and both are left to run. The opener's own messages go to the
// program's standard error, as before.
bool OpenWithDesktop(const QString& path, int wait_ms = 2000);

// Opens a web link with the desktop's opener (xdg-open), left to run; false when the opener
// cannot be started.
bool OpenLink(const QString& url);

}  // namespace platform
