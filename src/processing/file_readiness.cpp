// Whole sound files: the header check and the look from one tick to the next.
#include "processing/file_readiness.h"

#include "engine/wav_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

bool WaveFileComplete(const QString& path, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    QFile file;
    QString error;
    if (!wavformat::OpenRegularFile(file, path, error))
        return fail(error);
    WavLayout layout;
    if (!wavformat::ReadLayout(file, layout, error))
        return fail(error);
    const qint64 size = file.size();
    // The data chunk's size as its header declares it (the layout holds what is present).
    char declared[4];
    // The four bytes just before data_start hold the data chunk's declared size. The check that
    // data_start is at least 8 keeps that seek from going below the start of the file.
    if (layout.data_start < 8 || !file.seek(layout.data_start - 4) || file.read(declared, 4) != 4)
        return fail(QStringLiteral("The wave file's data chunk could not be read."));
    const qint64 data_bytes = qFromLittleEndian<uint32_t>(declared);
    // The RIFF size counts the bytes after the 8-byte "RIFF" and size fields: a riff_size of 1036
    // means the file should be 1044 bytes long.
    const qint64 riff_end = static_cast<qint64>(layout.header.riff_size) + 8;
    if (data_bytes == 0 || layout.data_end <= layout.data_start)
        return fail(QStringLiteral("The wave file holds no samples yet."));
    // Either size reaching past the file means the writer is not done. The text names the larger
    // of the two lengths as the one still expected.
    if (layout.data_start + data_bytes > size || riff_end > size)
        return fail(
            wavformat::NotCompleteText(size, std::max(layout.data_start + data_bytes, riff_end)));
    if (riff_end < layout.data_start + data_bytes)
        return fail(QStringLiteral("The wave file's RIFF size (%1 bytes) is smaller than its "
                                   "data chunk declares.")
                        .arg(riff_end));
    if (why)
        why->clear();
    return true;
}

QStringList ListSoundFilesAnyCase(const QString& folder)
{
    QDir d(folder);
    QStringList names;
    for (const QString& name : d.entryList(QDir::Files, QDir::NoSort))
        if (name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            names << name;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names equal apart from letter case fall back to a case-sensitive order, so "A.wav" and
        // "a.wav" always come out in the same order.
        return c != 0 ? c < 0 : a < b;
    });
    QStringList files;
    files.reserve(names.size());
    for (const QString& name : names)
        files << d.filePath(name);
    return files;
}

FileReadiness::Verdict FileReadiness::Look(const QString& path, qint64 now_ms)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        seen_.erase(path);
        return {State::Gone, QString()};
    }
    const qint64 size = info.size();
    const qint64 changed = info.lastModified().toMSecsSinceEpoch();
    // A new entry has size -1, so a file's first Look always counts as Changing unless Note
    // recorded it before.
    Seen& s = seen_[path];
    if (s.size != size || s.changed_ms != changed) {
        s.size = size;
        s.changed_ms = changed;
        // Any change restarts the unreadable clock, which is why a file that keeps growing is
        // never Overdue.
        s.unreadable_since = -1;
        return {State::Changing, QString()};
    }
    QString why;
    if (WaveFileComplete(path, &why)) {
        s.unreadable_since = -1;
        return {State::Ready, QString()};
    }
    if (s.unreadable_since < 0)
        s.unreadable_since = now_ms;
    // The clock starts at the first unchanged, unreadable look: first failing at 1000 ms, it is
    // Overdue from 31000 ms on.
    if (now_ms - s.unreadable_since >= kOverdueMs)
        return {State::Overdue, why};
    return {State::Waiting, why};
}

void FileReadiness::Note(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        seen_.erase(path);
        return;
    }
    Seen& s = seen_[path];
    const qint64 size = info.size();
    const qint64 changed = info.lastModified().toMSecsSinceEpoch();
    // An unchanged file keeps its unreadable_since, so noting it again does not restart its
    // overdue clock.
    if (s.size != size || s.changed_ms != changed) {
        s.size = size;
        s.changed_ms = changed;
        s.unreadable_since = -1;
    }
}

void FileReadiness::Retain(const QStringList& paths)
{
    for (auto it = seen_.begin(); it != seen_.end();)
        it = paths.contains(it->first) ? std::next(it) : seen_.erase(it);
}

void FileReadiness::Forget(const QString& path)
{
    seen_.erase(path);
}
