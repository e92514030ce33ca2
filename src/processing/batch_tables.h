#pragma once
// Naming of a batch's tables and the plain-text review of a batch's choices.
#include <QString>
#include <QStringList>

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
    int save1 = 1;               // 0 raw and syllables, 1 syllables, 2 raw, 3 nothing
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

// The help of the choice for rejected sound files: what a run does with sound files under each
// of the three choices (0 none, 1 delete rejected, 2 move rejected), the chosen one marked.
QString RejectedFilesHelp(int chosen);

}  // namespace batchtables
