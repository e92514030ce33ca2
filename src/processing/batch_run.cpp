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
