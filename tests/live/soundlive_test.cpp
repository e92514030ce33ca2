// The live window without files: start-up from the settings rows, folders it makes or replaces,
// Start with nothing active or with rows that cannot be used, Stop, Close, the segmentation
// panel and its Save, the sliders of a channel, and the window on a small screen.
#include "live_fixture.h"

#include "processing/ui/segmentationframe.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "support/segmentation_walk.h"
#include "support/windowfit.h"

#include <QAction>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QChartView>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <vector>

TEST_F(LiveWindowTest, StartUpFillsTheChannelsFromRowsThreeToTenAndMakesTheirFolders)
{
    EXPECT_EQ(w->windowTitle(), "Sound Processing Live 2011.08");
    EXPECT_EQ(w->startup_state->text(), "Ready");
    EXPECT_TRUE(w->start->isEnabled());
    EXPECT_FALSE(w->stop->isEnabled());
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(w->ID[ch]->text(), QStringLiteral("b%1").arg(ch + 1));
        EXPECT_EQ(w->syllable_table[ch]->text(), QStringLiteral("syll_b%1").arg(ch + 1));
        EXPECT_EQ(w->save[ch]->currentIndex(), 0);
        EXPECT_EQ(w->DerivThresh[ch]->value(), kRecipeThreshold);
        // A new settings table gives channel ch the folders in(ch + 1) and out(ch + 1).
        // The stored "c:\\brx\\in1" shows as the folder it maps to, and stays stored as it was.
        EXPECT_EQ(w->chan_in[ch]->text(), platform::brxHome() + QStringLiteral("/in%1").arg(ch + 1));
        EXPECT_EQ(w->chan_out[ch]->text(), platform::brxHome() + QStringLiteral("/out%1").arg(ch + 1));
        EXPECT_TRUE(QFileInfo(In(ch)).isDir());
        EXPECT_TRUE(QFileInfo(platform::mapPath(w->chan_out[ch]->text())).isDir());
        // The age from the hatching date, the tables named from the animal.
        const int days = static_cast<int>(QDate(2007, 5, 1).daysTo(QDate::currentDate()));
        EXPECT_EQ(w->age[ch]->value(), days);
        EXPECT_EQ(w->ms_table[ch]->text(), QStringLiteral("raw_b%1_%2").arg(ch + 1).arg(days));
        EXPECT_EQ(w->file_table[ch]->text(), QStringLiteral("file_table_b%1").arg(ch + 1));
    }
    EXPECT_TRUE(QFileInfo(platform::brxHome() + "/tmpSound").isDir());
    EXPECT_TRUE(tables().contains("file_table_b1"));
    EXPECT_EQ(ui::DialogScript::unanswered(), 0) << ui::DialogScript::shownTexts().join("\n").toStdString();
}

class LiveWindowBadFolders : public LiveWindowTest {
protected:
    void BeforeOpening() override
    {
        // A network share maps nowhere here; a folder whose place is taken by a file cannot be
        // made.
        Row(1, "input_folder", QStringLiteral("\\\\server\\share\\in"));
        QFile blocker(platform::brxHome() + "/blocked");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        Row(2, "output_folder_sound", QStringLiteral("c:\\blocked\\out"));
    }
};

TEST_F(LiveWindowBadFolders, AFolderThatCannotBeMadeIsReplacedByTheChannelsDefault)
{
    EXPECT_EQ(w->chan_in[1]->text(), platform::brxHome() + "/in1/");
    EXPECT_EQ(w->chan_out[2]->text(), platform::brxHome() + "/out2/");
    EXPECT_TRUE(QFileInfo(platform::brxHome() + "/in1").isDir());
    const QStringList shown = ui::DialogScript::shownTexts();
    EXPECT_TRUE(shown.filter("The input folder for chan1 is not accessible, VL+ has succeeded to "
                             "revert to the defauld channel c:\\brx\\in1")
                    .size()
                == 1)
        << shown.join("\n").toStdString();
    EXPECT_EQ(shown.filter("output folder for chan2").size(), 1);
    // The row gets the replacement at the next save.
    w->close();
    EXPECT_EQ(RowText(4, "input_folder"), "c:\\brx\\in1\\");
}

