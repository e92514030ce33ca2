// Notes of filings in progress, and how a note left by a program that died is settled.
#include "processing/filing_note.h"

#include "platform/db.h"
#include "platform/filemove.h"
#include "platform/paths.h"
#include "processing/sound_output.h"
#include "store/dataform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace filing_note {

QString NotePath(const QString& prefix, const QString& source)
{
    return prefix
           + QString::fromLatin1(
                 QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
           + QStringLiteral(".note");
}

QStringList Pending(const QString& prefix)
{
    const QFileInfo p(prefix);
    QDir dir(p.absolutePath());
    if (!dir.exists())
        return {};
    QStringList notes;
    const auto found = dir.entryInfoList({p.fileName() + QStringLiteral("*.note")},
                                         QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    for (const QFileInfo& f : found)
        notes << f.absoluteFilePath();
    return notes;
}

void Write(const QString& path, const Note& note)
{
    QJsonArray moves;
    for (const Move& m : note.moves)
        moves.append(QJsonObject{{QStringLiteral("source"), m.source},
                                 {QStringLiteral("place"), m.place},
                                 {QStringLiteral("target"), m.target},
                                 {QStringLiteral("bytes"), static_cast<double>(m.bytes)},
                                 {QStringLiteral("modified"), static_cast<double>(m.modified)},
                                 {QStringLiteral("digest"), m.digest}});
    const QJsonObject o{
        {QStringLiteral("database"), note.database},
        {QStringLiteral("file_table"), note.file_table},
        {QStringLiteral("file_index"), note.file_index},
        {QStringLiteral("syllable_table"), note.syllable_table},
        {QStringLiteral("first_recnum"), static_cast<double>(note.first_recnum)},
        {QStringLiteral("file_name"), note.file_name},
        {QStringLiteral("moves"), moves},
        {QStringLiteral("told"), note.told},
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A note that could not be written whole never takes the place of the earlier one: a short
    // or empty note would promise nothing at the next Start (a full data root).
    const QByteArray text = QJsonDocument(o).toJson();
    QSaveFile f(path);
    QString why;
    errno = 0;
    if (!f.open(QIODevice::WriteOnly))
        why = f.errorString();
    else if (f.write(text) != text.size())
        why = platform::fileFailure(f, errno);
    else
        why = platform::commitSaveFile(f);
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("the note of the file being filed cannot be "
                                                "written to %1: %2")
                                     .arg(path, why)
                                     .toStdString());
}

bool Read(const QString& path, Note* note, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (!doc.isObject()) {
        *why = error.errorString();
        return false;
    }
    const QJsonObject o = doc.object();
    note->database = o.value(QStringLiteral("database")).toString();
    note->file_table = o.value(QStringLiteral("file_table")).toString();
    note->file_index = o.value(QStringLiteral("file_index")).toInt(-1);
    note->syllable_table = o.value(QStringLiteral("syllable_table")).toString();
    note->first_recnum = static_cast<qint64>(o.value(QStringLiteral("first_recnum")).toDouble(-1));
    note->file_name = o.value(QStringLiteral("file_name")).toString();
    note->told = o.value(QStringLiteral("told")).toString();
    note->moves.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("moves")).toArray()) {
        const QJsonObject m = v.toObject();
        note->moves.push_back(
            {m.value(QStringLiteral("source")).toString(),
             m.value(QStringLiteral("place")).toString(),
             m.value(QStringLiteral("target")).toString(),
             static_cast<qint64>(m.value(QStringLiteral("bytes")).toDouble(-1)),
             static_cast<qint64>(m.value(QStringLiteral("modified")).toDouble(0)),
             m.value(QStringLiteral("digest")).toString()});
    }
    if (note->moves.empty() || (note->file_index < 0 && note->first_recnum < 0)) {
        *why = QStringLiteral("it names no file or no row");
        return false;
    }
    return true;
}

QString Digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&f) || !f.atEnd())
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool IsNotedFile(const QString& place, const Move& move)
{
    const QFileInfo f(place);
    if (!f.isFile())
        return false;
    if (move.bytes < 0)
        return true;
    if (f.size() != move.bytes)
        return false;
    // The bytes tell the file, wherever and whenever it was copied: another recording given its
    // name, its size and a time close to its own is not it, and the file itself copied back by
    // hand (a new time) is.
    if (!move.digest.isEmpty())
        return Digest(place) == move.digest;
    // A note written before notes held a digest: the time to the precision of the disks that
    // keep the least of it (a copy moved onto one of them has its time rounded).
    return std::llabs(f.lastModified().toMSecsSinceEpoch() - move.modified) < kTimePrecisionMs;
}

namespace {

// The files of a note whose rows are not stored that lie neither at their noted places nor back
// at their sources (deleted, or on a disk that is not connected now), each said. Another file
// given the name of one is not it.
QStringList Gone(const Note& note)
{
    QStringList gone;
    for (const Move& m : note.moves)
        if (!IsNotedFile(m.source, m) && !IsNotedFile(m.place, m))
            gone << QStringLiteral("%1 is neither at %2 nor back at %3 (look in the rescue "
                                   "folder)")
                        .arg(QFileInfo(m.source).fileName(), m.place, m.source);
    return gone;
}

// Whether a file of the note lies at its noted place away from its source.
bool AnyAway(const Note& note)
{
    for (const Move& m : note.moves)
        if (m.place != m.source && IsNotedFile(m.place, m))
            return true;
    return false;
}

}  // namespace

