// Folders longer than the 50 characters a settings table is made with, in both live windows:
// pasted, typed or picked, they are kept whole up to the 255 characters a settings row keeps
// (the column is widened), refused with that limit past it (the box naming several of them fits
// the screen), and told as not saved when another program holds the settings table; a channel
// files from and into such a folder.
#include "live_fixture.h"
#include "sal_fixture.h"
#include "platform/ui/qtdialogs.h"
#include "support/real_box.h"
#include "support/windowfit.h"

#include <QScreen>
#include <QTest>

namespace {

// A folder under the data root whose path has exactly `chars` characters (a "ü" counts as one),
// for the limits of a settings row.
QString FolderOfLength(int chars)
{
    QString folder = platform::brxHome() + QString::fromUtf8("/k\xC3\xBCken_");
    int room = chars - 1 - static_cast<int>(folder.toUcs4().size());
    while (room > 101) {
        folder += QString(100, QLatin1Char('f')) + QLatin1Char('/');
        room -= 101;
    }
    return folder + QString(room, QLatin1Char('f')) + QLatin1Char('/');
}

// The ALTER statements the program's connection has sent to the server, those the server
// refused included.
int AltersSent()
{
    return DataForm->MyConnection1
        .scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                               "WHERE VARIABLE_NAME='COM_ALTER_TABLE'"))
        .toInt();
}

// Types `text` key by key into an edit, over whatever it held; answers how many keys past the
// first `width` characters sent ALTER statements, and whether any key up to them sent one.
struct KeysTried {
    int past_width = 0;
    bool within_width = false;
};
KeysTried TypeOver(QLineEdit* edit, const QString& text, int width)
{
    edit->setFocus();
    edit->selectAll();
    KeysTried tried;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int before = AltersSent();
        QTest::keyClicks(edit, text.mid(i, 1));
        const bool sent = AltersSent() > before;
        if (i < width)
            tried.within_width = tried.within_width || sent;
        else if (sent)
            ++tried.past_width;
    }
    return tried;
}

QString SettingWidth(platform::db::Connection& db, const char* column)
{
    return db
        .scalar(QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                               "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='settings' AND "
                               "COLUMN_NAME='%1'")
                    .arg(QLatin1String(column)))
        .toString();
}

}  // namespace

// A researcher pastes a 78-character folder into channel 7's input and output folder boxes and
// saves the settings: both are stored whole, a new window reads them whole, and Start files a
// recording written into that input folder into that output folder.
TEST_F(LiveWindowTest, ALongFolderPastedIsSavedWholeAndItsRecordingsAreFiled)
{
    const QString room = platform::brxHome() + "/colony_room_2007";
    const QString in = room + "/channel_seven_input_folder_of_the_tutored_birds";
    const QString out = room + "/channel_seven_output_folder_of_the_tutored_birds";
    ASSERT_GT(in.size(), 50);
    const int ch = 6;  // channel 7, settings row 9
    Paste(w->chan_in[ch], in);
    Paste(w->chan_out[ch], out);
    EXPECT_EQ(w->chan_in[ch]->text(), in);
    EXPECT_EQ(w->chan_out[ch]->text(), out);
    ui::DialogScript::clear();
    w->findChild<QPushButton*>("Save_config")->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Setting is now saved."}));
    EXPECT_EQ(RowText(9, "input_folder"), in);
    EXPECT_EQ(RowText(9, "output_folder_sound"), out);
    EXPECT_EQ(SettingWidth(admin(), "input_folder"), "255");

    // A new window reads the folders whole.
    w->close();
    w = Open();
    ASSERT_EQ(w->chan_in[ch]->text(), in);
    ASSERT_EQ(w->chan_out[ch]->text(), out);

    // The recorder writes a recording into the folder; Start files it from there.
    Record({"--channels", "7", "--files", "1", "--seconds", "4", "--start",
            "2007-06-18 10:15:00"});
    const QString recorded = platform::brxHome() + "/in7";
    ASSERT_EQ(Files(recorded).size(), 1);
    ASSERT_TRUE(QDir().mkpath(in));
    const QString name = Files(recorded).front();
    ASSERT_TRUE(QFile::rename(recorded + "/" + name, in + "/" + name));
    w->save[ch]->setCurrentIndex(live::kAll);
    // Its bout goes into the bouts table too, under the recording's whole path (longer than the
    // 100 characters the table is made with).
    w->create_bout_table->click();
    ASSERT_TRUE(w->create_bout_table->isChecked());
    ui::DialogScript::clear();
    Start();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    EXPECT_LT(TickUntilFiled(), 400);
    EXPECT_TRUE(Files(in).isEmpty());
    ASSERT_EQ(Files(out + "/48").size(), 1);
    const QString filed = out + "/48/" + Files(out + "/48").front();
    ASSERT_GT(filed.size(), 100);
    EXPECT_EQ(platform::mapPath(admin().scalar("SELECT file FROM bouts").toString()), filed);
    EXPECT_EQ(Count("bouts"), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts().filter("was not stored").isEmpty())
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    EXPECT_EQ(Count("file_table_b7"), 1);
    EXPECT_GT(Count("syll_b7"), 0);
    // No folder of a cut name was made beside them.
    EXPECT_EQ(QDir(room).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"channel_seven_input_folder_of_the_tutored_birds",
                           "channel_seven_output_folder_of_the_tutored_birds"}));
    w->stopClick();
}

