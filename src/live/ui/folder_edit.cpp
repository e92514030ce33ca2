/*
 * Shows a stored folder in its mapped local form while handing back the stored text until the user
 * changes it, and marks when an edit begins and ends. WhenEditEnds joins Enter and a focus-out
 * filter into one callback; FolderEdit uses it to close its edit, and beginEdit saves the row's
 * folder at the first change of each edit.
 */
#include "live/ui/folder_edit.h"

#include "platform/paths.h"

#include <QEvent>
#include <QFocusEvent>

#include <utility>

namespace {

// Tells the focus leaving a box within its window, not the window ceasing to be active (nor a
// popup of the box's own, such as its context menu, opening).
class FocusLeaves : public QObject {
public:
    FocusLeaves(QObject* parent, std::function<void()> left)
        : QObject(parent), left_(std::move(left))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            // Focus lost to another window or to the box's own popup does not end the edit.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
                left_();
        }
        // The event always passes on; the filter never consumes it.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> left_;
};

}  // namespace

void WhenEditEnds(QLineEdit* box, QObject* context, std::function<void()> ended)
{
    QObject::connect(box, &QLineEdit::returnPressed, context, ended);
    // The filter is parented to `context`, so it is deleted along with it.
    box->installEventFilter(new FocusLeaves(context, std::move(ended)));
}

FolderEdit::FolderEdit(QWidget* parent) : QLineEdit(parent)
{
    WhenEditEnds(this, this, [this] { editing_ = false; });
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
    // With nothing stored, the typed text is always the answer.
    if (!stored_.isEmpty() && shown == (platform::mapsToLocalPath(stored_)
                                             ? platform::mapPath(stored_)
                                             : stored_))
        return stored_;
    return shown;
}

void FolderEdit::beginEdit()
{
    // Only the first change of an edit records before_; later ones keep it.
    if (editing_)
        return;
    before_ = row_;
    editing_ = true;
}
