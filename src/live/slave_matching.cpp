// Matching the files of slave channels to their master file.
#include "live/slave_matching.h"

#include "live/live_channel.h"
#include "live/live_rules.h"

#include <QFileInfo>

namespace live {

const QString SlaveMatcher::kUnmatchedFolder = QStringLiteral("unmatched");

SlaveMatch SlaveMatcher::Match(const QString& master, const std::vector<int>& slaves,
                               const QStringList& folders, qint64 now_ms)
{
    if (master != master_) {
        master_ = master;
        since_ = now_ms;
    }
    SlaveMatch m;
    m.complete = true;
    const QString key = FileKey(QFileInfo(master).fileName());
    for (size_t i = 0; i < slaves.size(); ++i) {
        const int s = slaves[i];
        FileReadiness& ready = readiness_[s];
        const QStringList listed = ListSoundFilesAnyCase(folders.value(static_cast<int>(i)));
        listed_[s] = listed;
        ready.Retain(listed);
        QString found;
        for (const QString& f : listed) {
            if (found.isEmpty() && FileKey(QFileInfo(f).fileName()) == key)
                found = f;
            else
                ready.Note(f);
        }
        if (found.isEmpty()) {
            m.files << QString();
            m.complete = false;
            m.waiting << QStringLiteral("slave %1 has no file %2 yet").arg(s).arg(key);
            continue;
        }
        const FileReadiness::Verdict v = ready.Look(found, now_ms);
        m.files << found;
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

QString SlaveMatcher::GiveUp(const QString& master, const QStringList& slave_files)
{
    QStringList notes;
    auto move = [&notes](const QString& path) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
        QString why;
        const QString now_at = LiveChannel::Rescue(path, kUnmatchedFolder, &why);
        notes << (now_at.isEmpty() ? QStringLiteral("%1 could not be moved: %2")
                                         .arg(QFileInfo(path).fileName(), why)
                                   : QStringLiteral("%1 was moved to %2")
                                         .arg(QFileInfo(path).fileName(), now_at));
    };
    move(master);
    for (const QString& f : slave_files)
        move(f);
    for (auto& [s, ready] : readiness_)
        for (const QString& f : slave_files)
            ready.Forget(f);
    Done();
    return QStringLiteral("%1 found no file of every active slave within %2 s: %3")
        .arg(QFileInfo(master).fileName())
        .arg(kUnmatchedMs / 1000)
        .arg(notes.join(QStringLiteral("; ")));
}

void SlaveMatcher::Done()
{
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
