#pragma once
// The folder of a sound file the user picks, for the folder edits of the live windows.
#include <QString>

namespace live {

// Shows the open dialog starting where `shown` points, with the file name "not relevant"; answers
// the folder of the chosen file (that name or a sound file of the folder) with a final "/", or ""
// when nothing was chosen or the folder is longer than a settings row keeps (the user is told
// why).
QString PickSoundFolder(const QString& shown);

}  // namespace live
