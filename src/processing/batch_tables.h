#pragma once
// Naming of a batch's tables, the plain-text review of a batch's choices and the sound files its
// file table names already.
#include "engine/segmentationset.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class TDataForm;

namespace batchtables {

// The tables a batch name gives: "file_table_" + name, "syll_" + name, "raw_" + name.
struct TableNames {
    QString file_table;
    QString syllable_table;
    QString raw_table;
};
TableNames NamesForBatch(const QString& batch_name);

// Why a typed batch name cannot name the batch tables ("" when it can): it must not be empty,
// may hold only letters, digits and "_", and no more characters than the tables keep of an
// animal (it is the animal of every row).
QString BatchNameProblem(const QString& batch_name);

// The raw-feature table of one recording day: base + "_" month "_" day "_" year. The base is the
// raw-feature table of the whole batch, so a batch name holding "_" keeps all of it.
QString DatedRawTableName(const QString& base, int month, int day, int year);

// The choices the review page summarises; items as the window's radio groups number them.
struct Choices {
    QString batch_name;
    int batch_mode = 0;          // 0 one animal, 1 unidentified or several
    QString reference_date;      // the reference time as short-date text
    int data_type = 0;           // 0 one folder, 1 across subfolders
    bool all_subfolders = false;
    int format = 2;              // time stamp: 0 clock, 1 file age, 2 file name
    int run_files = 0;           // the files the run takes
    int named_times = 0;         // of those, the files whose names give a time
    int save1 = 1;               // 0 raw and syllables, 1 syllables, 2 raw, 3 nothing
    SegmentationSet segmentation; // the set the run segments by
    int wav_selection = 0;       // 0 every file, 1 selected files
    int move_options = 0;        // 0 none, 1 delete rejected, 2 move rejected
    QString move_folder;         // where rejected files go, as typed
    int save_file_table = 1;     // 0 none, 1 file table
    QString file_table;
    QString syllable_table;
    QString raw_table;
    int daily_raw_tables = 0;    // 0 one table, 1 one table per day
};
// The lines appended to the review memo, in order.
QStringList ReviewSummary(const Choices& c);

// The review's segmentation line for a run that segments by `set`: "Segmentation: segment by "
// and how a sound file's frames are told from silence, as the engine tests them.
QString SegmentationLine(const SegmentationSet& set);

// The help of the choice for rejected sound files: what a run does with sound files under each
// of the three choices (0 none, 1 delete rejected, 2 move rejected), the chosen one marked.
QString RejectedFilesHelp(int chosen);

// The name under which a batch's file row names the sound file at `path`: the file's name
// without its folder, as the filer stores it (a Linux path is cut at "/" only) and as the
// server gives it back (without trailing blanks).
QString FiledName(const QString& path);

// A row of a file table as the check of what is filed reads it: the file's name (without its
// folder) and file_age, the serial number of the recording time the run gave it.
struct FiledRow {
    QString name;
    double serial = 0;
};
QVector<FiledRow> ReadFiledRows(TDataForm& gateway, const QString& file_table);

// The recording time a run gives a sound file, as a file row stores it; none when the run cannot
// know it before it takes the file (the clock stamps it then).
using SerialOf = std::function<std::optional<double>(const QString& path)>;

// The sound files a file table names already. A row names a file by its name alone, with no
// folder, size or place: a file counts as filed when a row holds its name. When two or more
// sound files of the run's folders have that name (two recordings in two subfolders), the name
// cannot tell which one was filed, so such a file counts as filed only when rows of its name
// also hold the recording time the run gives it now, as many as the recordings of that name and
// time. When rows of that name and time stand for fewer of those recordings, the rows cannot
// tell which of them were filed: each of them is untold, and the user decides.
class FiledFiles {
public:
    // What the rows say of a sound file.
    enum class Record {
        None,    // no row stands for it
        Filed,   // a row stands for it
        Untold,  // rows of its name and time stand for some of the files that have them
    };
    FiledFiles() = default;
    // rows: the table's rows; folder_files: every sound file of the run's folders (full paths);
    // serial_of: the recording time the run gives a file, asked when a file is looked at.
    FiledFiles(const QVector<FiledRow>& rows, const QStringList& folder_files, SerialOf serial_of);
    bool IsEmpty() const { return rows_.isEmpty(); }
    Record Of(const QString& path) const;
    // Whether a row stands for the sound file at `path`.
    bool Names(const QString& path) const { return Of(path) == Record::Filed; }
    // The files of `paths` that a row stands for, in their order.
    QStringList Among(const QStringList& paths) const;
    // The files of `paths` that are untold, in their order.
    QStringList UntoldAmong(const QStringList& paths) const;
    // The files of the run's folders that have the name and the recording time of `path`
    // (`path` among them), and how many rows hold that name and time.
    QStringList Alike(const QString& path) const;
    int RowsLike(const QString& path) const;

private:
    // The recording time the run gives the file, as the column holds it.
    std::optional<QString> TimeOf(const QString& path) const;
    // The rows of each name, counted by recording time.
    QHash<QString, QHash<QString, int>> rows_;
    // The names of more than one file of the run's folders that a row holds, with those files.
    QHash<QString, QStringList> shared_;
    SerialOf serial_of_;
};

// The names that sound files of `paths` (full paths) in different folders share, each with
// those files, in the order of `paths`.
QMap<QString, QStringList> SharedNames(const QStringList& paths);
// The review page's warning about them ("" when there are none); with_file_table: the run
// checks a file table for the files filed already; pass_over: it passes them over (the choice
// of the files filed already), else it files them again.
QString SharedNamesText(const QMap<QString, QStringList>& shared, bool with_file_table,
                        bool pass_over);

// The review page's note: `filed` of the `taken` files the run takes are filed in `file_table`
// already.
QString AlreadyFiledText(int filed, int taken, const QString& file_table);
// Why a run passes over a file that `file_table` names already (the skipped files' reason).
QString PassedOverReason(const QString& file_table);
// The review page's note of the files the run takes that are untold (`untold`, of the `taken`
// files), with what the run does with them: pass them over, or file them.
QString UntoldText(const FiledFiles& filed, const QStringList& untold, int taken,
                   const QString& file_table, bool pass_over);
// Why a run passes over the untold file at `path` (the skipped files' reason).
QString UntoldReason(const FiledFiles& filed, const QString& path, const QString& file_table);

}  // namespace batchtables
