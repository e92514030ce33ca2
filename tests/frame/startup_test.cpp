/*
 * Tests program start-up against a scratch test database: which tables a first start creates and
 * in what order, the default settings rows and how they are read and written, and how the
 * connection file db.properties is asked for, written, checked and refused. They also cover the
 * messages shown when a login or a statement is refused, and how command-line switches are parsed.
 * The DbTest fixture supplies gateway(), admin(), tables(), home_ and dbName_, and
 * ui::DialogScript answers and records dialogs. Tests that set TDataForm::loginPrompt put it back
 * to nullptr at the end, so the hook does not carry over into the next test.
 */
#include "store/dataform.h"
#include "frame/ui/logindialog.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "support/testdb.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Adds nothing to DbTest; it gives these start-up tests their own suite name.
class StartupTest : public DbTest {};

TEST_F(StartupTest, EmptyDatabaseGetsTheDefaultTablesInOrder)
{
    TDataForm& g = gateway();
    (void)g;
    // This list is sorted by name, so it only shows which tables exist; the order in which they
    // were created is checked separately below.
    EXPECT_EQ(tables(), (QStringList{"action", "animal_actions_log", "animals", "file_table",
                                     "recs0", "settings", "similarity", "similarity_sections",
                                     "state_duration"}));
    // The order of creation shows in the server's table ids.
    platform::db::Query q(admin());
    // Server table ids grow as tables are created, so sorting by TABLE_ID gives creation order;
    // the LIKE pattern keeps only names of the form "<dbName_>/<table>".
    q.open("SELECT NAME FROM information_schema.INNODB_SYS_TABLES WHERE NAME LIKE "
           + platform::db::quoteText(dbName_ + "/%") + " ORDER BY TABLE_ID");
    QStringList order;
    for (q.first(); !q.eof(); q.next())
        order << q.field(0).asString().section('/', 1);
    EXPECT_EQ(order, (QStringList{"settings", "recs0", "similarity", "similarity_sections",
                                  "file_table", "animals", "animal_actions_log", "action",
                                  "state_duration"}));
    // One settings row per num from 1 to 13, as the row reads in DefaultSettingsRows also show.
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM settings").toInt(), 13);
    EXPECT_EQ(g.current_table, &g.Records);
    EXPECT_EQ(g.file_table_name, "file_table");
    EXPECT_TRUE(g.birds.active());
}

TEST_F(StartupTest, SecondStartChangesNothing)
{
    gateway();
    gateway_.reset();
    // These changes are made between the two starts, so a second start that refilled defaults or
    // recreated tables would change a checksum or the "kept" value.
    admin().exec("UPDATE settings SET bird_ID='kept' WHERE num=3");
    admin().exec("INSERT INTO recs0 (bird_ID) VALUES ('r1')");
    platform::db::Query q(admin());
    auto checksums = [&] {
        // CHECKSUM TABLE returns one row per table, with the table name in column 0 and the
        // checksum in column 1.
        q.open("CHECKSUM TABLE settings, recs0, similarity, file_table, animals");
        QStringList s;
        for (q.first(); !q.eof(); q.next())
            s << q.field(1).asString();
        return s;
    };
    const QStringList before = checksums();
    // gateway_ was reset above, so this call is a second start on the same database.
    gateway();
    EXPECT_EQ(checksums(), before);
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM settings WHERE num=3").toString(), "kept");
}

TEST_F(StartupTest, DefaultSettingsRows)
{
    TDataForm& g = gateway();
    // Rows 1 and 13 give bird_ID "0" and "12", and input_folder goes from "c:\brx" on row 1 to
    // "c:\brx\in0" on row 2 and "c:\brx\in11" on row 13.
    EXPECT_EQ(g.ReadSettingText(1, "bird_ID"), "0");
    EXPECT_EQ(g.ReadSettingText(13, "bird_ID"), "12");
    EXPECT_EQ(g.ReadSettingText(1, "input_folder"), "c:\\brx");
    EXPECT_EQ(g.ReadSettingText(2, "input_folder"), "c:\\brx\\in0");
    EXPECT_EQ(g.ReadSettingText(13, "input_folder"), "c:\\brx\\in11");
    EXPECT_EQ(g.ReadSettingText(1, "output_folder_sound"), "c:\\brx\\out0");
    EXPECT_EQ(g.ReadSettingText(3, "output_folder_sound"), "c:\\brx\\out1");
    EXPECT_EQ(g.ReadSettingText(4, "hatching_date"), "2010-1-2");
    EXPECT_EQ(g.ReadSettingInt(2, "FFT_window"), 441);
    EXPECT_EQ(g.ReadSettingInt(1, "display_contrast"), 4500);
    EXPECT_EQ(g.ReadSettingInt(5, "quota"), 10);
    // Written values are on the server at once, and a change made elsewhere is read back.
    g.WriteSettingValue(3, "deriv_thresh", "123");
    EXPECT_EQ(admin().scalar("SELECT deriv_thresh FROM settings WHERE num=3").toInt(), 123);
    admin().exec("UPDATE settings SET deriv_thresh=77 WHERE num=3");
    EXPECT_EQ(g.ReadSettingInt(3, "deriv_thresh"), 77);
    // An unknown column and a non-numeric value for a numeric column must both raise DbError; the
    // next check shows that the failed write left 77 in place.
    EXPECT_THROW(g.WriteSettingValue(3, "no_such_key", "1"), platform::db::DbError);
    EXPECT_THROW(g.WriteSettingValue(3, "deriv_thresh", "abc"), platform::db::DbError);
    EXPECT_EQ(g.ReadSettingInt(3, "deriv_thresh"), 77);
}

