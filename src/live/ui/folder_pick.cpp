// The folder of a sound file the user picks.
#include "live/ui/folder_pick.h"

#include "live/live_rules.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QFileInfo>

namespace live {

QString PickSoundFolder(const QString& shown)
{
    const QString picked = ui::getOpenFileName(QStringLiteral("not relevant"),
                                               platform::mapPath(shown),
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