Back Return(const QString& path, const Note& note)
{
    Back back;
    for (const Move& m : note.moves) {
        // A file at the noted place that is not the one the note was written for (another
        // recording of that name) is not this filing's: it stays where it is.
        if (m.place == m.source || !IsNotedFile(m.place, m))
            continue;
        // When the source is there again with the same bytes, the copy goes.
        const QString why = platform::moveFileSafely(m.place, m.source);
        if (!why.isEmpty())
            back.failed << QStringLiteral("%1 could not go back to %2: %3")
                               .arg(m.place, m.source, why);
        else
            back.moved = true;
    }
    back.gone = Gone(note);
    if (back.failed.isEmpty() && back.gone.isEmpty())
        QFile::remove(path);
    return back;
}

namespace {

// The files of the note that lie where they came from (a file that took the name of one since is
// not of the note).
QStringList AtTheirSources(const Note& note)
{
    QStringList at;
    for (const Move& m : note.moves)
        if (IsNotedFile(m.source, m))
            at << m.source;
    return at;
}

// A note whose rows are not stored, files of which lie neither at their places nor back at their
// sources (`gone`): what is said of it, and what to do; the others of it, at their sources, are
// held while the note stays.
Settled GoneFiles(const QString& name, const Note& note, const QStringList& gone, Settled s)
{
    s.held = AtTheirSources(note);
    const bool one = gone.size() == 1;
    QString text =
        QStringLiteral("%1 had no rows when the program stopped, and %2. ")
            .arg(name, gone.join(QStringLiteral("; ")))
        + (one ? QStringLiteral("Once it is at either place again (put back, or its disk "
                                "connected again), it is filed at the next Start, or within 30 s "
                                "while the window monitors; ")
               : QStringLiteral("Once they are at either place again (put back, or their disk "
                                "connected again), they are filed at the next Start, or within "
                                "30 s while the window monitors; "));
    if (s.held.isEmpty()) {
        text += one ? QStringLiteral("if it was deleted, there is nothing to do.")
                    : QStringLiteral("if they were deleted, there is nothing to do.");
    } else {
        QStringList names;
        for (const QString& h : s.held)
            names << QFileInfo(h).fileName();
        text += QStringLiteral("until then the rest of the set (%1) stays in its input folders, "
                               "not taken.")
                    .arg(names.join(QStringLiteral(", ")));
    }
    s.text = text + QStringLiteral(" This is not said again.");
    return s;
}

// Moves a file that stayed at its source under stored rows to its target, else into the rescue
// folder under the same name (the name its rows give it), never over another file. Answers its
// new place, "" when it stays (why).
QString PlaceKeptFile(const Move& m, QString* why)
{
    const QString name = QFileInfo(m.target.isEmpty() ? m.source : m.target).fileName();
    QStringList problems;
    if (!m.target.isEmpty()) {
        const QString folder = QFileInfo(m.target).absolutePath();
        const QString failed = platform::ensureFolder(folder)
                                   ? platform::moveFileSafely(m.source, m.target)
                                   : QStringLiteral("the folder %1 cannot be made").arg(folder);
        if (failed.isEmpty())
            return m.target;
        problems << QStringLiteral("to %1: %2").arg(m.target, failed);
    }
    const QString rescue = QDir::cleanPath(platform::mapPath(sound_output::kRescueFolder));
    const QString there = rescue + QLatin1Char('/') + name;
    const QString failed = platform::ensureFolder(rescue)
                               ? platform::moveFileSafely(m.source, there)
                               : QStringLiteral("the folder cannot be made");
    if (failed.isEmpty())
        return there;
    problems << QStringLiteral("into the rescue folder %1: %2").arg(rescue, failed);
    *why = problems.join(QStringLiteral("; nor "));
    return QString();
}

// A note whose rows are stored: a file that stayed in its input folder goes to where its rows
// name it; the note goes once no file of it is left there.
Settled SettleStored(const QString& path, Note note, Settled s)
{
    const Move& master = note.moves.front();
    const QString name = QFileInfo(master.source).fileName();
    QStringList done, left;
    bool changed = false;
    for (Move& m : note.moves) {
        if (m.place != m.source)
            continue;
        const QString file = QFileInfo(m.source).fileName();
        const QString folder = QFileInfo(m.source).absolutePath();
        if (!QFileInfo::exists(m.source)) {
            // Moved away by someone else: its rows name it by its name wherever it went.
            done << QStringLiteral("%1, whose rows are stored, is no longer in %2")
                        .arg(file, folder);
            m.place.clear();
            changed = true;
            continue;
        }
        if (!IsNotedFile(m.source, m)) {
            // Another file of that name lies there now (its bytes are not the kept
            // recording's): it is not the one the rows name, so it is not moved under them but
            // taken as a recording of its own.
            done << QStringLiteral("%1, whose rows are stored, is no longer in %2; the file of "
                                   "that name there now is another one and is taken as a new "
                                   "recording")
                        .arg(file, folder);
            m.place.clear();
            changed = true;
            continue;
        }
        QString why;
        const QString now_at = PlaceKeptFile(m, &why);
        if (now_at.isEmpty()) {
            left << QStringLiteral("%1 stays in %2: its rows are stored, so it is not filed "
                                   "again, but it could not be moved %3. Free space for it (or "
                                   "mend the folders): it is moved at the next Start, or within "
                                   "30 s while the window monitors")
                        .arg(file, folder, why);
            continue;
        }
        done << QStringLiteral("%1, whose rows are stored, had stayed in %2 when it could not be "
                               "moved; it was moved to %3")
                    .arg(file, folder, now_at);
        m.place = now_at;
        changed = true;
    }
    if (left.isEmpty()) {
        QFile::remove(path);
        s.kind = Settled::Kind::Filed;
        s.text = done.isEmpty()
                     ? QStringLiteral("%1 was filed before the program stopped: its rows are "
                                      "stored and name it at %2")
                           .arg(name, master.place)
                     : done.join(QStringLiteral("; "));
        return s;
    }
    // The note keeps the files that are still to be moved, and where the others went.
    if (changed) {
        try {
            Write(path, note);
        } catch (const std::runtime_error&) {
            // The old note still holds every file that stays: the moved ones are found gone.
        }
    }
    s.text = (left + done).join(QStringLiteral("; "));
    s.held = AtTheirSources(note);
    return s;
}

}  // namespace

