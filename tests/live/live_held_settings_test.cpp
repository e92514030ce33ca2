// Saving the settings of the live windows while another program holds a row of the settings
// table (a transaction that locked it) or the whole table (LOCK TABLES ... READ): the save does not
// wait for that program; one box names every setting that was not saved, with the reason, and
// says that the others are saved. Letters a settings column's character set cannot hold are
// refused the same way, never stored as "?". A new animal typed in the Animals dialog of "Change
// Bird" is kept when its settings row refuses it.
#include "frame/ui/animalsform.h"
#include "live_fixture.h"
#include "sal_fixture.h"
#include "support/left_click.h"
#include "support/other_program_lock.h"
#include "support/own_server.h"

#include <QSlider>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Another program's connection on the test's database.
void OpenOther(platform::db::Connection& other, const QString& database)
{
    other.open(testdb::user(), QString(), database, testdb::server());
}

// Another program locks settings row `num` in a transaction it keeps open.
void HoldRow(platform::db::Connection& other, const QString& database, int num)
{
    OpenOther(other, database);
    other.exec("START TRANSACTION");
    QSqlQuery rows =
        other.run(QStringLiteral("SELECT * FROM settings WHERE num=%1 FOR UPDATE").arg(num));
    while (rows.next()) {
    }
}

// A real click in the middle of a button, as the user's press and release deliver it: the
// saving runs in the action frame of that press.
void Press(QPushButton* button)
{
    LeftClickAt(button, QRectF(button->rect()).center());
}

// The entry of the box for one setting of `row` that another program keeps out.
QString HeldEntry(const QString& channel, int row, const QString& key, const QString& value,
                  const QString& why)
{
    return QStringLiteral("%1 (settings row %2), %3: The %3 \"%4\" of row %2 of the settings "
                          "table settings is not saved: %5")
        .arg(channel)
        .arg(row)
        .arg(key, value, why);
}

const QString kRowHeld =
    QStringLiteral("another program holds that row. Save it again when that program is done "
                   "with it.");
const QString kTableHeld =
    QStringLiteral("another program holds the table. Save it again when that program is done "
                   "with it.");

// The one box a press of `save` showed while another program held the whole settings table: it
// names every setting, `first` first, and says that none was saved. Answers its text.
QString PressWhileTheTableIsHeld(QPushButton* save, const QString& first)
{
    ui::DialogScript::clear();
    Press(save);
    const QStringList shown = ui::DialogScript::shownTexts();
    EXPECT_EQ(shown.size(), 1);
    const QString box = shown.value(0);
    EXPECT_TRUE(box.startsWith("These settings were not saved:\n\n" + first)) << box.toStdString();
    EXPECT_TRUE(box.endsWith("\n\nNo setting was saved.")) << box.toStdString();
    return box;
}

}  // namespace

// Channel 2's row is locked by another program: "Save settings" names its four settings as not
// saved, because another program holds that row, and saves every other channel's. Under LOCK
// TABLES ... READ every setting is named, and the box says that none was saved. The box comes
// at once: the first setting waits a second for the lock, the others of the same press do not
// wait (before, each waited the server's 50 s, and the whole statement timeout for a table).
TEST_F(LiveWindowTest, SaveSettingsNamesTheSettingsOfARowOrTableAnotherProgramHolds)
{
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        w->ID[ch]->setText(QStringLiteral("zf_%1").arg(ch + 1));
    w->save[4]->setCurrentIndex(live::kAll);
    const QString held_animal = RowText(4, "bird_ID");
    QPushButton* save = w->findChild<QPushButton*>("Save_config");

    platform::db::Connection other;
    HoldRow(other, dbName_, 4);
    ui::DialogScript::clear();
    Press(save);
    QStringList entries;
    for (const auto& [key, value] :
         {std::pair{QStringLiteral("input_folder"), w->chan_in[1]->folder()},
          std::pair{QStringLiteral("output_folder_sound"), w->chan_out[1]->folder()},
          std::pair{QStringLiteral("bird_ID"), QStringLiteral("zf_2")},
          std::pair{QStringLiteral("save"), QString::number(w->save[1]->currentIndex())}})
        entries << HeldEntry("Channel 2", 4, key, value, kRowHeld);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"These settings were not saved:\n\n" + entries.join("\n\n")
                           + "\n\nThe other settings are saved."}));
    // The other channels' rows hold what was saved; the held row is as it was.
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        if (ch != 1) {
            EXPECT_EQ(admin().scalar(QStringLiteral("SELECT bird_ID FROM settings WHERE num=%1")
                                         .arg(ch + 3))
                          .toString(),
                      QStringLiteral("zf_%1").arg(ch + 1));
        }
    }
    EXPECT_EQ(admin().scalar("SELECT save FROM settings WHERE num=7").toInt(), live::kAll);
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM settings WHERE num=4").toString(), held_animal);
    other.exec("ROLLBACK");

    // The whole table under another program's read lock: nothing can be saved.
    w->ID[0]->setText("zf_new");
    other.exec("LOCK TABLES settings READ");
    const QString box = PressWhileTheTableIsHeld(
        save, HeldEntry("Channel 1", 3, "input_folder", w->chan_in[0]->folder(), kTableHeld));
    EXPECT_TRUE(box.contains(HeldEntry("Channel 8", 10, "save",
                                       QString::number(w->save[7]->currentIndex()), kTableHeld)))
        << box.toStdString();
    EXPECT_EQ(box.count(kTableHeld), 4 * Tsound_live::N);
    other.exec("UNLOCK TABLES");
    EXPECT_EQ(RowText(3, "bird_ID"), "zf_1");

    // The program is done: everything is saved.
    ui::DialogScript::clear();
    Press(save);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Setting is now saved."}));
    EXPECT_EQ(RowText(3, "bird_ID"), "zf_new");
    EXPECT_EQ(RowText(4, "bird_ID"), "zf_2");
}

