// The window with slave channels opened from the launcher: start-up from rows 2 to 12, the
// settings example of the animal's tables, Change table, the threshold sliders, the save mode,
// closing before the start-up, too many slaves, and the window on a small screen.
#include "sal_fixture.h"

#include "frame/ui/animalsform.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QScrollArea>
#include <QCloseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

class SalSettingsExample : public SalTest {
protected:
    void BeforeOpening() override
    {
        // ID 001, slaves 1 and 2 active, the syllable table syll_001, an age of 40 days.
        Row(2, "hatching_date", QDate::currentDate().addDays(-40).toString(Qt::ISODate));
        ActiveInRow(1);
        Row(4, "active_or_slave", "7");
        Row(5, "active_or_slave", "0");
    }
};

TEST_F(SalSettingsExample, StartUpFillsRowsTwoToTwelveAndMakesTheAnimalsTables)
{
    EXPECT_EQ(w->windowTitle(), "Virelle with Brain 2.065");
    EXPECT_EQ(w->startup_state->text(), "ready");
    EXPECT_TRUE(w->start->isEnabled());
    // The launcher started the recorder before it opened the window.
    EXPECT_EQ(recorder_started.size(), 1);
    EXPECT_TRUE(w->recorder_state->text().contains("was started"));
    EXPECT_EQ(w->ID_1->text(), "001");
    EXPECT_EQ(w->bird_age->text(), "40");
    EXPECT_EQ(w->syllable_table1->text(), "syll_001");
    EXPECT_EQ(w->ms_table1->text(), "raw_001_40");
    EXPECT_EQ(w->file_table->text(), "file_table_001");
    EXPECT_TRUE(tables().contains("syll_001"));
    EXPECT_TRUE(tables().contains("file_table_001"));
    // Under the daily policy the day's raw-feature table comes with the day's first file.
    EXPECT_FALSE(tables().contains("raw_001_40"));
    // Under the size policy Start makes it for the two slave channels: 14 columns and five per
    // slave.
    w->folder_choice->setItemIndex(0);
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_EQ(column("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema=DATABASE() "
                     "AND table_name='raw_001_40'")[0],
              24);
    EXPECT_EQ(w->slaves_in_table->value(), 2);
    w->stopClick();
    // Any whole number but 0 checks a slave ("7" slave 2); "0" leaves slave 3 unchecked.
    EXPECT_TRUE(w->slave_active[0]->isChecked());
    EXPECT_TRUE(w->slave_active[1]->isChecked());
    EXPECT_FALSE(w->slave_active[2]->isChecked());
    EXPECT_FALSE(w->slave_active[3]->isChecked());
    EXPECT_EQ(w->num_slaves->value(), 2);
    EXPECT_FALSE(w->ch_Lb[0]->isVisibleTo(w));
    EXPECT_TRUE(w->ch_Lb[2]->isVisibleTo(w));
    EXPECT_EQ(w->ch_Lb[2]->text(), "Slave 3 is off (check 'active' to activate channel)");
    // The folders of rows 2 .. 12 (a new settings table's "c:\brx\in0" .. "c:\brx\in10"),
    // made, and shown where they map to.
    for (int k = 0; k < Tsal::kChannels; ++k) {
        EXPECT_EQ(w->chan_in[static_cast<size_t>(k)]->text(), platform::brxHome() + QStringLiteral("/in%1").arg(k));
        EXPECT_EQ(w->chan_out[static_cast<size_t>(k)]->text(), platform::brxHome() + QStringLiteral("/out%1").arg(k));
        EXPECT_TRUE(QFileInfo(In(k)).isDir()) << k;
    }
    // Checking slave 3 hides its off label and counts it; unchecking shows it again.
    w->slave_active[2]->setChecked(true);
    EXPECT_FALSE(w->ch_Lb[2]->isVisibleTo(w));
    EXPECT_EQ(w->num_slaves->value(), 3);
    w->slave_active[2]->setChecked(false);
    EXPECT_TRUE(w->ch_Lb[2]->isVisibleTo(w));
    EXPECT_EQ(ui::DialogScript::unanswered(), 0) << ui::DialogScript::shownTexts().join("\n").toStdString();
}

