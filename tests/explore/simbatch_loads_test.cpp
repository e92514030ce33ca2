// What the similarity batch loads and what the sound pages show of it, offscreen on the real
// server: a pair compares the files its row names whatever the user opened during a break,
// "Target clusters" compares only a finished outline of the sound 1 shown, and a sound page
// left by a run shows the name, picture, measures and labels of one file, its animal and its
// notebook comments among them.
#include "explore_fixture.h"
#include "engine/wav_builder.h"
#include "explore/similarity_batch.h"
#include "platform/ui/idle.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class SimBatchLoadsTest : public ExploreWindowTest {
protected:
    void SetUp() override
    {
        ExploreWindowTest::SetUp();
        songs = home_->path() + "/songs/";
        QDir().mkpath(songs);
        // Four stretches of the 44.1 kHz song, each a file of its own.
        a1 = excerpt(0, "a1.wav");
        a2 = excerpt(2000, "a2.wav");
        b1 = excerpt(4000, "b1.wav");
        b2 = excerpt(6000, "b2.wav");
        c1 = excerpt(1000, "c1.wav");
        admin().exec("DELETE FROM similarity");
    }

    // `kMs` of the 44.1 kHz song from `from_ms` on, as the file `name` of the songs folder.
    QString excerpt(int from_ms, const char* name)
    {
        QFile in(Song44k());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const int fmt = bytes.indexOf("fmt ");
        const int data = bytes.indexOf("data");
        const uint32_t rate = qFromLittleEndian<uint32_t>(bytes.constData() + fmt + 12);
        const size_t first = rate / 1000 * static_cast<size_t>(from_ms);
        std::vector<int16_t> samples(rate / 1000 * kMs);
        std::memcpy(samples.data(), bytes.constData() + data + 8 + 2 * first, samples.size() * 2);
        const QString path = songs + QLatin1String(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(wavtest::monoWave(samples, rate));
        return path;
    }

    // Idle passes until the batch stops (at most `limit`).
    void runBatch(int limit = 200)
    {
        for (int passes = 0; w->batch.batch_running && passes < limit; ++passes)
            ui::IdleDispatcher::instance().runOnce();
    }
    QStringList logLines() const
    {
        return w->batch_log->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    // The `similarity` rows in the order they were stored: files, intervals and scores.
    QStringList scoreRows()
    {
        QStringList rows;
        QSqlQuery q = admin().run(
            "SELECT CONCAT_WS(' | ', song1, song2, start1, end1, start2, end2, score, similarity, "
            "accuracy, sequential_match) FROM similarity ORDER BY recnum");
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }
    // A syllable table of rows (file, start, duration), times in frames.
    struct Row {
        const char* file;
        int start, duration;
    };
    void syllableTable(const char* name, std::initializer_list<Row> rows)
    {
        DataForm->CreateSyllableTable(name);
        for (const Row& r : rows)
            admin().exec(QStringLiteral("INSERT INTO %1 (file_name, start_on, duration) VALUES "
                                        "('%2', %3, %4)")
                             .arg(QLatin1String(name), QLatin1String(r.file))
                             .arg(r.start)
                             .arg(r.duration));
    }
    // The table modes read times in frames from the songs folder.
    void tableModeControls()
    {
        w->folder->setText(songs);
        w->folder2->setText(songs);
        w->to_ms->setText("1");
        w->to_ms_start->setText("1");
    }
    // Sound 1 outlined by two clicks on its image, from frame a to frame b (after the clicks
    // that take back an outline made before).
    void outline1(int a, int b)
    {
        w->s1.CalcMode->setItemIndex(0);
        for (int k = 0; k < 2 && w->outline_state1 != 0; ++k)
            w->Image1MouseDown(Qt::LeftButton, 1, 100);
        ASSERT_EQ(w->outline_state1, 0);
        w->Image1MouseDown(Qt::LeftButton, a, 100);
        w->Image1MouseDown(Qt::LeftButton, b, 100);
        ASSERT_EQ(w->outline_state1, 2);
        ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();
    }
    // A frame inside a syllable of sound 1, 10 frames of sound on each side.
    int syllable1()
    {
        const int x = syllableFrame(w->calc1, 40);
        EXPECT_GT(x, 0);
        return x;
    }

    static constexpr int kMs = 700;
    QString songs, a1, a2, b1, b2, c1;
};

// ---------------------------------------------------------------- the files a pair compares

// One pair of a run, "Break", the user opens another file as a sound (the engine then holds
// it), "Resume": every pair still compares the files its row and its log line name, exactly as
// a run that was never interrupted compares them.
TEST_F(SimBatchLoadsTest, AFileOpenedDuringABreakIsNotComparedInPlaceOfTheRowsFile)
{
    // Both pages as the user left them after opening sounds of their own.
    openWhole(2, c1);
    ASSERT_TRUE(w->sound2_loaded);
    openWhole(1, a1);
    ASSERT_TRUE(w->sound1_loaded);
    w->s1.features_display->setCurrentIndex(2);
    const int x = syllable1();
    outline1(x - 10, std::min(x + 150, w->frames1 - 2));
    w->SoundList1Add(a1);
    w->SoundList1Add(a2);
    w->SoundList2Add(b1);
    // Mode 2: two syllables of b1 against sound 1's outline. Mode 3: two syllables of a1
    // (table 1) against one of b1 (table 2).
    syllableTable("syll_q", {{"b1.wav", 50, 300}, {"b1.wav", 350, 300}});
    syllableTable("syll_t1", {{"a1.wav", 50, 300}, {"a1.wav", 350, 300}});
    syllableTable("syll_t2", {{"b1.wav", 200, 300}});
    tableModeControls();
    w->selection->setText("recnum > 0");

    struct Case {
        int mode;
        const char* table1;
        std::vector<int> opened;  // the sounds c1.wav is opened as during the break
        bool outline2;            // sound 2 (b1.wav, kept for the column) outlined instead
    };
    // Target clusters first, while sound 1 is the file outlined.
    for (const Case& k : {Case{2, "syll_q", {2}, false}, Case{1, "syll_q", {2}, false},
                          Case{3, "syll_t1", {1, 2}, false}, Case{1, "syll_q", {}, true}}) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << (k.outline2 ? " outlined" : ""));
        DataForm->Records.close();
        DataForm->Records.setTableName(k.table1);
        DataForm->Records1.close();
        DataForm->Records1.setTableName("syll_t2");
        w->SetBatchMode(k.mode);

        // The run as it goes without a break.
        admin().exec("DELETE FROM similarity");
        ui::DialogScript::clear();
        w->DoBatch->click();
        runBatch();
        const QStringList whole = scoreRows();
        ASSERT_EQ(whole.size(), 2) << messages().join('|').toStdString();
        const QStringList whole_log = logLines().mid(logLines().size() - 2);

        // The same run broken after its first pair, c1.wav opened by hand, and resumed.
        admin().exec("DELETE FROM similarity");
        w->DoBatch->click();
        ui::IdleDispatcher::instance().runOnce();
        ASSERT_TRUE(w->batch.batch_running);
        w->breakIt->click();
        ASSERT_FALSE(w->batch.batch_running);
        for (int sound : k.opened) {
            openWhole(sound, c1);
            ASSERT_EQ((sound == 1 ? w->s1 : w->s2).name->text(), "c1.wav");
        }
        if (k.outline2) {
            w->s2.CalcMode->setItemIndex(0);
            w->Image2MouseDown(Qt::LeftButton, 100, 100);
            w->Image2MouseDown(Qt::LeftButton, 400, 100);
            ASSERT_EQ(w->outline_state2, 2);
            ASSERT_EQ(w->start2, 100);
        }
        ui::DialogScript::clear();
        w->BitBtn22->click();
        runBatch();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(scoreRows(), whole);
        EXPECT_EQ(logLines().mid(logLines().size() - 2), whole_log);
        EXPECT_EQ(w->s2.name->text(), "b1.wav");
    }
}

