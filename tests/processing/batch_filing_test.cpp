// What a batch files: syllable, raw-feature and file rows of generated songs with known
// syllables, daily raw tables, continued file indexes, moved sound files, the image.
#include "batch_fixture.h"
#include "song_files.h"

#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"

#include <QCheckBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>

#include <atomic>
#include <QToolButton>

#include "processing/sound_output.h"
#include "platform/paths.h"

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
    // The file is filed already: the user asks for it to be filed again.
    find<RadioGroup>("filed_files")->item(1)->click();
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

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The run's clocks held still, so its messages do not depend on the machine's speed.
class BatchOutcomeTest : public BatchFilingTest {
protected:
    void SetUp() override
    {
        BatchFilingTest::SetUp();
        w->tickCount = [] { return qint64(0); };
        sound_output::clockSeconds = [] { return int64_t(100000); };
        sound_output::FailureCount() = 0;
    }
    void TearDown() override
    {
        sound_output::clockSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
        sound_output::FailureCount() = 0;
        BatchFilingTest::TearDown();
    }
    QString rescued(const QString& name) const
    {
        return platform::mapPath(sound_output::kRescueFolder) + name;
    }
    static void WriteSilence(const QString& path)
    {
        songtest::Write(path, songtest::WaveBytes(songtest::Song({}, 1.0), 44100));
    }
    // A new window, choosing to save features from selected files only (the silence is
    // rejected), and what to do with rejected files.
    void OpenChoosing(int move, const QString& folder)
    {
        delete w;
        StartForm->batch->click();
        w = batch_window;
        w->tickCount = [] { return qint64(0); };
        w->wav_selection->setItemIndex(1);
        w->SyllMinDurTb->setValue(0);
        w->BoutMinDurTB->setValue(0);
        w->target_sound_file_folder->setText(folder);
        w->move_options->setItemIndex(move);
    }
    QStringList logLines()
    {
        QStringList lines;
        for (int i = 0; i < w->batch_log->count(); ++i)
            lines << w->batch_log->item(i)->text();
        return lines;
    }
};

