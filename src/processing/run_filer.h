#pragma once
// RunFiler, what becomes of an analysed sound file. The engine (CKX_FeatureCalc) computes; the
// filer reads its results and files them: the file row, one raw-feature row per frame and the
// syllable rows, all in one transaction on the gateway's connection, and the sound file moved
// into its output folder under its own or a generated name without ever losing it. It also
// does with a file that was not accepted what the run was told to (leave, delete or move it).
//
// Whoever owns a run owns its filer and gives it, when the run begins, the tables it files into
// and what it saves (FilingChoices); each file then comes with its own facts (FiledSound). Its
// state (the raw rows' clock, the transaction, the syllables flushed so far, the moves that
// missed their targets) is its own, so several filers work side by side.
#include "engine/features.h"
#include "processing/sound_output.h"

#include <QString>

#include <functional>
#include <vector>

class CKX_FeatureCalc;
class TDataForm;
namespace platform::db {
class DbError;
}
class Toption;

// The tables a run files into, and the animal its rows name.
struct RunTables {
    QString syllable_table;
    QString raw_features_table;
    QString file_table;
    QString bird_ID;
};

// What a run files and where its sound files go; fixed when the run begins.
struct FilingChoices {
    RunTables tables;
    bool save_raw_features = false;  // the file row and one raw-feature row per frame
    bool save_syllables = false;     // one syllable row per syllable
    // The syllables go to the slave-column table of the window with slave channels, which
    // writes them itself: none are written here (they are counted).
    bool slave_columns = false;
    // An accepted file goes to its output folder (output_folder_sound of its channel) ...
    bool move_sound_files = false;
    // ... under its own name, or under one made of the animal and the recording time.
    bool keep_file_names = true;
    // WriteRawFeatures deletes a file that was not accepted.
    bool delete_rejected = false;
    // The recording channel whose file-index counter numbers the file rows (0 .. 9).
    int channel_index = 0;
    // The live channel (1 .. 8) whose syllables are counted by kind (syllable_tally); 0: none.
    int live_channel = 0;
    // What FileRejected does: 0 leaves the file, 1 deletes it, 2 moves it into rejected_folder
    // under its own name.
    int rejected = 0;
    QString rejected_folder;  // stored form
    // While an accepted file that is moved has rows not yet committed, a note says where its
    // files came from and went (filing_note.h): the notes of the run begin with this path; ""
    // keeps none.
    QString notes;
};

// One sound file to file, with the facts of its recording.
struct FiledSound {
    // The master channel's file and the slave channels' (1 .. 10), in stored form.
    QString sound_file[11];
    // The output folder of the master channel when the file has no slave channels.
    int channel = 0;
    double serial_number = 0;  // the recording's day serial (file_age of the file row)
    int ms_of_day = 0;         // the recording's start: the raw rows' times count from it
    int bird_age = 0;          // bird_age of the file row
};

// What the filer reads of one analysis: the frames' raw-feature values, the syllables and the
// facts of the run, taken from the engine (Take) so that the engine can go on with the next file
// while this one is filed. The names are the engine's.
struct FiledAnalysis {
    int frame = 0;
    int slave_count = 0;
    double ms_per_frame = 0;
    int syllable_number = 0;
    std::vector<Features> syllables;
    // The engine's syllable record: its animal and date name generated sound files.
    Features syllable;
    // The values of the raw-feature row of frames 1 .. frame, RowWidth() a frame, as they are
    // stored: the 12 features, then 5 per slave channel, each rounded and held within the 16
    // bits of its column (raw_export::StoredValue). A frame keeps these 2-byte values rather
    // than the engine's floats, the only thing the rows are made of.
    std::vector<int16_t> row_values;

    // Values in a frame's row: 12, and 5 more per slave channel; 0 (no rows are written) with
    // more than 5 slave channels.
    int RowWidth() const;
    // The row values of frame f (1 .. frame), or nullptr.
    const int16_t* RowValues(int f) const;
    // Copies what the filer reads of the engine's last run, into the storage this object has.
    void Take(const CKX_FeatureCalc& engine);
    // Once the file is filed: the rows' room goes back when it is larger than a long file's
    // copy should stay (16 MB); a short file's stays for the next.
    void ReleaseLargeRows();
};