// The window with slave channels' "Save" by the same rule: slave 2's row is locked by another
// program; its folders and slave choices are named as not saved, everything else is saved.
TEST_F(SalTest, SaveNamesTheSettingsOfARowOrTableAnotherProgramHolds)
{
    w->slave_active[0]->setChecked(true);
    w->slave_active[1]->setChecked(true);
    platform::db::Connection other;
    HoldRow(other, dbName_, 4);
    ui::DialogScript::clear();
    Press(w->save_config);
    QStringList entries;
    for (const auto& [key, value] :
         {std::pair{QStringLiteral("input_folder"), w->chan_in[2]->folder()},
          std::pair{QStringLiteral("output_folder_sound"), w->chan_out[2]->folder()},
          std::pair{QStringLiteral("active_or_slave"), QStringLiteral("1")},
          std::pair{QStringLiteral("slave_output"),
                    QString::number(w->slave_state[1]->itemIndex())}})
        entries << HeldEntry("Slave 2", 4, key, value, kRowHeld);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"These settings were not saved:\n\n" + entries.join("\n\n")
                           + "\n\nThe other settings are saved."}));
    EXPECT_EQ(admin().scalar("SELECT active_or_slave FROM settings WHERE num=3").toInt(), 1);
    EXPECT_EQ(admin().scalar("SELECT active_or_slave FROM settings WHERE num=4").toInt(), 0);
    other.exec("ROLLBACK");

    other.exec("LOCK TABLES settings READ");
    PressWhileTheTableIsHeld(w->save_config, HeldEntry("The master channel", 2, "input_folder",
                                                       w->chan_in[0]->folder(), kTableHeld));
    other.exec("UNLOCK TABLES");

    ui::DialogScript::clear();
    Press(w->save_config);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Configuration saved."}));
    EXPECT_EQ(admin().scalar("SELECT active_or_slave FROM settings WHERE num=4").toInt(), 1);
}