// Where each sound file ends up and what each table holds, over the batch's choices: what to
// save, what to do with rejected files, and a name already taken in the folder for them.
TEST_F(BatchOutcomeTest, FilesAndRowsOverTheChoices)
{
    enum Place { Input, Out, Rescue, Gone };
    const struct {
        int save;   // save1: 0 raw and syllables, 1 syllables, 2 raw, 3 nothing
        int move;   // move_options: 0 leave, 1 delete rejected, 2 move rejected
        bool taken; // the folder for rejected files holds a file of the same name
        Place silence;
    } cases[] = {
        {0, 0, false, Input}, {0, 1, false, Gone}, {0, 2, false, Out}, {0, 2, true, Rescue},
        {1, 0, false, Input}, {1, 1, false, Gone}, {1, 2, false, Out}, {1, 2, true, Rescue},
        {2, 0, false, Input}, {2, 1, false, Gone}, {2, 2, false, Out}, {2, 2, true, Rescue},
        // A dry run alters no file.
        {3, 0, false, Input}, {3, 1, false, Input}, {3, 2, false, Input}, {3, 2, true, Input},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QString("case%1").arg(n++);
        SCOPED_TRACE(QString("%1: save %2, move %3, name taken %4")
                         .arg(name).arg(c.save).arg(c.move).arg(c.taken).toStdString());
        QTemporaryDir in, out;
        const QString song = name + "_June_18_2007_10_30_00.wav";
        const QString silence = name + "_June_18_2007_10_31_00.wav";
        WriteSong(in.filePath(song));
        WriteSilence(in.filePath(silence));
        if (c.taken)
            songtest::Write(out.filePath(silence), "an older file");
        OpenChoosing(c.move, out.path() + "/");
        walkWizard(name, c.save, in.path(), false);
        w->tickCount = [] { return qint64(5000); };  // the run takes no time on the window's clock
        ui::DialogScript::clear();
        click("batch_process");
        runIdle();
        ASSERT_FALSE(w->running);
        EXPECT_EQ(w->tally.files_accepted, 1);

        // Each file's final place: the accepted song never moves.
        EXPECT_TRUE(QFile::exists(in.filePath(song)));
        const Place place = QFile::exists(in.filePath(silence))            ? Input
                            : QFile::exists(rescued(silence))              ? Rescue
                            : QFileInfo(out.filePath(silence)).size() > 100 ? Out
                                                                            : Gone;
        EXPECT_EQ(place, c.silence);
        if (c.taken) {
            EXPECT_EQ(Contents(out.filePath(silence)), "an older file");
        }

        // Each table's rows (-1: no such table): the accepted file's only.
        const bool raw = c.save == 0 || c.save == 2;
        const bool syllables = c.save == 0 || c.save == 1;
        const QStringList made = tables();
        auto rows = [&](const QString& table) { return made.contains(table) ? count(table) : -1; };
        EXPECT_EQ(rows("syll_" + name), syllables ? 4 : -1);
        EXPECT_EQ(rows("raw_" + name), raw ? w->tally.frames_total : -1);
        EXPECT_GT(w->tally.frames_total, raw ? 900 : -1);
        // The file table indexes raw-feature rows: it is kept only with them.
        EXPECT_EQ(rows("file_table_" + name), raw ? 1 : -1);

        // What the review promised, and what the user is told at the end.
        const QString review = w->batch_summary->toPlainText();
        const int does = c.save == 3 ? 0 : c.move;
        const QString promise =
            does == 0 ? QString("wave files and folders will not be altered by this batch")
            : does == 1 ? QString("REJECTED FILES WILL BE DELETED BY THIS BATCH")
                        : "Rejected sound files go to: " + out.path() + "/";
        EXPECT_TRUE(review.contains(promise)) << review.toStdString();
        EXPECT_TRUE(review.contains(raw ? "File table: file_table_" + name
                                        : QString("File table: no file table will be saved")));
        const QStringList texts = ui::DialogScript::shownTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts[0], "done within 0 seconds");
        const QString silence_path = QDir(in.path()).filePath(silence);
        if (place == Rescue) {
            ASSERT_EQ(texts.size(), 2);
            EXPECT_TRUE(texts[1].startsWith("1 sound file(s) are not where this batch was to put "
                                            "them:"));
            EXPECT_TRUE(texts[1].contains(silence_path));
            EXPECT_TRUE(texts[1].contains("is now " + rescued(silence)));
            EXPECT_TRUE(texts[1].contains(out.filePath(silence) + " exists already"));
            ASSERT_EQ(w->tally.misfiled.size(), 1);
            EXPECT_EQ(logLines(), QStringList({silence_path + " is now " + rescued(silence) + ": "
                                               + out.filePath(silence) + " exists already"}));
        } else {
            EXPECT_EQ(texts.size(), 1);
            EXPECT_TRUE(w->tally.misfiled.isEmpty());
            const QStringList expected =
                place == Gone  ? QStringList({silence_path + " was rejected and deleted"})
                : place == Out ? QStringList({silence_path + " was rejected and moved to "
                                              + out.filePath(silence)})
                               : QStringList();
            EXPECT_EQ(logLines(), expected);
        }
    }
}

