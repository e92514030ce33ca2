// The filer against the real server: a synthetic song analysed and filed end to end, the single
// transaction of a file, the syllable-row values, the live channels' tallies, rejected files,
// the flush of re-segmented syllables, and where the sound files go.
#include "engine/feature_calc.h"
#include "processing/option.h"
#include "processing/sound_output.h"
#include "engine/wav_iterator.h"
#include "feature_test_util.h"
#include "store/dataform.h"
#include "platform/paths.h"
#include "processing/run_filer.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using platform::db::quoteIdentifier;

namespace {

// Syllables of the synthetic song: onset and length in ms, fundamental in Hz.
struct Note {
    int onset_ms, length_ms, f0;
};
const Note kSong[] = {{150, 120, 600}, {400, 160, 750}, {700, 90, 500}, {950, 200, 650}};

class OutputTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        filer_ = std::make_unique<RunFiler>(DataForm);
        Toption::taperBuilder = nullptr;
        block = std::make_unique<Toption>();
        option = block.get();
        sound_output::FailureCount() = 0;
        Toption& o = *option;
        o.format.setItemIndex(0);
        // Song: amplitude above 30 dB.
        o.seg_active.pri_segmented_feature = 0;
        o.seg_active.deriv_thresh = 125.0f - 30 / 0.8f;
        // The keeping criteria, written as a live window writes them before a file: the song
        // passes with its four syllables and a bout longer than 100 frames.
        o.min_syllables_per_file = 0;
        o.syllable_duration_save = 300;
        o.bout_duration_save = 100;
        o.bout_stop_frames = 7;
        // The band and pitch bound reach down to the song's fundamentals (500 .. 750 Hz).
        o.min_freq_bin = 5;
        o.max_freq_bin = 245;
        o.lower_pitch_bin = 55;
        o.bird_ID = QStringLiteral("b12");
        o.bird_age = 40;
        o.syllable_table = QStringLiteral("syll_b12");
        o.raw_features_table = QStringLiteral("raw_b12_40");
        o.keep_file_names = false;
        o.move_sound_files = true;
        o.output_folder_sound[1] = home_->path() + "/out1/";
        DataForm->CreateSyllableTable(o.syllable_table);
        DataForm->CreateFileTable();
        DataForm->CreateRawFeaturesTable(o.raw_features_table, 0);
    }
    void TearDown() override
    {
        filer_.reset();
        option = nullptr;
        block.reset();
        DbTest::TearDown();
    }
    // The synthetic song as a wave file in the input folder.
    QString song(const QString& name = QStringLiteral("song.wav"))
    {
        std::vector<fx::SongPart> parts;
        for (const Note& p : kSong)
            parts.push_back({p.onset_ms * 441 / 10, p.length_ms * 441 / 10, double(p.f0)});
        const QString path = home_->path() + "/in/" + name;
        QDir().mkpath(home_->path() + "/in");
        fx::WriteWave(path, fx::Song(60000, 44100, parts, 3), 44100);
        return path;
    }
    // Opens and analyses a file as the live and batch windows do; answers the acceptance.
    int analyse(CKX_FeatureCalc& calc, const QString& path)
    {
        option->sound_file[0] = path;
        option->serial_number = 40179.432001;
        option->month = 1;
        option->day = 3;
        option->hour = 10;
        option->minute = 12;
        option->second = 0;
        option->ms_of_day = 36720000;
        CWavIterator reader;
        EXPECT_NE(reader.Open(path), CWavIterator::kOpenFailed);
        CWavIterator* readers[] = {&reader};
        // As a run does: the engine's results are this file's alone.
        calc.syllables.clear();
        return calc.Calc(option->Snapshot(), readers, 0);
    }
    int count(const QString& table)
    {
        return admin().scalar("SELECT COUNT(*) FROM " + quoteIdentifier(table)).toInt();
    }
    // The end-of-file step with the tables and choices that the parameter block names (as the
    // live windows file) and the sound it holds.
    static void file(RunFiler& f, const CKX_FeatureCalc& calc, int channel)
    {
        f.choices = ChoicesOfBlock(*option, f.Gateway());
        f.EndOfFile(calc, SoundOfBlock(*option, channel));
    }
    void file(const CKX_FeatureCalc& calc, int channel) { file(filer(), calc, channel); }
    RunFiler& filer() { return *filer_; }

    std::unique_ptr<Toption> block;
    std::unique_ptr<RunFiler> filer_;
};

