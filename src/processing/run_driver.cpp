// The run driver: the walk over files and folders, and the steps of one file.
#include "processing/run_driver.h"

#include "store/dataform.h"
#include "processing/batch_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

double ElapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

RunDriver::RunDriver(RunEngine& engine, RunFiling& filing, RunOutcomeSink& sink)
    : engine_(engine), filing_(filing), sink_(sink)
{
}

QStringList RunDriver::ListFolder(const QString& folder, const QStringList& name_filters)
{
    QDir d(folder);
    d.setNameFilters(name_filters);
    QStringList files;
    for (const QString& name : d.entryList(QDir::Files, QDir::Name))
        files << d.filePath(name);
    return files;
}

int RunStartIndex(const RunFiles& files)
{
    // The run begins with the file chosen, or with the first one.
    return files.files.isEmpty()
               ? -1
               : std::clamp(files.first, 0, static_cast<int>(files.files.size()) - 1);
}

QString RunStartNote(const RunFiles& files)
{
    const int first = RunStartIndex(files);
    const int folders_above = files.all_folders ? std::max(files.folder, 0) : 0;
    if (first <= 0 && folders_above == 0)
        return {};
    QStringList parts;
    if (first > 0)
        parts << QStringLiteral("The run begins with the selected file, %1 (file %2 of %3): %4 "
                                "above it %5 not analysed.")
                     .arg(QFileInfo(files.files[first]).fileName())
                     .arg(first + 1)
                     .arg(files.files.size())
                     .arg(first == 1 ? QStringLiteral("the file")
                                     : QStringLiteral("the %1 files").arg(first))
                     .arg(first == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    if (folders_above > 0)
        parts << QStringLiteral("The run begins in the selected subfolder, %1: %2 above it %3 "
                                "not analysed.")
                     .arg(files.folder < files.folders.size()
                              ? QFileInfo(files.folders[files.folder]).fileName()
                              : QString())
                     .arg(folders_above == 1 ? QStringLiteral("the subfolder")
                                             : QStringLiteral("the %1 subfolders")
                                                   .arg(folders_above))
                     .arg(folders_above == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return parts.join(' ');
}

void RunDriver::Start(const RunFiles& files)
{
    files_ = files;
    selected_ = RunStartIndex(files_);
    first_file_ = true;
    running_ = true;
}

bool RunDriver::Step()
{
    if (!running_)
        return false;
    switch (NextBatchWalkStep(static_cast<int>(files_.files.size()), selected_, first_file_,
                              files_.all_folders, files_.folder,
                              static_cast<int>(files_.folders.size()))) {
        case BatchWalkStep::AnalyseFile:
            if (!first_file_)
                ++selected_;
            first_file_ = false;
            TakeFile(files_.files[selected_]);
            break;
        case BatchWalkStep::NextSubfolder: {
            ++files_.folder;
            const QString folder = files_.folders[files_.folder];
            files_.files = ListFolder(folder, files_.name_filters);
            selected_ = files_.files.isEmpty() ? -1 : 0;
            first_file_ = true;
            sink_.FolderEntered(files_.folder, folder, files_.files);
            break;
        }
        case BatchWalkStep::End:
            End(RunEnd::Why::Completed);
            break;
    }
    return running_;
}

void RunDriver::End(RunEnd::Why why, const QString& reason)
{
    running_ = false;
    sink_.RunEnded({why, reason});
}

bool RunDriver::TakeNamedFile(const QString& path)
{
    if (!running_)
        return false;
    TakeFile(path);
    return running_;
}

void RunDriver::TakeFile(const QString& path)
{
    sink_.FileStarted(selected_, path);
    const QString why = engine_.Prepare(path);
    if (!why.isEmpty()) {
        RunOutcome skipped;
        skipped.file = path;
        skipped.skip = RunOutcome::Skip::TimeStamp;
        skipped.reason = why;
        sink_.FileDone(skipped);
        return;
    }
    try {
        filing_.Prepare(path);
    } catch (const platform::db::DbError& e) {
        RunOutcome failed;
        failed.kind = RunOutcome::Kind::DatabaseFailed;
        failed.file = path;
        failed.reason = e.message();
        sink_.FileDone(failed);
        End(RunEnd::Why::DatabaseFailed, e.message());
        return;
    }
    // The output stage asked to stop after an earlier file: this one is not read.
    if (const QString halt = filing_.HaltReason(); !halt.isEmpty()) {
        End(RunEnd::Why::Halted, halt);
        return;
    }
    const RunOutcome outcome = AnalyseFile(path);
    if (!running_)
        return;
    if (outcome.kind == RunOutcome::Kind::DatabaseFailed) {
        End(RunEnd::Why::DatabaseFailed, outcome.reason);
        return;
    }
    // A file that could not be stored where it should stops the run at once, with its reason.
    if (const QString halt = filing_.HaltReason(); !halt.isEmpty())
        End(RunEnd::Why::Halted, halt);
}

RunOutcome RunDriver::AnalyseFile(const QString& path)
{
    RunOutcome o;
    o.file = path;
    QElapsedTimer clock;
    clock.start();
    const EngineVerdict verdict = engine_.Analyse(path);
    o.engine_ms = ElapsedMs(clock);
    o.sound_seconds = verdict.sound_seconds;
    switch (verdict.kind) {
        case EngineVerdict::Kind::Unreadable:
        case EngineVerdict::Kind::TooShort:
            o.kind = RunOutcome::Kind::Skipped;
            o.skip = verdict.kind == EngineVerdict::Kind::Unreadable ? RunOutcome::Skip::Unreadable
                                                                      : RunOutcome::Skip::TooShort;
            o.reason = verdict.reason;
            sink_.FileDone(o);
            return o;
        case EngineVerdict::Kind::Accepted:
        case EngineVerdict::Kind::Rejected:
            break;
    }
    o.analysed = true;
    o.accepted = verdict.kind == EngineVerdict::Kind::Accepted;

    clock.restart();
    try {
        const FilingReport filed = filing_.File(path, o.accepted);
        o.filing_ms = ElapsedMs(clock);
        o.kind = o.accepted ? RunOutcome::Kind::Accepted : RunOutcome::Kind::Rejected;
        o.frames_saved = filed.frames_saved;
        o.syllables_saved = filed.syllables_saved;
        o.fate = filed.fate;
        o.moved_to = filed.moved_to;
        o.misfiled = filed.misfiled;
        if (!o.misfiled.empty()) {
            o.kind = RunOutcome::Kind::Rescued;
            o.new_path = o.misfiled.front().place;
            o.reason = o.misfiled.front().reason;
        }
    } catch (const RowsRefused& e) {
        // Nothing of the file was stored and its sound file is where it was: the run goes on.
        o.filing_ms = ElapsedMs(clock);
        o.kind = RunOutcome::Kind::Skipped;
        o.skip = RunOutcome::Skip::Refused;
        o.reason = e.message();
    } catch (const platform::db::DbError& e) {
        o.filing_ms = ElapsedMs(clock);
        o.kind = RunOutcome::Kind::DatabaseFailed;
        o.reason = e.message();
    }
    sink_.FileDone(o);
    return o;
}
