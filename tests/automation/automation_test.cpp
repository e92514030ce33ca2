// The automation object on a private session bus: its calls against the exploration window of
// this process, the lock count and the close check; and the program itself registered,
// started by the bus for a client, running a similarity batch and ending when the client leaves.
#include "app/automation.h"
#include "app/startform.h"
#include "app/startup.h"
#include "explore/ui/exploration.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/radiogroup.h"
#include "support/launcher_windows.h"
#include "support/testdb.h"
#include "wav_builder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

// A session bus of the test's own; the bus looks for service files under XDG_DATA_HOME of
// `env`, and programs it starts get `env`.
class PrivateBus {
public:
    explicit PrivateBus(const QProcessEnvironment& env)
    {
        daemon_.setProcessEnvironment(env);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000))
            return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// A client's call, answered while this thread's event loop runs (the object may live in this
// very process).
QDBusMessage CallAndWait(const QDBusConnection& client, const QString& method,
                         const QVariantList& args = {}, int timeout_ms = 120000)
{
    QDBusMessage m = QDBusMessage::createMethodCall(automation::kService, automation::kObjectPath,
                                                    automation::kInterface, method);
    m.setArguments(args);
    QDBusPendingCallWatcher watcher(client.asyncCall(m, timeout_ms));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    return watcher.reply();
}

bool IsError(const QDBusMessage& m, const QString& name = QString())
{
    return m.type() == QDBusMessage::ErrorMessage && (name.isEmpty() || m.errorName() == name);
}

// Spins the event loop until `done` holds or `ms` have passed; answers `done()`.
template <class Done>
bool WaitFor(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return done();
}

QString RealSongFolder() { return QStringLiteral(VIRELLE_TEST_DATA); }
const QString kSong44 = QStringLiteral("bf_gy6or6_song_16bit_44k.wav");

// A folder of `home` holding the first 0.8 s of the real song under its own name: a whole
// song compared with itself takes minutes.
QString ShortSongFolder(const QString& home)
{
    const QString folder = home + QStringLiteral("/songs");
    QDir().mkpath(folder);
    return wavtest::FirstPart(RealSongFolder() + QLatin1Char('/') + kSong44, 800, folder).isEmpty()
               ? QString()
               : folder;
}

// The first 3.5 s of the real song in a folder of `home`: a pair of it takes the better part of
// a second to load and score, and the scoring answers events between its steps.
QString LongSong(const QString& home)
{
    const QString folder = home + QStringLiteral("/long songs");
    QDir().mkpath(folder);
    return wavtest::FirstPart(RealSongFolder() + QLatin1Char('/') + kSong44, 3500, folder);
}

}  // namespace

// ---------------------------------------------------------------- in this process

class AutomationCallsTest : public LauncherWindowTest<TForm1> {
protected:
    void SetUp() override
    {
        // The program's object goes on the session bus: the private one, named before anything
        // of the process connects to a bus.
        bus_ = std::make_unique<PrivateBus>(QProcessEnvironment::systemEnvironment());
        ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon did not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
        LauncherWindowTest<TForm1>::SetUp();
        host_ = std::make_unique<automation::Host>(false);
        host_->Register();
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client")));
        ASSERT_TRUE(client_->isConnected());
    }
    void TearDown() override
    {
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        host_.reset();
        // Windows made by Init calls go with the others.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TForm1*>(w); f && std::find(windows.begin(), windows.end(), f) == windows.end())
                windows.push_back(f);
        LauncherWindowTest<TForm1>::TearDown();
    }
    QDBusMessage call(const QString& method, const QVariantList& args = {})
    {
        return CallAndWait(*client_, method, args);
    }
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<automation::Host> host_;
    std::unique_ptr<QDBusConnection> client_;
};