TEST_F(SalSettingsExample, ChangeTableChangesOnlyTheSyllableTable)
{
    admin().exec("CREATE TABLE bird7 LIKE syll_001");
    admin().exec("INSERT INTO bird7 (bird_ID) VALUES ('001'), ('001')");
    DataForm->tableChooser = [](int) { return QStringLiteral("bird7"); };
    w->table1Click();
    EXPECT_EQ(w->syllable_table1->text(), "bird7");
    EXPECT_EQ(w->recnum1->value(), 2);
    EXPECT_EQ(RowText(2, "syllable_table"), "bird7");
    // Raw-feature and file tables follow the animal, not the syllable table.
    EXPECT_EQ(w->ms_table1->text(), "raw_001_40");
    EXPECT_EQ(w->file_table->text(), "file_table_001");
    EXPECT_FALSE(tables().contains("bird7_40"));
    EXPECT_FALSE(tables().contains("file_table_bird7"));
    // The next file opens a new folder under the size policy.
    EXPECT_EQ(w->folder_size1->value(), 4201);

    // Cancel changes nothing.
    DataForm->tableChooser = [](int) { return QString(); };
    w->table1Click();
    EXPECT_EQ(w->syllable_table1->text(), "bird7");

    // New table: a brain table of the typed name.
    ui::DialogScript::answerText("brain_001");
    w->new_table1Click();
    EXPECT_EQ(w->syllable_table1->text(), "brain_001");
    EXPECT_TRUE(DataForm->HasBrainColumns("brain_001"));
    EXPECT_EQ(w->ms_table1->text(), "raw_001_40");
}

TEST_F(SalTest, ThresholdSlidersDrawTheirLinesSetTheEngineAndWriteRowTwo)
{
    struct Case {
        int position, y;
    };
    // The line of entropyThresh1 at its table's heights.
    for (const Case c : {Case{0, 0}, Case{18, 4}, Case{200, 55}, Case{360, 99}, Case{500, 138}}) {
        w->entropyThresh1->setValue(c.position);
        EXPECT_EQ(live::EntropyLineY(c.position), c.y);
        EXPECT_FLOAT_EQ(option->entropy_detect_thresh, static_cast<float>(-c.position * 0.01));
        EXPECT_NEAR(w->ent_ind1->value(), -c.position * 0.01, 1e-9);
        EXPECT_EQ(RowText(2, "entropy_thresh"), QString::number(c.position));
    }
    // Before a file has been analysed the image is empty: the lines draw nothing.
    EXPECT_TRUE(w->Image1->pixmap().isNull());
    w->DerivThresh1->setValue(125);
    EXPECT_EQ(w->deriv_ind1->value(), 0);
    EXPECT_EQ(RowText(2, "deriv_thresh"), "125");
    EXPECT_TRUE(w->EntropyB->isChecked());
    EXPECT_TRUE(w->DerivPowerB->isChecked());
    // Over an image: a red line at y = 99 and the yellow one at the primary's position.
    w->image_copy = QImage(663, 256, QImage::Format_RGB32);
    w->image_copy.fill(Qt::black);
    w->DerivThresh1->setValue(60);
    w->entropyThresh1->setValue(360);
    const QImage shown = w->Image1->pixmap().toImage();
    EXPECT_EQ(QColor(shown.pixel(10, 99)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(10, 60)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(shown.pixel(10, 120)), QColor(Qt::black));
}

TEST_F(SalTest, KeepingCriteriaGainsAndFolderPolicy)
{
    w->SyllMinDurTb->setValue(100);
    w->SyllMinDurTb->setValue(300);
    EXPECT_FLOAT_EQ(option->syllable_duration_save, 420.0f);
    w->BoutMinDurTB->setValue(100);
    EXPECT_DOUBLE_EQ(w->BoutDurLow->value(), 140.0);
    w->min_syllables->setValue(4);
    EXPECT_EQ(w->mean_syllable_num->value(), 4);
    // Charts keep 0 .. 500 until their gain is moved.
    EXPECT_DOUBLE_EQ(w->RChart[2]->Range().height(), 500.0);
    w->gain[2]->setValue(50);
    EXPECT_DOUBLE_EQ(w->RChart[2]->Range().height(), 10000.0);
    EXPECT_DOUBLE_EQ(w->RChart[3]->Range().height(), 500.0);
    // The size policy shows its limit.
    EXPECT_TRUE(w->folder_size_limit->isHidden());
    w->folder_choice->setItemIndex(0);
    EXPECT_FALSE(w->folder_size_limit->isHidden());
    EXPECT_TRUE(w->sizeH2->isHidden());
    w->folder_size_limit->setValue(500);
    EXPECT_EQ(w->folder_sizeN->value(), 500);
    w->ProcTreshTB->setValue(20);
    EXPECT_EQ(w->Timer1->interval(), 200);
    EXPECT_EQ(w->ProcTreshN->value(), 200);
    w->slow_execution->setValue(7);
    EXPECT_EQ(option->slow_execution_ms, 7);
    // Changing any output edit stores chan0_out's folder in row 2, in its stored form while the
    // edit shows it where it maps to.
    w->chan_out[4]->setText("c:\\brx\\elsewhere\\");
    EXPECT_EQ(w->chan_out[0]->text(), platform::brxHome() + "/out0");
    EXPECT_EQ(RowText(2, "output_folder_sound"), "c:\\brx\\out0");
}

TEST_F(SalTest, SavingNothingUnlocksTheEditsOnlyWhileStoppedAndWarns)
{
    ui::DialogScript::clear();
    w->save1->setItemIndex(1);
    EXPECT_TRUE(w->ID_1->isReadOnly());
    w->save1->setItemIndex(3);
    EXPECT_FALSE(w->ID_1->isReadOnly());
    EXPECT_FALSE(w->chan_in[0]->isReadOnly());
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Warning: No data will be saved!"}));
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_EQ(w->startup_state->text(), "Monitoring channels save nothing but sound files");
    EXPECT_TRUE(w->ID_1->isReadOnly());
    w->save1->setItemIndex(0);
    w->save1->setItemIndex(3);
    EXPECT_TRUE(w->ID_1->isReadOnly());
    w->stopClick();
    EXPECT_FALSE(w->ID_1->isReadOnly());
    EXPECT_EQ(w->startup_state->text(), "Stoped");
}

TEST_F(SalTest, SixActiveSlavesAreRefusedNamingTheCount)
{
    // Under the size policy, where Start makes the raw-feature table.
    w->folder_choice->setItemIndex(0);
    for (int s = 1; s <= 6; ++s)
        w->slave_active[static_cast<size_t>(s - 1)]->setChecked(true);
    ui::DialogScript::clear();
    Start();
    EXPECT_FALSE(w->monitoring);
    EXPECT_TRUE(w->start->isEnabled());
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("6 slave channels are active"));
    // Five are taken, and the raw-feature table is made for them.
    w->slave_active[5]->setChecked(false);
    Start();
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(w->slaves_in_table->value(), 5);
    w->stopClick();
}

