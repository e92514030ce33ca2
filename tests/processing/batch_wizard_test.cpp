// The batch window's wizard, driven offscreen from the launcher on the real server.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include "platform/ui/pickers.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using songtest::WriteSong;

// Checks what a freshly opened window leaves behind: the options block set for the batch context,
// work folders made under the test home, the tabs shown, and the run controls idle.
TEST_F(BatchWindowTest, OpensFromTheLauncherAsTheBatchContext)
{
    EXPECT_EQ(w->windowTitle(), "Batch, BRX 2011");
    EXPECT_TRUE(w->isVisible());
    // The launcher hides while its batch window is shown; closing the window further down must
    // show it again.
    EXPECT_FALSE(StartForm->isVisible());
    // The options block is shared beyond this window, so these fields are read straight back after
    // construction to show the window set them for the batch context.
    EXPECT_EQ(option->segmentation_context, 2);
    EXPECT_EQ(option->bird_ID, "none");
    EXPECT_FALSE(option->move_sound_files);
    EXPECT_TRUE(option->keep_file_names);
    EXPECT_EQ(option->display_row_step, 2);
    EXPECT_EQ(option->format.itemIndex(), 2);
    // The range its slider shows.
    EXPECT_FLOAT_EQ(option->frequency_range_hz, 11025.0f);
    EXPECT_EQ(DataForm->file_table_name, "file_table");
    // Both folders sit under the fixture's temporary home, so finding them shows the window made
    // them on opening.
    EXPECT_TRUE(QDir(home_->path() + "/tmpSound").exists());
    EXPECT_TRUE(QDir(home_->path() + "/raw_features").exists());
    // Default Windows folders show as the folders they map to.
    EXPECT_EQ(w->target_sound_file_folder->text(), home_->path() + "/bird1/sound_data/");
    // The folder box shows the folder the sound list reads, the data root's sounds folder.
    EXPECT_EQ(w->soundList->directory(), home_->path() + "/sounds");
    EXPECT_EQ(w->active_folder->text(), home_->path() + "/sounds/");
    // Only these three tabs are revealed at opening; the others join the list as the wizard
    // reaches them, as the page-order test traces.
    EXPECT_EQ(revealed(), QStringList({"start", "set slaves", "-> brain syllable table"}));
    // The slaves tab counts as revealed yet stays disabled.
    EXPECT_FALSE(w->batch_controls->isTabEnabled(w->batch_controls->indexOf(w->setslaves)));
    EXPECT_EQ(w->analysis_summary->item(0, 4)->text(), "# of syll");
    EXPECT_EQ(w->time_stamp->item(0, 8)->text(), "time stamp");
    EXPECT_EQ(w->status->text(), "Inactive");
    EXPECT_FALSE(w->breakIt->isEnabled());
    EXPECT_TRUE(w->do_it_all->isHidden());
    // The launcher offers the similarity batch: the hand-off to it is open.
    EXPECT_TRUE(w->similarity_batch->isEnabled());

    // Closing hides the window and shows the launcher again; a second press makes a new one.
    w->close();
    EXPECT_TRUE(StartForm->isVisible());
    // A second press on the launcher's batch button builds a new window object, so the global
    // pointer no longer equals w.
    StartForm->batch->click();
    EXPECT_NE(batch_window, w);
    // Each window's segmentation page holds a panel of its own.
    EXPECT_TRUE(batch_window->isAncestorOf(batch_window->Frame1));
    // Distinct Frame1 pointers show that the two windows do not share one segmentation panel.
    EXPECT_NE(batch_window->Frame1, w->Frame1);
    // The window made by the second press is deleted here; w remains the fixture's own window.
    delete batch_window;
}

// The launcher's factory for "similarity_batch" is replaced by a lambda that records the widget it
// makes, so the test can see the batch window asked the launcher for the module.
TEST_F(BatchWindowTest, SimilarityBatchHandsOverToTheLaunchersModule)
{
    QWidget* made = nullptr;
    StartForm->SetModule("similarity_batch", [&made] {
        made = new QWidget(nullptr, Qt::Window);
        return made;
    });
    // The fixture's window is dropped and a new one taken from the launcher, so the window under
    // test is made after the factory was set.
    delete w;
    StartForm->batch->click();
    w = batch_window;
    ASSERT_TRUE(w->similarity_batch->isEnabled());
    click("similarity_batch");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    // The made widget has no parent, so the test deletes it itself.
    delete made;
}