// ---------------------------------------------------------------- sound 1 in Target clusters

// "Target clusters" compares sound 1's outline: one begun and not finished, one cleared, or one
// made on a sound that has been opened again since, is refused before the run starts (and at
// "Resume"), and a pair whose outline goes that way while the run is on is skipped with the
// reason. Every row stored names the outline it compared.
TEST_F(SimBatchLoadsTest, TargetClustersComparesOnlyAFinishedOutlineOfTheSoundShown)
{
    openWhole(1, a1);
    w->s1.features_display->setCurrentIndex(2);
    const int x = syllable1();
    const int a = x - 10, b = x + 10;
    // Another syllable further on.
    const int later = syllableFrame(w->calc1, x + 60);
    ASSERT_GT(later, b + 20);
    // The syllable of the outline as the table's rows: "a syllable against itself".
    syllableTable("syll_q", {{"a1.wav", a, b - a}, {"a1.wav", a, b - a}});
    DataForm->Records.close();
    DataForm->Records.setTableName("syll_q");
    tableModeControls();
    w->selection->setText("recnum > 0");
    w->SetBatchMode(2);
    const double ms = w->calc1.ms_per_frame;

    struct Case {
        const char* what;
        std::function<void()> make;
        QString message;
    };
    const QString unfinished = QStringLiteral(
        "Sound 1's outline is begun but not finished: click its end on the image (or click it "
        "again to start over), then start Target clusters.");
    const QString none = QStringLiteral(
        "Target clusters compares the interval outlined in sound 1, and the sound shown has "
        "none: outline it first (its start and its end).");
    const Case cases[] = {
        {"a click that clears and one that begins a new outline",
         [&] {
             w->Image1MouseDown(Qt::LeftButton, x, 100);
             w->Image1MouseDown(Qt::LeftButton, later, 100);
             ASSERT_EQ(w->outline_state1, 1);
         },
         unfinished},
        {"a click that clears",
         [&] {
             w->Image1MouseDown(Qt::LeftButton, x, 100);
             ASSERT_EQ(w->outline_state1, 0);
         },
         none},
        {"the sound opened again", [&] { openWhole(1, a1); }, none},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        admin().exec("DELETE FROM similarity");
        outline1(a, b);
        k.make();
        const int lines = static_cast<int>(logLines().size());
        ui::DialogScript::clear();
        w->DoBatch->click();
        runBatch();
        EXPECT_FALSE(w->batch.batch_running);
        EXPECT_EQ(messages(), QStringList{k.message});
        EXPECT_EQ(logLines().size(), lines);
        EXPECT_TRUE(scoreRows().isEmpty()) << scoreRows().join('\n').toStdString();
    }

    // A finished outline: each row names it. After "Break", an outline begun again is refused
    // at "Resume"; finished, the run goes on with it.
    outline1(a, b);
    ui::DialogScript::clear();
    w->DoBatch->click();
    ui::IdleDispatcher::instance().runOnce();
    w->breakIt->click();
    w->Image1MouseDown(Qt::LeftButton, x, 100);
    w->Image1MouseDown(Qt::LeftButton, later - 10, 100);
    w->BitBtn22->click();
    EXPECT_FALSE(w->batch.batch_running);
    EXPECT_EQ(messages(), QStringList{unfinished});
    w->Image1MouseDown(Qt::LeftButton, later + 10, 100);
    ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();
    ui::DialogScript::clear();
    w->BitBtn22->click();
    runBatch();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const std::vector<std::array<int, 2>> compared = {{a, b}, {later - 10, later + 10}};
    ASSERT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{2});
    const std::vector<int> recnums = column("SELECT recnum FROM similarity ORDER BY recnum");
    for (size_t i = 0; i < 2; ++i) {
        const auto value = [&](const char* field) {
            return admin()
                .scalar(QStringLiteral("SELECT %1 FROM similarity WHERE recnum=%2")
                            .arg(QLatin1String(field))
                            .arg(recnums[i]))
                .toDouble();
        };
        EXPECT_NEAR(value("start1"), compared[i][0] * ms, 0.01) << i;
        EXPECT_NEAR(value("end1"), compared[i][1] * ms, 0.01) << i;
        EXPECT_NEAR(value("start2"), a * ms, 0.01) << i;
        EXPECT_NEAR(value("end2"), b * ms, 0.01) << i;
    }

    // An outline begun again while the run is on: its pairs are skipped, and say why.
    admin().exec("DELETE FROM similarity");
    outline1(a, b);
    w->DoBatch->click();
    ui::IdleDispatcher::instance().runOnce();
    ASSERT_TRUE(w->batch.batch_running);
    w->Image1MouseDown(Qt::LeftButton, x, 100);
    w->Image1MouseDown(Qt::LeftButton, later, 100);
    runBatch();
    EXPECT_EQ(column("SELECT COUNT(*) FROM similarity"), std::vector<int>{1});
    EXPECT_TRUE(logLines().last().endsWith(" : skipped: " + unfinished))
        << logLines().last().toStdString();
}