// The limits of a folder box, typed, pasted or picked: up to 255 characters it is stored whole;
// past that it stays whole in its box, is not stored, and the box after "Save settings" names it
// with its limit while the other settings are saved.
TEST_F(LiveWindowTest, AFolderIsKeptWholeUpToItsLimitAndNamedPastIt)
{
    const QString longest = FolderOfLength(255);
    const QString past = FolderOfLength(256);
    ASSERT_EQ(longest.toUcs4().size(), 255);
    ASSERT_EQ(past.toUcs4().size(), 256);
    const QString before = RowText(5, "output_folder_sound");
    w->chan_in[0]->setText(longest); // row 3
    Paste(w->chan_out[2], past);     // row 5: the edit changes the row at once
    w->ID[4]->setText("zf_5");       // row 7: saved beside the refusal
    EXPECT_EQ(w->chan_out[2]->text(), past);
    EXPECT_EQ(RowText(5, "output_folder_sound"), before);
    ui::DialogScript::clear();
    w->findChild<QPushButton*>("Save_config")->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toStdString(),
              ("These settings were not saved:\n\nChannel 3 (settings row 5), "
               "output_folder_sound: The folder \"" + past + "\" has 256 characters, more than "
               "the 255 its column holds.\n\nThe other settings are saved.").toStdString());
    EXPECT_EQ(RowText(3, "input_folder"), longest);
    EXPECT_EQ(RowText(5, "output_folder_sound"), before);
    EXPECT_EQ(RowText(7, "bird_ID"), "zf_5");
    EXPECT_EQ(w->chan_out[2]->text(), past);

    // Picked: a folder longer than 50 characters is taken whole; one past the limit is refused
    // with it.
    const QString picked =
        platform::brxHome() + "/colony_room_2007/picked_output_folder_of_the_birds";
    ASSERT_GT(picked.size(), 50);
    for (const QString& folder : {picked, past})
        ASSERT_TRUE(QDir().mkpath(folder));
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(picked + "/a.wav");
    w->output0Click(1);
    EXPECT_EQ(w->chan_out[1]->text(), picked + "/");
    EXPECT_EQ(RowText(4, "output_folder_sound"), picked + "/");
    ui::DialogScript::answerPath(past + "a.wav");
    w->output0Click(1);
    EXPECT_EQ(w->chan_out[1]->text(), picked + "/");
    const QStringList shown_picked = ui::DialogScript::shownTexts();
    ASSERT_FALSE(shown_picked.isEmpty());
    EXPECT_TRUE(shown_picked.last().contains("more than the 255 its column holds"))
        << shown_picked.join("\n").toStdString();
}

