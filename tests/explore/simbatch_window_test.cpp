// The exploration window's syllable-table panel and its "Similarity batch" page, offscreen on
// the real server: the animal of a page, emptying a table, the batch page's modes, lists and
// automation functions, a run stepped by the idle dispatcher, and the launcher's module.
#include "explore_fixture.h"
#include "frame/ui/animalsform.h"
#include "engine/wav_builder.h"
#include "explore/similarity_batch.h"
#include "platform/ui/idle.h"
#include "app/automation.h"
#include "support/left_click.h"

#include <QtEndian>
#include <array>
#include <cstring>

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

namespace {

class SimBatchWindowTest : public ExploreWindowTest {
protected:
    // Runs idle passes until the batch stops (at most `limit`).
    int runBatch(int limit = 200)
    {
        int passes = 0;
        while (w->batch.batch_running && passes < limit) {
            ui::IdleDispatcher::instance().runOnce();
            ++passes;
        }
        return passes;
    }
    QStringList logLines() const
    {
        return w->batch_log->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    // The first `ms` of the two real recordings as files of the data root, added `times` times
    // to List1 (the 44.1 kHz song) and List2 (the 32 kHz one); the similarity table emptied.
    std::pair<QString, QString> listsOfParts(int ms, int times)
    {
        admin().exec("DELETE FROM similarity");
        QDir(home_->path()).mkpath("songs");
        const QString a = wavtest::FirstPart(Song44k(), ms, home_->path() + "/songs");
        const QString b = wavtest::FirstPart(Song32k(), ms, home_->path() + "/songs");
        EXPECT_FALSE(a.isEmpty());
        EXPECT_FALSE(b.isEmpty());
        for (int k = 0; k < times; ++k) {
            w->SoundList1Add(a);
            w->SoundList2Add(b);
        }
        return {a, b};
    }
};

// ---------------------------------------------------------------- the animal of a page

TEST_F(SimBatchWindowTest, LoadAnimalOnSound2WritesRow2AndPreparesItsTables)
{
    const QString row1 = setting(1, "bird_ID");
    ui::DialogScript::answerModal([](QObject* o) {
        auto& a = *qobject_cast<Tanimals_form*>(o);
        a.datapages->setCurrentIndex(1);
        a.name->setText("gy6");
        a.OKBtnClick();
        return static_cast<int>(ui::mrOk);
    });
    w->t2.new_bird->click();
    EXPECT_EQ(w->s2.bird_name->text(), "gy6");
    EXPECT_EQ(setting(2, "bird_ID"), "gy6");
    EXPECT_EQ(setting(2, "syllable_table"), "syll_gy6");
    EXPECT_EQ(setting(1, "bird_ID"), row1);
    EXPECT_TRUE(tables().contains("syll_gy6"));
    EXPECT_EQ(w->s2.table_name->text(), "syll_gy6");
    EXPECT_EQ(w->s2.raw_features_edit->text(), "raw_gy6");
    EXPECT_EQ(DataForm->file_table_name, "file_table_gy6");
    EXPECT_EQ(column("SELECT COUNT(*) FROM animals WHERE bird_name='gy6'"), std::vector<int>{1});

    // Cancel changes nothing, and an animal marked new at an earlier showing is not added again.
    ui::DialogScript::answerModal([](QObject* o) {
        auto& a = *qobject_cast<Tanimals_form*>(o);
        a.name->setText("other");
        return static_cast<int>(ui::mrCancel);
    });
    w->t2.new_bird->click();
    EXPECT_EQ(w->s2.bird_name->text(), "gy6");
    EXPECT_EQ(setting(2, "bird_ID"), "gy6");
    ui::DialogScript::answerModal([](QObject* o) {
        auto& a = *qobject_cast<Tanimals_form*>(o);
        a.name->setText("picked");
        return static_cast<int>(ui::mrOk);
    });
    w->t1.new_bird->click();
    EXPECT_EQ(setting(1, "bird_ID"), "picked");
    EXPECT_EQ(column("SELECT COUNT(*) FROM animals WHERE bird_name='picked'"), std::vector<int>{0});
}

// ---------------------------------------------------------------- the syllable table

TEST_F(SimBatchWindowTest, DeleteAllDataAsksFirst)
{
    DataForm->CreateSyllableTable("syll_del");
    for (int i = 0; i < 5; ++i)
        admin().exec("INSERT INTO syll_del (file_name) VALUES ('a.wav')");
    // Opened on sound 1's page, as the user opens it.
    DataForm->tableChooser = [](int) { return QStringLiteral("syll_del"); };
    w->t1.openTable->click();
    ASSERT_EQ(w->s1.RecordsNum->text(), "5");
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrNo);
    w->t1.delete_all->click();
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{"Are you sure? All records will be deleted!"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_del"), std::vector<int>{5});
    ui::DialogScript::answer(ui::mrYes);
    w->t1.delete_all->click();
    EXPECT_EQ(column("SELECT COUNT(*) FROM syll_del"), std::vector<int>{0});
    EXPECT_EQ(w->s1.RecordsNum->text(), "0");
}

TEST_F(SimBatchWindowTest, DeleteRowRemovesTheHighestRecnumAndShowsTheCount)
{
    // The table made with the page's "New" button: both sound pages name and count it.
    ui::DialogScript::answerText(QStringLiteral("rows"));
    w->t1.new_table->click();
    ASSERT_EQ(w->s2.table_name->text(), "syll_rows");
    for (int recnum : {3, 9, 4})
        admin().exec(QStringLiteral("INSERT INTO syll_rows (recnum, file_name) VALUES (%1, 'a.wav')")
                         .arg(recnum));
    w->t2.remove_rec->click();
    EXPECT_EQ(column("SELECT recnum FROM syll_rows ORDER BY recnum"), (std::vector<int>{3, 4}));
    EXPECT_EQ(w->s1.RecordsNum->text(), "2");
    EXPECT_EQ(w->s2.RecordsNum->text(), "2");
}

TEST_F(SimBatchWindowTest, RawFeatureTablesAndTheirFileTable)
{
    w->s1.raw_features_edit->setText("raw_b7");
    w->s1.raw_features->setItemIndex(1);
    EXPECT_TRUE(option->save_raw_features);
    EXPECT_EQ(option->raw_features_table, "raw_b7");
    EXPECT_EQ(DataForm->file_table_name, "file_table_b7");
    EXPECT_TRUE(tables().contains("raw_b7"));
    EXPECT_TRUE(tables().contains("file_table_b7"));
    EXPECT_TRUE(w->s1.raw_features_edit->isReadOnly());
    w->s1.raw_features->setItemIndex(0);
    EXPECT_FALSE(option->save_raw_features);
    EXPECT_FALSE(w->s1.raw_features_edit->isReadOnly());

    // A typed name that is no table name is refused and nothing is saved.
    ui::DialogScript::clear();
    w->s1.raw_features_edit->setText("7up");
    w->s1.raw_features->setItemIndex(1);
    EXPECT_EQ(w->s1.raw_features->itemIndex(), 0);
    EXPECT_FALSE(option->save_raw_features);
    EXPECT_FALSE(ui::DialogScript::shownTexts().isEmpty());

    // Sound 2's choice runs sound 1's and the names follow each other.
    w->s2.raw_features_edit->setText("raw_c3");
    EXPECT_EQ(w->s1.raw_features_edit->text(), "raw_c3");
    w->s2.raw_features->setItemIndex(1);
    EXPECT_EQ(w->s1.raw_features->itemIndex(), 1);
    EXPECT_EQ(option->raw_features_table, "raw_c3");
    EXPECT_TRUE(tables().contains("file_table_c3"));
}

// ---------------------------------------------------------------- the batch page

// The labels of table 1 and table 2 name the tables a run reads, whatever the page's first
// captions said, when the page is shown and when a table mode is chosen.
TEST_F(SimBatchWindowTest, TheTableLabelsNameTheTablesARunReads)
{
    DataForm->CreateSyllableTable("syll_shown2");
    admin().exec("INSERT INTO syll_shown2 (file_name) VALUES ('a.wav'), ('b.wav')");
    DataForm->Records1.close();
    DataForm->Records1.setTableName("syll_shown2");
    w->display->setCurrentPage(w->simlilarity_batch);
    EXPECT_EQ(w->table1L->text(), DataForm->Records.tableName());
    EXPECT_EQ(w->table2L->text(), "syll_shown2");
    EXPECT_EQ(w->table2_numL->text(), "2");

    w->display->setCurrentPage(w->Similarity);
    DataForm->Records1.setTableName("no_such_table");
    w->SetBatchMode(3);
    EXPECT_EQ(w->table2L->text(), "no_such_table");
    EXPECT_EQ(w->table2_numL->text(), "-");
}

TEST_F(SimBatchWindowTest, ModesShowTheirControlsAndTheAutomationFunctions)
{
    struct Case {
        int asked, mode;
        bool lists, table2, query;
    };
    for (const Case& k : {Case{3, 3, false, true, false}, Case{-1, 1, true, true, false},
                          Case{2, 2, false, false, true}, Case{4, 1, true, false, true},
                          Case{0, 0, true, false, true}}) {
        w->SetBatchMode(k.asked);
        EXPECT_EQ(w->MtimesN->itemIndex(), k.mode) << k.asked;
        EXPECT_EQ(!w->List1->isHidden(), k.lists) << k.asked;
        EXPECT_EQ(!w->target_score->isHidden(), !k.lists) << k.asked;
        EXPECT_EQ(!w->folder2->isHidden(), k.table2) << k.asked;
        EXPECT_EQ(!w->selection->isHidden(), k.query) << k.asked;
    }
    w->SoundList1Add("");
    w->SoundList1Add("x.wav");
    w->SoundList2Add("y.wav");
    EXPECT_EQ(w->List1->count(), 2);
    EXPECT_EQ(w->List1->item(0)->text(), "");
    w->SoundList1Clear();
    EXPECT_EQ(w->List1->count(), 0);
    EXPECT_EQ(w->List2->count(), 1);
    w->SoundList2Clear();
    EXPECT_EQ(w->List2->count(), 0);

    EXPECT_FALSE(w->SetBatchDir(home_->path() + "/nowhere"));
    QDir(home_->path()).mkpath("songs");
    QFile::copy(Song44k(), home_->path() + "/songs/a.wav");
    EXPECT_TRUE(w->SetBatchDir(home_->path() + "/songs"));
    EXPECT_EQ(w->soundList->count(), 1);

    // "Add" appends the selected files to the active list: List1, or List2 once clicked.
    w->add_all->click();
    w->add->click();
    ASSERT_EQ(w->List1->count(), 1);
    EXPECT_EQ(w->List1->item(0)->text(), home_->path() + "/songs/a.wav");
    w->ListMouseDown(true);
    EXPECT_TRUE(w->list2_active);
    w->add->click();
    EXPECT_EQ(w->List2->count(), 1);

    admin().exec("INSERT INTO similarity (song1, song2) VALUES ('a', 'b')");
    EXPECT_TRUE(w->DeleteRecords());
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    EXPECT_TRUE(DataForm->similarity.active());
}

// A comparator that scores without sounds, so the run's stepping through the window shows.
class CountingComparator : public explore::BatchComparator {
public:
    bool FileExists(const QString&) override { return true; }
    QString LoadSound(int, const QString& path, bool) override
    {
        return path.endsWith("bad.wav") ? QStringLiteral("could not open wave file") : QString();
    }
    float ScorePair(const explore::BatchPair&) override { return static_cast<float>(++scored); }
    int scored = 0;
};

TEST_F(SimBatchWindowTest, ARunStepsOncePerIdlePassAndBreaksAndResumes)
{
    CountingComparator c;
    w->batch_comparator = &c;
    w->SetBatchMode(1);
    for (const char* f : {"a1.wav", "bad.wav"})
        w->SoundList1Add(f);
    for (const char* f : {"b1.wav", "b2.wav"})
        w->SoundList2Add(f);
    w->DoBatch->click();
    EXPECT_TRUE(w->batch_running);
    EXPECT_EQ(w->st->styleSheet().contains("red"), true);
    EXPECT_EQ(w->calc1.draw_images, 0);
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(c.scored, 1);
    EXPECT_EQ(w->List1->currentRow(), 0);
    EXPECT_EQ(w->List2->currentRow(), 0);
    w->breakIt->click();
    EXPECT_FALSE(w->batch_running);
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(c.scored, 1);
    EXPECT_TRUE(w->st->styleSheet().contains("lime"));
    w->BitBtn22->click();
    runBatch();
    EXPECT_FALSE(w->batch_running);
    EXPECT_EQ(c.scored, 2);
    EXPECT_EQ(logLines(), (QStringList{"a1.wav : b1.wav : 1", "bad.wav : b1.wav : skipped: could not open wave file",
                                       "a1.wav : b2.wav : 2",
                                       "bad.wav : b2.wav : skipped: could not open wave file"}));
    // Image building is back on once the run has ended.
    EXPECT_EQ(w->calc1.draw_images, 1);
    EXPECT_EQ(w->calc2.draw_images, 1);
    w->batch_comparator = nullptr;
}

// A list without a file leaves nothing to compare: the run does not start, and the box says which
// list is empty, in either list mode.
TEST_F(SimBatchWindowTest, AnEmptyListDoesNotStartTheRunAndSaysWhich)
{
    CountingComparator c;
    w->batch_comparator = &c;
    const auto message = [](const char* list) {
        return QStringLiteral("The batch does not start: the list \"%1\" holds no sound file. Add "
                              "the files to compare to both lists.")
            .arg(QLatin1String(list));
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        w->SoundList1Clear();
        w->SoundList2Clear();
        w->SetBatchMode(mode);
        for (const char* empty : {"Sound 1", "Sound 2"}) {
            ui::DialogScript::clear();
            w->DoBatch->click();
            EXPECT_FALSE(w->batch_running);
            EXPECT_EQ(runBatch(), 0);
            EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList{message(empty)});
            w->SoundList1Add("a1.wav");
        }
        EXPECT_EQ(c.scored, 0);
        EXPECT_TRUE(w->DoBatch->isEnabled());
    }
    w->batch_comparator = nullptr;
}

TEST_F(SimBatchWindowTest, ABadConditionOrNumberDoesNotStartTheRun)
{
    openOutlined();
    w->SetBatchMode(2);
    w->selection->setText("no_such_column = ((");
    ui::DialogScript::clear();
    w->DoBatch->click();
    EXPECT_FALSE(w->batch_running);
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("SQL syntax"))
        << ui::DialogScript::shownTexts()[0].toStdString();

