#include "store/dataform.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

using platform::db::DbError;

namespace {

class SettingsTest : public DbTest {};

TEST_F(SettingsTest, NewSettingsTableHasThirteenDefaultRowsAndLeavesTheOldOneAlone)
{
    TDataForm& g = gateway();
    g.WriteSettingValue(4, "bird_ID", "kept");
    g.CreateSettingsTable("lab2");
    EXPECT_EQ(g.settings.tableName(), "lab2");
    EXPECT_TRUE(g.settings.active());
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(num ORDER BY num) FROM lab2").toString(),
              "1,2,3,4,5,6,7,8,9,10,11,12,13");
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(bird_ID ORDER BY num) FROM lab2").toString(),
              "0,1,2,3,4,5,6,7,8,9,10,11,12");
    const struct {
        int row;
        const char* key;
        const char* value;
    } cases[] = {
        {1, "input_folder", "c:\\brx"},         {2, "input_folder", "c:\\brx\\in0"},
        {13, "input_folder", "c:\\brx\\in11"},  {1, "output_folder_sound", "c:\\brx\\out0"},
        {2, "output_folder_sound", "c:\\brx\\out0"}, {3, "output_folder_sound", "c:\\brx\\out1"},
        {7, "hatching_date", "2010-1-2"},       {7, "start_training", "2010-2-2"},
        {7, "stop_training", "2010-3-2"},       {9, "quota", "10"},
        {1, "FFT_window", "441"},               {2, "advance_window", "44"},
        {1, "frequency_range", "2"},            {1, "hp_big", "500"},
        {1, "hp_small", "50"},                  {5, "display_contrast", "4500"},
        {5, "syllable_table", "syll_R0"},       {5, "sonogram_folder", "c:\\brx"},
        {5, "number_of_syllables_reject", "255"}, {5, "slave_output", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.ReadSettingText(c.row, c.key), c.value) << c.row << " " << c.key;
    // The table that was current keeps its rows.
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM settings WHERE num=4").toString(), "kept");
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM settings").toInt(), 13);
}

TEST_F(SettingsTest, CreatingAnExistingSettingsTableFailsAndKeepsTheCurrentOne)
{
    TDataForm& g = gateway();
    g.ReadSettingText(1, "bird_ID"); // opens it
    EXPECT_THROW(g.CreateSettingsTable("settings"), DbError);
    EXPECT_EQ(g.settings.tableName(), "settings");
    EXPECT_TRUE(g.settings.active());
    EXPECT_THROW(g.CreateSettingsTable("bad name"), DbError);
    EXPECT_EQ(g.settings.tableName(), "settings");
    EXPECT_EQ(g.ReadSettingText(3, "bird_ID"), "2");
}

// Two programs started at once on a new database: each finds no settings table, and both start
// as they should, the table made once with its 13 rows.
TEST_F(SettingsTest, TwoProgramsStartedAtOnceOnANewDatabaseBothStart)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QString database = dbName_ + QStringLiteral("_%1").arg(round);
        admin().exec("CREATE DATABASE " + platform::db::quoteIdentifier(database));
        testdb::writeProperties(home_->path(), database);
        QString failures[2];
        {
            std::atomic<int> ready{0};
            auto start = [&ready](QString* failure) {
                ++ready;
                while (ready.load() < 2) {
                }
                try {
                    TDataForm program;
                } catch (const std::exception& e) {
                    *failure = QString::fromLocal8Bit(e.what());
                }
            };
            std::thread first(start, &failures[0]);
            std::thread second(start, &failures[1]);
            first.join();
            second.join();
        }
        EXPECT_EQ(failures[0], QString());
        EXPECT_EQ(failures[1], QString());
        EXPECT_EQ(admin()
                      .scalar("SELECT GROUP_CONCAT(num ORDER BY num) FROM "
                              + platform::db::quoteIdentifier(database) + ".settings")
                      .toString(),
                  "1,2,3,4,5,6,7,8,9,10,11,12,13");
        admin().exec("DROP DATABASE " + platform::db::quoteIdentifier(database));
    }
}

