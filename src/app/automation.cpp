#include "app/automation.h"

#include "app/startform.h"
#include "explore/ui/exploration.h"
#include "platform/dialogs.h"
#include "store/dataform.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace automation {

using platform::automation::Argument;
using platform::automation::Method;
using platform::automation::Reply;

platform::automation::Interface BRXObjectInterface()
{
    const Argument file{QStringLiteral("FileName"), Argument::Type::Text};
    platform::automation::Interface i;
    i.service = kService;
    i.path = kObjectPath;
    i.name = kInterface;
    i.events = kEvents;
    i.methods = {
        {QStringLiteral("SoundList1Add"), 201, {file}},
        {QStringLiteral("SoundList1Clear"), 202, {}},
        {QStringLiteral("SoundList2Add"), 203, {file}},
        {QStringLiteral("SoundList2Clear"), 204, {}},
        {QStringLiteral("DoBatch"), 205, {}},
        {QStringLiteral("SetBatchDir"), 206, {{QStringLiteral("DirName"), Argument::Type::Text}}},
        {QStringLiteral("Init"), 207, {{QStringLiteral("ButtonNumber"), Argument::Type::Int32}}},
        {QStringLiteral("DeleteRecords"), 208, {}},
        {QStringLiteral("SetBatchMode"), 209, {{QStringLiteral("BatchMode"), Argument::Type::Int32}}},
    };
    return i;
}

int HandleRegistration(ServerSwitch registration, const QString& program)
{
    QString why;
    bool ok = true;
    if (registration == ServerSwitch::RegServer) {
        ok = platform::automation::WriteServiceFile(
            kService,
            platform::automation::ExecLine(program, {QStringLiteral("-Automation")}), &why);
    } else if (registration == ServerSwitch::UnregServer) {
        ok = platform::automation::RemoveServiceFile(kService, &why);
    }
    if (!ok) {
        std::fprintf(stderr, "virelle: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}

namespace {

Reply BatchRunning()
{
    return Reply::Error(kBusyError, QStringLiteral("The similarity batch is running"));
}

// Whether any exploration window runs its similarity batch.
bool AnyBatchRunning()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* f = qobject_cast<TForm1*>(w); f && f->batch_running)
            return true;
    return false;
}

// Whether any exploration window, shown or closed, runs its batch or a scoring. A scoring
// answers events between its steps but lets no window close then, and a batch's rows are
// stored as it goes and when it ends.
bool AnyScoringOrBatch()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* f = qobject_cast<TForm1*>(w); f && (f->batch_running || f->scoring_running))
            return true;
    return false;
}

}  // namespace

Reply Call(const QString& method, const QVariantList& arguments)
{
    const QString text = arguments.isEmpty() ? QString() : arguments.front().toString();
    const int number = arguments.isEmpty() ? 0 : arguments.front().toInt();
    // The exploration window answers the bus between the steps of a scoring: every call that
    // comes then is refused at once (a new window, a list or a table changed under it).
    if (Form1 && Form1->scoring_running)
        return Reply::Error(kBusyError, QStringLiteral("The similarity scoring is running"));
    if (method == QLatin1String("Init")) {
        if (number == 1 && StartForm)
            StartForm->singleClick();
        return Reply::Ok();
    }
    if (method == QLatin1String("DeleteRecords")) {
        // The table is the gateway's: no exploration window is needed. Rows a running batch
        // writes are not taken from under it.
        if (AnyBatchRunning())
            return BatchRunning();
        if (!DataForm)
            return Reply::Error(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                QStringLiteral("The similarity table could not be emptied: "
                                               "there is no database connection"));
        try {
            DataForm->EmptySimilarityTable();
        } catch (const platform::db::DbError& e) {
            return Reply::Error(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                QStringLiteral("The similarity table could not be emptied: ")
                                    + e.message());
        }
        return Reply::Ok();
    }
    if (!Form1)
        return Reply::Error(kNoWindowError,
                            QStringLiteral("No exploration window: call Init(1) first"));
    // A list, folder or mode changed under a running batch would be read past its end.
    if (Form1->batch_running)
        return BatchRunning();
    if (method == QLatin1String("SoundList1Add"))
        Form1->SoundList1Add(text);
    else if (method == QLatin1String("SoundList1Clear"))
        Form1->SoundList1Clear();
    else if (method == QLatin1String("SoundList2Add"))
        Form1->SoundList2Add(text);
    else if (method == QLatin1String("SoundList2Clear"))
        Form1->SoundList2Clear();
    else if (method == QLatin1String("SetBatchMode"))
        Form1->SetBatchMode(number);
    else if (method == QLatin1String("SetBatchDir")) {
        if (!Form1->SetBatchDir(text))
            return Reply::Error(kNoFolderError, QStringLiteral("No folder %1").arg(text));
    } else if (method == QLatin1String("DoBatch")) {
        // The batch starts here and compares on idle passes after the call has returned. A
        // batch that cannot start says why to the caller; no box waits for a click.
        if (const QString problem = Form1->StartBatch(); !problem.isEmpty())
            return Reply::Error(kNotStartedError, problem);
        Form1->batch_for_caller = true;
    }
    return Reply::Ok();
}

