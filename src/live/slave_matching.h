#pragma once
// The files of the slave channels that were recorded with a master file. The recorder names the
// files of one recording alike but for their prefix; a slave file belongs to a master file when
// their keys (live::FileKey) are equal, letter for letter. A slave's file is taken only when it
// is whole (FileReadiness). A master file whose slaves have not all shown such a file within
// kUnmatchedMs of the window's monitoring clock is given up: it and the slave files found for it
// go to the rescue folder's "unmatched" folder.
#include "processing/file_readiness.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace live {

// What the slave folders hold for one master file.
struct SlaveMatch {
    // The file of each slave asked for, in the order asked (full paths; "" none yet).
    QStringList files;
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
    // Gives the master file up: it and every slave file found with its key move, never over
    // another file, into the unmatched folder. Answers what became of them, for the status.
    QString GiveUp(const QString& master, const QStringList& slave_files);
    // A set was taken or given up: the next master file is waited for afresh.
    void Done();
    void Clear();

private:
    std::map<int, FileReadiness> readiness_;
    std::map<int, QStringList> listed_;
    QString master_;
    qint64 since_ = -1;
};

}  // namespace live
