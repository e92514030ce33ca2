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
    const QString shown = text();
    if (!stored_.isEmpty() && shown == (platform::mapsToLocalPath(stored_)
                                             ? platform::mapPath(stored_)
                                             : stored_))
        return stored_;
    // A long data root can make a folder edited in place longer than a row keeps: one under
    // the data root is then kept in the stored form that maps back to it ("c:\brx\..."), so
    // the change is not dropped for its length.
    const QString root = platform::brxHome() + QLatin1Char('/');
    if (shown.size() > live::kFolderChars && shown.startsWith(root)) {
        QString rest = shown.mid(root.size());
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return QStringLiteral("c:\\brx\\") + rest;
    }
    return shown;
}