TEST_F(AutomationCallsTest, IntrospectionNamesTheMethodsTheirArgumentsAndDispatchNumbers)
{
    QDBusMessage m = QDBusMessage::createMethodCall(automation::kService, automation::kObjectPath,
                                                    QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                    QStringLiteral("Introspect"));
    QDBusPendingCallWatcher watcher(client_->asyncCall(m));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    ASSERT_FALSE(IsError(watcher.reply())) << watcher.reply().errorMessage().toStdString();
    const QString xml = watcher.reply().arguments().value(0).toString();
    // Well-formed as a whole, as clients parse it.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml.toStdString();
    const QStringList order = {"SoundList1Add", "SoundList1Clear", "SoundList2Add", "SoundList2Clear",
                               "DoBatch",       "SetBatchDir",     "Init",          "DeleteRecords",
                               "SetBatchMode"};
    int at = 0;
    for (int i = 0; i < order.size(); ++i) {
        const int found = xml.indexOf(QStringLiteral("<method name=\"%1\"").arg(order[i]), at);
        ASSERT_GE(found, 0) << order[i].toStdString();
        at = found;
        EXPECT_GE(xml.indexOf(QStringLiteral("value=\"%1\"").arg(201 + i), found), 0);
    }
    for (const char* arg : {"name=\"FileName\" type=\"s\"", "name=\"DirName\" type=\"s\"",
                            "name=\"ButtonNumber\" type=\"i\"", "name=\"BatchMode\" type=\"i\""})
        EXPECT_TRUE(xml.contains(QLatin1String(arg))) << arg;
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"%1\"").arg(automation::kEvents)));
}