TEST_F(SettingsTest, ValuesGoInAndComeBackByRowAndKey)
{
    TDataForm& g = gateway();
    const struct {
        int row;
        const char* key;
        QString written;
        QString read;
    } cases[] = {
        {1, "deriv_thresh", "123", "123"},
        {3, "bird_ID", "R109", "R109"},
        {4, "hatching_date", "2011-5-7", "2011-5-7"},
        {5, "input_folder", "c:\\brx\\in 'quoted'", "c:\\brx\\in 'quoted'"},
        {6, "passive_odds", "0.25", "0.25"},
        {13, "syllable_table", "syll_x\"; DROP TABLE settings; --", "syll_x\"; DROP TABLE settings; --"},
    };
    for (const auto& c : cases) {
        g.WriteSettingValue(c.row, c.key, c.written);
        EXPECT_EQ(g.ReadSettingText(c.row, c.key), c.read) << c.key;
    }
    // A text longer than its column is refused with the limit, never stored cut.
    const QString before = g.ReadSettingText(2, "bird_ID");
    EXPECT_THROW(g.WriteSettingValue(2, "bird_ID", "abcdefghijklmno"), platform::db::DbError);
    EXPECT_EQ(g.ReadSettingText(2, "bird_ID"), before);
    EXPECT_EQ(g.ReadSettingInt(1, "deriv_thresh"), 123);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM settings").toInt(), 13);
    // Another statement's change is seen by the next read.
    g.RunCommand("UPDATE settings SET deriv_thresh=77 WHERE num=1");
    EXPECT_EQ(g.ReadSettingInt(1, "deriv_thresh"), 77);
}

// Folders are often longer than the 50 characters a settings table is made with: the folder
// columns widen to hold them whole, keeping every row and their defaults; past 255 a folder is
// refused with the limit, and other columns keep their widths.
TEST_F(SettingsTest, LongFoldersAreKeptWhole)
{
    TDataForm& g = gateway();
    const QString before =
        admin().scalar("SELECT GROUP_CONCAT(input_folder, output_folder_sound, sonogram_folder "
                       "ORDER BY num) FROM settings").toString();
    const QString deep = "/home/lab/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching";
    ASSERT_GT(deep.size(), 50);
    const QString umlaut = QString::fromUtf8("/mnt/aufnahmen/V\xC3\xB6gel/") + QString(234, 'k');
    ASSERT_EQ(umlaut.toUcs4().size(), 255);
    const struct {
        int row;
        const char* key;
        QString folder;
        bool kept;
    } cases[] = {
        {1, "input_folder", deep, true},
        {1, "sonogram_folder", deep + "/images", true},
        {3, "output_folder_sound", umlaut, true},
        {4, "input_folder", QString(50, 'f'), true},
        {5, "input_folder", umlaut + "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.folder.size()));
        const QString stored = g.ReadSettingText(c.row, c.key);
        if (c.kept) {
            ASSERT_NO_THROW(g.WriteSettingValue(c.row, c.key, c.folder));
            EXPECT_EQ(g.ReadSettingText(c.row, c.key), c.folder);
            continue;
        }
        try {
            g.WriteSettingValue(c.row, c.key, c.folder);
            ADD_FAILURE() << "stored";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains("more than the 255 ")) << e.message().toStdString();
        }
        EXPECT_EQ(g.ReadSettingText(c.row, c.key), stored);
    }
    // Every other row as it was; a new row takes the columns' defaults.
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(input_folder, output_folder_sound, "
                             "sonogram_folder ORDER BY num) FROM settings WHERE num > 5")
                  .toString(),
              before.split(',').mid(5).join(','));
    admin().exec("INSERT INTO settings (num) VALUES (14)");
    EXPECT_EQ(admin().scalar("SELECT CONCAT(input_folder, '|', output_folder_sound, '|', "
                             "sonogram_folder) FROM settings WHERE num=14").toString(),
              "c:\\brx|c:\\brx\\out1|c:\\brx");
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(CHARACTER_MAXIMUM_LENGTH ORDER BY "
                             "ORDINAL_POSITION) FROM information_schema.COLUMNS WHERE "
                             "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='settings' AND COLUMN_NAME "
                             "IN ('bird_ID', 'input_folder', 'syllable_table')")
                  .toString(),
              "10,255,50");
    EXPECT_THROW(g.WriteSettingValue(2, "bird_ID", "abcdefghijk"), DbError);
}

