/*
 * Answers the dialog provider's calls with Qt dialogs. Most calls build a modal Qt dialog over the
 * active window, run it with exec(), and turn its outcome into the provider's result codes.
 * Buttons go through kButtons in both directions: provider flags become Qt buttons on the way in,
 * and the clicked Qt button becomes a result code on the way out. While any of these dialogs runs,
 * PointerWhileAsked swaps an active override cursor for the arrow. installQtDialogs registers one
 * static provider with setProvider.
 */
#include "platform/ui/qtdialogs.h"

#include "platform/paths.h"
#include "platform/ui/boxfit.h"
#include "platform/ui/windowfit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

// One row of the translation: a provider button flag, the Qt standard button that matches it, and
// the result code returned when that button is clicked.
struct ButtonMap {
    int ours;
    QMessageBox::StandardButton qt;
    int result;
};
const ButtonMap kButtons[] = {
    {btnOk, QMessageBox::Ok, mrOk},          {btnCancel, QMessageBox::Cancel, mrCancel},
    {btnYes, QMessageBox::Yes, mrYes},       {btnNo, QMessageBox::No, mrNo},
    {btnAbort, QMessageBox::Abort, mrAbort}, {btnRetry, QMessageBox::Retry, mrRetry},
    {btnIgnore, QMessageBox::Ignore, mrIgnore},
};

// While a box waits for the user, the pointer is the ordinary one, even when the box comes in
// the middle of long work that shows the wait cursor; the work's cursor returns after it.
class PointerWhileAsked {
public:
    // busy_ is read before anything is pushed, so the arrow is pushed only over an existing
    // override cursor, and the destructor pops exactly that one.
    PointerWhileAsked() : busy_(QApplication::overrideCursor() != nullptr)
    {
        if (busy_)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~PointerWhileAsked()
    {
        if (busy_)
            QApplication::restoreOverrideCursor();
    }
    PointerWhileAsked(const PointerWhileAsked&) = delete;
    PointerWhileAsked& operator=(const PointerWhileAsked&) = delete;

private:
    bool busy_;
};

}  // namespace

int QtDialogProvider::messageBox(const QString& text, const QString& caption, int buttons,
                                 Icon icon, int defaultButton, int x, int y)
{
    FittingMessageBox box(QApplication::activeWindow());
    // An empty caption falls back to the application's name.
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    // Collects the Qt buttons for every provider flag set in buttons.
    QMessageBox::StandardButtons std;
    for (const auto& b : kButtons)
        if (buttons & b.ours)
            std |= b.qt;
    // With no recognised flag the set would be empty, so the box gets a lone OK button and can
    // still be closed.
    if (!std)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    // A defaultButton that matches no entry sets no default here.
    for (const auto& b : kButtons)
        if (defaultButton == b.ours)
            box.setDefaultButton(b.qt);
    // The box is moved only when both coordinates are non-negative; otherwise it keeps the place
    // it gets when shown.
    if (x >= 0 && y >= 0)
        box.move(x, y);
    KeepTitleWhole(&box);
    // Declared just before exec, so the cursor is swapped only while the box is modal and is
    // restored on return.
    const PointerWhileAsked pointer;
    const int clicked = box.exec();
    // exec returns the clicked standard button; any value not found in kButtons gives mrCancel.
    for (const auto& b : kButtons)
        if (clicked == b.qt)
            return b.result;
    return mrCancel;
}

bool QtDialogProvider::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(value);
    KeepTitleWhole(&box);
    FitInputBox(&box);
    const PointerWhileAsked pointer;
    // A cancelled box leaves value untouched; only acceptance writes the typed text back.
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.textValue();
    return true;
}

QString QtDialogProvider::fileDialog(const QString& kind, const QString& caption,
                                     const QString& dir, const QString& filter)
{
    QWidget* parent = QApplication::activeWindow();
    const QString start = platform::mapPath(dir);
    const PointerWhileAsked pointer;
    // kind picks the dialog: "save", "folder" or "folder file"; any other string, the empty one
    // included, asks for a file to open.
    if (kind == QLatin1String("save"))
        return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    if (kind == QLatin1String("folder"))
        return QFileDialog::getExistingDirectory(parent, caption, start);
    if (kind == QLatin1String("folder file")) {
        // The name typed need not be a file's: the folder the dialog shows is the choice.
        const QFileInfo at(start);
        QFileDialog dialog(parent, caption, at.path(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile accepts a name that does not exist.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(at.fileName());
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        // Returns an empty string when nothing is selected; value(0) gives an empty string on an
        // empty list.
        return dialog.selectedFiles().value(0);
    }
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

int QtDialogProvider::execModal(QObject* dialog)
{
    // Anything that is not a QDialog, a null pointer included, gives mrCancel and shows nothing.
    auto* d = qobject_cast<QDialog*>(dialog);
    if (!d)
        return mrCancel;
    const PointerWhileAsked pointer;
    const int r = d->exec();
    // Accepted and Rejected map to mrOk and mrCancel; any other code passed to done() is returned
    // unchanged.
    if (r == QDialog::Accepted)
        return mrOk;
    if (r == QDialog::Rejected)
        return mrCancel;
    return r;
}

void installQtDialogs()
{
    // A function-local static, created on the first call; later calls register the same instance
    // again.
    static QtDialogProvider provider;
    setProvider(&provider);
}

}  // namespace ui