TEST_F(OutputTest, ASongIsAnalysedAndFiledEndToEnd)
{
    const QString input = song();
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, input), 1);
    ASSERT_EQ(calc.syllable_number, 4);
    file(calc, 1);

    // The sound file is in its output folder under its new name.
    const QString name = QStringLiteral("b12_40179.432001_1_3_10_12_0.wav");
    EXPECT_FALSE(QFileInfo::exists(input));
    EXPECT_TRUE(QFileInfo::exists(home_->path() + "/out1/" + name));
    EXPECT_EQ(filer().sound_path, home_->path() + "/out1/" + name);

    // One file row, one raw row per frame, one syllable row per syllable.
    EXPECT_EQ(count("file_table"), 1);
    EXPECT_EQ(admin().scalar("SELECT file_name FROM file_table").toString(), name);
    EXPECT_EQ(count("raw_b12_40"), calc.frames);
    EXPECT_EQ(filer().frames_saved, calc.frames);
    // The loop ends at the last full window or where the reader delivered the last sample.
    EXPECT_LE(calc.frames, CKX_FeatureCalc::MaxFrames(60000, 409, 44));
    EXPECT_GE(calc.frames, CKX_FeatureCalc::MaxFrames(60000, 409, 44) - 3);
    // Rows 1 ms apart, from the file's time on.
    EXPECT_EQ(admin().scalar("SELECT MIN(time) FROM raw_b12_40").toInt(), 367200000 + 10);
    EXPECT_EQ(admin().scalar("SELECT MAX(time) FROM raw_b12_40").toInt(),
              367200000 + 10 * calc.frames);
    EXPECT_EQ(filer().raw_time, 367200000 + 10 * calc.frames);

    ASSERT_EQ(count("syll_b12"), 4);
    platform::db::Query q(admin());
    q.open("SELECT start_on, duration, mean_pitch, bird_ID, serial_number, month, day, file_name "
           "FROM syll_b12 ORDER BY recnum");
    int i = 0;
    for (q.first(); !q.eof(); q.next(), ++i) {
        SCOPED_TRACE(i);
        // Frames of 1 ms: the window sees a syllable from some 7 ms before its onset.
        EXPECT_NEAR(q.field(0).asFloat(), kSong[i].onset_ms - 6, 4);
        EXPECT_NEAR(q.field(1).asFloat(), kSong[i].length_ms + 8, 4);
        EXPECT_NEAR(q.field(2).asFloat(), kSong[i].f0, kSong[i].f0 * 0.15);
        EXPECT_EQ(q.field(3).asString(), "b12");
        EXPECT_NEAR(q.field(4).asFloat(), 40179.432001, 1e-9);
        EXPECT_EQ(q.field(5).asInteger(), 1);
        EXPECT_EQ(q.field(6).asInteger(), 3);
        EXPECT_EQ(q.field(7).asString(), name);
    }
    EXPECT_EQ(filer().syllables_saved, 4);
    EXPECT_EQ(filer().last_syllable.start_on, calc.syllables[3].start_on);
    // The engine's results are only read.
    EXPECT_EQ(calc.syllables.size(), 4u);
    EXPECT_EQ(calc.syllable_number, 4);
    // Nothing is left in the scratch folder.
    EXPECT_TRUE(QDir(platform::scratchDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(OutputTest, AFailedStatementLeavesNoRowsAndTheSoundFileInPlace)
{
    const QString input = song();
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, input), 1);
    option->raw_features_table = QStringLiteral("raw_missing");
    EXPECT_THROW(file(calc, 1), platform::db::DbError);
    EXPECT_EQ(count("file_table"), 0);
    EXPECT_EQ(count("syll_b12"), 0);
    EXPECT_TRUE(QFileInfo::exists(input));
    EXPECT_TRUE(QDir(home_->path() + "/out1").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(platform::scratchDir()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(filer().syllables_saved, 0);
    EXPECT_EQ(filer().frames_saved, 0);

    // A refused syllable row undoes the file row and the frame rows as well.
    option->raw_features_table = QStringLiteral("raw_b12_40");
    option->syllable_table = QStringLiteral("syll_missing");
    EXPECT_THROW(file(calc, 1), platform::db::DbError);
    EXPECT_EQ(count("file_table"), 0);
    EXPECT_EQ(count("raw_b12_40"), 0);
    EXPECT_TRUE(QFileInfo::exists(input));

    // The same file goes through once the tables are right, with the times it would have had.
    option->syllable_table = QStringLiteral("syll_b12");
    file(calc, 1);
    EXPECT_EQ(count("file_table"), 1);
    EXPECT_EQ(count("syll_b12"), 4);
    EXPECT_EQ(admin().scalar("SELECT MIN(time) FROM raw_b12_40").toInt(), 367200000 + 10);
    EXPECT_FALSE(QFileInfo::exists(input));
}

TEST_F(OutputTest, AFileWhoseRowsCannotBeStoredAsTheyAreIsRefusedWhole)
{
    // Tables made elsewhere: a pitch column narrower than the rows, and a key of the time alone
    // that a row already holds (the first frame's time of the song).
    admin().exec("CREATE TABLE raw_narrow LIKE raw_b12_40");
    admin().exec("ALTER TABLE raw_narrow MODIFY pitch tinyint NOT NULL DEFAULT '0'");
    admin().exec("CREATE TABLE raw_timekey LIKE raw_b12_40");
    admin().exec("ALTER TABLE raw_timekey DROP PRIMARY KEY, ADD PRIMARY KEY (time)");
    admin().exec("INSERT INTO raw_timekey (time, file_index) VALUES (367200010, 99)");
    const QString input = song();
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, input), 1);
    const QString name61 = QString(57, 'n') + ".wav", name81 = QString(77, 'n') + ".wav";

    struct Case {
        const char* raw_table;  // "" saves no raw features
        QString input_name;     // kept as the output name
        const char* bird;
        const char* said;
    } cases[] = {
        {"raw_narrow", "", "b12", "Out of range value for column 'pitch'"},
        {"raw_timekey", "", "b12", "Duplicate entry '367200010'"},
        {"raw_b12_40", name61, "b12", "more than the 60 its column holds"},
        {"", name81, "b12", "more than the 80 its column holds"},
        {"raw_b12_40", "", "b123456789x", "more than the 10 its column holds"},
    };
    QString path = input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Toption& o = *option;
        o.raw_features_table = QString::fromLatin1(c.raw_table);
        o.save_raw_features = !o.raw_features_table.isEmpty();
        o.keep_file_names = !c.input_name.isEmpty();
        if (o.keep_file_names) {
            const QString renamed = QFileInfo(input).absolutePath() + "/" + c.input_name;
            ASSERT_TRUE(QFile::rename(path, renamed));
            path = renamed;
        }
        o.sound_file[0] = path;
        o.bird_ID = QString::fromLatin1(c.bird);
        try {
            file(calc, 1);
            ADD_FAILURE() << "stored";
        } catch (const RowsRefused& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.said)))
                << e.message().toStdString();
        }
        // Nothing of the file is kept, and its sound file is where it was.
        EXPECT_EQ(count("file_table"), 0);
        EXPECT_EQ(count("raw_b12_40"), 0);
        EXPECT_EQ(count("raw_narrow"), 0);
        EXPECT_EQ(count("raw_timekey"), 1);
        EXPECT_EQ(count("syll_b12"), 0);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(QDir(home_->path() + "/out1").entryList(QDir::Files).isEmpty());
    }

    // The same file goes in whole once its tables and names fit.
    option->raw_features_table = QStringLiteral("raw_b12_40");
    option->save_raw_features = true;
    option->keep_file_names = false;
    option->bird_ID = QStringLiteral("b12");
    file(calc, 1);
    EXPECT_EQ(count("file_table"), 1);
    EXPECT_EQ(count("raw_b12_40"), calc.frames);
    EXPECT_EQ(count("syll_b12"), 4);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(OutputTest, TwoWritersFilingIntoOneTableStoreEveryRow)
{
    // Two program instances filing one batch: each counted its file indexes from the largest
    // one when it opened the tables.
    TDataForm& first = *DataForm;
    TDataForm second;
    EXPECT_EQ(first.MaxFileIndex(0), 0);
    EXPECT_EQ(second.MaxFileIndex(0), 0);
    option->move_sound_files = false;
    option->save_syllables = false;
    CKX_FeatureCalc a, b;
    ASSERT_EQ(analyse(a, song()), 1);
    ASSERT_EQ(analyse(b, song()), 1);
    RunFiler filer_a(&first), filer_b(&second);
    for (int i = 0; i < 2; ++i) {
        file(filer_a, a, 0);
        file(filer_b, b, 0);
    }
    EXPECT_EQ(column("SELECT file_index FROM file_table ORDER BY file_index"),
              std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(column("SELECT DISTINCT file_index FROM raw_b12_40 ORDER BY file_index"),
              std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(count("raw_b12_40"), 4 * a.frames);

    // The file table deleted and made again under a new start of the program: the next file
    // goes on after the raw rows that are still there.
    admin().exec("DROP TABLE file_table");
    {
        TDataForm third;
        EXPECT_EQ(third.MaxFileIndex(0), 0);
        RunFiler filer_c(&third);
        file(filer_c, a, 0);
    }
    EXPECT_EQ(column("SELECT file_index FROM file_table"), std::vector<int>({4}));
    EXPECT_EQ(count("raw_b12_40"), 5 * a.frames);
}

TEST_F(OutputTest, RowsNameTheSoundFileAsItIsStored)
{
    const QString name = QStringLiteral("b12_40179.432001_1_3_10_12_0.wav");
    const QString rescue = platform::mapPath(sound_output::kRescueFolder);
    QDir().mkpath(home_->path() + "/out1");
    QDir().mkpath(rescue);
    struct Case {
        const char* what;
        bool no_overwrite;
        const char* stored_name;
        bool rescued;  // else kept in the input folder
    } cases[] = {
        // The output name is taken, and so is the rescue folder's: the file goes there as ~1.
        {"rescued under a free name", false, "b12_40179.432001_1_3_10_12_0~1.wav", true},
        // Overwriting is not allowed: the file stays where it was, under its own name.
        {"kept in its folder", true, "song.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"file_table", "raw_b12_40", "syll_b12"})
            admin().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        for (const QString& taken : {home_->path() + "/out1/" + name, rescue + "/" + name}) {
            QFile f(taken);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("taken");
        }
        option->no_overwrite = c.no_overwrite;
        const QString input = song();
        CKX_FeatureCalc calc;
        ASSERT_EQ(analyse(calc, input), 1);
        file(calc, 1);

        const QString stored = QString::fromLatin1(c.stored_name);
        const QString real = c.rescued ? rescue + "/" + stored : input;
        EXPECT_TRUE(QFileInfo::exists(real));
        EXPECT_EQ(filer().sound_path, c.rescued ? sound_output::kRescueFolder + stored : input);
        EXPECT_EQ(filer().file_name, stored);
        EXPECT_EQ(admin().scalar("SELECT file_name FROM file_table").toString(), stored);
        platform::db::Query q(admin());
        q.open("SELECT DISTINCT file_name FROM syll_b12");
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.field(0).asString(), stored);
        EXPECT_EQ(count("syll_b12"), 4);
        // The user is told where the file is and why.
        const std::vector<MisfiledFile> misfiled = filer().TakeMisfiled();
        ASSERT_EQ(misfiled.size(), 1u);
        EXPECT_EQ(misfiled[0].file, input);
        EXPECT_EQ(misfiled[0].place, QDir::cleanPath(real));
        EXPECT_FALSE(misfiled[0].reason.isEmpty());
        EXPECT_TRUE(filer().move_problems.empty());
        QFile::remove(real);
    }
}

TEST_F(OutputTest, NamesAreStoredWhole)
{
    // "\" and ":" belong to a Linux file name, also below a folder in its stored Windows form.
    option->keep_file_names = true;
    option->output_folder_sound[1] = QStringLiteral("c:\\brx\\out2\\");
    const QString name = QStringLiteral("back\\slash 10:30.wav");
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, song(name)), 1);
    file(calc, 1);
    EXPECT_TRUE(QFileInfo::exists(home_->path() + "/out2/" + name));
    EXPECT_EQ(filer().sound_path, "c:\\brx\\out2\\" + name);
    EXPECT_EQ(admin().scalar("SELECT file_name FROM file_table").toString(), name);
    EXPECT_EQ(admin().scalar("SELECT MIN(file_name) FROM syll_b12").toString(), name);

    // A name of 60 characters fills its column exactly.
    const QString sixty = QString(56, 'x') + ".wav";
    option->move_sound_files = false;
    ASSERT_EQ(analyse(calc, song(sixty)), 1);
    file(calc, 1);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM file_table WHERE file_name=" +
                             platform::db::quoteText(sixty)).toInt(),
              1);
}