// A second program on the database opened its settings while the folder columns held 50
// characters; the first program widens one. The second then keeps a long folder of its own whole
// in the widened column, and widens the other column itself.
TEST_F(SettingsTest, AFolderColumnWidenedByAnotherProgramTakesItsLongFolders)
{
    TDataForm& first = gateway();
    TDataForm second;
    EXPECT_EQ(second.ReadSettingText(2, "input_folder"), "c:\\brx\\in0");
    const QString deep = "/home/lab/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching";
    first.WriteSettingValue(1, "input_folder", deep);
    ASSERT_EQ(first.ReadSettingText(1, "input_folder"), deep);

    const QString other = deep + "/second_program";
    ASSERT_NO_THROW(second.WriteSettingValue(2, "input_folder", other));
    ASSERT_NO_THROW(second.WriteSettingValue(2, "sonogram_folder", other + "/images"));
    EXPECT_EQ(admin().scalar("SELECT CONCAT(input_folder, '|', sonogram_folder) FROM settings "
                             "WHERE num=2").toString(),
              other + "|" + other + "/images");
    EXPECT_EQ(first.ReadSettingText(1, "input_folder"), deep);
    // A folder past the widened column is still refused with its limit.
    try {
        second.WriteSettingValue(3, "input_folder", QString(256, 'k'));
        ADD_FAILURE() << "stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("more than the 255 ")) << e.message().toStdString();
    }
}

// A settings table restored with a narrower default character set than its folder columns
// (latin1 against utf8mb4): widening a column for a long folder keeps the column's own character
// set, so neither the folder written nor one stored before turns into question marks.
TEST_F(SettingsTest, AWidenedFolderColumnKeepsItsCharacterSet)
{
    TDataForm& g = gateway();
    admin().exec("ALTER TABLE settings DEFAULT CHARACTER SET latin1");
    const QString stored = QString::fromUtf8("/home/研究/in0");
    g.WriteSettingValue(2, "input_folder", stored);
    const QString deep =
        QString::fromUtf8("/home/研究/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching");
    ASSERT_GT(deep.size(), 50);
    g.WriteSettingValue(1, "input_folder", deep);
    EXPECT_EQ(admin().scalar("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                             "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='settings' AND "
                             "COLUMN_NAME='input_folder'")
                  .toInt(),
              255);
    EXPECT_EQ(g.ReadSettingText(1, "input_folder"), deep);
    EXPECT_EQ(g.ReadSettingText(2, "input_folder"), stored);
}

