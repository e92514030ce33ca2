#include "processing/batch_run.h"

BatchWalkStep NextBatchWalkStep(int file_count, int selected, bool first_file,
                                bool all_subfolders, int subfolder_selected, int subfolder_count)
{
    if (file_count > 0 && (first_file || selected < file_count - 1))
        return BatchWalkStep::AnalyseFile;
    if (all_subfolders && subfolder_count > 0 && subfolder_selected < subfolder_count - 1)
        return BatchWalkStep::NextSubfolder;
    return BatchWalkStep::End;
}

void BatchRunTally::Start(qint64 now)
{
    *this = BatchRunTally();
    start_ticks = now;
}

int BatchRunTally::ElapsedSeconds(qint64 start, qint64 end)
{
    const qint64 ms = end - start;
    return ms <= 0 ? 0 : static_cast<int>(ms / 1000);
}

QString BatchRunTally::DoneMessage(int seconds)
{
    return QString::asprintf("done within %d seconds", seconds);
}

void BatchRunTally::Misfile(const QString& file, const QString& place, const QString& reason)
{
    misfiled.push_back({file, place, reason});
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
