#pragma once
// Every modal box, input box and file or folder dialog of the program goes through here.
// A test queues the answers (DialogScript) and reads the texts that were shown; no test ever
// blocks on a real modal window. The real windows are supplied by the windows layer
// (platform/ui/qtdialogs), which installs itself as the provider at start-up.
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <functional>

class QObject;

namespace ui {

// Buttons of a message box (combine with |).
enum Button : int {
    btnOk = 1,
    btnCancel = 2,
    btnYes = 4,
    btnNo = 8,
    btnAbort = 16,
    btnRetry = 32,
    btnIgnore = 64,
};

// Results, as the class library numbers them.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

enum class Icon { None, Information, Warning, Error, Question };

// A message box; answers one of ModalResult.
int messageBox(const QString& text, const QString& caption, int buttons = btnOk,
               Icon icon = Icon::None, int defaultButton = 0);
// An information box with only OK (the class library's ShowMessage).
void showMessage(const QString& text);
// An information box with OK placed with its top-left corner at (x, y) of the screen.
void showMessageAt(const QString& text, int x, int y);
// An error box for an exception that reached the application.
void showError(const QString& text);
// Input box: true on OK, with the typed text in value; false on Cancel (value unchanged).
bool inputQuery(const QString& caption, const QString& prompt, QString& value);
// Input box that answers the default on Cancel.
QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue);
// File and folder choices; an empty text on Cancel.
QString getOpenFileName(const QString& caption, const QString& dir, const QString& filter);
QString getSaveFileName(const QString& caption, const QString& dir, const QString& filter);
QString getExistingDirectory(const QString& caption, const QString& dir);
// A folder chosen through a file of it: the open dialog starts in `dir` with the file name `name`
// typed, and takes a name whether or not a file has it, so an empty folder can be chosen too.
// Answers the chosen path (the folder's name and the file name).
QString getFolderFileName(const QString& caption, const QString& dir, const QString& name,
                          const QString& filter);

// Runs a modal dialog (a QDialog, passed as QObject so that computation needs no widgets).
// Answers its modal result (mrOk for an accepted dialog, mrCancel for a rejected one, or the
// number the dialog ended with).
int execModal(QObject* dialog);

// What was shown, for tests.
struct Shown {
    QString kind; // "message", "input", "open", "save", "folder", "folder file", "modal"
    QString caption;
    QString text;
};

// The real windows. Installed by the windows layer.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual int messageBox(const QString& text, const QString& caption, int buttons, Icon icon,
                           int defaultButton, int x, int y) = 0;
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    virtual QString fileDialog(const QString& kind, const QString& caption, const QString& dir,
                               const QString& filter) = 0;
    virtual int execModal(QObject* dialog) = 0;
};
void setProvider(DialogProvider* provider);

// Scripted answers for tests. When scripted mode is on, every dialog takes the next queued
// answer; a dialog with no answer queued is logged as unanswered and gets Cancel (or No, or an
// empty text), so a test never blocks.
class DialogScript {
public:
    static void setScripted(bool on);
    static bool scripted();
    // Next message box answers this result.
    static void answer(int modalResult);
    // Next input box answers this text (ok false: Cancel).
    static void answerText(const QString& text, bool ok = true);
    // Next file or folder dialog answers this path (empty: Cancel).
    static void answerPath(const QString& path);
    // Next modal dialog is handed to this function instead of being shown; its result is the
    // dialog's modal result.
    static void answerModal(std::function<int(QObject*)> handler);
    // Next message box is shown in its real window (the installed provider's, on the test's
    // offscreen screen), to be answered as the user answers it: by a click on its button.
    static void answerInRealWindow();
    static const QVector<Shown>& shown();
    static QStringList shownTexts();
    static int unanswered();
    static int pending();
    static void clear();
};

}  // namespace ui