// Walks every wizard step in order with one time-stamped song, checking at each button which panel
// appears, which button is disabled, and which tabs have been revealed.
TEST_F(BatchWindowTest, WizardPagesRevealInOrder)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));

    // Choosing a named batch shows the name panel, but the reference-time panel stays hidden until
    // a name is typed.
    w->batch_mode->setItemIndex(1);
    EXPECT_TRUE(w->batch_name_panel->isHidden() == false);
    EXPECT_FALSE(w->ref_time->isHidden() == false);
    w->batch_name1->setText("bird1");
    EXPECT_TRUE(w->ref_time->isHidden() == false);
    EXPECT_EQ(w->batch_name->text(), "bird1");
    click("batch_choices");
    EXPECT_TRUE(w->batch_types->isHidden() == false);
    EXPECT_FALSE(w->batch_choices->isEnabled());
    // The table names derive from the batch name: "bird1" gives file_table_bird1, syll_bird1 and
    // raw_bird1, and the daily raw name starts as the plain raw table.
    EXPECT_EQ(w->file_table_name1->text(), "file_table_bird1");
    EXPECT_EQ(w->syllable_table_name1->text(), "syll_bird1");
    EXPECT_EQ(w->raw_features1->text(), "raw_bird1");
    EXPECT_EQ(w->daily_raw_name->text(), "raw_bird1");

    const QStringList fixed = {"start", "set slaves", "-> brain syllable table"};
    EXPECT_EQ(revealed(), fixed);
    click("goto_parameters");
    EXPECT_EQ(current(), "Spectral Analysis");
    EXPECT_EQ(revealed(), QStringList({"start", "Spectral Analysis", "set slaves",
                                       "-> brain syllable table"}));
    click("features_calc");
    EXPECT_EQ(current(), "sound_files");
    // Setting the directory alone fills the sound list; its count is checked before the file panel
    // is even shown.
    w->DirectoryListBox1->setDirectory(dir.path());
    EXPECT_EQ(w->soundList->count(), 1);
    click("show_files");
    EXPECT_TRUE(w->file_panel->isHidden() == false);
    EXPECT_FALSE(w->show_files->isEnabled());
    click("test_time_stamp");
    EXPECT_TRUE(w->time_stamp_panel->isHidden() == false);
    EXPECT_FALSE(w->to_segmentation->isEnabled());
    // Moving on needs a clicked sound file: the click enables to_segmentation and fills row 1 of
    // the time-stamp grid from the file's name.
    clickSoundFile(0);
    EXPECT_TRUE(w->to_segmentation->isEnabled());
    EXPECT_EQ(w->time_stamp->item(1, 0)->text(), "bird1_June_18_2007_10_30_00.wav");
    // bird1_June_18_2007_10_30_00 splits into month 6, day 18, year 2007, hour 10 and minute 30
    // across columns 1 to 5.
    EXPECT_EQ(w->time_stamp->item(1, 1)->text(), "6");
    EXPECT_EQ(w->time_stamp->item(1, 2)->text(), "18");
    EXPECT_EQ(w->time_stamp->item(1, 3)->text(), "2007");
    EXPECT_EQ(w->time_stamp->item(1, 4)->text(), "10");
    EXPECT_EQ(w->time_stamp->item(1, 5)->text(), "30");
    click("to_segmentation");
    EXPECT_EQ(current(), "segmentation");
    EXPECT_TRUE(w->sonogram->isHidden() == false);
    EXPECT_FALSE(w->to_segmentation->isEnabled());
    click("segmentation_done");
    EXPECT_EQ(current(), "Save syllables");
    click("to_output");
    EXPECT_EQ(current(), "output");
    click("to_review");
    EXPECT_EQ(current(), "review");
    // After the review the revealed tabs keep tab order, with set slaves and the brain table still
    // where they stood from the start.
    EXPECT_EQ(revealed(),
              QStringList({"start", "Spectral Analysis", "sound_files", "segmentation",
                           "Save syllables", "output", "set slaves", "review",
                           "-> brain syllable table"}));
    // Never revealed: the options page, and progress (made current without its tab).
    EXPECT_FALSE(w->batch_controls->isTabVisible(w->batch_controls->indexOf(w->options)));
}

// A researcher's sounds usually lie deeper than 50 characters: the wizard goes on to the
// segmentation page with no box, and the next batch window starts in that folder.
TEST_F(BatchWindowTest, ALongSoundsFolderIsKeptForTheNextBatch)
{
    // Three nested folders under the temporary dir carry the path past 50 characters; the
    // assertion below guards that premise.
    QTemporaryDir dir;
    const QString folder =
        dir.filePath("zebra_finch_colony_2007/bird1_recordings/day_43_after_hatching");
    ASSERT_GT(folder.size(), 50);
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteSong(folder + "/bird1_June_18_2007_10_30_00.wav");

    // No dialog may appear on the way, and the settings row must hold the whole folder rather than
    // one cut to the column's first width.
    walkToSegmentation("bird1", -1, folder);
    EXPECT_EQ(current(), "segmentation");
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('|').toStdString();
    EXPECT_EQ(admin().scalar("SELECT input_folder FROM settings WHERE num=1").toString(), folder);

    // After reopening, the wizard is walked without choosing a folder, so the folder list can only
    // land on it through the saved setting.
    reopen();
    w->batch_mode->setItemIndex(1);
    w->batch_name1->setText("bird1");
    click("batch_choices");
    click("goto_parameters");
    click("features_calc");
    EXPECT_EQ(w->DirectoryListBox1->directory(), folder);
    EXPECT_EQ(w->soundList->count(), 1);
}

