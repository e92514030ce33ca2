// A live channel's output folder that is a folder live channels take recordings from: its own
// input folder (each recording would be taken again and filed again and again), another
// channel's (filed again under another animal), a channel's of the other live window, or a
// folder a live window of another program monitors. Such a channel is not started, and the
// windows say which two channels, wherever the folder is typed, picked or saved.
#include "live_fixture.h"
#include "sal_fixture.h"

#include "live/folder_claim.h"
#include "live/folder_clash.h"
#include "platform/ui/radiogroup.h"

namespace {

const QString kAdvice =
    "A recording filed into a folder that a live channel takes recordings from is taken and filed "
    "again. Give one of the two channels another folder.";

QString Box(const QString& head, const QString& pair)
{
    return head + "\n\n" + pair + ".\n\n" + kAdvice;
}

}  // namespace

// Channel 1 files each folder up to a size limit, and its output folder is typed as its own input
// folder: the state line says so at once, "Save settings" keeps the settings and says so, and
// Start does not start the channel: the recording waiting in the folder is not filed at all (the
// window used to file it three times, with rows read from its own generated name). Once the
// output folder is another one, the recording is filed once.
TEST_F(LiveWindowTest, AnOutputFolderTypedAsItsOwnInputFolderKeepsTheChannelFromStarting)
{
    w->save[0]->setCurrentIndex(live::kAll);
    w->folder_choice->setItemIndex(0);
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QStringList waiting = Files(In(0));
    ASSERT_EQ(waiting.size(), 1);
    const QString in = In(0) + "/";
    Paste(w->chan_out[0], in);
    const QString pair = "the output folder of channel 1 (" + in + ") is its own input folder";
    EXPECT_EQ(w->startup_state->text(), "Monitoring cannot start while " + pair);

    ui::DialogScript::clear();
    w->Save_config->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"Setting is now saved.\n\n"
                           + Box("Monitoring cannot start while:", "The" + pair.mid(3))}));
    EXPECT_EQ(RowText(3, "output_folder_sound"), in);

    ui::DialogScript::clear();
    w->start->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({Box("Monitoring cannot start:", "The" + pair.mid(3))}));
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(w->rec[0]->text(), "engine off");
    EXPECT_EQ(Files(In(0)), waiting);
    EXPECT_EQ(Count("file_table_b1"), 0);
    EXPECT_EQ(Count("syll_b1"), 0);

    // Another output folder: the line no longer says it, and the recording is filed once.
    const QString out = platform::brxHome() + "/out_b1/";
    Paste(w->chan_out[0], out);
    EXPECT_FALSE(w->startup_state->text().contains("Monitoring cannot start"))
        << w->startup_state->text().toStdString();
    ui::DialogScript::clear();
    w->start->click();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    TickUntilFiled();
    Tick(3);
    EXPECT_EQ(w->rec[0]->text().left(6), "Passed");
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(Count("file_table_b1"), 1);
    EXPECT_EQ(Files(platform::mapPath(out)).size(), 1);
}

// Channel 1's output folder picked through a link to channel 2's input folder: the picker says
// which two channels at once; Start refuses, and nothing of channel 1 is filed under channel 2's
// animal.
TEST_F(LiveWindowTest, AnOutputFolderPickedAsAnotherChannelsInputFolderIsToldAndNotStarted)
{
    for (int ch : {0, 1})
        w->save[ch]->setCurrentIndex(live::kAll);
    ASSERT_TRUE(QDir().mkpath(In(1)));
    const QString link = platform::brxHome() + "/to_channel_2";
    ASSERT_TRUE(QFile::link(In(1), link));
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(link + "/any.wav");
    w->output[0]->click();
    EXPECT_EQ(w->chan_out[0]->text(), link + "/");
    const QString pair = "The output folder of channel 1 (" + link + "/) is the input folder of "
                         "channel 2";
    EXPECT_EQ(ui::DialogScript::shownTexts().mid(1),
              QStringList({Box("Monitoring cannot start while:", pair)}));

    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    ui::DialogScript::clear();
    w->start->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({Box("Monitoring cannot start:", pair)}));
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(Files(In(0)).size(), 1);
    EXPECT_TRUE(Files(In(1)).isEmpty());
    EXPECT_EQ(Count("file_table_b1"), 0);
    EXPECT_EQ(Count("file_table_b2"), 0);
}

