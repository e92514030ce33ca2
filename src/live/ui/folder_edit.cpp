#include "live/ui/folder_edit.h"

#include "live/live_rules.h"
#include "platform/paths.h"

#include <algorithm>

FolderEdit::FolderEdit(QWidget* parent) : QLineEdit(parent)
{
    // A settings row keeps at most this many characters of a folder: a longer one cannot be
    // typed.
    setMaxLength(live::kFolderChars);
}

void FolderEdit::setFolder(const QString& stored)
{
    stored_ = stored;
    const QString shown =
        platform::mapsToLocalPath(stored) ? platform::mapPath(stored) : stored;
    // The data root may make the folder shown longer than the stored text.
    setMaxLength(std::max<int>(live::kFolderChars, static_cast<int>(shown.size())));
    setText(shown);
}

QString FolderEdit::folder() const
{
    if (!stored_.isEmpty() && text() == (platform::mapsToLocalPath(stored_)
                                              ? platform::mapPath(stored_)
                                              : stored_))
        return stored_;
    return text();
}
