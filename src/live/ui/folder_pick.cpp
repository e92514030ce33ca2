// The folder of a sound file the user picks.
#include "live/ui/folder_pick.h"

#include "live/live_rules.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QFileInfo>

namespace live {

QString PickSoundFolder(const QString& shown)
{
    // The dialog opens with the file name "not relevant": Open in a folder takes that folder,
    // an empty one too; a sound file picked gives its own.
    const QString picked = ui::getFolderFileName(QStringLiteral("not relevant"),
                                                 platform::mapPath(shown),
                                                 QStringLiteral("not relevant"),
                                                 QStringLiteral("sound files (*.wav)"));
    if (picked.isEmpty())
        return QString();
    const QString folder = QFileInfo(picked).absolutePath() + QStringLiteral("/");
    if (const QString why = FolderTextProblem(folder); !why.isEmpty()) {
        ui::messageBox(why, QStringLiteral("Live"), ui::btnOk, ui::Icon::Warning);
        return QString();
    }
    return folder;
}

}  // namespace live