// A settings table restored from an older backup whose columns are latin1: a folder with
// Cyrillic letters pasted into a channel's input and output boxes is refused, naming latin1 and
// the letters, both while it is typed (the state line) and by "Save settings"; nothing stored
// changes, no column is widened for it, and nothing is stored as "?".
TEST_F(LiveWindowTest, LettersASettingsColumnCannotHoldAreRefusedNotStoredAsQuestionMarks)
{
    admin().exec("ALTER TABLE settings CONVERT TO CHARACTER SET latin1");
    const QString width_of_out =
        "SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
        "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='settings' AND COLUMN_NAME='output_folder_sound'";
    const int width = admin().scalar(width_of_out).toInt();
    const QString stored = admin()
                               .scalar("SELECT GROUP_CONCAT(CONCAT_WS('|', bird_ID, input_folder, "
                                       "output_folder_sound, save) ORDER BY num) FROM settings")
                               .toString();
    const QString in = platform::brxHome() + QString::fromUtf8("/in_\xD0\x96\xD0\xB0\xD0\xB2"
                                                               "\xD0\xBE\xD1\x80\xD0\xBE\xD0\xBD"
                                                               "\xD0\xBE\xD0\xBA");
    const QString out = QStringLiteral("/home/lab/colony_room_2007/channel_three_output")
                        + QString::fromUtf8("_\xD0\x96\xD0\xB0\xD0\xB2\xD0\xBE\xD1\x80\xD0\xBE"
                                            "\xD0\xBD\xD0\xBE\xD0\xBA");
    ASSERT_EQ(width, 50);
    ASSERT_GT(out.size(), width);
    const QString letters = QString::fromUtf8("\xD0\x96 \xD0\xB0 \xD0\xB2 \xD0\xBE \xD1\x80 "
                                              "\xD0\xBD \xD0\xBA");
    Paste(w->chan_in[2], in);
    Paste(w->chan_out[2], out);
    const QString why_out = "The output_folder_sound \"" + out + "\" has letters that its "
                            "column's character set latin1 cannot hold: " + letters + ".";
    EXPECT_EQ(w->startup_state->text(), why_out);
    ui::DialogScript::clear();
    Press(w->findChild<QPushButton*>("Save_config"));
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"These settings were not saved:\n\nChannel 3 (settings row 5), "
                           "input_folder: The input_folder \"" + in + "\" has letters that its "
                           "column's character set latin1 cannot hold: " + letters + ".\n\n"
                           "Channel 3 (settings row 5), output_folder_sound: " + why_out
                           + "\n\nThe other settings are saved."}));
    EXPECT_EQ(admin()
                  .scalar("SELECT GROUP_CONCAT(CONCAT_WS('|', bird_ID, input_folder, "
                          "output_folder_sound, save) ORDER BY num) FROM settings")
                  .toString(),
              stored);
    EXPECT_EQ(admin().scalar(width_of_out).toInt(), width);
}

// The window with slave channels files while another program holds the animal's row (a
// transaction that locked it) or the whole settings table (LOCK TABLES ... READ): the megabytes
// of the folder that each passed file writes into row 2, and the animal that a new day writes
// back, are not stored then. Monitoring goes on, every master is filed, no box opens inside the
// step, and the state line says which settings were not saved; once the program is done, the
// next file stores them and the note is gone. Before, the refused write ended monitoring a second
// after the lock was met, with the file after it left unfiled.
TEST_F(SalTest, FilingGoesOnWhileAnotherProgramHoldsTheAnimalsRowOrTheSettingsTable)
{
    struct Case {
        bool whole_table;
        const char* start;
    } cases[] = {{false, "2007-06-18 10:15:00"}, {true, "2007-06-19 10:15:00"}};
    w->slave_active[0]->setChecked(true);
    Start();
    ASSERT_TRUE(w->monitoring);
    int filed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whole_table ? "the table held" : "the row held");
        Record({"--slaves", "1", "--files", "2", "--seconds", "4", "--start", c.start});
        platform::db::Connection other;
        if (c.whole_table) {
            OpenOther(other, dbName_);
            other.exec("LOCK TABLES settings READ");
        } else {
            HoldRow(other, dbName_, 2);
        }
        ui::DialogScript::clear();
        for (int i = 0; i < 50 && Files(In(0)).size() > 1 && w->monitoring; ++i)
            Tick();
        ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
        EXPECT_EQ(Files(In(0)).size(), 1);
        EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
        const QString line = w->startup_state->text();
        EXPECT_TRUE(line.contains("The sound_folder_size \"")) << line.toStdString();
        EXPECT_TRUE(line.contains("of row 2 of the settings table settings is not saved: another "
                                  "program holds"))
            << line.toStdString();
        // The new day's age wrote the animal back.
        EXPECT_TRUE(line.contains("The bird_ID \"001\" of row 2")) << line.toStdString();
        other.exec(c.whole_table ? "UNLOCK TABLES" : "ROLLBACK");

        EXPECT_LT(TickUntilFiled(), 200);
        ASSERT_TRUE(w->monitoring);
        filed += 2;
        EXPECT_EQ(Count("file_table_001"), filed);
        EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
        EXPECT_FALSE(w->startup_state->text().contains("is not saved"))
            << w->startup_state->text().toStdString();
        EXPECT_EQ(RowText(2, "sound_folder_size"),
                  QString::number(static_cast<int>(w->folder_size1->value())));
    }
    w->stopClick();
}