// ---------------------------------------------------------------- the pages a run leaves

// A run by pairs builds no pictures while it scores; broken off or ended, each sound page shows
// the file its engine holds as opening that file draws it: its name, its picture, an outline
// measured on it, and the frequency range of its own rate (which its next analysis takes).
TEST_F(SimBatchLoadsTest, APairsRunLeavesEachPageShowingOneFile)
{
    openWhole(1, c1);
    const QImage opened_c1 = w->s1.image->Picture();
    ASSERT_FALSE(opened_c1.isNull());
    w->SoundList1Add(a1);
    w->SoundList1Add(a2);
    w->SoundList2Add(b1);
    w->SoundList2Add(b2);
    w->SetBatchMode(0);
    w->display->setCurrentPage(w->simlilarity_batch);

    w->DoBatch->click();
    ui::IdleDispatcher::instance().runOnce();
    EXPECT_TRUE(w->s1.image->Picture() != opened_c1);  // never a picture of another file
    w->breakIt->click();
    const QImage broken1 = w->s1.image->Picture(), broken2 = w->s2.image->Picture();
    EXPECT_EQ(w->s1.name->text(), "a1.wav");
    EXPECT_EQ(w->s2.name->text(), "b1.wav");
    w->BitBtn22->click();
    runBatch();
    ASSERT_EQ(logLines().size(), 2);

    // The ranges read as each sound's rate gives them (both 44.1 kHz, so alike), and sound 2's
    // last analysis took its own.
    const int position = w->s1.frequency_range->value();
    ASSERT_EQ(w->s2.frequency_range->value(), position);
    const double d = std::pow(2.0, 4 - position);
    EXPECT_DOUBLE_EQ(w->s1.frequency_range_val->value(), 44100 / d);
    EXPECT_DOUBLE_EQ(w->s2.frequency_range_val->value(), 44100 / d);
    EXPECT_FLOAT_EQ(w->calc2.Parameters().segmentation.frequency_range_hz, 44100 / d);

    // Names and pictures of the files the run loaded last; an outline measures what it shows.
    struct Page {
        QString name;
        QImage picture;
        double begin = 0, end = 0, pitch = 0, entropy = 0;
    };
    const int x = syllable1();
    const auto page = [&](int sound) {
        const SoundControls& c = sound == 1 ? w->s1 : w->s2;
        Page p{c.name->text(), c.image->Picture()};
        if (sound == 1) {
            w->s1.features_display->setCurrentIndex(2);
            outline1(x - 10, x + 10);
            p.begin = w->m1.begin->value();
            p.end = w->m1.end->value();
            p.pitch = w->m1.stats[2].avg->value();
            p.entropy = w->m1.stats[6].avg->value();
        }
        return p;
    };
    const Page left1 = page(1), left2 = page(2);
    EXPECT_EQ(left1.name, "a2.wav");
    EXPECT_EQ(left2.name, "b2.wav");
    // Both pages show their whole sounds, and say so.
    EXPECT_EQ(w->s1.pagination->itemIndex(), 0);
    EXPECT_EQ(w->s2.pagination->itemIndex(), 0);

    // The same files opened by hand.
    openWhole(1, a2);
    openWhole(2, b2);
    const Page opened1 = page(1), opened2 = page(2);
    EXPECT_TRUE(left1.picture == opened1.picture);
    EXPECT_TRUE(left2.picture == opened2.picture);
    EXPECT_EQ(left1.begin, opened1.begin);
    EXPECT_EQ(left1.end, opened1.end);
    EXPECT_EQ(left1.pitch, opened1.pitch);
    EXPECT_EQ(left1.entropy, opened1.entropy);
    openWhole(1, a1);
    openWhole(2, b1);
    EXPECT_TRUE(broken1 == w->s1.image->Picture());
    EXPECT_TRUE(broken2 == w->s2.image->Picture());
}

