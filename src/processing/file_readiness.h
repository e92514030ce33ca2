#pragma once
// Sound files that another program may still be writing. A recorder writes its files into the
// folders a live window watches; a file is taken only once it is whole: its size and its time
// of change stayed as they were since the last look, and it reads as a wave file whose header
// agrees with its length. A file that stays unreadable, unchanged, for kOverdueMs is given up
// (the caller moves it to the rescue folder); a file that keeps growing is never given up.
#include <QString>
#include <QStringList>

#include <map>

// Whether the wave file at path is whole: a 16-bit PCM file the reader accepts, whose RIFF
// size and data chunk size both fit in the file as it stands (a writer that puts the final
// sizes in the header first and the samples after leaves a file shorter than its header says
// until it is done). why, when given, says what is wrong.
bool WaveFileComplete(const QString& path, QString* why = nullptr);

// The sound files of a folder ("*.wav" in any letter case; regular files, no hidden ones), as
// full paths, in name order regardless of letter case.
QStringList ListSoundFilesAnyCase(const QString& folder);

class FileReadiness {
public:
    // How long a file may stay unchanged and unreadable before it is given up.
    static constexpr qint64 kOverdueMs = 30000;

    enum class State {
        Ready,     // whole and unchanged since the last look: it can be taken
        Changing,  // first seen, or its size or time of change moved since the last look
        Waiting,   // unchanged but not readable yet (why)
        Overdue,   // unchanged and unreadable for kOverdueMs (why): give it up
        Gone,      // no longer there
    };
    struct Verdict {
        State state = State::Changing;
        QString why;
    };

    // Looks at the file at now_ms (a clock of the caller's, in ms).
    Verdict Look(const QString& path, qint64 now_ms);
    // Notes the size and time of change of a file further down a folder's order, so that its
    // first Look can already find it unchanged (without reading it).
    void Note(const QString& path);
    // Forgets every file but these (the files a folder holds now).
    void Retain(const QStringList& paths);
    // The file was taken or given up: a file of the same name later is new.
    void Forget(const QString& path);
    void Clear() { seen_.clear(); }
    // Files looked at and not forgotten.
    int Watched() const { return static_cast<int>(seen_.size()); }

private:
    struct Seen {
        qint64 size = -1;
        qint64 changed_ms = 0;       // its time of change (ms since the epoch)
        qint64 unreadable_since = -1;  // since when it is unchanged and unreadable
    };
    std::map<QString, Seen> seen_;
};