// Another program's transaction has read the settings table and holds it until it ends. The
// widening of a folder column needs the table to itself for a moment: the long folder is not
// saved then, with the reason, without waiting for that program, and no other program's read of
// the table queues behind the widening meanwhile. Once the transaction has ended, the folder is
// saved whole.
TEST_F(SettingsTest, AFolderColumnAnotherProgramHoldsIsNotWidenedAndHoldsNoOne)
{
    TDataForm& g = gateway();
    const QString before = g.ReadSettingText(3, "input_folder");
    const QString deep = "/home/lab/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching";
    std::atomic<bool> held{false}, written{false};
    QStringList reads; // how each read of a third program ended
    QString otherFailure;
    std::thread other([&] {
        try {
            platform::db::Connection holder, reader;
            reader.open(testdb::user(), "", dbName_, testdb::server());
            testdb::holdTable(holder, dbName_, "settings");
            held = true;
            // Reads with a short lock wait of their own, so that none can hang the test: while
            // the program writes the folder, and once more after. One that had to wait its
            // whole lock time for the table ends the reading.
            bool last = false;
            do {
                last = written;
                try {
                    reader.scalar("SET STATEMENT lock_wait_timeout=3 FOR SELECT COUNT(*) FROM "
                                  "settings");
                    reads << "answered";
                } catch (const DbError& e) {
                    reads << e.message();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } while (!last);
            holder.exec("ROLLBACK");
        } catch (const std::exception& e) {
            otherFailure = QString::fromLocal8Bit(e.what());
            held = true;
        }
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QString refused;
    try {
        g.WriteSettingValue(3, "input_folder", deep);
    } catch (const SettingRefused& e) {
        refused = e.message();
    }
    written = true;
    other.join();
    ASSERT_EQ(otherFailure, QString());
    EXPECT_TRUE(refused.startsWith("The input_folder \"" + deep + "\" is not saved: another "
                                   "program is using the settings table settings"))
        << refused.toStdString();
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.filter("answered").size(), reads.size()) << reads.join("\n").toStdString();
    // Nothing was stored, cut or whole; the column is as it was.
    EXPECT_EQ(g.ReadSettingText(3, "input_folder"), before);
    EXPECT_EQ(g.ColumnChars("settings", "input_folder"), 50);

    // The other program's transaction has ended: the folder is saved whole.
    ASSERT_NO_THROW(g.WriteSettingValue(3, "input_folder", deep));
    EXPECT_EQ(g.ReadSettingText(3, "input_folder"), deep);
    EXPECT_EQ(admin().scalar("SELECT input_folder FROM settings WHERE num=3").toString(), deep);
}

// A folder column that cannot be widened names another program only when the server shows one
// holding the settings table. The program's account here lacks the PROCESS privilege, so it
// cannot see other accounts' connections in the process list (the server still shows it their
// locks): a program of another account that holds the table is named all the same. A
// transaction prepared by a program that has gone (XA PREPARE, then its connection closed) holds
// the table with no connection: the folder is not saved, and the reason names no program.
TEST_F(SettingsTest, AFolderColumnThatCannotBeWidenedNamesAnotherProgramOnlyWhenOneHoldsIt)
{
    const QString account = QStringLiteral("vt_np_%1").arg(QCoreApplication::applicationPid());
    const QString xid = dbName_;
    admin().exec("CREATE USER '" + account + "'@'localhost' IDENTIFIED BY 'np'");
    struct Cleanup {
        platform::db::Connection& admin;
        QString account, xid;
        ~Cleanup()
        {
            try {
                admin.exec("XA ROLLBACK '" + xid + "'");
            } catch (const DbError&) {
            }
            admin.exec("DROP USER '" + account + "'@'localhost'");
        }
    } cleanup{admin(), account, xid};
    admin().exec("GRANT ALL ON `" + dbName_ + "`.* TO '" + account + "'@'localhost'");
    testdb::writeProperties(home_->path(), dbName_, account, "np");
    TDataForm& g = gateway();
    ASSERT_EQ(g.MyConnection1.scalar("SELECT CURRENT_USER()").toString(), account + "@localhost");
    ASSERT_EQ(g.MyConnection1
                  .scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER <> '"
                          + account + "'")
                  .toInt(),
              0);
    const QString before = g.ReadSettingText(3, "input_folder");
    const QString deep = "/home/lab/zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching";
    const auto refusal = [&]() -> QString {
        try {
            g.WriteSettingValue(3, "input_folder", deep);
        } catch (const SettingRefused& e) {
            return e.message();
        }
        return QStringLiteral("stored");
    };

    platform::db::Connection holder;
    testdb::holdTable(holder, dbName_, "settings");
    {
        // A folder a Save stores again is told to be saved again; any other, set again.
        const TDataForm::SaveStoresAgain by_save(&g);
        EXPECT_EQ(refusal(), "The input_folder \"" + deep + "\" is not saved: another program is "
                             "using the settings table settings, so its column cannot be "
                             "widened now from 50 characters to hold the folder's 72. Save it "
                             "again when that program is done with the table.");
    }
    holder.close();

    {
        platform::db::Connection gone;
        gone.open(testdb::user(), QString(), dbName_, testdb::server());
        gone.exec("XA START '" + xid + "'");
        gone.exec("UPDATE settings SET quota=11 WHERE num=13");
        gone.exec("XA END '" + xid + "'");
        gone.exec("XA PREPARE '" + xid + "'");
    }
    EXPECT_EQ(refusal(), "The input_folder \"" + deep + "\" is not saved: the settings table "
                         "settings was busy on the server, so its column cannot be widened now "
                         "from 50 characters to hold the folder's 72. Set it again.");
    EXPECT_EQ(g.ReadSettingText(3, "input_folder"), before);
    EXPECT_EQ(g.ColumnChars("settings", "input_folder"), 50);

    admin().exec("XA ROLLBACK '" + xid + "'");
    ASSERT_EQ(refusal(), "stored");
    EXPECT_EQ(admin().scalar("SELECT input_folder FROM settings WHERE num=3").toString(), deep);
}

TEST_F(SettingsTest, RowsTheTableDoesNotHaveAreRefused)
{
    TDataForm& g = gateway();
    const QString before =
        admin().scalar("SELECT GROUP_CONCAT(deriv_thresh ORDER BY num) FROM settings").toString();
    for (int row : {0, -1, 14, 200}) {
        EXPECT_THROW(g.WriteSettingValue(row, "deriv_thresh", "9"), DbError) << row;
        EXPECT_THROW(g.ReadSettingText(row, "deriv_thresh"), DbError) << row;
        EXPECT_THROW(g.AgeInDays(row), DbError) << row;
    }
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(deriv_thresh ORDER BY num) FROM settings").toString(),
              before);
    // A row added by another statement is found.
    admin().exec("INSERT INTO settings (bird_ID) VALUES ('extra')");
    EXPECT_EQ(g.ReadSettingText(14, "bird_ID"), "extra");
}

