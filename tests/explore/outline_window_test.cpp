// The measuring half of the exploration window on the real song and the real server: a syllable
// outlined by one click, its statistics, "Add rec" as a syllable record, saving every syllable of
// an interval, one save per drag in "Auto-segment all", feature buttons and the Features menu,
// "Save sound As" and "Save Sonogram".
#include "explore_fixture.h"

#include "platform/paths.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>

namespace {

class OutlineWindowTest : public ExploreWindowTest {
protected:
    // Opens the 44.1 kHz song whole as sound 1 and shows the statistics tab.
    void openWhole()
    {
        open(1, {Song44k(), 0, {}});
        ASSERT_TRUE(w->sound1_loaded);
        ASSERT_FALSE(w->pagination1);
        w->s1.features_display->setCurrentIndex(2);
        ui::DialogScript::clear();
    }
    // A frame in the middle of a syllable of sound 1.
    int syllableFrame() const { return ExploreWindowTest::syllableFrame(w->calc1); }
    int rows(const char* table)
    {
        return admin().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }
};

TEST_F(OutlineWindowTest, OneClickOutlinesTheSyllableAndAddRecKeepsIt)
{
    openWhole();
    const int x = syllableFrame();
    ASSERT_GT(x, 0);
    w->s1.CalcMode->setItemIndex(1);
    w->Image1MouseDown(Qt::LeftButton, x, 100);
    EXPECT_EQ(w->outline_state1, 2);
    EXPECT_LT(w->start1, x);
    EXPECT_GT(w->end1, x);
    EXPECT_TRUE(w->outlined1);
    EXPECT_TRUE(w->interval_stats1);
    const double ms = w->calc1.ms_per_frame;
    EXPECT_NEAR(w->m1.begin->value(), w->start1 * ms, 1e-6);
    EXPECT_NEAR(w->m1.end->value(), w->end1 * ms, 1e-6);
    EXPECT_GT(w->m1.stats[2].avg->value(), 0);  // pitch
    EXPECT_EQ(w->s1.player->startPosition(), static_cast<qint64>(w->start1 * ms));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    // "Add rec" on the syllable-table tab: one row in the table the page shows.
    w->s1.features_display->setCurrentIndex(3);
    w->m1.comments->setText(QStringLiteral("it's a note"));
    const QString table = w->s1.table_name->text();
    const int before = rows(table.toLatin1().constData());
    w->m1.AddBt->click();
    ASSERT_EQ(rows(table.toLatin1().constData()), before + 1) << messages().join('|').toStdString();
    EXPECT_EQ(w->s1.RecordsNum->text(), QString::number(before + 1));
    const QString last = QStringLiteral(" FROM %1 ORDER BY recnum DESC LIMIT 1").arg(table);
    EXPECT_EQ(admin().scalar("SELECT comments" + last).toString(), "it's a note");
    EXPECT_EQ(admin().scalar("SELECT mean_pitch" + last).toInt(),
              static_cast<int>(std::trunc(w->m1.stats[2].avg->value())));
    EXPECT_EQ(admin().scalar("SELECT serial_number" + last).toInt(), 0);
    // A sound without an animal: the record takes the label as shown.
    EXPECT_EQ(w->s1.bird_name->text(), "-");
    EXPECT_EQ(admin().scalar("SELECT bird_ID" + last).toString(), "-");
    EXPECT_NEAR(admin().scalar("SELECT start_on" + last).toDouble(),
                static_cast<int>(w->m1.begin->value() / ms) * ms, 1.0);
    EXPECT_EQ(w->record_serial, 1);

    // Without an outline: the message, nothing added.
    w->Image1MouseDown(Qt::LeftButton, x, 100);  // a third click clears
    EXPECT_EQ(w->outline_state1, 0);
    ui::DialogScript::clear();
    w->m1.AddBt->click();
    EXPECT_EQ(messages(), QStringList{"Please Outline the sound and try again"});
    EXPECT_EQ(rows(table.toLatin1().constData()), before + 1);
}

TEST_F(OutlineWindowTest, FitScreenAndEmptyIntervals)
{
    openWhole();
    w->s1.stretch->setItemIndex(0);
    ui::DialogScript::clear();
    w->Image1MouseDown(Qt::LeftButton, 100, 100);
    EXPECT_EQ(w->outline_state1, 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Sorry, you cannot outline sounds in fit-screen mode"));
    w->s1.stretch->setItemIndex(1);
    // A manual outline over silence: no signal, nothing outlined.
    std::fill(w->calc1.sound_frames.begin() + 10, w->calc1.sound_frames.begin() + 40, 0);
    ui::DialogScript::clear();
    w->Image1MouseDown(Qt::LeftButton, 10, 100);
    w->Image1MouseDown(Qt::LeftButton, 40, 100);
    EXPECT_EQ(w->outline_state1, 2);
    EXPECT_FALSE(w->outlined1);
    EXPECT_FALSE(w->interval_stats1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("No signal identified"));
}

TEST_F(OutlineWindowTest, SaveAllSyllablesStrictlyInsideAndOncePerDrag)
{
    openWhole();
    const QString table = w->s1.table_name->text();
    const QByteArray t = table.toLatin1();
    // Syllables at frames 100, 150 and 200 of an interval 100 .. 200: only 150 goes in.
    w->calc1.syllables.assign(3, Features());
    w->calc1.syllables[0].start_on = 100;
    w->calc1.syllables[1].start_on = 150;
    w->calc1.syllables[2].start_on = 200;
    w->start1 = 100;
    w->end1 = 200;
    int before = rows(t.constData());
    w->SaveAllSyllables(0);
    EXPECT_EQ(rows(t.constData()), before + 1);
    EXPECT_EQ(admin().scalar(QStringLiteral("SELECT bird_ID FROM %1 ORDER BY recnum DESC LIMIT 1").arg(table)).toString(),
              "NA");

    // No syllable inside: the warning.
    w->start1 = 300;
    w->end1 = 400;
    ui::DialogScript::clear();
    w->SaveAllSyllables(0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Warning, Virelle failed to update the table."));

    // "Auto-segment all": a drag saves the interval's syllables once.
    const int x = syllableFrame();
    ASSERT_GT(x, 0);
    w->calc1.syllables.assign(1, Features());
    w->calc1.syllables[0].start_on = x;
    w->s1.CalcMode->setItemIndex(2);
    w->Image1MouseDown(Qt::LeftButton, x - 20, 100);
    ASSERT_EQ(w->outline_state1, 1);
    w->dragging = true;
    before = rows(t.constData());
    ui::DialogScript::clear();
    w->Image1MouseUp(x + 20);
    EXPECT_EQ(w->outline_state1, 2);
    EXPECT_EQ(rows(t.constData()), before + 1) << messages().join('|').toStdString();
    // A release without a drag changes nothing.
    w->Image1MouseUp(x + 30);
    EXPECT_EQ(w->end1, x + 20);
}

TEST_F(OutlineWindowTest, FeatureButtonsAndTheFeaturesMenu)
{
    openWhole();
    CKX_FeatureImage& image = *w->calc1.DerivImage();
    ui::SpeedButton* pitch = w->m1.curve[1];
    ui::SpeedButton* fm = w->m1.curve[5];
    // Group up: only the last feature's curve.
    pitch->click();
    EXPECT_TRUE(pitch->isDown());
    EXPECT_EQ(image.lines[CKX_FeatureImage::kPitch].visible, 1);
    fm->click();
    EXPECT_EQ(image.lines[CKX_FeatureImage::kPitch].visible, 0);
    EXPECT_EQ(image.lines[CKX_FeatureImage::kFM].visible, 1);
    EXPECT_TRUE(option->show_feature_curve);
    // Pressing the down button raises it and hides its curve.
    fm->click();
    EXPECT_FALSE(fm->isDown());
    EXPECT_EQ(image.lines[CKX_FeatureImage::kFM].visible, 0);
    // Group down: curves accumulate.
    w->m1.group->click();
    ASSERT_TRUE(w->m1.group->isDown());
    pitch->click();
    fm->click();
    EXPECT_EQ(image.lines[CKX_FeatureImage::kPitch].visible, 1);
    EXPECT_EQ(image.lines[CKX_FeatureImage::kFM].visible, 1);
    EXPECT_FALSE(pitch->isDown());

    // The Features menu presses the button it names.
    w->m1.group->click();
    w->findChild<QAction*>("Wienerentropy_m")->trigger();
    EXPECT_TRUE(w->m1.curve[7]->isDown());
    EXPECT_EQ(image.lines[CKX_FeatureImage::kEntropy].visible, 1);
    w->findChild<QAction*>("Durationofstate_m")->trigger();
    EXPECT_TRUE(w->m1.curve[10]->isDown());
    EXPECT_EQ(image.lines[CKX_FeatureImage::kDAS].visible, 1);
    EXPECT_EQ(image.lines[CKX_FeatureImage::kEntropy].visible, 0);
}

TEST_F(OutlineWindowTest, SaveSoundAsCopiesAndSonogramsSave)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("song.wav");
    ASSERT_TRUE(QFile::copy(Song44k(), source));
    open(1, {source, 0, {}});
    ASSERT_TRUE(w->sound1_loaded);
    w->display->setCurrentPage(w->Song1);
    const QString target = dir.filePath("copy.wav");
    ui::DialogScript::answerPath(target);
    w->SaveAs1->trigger();
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_EQ(QFileInfo(target).size(), QFileInfo(source).size());
    EXPECT_EQ(w->s1.player->fileName(), source);
    // An existing name is replaced only after a Yes.
    ui::DialogScript::answerPath(target);
    ui::DialogScript::answer(ui::mrNo);
    QFile::resize(target, 10);
    w->SaveAs1->trigger();
    EXPECT_EQ(QFileInfo(target).size(), 10);

    // "Save Sonogram", named after the sound in the data root.
    w->m1.autosave_image->setChecked(true);
    EXPECT_TRUE(w->m2.autosave_image->isChecked());
    w->m1.SaveB->click();
    const QString bmp = QDir(platform::brxHome()).filePath(QStringLiteral("song.bmp"));
    EXPECT_TRUE(QFileInfo::exists(bmp)) << bmp.toStdString();
    QImage saved(bmp);
    EXPECT_EQ(saved.width(), w->s1.image->Picture().width());

    // "Outline" repeats the last outline of sound 1; before one, the message.
    ui::DialogScript::clear();
    w->ou1->trigger();
    EXPECT_TRUE(messages().value(0).startsWith("First outline the song manually"));
}

// A record added on either sound page is counted wherever its table is named: on both sound
// pages and as the similarity batch's tables 1 and 2; so is the row "Delete row" takes off. A
// page that names another table keeps that table's count.
TEST_F(OutlineWindowTest, RecordCountsFollowTheirTable)
{
    openWhole();
    open(2, {Song44k(), 0, {}});
    ASSERT_TRUE(w->sound2_loaded);
    const QString table = w->s1.table_name->text();
    ASSERT_EQ(w->s2.table_name->text(), table);
    const QByteArray t = table.toLatin1();
    // The batch's table 2 is the same table, opened on its page.
    DataForm->tableChooser = [table](int) { return table; };
    w->display->setCurrentPage(w->simlilarity_batch);
    w->batch_table2_open->click();
    ASSERT_EQ(w->table1L->text(), table);
    ASSERT_EQ(w->table2L->text(), table);
    auto counts = [this] {
        return QStringList{w->s1.RecordsNum->text(), w->s2.RecordsNum->text(),
                           w->table1_numL->text(), w->table2_numL->text()};
    };
    const int n = rows(t.constData());
    EXPECT_EQ(counts(), QStringList(4, QString::number(n)));

    // A syllable outlined on each sound and kept by "Add rec" on its page.
    for (SoundControls* c : {&w->s1, &w->s2}) {
        c->CalcMode->setItemIndex(1);
        c->features_display->setCurrentIndex(2);
    }
    const int x = syllableFrame();
    ASSERT_GT(x, 0);
    w->display->setCurrentPage(w->Song1);
    w->Image1MouseDown(Qt::LeftButton, x, 100);
    ASSERT_TRUE(w->interval_stats1);
    w->s1.features_display->setCurrentIndex(3);
    w->m1.AddBt->click();
    ASSERT_EQ(rows(t.constData()), n + 1) << messages().join('|').toStdString();
    EXPECT_EQ(counts(), QStringList(4, QString::number(n + 1)));
    w->display->setCurrentPage(w->Song2);
    w->Image2MouseDown(Qt::LeftButton, x, 100);
    ASSERT_TRUE(w->interval_stats2);
    w->s2.features_display->setCurrentIndex(3);
    w->m2.AddBt->click();
    ASSERT_EQ(rows(t.constData()), n + 2) << messages().join('|').toStdString();
    EXPECT_EQ(counts(), QStringList(4, QString::number(n + 2)));
    // "Delete row" on sound 2's page.
    w->t2.remove_rec->click();
    ASSERT_EQ(rows(t.constData()), n + 1);
    EXPECT_EQ(counts(), QStringList(4, QString::number(n + 1)));

    // Sound 2's page opens another table (the batch's table 1 with it): a record of sound 1
    // counts where sound 1's table is named, and the other table's count stays.
    DataForm->CreateSyllableTable("syll_other");
    admin().exec("INSERT INTO syll_other (file_name) VALUES ('a.wav')");
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_other"); };
    w->t2.openTable->click();
    ASSERT_EQ(w->s2.table_name->text(), "syll_other");
    ASSERT_EQ(w->table1L->text(), "syll_other");
    EXPECT_EQ(counts(), (QStringList{QString::number(n + 1), "1", "1", QString::number(n + 1)}));
    w->display->setCurrentPage(w->Song1);
    w->m1.AddBt->click();
    ASSERT_EQ(rows(t.constData()), n + 2) << messages().join('|').toStdString();
    EXPECT_EQ(counts(), (QStringList{QString::number(n + 2), "1", "1", QString::number(n + 2)}));
}

// Each sound page keeps its own syllable table: "Delete last row", "Delete all data" and the
// rows "Auto-segment all" saves act on the table the page names, not on the table opened last
// on the other page, and the confirmation names the table it empties.
TEST_F(OutlineWindowTest, EachPageActsOnTheTableItNames)
{
    openWhole();
    open(2, {Song44k(), 0, {}});
    ASSERT_TRUE(w->sound2_loaded);
    auto fill = [this](const char* table, int rows) {
        DataForm->CreateSyllableTable(table);
        for (int i = 0; i < rows; ++i)
            admin().exec(QStringLiteral("INSERT INTO %1 (file_name) VALUES ('a.wav')")
                             .arg(QLatin1String(table)));
    };
    fill("syll_one", 3);
    fill("syll_two", 4);
    // Sound 1's page opens syll_one, then sound 2's page syll_two (the table opened last).
    w->display->setCurrentPage(w->Song1);
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_one"); };
    w->t1.openTable->click();
    w->display->setCurrentPage(w->Song2);
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_two"); };
    w->t2.openTable->click();
    ASSERT_EQ(w->s1.table_name->text(), "syll_one");
    ASSERT_EQ(w->s2.table_name->text(), "syll_two");
    auto counts = [this] {
        return std::pair<int, int>{rows("syll_one"), rows("syll_two")};
    };

    // Sound 1's page: "Delete last row", then "Delete all data".
    w->display->setCurrentPage(w->Song1);
    w->t1.remove_rec->click();
    EXPECT_EQ(counts(), std::make_pair(2, 4));
    EXPECT_EQ(w->s1.RecordsNum->text(), "2");
    EXPECT_EQ(w->s2.RecordsNum->text(), "4");
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrYes);
    w->t1.delete_all->click();
    EXPECT_EQ(counts(), std::make_pair(0, 4));
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].text, "Are you sure? All records will be deleted!");
    EXPECT_TRUE(ui::DialogScript::shown()[0].caption.contains("syll_one"))
        << ui::DialogScript::shown()[0].caption.toStdString();
    EXPECT_EQ(w->s1.RecordsNum->text(), "0");
    EXPECT_EQ(w->s2.RecordsNum->text(), "4");

    // Sound 1's syllables saved by an outline in "Auto-segment all" go to syll_one.
    const Features* inside = nullptr;
    for (const Features& f : w->calc1.syllables)
        if (f.start_on > 100 && f.duration > 10) {
            inside = &f;
            break;
        }
    ASSERT_NE(inside, nullptr);
    w->s1.CalcMode->setItemIndex(2);
    w->Image1MouseDown(Qt::LeftButton, inside->start_on - 2, 100);
    w->Image1MouseDown(Qt::LeftButton, inside->start_on + 8, 100);
    ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();
    EXPECT_EQ(counts(), std::make_pair(1, 4));
    EXPECT_EQ(w->s1.RecordsNum->text(), "1");

    // Sound 2's page cuts its own table.
    w->display->setCurrentPage(w->Song2);
    w->t2.remove_rec->click();
    EXPECT_EQ(counts(), std::make_pair(1, 3));
    EXPECT_EQ(w->s2.RecordsNum->text(), "3");
}