// A sound file that is not where the run was to put it.
struct MisfiledFile {
    QString file;    // the real path it had
    QString place;   // the real path it has now (the same when it stayed)
    QString reason;  // why, for the user
};

// What FileRejected did with a file that was not accepted.
struct RejectedFiling {
    enum class Fate {
        Stays,            // left where it is, as the run was told
        Deleted,          // deleted, as the run was told
        Moved,            // moved into the folder for rejected files (moved_to)
        InFolderAlready,  // it was in that folder already
        Misfiled,         // it is not where it should be (misfiled says where and why)
    };
    Fate fate = Fate::Stays;
    QString moved_to;  // Moved: its real path now
    std::vector<MisfiledFile> misfiled;
};

class RunFiler {
public:
    // gateway: the database gateway the rows go through (it may be null while nothing is
    // written to the database).
    explicit RunFiler(TDataForm* gateway);
    RunFiler(const RunFiler&) = delete;
    RunFiler& operator=(const RunFiler&) = delete;

    TDataForm* Gateway() const { return gateway_; }
    // The gateway the rows go through from now on.
    void SetGateway(TDataForm* gateway) { gateway_ = gateway; }

    // What the run files and where (set when a run begins).
    FilingChoices choices;
    // Called, when set, between the move of a file's sound files and the commit of its rows (a
    // test stands a crash there).
    std::function<void()> between_move_and_commit;
    // Called, when set, right after each sound file of a filing was moved, with its real place
    // now, before anything else is written (a test stands a crash there).
    std::function<void(const QString& now_at)> after_move;

    // ================================================================= accepted files
    // The end-of-file step for an accepted file, from the engine's results of its last run:
    // where the sound file goes (the output folder of sound.channel, or of each slave channel),
    // then in one transaction the file row, the frame rows, the syllable rows and the move of
    // the sound file(s), the rows naming the file as it was stored; then the live channel's
    // syllable tally. A failed statement undoes every row of the file, leaves the sound file
    // where it was and goes on to the caller (DbError; RowsRefused when the file's rows could
    // not be stored as they are). frames_saved and syllables_saved say what went in. With
    // choices.notes, a note of the moves stands from before the move to the end of the
    // transaction (before each move it names the place the file is moved to), and stays when
    // the program dies, when whether the rows were stored cannot be told, or when a file stayed
    // where it was under stored rows (rows_stored): then the note is the promise that the file
    // is not filed again.
    void EndOfFile(const CKX_FeatureCalc& engine, const FiledSound& sound);
    // The same from results taken from the engine earlier.
    void EndOfFile(const FiledAnalysis& analysis, const FiledSound& sound);
    // The output folder, name and move of the master channel and of every slave channel.
    void SaveSoundFiles(const CKX_FeatureCalc& engine, const FiledSound& sound);
    // The output file name of a channel: the input's own name, or one made of the animal and
    // the recording time of the engine's syllable record; also file_name.
    QString SoundFileName(const CKX_FeatureCalc& engine, int channel, const QString& input);
    // Moves one sound file (stored paths) with the output stage's rules (sound_output.h). A
    // move that does not reach its target is added to move_problems.
    bool MoveSoundFile(const QString& source, const QString& target);
    // Inserts one syllable with file_name and comments into the run's syllable table; its
    // start and duration in ms by the frame spacing of the file it came from.
    void SaveSyllableRow(const Features& syllable, double ms_per_frame);
    // The file row and one raw-feature row per frame of the engine's last run. False, with
    // nothing written, when the file was not accepted or raw features are not saved; a file
    // that was not accepted is deleted when delete_rejected asks for it.
    bool WriteRawFeatures(const CKX_FeatureCalc& engine, const FiledSound& sound, bool accepted);
    // Re-segmentation: files the engine's pending syllables (the end-of-file step of channel
    // 0) and answers the running total of syllables this filer flushed. The caller starts the
    // engine's next file afresh.
    int FlushSyllables(const CKX_FeatureCalc& engine, const FiledSound& sound);

    // ================================================================= rejected files
    // Does with a file that was not accepted what choices.rejected says (path: stored form).
    RejectedFiling FileRejected(const QString& path);
    // The moves that missed their targets, for the user, oldest first; move_problems empties.
    std::vector<MisfiledFile> TakeMisfiled();