// A sounds folder longer than the 255 characters a settings row keeps: the box names the limit,
// the row keeps the folder it had, and the wizard goes on with the folder, whether the row's
// column is still as made (50) or was widened by an earlier long folder.
TEST_F(BatchWindowTest, ASoundsFolderPastTheRowsLimitIsToldAndTheBatchGoesOn)
{
    // Runs twice: first with the input_folder column as made, then after a 100-character value
    // written through WriteSettingValue has widened it.
    for (const bool widened : {false, true}) {
        SCOPED_TRACE(widened ? "column widened before" : "column as made");
        reopen();
        if (widened)
            DataForm->WriteSettingValue(2, "input_folder", QString(100, QLatin1Char('w')));
        // The row's value is read before the walk so the test can show it is left as it was when
        // the new folder is too long.
        const QString kept =
            admin().scalar("SELECT input_folder FROM settings WHERE num=1").toString();
        QTemporaryDir dir;
        QString folder = dir.path();
        // Each pass adds one long segment; the loop stops once the path is past 300 characters,
        // beyond the 255 the row keeps, whatever the temporary path's own length.
        while (folder.size() <= 300)
            folder += "/recordings_of_the_tutored_birds_in_the_colony_room";
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteSong(folder + "/bird1_June_18_2007_10_30_00.wav");

        ui::DialogScript::clear();
        walkToSegmentation("bird1", -1, folder);
        EXPECT_EQ(current(), "segmentation");
        const QStringList told = ui::DialogScript::shownTexts();
        // Exactly one message: the limit is told once, and the walk still reaches the segmentation
        // page.
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].contains("more than the 255")) << told[0].toStdString();
        EXPECT_EQ(admin().scalar("SELECT input_folder FROM settings WHERE num=1").toString(), kept);
    }
}

TEST_F(BatchWindowTest, AnimalChosenInTheAnimalsDialog)
{
    // The scripted answer fills the modal animals dialog in place of a user, with name, tutor
    // song, training, comments and hatch date, then returns OK.
    ui::DialogScript::answerModal([](QObject*) {
        animals_form->name->setText("R109");
        animals_form->song->setText("tutor3");
        animals_form->training->setText("isolate");
        animals_form->bird_comments->setText("quiet bird");
        animals_form->hatched->SetDatePart(QDate(2007, 5, 1));
        return static_cast<int>(ui::mrOk);
    });
    click("change_bird");
    EXPECT_EQ(w->batch_name->text(), "R109");
    EXPECT_EQ(w->hatched->date(), QDate(2007, 5, 1));
    // reference_date is derived from the hatch date; 1 May 2007 gives 39203, the same figure the
    // settings-row test reads back.
    EXPECT_EQ(w->reference_date, 39203);
    EXPECT_FALSE(w->ref_time->isHidden());
    EXPECT_EQ(w->analysis_summary->item(1, 0)->text(), "R109");
    EXPECT_EQ(w->analysis_summary->item(1, 3)->text(), "isolate");
    EXPECT_EQ(w->analysis_summary->item(1, 4)->text(), "tutor3");
    EXPECT_EQ(w->analysis_summary->item(1, 7)->text(), "quiet bird");

    // Cancelled: the dialog's name and date still come over, the grid keeps its cells.
    ui::DialogScript::answerModal([](QObject*) {
        animals_form->name->setText("R110");
        return static_cast<int>(ui::mrCancel);
    });
    click("change_bird");
    EXPECT_EQ(w->batch_name->text(), "R110");
    // Row 1 of the summary grid still reads R109 from the accepted opening before.
    EXPECT_EQ(w->analysis_summary->item(1, 0)->text(), "R109");
}

// The animal the New Animal page holds is added only when this opening of the dialog ended
// with OK on that page: an animal added at an earlier opening does not make a later one that is
// cancelled, or ends on the Select Animal page, add what its New Animal page holds.
TEST_F(BatchWindowTest, OnlyAnAnimalAcceptedOnTheNewAnimalPageOfThisOpeningIsAdded)
{
    // Counts rows of the animals table with the given name through the admin connection, quoting
    // the name before it is joined into the query.
    const auto animals = [this](const QString& name) {
        return admin()
            .scalar("SELECT COUNT(*) FROM animals WHERE bird_name=" + platform::db::quoteText(name))
            .toInt();
    };
    const struct {
        const char* name;
        bool accept;      // OK (else Cancel)
        bool back_first;  // back on the Select Animal page before OK
        int added;
    } cases[] = {
        {"R201", true, false, 1},
        {"R202", false, false, 0},
        {"R203", true, true, 0},
    };
    // Each case opens the dialog once, presses "new animal", types the name, may return to Select
    // Animal, then presses OK or Cancel; the answer returns what the dialog's own result says.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::DialogScript::answerModal([&c](QObject* o) {
            auto* f = qobject_cast<Tanimals_form*>(o);
            f->BitBtn1->click();  // "new animal"
            EXPECT_EQ(f->datapages->currentWidget(), f->new_animal);
            f->name->selectAll();
            QTest::keyClicks(f->name, QLatin1String(c.name));
            if (c.back_first)
                f->datapages->setCurrentWidget(f->select_animal);
            (c.accept ? f->OKBtn : f->CancelBtn)->click();
            return f->result() == QDialog::Accepted ? int(ui::mrOk) : int(ui::mrCancel);
        });
        click("change_bird");
        // The queued answer must have been used, so the dialog did open at this press.
        EXPECT_EQ(ui::DialogScript::unanswered(), 0);
        // R201 is added once; R202 (cancelled) and R203 (OK on Select Animal) add nothing, even
        // though R201 was added at an earlier opening.
        EXPECT_EQ(animals(QLatin1String(c.name)), c.added);
    }
}