Settled Settle(TDataForm& gateway, const QString& path)
{
    Settled s;
    Note note;
    QString why;
    if (!Read(path, &note, &why)) {
        // A note cut short when it was written: its filing had moved nothing yet.
        QFile::remove(path);
        s.kind = Settled::Kind::Returned;
        s.text = QStringLiteral("the note %1 of a filing that did not end was unreadable (%2) "
                                "and was removed")
                     .arg(path, why);
        return s;
    }
    for (const Move& m : note.moves)
        s.sources << m.source;
    const Move& master = note.moves.front();
    const QString name = QFileInfo(master.source).fileName();
    bool stored = false;
    try {
        const QString database = gateway.MyConnection1.database();
        if (!note.database.isEmpty() && database.compare(note.database, Qt::CaseInsensitive) != 0) {
            s.text = QStringLiteral("%1 was being filed into the database %2 when the program "
                                    "stopped; it stays at %3 until a live window on that "
                                    "database starts")
                         .arg(name, note.database, master.place);
            s.held = AtTheirSources(note);
            return s;
        }
        // Files said to be gone, none of which has turned up since: the server, which answered
        // then that the rows are not stored, is not asked again, and nothing is said again.
        if (!note.told.isEmpty() && !AnyAway(note)) {
            const QStringList gone = Gone(note);
            if (gone.join(QStringLiteral("; ")) == note.told) {
                s.told = true;
                return GoneFiles(name, note, gone, s);
            }
        }
        stored = note.file_index >= 0
                     ? gateway.FileRowStored(note.file_table, note.file_index, note.file_name)
                     : gateway.SyllableRowStored(note.syllable_table, note.first_recnum,
                                                 note.file_name);
    } catch (const platform::db::DbError& e) {
        s.text = QStringLiteral("whether the rows of %1 were stored cannot be told yet (%2); it "
                                "stays at %3 and is settled when the server answers")
                     .arg(name, e.message(), master.place);
        s.held = AtTheirSources(note);
        return s;
    }
    if (stored)
        return SettleStored(path, note, s);
    const Back back = Return(path, note);
    if (!back.failed.isEmpty()) {
        s.text = QStringLiteral("%1 had no rows when the program stopped, and %2")
                     .arg(name, (back.failed + back.gone).join(QStringLiteral("; ")));
        s.held = AtTheirSources(note);
        return s;
    }
    if (!back.gone.isEmpty()) {
        // Said once, with what to do: the note keeps that it was said, so that neither the next
        // Start nor a look says it again while nothing of it turns up. Should the note not take
        // it, it is said again then.
        const QString gone = back.gone.join(QStringLiteral("; "));
        if (note.told != gone) {
            note.told = gone;
            try {
                Write(path, note);
            } catch (const std::runtime_error&) {
                // The note as it was stands: it is said again at the next settle.
            }
        }
        return GoneFiles(name, note, back.gone, s);
    }
    s.kind = Settled::Kind::Returned;
    s.text = back.moved
                 ? QStringLiteral("%1 had been moved to %2 but its rows were not stored when the "
                                  "program stopped: it was moved back to %3 to be filed again")
                       .arg(name, master.place, QFileInfo(master.source).absolutePath())
                 : QStringLiteral("%1 was being filed when the program stopped, before its rows "
                                  "were stored: it stays in %2 to be filed again")
                       .arg(name, QFileInfo(master.source).absolutePath());
    return s;
}

}  // namespace filing_note