TEST_F(OutputTest, ATransactionThatCouldNotStartLeavesTheNextFileOneOfItsOwn)
{
    const QString input = song();
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, input), 1);
    DataForm->MyConnection1.close();
    EXPECT_THROW(file(calc, 1), platform::db::DbError);
    DataForm->MyConnection1.open("root", "", dbName_, testdb::server());
    // A refused syllable row still undoes the file row and the frame rows.
    option->syllable_table = QStringLiteral("syll_missing");
    EXPECT_THROW(file(calc, 1), platform::db::DbError);
    EXPECT_EQ(count("file_table"), 0);
    EXPECT_EQ(count("raw_b12_40"), 0);
    EXPECT_TRUE(QFileInfo::exists(input));
}

TEST_F(OutputTest, KeptNamesSlaveColumnsAndNoMove)
{
    const QString input = song(QStringLiteral("x.wav"));
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, input), 1);
    option->keep_file_names = true;
    option->slave_columns = true;
    file(calc, 1);
    EXPECT_TRUE(QFileInfo::exists(home_->path() + "/out1/x.wav"));
    EXPECT_EQ(count("syll_b12"), 0);
    EXPECT_EQ(filer().syllables_saved, 4);

    // Without moving, the input path stays the sound path.
    const QString second = song(QStringLiteral("y.wav"));
    ASSERT_EQ(analyse(calc, second), 1);
    option->move_sound_files = false;
    option->slave_columns = false;
    file(calc, 1);
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(filer().sound_path, second);
    EXPECT_EQ(filer().file_name, "y.wav");
    EXPECT_EQ(count("syll_b12"), 4);
    EXPECT_EQ(admin().scalar("SELECT COUNT(DISTINCT file_name) FROM syll_b12").toInt(), 1);
    EXPECT_EQ(admin().scalar("SELECT file_name FROM syll_b12 LIMIT 1").toString(), "y.wav");
}