// While the window monitors, the folder pickers stay usable: channel 1's output folder picked as
// the input folder of channel 3, which is paused, keeps channel 1 from filing (its status says
// why, its recording waits) until another folder is picked; then the recording is filed once.
TEST_F(LiveWindowTest, AnOutputFolderPickedWhileMonitoringKeepsTheChannelFromFilingUntilChanged)
{
    w->save[0]->setCurrentIndex(live::kAll);
    w->start->click();
    ASSERT_TRUE(w->monitoring);
    ASSERT_TRUE(QDir().mkpath(In(2)));
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(In(2) + "/any.wav");
    w->output[0]->click();
    const QString pair =
        "the output folder of channel 1 (" + In(2) + "/) is the input folder of channel 3";
    EXPECT_EQ(ui::DialogScript::shownTexts().mid(1),
              QStringList({Box("Monitoring cannot start while:", "The" + pair.mid(3))}));

    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    Tick(12);
    EXPECT_EQ(w->rec[0]->text(), "not filing: " + pair);
    EXPECT_EQ(Files(In(0)).size(), 1);
    EXPECT_TRUE(Files(In(2)).isEmpty());
    EXPECT_EQ(Count("file_table_b1"), 0);

    const QString out = platform::brxHome() + "/out_b1";
    ASSERT_TRUE(QDir().mkpath(out));
    ui::DialogScript::answerPath(out + "/any.wav");
    w->output[0]->click();
    TickUntilFiled();
    Tick(3);
    EXPECT_TRUE(Files(In(0)).isEmpty());
    EXPECT_EQ(Count("file_table_b1"), 1);
    EXPECT_TRUE(Files(In(2)).isEmpty());
}

// "Save settings" that cannot store a setting (a folder whose letters the latin1 column cannot
// hold) names it, and in the same box the pair of folders that keeps monitoring from starting:
// before, the box of settings not saved said nothing of the pair.
TEST_F(LiveWindowTest, SaveSettingsThatCannotStoreASettingStillNamesAFolderPair)
{
    admin().exec("ALTER TABLE settings CONVERT TO CHARACTER SET latin1");
    const QString in = In(0) + "/";
    Paste(w->chan_out[0], in);
    const QString third = platform::brxHome() + QString::fromUtf8("/in_\xD0\xB6\xD0\xB0\xD0\xB2/");
    Paste(w->chan_in[2], third);
    ui::DialogScript::clear();
    w->Save_config->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("These settings were not saved:\n\nChannel 3 (settings row 5), "
                                    "input_folder: The input_folder \"" + third + "\" has letters"))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(
        "The other settings are saved.\n\n"
        + Box("Monitoring cannot start while:",
              "The output folder of channel 1 (" + in + ") is its own input folder")))
        << shown[0].toStdString();
    EXPECT_EQ(RowText(3, "output_folder_sound"), in);
}