TEST_F(SettingsTest, AgeInDaysCountsCalendarDays)
{
    TDataForm& g = gateway();
    const QDate today = QDate::currentDate();
    const struct {
        QDate hatched;
        int age;
    } cases[] = {{today, 0}, {today.addDays(-1), 1}, {today.addDays(-400), 400},
                 {today.addDays(3), -3}};
    for (const auto& c : cases) {
        g.WriteSettingValue(3, "hatching_date", c.hatched.toString("yyyy-MM-dd"));
        EXPECT_EQ(g.AgeInDays(3), c.age) << c.hatched.toString().toStdString();
    }
    admin().exec("UPDATE settings SET hatching_date='0000-00-00' WHERE num=3");
    EXPECT_THROW(g.AgeInDays(3), DbError);
}

TEST_F(SettingsTest, NewAndOpenSettingsHandlers)
{
    TDataForm& g = gateway();
    // Empty answer and Cancel create nothing; an unusable name is refused with a message.
    ui::DialogScript::answerText("");
    g.new_settingsClick();
    ui::DialogScript::answerText("x", false);
    g.new_settingsClick();
    ui::DialogScript::answerText("2nd");
    g.new_settingsClick();
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains("Error: table name must start with a letter."));
    ui::DialogScript::answerText("a;b");
    g.new_settingsClick();
    EXPECT_EQ(tables().filter("settings").size(), 1);
    EXPECT_EQ(g.settings_table_name, "");

    ui::DialogScript::answerText("lab2");
    g.new_settingsClick();
    EXPECT_EQ(g.settings_table_name, "lab2");
    EXPECT_EQ(g.table_name, "lab2");
    EXPECT_EQ(g.settings.tableName(), "lab2");

    // Choosing a table that cannot be opened leaves the current one in place.
    g.tableChooser = [](int type) {
        EXPECT_EQ(type, 5);
        return QStringLiteral("setgone");
    };
    EXPECT_THROW(g.open_settingsClick(), DbError);
    EXPECT_EQ(g.settings.tableName(), "lab2");
    EXPECT_TRUE(g.settings.active());
    EXPECT_EQ(g.settings_table_name, "lab2");

    g.tableChooser = [](int) { return QString(); };
    g.open_settingsClick();
    EXPECT_EQ(g.settings.tableName(), "lab2");
    g.tableChooser = [](int) { return QStringLiteral("settings"); };
    g.open_settingsClick();
    EXPECT_EQ(g.settings.tableName(), "settings");
    EXPECT_EQ(g.settings_table_name, "settings");
    EXPECT_EQ(g.ReadSettingText(1, "bird_ID"), "0");
}

}  // namespace
