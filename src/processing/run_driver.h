#pragma once
// RunDriver, one run over sound files: it walks a list of files, or the files of a list of
// folders one folder after the other, one file per step (a window calls Step from its idle
// step), has the engine analyse the file and the filer file it, and tells a sink what became of
// each file and how the run ended. Its place in the files is its own.
//
// The engine and the filer are reached through two small interfaces (RunEngine, RunFiling), so
// that the driver can be tried with stand-ins; run_adapters.h holds the real ones.
#include "processing/run_filer.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// What the engine made of one file.
struct EngineVerdict {
    enum class Kind {
        Accepted,    // analysed; the file holds what the run looks for
        Rejected,    // analysed; it does not
        Unreadable,  // it could not be read (reason)
        TooShort,    // it holds too little sound to be analysed (reason)
        TooLarge,    // its analysis would need more memory than the program can take, or more
                     // samples than a whole analysis reads (reason)
    };
    Kind kind = Kind::Rejected;
    QString reason;
    double sound_seconds = 0;  // seconds of sound read
};

// The engine's side of a run.
class RunEngine {
public:
    virtual ~RunEngine() = default;
    // Before a file of a run is read: what the file needs from its name or its place (the
    // recording time). Answers why the file cannot be taken ("" when it can).
    virtual QString Prepare(const QString& path) = 0;
    // Reads and analyses the file.
    virtual EngineVerdict Analyse(const QString& path) = 0;
};

// What filing one file did.
struct FilingReport {
    int frames_saved = 0;     // raw-feature rows stored
    int syllables_saved = 0;  // syllables stored
    // A file that was not accepted.
    RejectedFiling::Fate fate = RejectedFiling::Fate::Stays;
    QString moved_to;  // fate Moved: where it is now
    // Every move that missed its target.
    std::vector<MisfiledFile> misfiled;
    // Filing it, in ms, as the filer timed it (a filer beside the analysis; -1: not timed).
    double filing_ms = -1;
};

// The filer's side of a run. Failures are thrown: RowsRefused when the file's rows cannot be
// stored as they are (nothing of it is kept), any other DbError when the database failed.
class RunFiling {
public:
    virtual ~RunFiling() = default;
    // Before a file of a run is analysed (its recording time is known): the tables of its day.
    virtual void Prepare(const QString& path) = 0;
    // Files an accepted file, or does with one that was not accepted what the run was told.
    virtual FilingReport File(const QString& path, bool accepted) = 0;
    // Why the output stage asks the run to stop ("" while it does not).
    virtual QString HaltReason() const = 0;

    // A filer that files while the engine analyses the next file answers true. A run then hands
    // each analysed file over with Submit, analyses the next file, and takes what became of the
    // files handed over, in their order, with Collect before it tells any later outcome.
    virtual bool Overlaps() const { return false; }
    // Takes what filing needs of the file just analysed (the engine's results, the recording
    // facts that Prepare noted) and starts filing it; returns at once.
    virtual void Submit(const QString& path, bool accepted);
    // Waits for the oldest file handed over and not yet collected and answers what filing did,
    // or throws what File would have thrown.
    virtual FilingReport Collect();
    // How many files may be handed over before the first of them is collected.
    virtual int Depth() const { return 1; }
    // The run ends with files handed over and not collected: the filer lets them go without
    // filing any it has not begun, and waits for one it is filing.
    virtual void Abandon() {}
};

// What became of one file.
struct RunOutcome {
    enum class Kind {
        Accepted,        // analysed, accepted and filed where it should be
        Rejected,        // analysed and not accepted; fate says what became of it
        Skipped,         // passed over (skip, reason): nothing of it is stored
        Rescued,         // a move of the file missed its target: it is at new_path (reason)
        DatabaseFailed,  // the database failed (the server gone, a statement refused) while the
                         // file was filed: nothing of it is stored, its sound file is where it
                         // was (reason); the run ends
    };
    // Why a file was passed over.
    enum class Skip {
        None,
        TimeStamp,   // its recording time could not be found
        Unreadable,  // it could not be read
        TooShort,    // it holds too little sound
        TooLarge,    // its analysis would need more memory than the program can take, or more
                     // samples than a whole analysis reads (reason)
        Refused,     // it was accepted, but its rows could not be stored as they are
        PassedOver,  // the run was told to pass it over unread (reason)
        Untexted,    // its name is not UTF-8 text: it cannot be opened under its name (file:
                     // the name with the bytes that are no text as "\xNN")
    };
    Kind kind = Kind::Skipped;
    Skip skip = Skip::None;
    QString file;      // the file as the run took it
    QString reason;    // Skipped, Rescued, DatabaseFailed: why, for the user
    QString new_path;  // Rescued: where the file is now (the rescue folder, or where it was)
    bool analysed = false;  // the engine analysed the file
    bool accepted = false;  // ... and accepted it
    // A file that was not accepted: what the run did with it.
    RejectedFiling::Fate fate = RejectedFiling::Fate::Stays;
    QString moved_to;
    // Every move of the file that missed its target, oldest first.
    std::vector<MisfiledFile> misfiled;
    int frames_saved = 0;
    int syllables_saved = 0;
    double sound_seconds = 0;
    double engine_ms = 0;  // reading and analysing the file
    double filing_ms = 0;  // filing it
    // A filer beside the analysis: how long the run waited for it to finish filing the file.
    double waited_ms = 0;
};