Host::Host(bool started_by_bus)
    : started_by_bus_(started_by_bus),
      server_(BRXObjectInterface(),
              [this](const QString& method, const QVariantList& arguments) {
                  return Handle(method, arguments);
              })
{
    server_.onLastClientGone = [this] { LastClientGone(); };
    qApp->installEventFilter(this);
    end_check_.setInterval(200);
    connect(&end_check_, &QTimer::timeout, this, [this] { EndWhenFree(); });
}

Host::~Host()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

Reply Host::Handle(const QString& method, const QVariantList& arguments)
{
    const bool opens = method == QLatin1String("Init") && !arguments.isEmpty()
                       && arguments.front().toInt() == 1 && StartForm;
    if (opens) {
        // The window the previous Init made goes before the new one comes (its close shows the
        // launcher, which the new window hides again), unless the user has taken it over or
        // it runs a batch.
        if (made_ && !made_used_ && !made_->batch_running) {
            TForm1* old = made_;
            made_ = nullptr;
            old->close();
            old->deleteLater();
        }
    }
    const TForm1* before = Form1;
    Reply reply = Call(method, arguments);
    if (opens && Form1 && Form1 != before) {
        made_ = Form1;
        made_used_ = false;
    }
    return reply;
}

bool Host::eventFilter(QObject* watched, QEvent* event)
{
    // A click or a key in a window the automation made: the window is the user's from then on.
    if (made_ && !made_used_) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::Wheel) {
            if (const auto* w = qobject_cast<QWidget*>(watched); w && w->window() == made_)
                made_used_ = true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Host::Register()
{
    QString why;
    if (!server_.Register(&why))
        std::fprintf(stderr, "virelle: automation is not served: %s\n", qPrintable(why));
}

bool Host::MayClose() const
{
    if (server_.LockCount() <= 0)
        return true;
    const int answer = ui::messageBox(
        QStringLiteral("There are still active COM objects in this application.  One or more "
                       "clients may have references to these objects, so manually closing ")
            + QStringLiteral("this application may cause those client application(s) to fail.")
            + QStringLiteral("\n\nAre you sure you want to close this application?"),
        QStringLiteral("COM Server Warning"), ui::btnYes | ui::btnNo, ui::Icon::Warning, ui::btnNo);
    return answer == ui::mrYes;
}

void Host::LastClientGone()
{
    if (!started_by_bus_)
        return;
    // The notification may come while a batch or a scoring answers events between its steps:
    // the end then waits for it to finish, and is looked at again until it has been carried out.
    end_pending_ = true;
    end_check_.start();
    QTimer::singleShot(0, this, [this] { EndWhenFree(); });
}

void Host::EndWhenFree()
{
    if (ending_)
        return;
    // A client that has called since keeps the program running.
    if (!end_pending_ || server_.LockCount() > 0) {
        end_pending_ = false;
        end_check_.stop();
        return;
    }
    if (AnyScoringOrBatch())
        return;
    ending_ = true;
    // Every other window closes through its own close handling (the live windows write their
    // settings rows), then the program ends. Closing one window may delete others (an
    // exploration window deletes its open-sound dialog): each is held by a guarded pointer and
    // closed only while it lives.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows)
        if (w && w->isVisible() && w != StartForm)
            w->close();
    QApplication::quit();
    ending_ = false;
    // The timer goes on: should a window have kept the program from ending, the next tick tries
    // again.
}

}  // namespace automation