TEST_F(OutputTest, SyllableRowsAreWrittenInTableUnits)
{
    Features r;
    r.bird_ID = QStringLiteral("r7");
    r.serial_number = 39154.5;
    r.month = -1;
    r.day = 40;
    r.hour = 23;
    r.minute = 59;
    r.second = 58;
    r.start_on = 150;
    r.duration = 80;
    r.mean_pitch = 2500;
    r.mean_principal_contour = 3000;
    r.mean_FM = 205;
    r.mean_entropy = -250;
    r.mean_goodness_of_pitch = 1234;
    r.mean_mean_frequency = 4100;
    r.mean_am2 = 1500;
    r.mean_amplitude = 456;
    r.mean_continuity_f = 321;
    r.mean_continuity_t = 77;
    r.mean_slope = -12;
    r.min_pitch = 800;
    r.min_principal_contour = 900;
    r.min_FM = 33;
    r.min_entropy = -400;
    r.min_peakFr = 1000;
    r.min_slope = -90;
    r.max_pitch = 3000;
    r.max_principal_contour = 5000;
    r.max_FM = 870;
    r.max_entropy = -10;
    r.max_peakFr = 7000;
    r.max_slope = 55;
    r.max_amplitude = 61;
    r.max_continuity_f = 999;
    r.max_continuity_t = 88;
    r.var_pitch = 1471;
    r.var_FM = 535;
    r.var_entropy = 34;
    r.var_goodness_of_pitch = 251;
    r.var_mean_frequency = 665;
    r.var_am = 3;
    r.var_amplitude = 17;
    RunFiler& f = filer();
    f.choices = ChoicesOfBlock(*option, DataForm);
    f.file_name = QStringLiteral("r7_file.wav");
    f.comments = QStringLiteral("it's");
    // Frames 2 ms apart in the file the syllable came from.
    f.SaveSyllableRow(r, 2.0);

    platform::db::Query q(admin());
    q.open("SELECT * FROM syll_b12");
    ASSERT_EQ(q.recordCount(), 1);
    struct Col {
        const char* name;
        double value;
    } cols[] = {
        {"start_on", 300},           {"duration", 160},
        {"mean_pitch", 2500},        {"mean_principal_contour", 3000},
        {"mean_FM", 20.5},           {"mean_entropy", -2.5},
        {"mean_goodness_of_pitch", 123.4}, {"mean_mean_frequency", 4100},
        {"mean_am2", 0.015},         {"mean_amplitude", 45.6},
        {"mean_continuity_f", 3.21}, {"mean_continuity_t", 0.77},
        {"mean_slope", -0.12},       {"min_pitch", 800},
        {"min_principal_contour", 900}, {"min_FM", 3.3},
        {"min_entropy", -4},         {"min_peakFr", 1000},
        {"min_slope", -0.9},         {"max_pitch", 3000},
        {"max_principal_contour", 5000}, {"max_FM", 87},
        {"max_entropy", -0.1},       {"max_peakFr", 7000},
        {"max_slope", 0.55},         {"max_amplitude", 61},
        {"max_continuity_f", 9.99},  {"max_continuity_t", 0.88},
        {"var_pitch", 1471000},      {"var_FM", 535},
        {"var_entropy", 0.34},       {"var_goodness_of_pitch", 25100},
        {"var_mean_frequency", 665000}, {"var_am", 0.00003},
        {"month", -1},               {"day", 40},
        {"hour", 23},                {"minute", 59},
        {"second", 58},
    };
    for (const Col& c : cols)
        EXPECT_NEAR(q.fieldByName(c.name).asFloat(), c.value, std::abs(c.value) * 1e-6 + 1e-9)
            << c.name;
    EXPECT_EQ(q.fieldByName("bird_ID").asString(), "r7");
    EXPECT_NEAR(q.fieldByName("serial_number").asFloat(), 39154.5, 1e-9);
    EXPECT_EQ(q.fieldByName("file_name").asString(), "r7_file.wav");
    EXPECT_EQ(q.fieldByName("comments").asString(), "it's");
}