// Checks the name check behind batch_choices in three steps: an empty name, a name with a space,
// then a name with an underscore, which goes on.
TEST_F(BatchWindowTest, EmptyBatchNameRefusedWhereItIsTyped)
{
    // ref_time is shown by hand, since in this test no name is typed to reveal it.
    w->ref_time->setVisible(true);
    click("batch_choices");
    const QStringList texts = ui::DialogScript::shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], "Please name the batch or select animal with a name (do not use _ symbols");
    EXPECT_FALSE(w->batch_types->isHidden() == false);
    // The page is no dead end: a name typed now goes on.
    EXPECT_TRUE(w->batch_choices->isEnabled());
    w->batch_name->setText("my bird");
    // "my bird" is refused as well, this time with a message naming letters, digits and _.
    click("batch_choices");
    EXPECT_FALSE(w->batch_types->isHidden() == false);
    EXPECT_TRUE(ui::DialogScript::shownTexts().last().contains("letters, digits and _"));
    w->batch_name->setText("my_bird");
    click("batch_choices");
    EXPECT_TRUE(w->batch_types->isHidden() == false);
    EXPECT_EQ(w->raw_features1->text(), "raw_my_bird");

    // "Batch all " without a name says so and starts nothing.
    w->batch_name->setText("");
    ui::DialogScript::clear();
    // With the name cleared again, "Batch all " shows a single message and leaves the run idle and
    // its break button disabled.
    click("batch_process");
    EXPECT_FALSE(w->running);
    EXPECT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_FALSE(w->breakIt->isEnabled());
}

// Each save choice sets the raw and syllable flags, the summary text and the file-table choice;
// case 0 repeats last to show the file table coming back after case 3 turned it off.
TEST_F(BatchWindowTest, SaveChoicesSetTheFlags)
{
    const struct {
        int item;
        bool raw, syllables;
        const char* saving;
    } cases[] = {
        {0, true, true, "syllable and raw features tables"},
        {1, false, true, "syllable table"},
        {2, true, false, "raw features tables"},
        {3, false, false, "nothing"},
        {0, true, true, "syllable and raw features tables"},
    };
    // The file table starts chosen (item 1), the state the first case expects.
    ASSERT_EQ(w->save_file_table->itemIndex(), 1);
    for (const auto& c : cases) {
        w->save1->setItemIndex(c.item);
        EXPECT_EQ(option->save_raw_features, c.raw) << c.item;
        EXPECT_EQ(option->save_syllables, c.syllables) << c.item;
        EXPECT_EQ(w->batch_saving->text(), c.saving) << c.item;
        // The file table indexes raw-feature rows: without them it is set aside, and comes
        // back with them.
        EXPECT_EQ(w->save_file_table->isEnabled(), c.raw) << c.item;
        EXPECT_EQ(w->save_file_table->itemIndex(), c.raw ? 1 : 0) << c.item;
    }
    // A file table the user turned down stays turned down.
    w->save_file_table->setItemIndex(0);
    // Passing through a choice without raw features and back to one with them must not turn the
    // refused file table back on.
    w->save1->setItemIndex(1);
    w->save1->setItemIndex(2);
    EXPECT_EQ(w->save_file_table->itemIndex(), 0);
}

TEST_F(BatchWindowTest, SpectralSliders)
{
    // At 44100 Hz, slider position 3 gives 22050 Hz and sets the high flag; position 1 gives
    // 5512.5 Hz, a quarter of that, and sets the low flag.
    option->sampling_rate = 44100;
    w->frequency_range->setValue(3);
    EXPECT_DOUBLE_EQ(w->frequency_range_val->value(), 22050);
    EXPECT_TRUE(option->freq_range_high);
    EXPECT_FALSE(option->freq_range_low);
    EXPECT_EQ(option->frequency_range.position(), 3);
    EXPECT_FLOAT_EQ(option->frequency_range_hz, 22050);
    w->frequency_range->setValue(1);
    EXPECT_DOUBLE_EQ(w->frequency_range_val->value(), 5512.5);
    EXPECT_TRUE(option->freq_range_low);
    // The settings row keeps the slider position, 1, not the frequency in Hz.
    EXPECT_EQ(admin().scalar("SELECT frequency_range FROM settings WHERE num=1").toInt(), 1);

    w->data_window->setValue(512);
    EXPECT_EQ(option->FFT_window, 512);
    // windowTB shows the FFT window in milliseconds: 512 samples at 44100 Hz is 512 * 1000 /
    // 44100, about 11.61 ms.
    EXPECT_NEAR(w->windowTB->value(), 512 * 1000.0 / 44100, 1e-9);
    EXPECT_EQ(admin().scalar("SELECT FFT_window FROM settings WHERE num=1").toInt(), 512);
    w->advance->setValue(88);
    EXPECT_FLOAT_EQ(option->advance_window, 88);
    EXPECT_EQ(admin().scalar("SELECT advance_window FROM settings WHERE num=1").toInt(), 88);

    // Pitch method 3 shows Panel12 with the minimum-frequency control, whose value reaches
    // yin_min_freq; method 0 hides the panel again.
    w->pitch_method->setItemIndex(3);
    EXPECT_EQ(option->pitch_method.itemIndex(), 3);
    EXPECT_TRUE(w->Panel12->isHidden() == false);
    w->minfr_tb->setValue(450);
    EXPECT_EQ(option->yin_min_freq, 450);
    w->pitch_method->setItemIndex(0);
    EXPECT_FALSE(w->Panel12->isHidden() == false);
}