// Folders past the limit pasted into the input and output folder boxes of all eight channels:
// the box that "Save settings" shows names each of them, lies wholly on the 1280 x 800 screen
// with its OK button, and takes the user's click on that button.
TEST_F(LiveWindowTest, TheBoxNamingSixteenFoldersPastTheLimitFitsTheScreen)
{
    const QString past = FolderOfLength(256);
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        Paste(w->chan_in[ch], past);
        Paste(w->chan_out[ch], past);
    }
    ui::installQtDialogs();
    ui::DialogScript::clear();
    ui::DialogScript::answerInRealWindow();
    RealBoxClick click(QMessageBox::Ok, [](QMessageBox& box) {
        const QRect room = box.screen()->availableGeometry();
        EXPECT_TRUE(windowfit::FitsScreen(&box));
        EXPECT_TRUE(windowfit::ButtonsInView(&box));
        const QAbstractButton* ok = box.button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(room.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    });
    MouseClick(w->findChild<QPushButton*>("Save_config"));
    EXPECT_TRUE(click.shown());
    EXPECT_TRUE(click.tookClick()) << "the box took no click";
    const QString text = click.text();
    EXPECT_TRUE(text.startsWith("These settings were not saved:\n\nChannel 1 (settings row 3), "
                                "input_folder: The folder \"" + past + "\" has 256 characters"))
        << text.toStdString();
    EXPECT_EQ(text.count("\" has 256 characters, more than the 255 its column holds."), 16);
    // Each channel's output folder is its own input folder, and the box says so after them.
    EXPECT_TRUE(text.contains("\n\nThe other settings are saved.\n\nMonitoring cannot start "
                              "while:\n\nThe output folder of channel 1 ("))
        << text.toStdString();
    EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
}

// Another program's transaction has read the settings table: a long folder cannot widen its
// column then. "Save settings" says which folder was not saved and why, at once, and the row
// keeps what it had; once the other program is done, the folder is saved whole.
TEST_F(LiveWindowTest, AFolderWhoseTableAnotherProgramHoldsIsToldAsNotSaved)
{
    const QString in =
        platform::brxHome() + "/colony_room_2007/channel_seven_input_folder_of_the_tutored_birds";
    const QString before = RowText(9, "input_folder");
    platform::db::Connection other;
    testdb::holdTable(other, dbName_, "settings");
    Paste(w->chan_in[6], in);
    ui::DialogScript::clear();
    w->findChild<QPushButton*>("Save_config")->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("These settings were not saved:\n\nChannel 7 (settings row 9), "
                                    "input_folder: The input_folder \"" + in + "\" is not saved: "
                                    "another program is using the settings table settings"))
        << shown[0].toStdString();
    EXPECT_EQ(w->chan_in[6]->text(), in);
    EXPECT_EQ(RowText(9, "input_folder"), before);

    other.exec("ROLLBACK");
    ui::DialogScript::clear();
    w->findChild<QPushButton*>("Save_config")->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Setting is now saved."}));
    EXPECT_EQ(RowText(9, "input_folder"), in);
}

// A save of many long folders while another program holds the settings table waits for the
// table once: after the first folder's widening is given up, the others of the same click are
// tried once each, and the box names every one of them with the program that holds the table.
TEST_F(LiveWindowTest, ASaveOfManyLongFoldersWaitsForAHeldTableOnce)
{
    QStringList folders;
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        folders << platform::brxHome()
                       + QStringLiteral("/colony_room_2007/channel_%1_input_folder_of_the_"
                                        "tutored_birds")
                             .arg(ch + 1);
        Paste(w->chan_in[ch], folders.back());
    }
    platform::db::Connection other;
    testdb::holdTable(other, dbName_, "settings");
    ui::DialogScript::clear();
    const int before = AltersSent();
    MouseClick(w->Save_config);
    const int sent = AltersSent() - before;
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    for (int ch = 0; ch < Tsound_live::N; ++ch)
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Channel %1 (settings row %2), input_folder: "
                                                     "The input_folder \"")
                                          .arg(ch + 1)
                                          .arg(ch + 3)
                                      + folders[ch] + "\" is not saved: another program is using "
                                                      "the settings table settings"))
            << ch << shown[0].toStdString();
    // The first folder's widening is tried again for its span (every 20 ms for 400 ms); each of
    // the seven others once.
    EXPECT_LE(sent, 21 + 7 + 4) << "ALTERs sent: " << sent;
    other.exec("ROLLBACK");
}