// The state line's notes of one output folder box, one over the other: a folder typed that is
// the channel's own input folder and that the row cannot keep (letters its latin1 column cannot
// hold) shows first the pair, then the refusal over it. Once the folder typed is neither, and is
// stored, the line says neither: before, the refusal's end brought back the pair it had covered,
// though that pair was gone, and the line said that monitoring could not start.
TEST_F(LiveWindowTest, TheStateLineDoesNotBringBackAPairThatIsGoneWhenANoteOverItEnds)
{
    admin().exec("ALTER TABLE settings CONVERT TO CHARACTER SET latin1");
    const QString ready = w->startup_state->text();
    const QString in = platform::brxHome() + QString::fromUtf8("/in_\xD0\xB6\xD0\xB0\xD0\xB2/");
    Paste(w->chan_in[0], in);
    EXPECT_EQ(w->startup_state->text(), ready);
    // Its own input folder, with its final "/" and without: each time the pair, then the refusal
    // of the folder over it.
    for (const QString& typed : {in, in.chopped(1)}) {
        Paste(w->chan_out[0], typed);
        EXPECT_TRUE(w->startup_state->text().contains("\"" + typed + "\" has letters that its "
                                                      "column's character set latin1 cannot hold"))
            << w->startup_state->text().toStdString();
    }
    // Another folder the row cannot keep either: no pair now.
    Paste(w->chan_out[0], in + "x/");
    EXPECT_TRUE(w->startup_state->text().contains("has letters that its column's character set "
                                                  "latin1 cannot hold"))
        << w->startup_state->text().toStdString();
    // A folder that is stored: the line says what it said before the notes.
    const QString out = platform::brxHome() + "/out_b1/";
    Paste(w->chan_out[0], out);
    EXPECT_EQ(RowText(3, "output_folder_sound"), out);
    EXPECT_EQ(w->startup_state->text(), ready);
    EXPECT_EQ(w->startup_state->toolTip(), "");
}

// The two live windows of one program see each other's channels: the window with slave channels
// does not file into the input folder of a channel of the eight-channel window (even a paused
// one), nor take recordings from the output folder that a channel of the eight-channel window
// files into while it monitors.
TEST_F(LiveWindowTest, TheWindowWithSlaveChannelsKnowsTheEightChannelWindowsFolders)
{
    // The master's row: its animal.
    DataForm->WriteSettingValue(2, "bird_ID", "m1");
    DataForm->WriteSettingValue(2, "syllable_table", "syll_m1");
    DataForm->WriteSettingValue(2, "hatching_date", "2007-05-01");
    StartForm->brainClick();
    std::unique_ptr<Tsal> other(sal);
    ASSERT_NE(other, nullptr);
    other->start_timerTimer();
    // The master's edits take a change while the window saves nothing.
    // Channel 3 of the eight-channel window is given a folder of its own (the other window's slave
    // 3 shows what the row holds).
    const QString third = platform::brxHome() + "/room_c/channel_3/";
    Paste(w->chan_in[2], third);
    other->save1->setItemIndex(3);
    Paste(other->chan_out[0], third);
    other->save1->setItemIndex(0);
    const QString pair = "the output folder of the master channel (" + third
                         + ") is the input folder of channel 3 of the eight-channel live window";
    EXPECT_EQ(other->startup_state->text(), "Monitoring cannot start while " + pair);
    ui::DialogScript::clear();
    other->start->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({Box("Monitoring cannot start:", "The" + pair.mid(3))}));
    EXPECT_FALSE(other->monitoring);
    other->save1->setItemIndex(3);
    Paste(other->chan_out[0], platform::brxHome() + "/master_out/");
    EXPECT_FALSE(other->startup_state->text().contains("Monitoring cannot start"))
        << other->startup_state->text().toStdString();

    // Channel 1 of the eight-channel window monitors and files into a folder; the master of the
    // other window is then given that folder to take recordings from.
    const QString shared = platform::brxHome() + "/shared_folder/";
    Paste(w->chan_out[0], shared);
    w->save[0]->setCurrentIndex(live::kAll);
    ui::DialogScript::clear();
    w->start->click();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    Paste(other->chan_in[0], shared);
    other->save1->setItemIndex(0);
    const QString input_pair = "the input folder of the master channel (" + shared
                               + ") is the output folder of channel 1 of the eight-channel live "
                                 "window, which files into it";
    EXPECT_EQ(other->startup_state->text(), "Monitoring cannot start while " + input_pair);
    ui::DialogScript::clear();
    other->start->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({Box("Monitoring cannot start:", "The" + input_pair.mid(3))}));
    EXPECT_FALSE(other->monitoring);
    w->stop->click();
    ui::DialogScript::answer(ui::mrNo);
    other->close();
}