// With daily tables on, the raw name takes the clicked file's date: bird1 and June 18 2007 give
// raw_bird1_6_18_2007; turning daily tables off returns to raw_bird1.
TEST_F(BatchWindowTest, DailyNameFromTheClickedFile)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    w->batch_name->setText("bird1");
    w->ref_time->setVisible(true);
    click("batch_choices");
    w->daily_raw_tables->setItemIndex(1);
    click("goto_parameters");
    click("features_calc");
    w->DirectoryListBox1->setDirectory(dir.path());
    click("show_files");
    clickSoundFile(0);
    EXPECT_EQ(w->daily_raw_name->text(), "raw_bird1_6_18_2007");
    w->daily_raw_tables->setItemIndex(0);
    EXPECT_EQ(w->daily_raw_name->text(), "raw_bird1");
}

TEST_F(BatchWindowTest, SavingCriteriaAndMoveOptions)
{
    QTemporaryDir dir;
    w->wav_selection->setItemIndex(1);
    EXPECT_FALSE(option->accept_all_files);
    EXPECT_TRUE(w->saving_thresh->isHidden() == false);
    w->target_sound_file_folder->setText(dir.filePath("moved/"));
    // Choosing to move rejected files makes the target folder at once and reports it, while
    // move_sound_files stays off for accepted files.
    w->move_options->setItemIndex(2);
    // The window files rejected files itself: the output stage moves no accepted file.
    EXPECT_EQ(w->RejectedFileChoice(), 2);
    EXPECT_FALSE(option->move_sound_files);
    EXPECT_EQ(option->output_folder_sound[0], dir.filePath("moved/"));
    EXPECT_TRUE(QDir(dir.filePath("moved")).exists());
    EXPECT_EQ(ui::DialogScript::shownTexts().last(), "Folder created, Okay!");
    EXPECT_TRUE(w->move_to->isHidden() == false);
    EXPECT_TRUE(w->test2->isEnabled());
    w->move_options->setItemIndex(1);
    EXPECT_EQ(w->RejectedFileChoice(), 1);
    EXPECT_FALSE(option->delete_rejected);
    EXPECT_FALSE(option->move_sound_files);
    EXPECT_FALSE(w->move_to->isHidden() == false);
    // A dry run alters no file.
    w->save1->setItemIndex(3);
    // Saving nothing (item 3) makes RejectedFileChoice read 0 although move_options still holds
    // the delete choice.
    EXPECT_EQ(w->RejectedFileChoice(), 0);
    w->save1->setItemIndex(1);
    // All files saved: moving goes back to "Do not alter files/folders".
    w->wav_selection->setItemIndex(0);
    EXPECT_TRUE(option->accept_all_files);
    EXPECT_EQ(w->move_options->itemIndex(), 0);
    EXPECT_EQ(w->RejectedFileChoice(), 0);
    EXPECT_FALSE(w->saving_thresh->isHidden() == false);

    // The saved criteria are 1.4 times the slider values: 100 gives 140 and 200 gives 280; the
    // syllables-per-file count is taken unchanged.
    w->SyllMinDurTb->setValue(100);
    EXPECT_FLOAT_EQ(option->syllable_duration_save, 140);
    w->BoutMinDurTB->setValue(200);
    EXPECT_FLOAT_EQ(option->bout_duration_save, 280);
    w->min_syllables->setValue(4);
    EXPECT_FLOAT_EQ(option->min_syllables_per_file, 4);
}