TEST_F(SalTest, ARawTableWithTooFewSlaveColumnsIsDroppedOnlyAfterYes)
{
    // Today's table of an earlier session, made for no slave channel and holding rows; the size
    // policy, under which Start makes the table it files into.
    const int age = static_cast<int>(QDate(2007, 5, 1).daysTo(QDate::currentDate()));
    const QString raw = QStringLiteral("raw_001_%1").arg(age);
    DataForm->CreateRawFeaturesTable(raw, 0);
    ASSERT_TRUE(tables().contains(raw));
    w->folder_choice->setItemIndex(0);
    admin().exec("INSERT INTO " + raw + " (time, file_index) VALUES (1, 1), (2, 1)");
    w->slave_active[0]->setChecked(true);
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrNo);
    Start();
    EXPECT_FALSE(w->monitoring);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->start->isEnabled());
    EXPECT_EQ(w->startup_state->text(), "Stoped");
    ASSERT_FALSE(ui::DialogScript::shown().isEmpty());
    const ui::Shown question = ui::DialogScript::shown().front();
    EXPECT_TRUE(question.text.contains(raw + " (2 rows)")) << question.text.toStdString();
    EXPECT_EQ(Count(raw), 2);
    ui::DialogScript::answer(ui::mrYes);
    Start();
    EXPECT_TRUE(w->monitoring);
    EXPECT_EQ(Count(raw), 0);
    EXPECT_EQ(w->slaves_in_table->value(), 1);
    w->stopClick();
}

TEST_F(SalTest, CloseAsksAndSavesRowsTwoToTwelve)
{
    // Folders shown where they map and left as they were are written back in their stored form;
    // a folder typed is written as typed.
    ASSERT_EQ(w->chan_in[0]->text(), platform::brxHome() + "/in0");
    w->chan_in[3]->setText("c:\\brx\\brain3\\");
    w->slave_active[3]->setChecked(true);
    w->slave_state[3]->setItemIndex(2);
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrYes);
    w->close();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"Save settings?"}));
    EXPECT_EQ(RowText(5, "input_folder"), "c:\\brx\\brain3\\");
    EXPECT_EQ(RowText(2, "input_folder"), "c:\\brx\\in0");
    EXPECT_EQ(RowText(2, "output_folder_sound"), "c:\\brx\\out0");
    EXPECT_EQ(RowText(12, "output_folder_sound"), "c:\\brx\\out10");
    EXPECT_EQ(RowText(6, "active_or_slave"), "1");
    EXPECT_EQ(RowText(6, "slave_output"), "2");
    EXPECT_EQ(RowText(5, "active_or_slave"), "0");
    EXPECT_TRUE(StartForm->isVisible());
}

TEST_F(SalTest, ClosingBeforeTheStartUpAsksNothingAndWritesNothing)
{
    StartForm->brainClick();
    Tsal* early = sal;
    early->chan_in[0]->setText("c:\\brx\\never\\");
    ui::DialogScript::clear();
    early->close();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_EQ(RowText(2, "input_folder"), "c:\\brx\\in0");
    delete early;
}