TEST_F(LiveWindowTest, StartWithEveryChannelPausedSaysSoAndMonitorsNothing)
{
    ui::DialogScript::clear();
    Start();
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"No channel is currently active. Go to 'Animals & Tables' and "
                           "activate at least one channel"}));
    EXPECT_FALSE(w->monitoring);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->start->isEnabled());
    EXPECT_EQ(w->rec[0]->text(), "Pause");
}

TEST_F(LiveWindowTest, StartRefusesRowsItCannotUseNamingChannelAndKeyBeforeLockingAnything)
{
    // A settings table made elsewhere may hold texts where numbers belong.
    admin().exec("ALTER TABLE settings MODIFY hp_big varchar(10) NOT NULL DEFAULT '500'");
    admin().exec("UPDATE settings SET hp_big='abc' WHERE num=7");
    w->ID[2]->setText("b3");
    w->save[2]->setCurrentIndex(live::kSyllables);
    w->save[4]->setCurrentIndex(live::kAll);
    w->save[6]->setCurrentIndex(live::kRaw);
    Row(6, "bird_ID", "b 7");
    w->ID[6]->setText("b 7");
    ui::DialogScript::clear();
    Start();
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("Channel 5 (settings row 7), hp_big: \"abc\" is not a whole number"))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Channel 7 (settings row 9), bird_ID: the animal \"b 7\""));
    EXPECT_FALSE(shown[0].contains("Channel 3"));
    EXPECT_FALSE(w->monitoring);
    EXPECT_FALSE(w->ID[2]->isReadOnly());
    EXPECT_TRUE(w->start->isEnabled());
    // Nothing was made either.
    EXPECT_FALSE(tables().contains("syll_b3"));

    // A paused channel's row does not keep the others from starting.
    w->save[4]->setCurrentIndex(live::kPause);
    w->save[6]->setCurrentIndex(live::kPause);
    ui::DialogScript::clear();
    Start();
    EXPECT_TRUE(w->monitoring);
    EXPECT_TRUE(w->ID[2]->isReadOnly());
    EXPECT_FALSE(w->start->isEnabled());
    EXPECT_TRUE(w->stop->isEnabled());
    EXPECT_EQ(w->rec[2]->text(), "monitoring...");
    EXPECT_EQ(w->rec[4]->text(), "Pause");
    EXPECT_EQ(w->startup_state->text(), "Monitoring channels");
    // The tables of the channel's save mode, made at Start.
    EXPECT_TRUE(tables().contains("syll_b3"));
}

