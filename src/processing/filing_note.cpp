// Notes of filings in progress, and how a note left by a program that died is settled.
#include "processing/filing_note.h"

#include "platform/db.h"
#include "platform/filemove.h"
#include "store/dataform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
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
                                 {QStringLiteral("place"), m.place}});
    const QJsonObject o{
        {QStringLiteral("database"), note.database},
        {QStringLiteral("file_table"), note.file_table},
        {QStringLiteral("file_index"), note.file_index},
        {QStringLiteral("syllable_table"), note.syllable_table},
        {QStringLiteral("first_recnum"), static_cast<double>(note.first_recnum)},
        {QStringLiteral("file_name"), note.file_name},
        {QStringLiteral("moves"), moves},
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
        throw std::runtime_error(QStringLiteral("the note of the file being filed cannot be "
                                                "written to %1: %2")
                                     .arg(path, f.errorString())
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
    note->moves.clear();
    for (const QJsonValue& v : o.value(QStringLiteral("moves")).toArray())
        note->moves.push_back({v.toObject().value(QStringLiteral("source")).toString(),
                               v.toObject().value(QStringLiteral("place")).toString()});
    if (note->moves.empty() || (note->file_index < 0 && note->first_recnum < 0)) {
        *why = QStringLiteral("it names no file or no row");
        return false;
    }
    return true;
}

QString Return(const QString& path, const Note& note)
{
    QStringList problems;
    for (const Move& m : note.moves) {
        if (m.place == m.source || !QFileInfo::exists(m.place))
            continue;
        // When the source is there again with the same bytes, the copy goes.
        const QString why = platform::moveFileSafely(m.place, m.source);
        if (!why.isEmpty())
            problems << QStringLiteral("%1 could not go back to %2: %3")
                            .arg(m.place, m.source, why);
    }
    for (const Move& m : note.moves)
        if (!QFileInfo::exists(m.source) && !QFileInfo::exists(m.place))
            problems << QStringLiteral("%1 is neither at %2 nor back at %3 (look in the rescue "
                                       "folder)")
                            .arg(QFileInfo(m.source).fileName(), m.place, m.source);
    if (problems.isEmpty())
        QFile::remove(path);
    return problems.join(QStringLiteral("; "));
}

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
            return s;
        }
        stored = note.file_index >= 0
                     ? gateway.FileRowStored(note.file_table, note.file_index, note.file_name)
                     : gateway.SyllableRowStored(note.syllable_table, note.first_recnum,
                                                 note.file_name);
    } catch (const platform::db::DbError& e) {
        s.text = QStringLiteral("whether the rows of %1 were stored cannot be told yet (%2); it "
                                "stays at %3 and is settled when the server answers")
                     .arg(name, e.message(), master.place);
        return s;
    }
    if (stored) {
        QFile::remove(path);
        s.kind = Settled::Kind::Filed;
        s.text = QStringLiteral("%1 was filed before the program stopped: its rows are stored "
                                "and name it at %2")
                     .arg(name, master.place);
        return s;
    }
    const QString problems = Return(path, note);
    if (!problems.isEmpty()) {
        s.text = QStringLiteral("%1 had no rows when the program stopped, and %2").arg(name, problems);
        return s;
    }
    s.kind = Settled::Kind::Returned;
    s.text = QStringLiteral("%1 had been moved to %2 but its rows were not stored when the "
                            "program stopped: it was moved back to %3 to be filed again")
                 .arg(name, master.place, QFileInfo(master.source).absolutePath());
    return s;
}

}  // namespace filing_note