TEST_F(SalTest, TheWindowFitsTheScreenOnEveryPage)
{
    w->show();
    for (int i = 0; i < w->PageControl1->count(); ++i) {
        w->PageControl1->setCurrentIndex(i);
        windowfit::Settle();
        EXPECT_WINDOW_FITS(w, w->PageControl1->tabText(i).toStdString());
        EXPECT_TRUE(windowfit::TextsWhole(w)) << w->PageControl1->tabText(i).toStdString();
    }
    // The slave traces' axes stand whole at every gain: the top widens the amplitude labels.
    w->PageControl1->setCurrentWidget(w->main_page);
    for (int position : {100, 1}) {
        for (QSlider* g : w->gain)
            g->setValue(position);
        windowfit::Settle();
        EXPECT_TRUE(windowfit::TextsWhole(w)) << "gain " << position;
    }
}

TEST_F(SalTest, EveryCounterOfTheTablesPanelStandsBesideItsOwnCaption)
{
    w->show();
    w->PageControl1->setCurrentWidget(w->io_page);
    windowfit::Settle();
    for (NumLabel* n : {w->recorder_chan, w->recnum1, w->folder_size1, w->ms_recs0,
                        w->slaves_in_table, w->num_slaves, w->file_table_recs0})
        EXPECT_TRUE(windowfit::BesideItsCaption(n, w));
    // The saved sets' counter is captioned as the eight-channel window's is, whole.
    const QLabel* caption = nullptr;
    for (const QLabel* l : w->file_table_recs0->parentWidget()->findChildren<QLabel*>()) {
        if (l->isVisible() && !qobject_cast<const NumLabel*>(l)
            && std::abs(l->geometry().center().y() - w->file_table_recs0->geometry().center().y()) <= 4
            && l->geometry().right() < w->file_table_recs0->x()
            && (!caption || l->x() > caption->x()))
            caption = l;
    }
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Files saved");
    EXPECT_TRUE(windowfit::TextsWhole(w));
}

TEST_F(SalTest, EverySlavePanelOfTheMainPageIsWhollyInViewAtTheOpeningSize)
{
    w->show();
    windowfit::Settle();
    ASSERT_EQ(w->PageControl1->currentWidget(), w->main_page);
    for (QCheckBox* active : w->slave_active) {
        // The panel that holds the slave's controls, against the part of the page in view.
        const QWidget* panel = active->parentWidget();
        const QScrollArea* page = nullptr;
        for (QWidget* p = panel->parentWidget(); p && !page; p = p->parentWidget())
            page = qobject_cast<QScrollArea*>(p);
        ASSERT_TRUE(page);
        const QRect in_view = page->viewport()->rect();
        const QRect at(panel->mapTo(page->viewport(), QPoint(0, 0)), panel->size());
        EXPECT_TRUE(in_view.contains(at))
            << active->objectName().toStdString() << " at " << at.top() << ".." << at.bottom()
            << ", in view " << in_view.top() << ".." << in_view.bottom();
    }
}

class SalAnimalOne : public SalTest {
protected:
    void BeforeOpening() override { Row(2, "bird_ID", "1"); }
};

TEST_F(SalAnimalOne, TheActivityPageNamesTheAnimalAsItsRowHoldsIt)
{
    // Before any Start the page names the animal read from its row, not the edit's first text.
    ASSERT_EQ(w->ID_1->text(), "1");
    w->PageControl1->setCurrentWidget(w->clock_page);
    EXPECT_EQ(w->IDL1->text(), "1");
    Start();
    ASSERT_TRUE(w->monitoring);
    EXPECT_EQ(w->IDL1->text(), "1");
    w->stopClick();
}

TEST_F(SalTest, TheActivityChartLabelsEachTickWithItsValue)
{
    w->show();
    w->PageControl1->setCurrentWidget(w->clock_page);
    windowfit::Settle();
    const QRectF plot = w->Chart1->chart()->plotArea();
    int labels = 0;
    for (QGraphicsItem* item : w->Chart1->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible())
            continue;
        bool ok = false;
        const double value = text->toPlainText().toDouble(&ok);
        if (!ok)
            continue;
        // The counts (0 .. 10) left of the plot, the hours (0 .. 24) below it.
        const QRectF at = text->sceneBoundingRect();
        if (at.right() <= plot.left() + 1) {
            EXPECT_NEAR(value, (plot.bottom() - at.center().y()) / plot.height() * 10, 0.2)
                << text->toPlainText().toStdString();
            ++labels;
        } else if (at.top() >= plot.bottom() - 1) {
            EXPECT_NEAR(value, (at.center().x() - plot.left()) / plot.width() * 24, 0.3)
                << text->toPlainText().toStdString();
            ++labels;
        }
    }
    EXPECT_GE(labels, 6);
}
