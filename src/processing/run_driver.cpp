// The run driver: the walk over files and folders, and the steps of one file.
#include "processing/run_driver.h"

#include "store/dataform.h"
#include "platform/folder_files.h"
#include "processing/batch_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

// Nanoseconds turned into fractional milliseconds, so short steps do not round to 0.
double ElapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

// Filers that file in step with the run never overlap; reaching this is a misuse and throws.
void RunFiling::Submit(const QString&, bool)
{
    throw std::logic_error("This filer files each file when it is asked to, not beside the "
                           "analysis of the next one.");
}

FilingReport RunFiling::Collect()
{
    throw std::logic_error("This filer has no file being filed beside the analysis.");
}

RunDriver::RunDriver(RunEngine& engine, RunFiling& filing, RunOutcomeSink& sink)
    : engine_(engine), filing_(filing), sink_(sink)
{
}

// Joins each listed name to the folder, giving paths that can be opened as they stand.
QStringList RunDriver::ListFolder(const QString& folder, const QStringList& name_filters)
{
    const QDir d(folder);
    QStringList files;
    for (const QString& name : platform::listFolderFiles(folder, name_filters).names)
        files << d.filePath(name);
    return files;
}

// The names listed as not text, as paths under the folder; no step opens them, they are only told.
QStringList RunDriver::ListUntexted(const QString& folder, const QStringList& name_filters)
{
    const QDir d(folder);
    QStringList files;
    for (const QString& name : platform::listFolderFiles(folder, name_filters).untexted)
        files << d.filePath(name);
    return files;
}

// An empty list gives -1; otherwise out-of-range choices are pulled in, e.g. first = 7 of 5 files
// gives 4, and -2 gives 0.
int RunStartIndex(const RunFiles& files)
{
    // The run begins with the file chosen, or with the first one.
    return files.files.isEmpty()
               ? -1
               : std::clamp(files.first, 0, static_cast<int>(files.files.size()) - 1);
}

// Starting at folder 2 of 5 takes the rest of the current list and then every file of folders 3
// and 4; folder -1 takes all folders from 0.
QStringList RunTakenFiles(const RunFiles& files)
{
    QStringList taken;
    const int first = RunStartIndex(files);
    if (first >= 0)
        taken = files.files.mid(first);
    if (files.all_folders)
        for (int f = std::max(files.folder, -1) + 1; f < files.folders.size(); ++f)
            taken << RunDriver::ListFolder(files.folders[f], files.name_filters);
    return taken;
}