TEST_F(OutputTest, LiveChannelsCountSyllablesByKind)
{
    option->save_raw_features = false;
    option->save_syllables = false;
    option->move_sound_files = false;
    option->live_channel = 3;
    struct Case {
        int16_t duration, mean_FM, mean_pitch;
        int kind, added;
    } cases[] = {
        // Long, modulated and above 2000 Hz: kind 4, as the rule of the kinds says.
        {120, 200, 2500, 4, 2}, {50, 100, 2500, 0, 1}, {50, 200, 3001, 1, 1},
        {50, 200, 3000, 2, 1},  {99, 149, 9000, 0, 1}, {100, 149, 9000, 3, 2},
        {100, 150, 2001, 4, 2}, {100, 150, 2000, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " / " << c.mean_FM << " / " << c.mean_pitch);
        // Each live channel has a filer of its own, with its own tally.
        RunFiler channel(DataForm);
        CKX_FeatureCalc calc;
        calc.ms_per_frame = 1.0;
        Features r;
        r.duration = c.duration;
        r.mean_FM = c.mean_FM;
        r.mean_pitch = c.mean_pitch;
        calc.syllables = {r};
        calc.syllable_number = 1;
        file(channel, calc, 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(channel.syllable_tally[k], k == c.kind ? c.added : 0) << k;
        // Another window's filer counts nothing of it.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(filer().syllable_tally[k], 0) << k;
    }
    // A filer of no live channel counts nothing.
    option->live_channel = 0;
    CKX_FeatureCalc calc;
    calc.ms_per_frame = 1.0;
    calc.syllables = {Features{}};
    calc.syllable_number = 1;
    file(calc, 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(filer().syllable_tally[k], 0) << k;
}

TEST_F(OutputTest, RejectedFilesAreDeletedOnlyWhenAskedAndAcceptedOnesNever)
{
    struct Case {
        bool accepted, save_raw, delete_rejected, file_stays;
    } cases[] = {
        {false, true, true, false}, {false, true, false, true},
        {true, false, true, true},  {true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accepted << c.save_raw << c.delete_rejected);
        const QString input = song();
        CKX_FeatureCalc calc;
        analyse(calc, input);
        option->save_raw_features = c.save_raw;
        option->delete_rejected = c.delete_rejected;
        RunFiler& f = filer();
        f.choices = ChoicesOfBlock(*option, DataForm);
        const bool written = f.WriteRawFeatures(calc, SoundOfBlock(*option), c.accepted);
        EXPECT_EQ(written, c.accepted && c.save_raw);
        EXPECT_EQ(QFileInfo::exists(input), c.file_stays);
        if (!written) {
            EXPECT_EQ(f.frames_saved, 0);
        }
        QFile::remove(input);
    }
    EXPECT_EQ(count("file_table"), 1);
}

TEST_F(OutputTest, ConsecutiveFilesContinueTheRawTime)
{
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, song(QStringLiteral("a.wav"))), 1);
    option->move_sound_files = false;
    file(calc, 1);
    const int end = filer().raw_time;
    // The next file starts 0.5 s before the rows of the first end: it continues after them.
    ASSERT_EQ(analyse(calc, song(QStringLiteral("b.wav"))), 1);
    option->ms_of_day = (end - 5000) / 10;
    file(calc, 1);
    EXPECT_EQ(admin().scalar("SELECT MIN(time) FROM raw_b12_40 WHERE file_index=1").toInt(),
              end + 10);
    EXPECT_EQ(count("raw_b12_40"), 2 * calc.frames);
}