// The animal labels and sound 1's notebook comments are facts of the file a page names: a run
// shows those of each file it loads (the tables stay those the pages had), so a record added
// after the run names the animal of the file it measures.
TEST_F(SimBatchLoadsTest, ARunShowsTheAnimalAndCommentsOfTheFilesItLoads)
{
    // a1, b1 and c1 are x1's recordings, a2 and b2 x2's; c1 and a2 have notebook comments.
    admin().exec("INSERT INTO animals (bird_name, hatched, details) VALUES "
                 "('x1', '2000-01-01', 'one'), ('x2', '2000-01-01', 'two')");
    admin().exec("INSERT INTO animal_actions_log (bird_name, file1, details) VALUES "
                 "('x1', 'c1.wav', 'c1 note'), ('x2', 'a2.wav', 'a2 note')");
    openWhole(1, c1);
    openWhole(2, c1);
    ASSERT_EQ(w->s1.bird_name->text(), "x1");
    ASSERT_EQ(w->s1.file_comments->toPlainText(), "c1 note");
    const QString table = w->s1.table_name->text(), table2 = w->s2.table_name->text();
    const QString row1 = setting(1, "syllable_table"), row2 = setting(2, "syllable_table");
    const QString records = DataForm->Records.tableName();
    const QString age =
        QString::number(QDate(2000, 1, 1).daysTo(QFileInfo(a2).lastModified().date()));
    w->SoundList1Add(a1);
    w->SoundList1Add(a2);
    w->SoundList2Add(b2);
    w->SoundList2Add(b1);
    w->SetBatchMode(0);

    // Broken after the first pair: a1 (x1, no comments) against b2 (x2).
    w->DoBatch->click();
    ui::IdleDispatcher::instance().runOnce();
    w->breakIt->click();
    ASSERT_EQ(w->s1.name->text(), "a1.wav");
    EXPECT_EQ(w->s1.bird_name->text(), "x1");
    EXPECT_TRUE(w->s1.file_comments->toPlainText().isEmpty());
    EXPECT_EQ(w->s2.bird_name->text(), "x2");
    EXPECT_EQ(w->s2.details->text(), "two");
    // Ended: a2 (x2, its comments) against b1 (x1).
    w->BitBtn22->click();
    runBatch();
    ASSERT_EQ(logLines().size(), 2) << logLines().join('\n').toStdString();
    ASSERT_EQ(w->s1.name->text(), "a2.wav");
    EXPECT_EQ(w->s1.bird_name->text(), "x2");
    EXPECT_EQ(w->s1.age->text(), age);
    EXPECT_EQ(w->s1.details->text(), "two");
    EXPECT_EQ(w->s1.file_comments->toPlainText(), "a2 note");
    ASSERT_EQ(w->s2.name->text(), "b1.wav");
    EXPECT_EQ(w->s2.bird_name->text(), "x1");
    EXPECT_EQ(w->s2.details->text(), "one");
    EXPECT_EQ(option->bird_ID, "x1");
    // The pages' tables and settings rows are as the run found them.
    EXPECT_EQ(w->s1.table_name->text(), table);
    EXPECT_EQ(w->s2.table_name->text(), table2);
    EXPECT_EQ(setting(1, "syllable_table"), row1);
    EXPECT_EQ(setting(2, "syllable_table"), row2);
    EXPECT_EQ(DataForm->Records.tableName(), records);

    // A syllable of a2 recorded by hand goes to the page's table as x2's.
    w->display->setCurrentPage(w->Song1);
    w->s1.features_display->setCurrentIndex(2);
    const int x = syllable1();
    outline1(x - 10, x + 10);
    w->s1.features_display->setCurrentIndex(1);
    ui::DialogScript::clear();
    w->m1.AddBt->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(admin()
                  .scalar(QStringLiteral("SELECT CONCAT(file_name, ' ', bird_ID) FROM %1 ORDER BY "
                                         "recnum DESC LIMIT 1")
                              .arg(table))
                  .toString(),
              "a2.wav x2");

    // Without the animals table the facts cannot be read: each pair is skipped, and says why.
    admin().exec("RENAME TABLE animals TO animals_away");
    ui::DialogScript::clear();
    w->DoBatch->click();
    runBatch();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const QStringList last = logLines().mid(logLines().size() - 2);
    ASSERT_EQ(last.size(), 2);
    for (const QString& line : last)
        EXPECT_TRUE(line.contains(" : skipped: the animal or the comments of the file could not "
                                  "be read: "))
            << line.toStdString();
    admin().exec("RENAME TABLE animals_away TO animals");
}

