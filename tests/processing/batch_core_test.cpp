// The batch window's plain parts: file lists, the walk over folders, table names, the review
// summary, run times, raw-table chunks and rhythm lines.
#include "batch_fixture.h"
#include "engine/features.h"
#include "processing/batch_run.h"
#include "processing/batch_tables.h"
#include "processing/raw_resegment.h"
#include "processing/rhythm_lines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// NextBatchWalkStep picks the step from the current folder's file count, the selected row, whether
// no file has been taken yet, whether the run spans subfolders, and the current subfolder out of
// how many. The cases fix three rules: the first step analyses the selected file, a later step
// keeps analysing while files remain after the selected one, and once they are spent the walk
// moves to the next subfolder only when subfolders were asked for and one is left.
TEST(BatchWalk, NextStep)
{
    // selected is -1 when no row is picked, as in the empty-subfolder cases. sub_selected counts
    // from 0, so 2 of 3 is the last subfolder.
    const struct {
        int files, selected;
        bool first, all;
        int sub_selected, subs;
        BatchWalkStep step;
    } cases[] = {
        {1, 0, true, false, -1, 0, BatchWalkStep::AnalyseFile},   // one file, not yet taken
        {1, 0, false, false, -1, 0, BatchWalkStep::End},          // ... taken
        {3, 2, true, false, -1, 0, BatchWalkStep::AnalyseFile},   // a run begun at the third
        {3, 1, false, false, -1, 0, BatchWalkStep::AnalyseFile},
        {3, 2, false, true, 0, 3, BatchWalkStep::NextSubfolder},
        {3, 2, false, true, 2, 3, BatchWalkStep::End},            // the last subfolder done
        {0, -1, true, true, 1, 3, BatchWalkStep::NextSubfolder},  // an empty subfolder
        {0, -1, true, false, 1, 3, BatchWalkStep::End},           // subfolders not asked for
        {3, 2, false, false, 0, 3, BatchWalkStep::End},
    };
    // The message prints the inputs so that a failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(NextBatchWalkStep(c.files, c.selected, c.first, c.all, c.sub_selected, c.subs),
                  c.step)
            << c.files << " " << c.selected << " " << c.first << " " << c.all << " "
            << c.sub_selected;
}

// BatchSubfolderWalk turns a listing of bracketed names into full paths of the subfolders, leaving
// out "[.]" and "[..]", and maps the chosen listing row to an index among those paths.
// BatchSubfolderProblem then says why the run cannot start, or gives "" when it can.
TEST(BatchWalk, SubfoldersNeverNameTheFolderItselfOrItsParent)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    // Only day1 and day2 are made on disk; day3 stays absent for the case of a subfolder gone
    // since it was listed.
    ASSERT_TRUE(root.mkdir("day1") && root.mkdir("day2"));
    const QString day1 = root.filePath("day1"), day2 = root.filePath("day2");
    const QString none = "The batch does not start: no subfolder of " + dir.path()
                         + " is selected. Click the subfolder the batch begins with.";
    // row indexes entries while selected indexes folders, so when "[.]" and "[..]" come first, row
    // 2 becomes subfolder 0.
    const struct {
        const char* what;
        QStringList entries;
        int row;
        QStringList folders;
        int selected;
        QString problem;
    } cases[] = {
        {"the list as the system gives it", {"[.]", "[..]", "[day1]", "[day2]"}, 2,
         {day1, day2}, 0, ""},
        {"the folder itself selected", {"[.]", "[..]", "[day1]", "[day2]"}, 0, {day1, day2}, -1,
         none},
        {"the parent selected", {"[day1]", "[..]", "[day2]"}, 1, {day1, day2}, -1, none},
        {"nothing selected", {"[day1]", "[day2]"}, -1, {day1, day2}, -1, none},
        {"the second subfolder", {"[day1]", "[day2]"}, 1, {day1, day2}, 1, ""},
        {"a subfolder gone since it was listed", {"[day1]", "[day3]"}, 1,
         {day1, root.filePath("day3")}, 1,
         "The batch does not start: the subfolder " + root.filePath("day3")
             + " is not there any more. Choose the folder again."},
        {"no subfolders", {"[.]", "[..]"}, 0, {}, -1,
         "The batch does not start: the folder " + dir.path()
             + " holds no subfolders. Choose the folder whose subfolders hold the sound files, "
               "or a batch of a single folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The walk builds day3's path from the listing alone, so a vanished folder still shows in
        // folders; it is the problem check that reports it gone.
        const BatchSubfolders walk = BatchSubfolderWalk(dir.path(), c.entries, c.row);
        EXPECT_EQ(walk.folders, c.folders);
        EXPECT_EQ(walk.selected, c.selected);
        EXPECT_EQ(BatchSubfolderProblem(dir.path(), walk), c.problem);
    }
}