TEST_F(BatchOutcomeTest, RepeatedMisfilingHaltsTheRunAndSaysWhy)
{
    option->problems_before_halt = 2;
    QTemporaryDir in, out;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << QString("halt%1_June_18_2007_10_3%1_00.wav").arg(i);
        WriteSilence(in.filePath(names.last()));
        songtest::Write(out.filePath(names.last()), "an older file");
    }
    OpenChoosing(2, out.path() + "/");
    walkWizard("bird1", 1, in.path(), false);
    ui::DialogScript::clear();
    click("batch_process");
    runIdle();

    // The second file sent to the rescue folder within 600 s of the first stops the run at once.
    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->tally.files_processed, 2);
    EXPECT_TRUE(QFile::exists(rescued(names[0])));
    EXPECT_TRUE(QFile::exists(rescued(names[1])));
    EXPECT_TRUE(QFile::exists(in.filePath(names[2])));
    const QStringList texts = ui::DialogScript::shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("The batch has stopped after 2 file(s):\n\n"
                                    + sound_output::kProblemsSavingText));
    EXPECT_TRUE(texts[0].contains("2 sound file(s) are not where this batch was to put them:"));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(texts[0].contains("is now " + rescued(names[i]))) << i;
    EXPECT_EQ(w->status->text(), sound_output::kProblemsSavingText);
    // The third file, not taken, is selected for a run begun again, and the stop names it.
    const QString resume = "The first file this run did not finish is " + in.filePath(names[2])
                           + " (file 3 of 3). It is selected now, so \"Batch all\" begins with "
                             "it.";
    EXPECT_TRUE(texts[0].contains("\n\n" + resume + "\n\n")) << texts[0].toStdString();
    EXPECT_EQ(w->soundList->currentRow(), 2);
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[2], "The batch stopped: " + sound_output::kProblemsSavingText);
    EXPECT_EQ(log[3], resume);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Contents(out.filePath(names[i])), "an older file") << i;
}

TEST_F(BatchOutcomeTest, BreakListsTheMisfiledFilesOnce)
{
    QTemporaryDir in, out;
    const QString taken = "brk_June_18_2007_10_30_00.wav";
    WriteSilence(in.filePath(taken));
    WriteSilence(in.filePath("brk_June_18_2007_10_31_00.wav"));
    songtest::Write(out.filePath(taken), "an older file");
    OpenChoosing(2, out.path() + "/");
    walkWizard("bird1", 1, in.path(), false);
    ui::DialogScript::clear();
    click("batch_process");
    ui::IdleDispatcher::instance().runOnce();
    click("breakIt");
    const QStringList texts = ui::DialogScript::shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("is now " + rescued(taken)));
    EXPECT_TRUE(QFile::exists(in.filePath("brk_June_18_2007_10_31_00.wav")));
}

TEST_F(BatchOutcomeTest, TheRawTableChosenOnTheOutputPageIsTheOneWritten)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    ui::DialogScript::answerText("raw_other");
    click("features_output1");
    click("to_review");
    EXPECT_TRUE(w->batch_summary->toPlainText().contains(
        "Raw features table: raw_other (no daily changing tables)"));
    click("batch_process");
    runIdle();
    EXPECT_GT(w->tally.frames_total, 900);
    EXPECT_EQ(count("raw_other"), w->tally.frames_total);
    EXPECT_FALSE(tables().contains("raw_bird1"));
    EXPECT_EQ(w->ms_table_name->text(), "raw_other");

    // A table picked with "Change raw table", with daily tables: the day's table of that name.
    delete w;
    StartForm->batch->click();
    w = batch_window;
    w->daily_raw_tables->setItemIndex(1);
    walkWizard("bird1", 0, dir.path(), false);
    DataForm->tableChooser = [](int) { return QStringLiteral("raw_picked"); };
    click("change_raw_table");
    click("to_review");
    EXPECT_TRUE(w->batch_summary->toPlainText().contains(
        "Raw features table: raw_picked + date, create daily tables"));
    click("batch_process");
    runIdle();
    EXPECT_EQ(count("raw_picked_6_18_2007"), w->tally.frames_total);
    EXPECT_FALSE(tables().contains("raw_bird1_6_18_2007"));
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
    for (int i = 0; i < 4; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 1, dir.path(), false);
    click("batch_process");
    // The first file is filed while the second and third are analysed.
    for (int i = 0; i < 3; ++i)
        ui::IdleDispatcher::instance().runOnce();
    EXPECT_GE(count("syll_bird1"), 4);  // the second and third may be filed already
    EXPECT_EQ(w->tally.files_accepted, 1);
    // The syllable table goes away under the run.
    admin().exec("DROP TABLE syll_bird1");
    admin().exec("CREATE TABLE syll_bird1 (recnum int)");
    ui::DialogScript::clear();
    runIdle();
    EXPECT_FALSE(w->running);
    const QStringList texts = ui::DialogScript::shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("an exception has occured, could not finish the batch"));
    // The first file filed after the table went (the second, third or fourth, as far as the
    // filer had gone) is counted and ends the run.
    EXPECT_LT(w->tally.files_accepted, 4);
    EXPECT_EQ(w->tally.files_processed, w->tally.files_accepted + 1);
}

