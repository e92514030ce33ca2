#include "live/ui/folder_edit.h"

#include "platform/paths.h"

FolderEdit::FolderEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, [this] { editing_ = false; });
}

void FolderEdit::setFolder(const QString& stored)
{
    stored_ = stored;
    setText(platform::mapsToLocalPath(stored) ? platform::mapPath(stored) : stored);
    editing_ = false;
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

void FolderEdit::beginEdit()
{
    if (editing_)
        return;
    before_ = row_;
    editing_ = true;
}