TEST_F(StartupTest, FirstRunAsksForTheLoginAndWritesTheFile)
{
    QFile::remove(home_->path() + "/db.properties");
    // AskLogin sends the first start through the real login dialog, and answerModal below fills it
    // in and answers it.
    TDataForm::loginPrompt = AskLogin;
    ui::DialogScript::answerModal([this](QObject* o) {
        auto* d = qobject_cast<TLoginDialog*>(o);
        EXPECT_NE(d, nullptr);
        // The dialog must already hold the operating-system user name before anything is typed.
        EXPECT_EQ(d->user->text(), platform::db::osUserName());
        d->database->setText(dbName_);
        d->socket->setText(testdb::server().socket);
        d->server->setText(testdb::server().host);
        d->port->setValue(testdb::server().port);
        d->accept();
        // The reply is mrOk only when accept() really closed the dialog as Accepted, so the
        // dialog's own value check is part of this path.
        return d->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
    });
    gateway();
    // Zero pending answers means the scripted answer was used exactly once.
    EXPECT_EQ(ui::DialogScript::pending(), 0);
    const QString path = home_->path() + "/db.properties";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()),
              "schema = " + dbName_ + "\r\nusername = " + testdb::user() + "\r\npassword = \r\n");
    // Neither group nor others may read the file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_EQ(tables().size(), 9);

    // The next start connects without a dialog.
    gateway_.reset();
    ui::DialogScript::clear();
    // This start must read db.properties and connect without showing any dialog.
    gateway();
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
    TDataForm::loginPrompt = nullptr;
}

TEST_F(StartupTest, LoginRefusesValuesThatCannotBeReadBack)
{
    LoginValues v;
    TLoginDialog d(v);
    // "x" stands for an 80-character password; each of the other entries is refused because of its
    // parenthesis, leading or trailing space, double quote or percent sign.
    for (const char* bad : {"pa)ss", " lead", "trail ", "\"q", "50%", "x"}) {
        if (QString(bad) == "x")
            d.password->setText(QString(80, 'x'));
        else
            d.password->setText(bad);
        ui::DialogScript::clear();
        EXPECT_FALSE(d.CheckValues()) << bad;
        // Each refusal must show exactly one message, so the box is cleared before every try.
        EXPECT_EQ(ui::DialogScript::shown().size(), 1);
    }
    d.password->setText("fine pass");
    EXPECT_TRUE(d.CheckValues());
    ui::DialogScript::clear();
}

// The statement timeouts that the environment (or server.ini) sets hold from the first start
// on: the login dialog shows no field for them. Before, the connection of the run that asked
// for the login took the default 300 seconds whatever VIRELLE_DB_TIMEOUT said.
TEST_F(StartupTest, TheFirstLoginKeepsTheStatementTimeoutsSet)
{
    // Records whether each variable was set and its value, so the loop at the end can restore or
    // unset it.
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    } saved[] = {{"VIRELLE_DB_TIMEOUT", false, {}}, {"VIRELLE_DB_CONDITION_TIMEOUT", false, {}}};
    for (Saved& s : saved) {
        s.set = qEnvironmentVariableIsSet(s.name);
        s.value = qgetenv(s.name);
    }
    qputenv("VIRELLE_DB_TIMEOUT", "7");
    qputenv("VIRELLE_DB_CONDITION_TIMEOUT", "5");
    QFile::remove(home_->path() + "/db.properties");
    TDataForm::loginPrompt = AskLogin;
    ui::DialogScript::answerModal([this](QObject* o) {
        auto* d = qobject_cast<TLoginDialog*>(o);
        EXPECT_NE(d, nullptr);
        if (!d)
            return int(ui::mrCancel);
        d->database->setText(dbName_);
        d->socket->setText(testdb::server().socket);
        d->server->setText(testdb::server().host);
        d->port->setValue(testdb::server().port);
        d->accept();
        return d->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
    });
    // The first pass goes through the login dialog and the second reads the file just written;
    // both passes must give timeouts of 7 and 5 seconds.
    for (const char* start : {"the first start", "the next start"}) {
        SCOPED_TRACE(start);
        const platform::db::ServerParams server = gateway().MyConnection1.server();
        EXPECT_EQ(server.timeout, 7);
        EXPECT_EQ(server.conditionTimeout, 5);
        gateway_.reset();
    }
    EXPECT_EQ(ui::DialogScript::pending(), 0);
    TDataForm::loginPrompt = nullptr;
    for (const Saved& s : saved) {
        if (s.set)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}

