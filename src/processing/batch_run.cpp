/*
 * Picks a batch's next step, turns the subfolder list into the folders a batch over subfolders
 * walks, and checks that walk before a start. BatchRunTally keeps a run's counts, timings and log;
 * it notes misfiled files and turns them into the end-of-run warning.
 */
#include "processing/batch_run.h"

#include <QDir>
#include <QFileInfo>

BatchWalkStep NextBatchWalkStep(int file_count, int selected, bool first_file,
                                bool all_subfolders, int subfolder_selected, int subfolder_count)
{
    // Example: 3 files, with the one at 1 selected and already taken: 1 < 2, so a file remains. At
    // 2 the files are done and the subfolders are asked. A first file not yet taken is analysed
    // even when it is the last one.
    if (file_count > 0 && (first_file || selected < file_count - 1))
        return BatchWalkStep::AnalyseFile;
    // With 4 subfolders and the one at 3 selected, the selected one is the last, so the run ends.
    if (all_subfolders && subfolder_count > 0 && subfolder_selected < subfolder_count - 1)
        return BatchWalkStep::NextSubfolder;
    return BatchWalkStep::End;
}

BatchSubfolders BatchSubfolderWalk(const QString& root, const QStringList& entries,
                                   int selected_row)
{
    BatchSubfolders walk;
    const QDir folder(root);
    for (int i = 0; i < entries.size(); ++i) {
        QString name = entries[i];
        // Only an entry bracketed at both ends loses its brackets, so "[a]" gives "a". The names
        // "." and ".." are dropped after that, so a selected row on "[.]" or "[..]" leaves
        // selected at -1.
        if (name.startsWith('[') && name.endsWith(']'))
            name = name.mid(1, name.size() - 2);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Example: entries "[.]", "[..]", "[a]", "[b]" with row 3 selected give two folders, with
        // selected at 1.
        if (i == selected_row)
            walk.selected = static_cast<int>(walk.folders.size());
        walk.folders << folder.filePath(name);
    }
    return walk;
}

QString BatchSubfolderProblem(const QString& root, const BatchSubfolders& walk)
{
    if (walk.folders.isEmpty())
        return QStringLiteral("The batch does not start: the folder %1 holds no subfolders. "
                              "Choose the folder whose subfolders hold the sound files, or a "
                              "batch of a single folder.")
            .arg(root);
    // The checks run in this order. The last one reads the disk now, so a subfolder removed since
    // the list was filled is caught.
    if (walk.selected < 0 || walk.selected >= walk.folders.size())
        return QStringLiteral("The batch does not start: no subfolder of %1 is selected. Click "
                              "the subfolder the batch begins with.")
            .arg(root);
    const QString selected = walk.folders[walk.selected];
    if (!QFileInfo(selected).isDir())
        return QStringLiteral("The batch does not start: the subfolder %1 is not there any "
                              "more. Choose the folder again.")
            .arg(selected);
    return {};
}

void BatchRunTally::Start(qint64 now)
{
    *this = BatchRunTally();
    start_ticks = now;
}

int BatchRunTally::ElapsedSeconds(qint64 start, qint64 end)
{
    const qint64 ms = end - start;
    // An end before the start gives 0. Otherwise the division rounds down, so 2999 ms gives 2.
    return ms <= 0 ? 0 : static_cast<int>(ms / 1000);
}

QString BatchRunTally::DoneMessage(int seconds)
{
    return QString::asprintf("done within %d seconds", seconds);
}

void BatchRunTally::Misfile(const QString& file, const QString& place, const QString& reason)
{
    misfiled.push_back({file, place, reason});
    // A place equal to the file means it did not move, and the log line says so.
    log << (place == file ? QStringLiteral("%1 stays where it was: %2").arg(file, reason)
                          : QStringLiteral("%1 is now %2: %3").arg(file, place, reason));
}

QString BatchRunTally::MisfiledText() const
{
    if (misfiled.isEmpty())
        return {};
    QStringList lines;
    lines << QStringLiteral("%1 sound file(s) are not where this batch was to put them:")
                 .arg(misfiled.size());
    for (const Misfiled& m : misfiled) {
        lines << QString();
        lines << m.file;
        lines << (m.place == m.file ? QStringLiteral("    stays where it was")
                                    : QStringLiteral("    is now ") + m.place);
        lines << QStringLiteral("    because: ") + m.reason;
    }
    return lines.join('\n');
}
