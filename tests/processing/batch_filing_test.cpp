// What a batch files: syllable, raw-feature and file rows of generated songs with known
// syllables, daily raw tables, continued file indexes, moved sound files, the image.
#include "batch_fixture.h"
#include "song_files.h"

#include "engine/ui/numlabel.h"
#include "engine/ui/radiogroup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using songtest::WriteBrokenWave;
using songtest::WriteSong;

struct SyllableRow {
    QString file;
    int start_on, duration, month, day, hour, minute;
    QString bird;
};

class BatchFilingTest : public BatchWindowTest {
protected:
    int count(const QString& table)
    {
        return admin().scalar("SELECT COUNT(*) FROM " + platform::db::quoteIdentifier(table)).toInt();
    }
    std::vector<SyllableRow> syllables(const QString& table)
    {
        platform::db::Query q(admin());
        q.open("SELECT file_name, start_on, duration, month, day, hour, minute, bird_ID FROM "
               + platform::db::quoteIdentifier(table) + " ORDER BY recnum");
        std::vector<SyllableRow> rows;
        for (q.first(); !q.eof(); q.next())
            rows.push_back({q.field(0).asString(), q.field(1).asInteger(), q.field(2).asInteger(),
                            q.field(3).asInteger(), q.field(4).asInteger(), q.field(5).asInteger(),
                            q.field(6).asInteger(), q.field(7).asString()});
        return rows;
    }
    std::vector<int> column(const QString& sql)
    {
        platform::db::Query q(admin());
        q.open(sql);
        std::vector<int> v;
        for (q.first(); !q.eof(); q.next())
            v.push_back(q.field(0).asInteger());
        return v;
    }
};

// root/day1: two songs; root/day2: a broken wave, a text file, one song; root/empty.
void MakeFolders(const QString& root)
{
    QDir d(root);
    for (const char* sub : {"day1", "day2", "empty"})
        d.mkdir(sub);
    WriteSong(d.filePath("day1/bird1_June_18_2007_10_30_00.wav"));
    WriteSong(d.filePath("day1/bird1_June_18_2007_10_31_00.wav"));
    WriteBrokenWave(d.filePath("day2/bird1_June_19_2007_08_00_00.wav"));
    songtest::Write(d.filePath("day2/notes.txt"), "not a sound");
    WriteSong(d.filePath("day2/bird1_June_19_2007_08_01_00.wav"));
}