// An output folder box stores its folder at every key. While another program holds the settings
// table, each key that takes the folder past its column's 50 characters tries the widening again
// for a short span and then gives it up: the folder is not stored, and the window's state line
// says that another program is using the table. "Save settings" names the folder too. Once the
// other program is done, the next key stores the folder whole.
TEST_F(LiveWindowTest, TypingALongOutputFolderWhileAnotherProgramHoldsTheTableTriesEachKey)
{
    const QString folder = "/home/lab/colony_room_2007/" + QString(29, QLatin1Char('o'));
    ASSERT_EQ(folder.size(), 56);
    const QString before = RowText(4, "output_folder_sound");
    platform::db::Connection other;
    testdb::holdTable(other, dbName_, "settings");
    ui::DialogScript::clear();
    const KeysTried tried = TypeOver(w->chan_out[1], folder, 50); // channel 2, settings row 4
    ASSERT_EQ(w->chan_out[1]->text(), folder);
    EXPECT_FALSE(tried.within_width);
    EXPECT_EQ(tried.past_width, 6);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
    ExpectStateLineSaysTheFolderIsHeld(folder);
    // The row keeps the folder it held before the edit, not the part of the folder that the
    // keys within the column's width stored on their way.
    EXPECT_EQ(RowText(4, "output_folder_sound"), before);
    EXPECT_EQ(SettingWidth(admin(), "output_folder_sound"), "50");

    w->findChild<QPushButton*>("Save_config")->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("These settings were not saved:\n\nChannel 2 (settings row 4), "
                                    "output_folder_sound: The output_folder_sound \"" + folder
                                    + "\" is not saved: another program is using the settings "
                                      "table settings"))
        << shown[0].toStdString();

    other.exec("ROLLBACK");
    QTest::keyClicks(w->chan_out[1], QStringLiteral("/"));
    EXPECT_EQ(RowText(4, "output_folder_sound"), folder + "/");
    // The state line no longer says that the folder is not saved.
    EXPECT_FALSE(w->startup_state->text().contains("is not saved"))
        << w->startup_state->text().toStdString();
    ui::DialogScript::clear();
    w->findChild<QPushButton*>("Save_config")->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Setting is now saved."}));
}

// Right after rows of the settings table were updated, the server cleans up their old versions
// (InnoDB's purge) and holds the table for a moment while it does, with no other program on the
// database. An output box stores its folder at every key: the keys up to the column's 50
// characters update the row, and the next key widens the column at once. That widening is tried
// again, so the folder is stored whole at every key, round after round (before, it was tried
// once: now and then, above all while other programs kept the server busy, the row kept the first
// 50 characters and the state line said that another program was using the settings table).
// Each round types the folder over a short one and has the column made narrow again.
TEST_F(LiveWindowTest, ALongOutputFolderTypedRightAfterTheRowWasUpdatedIsStoredWholeAtEveryKey)
{
    const QString folder = "/home/lab/colony_room_2007/" + QString(29, QLatin1Char('o'));
    const QString plain = "/home/lab/out2";
    ASSERT_EQ(folder.size(), 56);
    QLineEdit* box = w->chan_out[1];  // channel 2, settings row 4
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        box->setFocus();
        box->selectAll();
        for (qsizetype i = 0; i < folder.size(); ++i) {
            QTest::keyClicks(box, folder.mid(i, 1));
            if (i >= 50) {
                ASSERT_EQ(RowText(4, "output_folder_sound"), folder.left(i + 1))
                    << w->startup_state->text().toStdString();
            }
        }
        EXPECT_FALSE(w->startup_state->text().contains("is not saved"))
            << w->startup_state->text().toStdString();
        admin().exec("UPDATE settings SET output_folder_sound='" + plain + "' WHERE num=4");
        admin().exec("ALTER TABLE settings MODIFY output_folder_sound varchar(50) NOT NULL "
                     "default 'c:\\\\brx\\\\out1'");
    }
}