    w->selection->setText("recnum>0");
    w->to_ms->setText("1,36x");
    ui::DialogScript::clear();
    w->DoBatch->click();
    EXPECT_FALSE(w->batch_running);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList{"'1,36x' is not a valid floating point value"});
}

TEST_F(SimBatchWindowTest, AConditionWithASecondStatementDoesNotStartTheRun)
{
    openOutlined();
    admin().exec("CREATE TABLE t (a int)");
    w->SetBatchMode(2);
    for (const char* condition :
         {"1=1", "recnum>0", "file_name<>'a;b'", "recnum>0 /* ; */", "recnum>0 -- ;\n",
          "recnum>0 /*! AND 1=1 */"}) {
        const QString typed = QString::fromUtf8(condition) + QStringLiteral("; DROP TABLE t");
        SCOPED_TRACE(typed.toStdString());
        w->selection->setText(typed);
        ui::DialogScript::clear();
        w->DoBatch->click();
        EXPECT_FALSE(w->batch_running);
        ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
        EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("Nothing was run"))
            << ui::DialogScript::shownTexts()[0].toStdString();
        EXPECT_TRUE(tables().contains("t"));
    }
}

// ---------------------------------------------------------------- syllables saved

TEST_F(SimBatchWindowTest, SaveAllSyllablesKeepsThoseInsideTheInterval)
{
    ui::DialogScript::answerText(QStringLiteral("s"));
    w->t1.new_table->click();
    ASSERT_EQ(w->s2.table_name->text(), "syll_s");
    w->calc1.ms_per_frame = 2;
    w->calc1.syllables.clear();
    for (int start : {100, 150, 200}) {
        Features f;
        f.start_on = start;
        f.duration = 10;
        w->calc1.syllables.push_back(f);
    }
    w->start1 = 100;
    w->end1 = 200;
    w->s1.name->setText("x.wav");
    w->s1.bird_name->setText("-");
    ui::DialogScript::clear();
    w->SaveAllSyllables(0);
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_EQ(column("SELECT start_on FROM syll_s"), std::vector<int>{300});
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM syll_s").toString(), "NA");
    EXPECT_EQ(admin().scalar("SELECT file_name FROM syll_s").toString(), "x.wav");
    EXPECT_EQ(w->s1.RecordsNum->text(), "1");
    EXPECT_EQ(w->s2.RecordsNum->text(), "1");

    // Nothing saved: the warning says what to do.
    w->calc1.syllables.clear();
    w->SaveAllSyllables(0);
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].startsWith("Warning, Virelle failed to update"));
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].endsWith("open the table again."));
}

