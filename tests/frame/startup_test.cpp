#include "frame/dataform.h"
#include "frame/ui/logindialog.h"
#include "frame/ui/startform.h"
#include "frame/ui/startup.h"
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

class StartupTest : public DbTest {};

TEST_F(StartupTest, EmptyDatabaseGetsTheDefaultTablesInOrder)
{
    TDataForm& g = gateway();
    (void)g;
    EXPECT_EQ(tables(), (QStringList{"action", "animal_actions_log", "animals", "file_table",
                                     "recs0", "settings", "similarity", "similarity_sections",
                                     "state_duration"}));
    // The order of creation shows in the server's table ids.
    platform::db::Query q(admin());
    q.open("SELECT NAME FROM information_schema.INNODB_SYS_TABLES WHERE NAME LIKE "
           + platform::db::quoteText(dbName_ + "/%") + " ORDER BY TABLE_ID");
    QStringList order;
    for (q.first(); !q.eof(); q.next())
        order << q.field(0).asString().section('/', 1);
    EXPECT_EQ(order, (QStringList{"settings", "recs0", "similarity", "similarity_sections",
                                  "file_table", "animals", "animal_actions_log", "action",
                                  "state_duration"}));
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM settings").toInt(), 13);
    EXPECT_EQ(g.current_table, &g.Records);
    EXPECT_EQ(g.file_table_name, "file_table");
    EXPECT_TRUE(g.birds.active());
}

TEST_F(StartupTest, SecondStartChangesNothing)
{
    gateway();
    gateway_.reset();
    admin().exec("UPDATE settings SET bird_ID='kept' WHERE num=3");
    admin().exec("INSERT INTO recs0 (bird_ID) VALUES ('r1')");
    platform::db::Query q(admin());
    auto checksums = [&] {
        q.open("CHECKSUM TABLE settings, recs0, similarity, file_table, animals");
        QStringList s;
        for (q.first(); !q.eof(); q.next())
            s << q.field(1).asString();
        return s;
    };
    const QStringList before = checksums();
    gateway();
    EXPECT_EQ(checksums(), before);
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM settings WHERE num=3").toString(), "kept");
}

TEST_F(StartupTest, DefaultSettingsRows)
{
    TDataForm& g = gateway();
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
    EXPECT_THROW(g.WriteSettingValue(3, "no_such_key", "1"), platform::db::DbError);
    EXPECT_THROW(g.WriteSettingValue(3, "deriv_thresh", "abc"), platform::db::DbError);
    EXPECT_EQ(g.ReadSettingInt(3, "deriv_thresh"), 77);
}

TEST_F(StartupTest, FirstRunAsksForTheLoginAndWritesTheFile)
{
    QFile::remove(home_->path() + "/db.properties");
    TDataForm::loginPrompt = AskLogin;
    ui::DialogScript::answerModal([this](QObject* o) {
        auto* d = qobject_cast<TLoginDialog*>(o);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(d->user->text(), "root");
        d->database->setText(dbName_);
        d->socket->setText(testdb::server().socket);
        d->server->setText(testdb::server().host);
        d->port->setValue(testdb::server().port);
        d->accept();
        return d->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
    });
    gateway();
    EXPECT_EQ(ui::DialogScript::pending(), 0);
    const QString path = home_->path() + "/db.properties";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()),
              "schema = " + dbName_ + "\r\nusername = root\r\npassword = \r\n");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_EQ(tables().size(), 9);

    // The next start connects without a dialog.
    gateway_.reset();
    ui::DialogScript::clear();
    gateway();
    EXPECT_TRUE(ui::DialogScript::shown().isEmpty());
    TDataForm::loginPrompt = nullptr;
}

TEST_F(StartupTest, LoginRefusesValuesThatCannotBeReadBack)
{
    LoginValues v;
    TLoginDialog d(v);
    for (const char* bad : {"pa)ss", " lead", "trail ", "\"q", "50%", "x"}) {
        if (QString(bad) == "x")
            d.password->setText(QString(80, 'x'));
        else
            d.password->setText(bad);
        ui::DialogScript::clear();
        EXPECT_FALSE(d.CheckValues()) << bad;
        EXPECT_EQ(ui::DialogScript::shown().size(), 1);
    }
    d.password->setText("fine pass");
    EXPECT_TRUE(d.CheckValues());
    ui::DialogScript::clear();
}

TEST_F(StartupTest, CancelledFirstLoginEndsStartUp)
{
    QFile::remove(home_->path() + "/db.properties");
    TDataForm::loginPrompt = AskLogin;
    ui::DialogScript::answerModal([](QObject*) { return int(ui::mrCancel); });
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
    qputenv("BRX_HOME", (home_->path() + "/afile/brx").toLocal8Bit());
    TDataForm::loginPrompt = [this](LoginValues& v) {
        v.database = dbName_;
        v.server = testdb::server();
        return true;
    };
    gateway();
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shown()[0].text.contains("db.properties"));
    EXPECT_EQ(tables().size(), 9);
    TDataForm::loginPrompt = nullptr;
}

TEST_F(StartupTest, ConnectionFileWithoutAKeyEndsWithCode4)
{
    testdb::writeProperties(home_->path(), dbName_);
    QFile f(home_->path() + "/db.properties");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("schema = x\r\nusername = root\r\n");
    f.close();
    EXPECT_EXIT(TDataForm g, ::testing::ExitedWithCode(4), "");
}

TEST_F(StartupTest, RefusedStatementShowsTheServerTextAndTheProgramGoesOn)
{
    gateway();
    ui::DialogScript::clear();
    // A statement refused inside an event handler reaches the application's box.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        gateway().RunCommand("DROP TABLE no_such_table");
    });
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
