#pragma once
// The note a filer keeps while a sound file it moved is named by rows that are not committed
// yet. The file's rows go in, the note is written (where the files came from, where they went,
// which rows name them), the files are moved, the rows are committed and the note goes. A
// program that dies anywhere in between leaves the note, and the next Start of a live window on
// the same input folder settles it: when the rows are stored the file is filed and stays; when
// they are not, the files go back to where they came from and are taken again. Nothing is left
// in an output folder that no row names and no one is told about.
#include <QString>
#include <QStringList>

#include <vector>

class TDataForm;

namespace filing_note {

// One file of the filing (the master's first, then its slaves'), real paths.
struct Move {
    QString source;  // where it came from
    QString place;   // where it is (or is to be) now
};

struct Note {
    QString database;        // the database of the rows
    QString file_table;      // the file row, when there is one (file_index >= 0)
    int file_index = -1;
    QString syllable_table;  // the first syllable row, when there is one (first_recnum >= 0)
    qint64 first_recnum = -1;
    QString file_name;       // the name the rows give the file
    std::vector<Move> moves;
};

// The note of the filing of `source` among the notes that begin with `prefix` (a path).
QString NotePath(const QString& prefix, const QString& source);
// The notes left that begin with `prefix`, oldest first.
QStringList Pending(const QString& prefix);

// Writes the note in place of an earlier one, on disk before it answers; throws
// std::runtime_error when it cannot.
void Write(const QString& path, const Note& note);
// Reads a note; false (why) when it cannot be read.
bool Read(const QString& path, Note* note, QString* why);

// What settling a note did, for the user.
struct Settled {
    enum class Kind {
        Filed,       // the rows are stored: the files stay where they name them
        Returned,    // no rows: the files went back to where they came from
        Unsettled,   // it cannot be told or done yet: the note stays
    };
    Kind kind = Kind::Unsettled;
    QString text;
};

// Settles a note left by a filing that did not end: asks the gateway whether its rows are
// stored, then keeps the files where they are or moves them back. The note goes once settled.
Settled Settle(TDataForm& gateway, const QString& path);
// Moves the files of a note whose rows are not stored back where they came from; answers why a
// file could not go back ("" when all are back, and the note is gone).
QString Return(const QString& path, const Note& note);

}  // namespace filing_note