TEST_F(AutomationCallsTest, CallsOnTheNewestExplorationWindow)
{
    // Before any exploration window: an error, and the program goes on.
    for (const char* method : {"SoundList1Clear", "DoBatch", "SoundList2Clear"}) {
        const QDBusMessage r = call(QLatin1String(method));
        EXPECT_TRUE(IsError(r, automation::kNoWindowError)) << method;
        EXPECT_EQ(r.errorMessage(), "No exploration window: call Init(1) first");
    }
    // Init: 0 and 2 do nothing, 1 opens a window each time and Form1 is the newest.
    EXPECT_FALSE(IsError(call("Init", {0})));
    EXPECT_FALSE(IsError(call("Init", {2})));
    EXPECT_EQ(Form1, nullptr);
    EXPECT_FALSE(IsError(call("Init", {1})));
    TForm1* first = Form1;
    ASSERT_NE(first, nullptr);
    // The user clicks into the first window: it is the user's and stays open.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), first->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &press);
    EXPECT_FALSE(IsError(call("Init", {1})));
    ASSERT_NE(Form1, nullptr);
    EXPECT_NE(Form1, first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(StartForm->isVisible());

    // The batch's mode: outside 0..3 it is 1.
    struct ModeCase {
        int given, shown;
    };
    for (const ModeCase c : {ModeCase{3, 3}, ModeCase{-1, 1}, ModeCase{0, 0}, ModeCase{4, 1},
                             ModeCase{2, 2}}) {
        EXPECT_FALSE(IsError(call("SetBatchMode", {c.given})));
        EXPECT_EQ(Form1->MtimesN->itemIndex(), c.shown) << c.given;
    }
    // The lists: an empty text is an empty line; UTF-8 stays as it is.
    EXPECT_FALSE(IsError(call("SoundList1Add", {QString()})));
    EXPECT_FALSE(IsError(call("SoundList1Add", {QStringLiteral("Zwölf Vögel.wav")})));
    EXPECT_FALSE(IsError(call("SoundList2Add", {kSong44})));
    ASSERT_EQ(Form1->List1->count(), 2);
    EXPECT_EQ(Form1->List1->item(0)->text(), "");
    EXPECT_EQ(Form1->List1->item(1)->text(), QStringLiteral("Zwölf Vögel.wav"));
    EXPECT_EQ(Form1->List2->count(), 1);
    EXPECT_EQ(first->List1->count(), 0);
    EXPECT_FALSE(IsError(call("SoundList1Clear")));
    EXPECT_FALSE(IsError(call("SoundList2Clear")));
    EXPECT_EQ(Form1->List1->count(), 0);
    EXPECT_EQ(Form1->List2->count(), 0);

    // A wrong argument type is refused by name.
    EXPECT_TRUE(IsError(call("SetBatchMode", {QStringLiteral("3")}),
                        QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")));
    // A folder that does not exist leaves the folder as it was.
    EXPECT_FALSE(IsError(call("SetBatchDir", {RealSongFolder()})));
    EXPECT_TRUE(IsError(call("SetBatchDir", {QStringLiteral("/no/such/folder")}),
                        automation::kNoFolderError));
    EXPECT_EQ(QDir(Form1->DirectoryListBox1->directory()).canonicalPath(),
              QDir(RealSongFolder()).canonicalPath());
}

TEST_F(AutomationCallsTest, DeleteRecordsEmptiesTheSimilarityTable)
{
    // No exploration window is needed.
    ASSERT_EQ(Form1, nullptr);
    admin().exec("INSERT INTO similarity (similarity) VALUES (40)");
    EXPECT_FALSE(IsError(call("DeleteRecords")));
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    EXPECT_EQ(Form1, nullptr);

    call("Init", {1});
    ASSERT_NE(Form1, nullptr);
    admin().exec("INSERT INTO similarity (similarity) VALUES (50), (60)");
    EXPECT_FALSE(IsError(call("DeleteRecords")));
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    EXPECT_FALSE(IsError(call("DeleteRecords")));  // empty stays empty
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    // Record numbers keep growing.
    admin().exec("INSERT INTO similarity (similarity) VALUES (70)");
    EXPECT_GT(column("SELECT recnum FROM similarity").at(0), 2);
}

TEST_F(AutomationCallsTest, DoBatchReturnsBeforeTheFirstComparisonAndRefusesChangesWhileRunning)
{
    call("Init", {1});
    ASSERT_NE(Form1, nullptr);
    const QString songs = ShortSongFolder(home_->path());
    ASSERT_FALSE(songs.isEmpty());
    call("SetBatchDir", {songs});
    call("SetBatchMode", {0});
    // The lists hold paths, as the page's "add" puts them.
    const QString song = songs + QLatin1Char('/') + kSong44;
    call("SoundList1Add", {song});
    call("SoundList2Add", {song});
    // The call comes back with nothing compared yet; the batch runs on idle passes afterwards.
    // (Carried out here without a pass of the event loop between the call and the checks; a
    // call through the bus waits in a loop whose idle passes already compare.)
    platform::automation::Reply r = automation::Call("DoBatch", {});
    ASSERT_TRUE(r.ok) << r.error_text.toStdString();
    EXPECT_TRUE(Form1->batch_running);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    // While it runs, nothing of its lists, folder or mode changes.
    const int before = Form1->List1->count();
    const int mode = Form1->MtimesN->itemIndex();
    for (const auto& [method, args] : std::vector<std::pair<QString, QVariantList>>{
             {"SoundList1Add", {song}}, {"SoundList1Clear", {}}, {"SetBatchMode", {1}},
             {"SetBatchDir", {songs}}, {"DoBatch", {}}, {"DeleteRecords", {}}}) {
        r = automation::Call(method, args);
        EXPECT_FALSE(r.ok) << method.toStdString();
        EXPECT_EQ(r.error_name, automation::kBusyError);
    }
    EXPECT_EQ(Form1->List1->count(), before);
    EXPECT_EQ(Form1->MtimesN->itemIndex(), mode);
    ASSERT_TRUE(WaitFor([] { return !Form1->batch_running; }, 300000));
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{1})
        << Form1->batch_log->toPlainText().toStdString();
}

// A DoBatch that cannot start (a list without a file) tells its caller why, with no box; the
// calls after it work. A batch the caller started that fails as it stores its rows is told in its
// log, not in a box that would wait for a click no one makes.
TEST_F(AutomationCallsTest, ADoBatchThatCannotStartTellsTheCallerWhyAndTheNextCallsWork)
{
    ASSERT_FALSE(IsError(call("Init", {1})));
    ASSERT_NE(Form1, nullptr);
    const QString songs = ShortSongFolder(home_->path());
    ASSERT_FALSE(songs.isEmpty());
    const QString song = songs + QLatin1Char('/') + kSong44;
    ui::DialogScript::clear();
    const struct {
        const char* add;  // the call before DoBatch
        const char* empty;
    } steps[] = {{"SoundList1Clear", "Sound 1"}, {"SoundList1Add", "Sound 2"}};
    for (const auto& k : steps) {
        SCOPED_TRACE(k.add);
        const QString add = QLatin1String(k.add);
        ASSERT_FALSE(IsError(call(add, add.endsWith(QLatin1String("Add")) ? QVariantList{song}
                                                                          : QVariantList{})));
        const QDBusMessage r = call("DoBatch");
        EXPECT_TRUE(IsError(r, automation::kNotStartedError)) << r.errorName().toStdString();
        EXPECT_EQ(r.errorMessage(),
                  QStringLiteral("The batch does not start: the list \"%1\" holds no sound file. "
                                 "Add the files to compare to both lists.")
                      .arg(QLatin1String(k.empty)));
        EXPECT_FALSE(Form1->batch_running);
    }
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());

    // The lists filled, the same window compares and stores.
    for (const auto& [method, args] : std::vector<std::pair<QString, QVariantList>>{
             {"SetBatchMode", {0}}, {"SoundList2Add", {song}}, {"DeleteRecords", {}},
             {"DoBatch", {}}}) {
        const QDBusMessage r = call(method, args);
        ASSERT_FALSE(IsError(r)) << method.toStdString() << ": " << r.errorMessage().toStdString();
    }
    ASSERT_TRUE(WaitFor([] { return !Form1->batch_running; }, 300000));
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{1});

    // Its rows refused as it stores them: the reason goes to the log, no box waits.
    // (Called here without a pass of the event loop, so that the table goes before the pair is
    // compared.)
    const platform::automation::Reply started = automation::Call("DoBatch", {});
    ASSERT_TRUE(started.ok) << started.error_text.toStdString();
    admin().exec("DROP TABLE similarity");
    ASSERT_TRUE(WaitFor([] { return !Form1->batch_running; }, 300000));
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty()) << ui::DialogScript::shownTexts().join('|').toStdString();
    EXPECT_TRUE(Form1->batch_log->toPlainText().contains("not saved"))
        << Form1->batch_log->toPlainText().toStdString();
    EXPECT_FALSE(IsError(call("SetBatchMode", {1})));
}