QString RunStartNote(const RunFiles& files)
{
    const int first = RunStartIndex(files);
    // The folder index is also the count of folders above it, since folders are walked in order
    // from 0.
    const int folders_above = files.all_folders ? std::max(files.folder, 0) : 0;
    // A run that starts at the first file of the first folder needs no note.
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

// Holds the same folders as RunTakenFiles, so the untexted list covers every folder the run walks.
QStringList RunUntextedFiles(const RunFiles& files)
{
    QStringList untexted = files.untexted;
    if (files.all_folders)
        for (int f = std::max(files.folder, -1) + 1; f < files.folders.size(); ++f)
            untexted << RunDriver::ListUntexted(files.folders[f], files.name_filters);
    return untexted;
}

QString UntextedSkipReason()
{
    return platform::untextedReason()
           + QStringLiteral(", so it cannot be opened under its name: rename it to take it");
}

QString UntextedFolderSkipReason()
{
    return QStringLiteral("the name of its folder is not UTF-8 text, so it cannot be opened "
                          "under its name: rename the folder to take it");
}

// Subfolders whose names are not text are reached by their raw bytes, since a QString path cannot
// open them; every file found inside, text-named or not, is listed for skipping.
QStringList UntextedSubfolderFiles(const QString& root, const QStringList& name_filters)
{
    QStringList files;
    if (root.isEmpty())
        return files;
    const platform::FolderFiles subs = platform::listUntextedSubfolders(root);
    const QByteArray root_bytes = QFile::encodeName(root);
    const QDir d(root);
    for (qsizetype i = 0; i < subs.untexted_bytes.size(); ++i) {
        const platform::FolderFiles in =
            platform::listFolderFilesAt(root_bytes + '/' + subs.untexted_bytes[i], name_filters);
        const QDir sub(d.filePath(subs.untexted[i]));
        for (const QString& name : in.names)
            files << sub.filePath(name);
        for (const QString& name : in.untexted)
            files << sub.filePath(name);
    }
    return files;
}

QString RunUntextedFoldersNote(const RunFiles& files)
{
    if (!files.all_folders || files.untexted_folder_files.isEmpty())
        return {};
    QStringList folders;
    // Folders are gathered from each file's parent path, each kept once, so the note counts
    // folders and files separately.
    for (const QString& path : files.untexted_folder_files) {
        const QString folder = QFileInfo(path).path();
        if (!folders.contains(folder))
            folders << folder;
    }
    const qsizetype n = files.untexted_folder_files.size();
    return QStringLiteral("%1 of the run's folders cannot be walked: %2 not UTF-8 text, so %3 "
                          "in %4 cannot be opened under %5 (%6). Rename %7 to take %8; the run "
                          "lists %9 among the skipped files.")
        .arg(folders.size() == 1 ? QStringLiteral("1 subfolder")
                                 : QStringLiteral("%1 subfolders").arg(folders.size()),
             folders.size() == 1 ? QStringLiteral("its name is") : QStringLiteral("their names are"),
             n == 1 ? QStringLiteral("the sound file") : QStringLiteral("the %1 sound files").arg(n),
             folders.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
             n == 1 ? QStringLiteral("its name") : QStringLiteral("their names"),
             folders.join(QStringLiteral(", ")),
             folders.size() == 1 ? QStringLiteral("the subfolder") : QStringLiteral("the subfolders"),
             n == 1 ? QStringLiteral("it") : QStringLiteral("them"),
             n == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QString RunUntextedNote(const QStringList& untexted)
{
    if (untexted.isEmpty())
        return {};
    if (untexted.size() == 1)
        return QStringLiteral("1 sound file of the run's folders cannot be taken: %1, so it "
                              "cannot be opened under its name (%2). Rename it to take it; the "
                              "run lists it among the skipped files.")
            .arg(platform::untextedReason(), untexted.first());
    return QStringLiteral("%1 sound files of the run's folders cannot be taken: their names are "
                          "not UTF-8 text, so they cannot be opened under their names (%2). "
                          "Rename them to take them; the run lists them among the skipped "
                          "files.")
        .arg(untexted.size())
        .arg(untexted.join(QStringLiteral(", ")));
}

// With no folders the given list is the run; otherwise every folder's files in folder order,
// whatever the starting folder.
QStringList RunFolderFiles(const RunFiles& files)
{
    if (files.folders.isEmpty())
        return files.files;
    QStringList all;
    for (const QString& folder : files.folders)
        all << RunDriver::ListFolder(folder, files.name_filters);
    return all;
}

void RunDriver::Start(const RunFiles& files)
{
    files_ = files;
    selected_ = RunStartIndex(files_);
    // Files above the selected one count as finished for Resume; an empty list gives 0, not -1.
    unfinished_ = std::max(selected_, 0);
    failure_.clear();
    first_file_ = true;
    untexted_told_ = false;
    // The per-run folder note is rearmed here; TellUntexted then tells it once, before the first
    // folder's own untexted files.
    untexted_folders_told_ = false;
    running_ = true;
}

void RunDriver::TellUntexted()
{
    if (untexted_told_)
        return;
    untexted_told_ = true;
    // Each path is told through Told, so it reaches the sink as a finished skipped file.
    const auto tell = [this](const QStringList& paths, const QString& reason) {
        for (const QString& path : paths) {
            RunOutcome skipped;
            skipped.file = path;
            skipped.skip = RunOutcome::Skip::Untexted;
            skipped.reason = reason;
            Told(skipped);
        }
    };
    // The files of subfolders whose names are not text are in no walk: told once, first.
    if (!untexted_folders_told_ && files_.all_folders)
        tell(files_.untexted_folder_files, UntextedFolderSkipReason());
    untexted_folders_told_ = true;
    // No list holds them, so no step takes them: each is told, with why, before the folder's
    // first file.
    tell(files_.untexted, UntextedSkipReason());
}

bool RunDriver::Step()
{
    if (!running_)
        return false;
    // Runs before the walk step, so a folder's untexted files are told ahead of its first analysed
    // file.
    TellUntexted();
    switch (NextBatchWalkStep(static_cast<int>(files_.files.size()), selected_, first_file_,
                              files_.all_folders, files_.folder,
                              static_cast<int>(files_.folders.size()))) {
        case BatchWalkStep::AnalyseFile:
            // The first file of a folder is taken at selected_ as it stands; each later step moves
            // on one first.
            if (!first_file_)
                ++selected_;
            first_file_ = false;
            TakeFile(files_.files[selected_]);
            break;
        case BatchWalkStep::NextSubfolder: {
            // Files still being filed belong to the folder being left, so they are settled first;
            // if that ends the run, the walk does not move on.
            if (!Settle())
                break;
            ++files_.folder;
            const QString folder = files_.folders[files_.folder];
            files_.files = ListFolder(folder, files_.name_filters);
            files_.untexted = ListUntexted(folder, files_.name_filters);
            // Each new folder starts over: its own lists, its first file, and its own untexted
            // files told at once.
            selected_ = files_.files.isEmpty() ? -1 : 0;
            unfinished_ = 0;
            first_file_ = true;
            untexted_told_ = false;
            sink_.FolderEntered(files_.folder, folder, files_.files);
            TellUntexted();
            break;
        }
        case BatchWalkStep::End:
            // End is only reached once every pending file has been told and none of them ended the
            // run.
            if (Settle())
                End(RunEnd::Why::Completed);
            break;
    }
    return running_;
}

void RunDriver::Stop()
{
    // Cleared before settling, so each pending file is still collected and told, and none of them
    // can end the run a second time.
    running_ = false;
    Settle();
}

void RunDriver::End(RunEnd::Why why, const QString& reason)
{
    running_ = false;
    // Files still handed over are let go untold before the sink hears of the end (it may stop
    // the run again, which would tell them).
    if (!pending_.empty()) {
        // Outcomes still pending are dropped without being told.
        filing_.Abandon();
        pending_.clear();
    }
    sink_.RunEnded({why, reason});
}

// Takes a path outside the walk; selected_ is left as it is, so the walk resumes where it was.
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
    // A file the run was told to pass over is not read; it is told as skipped, with the reason.
    const QString pass = files_.pass_over ? files_.pass_over(path) : QString();
    const QString why = pass.isEmpty() ? engine_.Prepare(path) : pass;
    if (!why.isEmpty()) {
        // Earlier files still being filed are told first, so outcomes reach the sink in file
        // order; a settle that ends the run drops this file.
        if (!Settle())
            return;
        RunOutcome skipped;
        skipped.file = path;
        skipped.skip = pass.isEmpty() ? RunOutcome::Skip::TimeStamp : RunOutcome::Skip::PassedOver;
        skipped.reason = why;
        Told(skipped);
        return;
    }
    try {
        filing_.Prepare(path);
    } catch (const platform::db::DbError& e) {
        if (!Settle())
            return;
        RunOutcome failed;
        failed.kind = RunOutcome::Kind::DatabaseFailed;
        failed.file = path;
        failed.reason = e.message();
        Told(failed);
        // A table that cannot be prepared ends the run: later files would fail the same way.
        End(RunEnd::Why::DatabaseFailed, e.message());
        return;
    }
    // The output stage asked to stop after an earlier file: this one is not read.
    if (const QString halt = filing_.HaltReason(); !halt.isEmpty()) {
        if (Settle())
            End(RunEnd::Why::Halted, halt);
        return;
    }
    RunOutcome o = Analyse(path);
    // The files filed meanwhile come first (all of them, unless this one is handed over too and
    // the filer has room for it); when one ends the run, this one is left as it is.
    const size_t room = o.analysed && filing_.Overlaps()
                            ? static_cast<size_t>(std::max(filing_.Depth(), 1) - 1)
                            : 0;
    if (!Settle(room))
        return;
    if (!o.analysed) {
        Tell(o);
        return;
    }
    sink_.FileAnalysed(o);
    // The sink may stop the run when it hears of the analysis; the file is then neither filed nor
    // told.
    if (!running_)
        return;
    if (filing_.Overlaps()) {
        // Submit only hands the file over, so its empty report is replaced by the one Settle
        // collects later; a database failure from Submit is told at once instead of waiting.
        Filed(o, [&] {
            filing_.Submit(path, o.accepted);
            return FilingReport{};
        });
        if (o.kind != RunOutcome::Kind::DatabaseFailed) {
            pending_.push_back(std::move(o));
            return;
        }
    } else {
        Filed(o, [&] { return filing_.File(path, o.accepted); });
    }
    Tell(o);
}

// One file by itself: with an overlapping filer it is submitted and collected straight away. Its
// outcome goes to the sink directly, so it moves no resume point and ends no run.
RunOutcome RunDriver::AnalyseFile(const QString& path)
{
    RunOutcome o = Analyse(path);
    if (o.analysed) {
        sink_.FileAnalysed(o);
        Filed(o, [&] {
            if (!filing_.Overlaps())
                return filing_.File(path, o.accepted);
            filing_.Submit(path, o.accepted);
            return filing_.Collect();
        });
    }
    sink_.FileDone(o);
    return o;
}

RunOutcome RunDriver::Analyse(const QString& path)
{
    RunOutcome o;
    o.file = path;
    QElapsedTimer clock;
    clock.start();
    const EngineVerdict verdict = engine_.Analyse(path);
    // Only the engine's work is timed; filing is timed separately in Filed.
    o.engine_ms = ElapsedMs(clock);
    o.sound_seconds = verdict.sound_seconds;
    switch (verdict.kind) {
        case EngineVerdict::Kind::Unreadable:
        case EngineVerdict::Kind::TooShort:
        case EngineVerdict::Kind::TooLarge:
            o.kind = RunOutcome::Kind::Skipped;
            // The three refusals become skips of the matching kind, and nothing reaches the filer.
            o.skip = verdict.kind == EngineVerdict::Kind::Unreadable ? RunOutcome::Skip::Unreadable
                     : verdict.kind == EngineVerdict::Kind::TooShort ? RunOutcome::Skip::TooShort
                                                                     : RunOutcome::Skip::TooLarge;
            o.reason = verdict.reason;
            return o;
        case EngineVerdict::Kind::Accepted:
        case EngineVerdict::Kind::Rejected:
            break;
    }
    o.analysed = true;
    o.accepted = verdict.kind == EngineVerdict::Kind::Accepted;
    return o;
}

void RunDriver::Filed(RunOutcome& o, const std::function<FilingReport()>& file)
{
    QElapsedTimer clock;
    clock.start();
    try {
        const FilingReport filed = file();
        // A filer that timed its own work reports that (0 or more); a negative time means it did
        // not, so the wall clock is used.
        o.filing_ms = filed.filing_ms >= 0 ? filed.filing_ms : ElapsedMs(clock);
        o.kind = o.accepted ? RunOutcome::Kind::Accepted : RunOutcome::Kind::Rejected;
        o.frames_saved = filed.frames_saved;
        o.syllables_saved = filed.syllables_saved;
        o.fate = filed.fate;
        o.moved_to = filed.moved_to;
        o.misfiled = filed.misfiled;
        // A file stored somewhere other than its place is told as rescued, with the first
        // misplaced entry's place and reason.
        if (!o.misfiled.empty()) {
            o.kind = RunOutcome::Kind::Rescued;
            o.new_path = o.misfiled.front().place;
            o.reason = o.misfiled.front().reason;
        }
    } catch (const RowsRefused& e) {
        // Nothing of the file was stored and its sound file is where it was: the run goes on.
        o.filing_ms = ElapsedMs(clock);
        // Only these two failures are caught; any other exception leaves Filed to the caller.
        o.kind = RunOutcome::Kind::Skipped;
        o.skip = RunOutcome::Skip::Refused;
        o.reason = e.message();
    } catch (const platform::db::DbError& e) {
        o.filing_ms = ElapsedMs(clock);
        o.kind = RunOutcome::Kind::DatabaseFailed;
        o.reason = e.message();
    }
}

void RunDriver::Told(const RunOutcome& o)
{
    // Outcomes are told in file order: a file told, and not failed, is finished, and the run
    // goes on after it.
    if (o.kind == RunOutcome::Kind::DatabaseFailed) {
        // Only the first database failure's reason is kept.
        if (failure_.isEmpty())
            failure_ = o.reason;
    } else if (unfinished_ >= 0 && unfinished_ < files_.files.size()
               && files_.files[unfinished_] == o.file) {
        ++unfinished_;
    }
    sink_.FileDone(o);
}

RunDriver::ResumePoint RunDriver::Resume() const
{
    ResumePoint at;
    // The first unfinished file of the current folder wins; otherwise, when all folders are
    // walked, the first file of the next folder that has any.
    if (unfinished_ >= 0 && unfinished_ < files_.files.size()) {
        at.folder = files_.folder;
        at.file = unfinished_;
        at.count = static_cast<int>(files_.files.size());
        at.path = files_.files[unfinished_];
        return at;
    }
    if (!files_.all_folders)
        return at;
    for (int f = std::max(files_.folder, -1) + 1; f < files_.folders.size(); ++f) {
        const QStringList files = ListFolder(files_.folders[f], files_.name_filters);
        if (files.isEmpty())
            continue;
        at.folder = f;
        at.file = 0;
        at.count = static_cast<int>(files.size());
        at.path = files.first();
        return at;
    }
    // Nothing left to resume gives a ResumePoint left at its defaults.
    return at;
}

// Returns true only when the run goes on after this file.
bool RunDriver::Tell(const RunOutcome& o)
{
    Told(o);
    if (!running_)
        return false;
    if (o.kind == RunOutcome::Kind::DatabaseFailed) {
        End(RunEnd::Why::DatabaseFailed, o.reason);
        return false;
    }
    // A file that could not be stored where it should stops the run at once, with its reason.
    if (const QString halt = filing_.HaltReason(); !halt.isEmpty()) {
        End(RunEnd::Why::Halted, halt);
        return false;
    }
    return true;
}

bool RunDriver::Settle(size_t keep)
{
    // Oldest first, so files are told in the order they were handed over, until at most keep
    // remain.
    while (pending_.size() > keep) {
        RunOutcome o = std::move(pending_.front());
        pending_.pop_front();
        QElapsedTimer clock;
        clock.start();
        Filed(o, [&] { return filing_.Collect(); });
        // The time spent waiting on the filer to finish this file.
        o.waited_ms = ElapsedMs(clock);
        const bool was_running = running_;
        // Stops only when this outcome ended a running run or failed the database; after Stop the
        // rest keep being collected and told. The files after a stopping one are dropped untold.
        if (!Tell(o) && (was_running || o.kind == RunOutcome::Kind::DatabaseFailed)) {
            if (!pending_.empty()) {
                filing_.Abandon();
                pending_.clear();
            }
            return false;
        }
    }
    // After Stop this is false even once every pending file has been told.
    return running_;
}
