#pragma once
// LiveChannel, one channel of the eight-channel live window: the files the recorder writes
// into its input folder, its own feature engine, readers, filer and run driver, and what the
// channel remembers from one file to the next (files it waits for, files left behind, the
// megabytes saved into its output folder, the tables it has made). The window sets what a file
// of the channel gets (LiveFileContext) before each file and is the sink of the channel's
// driver; the channel decides which file is taken, how it is filed, and what became of it.
//
// One tick of the window takes at most one file of one channel:
//   Look (the folder listed, a file taken when whole) -> BeginFile (the context into the
//   parameter block and the engine's parameters) -> driver.TakeNamedFile (analysis, filing,
//   the outcome to the window) -> Settle (what the window shows of the outcome).
#include "engine/feature_calc.h"
#include "engine/segmentationset.h"
#include "engine/wav_iterator.h"
#include "live/live_rules.h"
#include "processing/file_readiness.h"
#include "processing/run_adapters.h"
#include "processing/run_driver.h"
#include "processing/run_filer.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>

class TDataForm;
class Toption;

namespace live {

// The parameter block as every live file takes it: two-row display steps of 256 rows, no slave
// columns, the files renamed, moved and rejected ones deleted, frame buffers of the window's own,
// the format of item 2. What the windows choose comes on top (LiveFileContext).
void SetLiveOptions(Toption& o);

// Time a live window spent on the files it took (ms: analysis, pictures, filing with the moves,
// whole steps), their seconds of sound, how many were taken and passed.
struct StepTimes {
    double engine_ms = 0, image_ms = 0, filing_ms = 0, step_ms = 0, sound_seconds = 0;
    int files = 0, passed = 0;
};

// What a file of a channel gets: the channel's controls and settings row, and the window's
// choices, as they stand when the file is taken.
struct LiveFileContext {
    int channel = 0;  // 0 .. 7
    QString bird_ID;
    int save_mode = kSoundOnly;
    QString input_folder;   // as stored
    QString output_folder;  // the output folder edit's text
    QString syllable_table;
    QString raw_table;      // the channel's raw-feature table (size policy)
    QString file_table;
    QDate hatching_date;
    SegmentationSet segmentation;  // with the positions of the channel's threshold sliders
    float entropy_detect_thresh = 0;
    bool sampling = false;
    // The window's choices.
    bool daily_folders = true;  // one folder per day of age; else a size limit
    int quota_mb = 4200;
    float syllable_duration_save = 300;
    float bout_duration_save = 100;
    float min_syllables_per_file = 0;
    bool save_memory = true;
    int slow_execution_ms = 0;
    float display_gain = 1;  // the divisor of the channel's sonogram
    // The high-pass filter the file is read through (null: none); the window owns it.
    CKX_PcmBufferFilter* filter = nullptr;
    // The window with slave channels: the master's file goes to output folder 0 and the files of
    // the slave channels recorded with it (analysed in this order as slaves 1 .. N) to folders
    // 1 .. N; a rejected file's slave files are deleted with it.
    bool master_with_slaves = false;
    QStringList slave_files;
    QStringList slave_output_folders;        // the output folder edits of the same slaves
    std::array<int, 10> slave_output_types{};  // the engine's measure of each, in the same order
    int table_slaves = 0;  // the slave channels of the raw-feature tables the channel makes
};

// What a tick found in a channel's folder.
struct LiveLook {
    QString file;  // the file to take ("" none)
    // What the channel did or waits for, for its status text (the last one counts).
    QStringList notes;
    bool waiting = false;  // a file is there but not whole yet
    // Files whose names are no text, moved to the rescue folder (or not): what became of each.
    QStringList untexted;
    // Filings left unfinished that this look settled (the server answers again): what became
    // of each, for the user to read whole (the status shows only the last note); a filing
    // still left as it was is here only when what is said of it has changed.
    QStringList settled;
};

// What became of a file, as the window shows it.
struct LiveFileResult {
    enum class Kind {
        Passed,    // accepted and filed
        Dropped,   // accepted, left out by the sampling, deleted
        Rejected,  // not accepted, deleted (or not: note)
        Skipped,   // not analysed or not filed (note): moved to the rescue folder when it stayed
        Failed,    // the database failed: monitoring ends (note)
    };
    Kind kind = Kind::Skipped;
    bool analysed = false;
    QString note;              // what else the user should read
    QString saved_path;        // Passed: the sound file as stored (folder and name)
    qint64 saved_bytes = 0;    // its size where it really is
    int frames_saved = 0;
    int syllables_saved = 0;
    std::array<int, kKinds> counts{};  // the syllables of this file by kind
    int bin = 0;               // the quarter hour of the file's time stamp
    int day = 0;               // its recording day (days since 30 December 1899)
    int age = 0;               // the animal's age on that day
    QString raw_table;         // the raw-feature table its frame rows went to
    QString new_output_folder; // the channel's output folder changed to this ("" unchanged)
    // Passed with slave channels: where each file of the set was stored (master first).
    std::array<QString, 11> channel_files{};
    QStringList messages;      // boxes to show after the step
    // Time spent: analysis and filing (ms), seconds of sound.
    double engine_ms = 0, filing_ms = 0, sound_seconds = 0;
};

class LiveChannel {
public:
    LiveChannel(int channel, TDataForm* gateway, RunOutcomeSink& sink);
    LiveChannel(const LiveChannel&) = delete;
    LiveChannel& operator=(const LiveChannel&) = delete;