TEST_F(AutomationCallsTest, EachInitFreesTheUnusedWindowThePreviousOneMade)
{
    // Windows the user never touched go when the next Init replaces them.
    std::vector<QPointer<TForm1>> made;
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(IsError(call("Init", {1})));
        ASSERT_NE(Form1, nullptr);
        made.emplace_back(Form1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(made[k].isNull()) << k;
    ASSERT_FALSE(made[3].isNull());
    EXPECT_EQ(Form1, made[3].data());
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(StartForm->isVisible());
    int explorationWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        explorationWindows += qobject_cast<TForm1*>(w) ? 1 : 0;
    EXPECT_EQ(explorationWindows, 1);
    // The lists of the newest window answer as before.
    EXPECT_FALSE(IsError(call("SoundList1Add", {kSong44})));
    EXPECT_EQ(Form1->List1->count(), 1);
}

TEST_F(AutomationCallsTest, TheLastClientLeavingAProgramTheBusStartedClosesEveryWindow)
{
    host_.reset();
    host_ = std::make_unique<automation::Host>(true);
    host_->Register();
    // Exploration windows the user opened, each with its open-sound dialog: closing a window
    // deletes its dialog, another window of the list of windows being closed.
    std::vector<TForm1*> opened;
    for (int k = 0; k < 6; ++k)
        opened.push_back(openFrom(StartForm->single, Form1));
    for (TForm1* w : opened)
        ASSERT_FALSE(w->dialog.isNull());
    EXPECT_FALSE(IsError(call("Init", {0})));
    EXPECT_EQ(host_->LockCount(), 1);
    client_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    EXPECT_TRUE(WaitFor([this] { return host_->LockCount() == 0; }, 20000));
    EXPECT_TRUE(WaitFor(
        [&] {
            return std::none_of(opened.begin(), opened.end(),
                                [](TForm1* w) { return w->isVisible(); });
        },
        5000));
    for (TForm1* w : opened)
        EXPECT_TRUE(w->dialog.isNull());
}

// The last client leaves a program the bus started while its batch runs: the exploration
// window goes on with the batch and closes when the batch has stored its last row. A client that
// calls before the batch ends keeps the program running until it too has left.
TEST_F(AutomationCallsTest, TheLastClientLeavingDuringABatchClosesTheWindowsWhenTheBatchEnds)
{
    host_.reset();
    host_ = std::make_unique<automation::Host>(true);
    host_->Register();
    const QString song = LongSong(home_->path());
    ASSERT_FALSE(song.isEmpty());
    for (const bool another_client_comes : {false, true}) {
        SCOPED_TRACE(another_client_comes ? "another client calls during the batch" : "no client");
        if (!client_) {
            client_ = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client")));
            ASSERT_TRUE(client_->isConnected());
        }
        ASSERT_FALSE(IsError(call("Init", {1})));
        QPointer<TForm1> window = Form1;
        ASSERT_FALSE(window.isNull());
        // M x N of 3 x 2: six pairs.
        for (const auto& [method, args] : std::vector<std::pair<QString, QVariantList>>{
                 {"DeleteRecords", {}}, {"SetBatchMode", {1}}, {"SoundList1Add", {song}},
                 {"SoundList1Add", {song}}, {"SoundList1Add", {song}}, {"SoundList2Add", {song}},
                 {"SoundList2Add", {song}}, {"DoBatch", {}}}) {
            const QDBusMessage r = call(method, args);
            ASSERT_FALSE(IsError(r)) << method.toStdString() << ": " << r.errorMessage().toStdString();
        }
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        ASSERT_TRUE(WaitFor([this] { return host_->LockCount() == 0; }, 20000));
        ASSERT_TRUE(window->batch_running) << "the batch ended before the client had left";
        std::unique_ptr<QDBusConnection> other;
        if (another_client_comes) {
            other = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(bus_->address(), QStringLiteral("other")));
            const QDBusMessage r = CallAndWait(*other, "SetBatchMode", {0});
            EXPECT_TRUE(IsError(r, automation::kBusyError)) << r.errorName().toStdString();
            EXPECT_EQ(host_->LockCount(), 1);
        }
        // The window stays while its batch runs.
        bool closed_while_running = false;
        EXPECT_TRUE(WaitFor(
            [&] {
                closed_while_running = closed_while_running || !window->isVisible();
                return !window->batch_running;
            },
            120000));
        EXPECT_FALSE(closed_while_running);
        EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{6})
            << window->batch_log->toPlainText().toStdString();
        if (another_client_comes) {
            // The client that came keeps the program; when it leaves, the program ends.
            WaitFor([] { return false; }, 1000);
            EXPECT_TRUE(window->isVisible());
            other.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        }
        EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 20000));
    }
}

