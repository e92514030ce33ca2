#pragma once
// The answer the user gives the open-sound dialog when a sound is opened by hand: the file
// clicked in the dialog's list, "full file" (unless full_file is false: the dialog's own
// choice stays), OK (Cancel when the list does not show the file).
#include "explore/ui/opensound.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/radiogroup.h"

#include <QFileInfo>
#include <QListWidget>

inline void AnswerOpenSoundWith(const QString& file, bool full_file = true)
{
    ui::DialogScript::answerModal([file, full_file](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        const QFileInfo info(file);
        d.DirectoryListBox1->setDirectory(info.absolutePath());
        const auto items = d.sound_list->findItems(info.fileName(), Qt::MatchExactly);
        if (items.isEmpty())
            return static_cast<int>(ui::mrCancel);
        d.sound_list->setCurrentItem(items.first());
        d.sound_listClick();
        if (full_file && d.pagination->item(0)->isEnabled())
            d.pagination->setItemIndex(0);
        d.OKBtnClick();
        return static_cast<int>(ui::mrOk);
    });
}