// Ticks are milliseconds. (66900 - 1000) / 1000 is 65.9, kept as 65; 999 ms gives 0; and an end
// before the start gives 0, not a negative count.
TEST(BatchRunTally, ElapsedWholeSecondsRoundedDown)
{
    EXPECT_EQ(BatchRunTally::ElapsedSeconds(1000, 66900), 65);
    EXPECT_EQ(BatchRunTally::ElapsedSeconds(5, 1004), 0);
    EXPECT_EQ(BatchRunTally::ElapsedSeconds(5000, 1000), 0);
    EXPECT_EQ(BatchRunTally::DoneMessage(65), "done within 65 seconds");
    // Start clears the counts and the skipped list left by an earlier run and records the new
    // start tick.
    BatchRunTally t;
    t.files_processed = 4;
    t.Skip("a.wav", "broken");
    t.Start(77);
    EXPECT_EQ(t.files_processed, 0);
    EXPECT_TRUE(t.skipped.isEmpty());
    EXPECT_EQ(t.start_ticks, 77);
}

TEST(BatchTables, NamesFromTheWholeBatchName)
{
    const auto n = batchtables::NamesForBatch("bird1");
    EXPECT_EQ(n.file_table, "file_table_bird1");
    EXPECT_EQ(n.syllable_table, "syll_bird1");
    EXPECT_EQ(n.raw_table, "raw_bird1");
    // DatedRawTableName appends month, day and year in that order, each after an underscore, with
    // no zero padding.
    EXPECT_EQ(batchtables::DatedRawTableName("raw_bird1", 6, 18, 2007), "raw_bird1_6_18_2007");
    // A name holding "_" keeps all of it, day after day.
    EXPECT_EQ(batchtables::DatedRawTableName("raw_my_bird", 6, 19, 2007), "raw_my_bird_6_19_2007");
}