namespace {

// A threshold slider moved by a key while another program holds the channel's row: the box says
// the threshold is not saved and to save it again. The program is done; "Save settings" (`save`)
// stores the threshold the window shows, and its box says so only once the row read back holds
// it. Answers the box of that save.
QString SaveAThresholdRefusedUnderAHeldRow(platform::db::Connection& admin,
                                           const QString& database, QSlider* slider, int row,
                                           QPushButton* save)
{
    const QString stored_before =
        admin.scalar(QStringLiteral("SELECT deriv_thresh FROM settings WHERE num=%1")
                                   .arg(row))
            .toString();
    platform::db::Connection other;
    HoldRow(other, database, row);
    ui::DialogScript::clear();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Down);
    const QString shown = QString::number(slider->value());
    EXPECT_NE(shown, stored_before);
    const QStringList refused = ui::DialogScript::shownTexts();
    EXPECT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.value(0).contains(
        QStringLiteral("The deriv_thresh \"%1\" of row %2 of the settings table settings is not "
                       "saved: another program holds that row.")
            .arg(shown)
            .arg(row)))
        << refused.join("|").toStdString();
    other.exec("ROLLBACK");

    ui::DialogScript::clear();
    Press(save);
    EXPECT_EQ(admin
                  .scalar(QStringLiteral("SELECT deriv_thresh FROM settings WHERE num=%1").arg(row))
                  .toString(),
              shown);
    return ui::DialogScript::shownTexts().join("|");
}

// Another program's rule on the table keeps the stored animal whatever is written: the save's
// writes go through, but the row read back does not hold what the window shows, so the box names
// it as not saved instead of saying that everything is.
QString SaveWhileATriggerKeepsTheAnimal(platform::db::Connection& admin, QPushButton* save)
{
    admin.exec("CREATE TRIGGER keep_animal BEFORE UPDATE ON settings FOR EACH ROW "
                         "SET NEW.bird_ID = OLD.bird_ID");
    ui::DialogScript::clear();
    Press(save);
    admin.exec("DROP TRIGGER keep_animal");
    return ui::DialogScript::shownTexts().join("|");
}

}  // namespace

// A threshold refused under a held row is stored by the next "Save settings" (before, the save
// wrote no threshold and still said "Setting is now saved."), and "saved" is said of what the
// rows read back hold.
TEST_F(LiveWindowTest, SaveSettingsStoresAThresholdTheRowRefusedAndSaysSavedOfWhatItReadsBack)
{
    QPushButton* save = w->findChild<QPushButton*>("Save_config");
    EXPECT_EQ(SaveAThresholdRefusedUnderAHeldRow(admin(), dbName_, w->DerivThresh[1], 4, save),
              "Setting is now saved.");

    w->ID[2]->setText("zf_kept");
    const QString kept = RowText(5, "bird_ID");
    const QString box = SaveWhileATriggerKeepsTheAnimal(admin(), save);
    EXPECT_TRUE(box.startsWith("These settings were not saved:\n\nChannel 3 (settings row 5), "
                               "bird_ID: the row read back holds \"" + kept + "\"."))
        << box.toStdString();
    EXPECT_FALSE(box.contains("Setting is now saved.")) << box.toStdString();
}

TEST_F(SalTest, SaveStoresAThresholdTheRowRefusedAndSaysSavedOfWhatItReadsBack)
{
    EXPECT_EQ(SaveAThresholdRefusedUnderAHeldRow(admin(), dbName_, w->DerivThresh1, 2, w->save_config),
              "Configuration saved.");
    w->slave_active[0]->setChecked(true);
    admin().exec("CREATE TRIGGER keep_choice BEFORE UPDATE ON settings FOR EACH ROW "
                         "SET NEW.active_or_slave = OLD.active_or_slave");
    ui::DialogScript::clear();
    Press(w->save_config);
    admin().exec("DROP TRIGGER keep_choice");
    const QString box = ui::DialogScript::shownTexts().join("|");
    EXPECT_TRUE(box.startsWith("These settings were not saved:\n\nSlave 1 (settings row 3), "
                               "active_or_slave: the row read back holds \"0\"."))
        << box.toStdString();
}

