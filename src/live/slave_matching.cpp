// Matching the files of slave channels to their master file.
#include "live/slave_matching.h"

#include "live/live_channel.h"
#include "live/live_rules.h"

#include <QFileInfo>

namespace live {

// The folder name handed to LiveChannel::Rescue for every master or slave file that is given up.
const QString SlaveMatcher::kUnmatchedFolder = QStringLiteral("unmatched");

namespace {

// The key comes from the bare file name alone, so the same recording in different channel folders
// gives the same key whatever the folder.
QString KeyOf(const QString& path)
{
    return FileKey(QFileInfo(path).fileName());
}

// Moves the file into the unmatched folder; answers whether it went, and notes what became of
// it.
bool MoveUnmatched(const QString& path, QStringList& notes)
{
    QString why;
    // Rescue answers an empty path when the file did not move, with the reason in `why`; the note
    // is written either way.
    const QString now_at = LiveChannel::Rescue(path, SlaveMatcher::kUnmatchedFolder, &why);
    if (now_at.isEmpty()) {
        notes << QStringLiteral("%1 could not be moved: %2").arg(QFileInfo(path).fileName(), why);
        return false;
    }
    notes << QStringLiteral("%1 was moved to %2").arg(QFileInfo(path).fileName(), now_at);
    return true;
}

}  // namespace

SlaveMatch SlaveMatcher::Match(const QString& master, const std::vector<int>& slaves,
                               const QStringList& folders, qint64 now_ms)
{
    // The wait clock restarts only when a different master is asked for, so asking again for the
    // same master keeps `since_` and Overdue counts from its first Match.
    if (master != master_) {
        master_ = master;
        since_ = now_ms;
    }
    SlaveMatch m;
    m.complete = true;
    const QString key = KeyOf(master);
    // Folder i belongs to slaves[i]; QStringList::value gives an empty string for a folder that is
    // missing from the list.
    for (size_t i = 0; i < slaves.size(); ++i) {
        const int s = slaves[i];
        FileReadiness& ready = readiness_[s];
        const QStringList listed = ListSoundFilesAnyCase(folders.value(static_cast<int>(i)));
        listed_[s] = listed;
        ready.Retain(listed);
        QString found;
        // Only the first file with the master's key is taken; every other file, a second one with
        // the same key included, goes to Note.
        for (const QString& f : listed) {
            if (found.isEmpty() && KeyOf(f) == key)
                found = f;
            else
                ready.Note(f);
        }
        // A slave with no file still gets "" in files and false in whole, so both lists stay
        // index-aligned with `slaves`.
        if (found.isEmpty()) {
            m.files << QString();
            m.whole.push_back(false);
            m.complete = false;
            m.waiting << QStringLiteral("slave %1 has no file %2 yet").arg(s).arg(key);
            continue;
        }
        const FileReadiness::Verdict v = ready.Look(found, now_ms);
        m.files << found;
        // Only Ready counts as whole here; an Overdue file keeps the set incomplete, unlike in
        // Follow, which moves it.
        m.whole.push_back(v.state == FileReadiness::State::Ready);
        if (v.state != FileReadiness::State::Ready) {
            m.complete = false;
            m.waiting << (v.why.isEmpty()
                              ? QStringLiteral("waiting for %1").arg(QFileInfo(found).fileName())
                              : QStringLiteral("waiting for %1: %2")
                                    .arg(QFileInfo(found).fileName(), v.why));
        }
    }
    return m;
}

QString SlaveMatcher::GiveUp(const QString& master, const SlaveMatch& match)
{
    QStringList notes;
    const QString head = QStringLiteral("%1 found no file of every active slave within %2 s: ")
                             .arg(QFileInfo(master).fileName())
                             .arg(kUnmatchedMs / 1000);
    // The wait ends before the move is tried, so a master that cannot move starts a fresh
    // kUnmatchedMs wait at its next Match.
    Done();
    if (!MoveUnmatched(master, notes)) {
        // The set stays together in its input folders, and is waited for afresh.
        return head + notes.join(QStringLiteral("; "))
               + QStringLiteral("; its slave files stay with it");
    }
    // The key is given up only once the master has moved, so a master that stays keeps its slave
    // files matchable.
    given_up_.insert(KeyOf(master));
    for (int i = 0; i < match.files.size(); ++i) {
        const QString& f = match.files[i];
        // Entries are "" for slaves that had no file, and a listed file may have gone since the
        // Match.
        if (f.isEmpty() || !QFileInfo::exists(f))
            continue;
        // An index past the end of `whole` counts as not whole, so such a file is left for Follow.
        if (i < static_cast<int>(match.whole.size()) && match.whole[static_cast<size_t>(i)]) {
            if (MoveUnmatched(f, notes))
                for (auto& [s, ready] : readiness_)
                    ready.Forget(f);
        } else {
            // This file stays in its input folder; Follow moves it once its key is given up and it
            // is Ready or Overdue.
            notes << QStringLiteral("%1 follows once it is whole").arg(QFileInfo(f).fileName());
        }
    }
    return head + notes.join(QStringLiteral("; "));
}

QStringList SlaveMatcher::Follow(const std::vector<int>& slaves, const QStringList& folders,
                                 qint64 now_ms, const QStringList& masters)
{
    QStringList notes;
    // Keys of the masters present now are released first, so a master put back into its folder has
    // its slave files matched by Match rather than moved.
    for (const QString& master : masters)
        given_up_.erase(KeyOf(master));
    if (given_up_.empty())
        return notes;
    for (size_t i = 0; i < slaves.size(); ++i) {
        FileReadiness& ready = readiness_[slaves[i]];
        const QStringList listed = ListSoundFilesAnyCase(folders.value(static_cast<int>(i)));
        for (const QString& f : listed) {
            if (!given_up_.count(KeyOf(f)))
                continue;
            const FileReadiness::State state = ready.Look(f, now_ms).state;
            // Files still being written are skipped here and looked at again on the next call.
            if (state != FileReadiness::State::Ready && state != FileReadiness::State::Overdue)
                continue;
            QStringList moved;
            if (MoveUnmatched(f, moved))
                ready.Forget(f);
            // `moved` holds the single note of this file, moved or not, so it is joined with no
            // separator; a note is added even when the move failed.
            notes << QStringLiteral("slave %1, its master given up: ").arg(slaves[i])
                         + moved.join(QString());
        }
    }
    return notes;
}

void SlaveMatcher::Done()
{
    // Clearing master_ makes the next Match restart the wait even for the same master, and since_
    // = -1 keeps Overdue false until then.
    master_.clear();
    since_ = -1;
}

void SlaveMatcher::Clear()
{
    readiness_.clear();
    listed_.clear();
    Done();
}

}  // namespace live
