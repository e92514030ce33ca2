#pragma once
// The files of the slave channels that were recorded with a master file. The recorder names the
// files of one recording alike but for their channel prefix; a slave file belongs to a master
// file when their keys (live::FileKey, the recording part of the name) are equal, letter for
// letter. A slave's file is taken only when it is whole (FileReadiness). A master file whose
// slaves have not all shown such a file within kUnmatchedMs of the window's monitoring clock is
// given up: it and the whole slave files of its key go to the rescue folder's "unmatched"
// folder, and slave files of that key that are still being written, or arrive later, follow
// there once whole (Follow), so that no part of a given-up set stays in an input folder.
#include "processing/file_readiness.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace live {

// What the slave folders hold for one master file.
struct SlaveMatch {
    // The file of each slave asked for, in the order asked (full paths; "" none yet).
    QStringList files;
    // Whether each of them is whole (same order).
    std::vector<bool> whole;
    // Every slave has a whole file with the master's key.
    bool complete = false;
    // What is waited for, for the status.
    QStringList waiting;
};

class SlaveMatcher {
public:
    static constexpr qint64 kUnmatchedMs = 60000;
    // The folder of the rescue folder that takes master files without their slave files.
    static const QString kUnmatchedFolder;

    // The files of `slaves` (their numbers, 1 .. 10) in their input folders (real paths, in
    // the same order) that match the master file, looked at at now_ms. Each folder is listed
    // afresh; its other files are noted, so that each is whole at its first look when its turn
    // comes.
    SlaveMatch Match(const QString& master, const std::vector<int>& slaves,
                     const QStringList& folders, qint64 now_ms);
    // The files each slave's folder held at the last match (slave number -> full paths).
    const std::map<int, QStringList>& Listed() const { return listed_; }
    // Since when the master file of the last match has been waited for (-1: not waited for).
    qint64 WaitingSince() const { return since_; }
    // Whether the master file has waited kUnmatchedMs.
    bool Overdue(qint64 now_ms) const { return since_ >= 0 && now_ms - since_ >= kUnmatchedMs; }
    // Gives the master file up (match: its last Match): it and the whole slave files found
    // with its key move, never over another file, into the unmatched folder, and its key is
    // given up, so that its other slave files follow (Follow). A master that cannot be moved
    // stays, and so do its slave files: it is waited for afresh. Answers what became of them,
    // for the status.
    QString GiveUp(const QString& master, const SlaveMatch& match);
    // Moves the whole files of given-up keys in the folders of `slaves` into the unmatched
    // folder (a file that stays unreadable is moved when FileReadiness gives it up). The keys of
    // `masters` (the files the master's folder holds now) are no longer given up: a master put
    // back into its folder gets its slave files matched again. Answers what became of the files
    // it moved or could not move.
    QStringList Follow(const std::vector<int>& slaves, const QStringList& folders, qint64 now_ms,
                       const QStringList& masters);
    // The keys given up, for the window's life.
    const std::set<QString>& GivenUp() const { return given_up_; }
    // A set was taken or given up: the next master file is waited for afresh.
    void Done();
    // Forgets what was seen of the folders and the wait (Start); the keys given up are kept,
    // so that their slave files still follow after a Stop.
    void Clear();

private:
    std::map<int, FileReadiness> readiness_;
    std::map<int, QStringList> listed_;
    std::set<QString> given_up_;
    QString master_;
    qint64 since_ = -1;
};

}  // namespace live