    const int channel;

    // ================================================================= the run's parts
    CKX_FeatureCalc engine;
    std::array<CWavIterator, 11> readers;
    RunFiler filer;
    EngineRun engine_run;
    // The channel's filing: accepted files filed by the save mode, rejected and dropped files
    // deleted (see LiveChannel.cpp).
    class Filing : public RunFiling {
    public:
        explicit Filing(LiveChannel& channel) : channel_(channel) {}
        void Prepare(const QString& path) override;
        FilingReport File(const QString& path, bool accepted) override;
        QString HaltReason() const override;

    private:
        LiveChannel& channel_;
    };
    Filing filing;
    RunDriver driver;

    // ================================================================= monitoring
    // Monitoring starts: the driver runs, files are looked at afresh, the megabytes start at 0
    // and the tables are made again as they are needed.
    void Begin();
    void End();
    bool Running() const { return driver.Running(); }

    // The folder's files at now_ms (the window's monitoring clock): the first file that is not
    // to be skipped decides. A whole file is taken; one that is not whole yet is waited for
    // (the tick goes on to the next channel); one that stayed unreadable for 30 s goes to the
    // rescue folder. Files the last steps left behind: one whose rows are stored stays and is
    // skipped, a rejected one that could not be deleted is deleted again.
    LiveLook Look(const QString& input_folder, qint64 now_ms);
    // The sound files of `folder` (a real path) whose names are no text in this system's
    // encoding, which no other part of the program can name: each moved, its name's bytes kept,
    // into the rescue folder; a note for each says what became of it.
    static QStringList RescueUntextedNames(const QString& folder);
    // The files of the folder at the last look (full paths, in the order they are taken).
    const QStringList& Listed() const { return listed_; }

    // Filings of the input folder that did not end (the program died between the move of a
    // file and the commit of its rows, or whether the rows were stored could not be told):
    // each is settled (filing_note.h), the file filed where its rows name it or moved back into
    // its input folder to be taken again. Answers what became of each. Start settles them; a
    // look settles those the server could not answer for, at most every 30 s. `news`, when
    // given, takes only what was not said before of the same filing: one left as it was (a
    // filing into another database, a server still silent) is said once, not at every try. A
    // filing whose files are gone from both places is said once at all (its note keeps that it
    // was), neither at the next Start nor at a look, until one of them turns up.
    QStringList SettleInterrupted(const QString& input_folder, qint64 now_ms = 0,
                                  QStringList* news = nullptr);
    // Where the notes of the filings of an input folder go (a path prefix in the data root).
    static QString NotesOf(const QString& input_folder);