// How a run ended (a break by the user is the caller's own doing).
struct RunEnd {
    enum class Why {
        Completed,       // every file was taken
        Halted,          // the output stage asked to stop (reason)
        DatabaseFailed,  // the database failed while a file was filed (reason)
    };
    Why why = Why::Completed;
    QString reason;
};

// Where a run tells what happens.
class RunOutcomeSink {
public:
    virtual ~RunOutcomeSink() = default;
    // The run goes on in folder `folder` (an index of RunFiles::folders), whose files it has
    // just listed.
    virtual void FolderEntered(int folder, const QString& path, const QStringList& files)
    {
        (void)folder;
        (void)path;
        (void)files;
    }
    // The run takes file `index` of the current folder's list.
    virtual void FileStarted(int index, const QString& path)
    {
        (void)index;
        (void)path;
    }
    // The engine has analysed the file (analysed, accepted, sound_seconds and engine_ms are
    // set) and holds its results until the next file is analysed: what a window shows of the
    // analysis itself. Filing follows; FileDone tells what became of the file, in file order,
    // perhaps after the next file's analysis.
    virtual void FileAnalysed(const RunOutcome& outcome) { (void)outcome; }
    virtual void FileDone(const RunOutcome& outcome) = 0;
    virtual void RunEnded(const RunEnd& end) = 0;
};

// The files of a run.
struct RunFiles {
    // The files of the first folder (full paths), in their order, and the one the run begins
    // with.
    QStringList files;
    int first = 0;
    // Folders walked one after the other when all_folders is set: the run goes on with the
    // folder after `folder` when the files end, and lists each folder when it comes to it.
    QStringList folders;
    int folder = -1;
    bool all_folders = false;
    // The sound files of a folder, as wildcards.
    QStringList name_filters = {QStringLiteral("*.wav")};
    // The sound files of the first folder whose names are not UTF-8 text, which no list holds:
    // full paths with the bytes that are no text as "\xNN". The run tells each as skipped when
    // it begins, and those of each later folder when it enters it.
    QStringList untexted;
    // With all_folders: the sound files of the subfolders whose names are not UTF-8 text, which
    // no folder list can open and so `folders` leaves out (full paths with the bytes that are no
    // text as "\xNN"). The run tells each as skipped when it begins.
    QStringList untexted_folder_files;
    // Why the run passes over a file without reading it ("" when it takes the file); unset, it
    // takes every file.
    std::function<QString(const QString& path)> pass_over;
};

// The file a run over `files` begins with (its index in the first folder's list; -1 when
// that list is empty).
int RunStartIndex(const RunFiles& files);

// The files a run over `files` takes, in their order: those of the first folder from the one
// it begins with, then, when it walks the folders, those of every later folder as they are
// listed now.
QStringList RunTakenFiles(const RunFiles& files);

// What a run over `files` leaves out because it begins after the first file: the file it
// begins with and how many files above it (and subfolders above its folder, when it walks
// them) it does not analyse. Empty when the run begins with the first file of the first folder.
QString RunStartNote(const RunFiles& files);

// The sound files of the folders a run over `files` reads (the first folder, then the later
// ones when it walks them) that it cannot take because their names are not UTF-8 text: full
// paths with the bytes that are no text as "\xNN".
QStringList RunUntextedFiles(const RunFiles& files);
// The note that counts them and says what becomes of them ("" when there are none).
QString RunUntextedNote(const QStringList& untexted);
// Why the run passes over such a file (its reason among the skipped files).
QString UntextedSkipReason();
// The sound files (`name_filters`) of the subfolders of `root` whose names are not UTF-8 text,
// as full paths with the bytes that are no text as "\xNN".
QStringList UntextedSubfolderFiles(const QString& root, const QStringList& name_filters);
// The note that counts the sound files of a run over subfolders that stand in subfolders whose
// names are not UTF-8 text, and says what becomes of them ("" when there are none).
QString RunUntextedFoldersNote(const RunFiles& files);
// Why the run passes over a file of such a subfolder.
QString UntextedFolderSkipReason();