TEST_F(OutputTest, FlushingWritesPendingSyllablesAndKeepsARunningTotal)
{
    option->save_raw_features = false;
    option->move_sound_files = false;
    option->sound_file[0] = QStringLiteral("c:\\brx\\in1\\b12_1.wav");
    RunFiler& f = filer();
    f.choices = ChoicesOfBlock(*option, DataForm);
    CKX_FeatureCalc calc;
    EXPECT_EQ(f.FlushSyllables(calc, SoundOfBlock(*option)), 0);  // nothing pending
    EXPECT_EQ(count("syll_b12"), 0);
    Features r;
    r.bird_ID = QStringLiteral("b12");
    r.duration = 30;
    calc.syllables = {r, r, r};
    calc.syllable_number = 3;
    EXPECT_EQ(f.FlushSyllables(calc, SoundOfBlock(*option)), 3);
    EXPECT_EQ(count("syll_b12"), 3);
    EXPECT_EQ(admin().scalar("SELECT file_name FROM syll_b12 LIMIT 1").toString(), "b12_1.wav");
    // The next file begins afresh (its owner starts the engine's file again).
    calc.syllables.clear();
    calc.syllable_number = 0;
    EXPECT_EQ(f.FlushSyllables(calc, SoundOfBlock(*option)), 3);
    // The total is the filer's own: another window's filer counts from 0.
    RunFiler other(DataForm);
    other.choices = f.choices;
    calc.syllables = {r};
    calc.syllable_number = 1;
    EXPECT_EQ(other.FlushSyllables(calc, SoundOfBlock(*option)), 1);
    EXPECT_EQ(f.flushed_syllables, 3);
}