TEST_F(AutomationCallsTest, LockCountAndTheCloseCheck)
{
    // No client yet: the launcher may close without a question.
    EXPECT_EQ(host_->LockCount(), 0);
    ui::DialogScript::clear();
    EXPECT_TRUE(host_->MayClose());
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());

    call("Init", {0});
    EXPECT_EQ(host_->LockCount(), 1);
    call("Init", {0});
    EXPECT_EQ(host_->LockCount(), 1);  // one client, one lock

    // A client connected: the warning, No keeps everything.
    ui::DialogScript::answer(ui::mrNo);
    EXPECT_FALSE(host_->MayClose());
    const QString shown = ui::DialogScript::shownTexts().join('\n');
    EXPECT_TRUE(shown.contains(
        "There are still active COM objects in this application.  One or more clients may have "
        "references to these objects, so manually closing this application may cause those "
        "client application(s) to fail.\n\nAre you sure you want to close this application?"));
    ui::DialogScript::answer(ui::mrYes);
    EXPECT_TRUE(host_->MayClose());

    // The launcher's close request, answered No: the launcher stays and nothing is let go.
    TStartForm::closeCheck = [this] { return host_->MayClose(); };
    StartForm->show();
    ui::DialogScript::answer(ui::mrNo);
    StartForm->close();
    EXPECT_TRUE(StartForm->isVisible());
    EXPECT_NE(DataForm, nullptr);
    TStartForm::closeCheck = nullptr;

    // The client leaves the bus: the count falls to 0; a program not started by the bus goes on
    // with its windows open.
    call("Init", {1});
    ASSERT_NE(Form1, nullptr);
    client_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    EXPECT_TRUE(WaitFor([this] { return host_->LockCount() == 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form1->isVisible());
}

// ---------------------------------------------------------------- the program itself

namespace {

struct ProgramRun {
    int code = -1;
    QString out, err;
};

ProgramRun RunProgram(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VIRELLE_PROGRAM), args);
    ProgramRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A process that has ended but is not reaped yet (a zombie) counts as ended.
bool ProcessAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// The program's process id, from a client whose first call, Init(1), the bus has answered by
// starting the program (0 when the call or the program failed).
qint64 ProgramOf(const QDBusConnection& client)
{
    const QDBusMessage r = CallAndWait(client, "Init", {1});
    EXPECT_FALSE(IsError(r)) << r.errorMessage().toStdString();
    const qint64 pid = client.interface()->servicePid(automation::kService).value();
    EXPECT_TRUE(ProcessAlive(pid));
    return IsError(r) || !ProcessAlive(pid) ? 0 : pid;
}

// Whether the program ended by itself within `ms`; one that did not is killed, so that it is
// not left behind holding the bus name.
bool EndsByItself(qint64 pid, int ms)
{
    if (WaitFor([pid] { return !ProcessAlive(pid); }, ms))
        return true;
    ::kill(pid_t(pid), SIGKILL);
    WaitFor([pid] { return !ProcessAlive(pid); }, 5000);
    return false;
}

}  // namespace

class AutomationProgramTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(data_.isValid());
        xdg_ = data_.path() + QStringLiteral("/data home");  // a blank in the path
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_DATA_HOME"), xdg_);
        env_.insert(QStringLiteral("BRX_HOME"), home_->path());
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        testdb::writeProperties(home_->path(), dbName_);
    }
    QString serviceFile() const
    {
        return xdg_ + QStringLiteral("/dbus-1/services/org.virelle.BRX2011.service");
    }
    QTemporaryDir data_;
    QString xdg_;
    QProcessEnvironment env_;
};

TEST_F(AutomationProgramTest, RegisterAndUnregisterTheService)
{
    // Any letter case, "-" or "/"; no window and no database.
    ProgramRun r = RunProgram({QStringLiteral("/regserver")}, env_);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile f(serviceFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    EXPECT_TRUE(text.startsWith("[D-BUS Service]\nName=org.virelle.BRX2011\n")) << text.toStdString();
    const QString program = QFileInfo(QStringLiteral(VIRELLE_PROGRAM)).canonicalFilePath();
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1\" \"-Automation\"\n").arg(program)))
        << text.toStdString();

    r = RunProgram({QStringLiteral("-UNREGSERVER")}, env_);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(QFile::exists(serviceFile()));
    r = RunProgram({QStringLiteral("-UnregServer")}, env_);  // nothing to remove is no failure
    EXPECT_EQ(r.code, 0);

    // Both switches: registration only.
    r = RunProgram({QStringLiteral("-UnregServer"), QStringLiteral("-RegServer")}, env_);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(QFile::exists(serviceFile()));

    // A folder that cannot be made: the reason and exit code 1.
    QFile blocker(data_.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcessEnvironment bad = env_;
    bad.insert(QStringLiteral("XDG_DATA_HOME"), blocker.fileName());
    r = RunProgram({QStringLiteral("-RegServer")}, bad);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("could not")) << r.err.toStdString();
}