// Every sound file of the folders a run over `files` belongs to, whatever file it begins with:
// with subfolders, those of every subfolder of the chosen folder (an earlier run may have
// filed any of them), else those of its one folder.
QStringList RunFolderFiles(const RunFiles& files);

class RunDriver {
public:
    RunDriver(RunEngine& engine, RunFiling& filing, RunOutcomeSink& sink);

    // A new run over `files`.
    void Start(const RunFiles& files);
    bool Running() const { return running_; }
    // One step of the run: the next file, the next folder, or the end. Answers whether the run
    // goes on. With a filer that overlaps, a file is filed during the next steps, while the
    // engine analyses the next files, and its outcome is told when it is collected.
    bool Step();
    // The run ends here (the user broke it off): the files still being filed are waited for and
    // their outcomes told; nothing more is reported.
    void Stop();

    // Analyses and files one file outside the steps of a run, as a run does once the file is
    // prepared, and reports it.
    RunOutcome AnalyseFile(const QString& path);
    // Takes one file that the caller names (a live channel takes the file its folder offers
    // when it is whole), as a step of the run takes the next one: its recording time, the
    // day's tables, analysis and filing, each outcome reported; a database failure or a halt
    // of the output stage ends the run. The run's own list of files is left as it is. Answers
    // whether the run goes on (false at once when it is not running).
    bool TakeNamedFile(const QString& path);

    // Where the run is: the current folder's files, the file taken last (-1 none) and the
    // folder.
    const QStringList& Files() const { return files_.files; }
    int FileIndex() const { return selected_; }
    int FolderIndex() const { return files_.folder; }

    // Where a run that stopped goes on: the first file it has not finished with. Every file
    // before it, from the one the run began with, was stored, or not accepted and dealt with,
    // or passed over with its reason; no file after it was stored by this run, nor was it,
    // unless the failure says that its COMMIT may have been carried out (the file taken last
    // may be ahead of it: analysed, or being read, but not filed).
    struct ResumePoint {
        int folder = -1;  // its folder (an index of RunFiles::folders; -1 the first folder)
        int file = -1;    // its index in that folder's list
        int count = 0;    // the files of that folder's list
        QString path;     // "" when no file is left
    };
    // The current folder's first unfinished file, or, when the run walks the folders and the
    // current one is done, the first file of the next folder that holds any.
    ResumePoint Resume() const;
    // Why the database failed while a file of this run was filed ("" while it has not): also
    // when the failure was found while a break waited for the files being filed.
    const QString& Failure() const { return failure_; }

    // The sound files of a folder, in the order the run takes them.
    static QStringList ListFolder(const QString& folder, const QStringList& name_filters);
    // The sound files of a folder whose names are not UTF-8 text (full paths, readable).
    static QStringList ListUntexted(const QString& folder, const QStringList& name_filters);

private:
    void TakeFile(const QString& path);
    // Tells the current folder's files whose names are not text as skipped, once.
    void TellUntexted();
    void End(RunEnd::Why why, const QString& reason = QString());
    // Reads and analyses the file; the outcome of a file that was not analysed is complete.
    RunOutcome Analyse(const QString& path);
    // What filing did (file: the filer's call), into the outcome.
    void Filed(RunOutcome& o, const std::function<FilingReport()>& file);
    // Tells the sink what became of a file of the run, and notes how far the run got.
    void Told(const RunOutcome& o);
    // Tells the outcome; a database failure or a halt of the output stage ends the run.
    // Answers whether the run goes on.
    bool Tell(const RunOutcome& o);
    // The files handed over to a filer that overlaps, oldest first, collected and told until
    // at most `keep` are left. When the run ends meanwhile, the rest are let go untold (after a
    // break, the files handed over are all told unless the database failed). Answers whether
    // the run goes on.
    bool Settle(size_t keep = 0);

    RunEngine& engine_;
    RunFiling& filing_;
    RunOutcomeSink& sink_;
    RunFiles files_;
    int selected_ = -1;
    bool first_file_ = false;  // the selected file has not been taken yet
    bool untexted_told_ = false;  // the current folder's untexted files are told
    bool untexted_folders_told_ = false;  // the files of untexted subfolders are told
    // The first file of the current folder's list the run has not finished with.
    int unfinished_ = -1;
    QString failure_;
    bool running_ = false;
    // The files being filed beside the analysis, oldest first: their outcomes so far.
    std::deque<RunOutcome> pending_;
};
