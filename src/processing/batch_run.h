#pragma once
// The bookkeeping of one batch run: what was taken, accepted, saved and skipped, how long the
// run took and where the time went, and the rule that picks the run's next step.
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// What the run does at its next idle step.
enum class BatchWalkStep {
    AnalyseFile,    // a file of the current folder remains
    NextSubfolder,  // the current folder is done; the next subfolder follows
    End,            // nothing remains
};

// file_count files in the sound list, the selected one at selected (-1 none); first_file: the
// selected file has not been taken yet. The subfolder list has subfolder_count entries with
// subfolder_selected selected; it is walked only when all_subfolders is set.
BatchWalkStep NextBatchWalkStep(int file_count, int selected, bool first_file,
                                bool all_subfolders, int subfolder_selected, int subfolder_count);

// The subfolders of a folder that a batch over subfolders walks, from the entries of the
// subfolder list ("[name]") and its selected row: full paths in the list's order, and the
// index among them of the selected entry (-1 when the selection names none of them). "[.]" and
// "[..]" name the folder itself and its parent, no subfolder of it: they are left out.
struct BatchSubfolders {
    QStringList folders;
    int selected = -1;
};
BatchSubfolders BatchSubfolderWalk(const QString& root, const QStringList& entries,
                                   int selected_row);

// Why a batch over the subfolders `walk` of the folder `root` does not start ("" when it can):
// the folder has no subfolders, none of them is selected, or the selected one is no folder
// (any more).
QString BatchSubfolderProblem(const QString& root, const BatchSubfolders& walk);

class BatchRunTally {
public:
    struct Skipped {
        QString file;    // full path
        QString reason;  // why it was passed over, for the user
    };
    // A sound file that is not where the batch's choices put it: stored in the rescue folder,
    // or left where it was.
    struct Misfiled {
        QString file;    // full path it had
        QString place;   // full path it has now
        QString reason;  // why, for the user
    };

    // A new run starting at now (ms of the tick counter); clears every count.
    void Start(qint64 now);

    int files_processed = 0;
    int files_accepted = 0;
    int frames_total = 0;
    int syllable_total = 0;
    qint64 start_ticks = 0;
    QVector<Skipped> skipped;
    QVector<Misfiled> misfiled;
    int rejected_moved = 0;    // rejected sound files moved to the batch's folder for them
    int rejected_deleted = 0;  // rejected sound files deleted, as the batch was asked to
    // What the run did with sound files and why it stopped, line by line, for the progress page.
    QStringList log;
    // What the run leaves out because it began after the first file ("" when it did not).
    QString start_note;

    // Time spent, in ms, by part of the work (for the progress of long runs and the benchmark).
    double engine_ms = 0;    // reading and analysing the sound
    double database_ms = 0;  // the end-of-file step: rows written, sound files moved
    double image_ms = 0;     // drawing the derivative image
    int pictures_drawn = 0;  // pictures of analysed files drawn
    double filer_wait_ms = 0;  // waiting for the filer beside the analysis
    double sound_seconds = 0;  // seconds of sound analysed

    void Skip(const QString& file, const QString& reason) { skipped.push_back({file, reason}); }
    // Notes a misfiled sound file, in the list and in the log.
    void Misfile(const QString& file, const QString& place, const QString& reason);

    // The warning that lists every misfiled file with its place and reason ("" when none).
    QString MisfiledText() const;

    // Whole seconds from start to end, rounded down (never below 0).
    static int ElapsedSeconds(qint64 start, qint64 end);
    // "done within %d seconds".
    static QString DoneMessage(int seconds);
};
