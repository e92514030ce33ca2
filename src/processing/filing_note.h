#pragma once
// The note a filer keeps while a sound file it moved is named by rows that are not committed
// yet. The file's rows go in, the note is written (where the files came from, where each is
// going, which rows name them), before each move the note names the place the file is moved to,
// the rows are committed and the note goes. A program that dies anywhere in between leaves the
// note, and the next Start of a live window on the same input folder settles it: when the rows
// are stored the file is filed and stays; when they are not, the files go back to where they came
// from and are taken again, each only when the file at its noted place is the one the note was
// written for: the same bytes (their size and digest), wherever and whenever it was copied. Nothing
// is left in an output folder that no row names and no one is told about; files gone from both
// places are told once, and filed when they turn up at either place.
//
// A file whose rows were committed but that could be moved neither to its output folder nor into
// the rescue folder stays in its input folder: its note stays too, as the promise that it is not
// filed again, until a Start (or a later look) moves it to where its rows name it; only the file
// the note was written for (its bytes) is moved so.
#include <QString>
#include <QStringList>

#include <vector>

class TDataForm;

namespace filing_note {

// One file of the filing (the master's first, then its slaves'), real paths.
struct Move {
    QString source;  // where it came from
    QString place;   // where it is, or is being moved to
    // Where it goes should it stay at its source under stored rows: its output folder under the
    // name the rows give it ("" not known).
    QString target;
    // The source's size and time of change (ms since the epoch) when the filing began (bytes -1:
    // not known).
    qint64 bytes = -1;
    qint64 modified = 0;
    // The digest of the source's bytes when the filing began (Digest): the file at `place` is
    // this one only when its size and digest are these, whatever its time of change. A note
    // written before notes held it has none ("").
    QString digest;
};

// For notes without a digest: disks that keep a file's time of change only to whole seconds or
// two (FAT, exFAT, HFS+: a lab's external drive) give a copy moved onto them a rounded time, so
// times of change closer than this are taken as one file's.
constexpr qint64 kTimePrecisionMs = 2000;

// The digest of the bytes of the file at `path` (hex), "" when it cannot be read whole.
QString Digest(const QString& path);

struct Note {
    QString database;        // the database of the rows
    QString file_table;      // the file row, when there is one (file_index >= 0)
    int file_index = -1;
    QString syllable_table;  // the first syllable row, when there is one (first_recnum >= 0)
    qint64 first_recnum = -1;
    QString file_name;       // the name the rows give the file
    std::vector<Move> moves;
    // What was said of its files that lie neither at their places nor back at their sources,
    // rows not stored ("" nothing): while that stays so, it is not said again.
    QString told;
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
        Filed,       // the rows are stored: the files are where they name them
        Returned,    // no rows: the files went back to where they came from
        Unsettled,   // it cannot be told or done yet: the note stays
    };
    Kind kind = Kind::Unsettled;
    QString text;
    // Every file of the note where it came from (real paths) ...
    QStringList sources;
    // ... and those of them that lie there while the note stays: none is to be taken as a new
    // recording.
    QStringList held;
    // `text` was said before (the note keeps it) and nothing has changed since: it is not said
    // again.
    bool told = false;
};

// Settles a note left by a filing that did not end, or by one whose file stayed in its input
// folder under stored rows: asks the gateway whether its rows are stored, then keeps the files
// where they are (moving one that stayed at its source to where its rows name it) or moves them
// back. The note goes once settled.
Settled Settle(TDataForm& gateway, const QString& path);
// What moving the files of a note back did.
struct Back {
    bool moved = false;   // a file went back
    QStringList failed;   // why a file could not go back
    QStringList gone;     // the files that lie neither at their places nor at their sources
};
// Moves the files of a note whose rows are not stored back where they came from, each only when
// the file at its place is the one the note was written for. The note goes once all are back.
Back Return(const QString& path, const Note& note);
// Whether the file at `place` is the one a move of the note was written for: its size and the
// digest of its bytes; for a note without a digest, its size and its time of change to
// kTimePrecisionMs.
bool IsNotedFile(const QString& place, const Move& move);

}  // namespace filing_note