// ---------------------------------------------------------------- runs with the real song

class RealSongBatchTest : public SimBatchWindowTest {
protected:
    // The real song as sound 1, its syllables saved into syll_t1 (the first `rows1`) and
    // syll_t2 (the next `rows2`), and the song in a folder of the data root.
    void prepare(int rows1, int rows2)
    {
        Choice song;
        song.file = Song44k();
        open(1, song);
        ASSERT_TRUE(w->sound1_loaded);
        ASSERT_GE(static_cast<int>(w->calc1.syllables.size()), rows1 + rows2);
        for (const char* table : {"syll_t1", "syll_t2"}) {
            DataForm->CreateSyllableTable(table);
            // Opened on sound 1's page: its syllables go to the table the page names.
            DataForm->tableChooser = [table](int) { return QString::fromLatin1(table); };
            w->t1.openTable->click();
            w->start1 = 0;
            w->end1 = w->frames1;
            w->SaveAllSyllables(0);
        }
        // The longest syllables: table 1 the first `rows1`, table 2 the next `rows2`.
        const std::vector<int> longest =
            column("SELECT recnum FROM syll_t1 ORDER BY duration DESC, recnum");
        QStringList keep1, keep2;
        for (int i = 0; i < rows1 + rows2; ++i)
            (i < rows1 ? keep1 : keep2) << QString::number(longest[static_cast<size_t>(i)]);
        admin().exec("DELETE FROM syll_t1 WHERE recnum NOT IN (" + keep1.join(',') + ")");
        admin().exec("DELETE FROM syll_t2 WHERE recnum NOT IN (" + keep2.join(',') + ")");
        DataForm->Records.close();
        DataForm->Records.setTableName("syll_t1");
        DataForm->Records1.close();
        DataForm->Records1.setTableName("syll_t2");
        songs = home_->path() + "/songs/";
        QDir().mkpath(songs);
        QFile::copy(Song44k(), songs + w->s1.name->text());
        w->folder->setText(songs);
        w->folder2->setText(songs);
        const QString ms = QString::number(w->calc1.ms_per_frame, 'g', 9);
        w->to_ms->setText(ms);
        w->to_ms_start->setText(ms);
    }
    // "Do it now!" with `edit` naming a folder that does not exist: the run stops on the
    // missing file with nothing scored. Then the folder corrected in the edit and "Resume".
    void missingFolderThenResume(QLineEdit* edit)
    {
        edit->setText(home_->path() + "/nowhere/");
        ui::DialogScript::clear();
        w->DoBatch->click();
        runBatch();
        EXPECT_EQ(ui::DialogScript::shownTexts(),
                  QStringList{"could not find the file -- please change destination folder and "
                              "click 'resume'"});
        EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
        edit->setText(songs);
        ui::DialogScript::clear();
        w->BitBtn22->click();
        runBatch();
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
            << ui::DialogScript::shownTexts().join('|').toStdString();
    }
    QString songs;
};