// The window with slave channels keeps its folders by the same rule: pasted and picked folders
// longer than 50 characters are saved whole and read whole by a new window; one past 255 is named
// with its limit by "Save" and not stored.
TEST_F(SalTest, LongFoldersAreSavedWholeAndOnePastTheLimitIsNamed)
{
    const QString room = platform::brxHome() + "/colony_room_2007/";
    const QString master_in = room + "master_input_folder_of_the_tutored_birds_room_two";
    const QString slave_out = room + "slave_three_output_folder_of_the_tutored_birds";
    const QString picked = room + "slave_one_input_folder_picked_for_the_tutored_birds";
    const QString past = FolderOfLength(256);
    ASSERT_TRUE(QDir().mkpath(picked));
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    ASSERT_FALSE(w->chan_in[0]->isReadOnly());
    Paste(w->chan_in[0], master_in);
    Paste(w->chan_out[3], slave_out);
    Paste(w->chan_out[2], past);
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(picked + "/a.wav");
    w->input0Click(1);
    EXPECT_EQ(w->chan_in[1]->text(), picked + "/");
    const QString before = RowText(4, "output_folder_sound");
    ui::DialogScript::clear();
    w->save_config->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toStdString(),
              ("These settings were not saved:\n\nSlave 2 (settings row 4), output_folder_sound: "
               "The folder \"" + past + "\" has 256 characters, more than the 255 its column "
               "holds.\n\nThe other settings are saved.").toStdString());
    EXPECT_EQ(RowText(2, "input_folder"), master_in);
    EXPECT_EQ(RowText(3, "input_folder"), picked + "/");
    EXPECT_EQ(RowText(5, "output_folder_sound"), slave_out);
    EXPECT_EQ(RowText(4, "output_folder_sound"), before);

    // Everything else saved: "Configuration saved.", and a new window reads the folders whole.
    w->chan_out[2]->setFolder(RowText(4, "output_folder_sound"));
    ui::DialogScript::clear();
    w->save_config->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Configuration saved."}));
    ui::DialogScript::answer(ui::mrNo);
    w->close();
    w = Open();
    EXPECT_EQ(w->chan_in[0]->text(), master_in);
    EXPECT_EQ(w->chan_in[1]->text(), picked + "/");
    EXPECT_EQ(w->chan_out[3]->text(), slave_out);
}

// The window with slave channels stores the master's output folder at every key of its output
// boxes by the same rule: while another program holds the settings table, each key past the
// column's 50 characters tries the widening and the state line says that the folder is not
// saved; once the other program is done, the next key stores the folder whole.
TEST_F(SalTest, TypingALongOutputFolderWhileAnotherProgramHoldsTheTableTriesEachKey)
{
    const QString folder = "/home/lab/colony_room_2007/" + QString(29, QLatin1Char('m'));
    ASSERT_EQ(folder.size(), 56);
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    ASSERT_FALSE(w->chan_out[0]->isReadOnly());
    const QString before = RowText(2, "output_folder_sound");
    platform::db::Connection other;
    testdb::holdTable(other, dbName_, "settings");
    ui::DialogScript::clear();
    const KeysTried tried = TypeOver(w->chan_out[0], folder, 50);
    ASSERT_EQ(w->chan_out[0]->text(), folder);
    EXPECT_FALSE(tried.within_width);
    EXPECT_EQ(tried.past_width, 6);
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList());
    ExpectStateLineSaysTheFolderIsHeld(folder);
    EXPECT_EQ(RowText(2, "output_folder_sound"), before);

    ui::DialogScript::clear();
    w->save_config->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("The master channel (settings row 2), output_folder_sound: The "
                                  "output_folder_sound \"" + folder + "\" is not saved: another "
                                  "program is using the settings table settings"))
        << shown[0].toStdString();
    other.exec("ROLLBACK");

    // Once the other program is done, the next key keeps the folder whole, and the state line no
    // longer says it is not saved.
    QTest::keyClicks(w->chan_out[0], QStringLiteral("/"));
    EXPECT_EQ(RowText(2, "output_folder_sound"), folder + "/");
    EXPECT_FALSE(w->startup_state->text().contains("is not saved"))
        << w->startup_state->text().toStdString();
}