// The client leaves while a batch of long pairs runs, at a different point of the batch each
// time (the bus's notification comes while a pair is scored, or between two pairs): the batch
// still scores every pair and stores its rows, and the program ends soon after the batch's end,
// leaving the bus name to the program the next client starts.
TEST_F(AutomationProgramTest, TheProgramEndsAfterItsBatchWhenTheClientLeavesDuringIt)
{
    ASSERT_EQ(RunProgram({QStringLiteral("-RegServer")}, env_).code, 0);
    PrivateBus bus(env_);
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    const QString song = LongSong(home_->path());
    ASSERT_FALSE(song.isEmpty());
    const QString songs = QFileInfo(song).absolutePath();
    // M x N of 2 x 2: four pairs, each file loaded again for each pair.
    const std::vector<std::pair<QString, QVariantList>> setup = {
        {"DeleteRecords", {}},     {"SetBatchDir", {songs}},  {"SetBatchMode", {1}},
        {"SoundList1Add", {song}}, {"SoundList1Add", {song}}, {"SoundList2Add", {song}},
        {"SoundList2Add", {song}}, {"DoBatch", {}}};
    // Where the client leaves: once the batch has stored `rows` rows, and `ms` later.
    struct Leave {
        int rows, ms;
    };
    const std::vector<Leave> leaves = {{0, 0}, {0, 200}, {0, 600}, {1, 0}, {1, 300}};
    qint64 previous_pid = 0;
    for (size_t run = 0; run < leaves.size(); ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << ": leaving after " << leaves[run].rows
                                        << " rows and " << leaves[run].ms << " ms");
        const QString name = QStringLiteral("batch-client-%1").arg(run);
        qint64 pid = 0;
        {
            auto client = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(bus.address(), name));
            ASSERT_TRUE(client->isConnected());
            pid = ProgramOf(*client);
            ASSERT_NE(pid, 0);
            QDBusMessage r;
            // A program of its own, not the one the last client left.
            EXPECT_NE(pid, previous_pid);
            previous_pid = pid;
            for (const auto& [method, args] : setup) {
                r = CallAndWait(*client, method, args);
                ASSERT_FALSE(IsError(r)) << method.toStdString() << ": " << r.errorMessage().toStdString();
            }
            if (leaves[run].rows > 0) {
                ASSERT_TRUE(WaitFor(
                    [&] { return column("SELECT COUNT(*) FROM similarity").at(0) >= leaves[run].rows; },
                    60000));
            }
            QThread::msleep(leaves[run].ms);
            // The batch still runs: a change of its mode is refused.
            r = CallAndWait(*client, "SetBatchMode", {0});
            EXPECT_TRUE(IsError(r, automation::kBusyError)) << r.errorName().toStdString();
            client.reset();
            QDBusConnection::disconnectFromBus(name);
        }
        // The batch stores its last rows, or the program ends before.
        const auto all_rows = [this] {
            return column("SELECT COUNT(*) FROM similarity") == std::vector<int>{4};
        };
        WaitFor([&] { return all_rows() || !ProcessAlive(pid); }, 300000);
        // Every pair was scored and stored, and the program ends soon after.
        EXPECT_TRUE(all_rows()) << column("SELECT COUNT(*) FROM similarity").at(0) << " rows";
        const bool ended = EndsByItself(pid, 30000);
        EXPECT_TRUE(ended);
        if (!ended)
            break;
    }
    ASSERT_EQ(RunProgram({QStringLiteral("-UnregServer")}, env_).code, 0);
}