TEST_F(RealSongBatchTest, TablesGiveOneRowPerPair)
{
    prepare(3, 2);
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(3);
    w->DoBatch->click();
    EXPECT_EQ(w->display->currentPage(), w->Similarity);
    runBatch();
    EXPECT_FALSE(w->batch_running);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{6});
    EXPECT_EQ(logLines().size(), 6);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity WHERE song1=song2"), std::vector<int>{6});
    // Table 1's rows vary fastest: three intervals of sound 1 under each of sound 2's two.
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start1) FROM similarity"), std::vector<int>{3});
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start2) FROM similarity"), std::vector<int>{2});
    const std::vector<int> order =
        column("SELECT start2 = (SELECT MIN(start2) FROM similarity) FROM similarity ORDER BY recnum");
    EXPECT_EQ(order, (std::vector<int>{1, 1, 1, 0, 0, 0}));
    // The file was loaded once as each sound; both engines hold it.
    EXPECT_EQ(w->batch.last_batch_file1, songs + w->s1.name->text());
    EXPECT_EQ(w->batch.last_batch_file2, songs + w->s1.name->text());

    // With "Automatically save similarity" the Score button saves the row: still one per pair.
    w->autosave_similarity->setChecked(true);
    w->autosave_similarityClick();
    w->DoBatch->click();
    runBatch();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{12});
    EXPECT_EQ(logLines().size(), 12);
}