namespace {

// How another program holds the settings table or a row of it.
struct Hold {
    const char* name;
    QStringList take;
    QString give_back;
};

std::vector<Hold> Holds(int row)
{
    return {
        {"LOCK TABLES settings WRITE", {"LOCK TABLES settings WRITE"}, "UNLOCK TABLES"},
        {"a row FOR UPDATE", OtherProgramLock::RowOfSettings(row), "ROLLBACK"},
        // A transaction that read the table: it keeps the widening of a column out.
        {"a transaction that read the table", {"START TRANSACTION", "SELECT * FROM settings"},
         "ROLLBACK"},
    };
}

// Under every hold: "Save settings" (`save`) of long folders pasted into `inputs` shows its box
// while the other program still holds the lock, and a long folder typed key after key into `box`
// (settings row `row`) is refused key after key while it still holds it. The other program lets
// the lock go only when asked, or after 30 seconds: an action or an edit that waited for the
// lock more than once, or for the whole hold, ends after it has let go.
void NoActionOrEditWaitsForTheLockMoreThanOnce(platform::db::Connection& admin,
                                               const QString& database,
                                               const std::vector<QLineEdit*>& inputs,
                                               QLineEdit* box, int row, QPushButton* save,
                                               QLabel* state)
{
    for (const Hold& hold : Holds(row)) {
        SCOPED_TRACE(hold.name);
        const QChar tag = QLatin1Char(hold.name[2]);
        // The folder columns as a table is made: the long folders need them widened.
        admin.exec("UPDATE settings SET input_folder='c:\\\\brx', "
                   "output_folder_sound='c:\\\\brx\\\\out1'");
        admin.exec("ALTER TABLE settings MODIFY input_folder varchar(50) NOT NULL default "
                   "'c:\\\\brx', MODIFY output_folder_sound varchar(50) NOT NULL default "
                   "'c:\\\\brx\\\\out1'");
        int k = 0;
        for (QLineEdit* input : inputs)
            Paste(input, platform::brxHome()
                             + QStringLiteral("/colony_room_2007/input_folder_%1_of_the_tutored_"
                                              "birds_%2")
                                   .arg(++k)
                                   .arg(tag));
        {
            OtherProgramLock other(database, hold.take, hold.give_back);
            ASSERT_TRUE(other.Taken()) << other.Error();
            ui::DialogScript::clear();
            Press(save);
            const QStringList shown = ui::DialogScript::shownTexts();
            EXPECT_FALSE(other.Released());
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith("These settings were not saved:\n\n"))
                << shown[0].toStdString();
        }
        {
            const QString folder = "/home/lab/colony_room_2007/" + QString(60, tag);
            OtherProgramLock other(database, hold.take, hold.give_back);
            ASSERT_TRUE(other.Taken()) << other.Error();
            ui::DialogScript::clear();
            box->setFocus();
            box->selectAll();
            for (qsizetype i = 0; i < folder.size(); ++i)
                QTest::keyClicks(box, folder.mid(i, 1));
            EXPECT_FALSE(other.Released());
            EXPECT_EQ(box->text(), folder);
            EXPECT_TRUE(state->text().contains("is not saved")) << state->text().toStdString();
            EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
        }
        // The program is done: the settings are stored.
        ui::DialogScript::clear();
        Press(save);
        EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_FALSE(state->text().contains("is not saved")) << state->text().toStdString();
    }
}

std::vector<QLineEdit*> SalInputs(Tsal* w)
{
    std::vector<QLineEdit*> inputs;
    for (int k = 0; k < 8; ++k)
        inputs.push_back(w->chan_in[static_cast<size_t>(k)]);
    return inputs;
}

// A lab's server without the metadata_lock_info plugin: it shows no program holding a table.
template <class Fixture>
class WithoutLockInfo : public OnServerOfItsOwn<Fixture, 60> {
protected:
    void SetUp() override
    {
        OnServerOfItsOwn<Fixture, 60>::SetUp();
        if (!this->HasFatalFailure())
            this->admin().exec("UNINSTALL SONAME IF EXISTS 'metadata_lock_info'");
    }
};
using LiveWindowWithoutLockInfo = WithoutLockInfo<LiveWindowTest>;
using SalWithoutLockInfo = WithoutLockInfo<SalTest>;

}  // namespace

TEST_F(LiveWindowTest, NoActionOrEditWaitsForAHeldSettingsTableOrRowMoreThanOnce)
{
    std::vector<QLineEdit*> inputs(w->chan_in.begin(), w->chan_in.end());
    NoActionOrEditWaitsForTheLockMoreThanOnce(admin(), dbName_, inputs, w->chan_out[1], 4,
                                              w->Save_config, w->startup_state);
    EXPECT_EQ(RowText(4, "output_folder_sound"), w->chan_out[1]->folder());
}