TEST_F(BatchFilingTest, AFileWhoseCommitAnswerWasLostIsStoredOnceAndTheRunGoesOn)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << QString("bird1_June_18_2007_10_3%1_00.wav").arg(i);
        WriteSong(dir.filePath(names.back()));
    }
    walkWizard("bird1", 0, dir.path(), false);
    // The server carries out the first file's COMMIT, but its answer never comes back.
    std::atomic<int> commits = 0;
    DataForm->MyConnection1.answerLost = [&commits](const QString& sql) {
        return sql == QLatin1String("COMMIT") && ++commits == 1;
    };
    click("batch_process");
    runIdle();
    DataForm->MyConnection1.answerLost = nullptr;
    ASSERT_GE(commits.load(), 3);
    EXPECT_EQ(w->status->text(), "The batch is now complete");
    EXPECT_EQ(w->tally.files_accepted, 3);
    EXPECT_TRUE(w->tally.skipped.isEmpty());
    // One file row per recording with an index of its own; its frames and its syllables under
    // it; the sound file where the row says.
    EXPECT_EQ(column("SELECT file_index FROM file_table_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1, 2}));
    EXPECT_EQ(column("SELECT DISTINCT file_index FROM raw_bird1 ORDER BY file_index"),
              std::vector<int>({0, 1, 2}));
    QSqlQuery q = admin().run("SELECT file_name FROM file_table_bird1 ORDER BY file_index");
    QStringList named;
    while (q.next())
        named << q.value(0).toString();
    EXPECT_EQ(named, names);
    for (const QString& name : names)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_EQ(count("syll_bird1"), 12);
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_name) FROM syll_bird1").toInt(), 3);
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
    EXPECT_TRUE(w->Image1->Picture().isNull());
    ui::IdleDispatcher::instance().runOnce();
    ASSERT_FALSE(w->Image1->Picture().isNull());
    EXPECT_FALSE(w->image_copy.isNull());
    EXPECT_EQ(w->image_copy.width(), w->feature_calc.DerivImage()->SliceCount());
    EXPECT_GT(w->image_copy.width(), 900);
    // "Display" off: nothing more is drawn.
    w->Draw2->click();
    EXPECT_FALSE(w->Draw1->isChecked());
    EXPECT_EQ(w->feature_calc.draw_images, 0);
}

TEST_F(BatchFilingTest, WithoutSonogramsARunKeepsNoImageRowsAndFilesTheSameSyllables)
{
    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i)
        WriteSong(dir.filePath(QString("bird1_June_18_2007_10_3%1_00.wav").arg(i)));
    walkWizard("bird1", 1, dir.path(), false);
    ASSERT_TRUE(w->Draw1->isChecked());
    w->Draw1->click();
    ASSERT_FALSE(w->Draw1->isChecked());
    click("batch_process");
    runIdle();
    EXPECT_FALSE(w->running);
    EXPECT_EQ(w->tally.files_processed, 2);
    // Four syllables a file, as with the sonograms drawn.
    EXPECT_EQ(count("syll_bird1"), 8);
    // No picture, no columns and no rows for one.
    EXPECT_TRUE(w->Image1->Picture().isNull());
    const CKX_FeatureCalc& e = w->feature_calc;
    EXPECT_EQ(e.deriv_rows.capacity(), 0u);
    EXPECT_EQ(e.sonogram_rows.capacity(), 0u);
    EXPECT_EQ(e.contour_map.capacity(), 0u);
    EXPECT_EQ(w->feature_calc.DerivImage()->SliceCount(), 0);
    EXPECT_GT(e.frames, 900);
}