// Every row stored at once: a store the server refuses in the middle of the run stops it with
// the reason and takes it back to the pair whose row was lost; "Resume" compares that pair
// again, so the table ends with one row per pair in the run's order.
TEST_F(RealSongBatchTest, ARefusedStoreIsComparedAgainAfterResume)
{
    prepare(3, 2);
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(3);
    w->batch_store_ms = 0;
    ui::DialogScript::clear();
    w->DoBatch->click();
    while (w->batch.batch_running && w->batch.scored < 2)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{2});
    admin().exec("RENAME TABLE similarity TO similarity_away");
    runBatch();
    EXPECT_FALSE(w->batch_running);
    EXPECT_TRUE(w->BitBtn22->isEnabled());
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    const QString stop = ui::DialogScript::shownTexts()[0];
    EXPECT_TRUE(stop.startsWith("the batch stopped: the score of the last comparison was not "
                                "saved ("))
        << stop.toStdString();
    EXPECT_TRUE(stop.contains("similarity")) << stop.toStdString();  // the server's reason
    EXPECT_EQ(logLines().size(), 4);
    EXPECT_EQ(logLines().last(), stop);

    admin().exec("RENAME TABLE similarity_away TO similarity");
    ui::DialogScript::clear();
    w->BitBtn22->click();
    runBatch();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('|').toStdString();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{6});
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start1, start2) FROM similarity"),
              std::vector<int>{6});
    EXPECT_EQ(column("SELECT start2 = (SELECT MIN(start2) FROM similarity) FROM similarity "
                     "ORDER BY recnum"),
              (std::vector<int>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(logLines().size(), 8);  // the lost pair's line stays, with the stop's
}

// The rows of a run wait to be stored together; none is lost when the run is broken off or
// the window closes while some wait.
TEST_F(RealSongBatchTest, HeldRowsAreStoredAtBreakAndAtClose)
{
    prepare(3, 2);
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(3);
    w->batch_store_ms = 3600 * 1000;
    w->DoBatch->click();
    while (w->batch.batch_running && w->batch.scored < 2)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    w->breakIt->click();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{2});
    w->BitBtn22->click();
    while (w->batch.batch_running && w->batch.scored < 4)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{2});
    w->close();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{4});
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start1, start2) FROM similarity"),
              std::vector<int>{4});
}

// A run goes on in a closed (hidden) window; the rows it holds when the program ends are
// stored before the program goes.
TEST_F(RealSongBatchTest, HeldRowsAreStoredWhenTheProgramEnds)
{
    prepare(3, 2);
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(3);
    w->batch_store_ms = 3600 * 1000;
    w->DoBatch->click();
    w->close();
    while (w->batch.batch_running && w->batch.scored < 2)
        ui::IdleDispatcher::instance().runOnce();
    ASSERT_TRUE(w->batch.batch_running);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();  // the run may take a further step before the program ends
    ASSERT_GE(w->batch.scored, 2);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{w->batch.scored});
}