TEST_F(BatchFilingTest, FolderWithSubfoldersFillsAllThreeTables)
{
    QTemporaryDir dir;
    MakeFolders(dir.path());
    walkWizard("bird1", 0, dir.path(), true);
    w->hatched->setDate(QDate(2007, 5, 1));
    w->tickCount = [] { return qint64(5000); };  // the run takes no time on the window's clock
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();

    // Three songs accepted, the broken wave skipped with its reason, the text file never listed.
    EXPECT_EQ(w->tally.files_processed, 4);
    EXPECT_EQ(w->tally.files_accepted, 3);
    EXPECT_EQ(w->files_acceptedN->text(), "3");
    ASSERT_EQ(w->tally.skipped.size(), 1);
    EXPECT_TRUE(w->tally.skipped[0].file.endsWith("bird1_June_19_2007_08_00_00.wav"));
    EXPECT_EQ(ui::DialogScript::shownTexts(), QStringList({"done within 0 seconds"}));
    EXPECT_EQ(w->status->text(), "The batch is now complete");

    // File rows: one per accepted file, indexes from 0, ages from the reference date.
    EXPECT_EQ(column("SELECT file_index FROM file_table_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1, 2}));
    EXPECT_EQ(column("SELECT bird_age FROM file_table_bird1 ORDER BY file_index"),
              std::vector<int>({48, 48, 49}));

    // Syllable rows: the four syllables of each song, in order, near their true onsets and
    // offsets (in ms).
    const auto rows = syllables("syll_bird1");
    ASSERT_EQ(rows.size(), 12u);
    const double ms = option->advanceTb;
    const auto truth = songtest::FourSyllables();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& t = truth[i % 4];
        EXPECT_NEAR(rows[i].start_on, t.onset_ms, 15) << i;
        EXPECT_NEAR(rows[i].start_on + rows[i].duration, t.offset_ms, 15) << i;
        EXPECT_EQ(rows[i].bird, "bird1");
        EXPECT_EQ(rows[i].month, 6);
    }
    EXPECT_EQ(rows[0].file, "bird1_June_18_2007_10_30_00.wav");
    EXPECT_EQ(rows[0].day, 18);
    EXPECT_EQ(rows[0].hour, 10);
    EXPECT_EQ(rows[0].minute, 30);
    EXPECT_EQ(rows[11].file, "bird1_June_19_2007_08_01_00.wav");
    EXPECT_EQ(rows[11].day, 19);

    // Raw-feature rows: every frame of every accepted file, keyed by the file's index.
    const int frames = count("raw_bird1");
    EXPECT_EQ(frames, w->tally.frames_total);
    EXPECT_EQ(w->msCounterN->text(), QString::number(frames));
    EXPECT_EQ(column("SELECT DISTINCT file_index FROM raw_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1, 2}));
    EXPECT_NEAR(frames / 3.0, 1000.0 / ms, 15);
    EXPECT_EQ(w->counter->text(), "12");
    EXPECT_EQ(w->analysis_summary->item(1, 4)->text(), "4");
    // The sound files stay where they were, under their own names.
    EXPECT_TRUE(QFile::exists(dir.filePath("day1/bird1_June_18_2007_10_30_00.wav")));
}

TEST_F(BatchFilingTest, SecondBatchIntoTheSameTablesContinuesFileIndexes)
{
    QTemporaryDir first, second;
    for (int i = 0; i < 2; ++i) {
        WriteSong(first.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
        WriteSong(second.filePath(QString("bird1_June_20_2007_10_3%1_00.wav").arg(i)));
    }
    walkWizard("bird1", 0, first.path(), false);
    click("batch_process");
    runIdle();
    // The second batch comes from a new window, as after a new start of the module.
    delete w;
    StartForm->batch->click();
    w = batch_window;
    walkWizard("bird1", 0, second.path(), false);
    click("batch_process");
    runIdle();
    EXPECT_EQ(column("SELECT file_index FROM file_table_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(column("SELECT DISTINCT file_index FROM raw_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(count("syll_bird1"), 16);
}

TEST_F(BatchFilingTest, AFileWhoseNameTheFileTableCannotHoldIsListedAndTheRunGoesOn)
{
    QTemporaryDir dir;
    const QString long_name = QString(40, 'b') + "_June_18_2007_10_31_00.wav";  // 66 characters
    WriteSong(dir.filePath(long_name));
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(w->tally.files_processed, 2);
    EXPECT_EQ(w->tally.files_accepted, 1);
    ASSERT_EQ(w->tally.skipped.size(), 1);
    EXPECT_TRUE(w->tally.skipped[0].file.endsWith(long_name));
    EXPECT_TRUE(w->tally.skipped[0].reason.contains("66 characters, more than the 60"))
        << w->tally.skipped[0].reason.toStdString();
    // Nothing of it is stored, and its sound file is where it was.
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(file_name) FROM file_table_bird1").toString(),
              "bird1_June_18_2007_10_30_00.wav");
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_name) FROM syll_bird1").toInt(), 1);
    EXPECT_EQ(count("syll_bird1"), 4);
    EXPECT_EQ(column("SELECT DISTINCT file_index FROM raw_bird1"), std::vector<int>({0}));
    EXPECT_TRUE(QFile::exists(dir.filePath(long_name)));
}

TEST_F(BatchFilingTest, FileIndexGoesOnAfterATableOfOneFile)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    // A new program run: the gateway's counters start again.
    DataForm->next_file_index[0] = 0;
    delete w;
    StartForm->batch->click();
    w = batch_window;
    walkWizard("bird1", 0, dir.path(), false);
    click("batch_process");
    runIdle();
    EXPECT_EQ(column("SELECT file_index FROM file_table_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1}));
}

TEST_F(BatchFilingTest, DailyRawTablesNamedFromTheWholeBatchName)
{
    for (const char* name : {"bird1", "my_bird"}) {
        QTemporaryDir dir;
        WriteSong(dir.filePath("r_June_18_2007_10_30_00.wav"));
        WriteSong(dir.filePath("r_June_19_2007_10_30_00.wav"));
        WriteSong(dir.filePath("r_June_19_2007_11_30_00.wav"));
        delete w;
        StartForm->batch->click();
        w = batch_window;
        w->daily_raw_tables->setItemIndex(1);
        walkWizard(name, 0, dir.path(), false);
        click("batch_process");
        runIdle();
        const QString base = QString("raw_") + name;
        EXPECT_EQ(count(base + "_6_18_2007"), w->tally.frames_total / 3) << name;
        EXPECT_EQ(count(base + "_6_19_2007"), 2 * w->tally.frames_total / 3) << name;
        EXPECT_EQ(w->ms_table_name->text(), base + "_6_19_2007");
        EXPECT_EQ(w->raw_features1->text(), base);
    }
}

TEST_F(BatchFilingTest, SyllableTableOnlyCreatesNoRawTable)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("r_June_18_2007_10_30_00.wav"));
    WriteSong(dir.filePath("r_June_19_2007_10_30_00.wav"));
    w->daily_raw_tables->setItemIndex(1);
    walkWizard("bird1", 1, dir.path(), false);
    click("batch_process");
    runIdle();
    EXPECT_EQ(count("syll_bird1"), 8);
    for (const QString& t : tables())
        EXPECT_FALSE(t.startsWith("raw_")) << t.toStdString();
    EXPECT_EQ(option->raw_features_table, "raw_bird1_6_19_2007");
}

TEST_F(BatchFilingTest, MoveOptionsReachTheOutputStage)
{
    QTemporaryDir dir, out;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    // Silence: rejected, and left alone.
    songtest::Write(dir.filePath("bird1_June_18_2007_10_31_00.wav"),
                    songtest::WaveBytes(songtest::Song({}, 1.0), 44100));
    walkWizard("bird1", 1, dir.path(), false);
    w->wav_selection->setItemIndex(1);
    w->SyllMinDurTb->setValue(0);
    w->BoutMinDurTB->setValue(0);
    w->target_sound_file_folder->setText(out.path() + "/");
    w->move_options->setItemIndex(2);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_accepted, 1);
    EXPECT_TRUE(QFile::exists(out.filePath("bird1_June_18_2007_10_30_00.wav")));
    EXPECT_FALSE(QFile::exists(dir.filePath("bird1_June_18_2007_10_30_00.wav")));
    EXPECT_TRUE(QFile::exists(dir.filePath("bird1_June_18_2007_10_31_00.wav")));
    EXPECT_EQ(count("syll_bird1"), 4);
}

TEST_F(BatchFilingTest, AFileGoneBeforeItsTurnIsSkippedWithItsReason)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("a_song.wav"));
    WriteSong(dir.filePath("b_song.wav"));
    w->format->setItemIndex(1);  // the file age
    walkWizard("bird1", 1, dir.path(), false);
    click("batch_process");
    QFile::remove(dir.filePath("b_song.wav"));
    runIdle();
    EXPECT_EQ(w->tally.files_processed, 2);
    EXPECT_EQ(w->tally.files_accepted, 1);
    ASSERT_EQ(w->tally.skipped.size(), 1);
    EXPECT_TRUE(w->tally.skipped[0].reason.contains("b_song.wav"));
    EXPECT_EQ(count("syll_bird1"), 4);
}

