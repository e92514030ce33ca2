#pragma once
// The similarity batch: many pairs of sounds scored without a user at the keyboard, one
// comparison per step. The stepper decides which pair comes next, which files must be loaded
// (a file already loaded by the previous step is not loaded again), which intervals of a
// syllable table's rows are compared, when the run stops and what is written to the log; the
// loading, scoring and saving are asked of a comparator, the exploration window in the program
// and a stand-in in the tests.
//
// Modes: 0 "Score by pairs" (List1 item i against List2 item i), 1 "M x N comparisons" (every
// List1 item against every List2 item, List1 varying fastest), 2 "Target clusters" (sound 1 as
// the user outlined it against each row of a query of the current syllable table), 3 "Table1 x
// Table2" (every row of table 1, the inner loop, against every row of table 2).
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class TDataForm;

namespace explore {

// One syllable row of a table-mode run: where the syllable lies and in which file.
struct BatchRow {
    int recnum = 0;
    QString file_name;
    double start_on = 0;
    double duration = 0;
};

// An interval in analysis frames.
struct BatchFrames {
    int start = 0;
    int end = 0;
    bool operator==(const BatchFrames& o) const { return start == o.start && end == o.end; }
};

// The frames of a table row: start = trunc(start_on / to_ms_start - buffer), end =
// trunc(duration / to_ms + start + 2 * buffer). The divisions are done in extended precision on
// the single-precision divisors (136 / 1.36f gives 99). Values beyond the int range are held at
// its ends.
BatchFrames BatchInterval(double start_on, double duration, float to_ms_start, float to_ms,
                          int buffer);

// A folder and a file name of a table row as one real path: either separator, the fixed
// Windows folders mapped to the data root; an empty folder leaves the name alone.
QString JoinBatchPath(const QString& folder, const QString& file_name);

// A score as the log writes it: the shortest text that reads back as the same float.
QString BatchScoreText(float score);

// A pair the scoring refuses (its lengths, the weights): it is skipped with the reason.
class BatchPairRefused : public std::runtime_error {
public:
    explicit BatchPairRefused(const QString& reason)
        : std::runtime_error(reason.toStdString()), reason_(reason)
    {
    }
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// What one comparison scores: the intervals a table-mode step sets (modes 0 and 1 compare the
// whole sounds as loaded; mode 2 keeps sound 1's outline).
struct BatchPair {
    int mode = 0;
    bool set1 = false, set2 = false;
    BatchFrames frames1, frames2;
};

// What a run asks of the window that scores.
class BatchComparator {
public:
    virtual ~BatchComparator() = default;
    virtual bool FileExists(const QString& path) = 0;
    // Loads and analyses a file as sound 1 or 2 (its interval the whole sound), with or
    // without building the engine's images. Answers "" when loaded, else why it could not be:
    // the sound is then as it was.
    virtual QString LoadSound(int sound, const QString& path, bool draw_images) = 0;
    // Whether the engine of `sound` still holds `path` as this batch's last load of it left
    // it: nothing else has been opened or analysed there since (the user may open another file
    // between two steps).
    virtual bool Holds(int sound, const QString& path)
    {
        (void)sound;
        (void)path;
        return true;
    }
    // Scores the pair, leaving exactly one row in the `similarity` table, and resets the
    // score. Throws BatchPairRefused when the scoring refuses the pair (nothing saved); any
    // other exception ends the run.
    virtual float ScorePair(const BatchPair& pair) = 0;
    // What the loaded sounds warn of before they are scored (frames of two different
    // spacings); "" when nothing.
    virtual QString PairWarning() { return {}; }
};

// How a step ended.
enum class BatchStop {
    None,         // the run goes on
    Finished,     // the last pair was taken, or there was none
    MissingFile,  // a table row's file is missing: change the folder and Resume
    Failed        // an error ended the run
};

struct BatchStepResult {
    BatchStop stop = BatchStop::None;
    bool scored = false;
    float score = 0;
    QString log;      // the log line of the step ("" when none)
    QString message;  // the warning to show ("" when none)
    QString reason;   // BatchStop::Failed: what failed, shown with the warning
    QString missing;  // the missing file, with BatchStop::MissingFile
};

// Where a run stands: the positions of its lists or rows and its counts. A run taken back to
// a place compares again every pair after it.
struct BatchPlace {
    int item1 = -1, item2 = -1;
    int pos1 = 0, pos2 = 0;
    int target_row = 0;
    int scored = 0, skipped = 0;
    bool stopped_on_missing = false;
};

class CSimilarityBatch {
public:
    static const QString kMissingMessage;    // "could not find the file -- ..."
    static const QString kExceptionMessage;  // "an exception has occured, ..."