// "Automatically save similarity" checked in the middle of a run: the rows the run holds are
// stored before the next comparison saves its own, so the table keeps the order of the pairs.
TEST_F(RealSongBatchTest, AutosaveCheckedDuringARunKeepsThePairsInOrder)
{
    prepare(3, 2);
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(3);
    w->batch_store_ms = 3600 * 1000;
    ASSERT_FALSE(w->autosave_similarity->isChecked());
    w->DoBatch->click();
    while (w->batch.batch_running && w->batch.scored < 2)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    w->autosave_similarity->click();
    ASSERT_TRUE(w->autosave_similarity->isChecked());
    runBatch();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{6});
    EXPECT_EQ(column("SELECT start2 = (SELECT MIN(start2) FROM similarity) FROM similarity "
                     "ORDER BY recnum"),
              (std::vector<int>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(column("SELECT COUNT(DISTINCT start1, start2) FROM similarity"),
              std::vector<int>{6});
}

TEST_F(RealSongBatchTest, TargetClustersWithAConditionAndAMissingFolder)
{
    prepare(4, 1);
    // Sound 1 outlined on its third syllable by a click.
    w->s1.CalcMode->setItemIndex(1);
    w->s1.features_display->setCurrentIndex(2);
    const Features third = w->calc1.syllables[2];
    w->Image1MouseDown(Qt::LeftButton, third.start_on + third.duration / 2, 100);
    ASSERT_TRUE(w->interval_stats1);
    const int outline_start = w->start1;
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(2);
    const std::vector<int> rows = column("SELECT recnum FROM syll_t1 ORDER BY recnum");
    ASSERT_EQ(rows.size(), 4u);
    w->selection->setText(QStringLiteral("recnum in (%1, %2)").arg(rows[1]).arg(rows[3]));
    // Resume passes over the row whose file was missing and scores the other from the folder
    // corrected in its edit.
    missingFolderThenResume(w->folder);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{1});
    EXPECT_EQ(w->start1, outline_start);
}

TEST_F(RealSongBatchTest, TablesResumeTheSamePairFromTheCorrectedFolder)
{
    prepare(1, 1);
    admin().exec("DELETE FROM similarity");
    w->SetBatchMode(3);
    // Table 2's folder corrected in its edit: "Resume" scores the pair it stopped on.
    missingFolderThenResume(w->folder2);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{1});
    EXPECT_FALSE(w->batch_running);
}

TEST_F(RealSongBatchTest, EveryModeStoresTheIntervalsItCompared)
{
    prepare(2, 1);
    const float ms = static_cast<float>(w->calc1.ms_per_frame);
    // Sound 1 outlined on its third syllable by a click, as mode 2 compares it.
    w->s1.CalcMode->setItemIndex(1);
    w->s1.features_display->setCurrentIndex(2);
    const Features third = w->calc1.syllables[2];
    w->Image1MouseDown(Qt::LeftButton, third.start_on + third.duration / 2, 100);
    ASSERT_TRUE(w->interval_stats1);
    const int outline_start = w->start1, outline_end = w->end1;
    // Excerpts of the two recordings for the list modes.
    const QString excerpts = home_->path() + "/excerpts";
    QDir().mkpath(excerpts);
    const QString a = wavtest::FirstPart(Song44k(), 800, excerpts);
    const QString b = wavtest::FirstPart(Song32k(), 800, excerpts);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    w->SoundList1Add(a);
    w->SoundList2Add(b);
    w->selection->setText(QStringLiteral("recnum > 0"));
    const std::vector<explore::BatchRow> t1 = explore::ReadBatchTable(*DataForm, "syll_t1");
    const std::vector<explore::BatchRow> t2 = explore::ReadBatchTable(*DataForm, "syll_t2");
    ASSERT_EQ(t1.size(), 2u);
    ASSERT_EQ(t2.size(), 1u);
    auto frames = [ms](const explore::BatchRow& r) {
        return explore::BatchInterval(r.start_on, r.duration, ms, ms, 0);
    };

    // The intervals compared, in ms: sound 1's start and end, then sound 2's; the list modes
    // compare the 44.1 kHz excerpt with the 32 kHz one, whole as loaded, and their log line
    // says so.
    using Interval = std::array<double, 4>;
    const std::function<std::vector<Interval>()> whole = [&] {
        const double ms1 = w->calc1.ms_per_frame, ms2 = w->calc2.ms_per_frame;
        return std::vector<Interval>{{ms1, (w->frames1 - 1) * ms1, ms2, (w->frames2 - 1) * ms2}};
    };
    struct Case {
        int mode;
        std::function<std::vector<Interval>()> compared;
        bool warns;
    };
    const Case cases[] = {
        {2, [&] {  // sound 1 as outlined against each selected row
             std::vector<Interval> v;
             for (const auto& r : t1)
                 v.push_back({outline_start * ms, outline_end * ms, frames(r).start * ms,
                              frames(r).end * ms});
             return v;
         }, false},
        {3, [&] {  // each row of table 1 against the row of table 2
             std::vector<Interval> v;
             for (const auto& r : t1)
                 v.push_back({frames(r).start * ms, frames(r).end * ms, frames(t2[0]).start * ms,
                              frames(t2[0]).end * ms});
             return v;
         }, false},
        {0, whole, true},
        {1, whole, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        admin().exec("DELETE FROM similarity");
        w->SetBatchMode(c.mode);
        ui::DialogScript::clear();
        const int lines_before = static_cast<int>(logLines().size());
        w->DoBatch->click();
        runBatch();
        ASSERT_FALSE(w->batch_running);
        EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
            << ui::DialogScript::shownTexts().join('|').toStdString();
        const QStringList lines = logLines().mid(lines_before);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0].contains("1.000 ms apart and those of sound 2 1.378 ms apart"), c.warns)
            << lines[0].toStdString();
        for (const QString& line : lines.mid(1))
            EXPECT_FALSE(line.contains("ms apart")) << line.toStdString();
        const std::vector<Interval> expected = c.compared();
        const std::vector<int> recnums = column("SELECT recnum FROM similarity ORDER BY recnum");
        ASSERT_EQ(recnums.size(), expected.size()) << logLines().join('|').toStdString();
        for (size_t i = 0; i < recnums.size(); ++i) {
            const char* names[4] = {"start1", "end1", "start2", "end2"};
            for (size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(admin()
                                .scalar(QStringLiteral("SELECT %1 FROM similarity WHERE recnum=%2")
                                            .arg(QLatin1String(names[k]))
                                            .arg(recnums[i]))
                                .toDouble(),
                            expected[i][k], 0.01)
                    << "row " << i << " " << names[k];
        }
    }
}