TEST(BatchTables, BatchNameProblems)
{
    EXPECT_EQ(batchtables::BatchNameProblem(""),
              "Please name the batch or select animal with a name (do not use _ symbols");
    // Letters, digits and underscores pass, including a name that starts with a digit.
    for (const char* ok : {"bird1", "my_bird", "R109", "7a"})
        EXPECT_TRUE(batchtables::BatchNameProblem(ok).isEmpty()) << ok;
    // A space, a hyphen, backquote and semicolon, and bytes outside ASCII are each refused.
    for (const char* bad : {"my bird", "a-b", "x`;drop", "b\xc3\xa9"})
        EXPECT_FALSE(batchtables::BatchNameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    // The animal of every row: whole in its column of 10 characters.
    EXPECT_TRUE(batchtables::BatchNameProblem(QString(10, 'a')).isEmpty());
    // Ten characters is the most allowed: "bird_12345" has 10, while "bird_123456" has 11 and gets
    // its own message.
    EXPECT_EQ(batchtables::BatchNameProblem("bird_12345"), "");
    EXPECT_EQ(batchtables::BatchNameProblem("bird_123456"),
              "The batch name \"bird_123456\" names the animal of every row: it may hold at most "
              "10 characters.");
}

// ReviewSummary gives one review line per setting, with blank lines between the choices, the
// processing part and the table output.
TEST(BatchTables, ReviewSummary)
{
    batchtables::Choices c;
    c.batch_name = "bird1";
    c.reference_date = "6/18/2007";
    c.file_table = "file_table_bird1";
    c.syllable_table = "syll_bird1";
    c.raw_table = "raw_bird1";
    const QStringList lines = batchtables::ReviewSummary(c);
    const QStringList expected = {
        "Batch name: bird1.  This batch include a single subject/animal",
        "Refernece time: 6/18/2007",
        "Folders included:All the batch data are located in a single folder",
        "Time stamp: File name used for accurate stamp (if possible, for BRX generated files)",
        "Batch output: save syllable table only",
        "Segmentation: segment by fixed amplitude threshold",
        "",
        "PROCESSING AND OUTPUT",
        "Data filtering: save features from all processed files",
        "wave files and folders will not be altered by this batch",
        "",
        "MySQL table output",
        "File table: file_table_bird1",
        "Syllable table: syll_bird1",
        "Raw features table:  (no daily changing tables)",
    };
    // With default Choices the summary has 15 lines, indexed 0 to 14.
    EXPECT_EQ(lines, expected);

    // Each changed option swaps its line's text. Deleting rejected files adds a line saying
    // accepted files stay, so the table lines move down one, to 13, 14 and 15.
    c.batch_mode = 1;
    c.data_type = 1;
    c.all_subfolders = false;
    c.format = 0;
    c.save1 = 2;
    c.wav_selection = 1;
    c.move_options = 1;
    c.save_file_table = 0;
    c.daily_raw_tables = 1;
    const QStringList other = batchtables::ReviewSummary(c);
    EXPECT_EQ(other[0], "Batch name: bird1. This batch is for unidentified, or multiple subjects");
    EXPECT_EQ(other[2], "Folders included:batch will process data across subfolders, but stop at "
                        "the end of each.");
    EXPECT_EQ(other[3], "Time stamp: No detection of data age (time=real batch time)");
    EXPECT_EQ(other[4], "Batch output: save raw features only");
    EXPECT_EQ(other[5], "Segmentation: no segmentation to syllables");
    EXPECT_EQ(other[8], "Data filtering: save features from selected files");
    EXPECT_EQ(other[9], "REJECTED FILES WILL BE DELETED BY THIS BATCH");
    EXPECT_EQ(other[10], "Accepted sound files stay in their folders");
    EXPECT_EQ(other[13], "File table: no file table will be saved");
    EXPECT_EQ(other[14], "Syllable table: no syllable-table will be saved");
    EXPECT_EQ(other[15], "Raw features table: raw_bird1 + date, create daily tables");

    // Moving rejected files names where each kind of file goes.
    qputenv("BRX_HOME", "/data/root");
    // Moving rejected files fills four lines from index 9: the warning, where rejected files go,
    // the rescue folder for a name already taken there, and the accepted files' line.
    c.move_options = 2;
    // The Windows path is placed under BRX_HOME with its drive dropped and its backslashes turned
    // to slashes, giving /data/root/bird1/sound_data/.
    c.move_folder = "c:\\bird1\\sound_data\\";
    const QStringList moving = batchtables::ReviewSummary(c);
    EXPECT_EQ(moving.mid(9, 4),
              QStringList({"REJECTED WAVE FILES WILL BE MOVED TO OTHER FOLDERS",
                           "Rejected sound files go to: /data/root/bird1/sound_data/",
                           "A rejected file whose name is taken there goes to: /data/root/rescue/",
                           "Accepted sound files stay in their folders"}));
    // A bare relative name maps to no place, and the line at index 10 says so.
    c.move_folder = "sound_data";
    EXPECT_TRUE(batchtables::ReviewSummary(c)[10].contains("\"sound_data\" names no place"));
    // EXPECT does not end the test, so this unset is reached and BRX_HOME does not carry into
    // later tests.
    qunsetenv("BRX_HOME");
}

// A file table row holds a file's name, without its folder, and its recording time: a file is
// filed when a row holds its name, and, when recordings of that name stand in several folders of
// the run, its recording time as well. Rows of a name and time that stand for fewer of the
// recordings that have them cannot tell which: those recordings are untold.
TEST(BatchTables, WhichFilesAFileTableStandsFor)
{
    // a and b share the name song.wav in folders A and B; c's name stands in one folder only.
    const QString a = "/s/A/song.wav", b = "/s/B/song.wav", c = "/s/A/other.wav";
    const QStringList folders = {a, c, b};
    const std::map<QString, double> times = {{a, 45000.25}, {b, 45001.5}, {c, 45000.75}};
    // by_age gives each file its own time. by_clock gives none, as when times come from the run's
    // clock. one_time gives a and b the same time, so time cannot part them.
    auto by_age = [&](const QString& p) -> std::optional<double> { return times.at(p); };
    auto by_clock = [](const QString&) -> std::optional<double> { return std::nullopt; };
    auto one_time = [](const QString&) -> std::optional<double> { return 45000.25; };
    struct Case {
        const char* what;
        QVector<batchtables::FiledRow> rows;
        batchtables::SerialOf serial_of;
        QStringList filed;   // of a, b, c
        QStringList untold;  // of a, b, c
    };
    // A name no other folder holds is filed on the name alone: the other.wav row at time 1 files c
    // although c's time is 45000.75. A row whose time matches no recording files nothing and
    // leaves nothing untold.
    const Case cases[] = {
        {"nothing filed", {}, by_age, {}, {}},
        {"the name of one recording", {{"other.wav", 1}}, by_age, {c}, {}},
        {"A's recording", {{"song.wav", 45000.25}}, by_age, {a}, {}},
        {"both recordings", {{"song.wav", 45001.5}, {"song.wav", 45000.25}}, by_age, {a, b}, {}},
        {"another time", {{"song.wav", 44000}}, by_age, {}, {}},
        // The clock gives no time before the run: the rows of a name stand for the files of
        // that name when there are as many, else nothing says which.
        {"times the clock gave", {{"song.wav", 45000.25}, {"other.wav", 9}}, by_clock, {c}, {a, b}},
        {"times the clock gave, a row each",
         {{"song.wav", 45000.25}, {"song.wav", 45001}},
         by_clock,
         {a, b},
         {}},
        {"one time for both, one row", {{"song.wav", 45000.25}}, one_time, {}, {a, b}},
        {"one time for both, two rows",
         {{"song.wav", 45000.25}, {"song.wav", 45000.25}},
         one_time,
         {a, b},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // FiledFiles is built from the rows, the run's files and the time lookup, and one object
        // answers both questions. Rows given b first still answer a then b.
        const batchtables::FiledFiles filed(k.rows, folders, k.serial_of);
        EXPECT_EQ(filed.Among({a, b, c}), k.filed);
        EXPECT_EQ(filed.UntoldAmong({a, b, c}), k.untold);
        // IsEmpty follows the rows alone, whatever they match.
        EXPECT_EQ(filed.IsEmpty(), k.rows.isEmpty());
    }
    // A run of one folder knows of no other recording of its names.
    const batchtables::FiledFiles one_folder({{"song.wav", 1}}, {b}, by_age);
    EXPECT_EQ(one_folder.Among({b}), QStringList{b});

    // The review names the recordings it cannot tell apart and what the run does with them.
    const batchtables::FiledFiles one_row({{"song.wav", 45000.25}}, folders, one_time);
    // Alike gives the files that share b's name and time, b included; RowsLike counts the rows of
    // that name and time, 1 here for 2 files.
    EXPECT_EQ(one_row.Alike(b), (QStringList{a, b}));
    EXPECT_EQ(one_row.RowsLike(b), 1);
    const QString told =
        "2 of the 3 sound files this run takes cannot be told apart from other files of the "
        "run's folders: the file table ft holds rows of their name and recording time for fewer "
        "files than have them (song.wav: 1 row for 2 files, in /s/A, /s/B), so which of them "
        "were filed cannot be told. ";
    // The 2 and the 3 come from the untold list and the total passed in. The last argument picks
    // between the sentence for passing the files over and the one for filing them.
    EXPECT_EQ(batchtables::UntoldText(one_row, {a, b}, 3, "ft", true),
              told + "As chosen below, the run passes over them: none of them is filed a second "
                     "time, and one that was never filed stays unfiled.");
    EXPECT_EQ(batchtables::UntoldText(one_row, {a, b}, 3, "ft", false),
              told + "As chosen below, the run files them: one that was filed already gets a "
                     "second file row, with its syllables and raw features stored twice.");
    // UntoldReason names the other alike files but not b itself, and ends with what the run does
    // to b.
    EXPECT_EQ(batchtables::UntoldReason(one_row, b, "ft"),
              "the file table ft holds its name and recording time for fewer of the files that "
              "have them (/s/A/song.wav too), so whether it was filed cannot be told: passed "
              "over");
}

// SharedNames keeps only names held by files in more than one folder; x.wav and y.wav stand once
// and are dropped.
TEST(BatchTables, NamesSharedByFilesInDifferentFolders)
{
    const auto shared = batchtables::SharedNames(
        {"/s/A/song.wav", "/s/A/x.wav", "/s/B/song.wav", "/s/C/song.wav", "/s/C/y.wav"});
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.value("song.wav"),
              (QStringList{"/s/A/song.wav", "/s/B/song.wav", "/s/C/song.wav"}));
    EXPECT_TRUE(batchtables::SharedNamesText({}, true, true).isEmpty());
    // The second argument says whether a file table is used, and without one the text says nothing
    // of it. The third argument picks the passing-over or the filing sentence.
    const QString text = batchtables::SharedNamesText(shared, false, true);
    EXPECT_TRUE(text.startsWith("Files of one name stand in different folders: song.wav (in /s/A, "
                                "/s/B, /s/C)."))
        << text.toStdString();
    EXPECT_FALSE(text.contains("file table"));
    // With a file table, what the run does with such files, as the choice of the files filed
    // already says.
    EXPECT_TRUE(batchtables::SharedNamesText(shared, true, true)
                    .endsWith(" Such a file is passed over when a row of the file table holds its "
                              "name and its recording time, also when such rows stand for fewer "
                              "of the files that have that name and time and so cannot tell "
                              "which of them were filed; otherwise it is filed."));
    EXPECT_TRUE(batchtables::SharedNamesText(shared, true, false)
                    .endsWith(" Such a file is filed whether a row of the file table holds its "
                              "name and its recording time or not."));
}

// ChunkRows gives the next chunk's size from the total and the rows done so far, and sets last on
// the final chunk. The loop stops on last, not on a zero size.
TEST(RawResegment, ChunksOfAtMost50000Rows)
{
    const struct {
        int total;
        std::vector<int> chunks;
    } cases[] = {
        {120000, {50000, 50000, 20000}},
        {50000, {50000}},
        {50001, {50000, 1}},
        {0, {0}},
    };
    // With no rows the first call is already the last and gives 0, so one empty chunk is reported
    // and the loop still ends.
    for (const auto& c : cases) {
        std::vector<int> got;
        int done = 0;
        for (bool last = false; !last;) {
            const int n = rawresegment::ChunkRows(c.total, done, last);
            got.push_back(n);
            done += n;
        }
        EXPECT_EQ(got, c.chunks) << c.total;
    }
}

// A name ending in an underscore and digits gives that number. A dated raw-table name gives 0
// whatever digits it ends in, as does a name with no digits.
TEST(RawResegment, DayFromTableName)
{
    EXPECT_EQ(rawresegment::DayFromTableName("raw_39"), 39);
    EXPECT_EQ(rawresegment::DayFromTableName("raw_bird1_6_18_2007"), 0);
    EXPECT_EQ(rawresegment::DayFromTableName("raw"), 0);
    EXPECT_EQ(rawresegment::DayFromTableName("_raw_12"), 12);
    EXPECT_EQ(rawresegment::DayFromTableName("r_12"), 12);
}

// Row times are in tenths of a millisecond, and the spacing is their span over the gaps between
// rows: (30 - 10) / 2 = 10 tenths, which is 1.0 ms.
TEST(RawResegment, FrameSpacingFromTheRowsTimes)
{
    struct Case {
        long long first, last;
        int rows;
        double ms;
    } cases[] = {
        {10, 30, 3, 1.0},                    // rows 1 ms apart (44.1 kHz)
        {367200014, 367290653, 6578, 1.378125},  // 9065 ms of a 32 kHz file, rows rounded
        {50, 50, 1, 0},                      // one row: no spacing
        {50, 40, 2, 0},                      // times that do not increase
    };
    // For the 32 kHz case, (367290653 - 367200014) / 6577 is 13.78 tenths, or 1.378 ms, which is
    // 44.1 samples at 32 kHz. Fewer than two rows, or a span that does not grow, gives 0.
    for (const Case& c : cases)
        EXPECT_NEAR(rawresegment::FrameSpacingMs(c.first, c.last, c.rows), c.ms, 1e-4)
            << c.first << ".." << c.last << " / " << c.rows;
}

TEST(RawResegment, DayAndMonthOfARecording)
{
    // 39251 is 18 June 2007.
    int day = 0, month = 0;
    // DayAndMonth reads a serial day count; with the age flag off it gives the calendar day and
    // month.
    rawresegment::DayAndMonth(39251.3600123, false, 0, day, month);
    EXPECT_EQ(day, 18);
    EXPECT_EQ(month, 6);
    // Hatched on 1 May 2007 (39203): 48 days old.
    rawresegment::DayAndMonth(39251.3600123, true, 39203, day, month);
    EXPECT_EQ(day, 48);
    EXPECT_EQ(month, -1);
}

TEST(RawResegment, DayIsAgeStoredAsAFileRunStoresIt)
{
    // One rule for both: the age's low byte as a signed byte, as the engine's end of a file
    // stores the parameter block's age.
    const struct {
        int age;
        int day;
    } cases[] = {{48, 48}, {127, 127}, {128, -128}, {200, -56}, {251, -5}, {255, -1},
                 {256, 0},  {300, 44},  {-5, -5},   {-129, 127}, {39251, 83}};
    // For example, 39251 is 153 x 256 + 83, so its low byte is 83; 200 reads as 200 - 256 = -56;
    // and -129 wraps to 127.
    for (const auto& c : cases) {
        int day = 0, month = 0;
        // The hatch serial is set back from the recording by exactly the age, so the age the
        // function works out is c.age and each case tests only the byte rule.
        rawresegment::DayAndMonth(39251.5, true, 39251 - c.age, day, month);
        EXPECT_EQ(day, c.day) << c.age;
        EXPECT_EQ(month, -1);
        // SyllableByte must agree with DayAndMonth on every age in the table.
        EXPECT_EQ(day, SyllableByte(c.age)) << c.age;
    }
}

TEST(RhythmLines, LinesOfSummedSpectra)
{
    RhythmLines lines;
    std::vector<float> s(500, 0.0f);
    int finished = 0;
    std::vector<int> rows;
    for (int file = 0; file < 6; ++file) {
        // Each file's spectrum carries file + 1 in bin 10, so a line's sum shows which files went
        // into it.
        s[10] = static_cast<float>(file + 1);
        // Add takes a spectrum, its bin count and the number of files per line; a line closes
        // after every third file, here at files 2 and 5.
        const auto a = lines.Add(s, 500, 3);
        EXPECT_EQ(a.spectrum_max, file + 1);
        if (a.line_done) {
            ++finished;
            rows.push_back(a.line_row);
            // Each line sums three spectra.
            EXPECT_EQ(a.line[10], file == 2 ? 1 + 2 + 3 : 4 + 5 + 6);
            EXPECT_EQ(a.line_max, a.line[10]);
        }
    }
    // Lines are numbered from 1. After two closed lines rhythm_line points at row 3 and the
    // in-line count is back to 0.
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(rows, std::vector<int>({1, 2}));
    EXPECT_EQ(lines.rhythm_line, 3);
    EXPECT_EQ(lines.files_in_line, 0);
    // Bins maps the resolution choices 0, 1 and 2 to 200, 500 and 5000 bins.
    EXPECT_EQ(RhythmLines::Bins(0), 200);
    EXPECT_EQ(RhythmLines::Bins(1), 500);
    EXPECT_EQ(RhythmLines::Bins(2), 5000);
}

TEST(RhythmLines, SamplingOrder)
{
    // The lambda returns n - 1, so any index drawn through it is the last file.
    auto fixed = [](int n) { return n - 1; };
    // Mode 0 starts at the first file and mode 1 at 3, the middle of 7. With this lambda, modes 2
    // and 3 both start at 6, and with no files the start is -1.
    EXPECT_EQ(RhythmStartIndex(0, 7, fixed), 0);
    EXPECT_EQ(RhythmStartIndex(1, 7, fixed), 3);
    EXPECT_EQ(RhythmStartIndex(2, 7, fixed), 6);
    EXPECT_EQ(RhythmStartIndex(3, 7, fixed), 6);
    EXPECT_EQ(RhythmStartIndex(0, 0, fixed), -1);
    // From the end backwards, then the first file again.
    std::vector<int> walk;
    // Mode 2 walks back from the last file, and once at 0 it stays at 0.
    for (int i = RhythmStartIndex(2, 3, fixed), k = 0; k < 5; ++k) {
        walk.push_back(i);
        i = RhythmNextIndex(2, i, 3, fixed);
    }
    EXPECT_EQ(walk, std::vector<int>({2, 1, 0, 0, 0}));
    // Forward stops at the last file.
    EXPECT_EQ(RhythmNextIndex(0, 6, 7, fixed), 6);
    EXPECT_EQ(RhythmNextIndex(1, 3, 7, fixed), 4);
}

}  // namespace