// The statistics labels of a page that a run loaded: start and end name the interval the run
// compared in the file the page names, and every other label is empty or shows what an outline
// of that interval of that file measures; none shows the outline made before the run, on
// another file. For the pairs (whole sounds, no picture while it runs) and for the table modes
// (rows' intervals).
TEST_F(SimBatchLoadsTest, AStatisticsLabelOfAPageARunLoadedMeasuresTheFileItNames)
{
    // Every label of a page's statistics table, by name: its text and its value.
    struct Label {
        QString name, text;
        double value = 0;
    };
    const auto labels = [&](int sound) {
        const TForm1::MeasureControls& m = sound == 1 ? w->m1 : w->m2;
        std::vector<Label> all;
        for (const TForm1::StatLabels& l : m.stats)
            for (NumLabel* n : {l.avg, l.min, l.max, l.var})
                all.push_back({n->objectName(), n->text(), n->value()});
        for (NumLabel* n : {m.begin, m.end, m.duration})
            all.push_back({n->objectName(), n->text(), n->value()});
        return all;
    };
    // The interval a page's start and end labels show, in its frames.
    const auto shown = [&](int sound) {
        const TForm1::MeasureControls& m = sound == 1 ? w->m1 : w->m2;
        const double ms = (sound == 1 ? w->calc1 : w->calc2).ms_per_frame;
        return std::array<int, 2>{static_cast<int>(std::lround(m.begin->value() / ms)),
                                  static_cast<int>(std::lround(m.end->value() / ms))};
    };
    // An outline by two clicks on a sound's image.
    const auto outline = [&](int sound, int a, int b) {
        if (sound == 1) {
            outline1(a, b);
            return;
        }
        w->s2.features_display->setCurrentIndex(2);
        w->s2.CalcMode->setItemIndex(0);
        for (int k = 0; k < 2 && w->outline_state2 != 0; ++k)
            w->Image2MouseDown(Qt::LeftButton, 1, 100);
        ASSERT_EQ(w->outline_state2, 0);
        w->Image2MouseDown(Qt::LeftButton, a, 100);
        w->Image2MouseDown(Qt::LeftButton, b, 100);
        ASSERT_TRUE(w->interval_stats2) << messages().join('|').toStdString();
    };

    struct Case {
        const char* what;
        int mode;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"Score by pairs", 0,
         [&] {
             w->SoundList1Add(a1);
             w->SoundList1Add(a2);
             w->SoundList2Add(b1);
             w->SoundList2Add(b2);
         }},
        {"Table1 x Table2", 3,
         [&] {
             syllableTable("syll_t1", {{"a1.wav", 30, 300}, {"a2.wav", 40, 350}});
             syllableTable("syll_t2", {{"b1.wav", 60, 320}});
             DataForm->Records.close();
             DataForm->Records.setTableName("syll_t1");
             DataForm->Records1.close();
             DataForm->Records1.setTableName("syll_t2");
             tableModeControls();
         }},
    };
    const std::vector<Label> fresh[2] = {labels(1), labels(2)};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both sounds outlined and measured on another file before the run. (A file opened by
        // hand shows nothing measured before: the labels are blank or as on a first opening.)
        openWhole(1, c1);
        openWhole(2, c1);
        for (int sound : {1, 2}) {
            const std::vector<Label> opened = labels(sound);
            for (size_t i = 0; i < opened.size(); ++i)
                EXPECT_TRUE(opened[i].text.isEmpty()
                            || opened[i].text == fresh[sound - 1][i].text)
                    << opened[i].name.toStdString() << " " << opened[i].text.toStdString();
        }
        w->s1.features_display->setCurrentIndex(2);
        const int x = syllable1();
        outline(1, x - 10, x + 10);
        outline(2, x - 30, x + 14);
        k.prepare();
        w->MtimesN->setItemIndex(k.mode);
        ui::DialogScript::clear();
        w->DoBatch->click();
        runBatch();
        ASSERT_FALSE(w->batch.batch_running);
        ASSERT_FALSE(logLines().isEmpty());

        const QString names[2] = {w->s1.name->text(), w->s2.name->text()};
        EXPECT_NE(names[0], "c1.wav");
        EXPECT_NE(names[1], "c1.wav");
        const std::vector<Label> left[2] = {labels(1), labels(2)};
        const std::array<int, 2> intervals[2] = {shown(1), shown(2)};
        // "Add rec" on a page stores no measurement of the earlier file under this name.
        w->display->setCurrentPage(w->Song1);
        ui::DialogScript::clear();
        w->m1.AddBt->click();
        EXPECT_EQ(messages(), QStringList{"Please Outline the sound and try again"});

        // The same files opened by hand and outlined over the intervals the labels show.
        for (int sound : {1, 2}) {
            SCOPED_TRACE(sound);
            openWhole(sound, songs + names[sound - 1]);
            outline(sound, intervals[sound - 1][0], intervals[sound - 1][1]);
            const std::vector<Label> measured = labels(sound);
            ASSERT_EQ(measured.size(), left[sound - 1].size());
            for (size_t i = 0; i < measured.size(); ++i) {
                const Label& l = left[sound - 1][i];
                if (l.name.startsWith("begin") || l.name.startsWith("end")) {
                    EXPECT_FALSE(l.text.isEmpty()) << l.name.toStdString();
                }
                if (!l.text.isEmpty()) {
                    EXPECT_EQ(l.text, measured[i].text) << l.name.toStdString();
                }
            }
        }
        w->batch_log->clear();
    }
}

}  // namespace