// The window with slave channels: the master's output folder is the input folder of an active
// slave. Start refuses and names both; the master's recording is not filed.
TEST_F(SalTest, AMasterFilingIntoASlavesInputFolderIsNotStarted)
{
    w->slave_active[1]->click();
    ASSERT_TRUE(w->slave_active[1]->isChecked());
    Record({"--slaves", "2", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString slave_in = In(2);
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    Paste(w->chan_out[0], slave_in + "/");
    w->save1->setItemIndex(0);
    const QString pair = "The output folder of the master channel (" + slave_in
                         + "/) is the input folder of slave 2";
    ui::DialogScript::clear();
    w->save_config->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"Configuration saved.\n\n" + Box("Monitoring cannot start while:", pair)}));
    ui::DialogScript::clear();
    w->start->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({Box("Monitoring cannot start:", pair)}));
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(Files(In(0)).size(), 1);
    EXPECT_EQ(Count("file_table_001"), 0);
}

// The window with slave channels: Save that cannot store slave 4's input folder (letters the
// latin1 column cannot hold) names it, and in the same box the master's output folder that is
// slave 2's input folder.
TEST_F(SalTest, SaveThatCannotStoreASettingStillNamesAFolderPair)
{
    admin().exec("ALTER TABLE settings CONVERT TO CHARACTER SET latin1");
    w->slave_active[1]->click();
    ASSERT_TRUE(w->slave_active[1]->isChecked());
    const QString slave_in = In(2);
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    Paste(w->chan_out[0], slave_in + "/");
    w->save1->setItemIndex(0);
    const QString fourth = platform::brxHome() + QString::fromUtf8("/in_\xD0\xB6\xD0\xB0\xD0\xB2/");
    Paste(w->chan_in[4], fourth);
    ui::DialogScript::clear();
    w->save_config->click();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("These settings were not saved:\n\nSlave 4 (settings row "))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("input_folder: The input_folder \"" + fourth + "\" has letters"))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(
        "The other settings are saved.\n\n"
        + Box("Monitoring cannot start while:", "The output folder of the master channel ("
                                                    + slave_in + "/) is the input folder of slave 2")))
        << shown[0].toStdString();
}

// Live windows of two programs: their claims say it. A folder a window monitors cannot be
// claimed as an output folder by another, and one a window files into cannot be claimed as an
// input folder, until the first window lets it go.
TEST(FolderClaimsTest, AFolderMonitoredAndAFolderFiledIntoAreNotClaimedTheOtherWay)
{
    testdb::ScopedHome home;
    const QString monitored = platform::brxHome() + "/in1/";
    const QString filed = platform::brxHome() + "/out1/";
    ASSERT_TRUE(QDir().mkpath(monitored) && QDir().mkpath(filed));
    live::FolderClaims first, second;
    ASSERT_EQ(first.Claim(monitored), "");
    ASSERT_EQ(first.ClaimOutput(filed), "");
    // Filing into one folder is shared.
    EXPECT_EQ(second.ClaimOutput(filed), "");
    EXPECT_EQ(second.ClaimOutput(monitored),
              "the output folder " + monitored
                  + " is the input folder of a live window of this program that monitors it");
    live::FolderClaims third;
    EXPECT_EQ(third.Claim(filed), "the input folder " + filed
                                      + " is the output folder of a live window of this program "
                                        "that files into it");
    // Nor a folder inside it (a day folder), nor one that holds a monitored folder as output.
    ASSERT_TRUE(QDir().mkpath(filed + "48"));
    EXPECT_EQ(third.Claim(filed + "48/"),
              "the input folder " + filed + "48/ lies inside the output folder "
                  + live::FolderClaims::FolderKey(filed) + " of a live window of this program "
                  "that files into it");
    EXPECT_EQ(third.ClaimOutput(platform::brxHome()),
              "the output folder " + platform::brxHome() + " holds the input folder "
                  + live::FolderClaims::FolderKey(monitored) + " of a live window of this program "
                  "that monitors it");
    first.Release();
    second.Release();
    EXPECT_EQ(third.Claim(filed), "");
    EXPECT_EQ(third.ClaimOutput(monitored), "");
}