TEST_F(BatchFilingTest, SingleFileAnalysisWritesNothingAndRemarksOnEveryChange)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    // The file is judged by the keeping criteria the window shows: no duration asked.
    w->SyllMinDurTb->setValue(0);
    w->BoutMinDurTB->setValue(0);
    doubleClickSoundFile(0);
    EXPECT_EQ(w->save1->itemIndex(), 0);
    EXPECT_TRUE(option->save_raw_features);
    EXPECT_FALSE(tables().contains("syll_bird1"));
    EXPECT_FALSE(tables().contains("raw_bird1"));
    EXPECT_EQ(w->rec1->text(), "Accepted");
    EXPECT_EQ(w->analysis_summary->item(1, 4)->text(), "4");
    EXPECT_TRUE(w->calc_rhythm->isEnabled());
    ASSERT_FALSE(w->Image1->Picture().isNull());

    // A redraw marks the syllables again from the kept features, as the analysis did.
    auto marked = [this] {
        int n = 0;
        for (uint8_t f : w->feature_calc.sound_frames)
            n += f;
        return n;
    };
    const int analysed = marked();
    EXPECT_GT(analysed, 300);
    const std::vector<uint8_t> run = w->feature_calc.sound_frames;
    const int position = w->derivTB->value();
    w->derivTBChange();
    EXPECT_EQ(w->feature_calc.sound_frames, run);
    // The run's gap rule: silent frames after sound stay marked within the stop tolerance, and
    // frames before any sound get none, so with nothing loud enough nothing is marked (not the
    // file's first frames).
    w->derivTB->setValue(0);  // an amplitude threshold of 100: nothing is loud enough
    EXPECT_EQ(marked(), 0);
    w->derivTB->setValue(position);
    EXPECT_EQ(w->feature_calc.sound_frames, run);
    // A redraw by another feature marks what an analysis by that feature marks.
    // Chosen as a user does: the list's item, then its activation.
    auto choose = [this](int feature) {
        w->Frame1->segment_by->setCurrentIndex(feature);
        emit w->Frame1->segment_by->activated(feature);
    };
    choose(3);  // goodness of pitch
    const std::vector<uint8_t> redrawn = w->feature_calc.sound_frames;
    EXPECT_NE(redrawn, run);
    doubleClickSoundFile(std::max(w->soundList->currentRow(), 0));
    EXPECT_EQ(w->feature_calc.sound_frames, redrawn);
    choose(0);
    EXPECT_EQ(w->feature_calc.sound_frames, run);
    // The yellow threshold line at 60 x 148 div 125 = 71 pixels.
    w->derivTB->setValue(60);
    EXPECT_EQ(w->image_copy.pixel(5, 71), qRgb(255, 255, 0));
    w->sldrBrightness->setValue(800);
    EXPECT_NEAR(w->feature_calc.DerivImage()->Scale(), std::exp(800.0 / 700.0), 1e-3);
}

TEST_F(BatchFilingTest, APanelRedrawsItsOwnWindowNotTheNewestOne)
{
    QTemporaryDir dir;
    WriteSong(dir.filePath("bird1_June_18_2007_10_30_00.wav"));
    walkWizard("bird1", 0, dir.path(), false);
    doubleClickSoundFile(0);
    const std::vector<uint8_t> run = w->feature_calc.sound_frames;
    ASSERT_GT(std::count(run.begin(), run.end(), uint8_t{1}), 300);

    // A second batch window: the launcher's batch_window names it from now on.
    StartForm->batch->click();
    Tbatch* newest = batch_window;
    ASSERT_NE(newest, w);
    const std::vector<uint8_t> untouched = newest->feature_calc.sound_frames;

    // The first window's panel: segmenting below the threshold marks the first window's file
    // again; the newest window's engine is not touched.
    w->Frame1->segmentation_flip->item(1)->click();
    EXPECT_NE(w->feature_calc.sound_frames, run);
    EXPECT_EQ(newest->feature_calc.sound_frames, untouched);
    w->Frame1->segmentation_flip->item(0)->click();
    EXPECT_EQ(w->feature_calc.sound_frames, run);
    delete newest;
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
    // Another window's segmentation panel asks the batch window to analyse its selected file
    // (no list item to double-click here).
    w->SingleFileClick();
    ASSERT_FALSE(ui::DialogScript::shownTexts().isEmpty());
    EXPECT_EQ(ui::DialogScript::shownTexts().last(),
              "could not open sound file -- please click on a file!");
}

}  // namespace
