#pragma once
// What the exploration window and its open-sound dialog read and write in the program's main
// database: the animal a sound file belongs to and the lab notebook's comments on a file. The
// main database is reached by qualified names, on the gateway's connection, whichever database
// the connection has at the time; the connection is never switched.
#include <QDate>
#include <QString>

class TDataForm;

namespace explore {

// The animals-table row that a table or sound file name belongs to: the name itself without
// a "syll_"/"raw_" prefix, or else the first animal whose name ends in the digits of the name's
// first part.
struct AnimalRow {
    bool found = false;
    QString bird_name;
    QDate hatched;
    QString details;
};
AnimalRow FindAnimal(TDataForm& gateway, const QString& name);

// The notebook comments on a sound file (its name without folder, matched byte for byte:
// "Song_1.wav" and "song_1.wav" are two files); "" when it has none.
QString NotebookDetails(TDataForm& gateway, const QString& file_name);
// Keeps `details` as the notebook entry of the file, under `animal`: the file's first entry
// changes, or a new one is added. Throws DbError, storing nothing, for a text that its column
// cannot hold whole.
void SaveNotebookEntry(TDataForm& gateway, const QString& animal, const QString& file_name,
                       const QString& details);

// The stored comment a comment box stands for: the file whose notebook comment the box was
// given, read when the file was chosen or stored by the box's last save, and that comment as it
// was stored then. Empty: the box stands for no stored comment (none could be read).
struct ShownComment {
    QString file;
    QString text;
};

// What saving a comment box did.
struct CommentSave {
    bool saved = false;  // the box's text is the file's stored comment now
    // Not saved: the box's text to show instead, the stored comment followed by what was typed,
    // so that nothing is lost and nothing is written over unseen.
    QString shown;
    // The file's stored comment as the save found it.
    QString stored;
};
// Saves the text of a comment box as the notebook entry of the file. The stored comment is read
// first, and the box writes over none it did not show: one that is neither empty, nor the typed
// text, nor the comment `shown` says the box was given for this file (it could not be read when
// the file was chosen, the box stood for another file, or the comment was changed since by
// another window or program) is kept (saved false). Throws DbError, storing nothing.
CommentSave SaveComment(TDataForm& gateway, const QString& animal, const QString& file_name,
                        const QString& typed, const ShownComment& shown);
// The box's text for a stored comment it did not show, after a save that kept it.
QString CommentKeptText(const QString& file_name);
// What an emptied comment box says when the file's stored comment could not be read.
QString CommentUnreadText(const QString& file_name, const QString& reason);

}  // namespace explore