TEST_F(LiveWindowWithoutLockInfo, NoActionOrEditWaitsForAHeldSettingsTableOrRowMoreThanOnce)
{
    ASSERT_EQ(admin().scalar("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE "
                             "PLUGIN_NAME='METADATA_LOCK_INFO'").toInt(), 0);
    std::vector<QLineEdit*> inputs(w->chan_in.begin(), w->chan_in.end());
    NoActionOrEditWaitsForTheLockMoreThanOnce(admin(), dbName_, inputs, w->chan_out[1], 4,
                                              w->Save_config, w->startup_state);
}

TEST_F(SalTest, NoActionOrEditWaitsForAHeldSettingsTableOrRowMoreThanOnce)
{
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    NoActionOrEditWaitsForTheLockMoreThanOnce(admin(), dbName_, SalInputs(w), w->chan_out[0], 2,
                                              w->save_config, w->startup_state);
    EXPECT_EQ(RowText(2, "output_folder_sound"), w->chan_out[0]->folder());
}

TEST_F(SalWithoutLockInfo, NoActionOrEditWaitsForAHeldSettingsTableOrRowMoreThanOnce)
{
    w->save1->setItemIndex(3);
    NoActionOrEditWaitsForTheLockMoreThanOnce(admin(), dbName_, SalInputs(w), w->chan_out[0], 2,
                                              w->save_config, w->startup_state);
}

namespace {

// "Change Bird" of a channel (`change_bird`, settings row `row`) with a new animal pasted into the
// name box of the Animals dialog's New Animal page (its "new animal" button, then OK), while the
// row refuses the animal: another program holds the row, or the row's animal column holds only
// latin1 and the name is Cyrillic. The box tells the refusal, the animal is in `animals` all the
// same, and the row keeps its animal.
void ANewAnimalIsKeptWhenItsSettingsRowRefusesIt(platform::db::Connection& admin,
                                                 const QString& database,
                                                 QPushButton* change_bird, int row)
{
    const QString before = admin.scalar(QStringLiteral("SELECT bird_ID FROM settings WHERE num=%1")
                                            .arg(row))
                               .toString();
    struct Case {
        const char* name;
        QString animal;
        QStringList take;  // another program's lock on the row (none: the column refuses)
        QString told;      // what the box says
    };
    const Case cases[] = {
        {"the row held", QStringLiteral("zf77"), OtherProgramLock::RowOfSettings(row),
         QStringLiteral("another program holds")},
        // Last: the column stays latin1.
        {"a latin1 column", QStringLiteral("Пётр"), {}, QStringLiteral("cannot hold")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<OtherProgramLock> other;
        if (c.take.isEmpty())
            admin.exec("ALTER TABLE settings MODIFY bird_ID CHAR(10) CHARACTER SET latin1 NOT "
                       "NULL DEFAULT ''");
        else
            other = std::make_unique<OtherProgramLock>(database, c.take, "ROLLBACK");
        if (other)
            ASSERT_TRUE(other->Taken()) << other->Error();
        ui::DialogScript::clear();
        bool typed = false;
        ui::DialogScript::answerModal([&c, &typed](QObject* o) {
            auto* f = qobject_cast<Tanimals_form*>(o);
            f->BitBtn1->click();
            Paste(f->name, c.animal);
            typed = f->datapages->currentWidget() == f->new_animal && f->name->text() == c.animal;
            f->OKBtn->click();
            return f->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
        });
        Press(change_bird);
        EXPECT_TRUE(typed);
        QStringList told;
        for (const ui::Shown& s : ui::DialogScript::shown())
            if (s.kind == QLatin1String("message"))
                told << s.text;
        ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
        EXPECT_TRUE(told[0].contains(c.told)) << told[0].toStdString();
        if (other) {
            EXPECT_FALSE(other->Released());
            other->Release();
        }
        EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM animals WHERE bird_name="
                               + platform::db::quoteText(c.animal))
                      .toInt(),
                  1);
        EXPECT_EQ(admin.scalar(QStringLiteral("SELECT bird_ID FROM settings WHERE num=%1").arg(row))
                      .toString(),
                  before);
    }
}

}  // namespace

TEST_F(LiveWindowTest, ANewAnimalIsKeptWhenItsChannelsSettingsRowRefusesIt)
{
    ANewAnimalIsKeptWhenItsSettingsRowRefusesIt(admin(), dbName_, w->change_bird[1], 4);
}

TEST_F(SalTest, ANewAnimalIsKeptWhenTheMastersSettingsRowRefusesIt)
{
    ANewAnimalIsKeptWhenItsSettingsRowRefusesIt(admin(), dbName_, w->chang_bird1, 2);
}