namespace {

// Another program holds the settings table while `folder` is pasted into the output box `box`:
// the state line `line` says the folder is not saved. The program is done, a folder past a row's
// limit is pasted into the input box `past_box`, and `save` is pressed. Answers the box shown.
QString SaveAfterAFolderWasHeld(const QString& database, QLabel* line, QLineEdit* box,
                                const QString& folder, QLineEdit* past_box, const QString& past,
                                QPushButton* save)
{
    platform::db::Connection other;
    testdb::holdTable(other, database, "settings");
    Paste(box, folder);
    EXPECT_TRUE(line->text().startsWith("The output_folder_sound \"" + folder + "\" is not saved"))
        << line->text().toStdString();
    other.exec("ROLLBACK");
    Paste(past_box, past);
    ui::DialogScript::clear();
    save->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    EXPECT_EQ(shown.size(), 1);
    return shown.value(0);
}

}  // namespace

// The state line's note that an output folder box's folder is not saved ends when a save stores
// that folder, also when the save cannot store some other setting: the box names only that one,
// and the line no longer says the folder is not saved. Before, a save that named any setting left
// the note in place, so the line went on saying that a stored folder was not saved.
TEST_F(LiveWindowTest, ASaveThatStoresTheFolderOfTheStateLinesNoteEndsItWhateverElseItRefuses)
{
    const QString folder = "/home/lab/colony_room_2007/" + QString(40, QLatin1Char('o'));
    const QString past = FolderOfLength(256);
    // Channel 2's output folder (settings row 4); channel 5's input box does not store its folder
    // as it is typed: only the save names it.
    const QString box =
        SaveAfterAFolderWasHeld(dbName_, w->startup_state, w->chan_out[1], folder, w->chan_in[4],
                                past, w->findChild<QPushButton*>("Save_config"));
    EXPECT_TRUE(box.startsWith("These settings were not saved:\n\nChannel 5 (settings row 7), "
                               "input_folder: The folder \"" + past + "\""))
        << box.toStdString();
    EXPECT_FALSE(box.contains("output_folder_sound")) << box.toStdString();
    EXPECT_EQ(RowText(4, "output_folder_sound"), folder);
    EXPECT_FALSE(w->startup_state->text().contains("is not saved"))
        << w->startup_state->text().toStdString();
}

// The window with slave channels by the same rule, for the master's output folder.
TEST_F(SalTest, ASaveThatStoresTheFolderOfTheStateLinesNoteEndsItWhateverElseItRefuses)
{
    const QString folder = "/home/lab/colony_room_2007/" + QString(40, QLatin1Char('m'));
    const QString past = FolderOfLength(256);
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    const QString box = SaveAfterAFolderWasHeld(dbName_, w->startup_state, w->chan_out[0], folder,
                                                w->chan_in[4], past, w->save_config);
    EXPECT_TRUE(box.startsWith("These settings were not saved:\n\nSlave 4 (settings row 6), "
                               "input_folder: The folder \"" + past + "\""))
        << box.toStdString();
    EXPECT_FALSE(box.contains("output_folder_sound")) << box.toStdString();
    EXPECT_EQ(RowText(2, "output_folder_sound"), folder);
    EXPECT_FALSE(w->startup_state->text().contains("is not saved"))
        << w->startup_state->text().toStdString();
}