TEST_F(OutputTest, TheRunsTablesAndAnimalAreTheFilersNotTheBlocks)
{
    // Another window points the shared block elsewhere while the file is filed.
    const QString input = song();
    CKX_FeatureCalc calc;
    ASSERT_EQ(analyse(calc, input), 1);
    RunFiler& f = filer();
    f.choices = ChoicesOfBlock(*option, DataForm);
    f.choices.move_sound_files = false;
    DataForm->file_table_name = QStringLiteral("file_table_other");
    option->syllable_table = QStringLiteral("syll_other");
    option->raw_features_table = QStringLiteral("raw_other");
    option->bird_ID = QStringLiteral("other");
    f.EndOfFile(calc, SoundOfBlock(*option, 1));
    EXPECT_EQ(count("syll_b12"), 4);
    EXPECT_EQ(count("raw_b12_40"), calc.frames);
    EXPECT_EQ(count("file_table"), 1);
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(DISTINCT bird_ID) FROM syll_b12").toString(),
              "b12");
    EXPECT_EQ(admin().scalar("SELECT bird_ID FROM file_table").toString(), "b12");
    for (const char* table : {"syll_other", "raw_other", "file_table_other"})
        EXPECT_FALSE(DataForm->HasTable(QLatin1String(table))) << table;
}

// ---------------------------------------------------------------- rejected files of a run

TEST_F(OutputTest, RejectedFilesStayGoOrMoveAsTheRunWasTold)
{
    const QString rescue = platform::mapPath(sound_output::kRescueFolder);
    const QString out = home_->path() + "/rejected/";
    using Fate = RejectedFiling::Fate;
    struct Case {
        const char* what;
        int rejected;
        bool taken;      // the folder for rejected files holds a file of that name
        bool in_folder;  // the file is in that folder already
        Fate fate;
    } cases[] = {
        {"left", 0, false, false, Fate::Stays},
        {"deleted", 1, false, false, Fate::Deleted},
        {"moved", 2, false, false, Fate::Moved},
        {"name taken: rescued", 2, true, false, Fate::Misfiled},
        {"there already", 2, false, true, Fate::InFolderAlready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(out).removeRecursively();
        QDir(rescue).removeRecursively();
        QDir().mkpath(out);
        const QString input = c.in_folder ? out + "quiet.wav" : home_->path() + "/in/quiet.wav";
        QDir().mkpath(QFileInfo(input).absolutePath());
        {
            QFile f(input);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("a rejected recording");
        }
        if (c.taken) {
            QFile f(out + "quiet.wav");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an older file");
        }
        RunFiler f(DataForm);
        f.choices.rejected = c.rejected;
        f.choices.rejected_folder = out;
        const RejectedFiling done = f.FileRejected(input);
        EXPECT_EQ(done.fate, c.fate);
        switch (c.fate) {
            case Fate::Stays:
            case Fate::InFolderAlready:
                EXPECT_TRUE(QFileInfo::exists(input));
                EXPECT_TRUE(done.misfiled.empty());
                break;
            case Fate::Deleted:
                EXPECT_FALSE(QFileInfo::exists(input));
                EXPECT_TRUE(done.misfiled.empty());
                break;
            case Fate::Moved:
                EXPECT_FALSE(QFileInfo::exists(input));
                EXPECT_EQ(done.moved_to, out + "quiet.wav");
                EXPECT_TRUE(QFileInfo::exists(done.moved_to));
                break;
            case Fate::Misfiled:
                // The file is in the rescue folder, and the user is told where and why; the
                // older file is untouched.
                ASSERT_EQ(done.misfiled.size(), 1u);
                EXPECT_EQ(done.misfiled[0].file, input);
                EXPECT_EQ(done.misfiled[0].place, rescue + "quiet.wav");
                EXPECT_TRUE(done.misfiled[0].reason.contains("exists already"))
                    << done.misfiled[0].reason.toStdString();
                EXPECT_TRUE(QFileInfo::exists(rescue + "quiet.wav"));
                EXPECT_FALSE(QFileInfo::exists(input));
                break;
        }
        EXPECT_TRUE(f.move_problems.empty());
        QFile::remove(input);
    }
}

// A rejected-files folder typed in its Windows form takes a file whose name holds "\\": the
// folder is mapped, then the name appended.
TEST_F(OutputTest, ARejectedFileKeepsItsWholeNameInAFolderTypedInWindowsForm)
{
    const QString input = home_->path() + "/in/back\\slash.wav";
    QDir().mkpath(home_->path() + "/in");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a rejected recording");
    }
    RunFiler f(DataForm);
    f.choices.rejected = 2;
    f.choices.rejected_folder = QStringLiteral("c:\\rej\\");
    const RejectedFiling done = f.FileRejected(input);
    EXPECT_EQ(done.fate, RejectedFiling::Fate::Moved);
    EXPECT_TRUE(done.misfiled.empty()) << (done.misfiled.empty() ? "" : done.misfiled[0].reason.toStdString());
    EXPECT_EQ(done.moved_to, home_->path() + "/rej/back\\slash.wav");
    EXPECT_TRUE(QFileInfo::exists(home_->path() + "/rej/back\\slash.wav"));
    EXPECT_FALSE(QFileInfo::exists(input));
}