// For each rejected-file choice, the help button must mark only that line as chosen and say what
// the run does, including the rescue folder under the test home for a move that fails.
TEST_F(BatchWindowTest, TheHelpOfTheRejectedFilesChoiceSaysWhatTheRunDoes)
{
    QTemporaryDir dir;
    w->wav_selection->setItemIndex(1);
    w->target_sound_file_folder->setText(dir.filePath("moved/"));
    const QString rescue = home_->path() + "/rescue/";
    const struct {
        int choice;
        QStringList says;
    } cases[] = {
        {0, {"Do not alter files/folders (chosen): every sound file stays where it is"}},
        {1, {"Delete rejected sound files (chosen): each file the batch rejects is deleted",
             "A rejected file that cannot be deleted stays where it is"}},
        {2, {"Move rejected sound file (chosen): each file the batch rejects is moved, under its "
             "own name, into the folder you select",
             "is moved into the rescue folder " + rescue + " instead"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        w->move_options->item(c.choice)->click();
        ASSERT_EQ(w->RejectedFileChoice(), c.choice);
        ui::DialogScript::clear();
        click("BitBtn6");
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        const QString help = ui::DialogScript::shownTexts()[0];
        for (const QString& s : c.says)
            EXPECT_TRUE(help.contains(s)) << help.toStdString();
        // Only the chosen line is marked; accepted files never move, and nothing is copied.
        EXPECT_EQ(help.count("(chosen)"), 1);
        EXPECT_TRUE(help.contains("Accepted files always stay where they are"));
        EXPECT_FALSE(help.contains("copied"));
        // No Windows drive path may show in the help; folders appear as they map under the data
        // root.
        EXPECT_FALSE(help.contains("c:\\"));
    }
}

// Each output-table button feeds its name into the fields and options the run reads: a new file
// table, a chosen syllable table, a new raw table, then a changed raw table.
TEST_F(BatchWindowTest, OutputTableButtonsFeedTheRun)
{
    w->batch_name->setText("bird1");
    w->ref_time->setVisible(true);
    click("batch_choices");
    ui::DialogScript::answerText("files_of_r2");
    click("new_file_tableB");
    EXPECT_TRUE(tables().contains("files_of_r2"));
    EXPECT_EQ(w->file_table_name1->text(), "files_of_r2");
    EXPECT_EQ(w->file_table_name->text(), "files_of_r2");

    admin().exec("CREATE TABLE syll_old (recnum int)");
    // tableChooser is replaced so the choice returns a fixed table without a dialog; further down
    // an empty string plays the user's cancel.
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_old"); };
    click("BitBtn20");
    EXPECT_EQ(w->syllable_table_name1->text(), "syll_old");
    EXPECT_EQ(w->analysis_summary->item(1, 0)->text(), "syll_old");

    ui::DialogScript::answerText("raw_r2");
    click("features_output1");
    EXPECT_TRUE(tables().contains("raw_r2"));
    EXPECT_EQ(w->raw_features1->text(), "raw_r2");
    EXPECT_EQ(w->daily_raw_name->text(), "raw_r2");
    EXPECT_EQ(option->raw_features_table, "raw_r2");
    // A name no table can have changes nothing.
    ui::DialogScript::answerText("raw table 3");
    click("features_output1");
    EXPECT_EQ(w->raw_features1->text(), "raw_r2");
    // Cancelling the raw-table choice keeps the table chosen.
    DataForm->tableChooser = [](int) { return QString(); };
    click("change_raw_table");
    EXPECT_EQ(w->raw_features1->text(), "raw_r2");
    EXPECT_EQ(option->raw_features_table, "raw_r2");
    DataForm->tableChooser = [](int) { return QStringLiteral("raw_other"); };
    click("change_raw_table");
    EXPECT_EQ(w->daily_raw_name->text(), "raw_other");
    EXPECT_EQ(option->raw_features_table, "raw_other");
}

// A move folder that maps to no place is refused when chosen and when tested, and stops a run,
// without anything being created in the working directory.
TEST_F(BatchWindowTest, MoveFolderThatMapsNowhereIsRefusedAndNeverMade)
{
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    // The working directory is moved to an empty temporary folder so that a folder made from a
    // relative name would show up there.
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    w->wav_selection->setItemIndex(1);
    for (const char* folder : {"sound_data\\", "\\\\labserver\\songs\\"}) {
        w->target_sound_file_folder->setText(QString::fromLatin1(folder));
        ui::DialogScript::clear();
        // On the second pass the choice is already 2, so its click handler is called directly to
        // have the new folder checked again.
        if (w->move_options->itemIndex() == 2)
            w->move_optionsClick();
        else
            w->move_options->setItemIndex(2);
        w->test2Click();
        const QStringList texts = ui::DialogScript::shownTexts();
        // Two messages per folder, one from the choice and one from test2Click, each opening with
        // the folder in quotes.
        ASSERT_EQ(texts.size(), 2) << folder;
        for (const QString& t : texts)
            EXPECT_TRUE(t.startsWith(QString("\"%1\" names no place").arg(folder)))
                << t.toStdString();
    }
    // A run with such a folder does not start.
    w->batch_name->setText("bird1");
    ui::DialogScript::clear();
    click("batch_process");
    EXPECT_FALSE(w->running);
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("names no place"));
    QDir::setCurrent(before);
    // After the working directory is restored, the temporary one must still be empty.
    EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The default folder maps into the data root, where it is made.
    w->target_sound_file_folder->setText("c:\\bird1\\sound_data\\");
    ui::DialogScript::clear();
    w->move_optionsClick();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Folder created, Okay!"}));
    EXPECT_TRUE(QDir(home_->path() + "/bird1/sound_data").exists());
}

// Two visits to the review page append the summary twice, so each checked line is counted twice in
// the text.
TEST_F(BatchWindowTest, ReviewAppendsTheSummaryAtEveryVisit)
{
    w->batch_name->setText("bird1");
    w->ref_time->setVisible(true);
    click("batch_choices");
    w->hatched->setDate(QDate(2007, 5, 1));
    click("to_review");
    click("to_review");
    const QString text = w->batch_summary->toPlainText();
    EXPECT_TRUE(text.startsWith("Batch summary: "));
    EXPECT_EQ(text.count("Batch name: bird1.  This batch include a single subject/animal"), 2);
    EXPECT_EQ(text.count("Refernece time: 5/1/2007"), 2);
    EXPECT_EQ(text.count("Raw features table:  (no daily changing tables)"), 2);
    // The reference date is the batch's: settings row 1 keeps it.
    EXPECT_EQ(admin().scalar("SELECT hatching_date FROM settings WHERE num=1").toDate(),
              QDate(2007, 5, 1));
}

TEST_F(BatchWindowTest, ReviewCountsTheFilesWhoseNamesGiveATime)
{
    // Time stamps from the file names: the review says how many of the run's files have names
    // that give a time; the others take their file age.
    const QString line =
        "Time stamp: File name used for accurate stamp (if possible, for BRX generated files)";
    struct Case {
        QStringList names;
        QString added;
    };
    // The second name form, R1_June_18_2007_36000000, also counts as giving a time; when every
    // file does, the clause about file age is left off.
    const Case cases[] = {
        {{"a.wav", "b.wav", "c.wav"},
         ". Names that give a time: 0 of the run's 3 files; the others take their file age."},
        {{"bird1_June_18_2007_10_30_00.wav", "song.wav"},
         ". Names that give a time: 1 of the run's 2 files; the others take their file age."},
        {{"bird1_June_18_2007_10_30_00.wav", "R1_June_18_2007_36000000.wav"},
         ". Names that give a time: 2 of the run's 2 files."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(" ").toStdString());
        reopen();
        QTemporaryDir dir;
        for (const QString& name : c.names)
            WriteSong(dir.filePath(name));
        walkWizard("bird1", 1, dir.path(), false);
        ASSERT_EQ(w->format->itemIndex(), 2);
        // The last summary line starting with "Time stamp: " is the one compared, whole.
        QString shown;
        for (const QString& l : w->batch_summary->toPlainText().split('\n'))
            if (l.startsWith("Time stamp: "))
                shown = l;
        EXPECT_EQ(shown, line + c.added);
    }
}

TEST_F(BatchWindowTest, TheRunStampsEachFileByTheTimeStampSourceChosen)
{
    // A name that gives 18 June 2007 on a file last written on 1 May 2024: the run stamps the
    // file by the source the page shows, whatever another window set in the block meanwhile.
    struct Case {
        int source;      // item of the page's `format`
        int other;       // the block's source set elsewhere before "Batch all "
        int day_serial;  // the day of the file's row
    };
    // The two cases swap which source the page shows and which is set in the shared block just
    // before the run; their expected day serials differ, so a run that read the block would write
    // the wrong day.
    const Case cases[] = {{1, 2, 45413}, {2, 1, 39251}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        reopen();
        QTemporaryDir dir;
        const QString path = dir.filePath("bird1_June_18_2007_10_30_00.wav");
        WriteSong(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // The modification time is set to 1 May 2024 so that the file's age and its name's
            // date give different days.
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(6, 0)),
                                      QFileDevice::FileModificationTime));
        }
        const QString batch = QString("stamp%1").arg(c.source);
        w->batch_mode->setItemIndex(1);
        w->batch_name1->setText(batch);
        click("batch_choices");
        w->save1->setItemIndex(0);
        click("goto_parameters");
        click("features_calc");
        w->DirectoryListBox1->setDirectory(dir.path());
        click("show_files");
        click("test_time_stamp");
        w->format->findChildren<QRadioButton*>()[c.source]->click();
        ASSERT_EQ(option->format.itemIndex(), c.source);
        clickSoundFile(0);
        click("to_segmentation");
        click("segmentation_done");
        click("to_output");
        click("to_review");
        // Sets the shared block's source to the other item after the page's choice, as another
        // window might.
        option->format.setItemIndex(c.other);
        click("batch_process");
        runIdle();
        ASSERT_EQ(w->status->text(), "The batch is now complete");
        const std::vector<int> days = column("SELECT FLOOR(file_age) FROM file_table_" + batch);
        EXPECT_EQ(days, std::vector<int>{c.day_serial});
        // After the run the shared block holds the page's source again.
        EXPECT_EQ(option->format.itemIndex(), c.source);
    }
}