TEST_F(AutomationProgramTest, TheBusStartsTheProgramWhichRunsABatchAndEndsWhenTheClientLeaves)
{
    ASSERT_EQ(RunProgram({QStringLiteral("-RegServer")}, env_).code, 0);
    PrivateBus bus(env_);
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    const QString name = QStringLiteral("program-client");
    {
        // The connection closes when its last handle is gone: `client` is dropped before.
        auto client_handle = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), name));
        QDBusConnection& client = *client_handle;
        ASSERT_TRUE(client.isConnected());
        // The first call starts the program.
        QDBusMessage r = CallAndWait(client, "Init", {1});
        ASSERT_FALSE(IsError(r)) << r.errorMessage().toStdString();
        const qint64 pid = client.interface()->servicePid(automation::kService).value();
        ASSERT_TRUE(ProcessAlive(pid));
        const QString songs = ShortSongFolder(home_->path());
        ASSERT_FALSE(songs.isEmpty());
        for (const auto& [method, args] :
             std::vector<std::pair<QString, QVariantList>>{{"SetBatchDir", {songs}},
                                                           {"SetBatchMode", {0}},
                                                           {"SoundList1Add", {songs + "/" + kSong44}},
                                                           {"SoundList2Add", {songs + "/" + kSong44}},
                                                           {"DeleteRecords", {}},
                                                           {"DoBatch", {}}}) {
            r = CallAndWait(client, method, args);
            ASSERT_FALSE(IsError(r)) << method.toStdString() << ": " << r.errorMessage().toStdString();
        }
        // The batch fills `similarity` after DoBatch has returned.
        EXPECT_TRUE(WaitFor([this] { return column("SELECT COUNT(*) FROM similarity") == std::vector<int>{1}; },
                            300000));
        // The client leaves the bus: the program ends.
        client_handle.reset();
        QDBusConnection::disconnectFromBus(name);
        EXPECT_TRUE(WaitFor([pid] { return !ProcessAlive(pid); }, 60000));
    }

    // Unregistered, a new call no longer starts the program.
    ASSERT_EQ(RunProgram({QStringLiteral("-UnregServer")}, env_).code, 0);
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), name + "2");
        QDBusMessage r;
        EXPECT_TRUE(WaitFor(
            [&] {
                r = CallAndWait(client, "Init", {1}, 20000);
                return IsError(r, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
            },
            30000))
            << r.errorName().toStdString();
    }
    QDBusConnection::disconnectFromBus(name + "2");
}

// A program the bus started: a DoBatch over empty lists says why to its caller, the calls after
// it fill the lists and run a batch that stores its row, and the program ends when the client
// leaves.
TEST_F(AutomationProgramTest, ADoBatchThatCannotStartIsToldAndTheProgramStillEnds)
{
    ASSERT_EQ(RunProgram({QStringLiteral("-RegServer")}, env_).code, 0);
    PrivateBus bus(env_);
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    const QString songs = ShortSongFolder(home_->path());
    ASSERT_FALSE(songs.isEmpty());
    const QString song = songs + QLatin1Char('/') + kSong44;
    const QString name = QStringLiteral("empty-lists-client");
    qint64 pid = 0;
    {
        auto client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), name));
        ASSERT_TRUE(client->isConnected());
        pid = ProgramOf(*client);
        ASSERT_NE(pid, 0);
        QDBusMessage r = CallAndWait(*client, "DoBatch");
        EXPECT_TRUE(IsError(r, automation::kNotStartedError)) << r.errorName().toStdString();
        EXPECT_TRUE(r.errorMessage().contains("\"Sound 1\" holds no sound file"))
            << r.errorMessage().toStdString();
        for (const auto& [method, args] : std::vector<std::pair<QString, QVariantList>>{
                 {"SetBatchDir", {songs}}, {"SetBatchMode", {0}}, {"SoundList1Add", {song}},
                 {"SoundList2Add", {song}}, {"DeleteRecords", {}}, {"DoBatch", {}}}) {
            r = CallAndWait(*client, method, args);
            ASSERT_FALSE(IsError(r)) << method.toStdString() << ": " << r.errorMessage().toStdString();
        }
        EXPECT_TRUE(WaitFor(
            [this] { return column("SELECT COUNT(*) FROM similarity") == std::vector<int>{1}; },
            300000));
        client.reset();
        QDBusConnection::disconnectFromBus(name);
    }
    EXPECT_TRUE(EndsByItself(pid, 60000));
    ASSERT_EQ(RunProgram({QStringLiteral("-UnregServer")}, env_).code, 0);
}