    // Before the driver takes `path`: the context into the parameter block (as the window's
    // construction and Start set it, the channel's own, the window's choices) and the engine's
    // parameters from it.
    void BeginFile(const LiveFileContext& context, const QString& path);
    // After the driver reported the file: what the window shows of it.
    LiveFileResult Settle(const RunOutcome& outcome);
    // The step of `path` raised an exception: the file stays; the third failure running of the
    // same file moves it to the rescue folder (answers the note for the status, "" while it
    // stays).
    QString StepFailed(const QString& path, const QString& why);
    // A step ended without an exception.
    void StepDone() { failures_.clear(); }
    // Monitoring starts: the tables the channel's save mode files into (CREATE ... IF NOT
    // EXISTS), whatever another window or an earlier Start made; under the daily policy no
    // raw-feature table (a day's is made with its first file).
    void MakeStartTables(const LiveFileContext& context);

    // ================================================================= what the channel keeps
    // Megabytes of sound saved into the current output folder.
    double megabytes = 0;
    // The tables made (CREATE ... IF NOT EXISTS) since monitoring began.
    std::set<QString> tables_made;
    // The random numbers of the sampling (0 .. 99 from it); tests seed it.
    std::mt19937 sampler{std::random_device{}()};
    // Files of the input folder that are not taken, each with why for the status: one whose rows
    // are stored but that stayed (its move and its rescue failed; its filing note keeps the
    // promise beyond the program), one of a filing whose note is not settled yet, one that
    // could not be rescued. Keyed by the file's folder as its real path and its name, so that
    // the folder named another way (by a link) holds back the same files.
    std::map<QString, QString> kept_back;
    // Rejected or dropped files that could not be deleted: deleted again at every look.
    std::set<QString> undeleted;
    // Slave files of rejected sets that could not be deleted: deleted again at every look.
    std::set<QString> undeleted_slaves;

    // Moves a file into the rescue folder ($BRX_HOME/rescue/) without overwriting one there;
    // answers its new path, "" when it stayed (why).
    static QString Rescue(const QString& path, QString* why = nullptr);
    // The same into a folder of the rescue folder ("" the rescue folder itself).
    static QString Rescue(const QString& path, const QString& subfolder, QString* why);

private:
    // The output folder of the next saved file, and the size policy's switch (a note, the new
    // edit text and messages go to result).
    void PlaceSavedFile(LiveFileResult& result);
    // The channel's tables for the save mode, made when not made yet.
    void MakeTables(const QString& raw_table);
    void MakeTable(const QString& name, const std::function<void()>& make);
    // The slave files of the current set that are still where they were, moved to the rescue
    // folder; answers the note for the status.
    QString RescueSlaveFiles();

    TDataForm* gateway_;
    LiveFileContext context_;
    QString file_;            // the file of the current step
    FileReadiness readiness_;
    QStringList listed_;
    std::map<QString, int> failures_;  // files whose steps raised, and how often running
    // Filings left unsettled since this monitoring began (the server did not answer), and when
    // a look tries them again.
    bool unsettled_ = false;
    qint64 next_settle_ms_ = 0;
    // The input folder (FolderClaims::FolderKey) whose filings were settled last since
    // monitoring began ("" none): a look into another folder settles that folder's first.
    QString settled_folder_;
    // What was last said of each filing left unsettled, by its note.
    std::map<QString, QString> said_of_unsettled_;
    // Why the last file stopped the run when it stayed in its input folder under stored rows
    // ("" none): what happened, and what the user should do.
    QString kept_halt_;
    // What the filing of the current step did, for Settle.
    bool dropped_ = false;
    std::array<int, kKinds> tally_before_{};
    LiveFileResult pending_;
};

}  // namespace live
