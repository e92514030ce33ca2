#pragma once
// The program's automation object on the session bus: another program fills the similarity
// batch's sound lists of the newest exploration window, chooses its folder and mode, empties
// the similarity table, opens exploration windows and starts the batch.
#include "app/startup.h"
#include "platform/automation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

class TForm1;

namespace automation {

inline const QString kService = QStringLiteral("org.virelle.BRX2011");
inline const QString kObjectPath = QStringLiteral("/BRXObject");
inline const QString kInterface = QStringLiteral("org.virelle.BRX2011.IBRXObject");
inline const QString kEvents = QStringLiteral("org.virelle.BRX2011.IBRXObjectEvents");
inline const QString kNoWindowError = QStringLiteral("org.virelle.BRX2011.Error.NoExplorationWindow");
inline const QString kBusyError = QStringLiteral("org.virelle.BRX2011.Error.BatchRunning");
inline const QString kNoFolderError = QStringLiteral("org.virelle.BRX2011.Error.NoSuchFolder");
inline const QString kNotStartedError = QStringLiteral("org.virelle.BRX2011.Error.BatchNotStarted");

// The nine methods in their order, with their dispatch numbers and argument names.
platform::automation::Interface BRXObjectInterface();

// -RegServer writes the bus's service file that starts `program` with -Automation,
// -UnregServer removes it. Answers the exit code: 0, or 1 with the reason on standard error.
int HandleRegistration(ServerSwitch registration, const QString& program);

// Carries out one call on the program's windows.
platform::automation::Reply Call(const QString& method, const QVariantList& arguments);

// The automation object of a running program. A window that Init(1) made and the user has not
// used (no click, key or wheel in it) is closed and freed when the next Init(1) replaces it,
// unless it runs a similarity batch.
class Host : public QObject {
public:
    // `started_by_bus`: the program had -Automation and ends when its last client leaves.
    explicit Host(bool started_by_bus);
    ~Host();
    // Registers the object and its name; when it cannot, one line on standard error and the
    // program goes on without serving clients.
    void Register();
    int LockCount() const { return server_.LockCount(); }
    // The launcher's close check: true when the program may end (no client, or Yes).
    bool MayClose() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::automation::Reply Handle(const QString& method, const QVariantList& arguments);
    void LastClientGone();
    // Ends the program once the last client has gone and no exploration window scores or
    // runs a batch; until then it is looked at again on every tick of end_check_.
    void EndWhenFree();
    bool started_by_bus_;
    platform::automation::Server server_;
    // The last client has left a program the bus started: the program is to end. The decision
    // stays until the program has ended or a client has called again.
    bool end_pending_ = false;
    bool ending_ = false;
    QTimer end_check_;
    // The window the last Init(1) made, and whether the user has used it since.
    QPointer<TForm1> made_;
    bool made_used_ = false;
};

}  // namespace automation