TEST_F(StartupTest, CancelledFirstLoginEndsStartUp)
{
    QFile::remove(home_->path() + "/db.properties");
    TDataForm::loginPrompt = AskLogin;
    ui::DialogScript::answerModal([](QObject*) { return int(ui::mrCancel); });
    // Cancelling the first login must end the start with DbError and must not write a connection
    // file.
    EXPECT_THROW(TDataForm g, platform::db::DbError);
    EXPECT_FALSE(QFile::exists(home_->path() + "/db.properties"));
    TDataForm::loginPrompt = nullptr;
}

TEST_F(StartupTest, UnwritableConnectionFileIsReportedAndTheRunGoesOn)
{
    // A data root under a plain file: db.properties cannot be created there.
    QFile blocker(home_->path() + "/afile");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // BRX_HOME points below the plain file "afile", so no directory and no db.properties can be
    // created under it.
    qputenv("BRX_HOME", (home_->path() + "/afile/brx").toLocal8Bit());
    TDataForm::loginPrompt = [this](LoginValues& v) {
        v.database = dbName_;
        v.server = testdb::server();
        return true;
    };
    gateway();
    // Exactly one message naming db.properties is shown, and start-up still creates all 9 tables.
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.contains("db.properties"));
    EXPECT_EQ(tables().size(), 9);
    TDataForm::loginPrompt = nullptr;
}

TEST_F(StartupTest, ConnectionFileWithoutAKeyEndsWithCode4)
{
    // A complete file is written first and then overwritten, so that only the missing password key
    // is being tested.
    testdb::writeProperties(home_->path(), dbName_);
    const QString path = home_->path() + "/db.properties";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("schema = x\r\nusername = root\r\n");
    f.close();
    // EXPECT_EXIT runs the start in a child process, which must exit with code 4 and print a
    // message matching this text.
    EXPECT_EXIT(TDataForm g, ::testing::ExitedWithCode(4),
                "the key 'password' is missing in the file '" + path.toStdString() + "'");
}