// Sets each control of the segmentation panel, presses save, and reads the twelve keys back from
// settings row 1.
TEST_F(BatchWindowTest, SegmentationSaveWritesTheTwelveKeys)
{
    w->Frame1->segment_by->setCurrentIndex(2);
    w->Frame1->secondaryFeatureDD->setCurrentIndex(6);
    w->Frame1->segmentation_flip->setItemIndex(1);
    w->Frame1->secondaryComparisonRB->setItemIndex(1);
    w->Frame1->smoothGraphCB->setChecked(true);
    w->Frame1->adaptThreshCB->setChecked(false);
    w->Frame1->secondaryFeatureCB->setChecked(true);
    w->Frame1->secondaryLogicRB->setItemIndex(1);
    w->Frame1->hp_small->setValue(30);
    w->Frame1->hp_big->setValue(600);
    w->Frame1->min_stop_durTb->setValue(19);
    w->Frame1->bout_stop->setValue(120);
    // With these settings hp_small and the secondary feature box are shown while hp_big is hidden.
    EXPECT_TRUE(w->Frame1->hp_small->isHidden() == false);
    EXPECT_FALSE(w->Frame1->hp_big->isHidden() == false);
    EXPECT_TRUE(w->Frame1->secondaryFeatureDD->isHidden() == false);
    click("save");
    const struct {
        const char* key;
        int value;
    } keys[] = {{"pri_segmented_feature", 2}, {"sec_segmented_feature", 6}, {"pri_lt", 1},
                {"sec_lt", 1},    {"smooth_feature", 1},    {"hp_small", 30},
                {"hp_big", 600},  {"adapt_thresh", 0},      {"sec_segmentation", 1},
                {"sec_logic", 1}, {"syllable_duration_reject", 19}, {"bout_duration_reject", 120}};
    for (const auto& k : keys)
        EXPECT_EQ(admin().scalar(QString("SELECT `%1` FROM settings WHERE num=1").arg(k.key)).toInt(),
                  k.value)
            << k.key;
    // The minimum stop value 19 reaches both bout_stop_frames and the bout_stop slider's position.
    EXPECT_FLOAT_EQ(option->bout_stop_frames, 19);
    EXPECT_EQ(option->bout_stop.position(), 19);
    // The bout end at 120 moved the Options window's criterion to its nearest position, 86.
    EXPECT_EQ(option->BoutMinDurTB.position(), 86);
    EXPECT_FLOAT_EQ(option->bout_duration_save, static_cast<float>(86 * 1.4));
    EXPECT_EQ(option->seg_active.sec_logic, 1);
    // seg_active holds hp_small at 100 times the control: 30 gives 3000.
    EXPECT_DOUBLE_EQ(option->seg_active.hp_small, 3000);
}