// ---------------------------------------------------------------- sound files, no database

class SoundFiling : public fx::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        filer.choices.move_sound_files = true;
        filer.choices.keep_file_names = false;
        filer.choices.tables.bird_ID = QStringLiteral("b12");
        calc.syllable.serial_number = 40179.432001;
        calc.syllable.month = 1;
        calc.syllable.day = 3;
        calc.syllable.hour = 10;
        calc.syllable.minute = 12;
        calc.syllable.second = 0;
    }
    QString input(int i, const QString& name)
    {
        const QString path = home_->path() + QStringLiteral("/in%1/").arg(i) + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        return path;
    }
    CKX_FeatureCalc calc;
    // Nothing goes to the database here.
    RunFiler filer{nullptr};
};

TEST_F(SoundFiling, EveryChannelGoesToItsOwnFolderUnderItsOwnName)
{
    calc.slave_count = 5;
    FiledSound sound;
    sound.channel = 3;
    for (int i = 0; i <= 5; ++i) {
        sound.sound_file[i] = input(i, QStringLiteral("rec.wav"));
        option->output_folder_sound[i] = QStringLiteral("c:\\brx\\out%1\\").arg(i);
    }
    filer.EndOfFile(calc, sound);
    const QString name = QStringLiteral("b12_40179.432001_1_3_10_12_0.wav");
    for (int i = 0; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const QString stored =
            QStringLiteral("c:\\brx\\out%1\\").arg(i) + (i ? QStringLiteral("S%1~").arg(i) : "") + name;
        EXPECT_EQ(filer.channel_files[i], stored);
        EXPECT_TRUE(QFileInfo::exists(platform::mapPath(stored)));
        EXPECT_FALSE(QFileInfo::exists(sound.sound_file[i]));
    }
    EXPECT_EQ(filer.sound_path, filer.channel_files[0]);
    // The syllable rows of the recording name the master channel's file.
    EXPECT_EQ(filer.file_name, name);
}

TEST_F(SoundFiling, WithoutSlavesTheChannelChoosesTheFolderAndNoPrefixIsAdded)
{
    FiledSound sound;
    sound.sound_file[0] = input(0, QStringLiteral("x.wav"));
    sound.channel = 4;
    option->output_folder_sound[0] = home_->path() + "/out0/";
    option->output_folder_sound[4] = home_->path() + "/out4";
    filer.EndOfFile(calc, sound);
    EXPECT_EQ(filer.sound_path, home_->path() + "/out4/b12_40179.432001_1_3_10_12_0.wav");
    EXPECT_TRUE(QFileInfo::exists(filer.sound_path));

    filer.choices.keep_file_names = true;
    sound.sound_file[0] = input(0, QStringLiteral("x.wav"));
    sound.channel = 0;
    filer.EndOfFile(calc, sound);
    EXPECT_EQ(filer.sound_path, home_->path() + "/out0/x.wav");
    EXPECT_TRUE(QFileInfo::exists(filer.sound_path));
    EXPECT_EQ(filer.file_name, "x.wav");
}

TEST_F(SoundFiling, DayIsAgeNames)
{
    calc.syllable.month = -1;
    calc.syllable.day = 40;
    EXPECT_EQ(filer.SoundFileName(calc, 0, "c:\\in\\x.wav"), "b12_40179.432001_-1_40_10_12_0.wav");
    EXPECT_EQ(filer.file_name, "b12_40179.432001_-1_40_10_12_0.wav");
    filer.choices.keep_file_names = true;
    EXPECT_EQ(filer.SoundFileName(calc, 2, "c:\\in\\x.wav"), "x.wav");
}

}  // namespace