TEST_F(BatchFilingTest, AFailingStatementEndsTheRunAndKeepsTheRowsWritten)
{
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 1, dir.path(), false);
    click("batch_process");
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_EQ(count("syll_bird1"), 4);
    // The syllable table goes away under the run.
    admin().exec("DROP TABLE syll_bird1");
    admin().exec("CREATE TABLE syll_bird1 (recnum int)");
    ui::DialogScript::clear();
    runIdle();
    EXPECT_FALSE(w->running);
    const QStringList texts = ui::DialogScript::shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("an exception has occured, could not finish the batch"));
    EXPECT_EQ(w->tally.files_processed, 2);
}

TEST_F(BatchFilingTest, ImagesFromTheSecondFileOfARun)
{
    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 3, dir.path(), false);
    ASSERT_TRUE(w->Draw1->isChecked());
    click("batch_process");
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_TRUE(w->Image1->pixmap().isNull());
    ui::IdleDispatcher::instance().runOnce();
    ASSERT_FALSE(w->Image1->pixmap().isNull());
    EXPECT_FALSE(w->image_copy.isNull());
    EXPECT_EQ(w->image_copy.width(), w->feature_calc.DerivImage()->SliceCount());
    EXPECT_GT(w->image_copy.width(), 900);
    // "Display" off: nothing more is drawn.
    w->Draw2->click();
    EXPECT_FALSE(w->Draw1->isChecked());
    EXPECT_EQ(w->feature_calc.draw_images, 0);
}