TEST_F(LiveWindowTest, TheTablesAreMadeAtEveryStartAndWhileMonitoringTheWindowStays)
{
    w->save[0]->setCurrentIndex(live::kAll);
    w->save[1]->setCurrentIndex(live::kSoundOnly);
    // The size policy, under which the raw-feature table of today's age is the one files go to.
    w->folder_choice->setItemIndex(0);
    Start();
    const int days = static_cast<int>(QDate(2007, 5, 1).daysTo(QDate::currentDate()));
    const QString raw = QStringLiteral("raw_b1_%1").arg(days);
    EXPECT_TRUE(tables().contains("syll_b1"));
    EXPECT_TRUE(tables().contains(raw));
    EXPECT_FALSE(tables().contains("syll_b2"));

    // The window refuses to close while it monitors.
    QCloseEvent close;
    QApplication::sendEvent(w, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(w->startup_state->text(), "Stop monitoring before closing the window");

    w->stopClick();
    EXPECT_EQ(w->rec[0]->text(), "engine off");
    EXPECT_EQ(w->startup_state->text(), "Stopped");
    EXPECT_FALSE(w->ID[0]->isReadOnly());
    // Dropped meanwhile (by another program, or another window): made again at the next Start.
    admin().exec("DROP TABLE syll_b1");
    admin().exec("DROP TABLE " + raw);
    Start();
    EXPECT_TRUE(tables().contains("syll_b1"));
    EXPECT_TRUE(tables().contains(raw));
    w->stopClick();
    // Under the daily policy a day's raw-feature table comes with the day's first file.
    w->folder_choice->setItemIndex(1);
    admin().exec("DROP TABLE " + raw);
    Start();
    EXPECT_FALSE(tables().contains(raw));
    w->stopClick();
}

TEST_F(LiveWindowTest, CloseWritesTheChannelsToRowsThreeToTen)
{
    // Folders shown where they map and left as they were are written back in their stored form.
    ASSERT_EQ(w->chan_in[0]->text(), platform::brxHome() + "/in1");
    w->save[0]->setCurrentIndex(live::kAll);
    w->save[3]->setCurrentIndex(live::kRaw);
    w->ID[3]->setText("zf_104");
    w->chan_in[5]->setText("c:\\brx\\in_six\\");
    w->chan_out[7]->setText("/data/birds/out8/");
    // A folder longer than the 50 characters a settings table is made with is kept whole.
    w->chan_out[6]->setText(QString(60, 'x'));
    EXPECT_EQ(w->chan_out[6]->text().size(), 60);
    w->close();
    EXPECT_EQ(RowText(3, "save"), "4");
    EXPECT_EQ(RowText(6, "save"), "3");
    EXPECT_EQ(RowText(4, "save"), "0");
    EXPECT_EQ(RowText(6, "bird_ID"), "zf_104");
    EXPECT_EQ(RowText(3, "input_folder"), "c:\\brx\\in1");
    EXPECT_EQ(RowText(3, "output_folder_sound"), "c:\\brx\\out1");
    EXPECT_EQ(RowText(8, "input_folder"), "c:\\brx\\in_six\\");
    EXPECT_EQ(RowText(10, "output_folder_sound"), "/data/birds/out8/");
    EXPECT_EQ(RowText(9, "output_folder_sound"), QString(60, 'x'));
    // The launcher shows again.
    EXPECT_TRUE(StartForm->isVisible());
}

// A folder stored in its Windows form: shown under the data root, it is longer than the stored
// text (here longer than the 50 characters a settings table is made with).
class LiveWindowLongRoot : public LiveWindowTest {
protected:
    void BeforeOpening() override
    {
        Row(2, "input_folder", "c:\\brx\\" + QString(43, 'f'));
    }
};

TEST_F(LiveWindowLongRoot, AFolderEditedWhereItIsShownIsKeptAsTyped)
{
    QLineEdit* in3 = w->chan_in[2];
    const QString shown = in3->text();
    const QString root = platform::brxHome() + "/";
    ASSERT_TRUE(shown.startsWith(root)) << shown.toStdString();
    ASSERT_GT(shown.size(), 50);
    const QString first = RowText(3, "input_folder");
    // The user changes the last letter of the folder shown and saves.
    in3->setFocus();
    in3->end(false);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(in3, &back);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(in3, &press);
    const QString typed = shown.chopped(1) + "x";
    ASSERT_EQ(in3->text().toStdString(), typed.toStdString());
    w->findChild<QPushButton*>("Save_config")->click();
    // Kept whole, as typed; the others stay as stored.
    EXPECT_EQ(RowText(5, "input_folder").toStdString(), typed.toStdString());
    EXPECT_EQ(RowText(3, "input_folder").toStdString(), first.toStdString());
    w->close();
    EXPECT_EQ(RowText(5, "input_folder").toStdString(), typed.toStdString());
}

TEST_F(LiveWindowTest, ThresholdSlidersWriteTheirRowAndShowTheirThreshold)
{
    w->DerivThresh[3]->setValue(100);
    EXPECT_EQ(w->deriv_ind[3]->text(), "25");
    EXPECT_FLOAT_EQ(option->seg_active.deriv_thresh, 100);
    EXPECT_EQ(w->thresh[3]->y(), 100 * (Tsound_live::kSliderHeight - 10) / 125 + 6);
    EXPECT_EQ(RowText(6, "deriv_thresh"), "100");
    EXPECT_DOUBLE_EQ(w->Frame1->NumLab3->value(), 20.0);
    w->entropyThresh[3]->setValue(40);
    EXPECT_EQ(RowText(6, "entropy_thresh"), "40");
    EXPECT_FLOAT_EQ(w->channel_segmentation[3].entropy_thresh, 40);
    // The gain of the sonograms.
    w->Brightness[5]->setValue(700);
    EXPECT_NEAR(w->display_gains[5], std::exp(1.0), 1e-5);
    EXPECT_NEAR(w->display_gains[0], std::exp(3000.0 / 700), 1e-3);
}

TEST_F(LiveWindowTest, ThePanelOpenedAndSavedLeavesItsRowAsItWas)
{
    Row(2, "hp_big", "644");
    Row(2, "hp_small", "37");
    Row(2, "adapt_thresh", "1");
    Row(2, "pri_segmented_feature", "4");
    w->LoadChannelSegmentation();
    // Save before any panel was opened writes nothing, neither a channel's row nor row 2.
    const QString row2 = RowText(2, "pri_segmented_feature");
    w->Frame1->segment_by->setCurrentIndex(6);
    w->Frame1->save->click();
    EXPECT_EQ(RowText(2, "pri_segmented_feature"), row2);
    EXPECT_EQ(RowText(5, "pri_segmented_feature"), "4");

    w->show_segmentation_panel1Click(2);
    EXPECT_TRUE(w->segment_panels->isVisibleTo(w));
    EXPECT_EQ(w->panel_channel, 3);
    EXPECT_EQ(w->Frame1->hp_big->value(), 644);
    EXPECT_EQ(w->Frame1->hp_small->value(), 37);
    EXPECT_EQ(w->Frame1->segment_by->currentIndex(), 4);
    w->Frame1->save->click();
    EXPECT_FALSE(w->segment_panels->isVisibleTo(w));
    for (const char* key : {"hp_big", "hp_small", "adapt_thresh", "pri_segmented_feature"})
        EXPECT_EQ(RowText(5, key), QString::fromLatin1(key) == "hp_big"      ? "644"
                                   : QString::fromLatin1(key) == "hp_small"  ? "37"
                                   : QString::fromLatin1(key) == "adapt_thresh" ? "1"
                                                                                 : "4")
            << key;
    // The channel's cache holds the lambda the segmentation sets' helper makes of 644.
    EXPECT_DOUBLE_EQ(w->channel_segmentation[2].hp_big, SegmentationSet::HpBigFromPosition(644));
    EXPECT_DOUBLE_EQ(w->channel_segmentation[2].hp_small, 3700);

    // A change in the panel reaches the row at Save.
    w->show_segmentation_panel1Click(2);
    w->Frame1->segment_by->setCurrentIndex(1);
    w->Frame1->save->click();
    EXPECT_EQ(RowText(5, "pri_segmented_feature"), "1");
    EXPECT_EQ(w->channel_segmentation[2].pri_segmented_feature, 1);
}

TEST_F(LiveWindowTest, APanelSettingReachesItsChannelsRowAndSettingsAtOnce)
{
    using Applied = std::function<bool(const SegmentationSet&)>;
    struct Case {
        const char* handler;
        std::function<void(TFrame1&)> change;
        const char* key;
        const char* stored;
        Applied applied;
    };
    const std::vector<Case> cases = {
        {"segment_byChange",
         [](TFrame1& f) {
             f.segment_by->setCurrentIndex(4);
             emit f.segment_by->activated(4);
         },
         "pri_segmented_feature", "4",
         [](const SegmentationSet& s) { return s.pri_segmented_feature == 4; }},
        {"smoothGraphCBClick", [](TFrame1& f) { f.smoothGraphCB->click(); }, "smooth_feature",
         "1", [](const SegmentationSet& s) { return s.smooth_feature; }},
        {"adaptThreshCBClick", [](TFrame1& f) { f.adaptThreshCB->click(); }, "adapt_thresh", "1",
         [](const SegmentationSet& s) { return s.adapt_thresh; }},
        {"secondaryFeatureCBClick", [](TFrame1& f) { f.secondaryFeatureCB->click(); },
         "sec_segmentation", "1", [](const SegmentationSet& s) { return s.sec_segmentation; }},
        {"hp_smallChange", [](TFrame1& f) { f.hp_small->setValue(30); }, "hp_small", "30",
         [](const SegmentationSet& s) { return s.hp_small == 3000; }},
        {"hp_bigChange", [](TFrame1& f) { f.hp_big->setValue(400); }, "hp_big", "400",
         [](const SegmentationSet& s) {
             return s.hp_big == SegmentationSet::HpBigFromPosition(400);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // Channel 3 (row 5) starts from a new row's values.
        for (const char* key :
             {"pri_segmented_feature", "smooth_feature", "adapt_thresh", "sec_segmentation"})
            Row(2, key, "0");
        Row(2, "hp_small", "50");
        Row(2, "hp_big", "500");
        w->LoadChannelSegmentation();
        ASSERT_FALSE(c.applied(w->channel_segmentation[2]));
        // The panel opened, changed and closed again without Save.
        w->show_segmentation_panel[2]->click();
        ASSERT_TRUE(w->segment_panels->isVisibleTo(w));
        c.change(*w->Frame1);
        EXPECT_EQ(RowText(5, c.key), c.stored);
        EXPECT_TRUE(c.applied(w->channel_segmentation[2]));
        w->show_segmentation_panel[2]->click();
        ASSERT_FALSE(w->segment_panels->isVisibleTo(w));
        // The channel's next file segments with it; no other channel changed.
        EXPECT_TRUE(c.applied(w->ContextOf(2).segmentation));
        EXPECT_FALSE(c.applied(w->channel_segmentation[3]));
        EXPECT_NE(RowText(6, c.key), c.stored);
    }
}

TEST_F(LiveWindowTest, TheSecondarySwitchShowsOrHidesItsChannelsSecondaryThreshold)
{
    // Channel 5: hidden at load; ticking the switch in its panel shows its slider.
    EXPECT_FALSE(w->entropyThresh[4]->isVisibleTo(w));
    w->show_segmentation_panel[4]->click();
    w->Frame1->secondaryFeatureCB->click();
    EXPECT_TRUE(w->entropyThresh[4]->isVisibleTo(w));
    w->show_segmentation_panel[4]->click();
    EXPECT_TRUE(w->entropyThresh[4]->isVisibleTo(w));
    // Channel 1: shown at load; unticking the switch hides it, and only it.
    Row(0, "sec_segmentation", "1");
    EXPECT_TRUE(w->entropyThresh[0]->isVisibleTo(w));
    w->show_segmentation_panel[0]->click();
    ASSERT_TRUE(w->Frame1->secondaryFeatureCB->isChecked());
    w->Frame1->secondaryFeatureCB->click();
    EXPECT_FALSE(w->entropyThresh[0]->isVisibleTo(w));
    EXPECT_TRUE(w->entropyThresh[1]->isVisibleTo(w));
    EXPECT_TRUE(w->entropyThresh[4]->isVisibleTo(w));
}

TEST_F(LiveWindowTest, TwoChannelsChooseOneTableAndCancelChangesNothing)
{
    DataForm->CreateSyllableTable(QStringLiteral("syll_shared"));
    // "Change table": channel 1, then channel 2, choose the same table.
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_shared"); };
    w->change_table[0]->click();
    w->change_table[1]->click();
    for (int ch : {0, 1}) {
        EXPECT_EQ(w->syllable_table[ch]->text(), "syll_shared") << ch;
        EXPECT_EQ(RowText(ch + 3, "syllable_table"), "syll_shared") << ch;
    }
    // Cancel leaves the channel's table and counters as they were.
    w->folder_size[1]->setValue(7);
    DataForm->tableChooser = [](int) { return QString(); };
    w->change_table[1]->click();
    EXPECT_EQ(w->syllable_table[1]->text(), "syll_shared");
    EXPECT_EQ(w->folder_size[1]->value(), 7);

    // "New table": both channels type the same name.
    for (int ch : {0, 1}) {
        ui::DialogScript::answerText(QStringLiteral("pair"));
        w->new_table[ch]->click();
    }
    for (int ch : {0, 1}) {
        EXPECT_EQ(w->syllable_table[ch]->text(), "syll_pair") << ch;
        EXPECT_EQ(RowText(ch + 3, "syllable_table"), "syll_pair") << ch;
    }
    w->folder_size[2]->setValue(7);
    ui::DialogScript::answerText(QString(), false);
    w->new_table[2]->click();
    EXPECT_EQ(w->syllable_table[2]->text(), "syll_b3");
    EXPECT_EQ(RowText(5, "syllable_table"), "syll_b3");
    EXPECT_EQ(w->folder_size[2]->value(), 7);
    EXPECT_EQ(ui::DialogScript::unanswered(), 0);
}

TEST_F(LiveWindowTest, AChannelWithoutAnAgeKeepsItsFoldersAndSaysSo)
{
    // A settings table made elsewhere may hold a hatching date that is no date; channel 8 is
    // paused, so Start goes on for channel 3.
    admin().exec("ALTER TABLE settings MODIFY hatching_date varchar(20) NOT NULL "
                 "DEFAULT '2010-01-01'");
    admin().exec("UPDATE settings SET hatching_date='never' WHERE num=10");
    w->save[2]->setCurrentIndex(live::kSyllables);
    ui::DialogScript::clear();
    Start();
    EXPECT_TRUE(w->monitoring);
    EXPECT_TRUE(ui::DialogScript::shownTexts().contains(
        "Folders for output (wave files) could not be changed!"))
        << ui::DialogScript::shownTexts().join("\n").toStdString();
    EXPECT_FALSE(option->output_folder_sound[3].isEmpty());
    w->stopClick();
}

TEST_F(LiveWindowTest, TheSavingCriteriaLabelsAtLoadAndTheMainMenu)
{
    // A window as the launcher opens it: the labels show the values of the sliders, which
    // stand where the Options window's do: 420, 28 (the fixture's window moved "or if bout
    // duration is longer than" to 20, and the Options window's with it) and 1.
    StartForm->live->click();
    Tsound_live* fresh = Keep(sound_live);
    EXPECT_DOUBLE_EQ(fresh->SyllDurLow->value(), 420);
    EXPECT_EQ(fresh->BoutMinDurTB->value(), kRecipeBoutPosition);
    EXPECT_DOUBLE_EQ(fresh->BoutDurLow->value(), 28);
    EXPECT_DOUBLE_EQ(fresh->mean_syllable_num->value(), fresh->min_syllables->value());
    EXPECT_DOUBLE_EQ(fresh->mean_syllable_num->value(), 1);
    fresh->min_syllables->setValue(3);
    EXPECT_DOUBLE_EQ(fresh->mean_syllable_num->value(), 3);

    // File: "new", "close", "Exit"; Edit: "copy", "paste".
    auto* menu = w->findChild<QMenuBar*>("MainMenu1");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* top : menu->actions()) {
        captions << top->text();
        for (QAction* a : top->menu()->actions())
            captions << a->text();
    }
    EXPECT_EQ(captions, QStringList({"&File", "new", "close", "Exit", "&Edit", "copy", "paste"}));
    // Copy and paste work on the edit that has the focus.
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    w->pages->setCurrentWidget(w->tables_page);
    w->ID[0]->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->ID[0]);
    w->ID[0]->selectAll();
    w->copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "b1");
    w->ID[5]->clear();
    w->ID[5]->setFocus();
    QApplication::processEvents();
    w->paste1->trigger();
    EXPECT_EQ(w->ID[5]->text(), "b1");
    // "new" opens another live window, the newest; "close" closes this one.
    w->new1->trigger();
    ASSERT_NE(sound_live, w);
    Tsound_live* another = Keep(sound_live);
    EXPECT_TRUE(another->isVisible());
    w->close1->trigger();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(LiveWindowTest, SettingsPageControls)
{
    w->ProcTreshTB->setValue(20);
    EXPECT_EQ(w->Timer1->interval(), 200);
    EXPECT_EQ(w->ProcTreshN->value(), 200);
    w->SyllMinDurTb->setValue(200);
    EXPECT_DOUBLE_EQ(w->SyllDurLow->value(), 280);
    w->folder_choice->setItemIndex(0);
    EXPECT_FALSE(w->folder_size_limit->isHidden());
    EXPECT_TRUE(w->sizeH2->isHidden());
    w->folder_size_limit->setValue(100);
    EXPECT_EQ(w->folder_sizeN->value(), 100);
    w->advance->setValue(88);
    EXPECT_EQ(option->advance.position(), 88);
    EXPECT_NEAR(w->advanceTb->value(), 88 / 44.1, 1e-9);
    // The recorder: configured in server.ini, started detached; a failure shows.
    QStringList started;
    w->startDetached = [&started](const QString& program, const QStringList& arguments) {
        started << program << arguments;
        return program != "/no/such/recorder";
    };
    {
        QFile ini(platform::brxHome() + "/server.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("\nrecorder=/opt/rec/run --channels 8\n");
    }
    w->recorderClick();
    EXPECT_EQ(started, QStringList({"/opt/rec/run", "--channels", "8"}));
    EXPECT_TRUE(w->startup_state->text().contains("was started"));
    qputenv("VIRELLE_RECORDER", "/no/such/recorder");
    w->recorderClick();
    qunsetenv("VIRELLE_RECORDER");
    EXPECT_TRUE(w->startup_state->text().contains("could not be started"));
}

TEST_F(LiveWindowTest, TheWindowFitsTheScreenOnEveryPage)
{
    w->show();
    for (int i = 0; i < w->pages->count(); ++i) {
        w->pages->setCurrentIndex(i);
        windowfit::Settle();
        EXPECT_WINDOW_FITS(w, w->pages->tabText(i).toStdString());
        EXPECT_TRUE(windowfit::TextsWhole(w)) << w->pages->tabText(i).toStdString();
    }
}

TEST_F(LiveWindowTest, EachCounterStandsBesideItsOwnCaption)
{
    w->show();
    windowfit::Settle();
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        SCOPED_TRACE(ch);
        for (NumLabel* n : {w->syllable_num[ch], w->syll_dur[ch], w->bout_dur[ch], w->recnum[ch],
                            w->ms_recs[ch], w->file_table_recs[ch], w->age[ch], w->folder_size[ch]})
            EXPECT_TRUE(windowfit::BesideItsCaption(n, w));
    }
}

TEST_F(LiveWindowTest, TheActivityChartsLabelEachTickWithItsValue)
{
    w->show();
    w->pages->setCurrentWidget(w->activity_page);
    windowfit::Settle();
    for (int ch = 0; ch < Tsound_live::N; ++ch) {
        SCOPED_TRACE(ch);
        QChartView* view = w->Chart[ch];
        const QRectF plot = view->chart()->plotArea();
        int labels = 0;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            const QRectF at = text->sceneBoundingRect();
            bool ok = false;
            const double value = text->toPlainText().toDouble(&ok);
            if (!ok)
                continue;
            // The value axis (0 .. 10) left of the plot, the hours (0 .. 24) below it.
            if (at.right() <= plot.left() + 1) {
                const double at_value = (plot.bottom() - at.center().y()) / plot.height() * 10;
                EXPECT_NEAR(value, at_value, 0.2) << text->toPlainText().toStdString();
                ++labels;
            } else if (at.top() >= plot.bottom() - 1) {
                const double at_value = (at.center().x() - plot.left()) / plot.width() * 24;
                EXPECT_NEAR(value, at_value, 0.3) << text->toPlainText().toStdString();
                ++labels;
            }
        }
        EXPECT_GE(labels, 6);
    }
    // The segmentation panel a channel's button opens, in each state of its boxes; it stands
    // over the channels while it is open.
    w->pages->setCurrentIndex(0);
    w->show_segmentation_panel[2]->click();
    windowfit::Settle();
    ASSERT_TRUE(w->segment_panels->isVisible());
    windowfit::WalkSegmentationBoxes(*w->Frame1, [this](const std::string& state) {
        EXPECT_TRUE(windowfit::FitsScreen(w)) << state;
        EXPECT_TRUE(windowfit::ControlsWhole(w->Frame1)) << state;
        EXPECT_TRUE(windowfit::TextsWhole(w->Frame1)) << state;
    });
}