TEST_F(SimBatchWindowTest, TheTwoRealRecordingsByPairsAndMxN)
{
    admin().exec("DELETE FROM similarity");
    QDir(home_->path()).mkpath("songs");
    const QString a = wavtest::FirstPart(Song44k(), 800, home_->path() + "/songs");
    const QString b = wavtest::FirstPart(Song32k(), 800, home_->path() + "/songs");
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    w->SoundList1Add(a);
    w->SoundList2Add(b);
    for (int mode : {0, 1}) {
        w->SetBatchMode(mode);
        w->DoBatch->click();
        runBatch();
        EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{mode + 1}) << mode;
        EXPECT_EQ(logLines().size(), mode + 1) << mode;
    }
    EXPECT_TRUE(logLines()[0].startsWith(a + " : " + b + " : "))
        << logLines()[0].toStdString();
    EXPECT_FALSE(logLines()[0].contains("skipped"));
    // The pictures were left as the page has them.
    EXPECT_TRUE(w->gui_drawing);
}

// A file of a list cut short (its header declares the whole recording) is not compared: its score
// would be stored as that of the whole recording. The log says why; the other pair is stored.
TEST_F(SimBatchWindowTest, AFileCutShortIsSkippedWithItsReason)
{
    const auto [a, b] = listsOfParts(800, 1);
    const QString cut = home_->path() + "/songs/cut.wav";
    ASSERT_TRUE(QFile::copy(b, cut));
    QFile f(cut);
    const qint64 whole = f.size();
    ASSERT_TRUE(f.resize(whole / 2));
    w->SoundList2Add(cut);
    w->SetBatchMode(1);
    w->DoBatch->click();
    runBatch();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{1});
    ASSERT_EQ(logLines().size(), 2) << w->batch_log->toPlainText().toStdString();
    EXPECT_FALSE(logLines()[0].contains("skipped"));
    EXPECT_EQ(logLines()[1], QStringLiteral("%1 : %2 : skipped: The wave file holds %3 bytes, "
                                            "fewer than its header declares (%4): it is not "
                                            "complete.")
                                 .arg(a, cut)
                                 .arg(whole / 2)
                                 .arg(whole));
}

// A click of the mouse in the middle of a control, as the user makes it.
void MouseClick(QWidget* control)
{
    LeftClickAt(control, QPointF(control->width() / 2.0, control->height() / 2.0));
}

// "Break" pressed while a pair is being scored: the window answers between the scoring's steps,
// the scoring stops at its next one and the run ends there with nothing of the pair saved. In
// the meantime a click on another control is not taken and an automation call is refused at
// once.
TEST_F(SimBatchWindowTest, BreakDuringAPairEndsIt)
{
    // Whole sounds of 4 s: a scoring long enough for the window to answer events meanwhile.
    const auto [a, b] = listsOfParts(4000, 2);
    w->SetBatchMode(0);
    w->display->setCurrentPage(w->simlilarity_batch);
    int score_clicks = 0;
    QObject::connect(w->ScoreB, &QPushButton::clicked, w, [&score_clicks] { ++score_clicks; });
    bool pressed = false;
    platform::automation::Reply call;
    int waits = 0;
    std::function<void()> press = [&] {
        if (!w->scoring_running) {
            if (++waits < 100000)
                QTimer::singleShot(0, press);
            return;
        }
        pressed = true;
        MouseClick(w->ScoreB);
        call = automation::Call("SoundList1Add", {a});
        MouseClick(w->breakIt);
    };
    QTimer::singleShot(0, press);
    w->DoBatch->click();
    runBatch();
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(w->batch_running);
    EXPECT_FALSE(w->scoring_running);
    // The pair's line (with the warning that the sounds' frames are spaced apart differently).
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(a + " : " + b + " : skipped: stopped by Break"))
        << logLines()[0].toStdString();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});
    EXPECT_EQ(score_clicks, 0);
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.error_name, automation::kBusyError);
    EXPECT_EQ(w->List1->count(), 2);
    EXPECT_TRUE(w->DoBatch->isEnabled());
    EXPECT_EQ(w->ScoreB->text(), "Score");
    // The next run scores both pairs.
    w->DoBatch->click();
    runBatch();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{2});
}

