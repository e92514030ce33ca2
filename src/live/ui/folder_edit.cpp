#include "live/ui/folder_edit.h"

#include "platform/paths.h"

FolderEdit::FolderEdit(QWidget* parent) : QLineEdit(parent) {}

void FolderEdit::setFolder(const QString& stored)
{
    stored_ = stored;
    setText(platform::mapsToLocalPath(stored) ? platform::mapPath(stored) : stored);
}

QString FolderEdit::folder() const
{
    const QString shown = text();
    if (!stored_.isEmpty() && shown == (platform::mapsToLocalPath(stored_)
                                             ? platform::mapPath(stored_)
                                             : stored_))
        return stored_;
    return shown;
}