TEST_F(StartupTest, ConnectionFileIsPrivateAndNeverALink)
{
    const QString path = home_->path() + "/db.properties";
    const QString elsewhere = home_->path() + "/elsewhere.properties";
    // 0x7077 keeps the owner, group and other bits of QFileDevice permissions and drops the 0x0700
    // bits that Qt adds for the current user, so the result can be compared with ownerOnly.
    auto mode = [&] { return QFileInfo(path).permissions() & 0x7077; };
    const QFileDevice::Permissions ownerOnly(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    enum class Place { Nothing, DanglingLink, LinkToAFile, OpenFile };
    const struct {
        const char* name;
        Place place;
        bool starts;         // else refused with a message naming the link
        const char* warning; // on the error stream
    } cases[] = {
        {"first run writes it owner-only", Place::Nothing, true, ""},
        {"a dangling link is refused, not followed", Place::DanglingLink, false, ""},
        {"a link to a good file is refused", Place::LinkToAFile, false, ""},
        {"a file others can read is made private", Place::OpenFile, true, "could be read by other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QFile::remove(elsewhere);
        switch (c.place) {
        case Place::Nothing:
            break;
        case Place::DanglingLink:
            ASSERT_TRUE(QFile::link(elsewhere, path));
            break;
        case Place::LinkToAFile:
            testdb::writeProperties(home_->path(), dbName_);
            ASSERT_TRUE(QFile::rename(path, elsewhere));
            ASSERT_TRUE(QFile::link(elsewhere, path));
            break;
        case Place::OpenFile:
            testdb::writeProperties(home_->path(), dbName_);
            ASSERT_TRUE(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup
                                                        | QFileDevice::ReadOther));
            break;
        }
        // Records whether the link target existed, so the check after a refusal can show that the
        // start neither created nor removed it.
        const bool hadTarget = QFile::exists(elsewhere);
        bool asked = false;
        TDataForm::loginPrompt = [&](LoginValues& v) {
            asked = true;
            v.database = dbName_;
            v.server = testdb::server();
            return true;
        };
        testing::internal::CaptureStderr();
        try {
            TDataForm g;
            EXPECT_TRUE(c.starts);
            EXPECT_EQ(mode(), ownerOnly);
        } catch (const platform::db::DbError& e) {
            EXPECT_FALSE(c.starts) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(path + " is a symbolic link"))
                << e.message().toStdString();
            // A refused link must be found before any login is asked for, and the link itself must
            // be left in place.
            EXPECT_FALSE(asked);
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            EXPECT_EQ(QFile::exists(elsewhere), hadTarget);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the group/other-readable case may warn; every other case must print no "Warning" at
        // all.
        if (*c.warning)
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
        // Nothing is left beside the file.
        const QStringList beside =
            QDir(home_->path()).entryList({"db.properties.*"}, QDir::Files | QDir::Hidden);
        // The start may leave no db.properties.* file beside the real one, hidden or not.
        EXPECT_TRUE(beside.isEmpty()) << beside.join(' ').toStdString();
    }
    TDataForm::loginPrompt = nullptr;
}

TEST_F(StartupTest, RefusedLoginSaysWhatToDo)
{
    const QString path = home_->path() + "/db.properties";
    // The process id makes the account name unique to this run of the test.
    const QString account = QStringLiteral("vt_pw_%1").arg(QCoreApplication::applicationPid());
    admin().exec("CREATE USER " + platform::db::quoteText(account)
                 + "@'localhost' IDENTIFIED BY 'right'");
    const QByteArray socket = qgetenv("VIRELLE_DB_SOCKET");
    const struct {
        const char* name;
        QString user, password, schema;
        QByteArray socket;
        const char* server; // a piece of the server's or the client's own text
    } cases[] = {
        {"wrong password", account, "wrong", dbName_, socket, "Access denied"},
        {"unknown database", testdb::user(), "", dbName_ + "_none", socket, "Unknown database"},
        {"stopped server", testdb::user(), "", dbName_, (home_->path() + "/none.sock").toLocal8Bit(),
         "Can't connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::writeProperties(home_->path(), c.schema, c.user, c.password);
        // The socket is only overridden when the run already connects through VIRELLE_DB_SOCKET;
        // it is set back after each case.
        if (!socket.isEmpty())
            qputenv("VIRELLE_DB_SOCKET", c.socket);
        try {
            TDataForm g;
            ADD_FAILURE() << "connected";
        } catch (const platform::db::DbError& e) {
            const QString text = e.message();
            // The message must carry the server's or client's own text, the path the settings came
            // from, and the command that starts a private server.
            EXPECT_TRUE(text.contains(c.server)) << text.toStdString();
            EXPECT_TRUE(text.contains("read from " + path)) << text.toStdString();
            EXPECT_TRUE(text.contains(TDataForm::PrivateServerCommand())) << text.toStdString();
            EXPECT_TRUE(TDataForm::PrivateServerCommand().contains("scripts/db.sh start "
                                                                    + home_->path()));
        }
        if (!socket.isEmpty())
            qputenv("VIRELLE_DB_SOCKET", socket);
    }
    admin().exec("DROP USER " + platform::db::quoteText(account) + "@'localhost'");
}

TEST_F(StartupTest, RefusedStatementShowsTheServerTextAndTheProgramGoesOn)
{
    gateway();
    ui::DialogScript::clear();
    // A statement refused inside an event handler reaches the application's box.
    bool ran = false;
    // The zero-delay timer runs the statement inside an event handler, so its error goes to the
    // application's handler instead of reaching this test.
    QTimer::singleShot(0, [&] {
        ran = true;
        gateway().RunCommand("DROP TABLE no_such_table");
    });
    // Events are processed at most 10 times, so the test cannot hang if the timer never fires.
    for (int i = 0; i < 10 && !ran; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(ran);
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.contains("no_such_table"))
        << ui::DialogScript::shown()[0].text.toStdString();
    // The gateway still works.
    EXPECT_TRUE(gateway().HasTable("settings"));
}

TEST(CommandLine, SwitchesInAnyCaseWithSlashOrMinus)
{
    auto parse = [](std::initializer_list<const char*> args) {
        // argv[0] is the program name, so the switches start at index 1.
        std::vector<char*> argv{const_cast<char*>("virelle")};
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_EQ(parse({"/regserver"}).registration, ServerSwitch::RegServer);
    EXPECT_EQ(parse({"-RegServer"}).registration, ServerSwitch::RegServer);
    EXPECT_EQ(parse({"-unregserver"}).registration, ServerSwitch::UnregServer);
    EXPECT_EQ(parse({"-unregserver", "/REGSERVER"}).registration, ServerSwitch::RegServer);
    EXPECT_EQ(parse({"regserver"}).registration, ServerSwitch::None);
    EXPECT_TRUE(parse({"/Automation"}).automation);
    EXPECT_FALSE(parse({"automation"}).automation);
}

}  // namespace