// A fixture whose BeforeOpening writes settings row 1 before the window is made, so the controls
// must be read from that row.
class BatchWindowWithSettings : public BatchWindowTest {
protected:
    void BeforeOpening() override
    {
        admin().exec("UPDATE settings SET pri_segmented_feature=4, deriv_thresh=80, "
                     "entropy_thresh=100, sec_segmented_feature=6, smooth_feature=1, "
                     "adapt_thresh=1, hp_small=20, hp_big=700, sec_segmentation=1, sec_logic=1, "
                     "display_contrast=1200, fine_segmentation=0, FFT_window=512, "
                     "advance_window=88, frequency_range=3, hatching_date='2007-05-01' WHERE num=1");
    }
};

TEST_F(BatchWindowWithSettings, ControlsComeFromSettingsRow1)
{
    EXPECT_EQ(w->Frame1->segment_by->currentIndex(), 4);  // the saved primary feature stays
    EXPECT_EQ(w->Frame1->secondaryFeatureDD->currentIndex(), 6);
    // deriv_thresh 80 and entropy_thresh 100 from the update reach derivTB and entropyTb, and
    // display_contrast 1200 the brightness slider.
    EXPECT_EQ(w->derivTB->value(), 80);
    EXPECT_EQ(w->entropyTb->value(), 100);
    EXPECT_EQ(w->sldrBrightness->value(), 1200);
    EXPECT_EQ(w->Frame1->hp_small->value(), 20);
    EXPECT_EQ(w->Frame1->hp_big->value(), 700);
    EXPECT_TRUE(w->Frame1->smoothGraphCB->isChecked());
    EXPECT_TRUE(w->Frame1->adaptThreshCB->isChecked());
    EXPECT_TRUE(w->Frame1->secondaryFeatureCB->isChecked());
    EXPECT_EQ(w->data_window->value(), 512);
    EXPECT_EQ(w->advance->value(), 88);
    EXPECT_EQ(w->frequency_range->value(), 3);
    EXPECT_EQ(option->FFT_window, 512);
    EXPECT_EQ(option->seg_active.pri_segmented_feature, 4);
    EXPECT_FLOAT_EQ(option->seg_active.deriv_thresh, 80);
    EXPECT_EQ(option->seg_active.sec_logic, 1);
    // The same factor of 100 as in the save test: hp_small 20 in the row gives 2000.
    EXPECT_DOUBLE_EQ(option->seg_active.hp_small, 2000);
    EXPECT_EQ(w->hatched->date(), QDate(2007, 5, 1));
    EXPECT_EQ(w->reference_date, 39203);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
}

// A fixture that deletes every settings row before the window opens.
class BatchWindowWithoutSettingsRow : public BatchWindowTest {
protected:
    void BeforeOpening() override { admin().exec("DELETE FROM settings"); }
};

TEST_F(BatchWindowWithoutSettingsRow, DefaultsWhenTheSettingsCannotBeRead)
{
    // With no row to read, the window shows this message and falls back to defaults, such as 60
    // for derivTB and the first segmentation feature.
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(
        "could not open the settings table, default settings will be applied"));
    EXPECT_EQ(w->derivTB->value(), 60);
    EXPECT_EQ(w->Frame1->segment_by->currentIndex(), 0);
}

}  // namespace
