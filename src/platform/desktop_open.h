#pragma once
// Opening a file with the desktop's program for it.
#include <QString>

namespace platform {

// Starts the desktop's opener (xdg-open) for the file and answers whether a program took it:
// false when the opener cannot be started or ends in failure, as it does when the desktop has
// no program for the file. An opener still running after `wait_ms` has started a program and
// waits for it (a desktop without an opener of its own runs the program in the opener's
// place): that counts as opened, and both are left to run. The opener's own messages go to the
// program's standard error, as before.
bool OpenWithDesktop(const QString& path, int wait_ms = 2000);

}  // namespace platform