// A sound opened again on a page that held one starts with nothing outlined, as a first opening
// does: one click starts an outline, whether the previous sound's outline was complete or only
// started; and the period computed on the previous sound is not saved for the new one.
TEST_F(OutlineWindowTest, ASoundOpenedAgainStartsWithNothingOutlined)
{
    QTemporaryDir dir;
    const QString other = dir.path() + "/other.wav";
    ASSERT_TRUE(QFile::copy(Song44k(), other));
    for (const int n : {1, 2}) {
        for (const bool complete : {true, false}) {
            SCOPED_TRACE(QStringLiteral("sound %1, outline %2")
                             .arg(n)
                             .arg(complete ? "complete" : "started")
                             .toStdString());
            open(1, {Song44k(), 0, {}});
            if (n == 2)
                open(2, {Song44k(), 0, {}});
            ASSERT_TRUE(n == 1 ? w->sound1_loaded : w->sound2_loaded);
            SoundControls& c = n == 1 ? w->s1 : w->s2;
            const int& state = n == 1 ? w->outline_state1 : w->outline_state2;
            auto click = [this, n](int x) {
                n == 1 ? w->Image1MouseDown(Qt::LeftButton, x, 100)
                       : w->Image2MouseDown(Qt::LeftButton, x, 100);
            };
            // The mean distance of the whole sound, computed before the next opening.
            w->period_estimate->setChecked(false);
            (n == 1 ? w->period1 : w->period2).calc->click();
            w->display->setCurrentPage(n == 1 ? w->Song1 : w->Song2);
            c.CalcMode->setItemIndex(0);
            c.features_display->setCurrentIndex(2);
            const int x = ExploreWindowTest::syllableFrame(n == 1 ? w->calc1 : w->calc2);
            ASSERT_GT(x, 20);
            click(x - 20);
            if (complete)
                click(x + 20);
            ASSERT_EQ(state, complete ? 2 : 1);

            open(n, {other, 0, {}});
            ASSERT_EQ(c.name->text(), "other.wav");
            EXPECT_EQ(state, 0);
            EXPECT_FALSE(n == 1 ? w->interval_stats1 : w->interval_stats2);
            click(x);
            EXPECT_EQ(state, 1);
            EXPECT_EQ(n == 1 ? w->start1 : w->start2, x);
            click(x + 30);
            EXPECT_EQ(state, 2);
            EXPECT_EQ(n == 1 ? w->end1 : w->end2, x + 30);

            // The whole sound's period was computed on another sound (of the same frames): "Save"
            // stores nothing.
            click(x);  // clears the outline
            ASSERT_EQ(state, 0);
            const int stored = admin().scalar("SELECT COUNT(*) FROM similarity").toInt();
            ui::DialogScript::clear();
            (n == 1 ? w->period1 : w->period2).save->click();
            EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM similarity").toInt(), stored);
            EXPECT_EQ(messages().size(), 1);
        }
    }
}

// "Update display" analyses the sound again: its syllables are those of that analysis, so an
// outline in "Auto-segment all" saves each syllable of it once.
TEST_F(OutlineWindowTest, AnalysingTheSoundAgainSavesEachSyllableOnce)
{
    openWhole();
    const size_t found = w->calc1.syllables.size();
    ASSERT_GT(found, 2u);
    const Features syllable = w->calc1.syllables[found / 2];
    ASSERT_GT(syllable.duration, 10);
    // A setting moved offers "Update display"; the user takes it.
    w->missmatchesTb->setValue(w->missmatchesTb->value() + 1);
    ASSERT_TRUE(w->s1.update_display->isVisibleTo(w));
    w->s1.update_display->click();
    EXPECT_EQ(w->calc1.syllables.size(), found);

    const QString table = w->s1.table_name->text();
    const int before = rows(table.toLatin1().constData());
    w->s1.CalcMode->setItemIndex(2);
    ui::DialogScript::clear();
    w->Image1MouseDown(Qt::LeftButton, syllable.start_on - 2, 100);
    w->Image1MouseDown(Qt::LeftButton, syllable.start_on + 8, 100);
    ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();
    EXPECT_EQ(rows(table.toLatin1().constData()), before + 1);
}

}  // namespace