TEST_F(BatchFilingTest, SingleFileAnalysisWritesNothingAndRemarksOnEveryChange)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    w->soundList->setCurrentRow(0);
    w->SingleFileClick();
    EXPECT_EQ(w->save1->itemIndex(), 0);
    EXPECT_TRUE(option->save_raw_features);
    EXPECT_FALSE(tables().contains("syll_bird1"));
    EXPECT_FALSE(tables().contains("raw_bird1"));
    EXPECT_EQ(w->rec1->text(), "Accepted");
    EXPECT_EQ(w->analysis_summary->item(1, 4)->text(), "4");
    EXPECT_TRUE(w->calc_rhythm->isEnabled());
    ASSERT_FALSE(w->Image1->pixmap().isNull());

    // A redraw marks the syllables again from the kept features, as the analysis did.
    auto marked = [this] {
        int n = 0;
        for (uint8_t f : w->feature_calc.sound_frames)
            n += f;
        return n;
    };
    const int analysed = marked();
    EXPECT_GT(analysed, 300);
    const int position = w->derivTB->value();
    w->derivTBChange();
    EXPECT_EQ(marked(), analysed);
    w->derivTB->setValue(0);  // an amplitude threshold of 100: nothing is loud enough
    EXPECT_LT(marked(), analysed / 4);
    w->derivTB->setValue(position);
    EXPECT_EQ(marked(), analysed);
    // The yellow threshold line at 60 x 148 div 125 = 71 pixels.
    w->derivTB->setValue(60);
    EXPECT_EQ(w->image_copy.pixel(5, 71), qRgb(255, 255, 0));
    w->sldrBrightness->setValue(800);
    EXPECT_NEAR(w->feature_calc.DerivImage()->Scale(), std::exp(800.0 / 700.0), 1e-3);
}

TEST_F(BatchFilingTest, RealRecordingsEndToEndAndAgainFromTheirRawTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav",
                            dir.filePath("gy6or6_June_18_2007_10_30_00.wav")));
    ASSERT_TRUE(QFile::copy(QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_32k.wav",
                            dir.filePath("gy6or6_June_18_2007_10_31_00.wav")));
    walkWizard("gy6or6", 0, dir.path(), false);
    // The background lies some 30 to 35 dB above the baseline: segment above 40 dB.
    w->derivTB->setValue(75);
    EXPECT_DOUBLE_EQ(w->deriv_val->value(), 40);
    click("batch_process");
    runIdle();
    EXPECT_EQ(w->tally.files_accepted, 2);
    EXPECT_TRUE(w->tally.skipped.isEmpty());
    // 54 syllables are annotated in this song.
    const auto per_file = [this](const QString& table) {
        std::map<QString, int> n;
        platform::db::Query q(admin());
        q.open("SELECT file_name, COUNT(*) FROM " + table + " GROUP BY file_name");
        for (q.first(); !q.eof(); q.next())
            n[q.field(0).asString()] = q.field(1).asInteger();
        return n;
    };
    const auto batch = per_file("syll_gy6or6");
    ASSERT_EQ(batch.size(), 2u);
    for (const auto& [file, n] : batch) {
        EXPECT_GE(n, 54 * 3 / 4) << file.toStdString();
        EXPECT_LE(n, 54 * 3 / 2) << file.toStdString();
    }
    EXPECT_EQ(count("raw_gy6or6"), w->tally.frames_total);
    EXPECT_NEAR(w->tally.sound_seconds, 2 * 9.08, 0.3);

    // Re-segmented from the raw table with the same settings: the same syllables, near enough.
    click("raw_to_syll");
    for (int i = 0; i < w->tables->count(); ++i)
        w->tables->item(i)->setSelected(w->tables->item(i)->text() == "raw_gy6or6");
    click("add");
    click("show_rawtosylltables");
    click("segmentation_done");
    DataForm->tableChooser = [](int) { return QStringLiteral("file_table_gy6or6"); };
    click("open_file_table");
    ui::DialogScript::answerText("gy6or6_again");
    click("create_syllable_table");
    click("done_rawtosyll");
    click("resegment");
    runIdle();
    const auto again = per_file("syll_gy6or6_again");
    ASSERT_EQ(again.size(), 2u);
    for (const auto& [file, n] : batch)
        EXPECT_NEAR(again.at(file), n, n * 0.1 + 1) << file.toStdString();
}

TEST_F(BatchFilingTest, EmptySoundListSaysSo)
{
    QTemporaryDir dir;
    w->DirectoryListBox1->setDirectory(dir.path());
    w->SingleFileClick();
    EXPECT_EQ(ui::DialogScript::shownTexts().last(),
              "could not open sound file -- please click on a file!");
}

}  // namespace