    // ================================================================= what filing did
    // The raw-feature rows and the syllables of the last file filed.
    int frames_saved = 0;
    int syllables_saved = 0;
    // Whether rows of the last file filed were committed (a file row, or syllable rows).
    bool rows_stored = false;
    // The last syllable of the last file filed.
    Features last_syllable;
    // Syllables of the live channel by kind, as counted since the filer was made.
    int syllable_tally[6] = {};
    // The moves that did not reach their targets (the file rescued, or left where it was),
    // oldest first, until the window that shows them to the user takes them.
    std::vector<sound_output::MoveOutcome> move_problems;
    // The master channel's sound file as stored (folder and name), the slave channels' files,
    // the name the rows give it and the comments of its syllable rows.
    QString sound_path;
    QString channel_files[11];
    QString file_name;
    QString comments;
    // The index of the last file row.
    int file_index = 0;
    // The time of the last raw-feature row written (tenths of a millisecond): a file that
    // starts less than 0.9 s before it continues after it. 0 when a new table begins.
    int raw_time = 0;
    // The LOAD statement of the last raw-feature rows.
    QString load_statement;
    // The syllables flushed by FlushSyllables.
    int flushed_syllables = 0;

private:
    // One sound file of the end-of-file step and where it goes.
    struct PlannedMove {
        int channel = 0;
        QString source;  // the input path, in stored form
        QString folder;  // the output folder, in stored form
        QString name;    // the output name
        QString target;  // the real path of folder + name
        QString now_at;  // the real path of the file after the move ("" before it)
        // The real path of the output folder the file is meant for (the rescue folder stands in
        // for it when it cannot be made), ending with a separator.
        QString meant;
        // The real path the note gives the file: its target until another place is tried,
        // then that place, then where it is.
        QString noted;
        // The source's size, time of change and digest before the move (bytes -1: not read
        // yet).
        qint64 bytes = -1;
        qint64 modified = 0;
        QString digest;
    };
    // The moves of the end-of-file step (the master channel's first); sets sound_path,
    // channel_files and file_name as planned.
    std::vector<PlannedMove> PlanSoundFiles(const Features& record, int slave_count,
                                            const FiledSound& sound);
    // SoundFileName by the date and animal of a syllable record.
    QString SoundFileName(const Features& record, int channel, const QString& input);
    // Moves the files; sound_path and channel_files then say where they are. `note`, when
    // given, writes the note again: it is called before a file is moved to a place other than
    // the one the note gives it.
    void MoveSoundFiles(std::vector<PlannedMove>& moves, int slave_count,
                        const std::function<void()>& note = {});
    // After a failed COMMIT (its answer may have been lost after the server carried it out):
    // whether the file's rows are there, by its file row or its first syllable row. Throws
    // `failure` with what is known when the server cannot tell.
    bool StoredAfterAll(const platform::db::DbError& failure, bool file_row, int rows,
                        qint64 first_recnum);
    // Whether a file of the moves stayed where it was (its move and its rescue failed): its
    // note then stays once the rows are committed.
    static bool StayedUnderRows(const std::vector<PlannedMove>& moves);
    // Moves back what MoveSoundFiles moved (the file's rows were undone); the note goes when
    // every file is back. Answers whether every file is back.
    bool ReturnSoundFiles(const std::vector<PlannedMove>& moves, const QString& note);
    // The raw-feature writer; the file row names stored_file, the real path of the sound file.
    bool WriteRawFeatures(const FiledAnalysis& analysis, const FiledSound& sound, bool accepted,
                          bool may_delete_rejected, const QString& stored_file);

    TDataForm* gateway_;
    int transaction_depth_ = 0;  // open levels of the transaction of a file's rows
    // The times of the failure series of the output stage's halt rule.
    int failure_series_start_ = 0, failure_check_time_ = 0;
};

// The filing choices that the parameter block names (its tables, bird_ID and flags) and the
// gateway's file table; the live windows file this way.
FilingChoices ChoicesOfBlock(const Toption& o, const TDataForm* gateway);
// The sound files and recording facts that the parameter block holds for the file just
// analysed; channel: the master's output folder.
FiledSound SoundOfBlock(const Toption& o, int channel = 0);
