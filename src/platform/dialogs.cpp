/*
 * Routes each message box, input box, file choice and modal dialog through one process-wide State:
 * the call is first recorded in the shown list, then answered. In scripted mode the answer is
 * taken from the front of a queue only when its type matches the call. Otherwise the installed
 * provider shows a real window. With neither, a Cancel-like result is returned. A RealWindow
 * answer at the queue's front lets a scripted message box go to the provider.
 */
#include "platform/dialogs.h"

#include <QObject>
#include <variant>

namespace ui {

namespace {

struct PathAnswer {
    QString path;
};
struct TextAnswer {
    QString text;
    bool ok;
};
struct RealWindow {};
using Answer =
    std::variant<int, TextAnswer, PathAnswer, std::function<int(QObject*)>, RealWindow>;

// Shared by every function here; answers are consumed first in, first out, and unanswered counts
// calls that found no matching answer at the front.
struct State {
    DialogProvider* provider = nullptr;
    bool scripted = false;
    std::deque<Answer> answers;
    QVector<Shown> shown;
    int unanswered = 0;
};

State& state()
{
    static State s;
    return s;
}

// A front answer of another type is not skipped or dropped: it stays queued for a later call, and
// this call counts as unanswered.
template <typename T>
bool takeAnswer(T& out)
{
    auto& s = state();
    if (s.answers.empty() || !std::holds_alternative<T>(s.answers.front())) {
        ++s.unanswered;
        return false;
    }
    out = std::get<T>(s.answers.front());
    s.answers.pop_front();
    return true;
}

// Checked in the order Cancel, No, Ok. For example, btnYes|btnNo gives mrNo,
// btnYes|btnNo|btnCancel gives mrCancel, and btnYes alone or 0 gives mrCancel.
int cancelResultFor(int buttons)
{
    if (buttons & btnCancel)
        return mrCancel;
    if (buttons & btnNo)
        return mrNo;
    if (buttons & btnOk)
        return mrOk;
    return mrCancel;
}

int box(const QString& text, const QString& caption, int buttons, Icon icon, int def, int x,
        int y)
{
    auto& s = state();
    s.shown.push_back({QStringLiteral("message"), caption, text});
    // The RealWindow marker is consumed only when a provider is installed. Without one it stays at
    // the front, so takeAnswer rejects it and the box gets the cancel result.
    const bool real = s.scripted && s.provider && !s.answers.empty()
                      && std::holds_alternative<RealWindow>(s.answers.front());
    if (real)
        s.answers.pop_front();
    if (s.scripted && !real) {
        int r = 0;
        if (takeAnswer(r))
            return r;
        return cancelResultFor(buttons);
    }
    if (s.provider)
        return s.provider->messageBox(text, caption, buttons, icon, def, x, y);
    return cancelResultFor(buttons);
}

// In scripted mode a missing or mismatched answer gives an empty path, the Cancel text.
QString fileChoice(const QString& kind, const QString& caption, const QString& dir,
                   const QString& filter)
{
    auto& s = state();
    s.shown.push_back({kind, caption, dir});
    if (s.scripted) {
        PathAnswer a;
        if (takeAnswer(a))
            return a.path;
        return {};
    }
    if (s.provider)
        return s.provider->fileDialog(kind, caption, dir, filter);
    return {};
}

}  // namespace

int messageBox(const QString& text, const QString& caption, int buttons, Icon icon,
               int defaultButton)
{
    return box(text, caption, buttons, icon, defaultButton, -1, -1);
}

void showMessage(const QString& text)
{
    box(text, QString(), btnOk, Icon::None, 0, -1, -1);
}

// Only this call passes a real position; the others pass -1, -1 for x and y.
void showMessageAt(const QString& text, int x, int y)
{
    box(text, QString(), btnOk, Icon::Information, 0, x, y);
}

void showError(const QString& text)
{
    box(text, QStringLiteral("Error"), btnOk, Icon::Error, 0, -1, -1);
}

bool inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    auto& s = state();
    s.shown.push_back({QStringLiteral("input"), caption, prompt});
    if (s.scripted) {
        TextAnswer a;
        // An answer with ok false is still consumed, and value keeps what it held.
        if (!takeAnswer(a) || !a.ok)
            return false;
        value = a.text;
        return true;
    }
    if (s.provider)
        return s.provider->inputQuery(caption, prompt, value);
    return false;
}

// value starts as the default, so a provider that leaves it untouched on OK also yields the
// default.
QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    QString value = defaultValue;
    if (!inputQuery(caption, prompt, value))
        return defaultValue;
    return value;
}

QString getOpenFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return fileChoice(QStringLiteral("open"), caption, dir, filter);
}

QString getSaveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return fileChoice(QStringLiteral("save"), caption, dir, filter);
}

QString getExistingDirectory(const QString& caption, const QString& dir)
{
    return fileChoice(QStringLiteral("folder"), caption, dir, QString());
}

QString getFolderFileName(const QString& caption, const QString& dir, const QString& name,
                          const QString& filter)
{
    // Joins with exactly one slash: "/a/" and "b" give "/a/b", as do "/a" and "b". An empty dir
    // gives "/b". The joined path is also what the shown list records.
    return fileChoice(QStringLiteral("folder file"), caption,
                      dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name,
                      filter);
}

int execModal(QObject* dialog)
{
    auto& s = state();
    // A null dialog is recorded with an empty caption and is still passed to a scripted handler or
    // to the provider.
    const QString name = dialog ? dialog->objectName() : QString();
    s.shown.push_back({QStringLiteral("modal"), name, QString()});
    if (s.scripted) {
        std::function<int(QObject*)> handler;
        if (takeAnswer(handler))
            return handler(dialog);
        return mrCancel;
    }
    if (s.provider)
        return s.provider->execModal(dialog);
    return mrCancel;
}

// Only the pointer is kept; the caller keeps ownership and must reset it before the provider is
// destroyed.
void setProvider(DialogProvider* provider)
{
    state().provider = provider;
}

void DialogScript::setScripted(bool on)
{
    state().scripted = on;
}

bool DialogScript::scripted()
{
    return state().scripted;
}

void DialogScript::answer(int modalResult)
{
    state().answers.emplace_back(modalResult);
}

void DialogScript::answerText(const QString& text, bool ok)
{
    state().answers.emplace_back(TextAnswer{text, ok});
}

void DialogScript::answerPath(const QString& path)
{
    state().answers.emplace_back(PathAnswer{path});
}

void DialogScript::answerModal(std::function<int(QObject*)> handler)
{
    state().answers.emplace_back(std::move(handler));
}

void DialogScript::answerInRealWindow()
{
    state().answers.emplace_back(RealWindow{});
}

const QVector<Shown>& DialogScript::shown()
{
    return state().shown;
}

QStringList DialogScript::shownTexts()
{
    QStringList out;
    for (const auto& s : state().shown)
        out << s.text;
    return out;
}

int DialogScript::unanswered()
{
    return state().unanswered;
}

int DialogScript::pending()
{
    return static_cast<int>(state().answers.size());
}

// Scripted mode and the provider are left as they are.
void DialogScript::clear()
{
    auto& s = state();
    s.answers.clear();
    s.shown.clear();
    s.unanswered = 0;
}

}  // namespace ui