// The similarity records deleted while a M x N run holds rows the server does not take: the
// run stops where those rows began, the lists show that place, "Resume" is offered and compares
// those pairs again, so every pair ends with one row.
TEST_F(SimBatchWindowTest, HeldRowsRefusedBeforeADeleteAreComparedAgainAfterResume)
{
    const auto [a, b] = listsOfParts(800, 1);
    w->SoundList1Add(b);
    w->SoundList2Add(a);
    w->SetBatchMode(1);
    w->batch_store_ms = 3600 * 1000;
    w->DoBatch->click();
    while (w->batch.batch_running && w->batch.scored < 2)
        ui::IdleDispatcher::instance().runOnce();
    ASSERT_TRUE(w->batch.batch_running);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});

    DataForm->MyConnection1.answerLost = [](const QString& sql) {
        return sql.startsWith(QLatin1String("INSERT"));
    };
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrYes);
    w->delete_similarity_recs->click();
    DataForm->MyConnection1.answerLost = nullptr;
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[1].startsWith("the batch stopped: the scores of the last 2 comparisons "
                                    "were not saved ("))
        << shown[1].toStdString();
    EXPECT_FALSE(w->batch_running);
    EXPECT_TRUE(w->BitBtn22->isEnabled());
    EXPECT_TRUE(w->DoBatch->isEnabled());
    EXPECT_EQ(w->List1->currentRow(), -1);
    EXPECT_EQ(w->List2->currentRow(), -1);

    ui::DialogScript::clear();
    w->BitBtn22->click();
    runBatch();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('|').toStdString();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{4});
    EXPECT_EQ(column("SELECT COUNT(DISTINCT song1, song2) FROM similarity"),
              std::vector<int>{4});
}

// "Break" pressed during the second pair of a run by pairs while the server refuses the first
// pair's row: the run goes back to the first pair (the broken pair's own moves do not carry it
// past), and "Resume" compares every pair, each stored once.
TEST_F(SimBatchWindowTest, BreakDuringAPairWithARefusedRowGoesBackToIt)
{
    // Sounds of 4 s: the second pair's scoring lasts long enough for the window to answer
    // events while it scores.
    listsOfParts(4000, 3);
    w->SetBatchMode(0);
    w->display->setCurrentPage(w->simlilarity_batch);
    w->batch_store_ms = 3600 * 1000;
    bool pressed = false;
    std::function<void()> press = [&] {
        if (!w->batch.batch_running)
            return;
        if (!(w->scoring_running && w->batch.scored == 1)) {
            QTimer::singleShot(0, press);
            return;
        }
        pressed = true;
        admin().exec("RENAME TABLE similarity TO similarity_away");
        MouseClick(w->breakIt);
    };
    QTimer::singleShot(0, press);
    ui::DialogScript::clear();
    w->DoBatch->click();
    runBatch();
    ASSERT_TRUE(pressed);
    admin().exec("RENAME TABLE similarity_away TO similarity");
    ASSERT_FALSE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].startsWith(
        "the batch stopped: the score of the last comparison was not saved ("))
        << ui::DialogScript::shownTexts().join('|').toStdString();
    EXPECT_FALSE(w->batch_running);
    EXPECT_TRUE(w->BitBtn22->isEnabled());
    EXPECT_EQ(w->List1->currentRow(), -1);  // the run's start: its first pair comes next
    EXPECT_EQ(w->batch.scored, 0);
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{0});

    ui::DialogScript::clear();
    w->BitBtn22->click();
    runBatch();
    EXPECT_TRUE(ui::DialogScript::shownTexts().isEmpty())
        << ui::DialogScript::shownTexts().join('|').toStdString();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{3});
}

// ---------------------------------------------------------------- the launcher's module

class LauncherModuleTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
    void TearDown() override
    {
        delete Form1;
        DestroyStartupObjects();
        DbTest::TearDown();
    }
};

TEST_F(LauncherModuleTest, TheSimilarityBatchModuleOpensTheWindowOnItsPage)
{
    EXPECT_FALSE(StartForm->similarity_batch->isVisibleTo(StartForm));
    StartForm->similarity_batchClick();
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(Form1->display->currentPage(), Form1->simlilarity_batch);
    EXPECT_FALSE(StartForm->isVisible());

    // The batch window's hand-off opens the same page in a new window.
    TForm1* first = Form1;
    StartForm->similarity_batchClick();
    EXPECT_NE(Form1, first);
    EXPECT_EQ(Form1->display->currentPage(), Form1->simlilarity_batch);
    delete first;
}

}  // namespace