    int mode = 0;
    // Modes 0 and 1: the two lists and their current items (-1: none).
    QStringList list1, list2;
    int item1 = -1, item2 = -1;
    // Mode 2: rows1 holds the query's rows; mode 3: rows1 table 1 (the inner loop), rows2
    // table 2 (the outer loop). pos1, pos2: the current rows (0-based).
    std::vector<BatchRow> rows1, rows2;
    int pos1 = 0, pos2 = 0;
    int target_row = 0, target_rows = 0;
    int batch_limit = 1000000, batch_buffer = 0;
    float batch_to_ms = 1.36f, batch_to_ms_start = 1.36f;
    // The folders of table 1 and table 2 (modes 2 and 3); the window sets them from its edits
    // before every step.
    QString folder1, folder2;
    // The files this batch's last loads gave the engines ("nothing": none known); an engine
    // holds one only while the comparator says so.
    QString last_batch_file1 = QStringLiteral("nothing");
    QString last_batch_file2 = QStringLiteral("nothing");
    bool batch_running = false;
    // The run stopped on a missing file (mode 2's Resume then passes over its row).
    bool stopped_on_missing = false;
    // Comparisons scored and pairs skipped since the run started.
    int scored = 0, skipped = 0;
    // The pairs of files whose warning a log line of this run gave (once per pair).
    QStringList warned_pairs;

    // A new run of `mode` from its first pair; the engines' files are loaded afresh (another
    // sound may have been opened since the last run).
    void Start(int run_mode);
    // Goes on where the run stopped: mode 2 after a missing file passes over that row; mode 3
    // retries the pair; modes 0 and 1 continue from the current items.
    void Resume();
    void Break() { batch_running = false; }
    // Where the run stands; while a step is under way, where it stood when the step began
    // (the step's pair is not done yet).
    BatchPlace Place() const;
    // Back to `place` (the files the engines hold stay known); the run keeps its state. Asked
    // while a step is under way, it is done when the step ends, after the step's own moves,
    // and the run is then stopped.
    void GoBack(const BatchPlace& place);
    // The step under way was asked to go back: what it compares is compared again.
    bool GoingBack() const { return go_back_pending; }
    // One comparison (or the end of the run). Never throws.
    BatchStepResult Step(BatchComparator& comparator);

private:
    bool stepping = false;
    bool go_back_pending = false;
    BatchPlace step_start, go_back_to;
    BatchStepResult StepOnce(BatchComparator& comparator);
    void MoveTo(const BatchPlace& place);
    BatchStepResult StepLists(BatchComparator& c, bool pairs);
    BatchStepResult StepQuery(BatchComparator& c);
    BatchStepResult StepTables(BatchComparator& c);
    // This batch's last load of `sound` was `path`, and it stands: the comparator says that
    // nothing replaced or analysed that sound since (a load that needs no repeating, of a file
    // that needs no looking for).
    bool LastLoadStands(BatchComparator& c, int sound, const QString& path) const;
    // Loads `path` as `sound` unless this batch's last load of it stands: "" when it is
    // loaded, else the reason.
    QString Ensure(BatchComparator& c, int sound, const QString& path, bool draw);
    void AdvanceTables();
    // Scores one pair into `r` with its log line (`which` names the pair, `files` its two
    // files); a refused pair is counted as skipped with its reason. The comparator's warning
    // ends the log line of the first comparison of a pair of files.
    void ScoreInto(BatchStepResult& r, BatchComparator& c, const BatchPair& pair,
                   const QString& which, const QString& files);
};

// ------------------------------------------------------------ reading the rows of a run

// Every row of a syllable table, in recnum order: recnum, file_name, start_on, duration.
// Throws DbError (a missing table or column, a dead server).
std::vector<BatchRow> ReadBatchTable(TDataForm& gateway, const QString& table);
// The rows of "SELECT * FROM table WHERE " + condition as typed (one statement), in recnum
// order. Throws DbError with the server's message when the condition is refused, and when the
// rows lack file_name, start_on or duration.
std::vector<BatchRow> ReadBatchSelection(TDataForm& gateway, const QString& table,
                                         const QString& condition);

}  // namespace explore
