// One live channel: which file of its folder is taken, what the file gets, how it is filed and
// what became of it.
#include "live/live_channel.h"

#include "live/folder_claim.h"
#include "platform/filemove.h"
#include "platform/folder_files.h"
#include "platform/paths.h"
#include "processing/filing_note.h"
#include "processing/option.h"
#include "processing/sound_output.h"
#include "store/animaldates.h"
#include "store/dataform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cmath>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace live {

namespace {

const QString kQuotaText = QStringLiteral(
    "Folder size quata has been reached, but folder could not be changed: folder size "
    "monitoring has been reset");
const QString kDailyFolderText = QStringLiteral("Folder could not be changed!");

QString NameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A file name as the user can read it: its text, with each byte that is no text as \xNN.
QString Readable(const QByteArray& name)
{
    return platform::readableName(name);
}

// What stopped the run when a file whose rows are stored could be moved neither to its output
// folder nor into the rescue folder, and what the user does about it; `later`: where its note
// says it goes once it can ("" not known).
QString KeptUnderRowsText(const MisfiledFile& m, const QString& later)
{
    const QString folder = QFileInfo(m.file).absolutePath();
    const QString output =
        later.isEmpty() ? QStringLiteral("its output folder") : QFileInfo(later).absolutePath();
    return QStringLiteral("%1 could not be moved: %2. Its rows are stored, so it stays in %3 and "
                          "will not be filed again. Free space for it (on the disk of %4, or of "
                          "the rescue folder), then press Start: Start moves it into %4 under the "
                          "name its rows give it. Until then the analysis is paused.")
        .arg(m.file, m.reason, folder, output);
}

// The key of a file in kept_back: its folder by its real path (one folder named by a link, or
// by another form of its path, is one folder) and its name.
QString KeptKey(const QString& path)
{
    const QFileInfo f(path);
    return FolderClaims::FolderKey(f.path()) + QLatin1Char('/') + f.fileName();
}

int DaySerial(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return static_cast<int>(std::floor(Toption::EncodeDateTime(date, QTime(0, 0))));
}

}  // namespace

LiveChannel::LiveChannel(int channel_, TDataForm* gateway, RunOutcomeSink& sink)
    : channel(channel_),
      filer(gateway),
      engine_run(engine, readers.data(), 0),
      filing(*this),
      driver(engine_run, filing, sink),
      gateway_(gateway)
{
}

// ---------------------------------------------------------------- monitoring

void LiveChannel::Begin()
{
    kept_halt_.clear();
    // Start settles the filings of an active channel's folder. A channel that looks into a
    // folder whose filings were not settled since (paused at Start and made active while the
    // window monitors, or given another folder meanwhile) settles them at that look, before it
    // takes a file: a recording kept there under stored rows is not filed again.
    settled_folder_.clear();
    unsettled_ = false;
    next_settle_ms_ = 0;
    tables_made.clear();
    failures_.clear();
    readiness_.Clear();
    driver.Start(RunFiles{});
}

void LiveChannel::End()
{
    driver.Stop();
}

QString LiveChannel::Rescue(const QString& path, QString* why)
{
    return Rescue(path, QString(), why);
}

QString LiveChannel::Rescue(const QString& path, const QString& subfolder, QString* why)
{
    QString folder = platform::mapPath(sound_output::kRescueFolder);
    if (!subfolder.isEmpty())
        folder = QDir(folder).filePath(subfolder);
    platform::ensureFolder(folder);
    const sound_output::MoveReport r = sound_output::MoveWithoutLoss(
        path, QDir(folder).filePath(QFileInfo(path).fileName()), folder);
    switch (r.status) {
        case sound_output::MoveStatus::Moved:
            return QDir(folder).filePath(QFileInfo(path).fileName());
        case sound_output::MoveStatus::Rescued:
            return r.rescue_path;
        case sound_output::MoveStatus::Kept:
            break;
    }
    if (why)
        *why = r.reason.isEmpty() ? QStringLiteral("the rescue folder %1 cannot take it").arg(folder)
                                  : r.reason;
    return QString();
}

QStringList LiveChannel::RescueUntextedNames(const QString& folder)
{
    QStringList notes;
    const QByteArray dir_name = QFile::encodeName(folder);
    DIR* dir = ::opendir(dir_name.constData());
    if (!dir)
        return notes;
    std::vector<QByteArray> found;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.size() < 4 || !name.right(4).toLower().endsWith(".wav"))
            continue;
        if (platform::isTextName(name))
            continue;
        struct stat st {};
        const QByteArray path = dir_name + '/' + name;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(name);
    }
    ::closedir(dir);
    const QString rescue = QDir::cleanPath(platform::mapPath(sound_output::kRescueFolder));
    const QByteArray rescue_name = QFile::encodeName(rescue);
    for (const QByteArray& name : found) {
        const QString readable = Readable(name);
        const QString reason =
            QStringLiteral("%1 cannot be taken: %2").arg(readable, platform::untextedReason());
        QString why;
        QByteArray placed;
        if (!platform::ensureFolder(rescue)) {
            why = QStringLiteral("the rescue folder %1 cannot be made").arg(rescue);
        } else {
            // Under its own name, else beside a file of that name: name_2.wav, name_3.wav, ..
            const QByteArray stem = name.left(name.size() - 4), ext = name.right(4);
            for (int n = 1; n < 1000; ++n) {
                const QByteArray target = rescue_name + '/'
                                          + (n == 1 ? name : stem + '_' + QByteArray::number(n) + ext);
                bool exists = false;
                why = platform::moveRawNameSafely(dir_name + '/' + name, target, &exists);
                if (why.isEmpty()) {
                    placed = target;
                    break;
                }
                if (!exists)
                    break;
            }
        }
        if (!placed.isEmpty())
            notes << QStringLiteral("%1; it was moved to %2")
                         .arg(reason, Readable(placed));
        else
            notes << QStringLiteral("%1, and it could not be moved to the rescue folder: %2")
                         .arg(reason, why);
    }
    return notes;
}

QString LiveChannel::NotesOf(const QString& input_folder)
{
    const QByteArray key = FolderClaims::FolderKey(input_folder).toUtf8();
    return FolderClaims::LockFolder() + QStringLiteral("/filing_")
           + QString::fromLatin1(
                 QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16))
           + QLatin1Char('_');
}

QStringList LiveChannel::SettleInterrupted(const QString& input_folder, qint64 now_ms,
                                           QStringList* news)
{
    QStringList said;
    unsettled_ = false;
    settled_folder_ = FolderClaims::FolderKey(input_folder);
    if (!gateway_)
        return said;
    for (const QString& note : filing_note::Pending(NotesOf(input_folder))) {
        const filing_note::Settled s = filing_note::Settle(*gateway_, note);
        // A file of a note that stays is not taken as a new recording; one whose note went is
        // the folder's again (or gone).
        for (const QString& source : s.sources)
            kept_back.erase(KeptKey(source));
        for (const QString& held : s.held)
            kept_back[KeptKey(held)] = s.text;
        const auto before = said_of_unsettled_.find(note);
        const bool new_text = before == said_of_unsettled_.end() || before->second != s.text;
        if (s.kind == filing_note::Settled::Kind::Unsettled) {
            unsettled_ = true;
            said_of_unsettled_[note] = s.text;
        } else if (before != said_of_unsettled_.end()) {
            said_of_unsettled_.erase(before);
        }
        // What was said before in these words (files gone from both places, told once) is not
        // said again, and nothing empty becomes a box.
        if (s.told || s.text.isEmpty())
            continue;
        said << s.text;
        if (news && new_text)
            *news << s.text;
    }
    next_settle_ms_ = now_ms + 30000;
    return said;
}

LiveLook LiveChannel::Look(const QString& input_folder, qint64 now_ms)
{
    LiveLook look;
    // A filing the server could not answer for at Start is settled once it answers.
    QStringList fresh;
    // So is one of a folder whose filings were not settled since monitoring began.
    const bool other_folder = FolderClaims::FolderKey(input_folder) != settled_folder_;
    const QStringList settled = other_folder || (unsettled_ && now_ms >= next_settle_ms_)
                                    ? SettleInterrupted(input_folder, now_ms, &fresh)
                                    : QStringList();
    // Said last, so that the status shows it.
    look.untexted = RescueUntextedNames(platform::mapPath(input_folder));
    for (auto it = undeleted_slaves.begin(); it != undeleted_slaves.end();) {
        if (!QFileInfo::exists(*it) || QFile::remove(*it))
            it = undeleted_slaves.erase(it);
        else
            ++it;
    }
    listed_ = ListSoundFilesAnyCase(platform::mapPath(input_folder));
    readiness_.Retain(listed_);
    bool decided = false;
    for (const QString& f : listed_) {
        if (const auto kept = kept_back.empty() ? kept_back.end() : kept_back.find(KeptKey(f));
            kept != kept_back.end()) {
            look.notes << kept->second;
            continue;
        }
        if (undeleted.count(f)) {
            QFile file(f);
            if (file.remove()) {
                undeleted.erase(f);
                readiness_.Forget(f);
                look.notes << QStringLiteral("%1 deleted").arg(NameOf(f));
            } else {
                look.notes << QStringLiteral("%1 could not be deleted: %2")
                                  .arg(NameOf(f), file.errorString());
            }
            continue;
        }
        // The files after the first are only noted, so that each is found unchanged as soon
        // as its turn comes.
        if (decided) {
            readiness_.Note(f);
            continue;
        }
        const FileReadiness::Verdict v = readiness_.Look(f, now_ms);
        switch (v.state) {
            case FileReadiness::State::Ready:
                look.file = f;
                decided = true;
                break;
            case FileReadiness::State::Changing:
                look.waiting = true;
                look.notes << QStringLiteral("waiting for %1").arg(NameOf(f));
                decided = true;
                break;
            case FileReadiness::State::Waiting:
                look.waiting = true;
                look.notes << QStringLiteral("waiting for %1: %2").arg(NameOf(f), v.why);
                decided = true;
                break;
            case FileReadiness::State::Overdue: {
                QString why;
                const QString now_at = Rescue(f, &why);
                readiness_.Forget(f);
                if (now_at.isEmpty())
                    look.notes << QStringLiteral("%1 could not be read for 30 s (%2) and could "
                                                 "not be moved to the rescue folder: %3")
                                      .arg(NameOf(f), v.why, why);
                else
                    look.notes << QStringLiteral("%1 could not be read for 30 s (%2); it was "
                                                 "moved to %3")
                                      .arg(NameOf(f), v.why, now_at);
                decided = true;
                break;
            }
            case FileReadiness::State::Gone:
                break;
        }
    }
    look.notes << look.untexted << settled;
    look.settled = fresh;
    return look;
}

// ---------------------------------------------------------------- a file

void SetLiveOptions(Toption& o)
{
    o.display_row_step = 2;
    o.display_rows = 256;
    o.slave_columns = false;
    o.keep_file_names = false;
    o.accept_all_files = false;
    o.noise_detect.setItemIndexAndNotify(0);
    o.move_sound_files = true;
    o.delete_rejected = true;
    o.alloc_frame_buffers = true;
    if (o.format.itemIndex() != 2)
        o.format.setItemIndex(2);
}

void LiveChannel::BeginFile(const LiveFileContext& c, const QString& path)
{
    context_ = c;
    file_ = path;
    dropped_ = false;
    pending_ = LiveFileResult();
    if (!option)
        throw std::logic_error("The live window has no parameter block.");
    Toption& o = *option;
    // What the window's construction and Start set, so that another window's choices do not
    // reach a live file.
    o.segmentation_context = 1;
    // The range in force (11025 Hz at the Options window's default).
    o.frequency_range_hz = static_cast<float>(o.frequency_range_val);
    o.UseCepstralPitch();
    SetLiveOptions(o);
    // The window's choices.
    o.save_memory = c.save_memory;
    o.syllable_duration_save = c.syllable_duration_save;
    o.bout_duration_save = c.bout_duration_save;
    o.min_syllables_per_file = c.min_syllables_per_file;
    o.slow_execution_ms = c.slow_execution_ms;
    // The bout gap stays the block's, as the Options window shows it when the file is taken
    // (before, each window kept the gap the block held when it opened and wrote it back here).
    // The channel's.
    o.seg_active = c.segmentation;
    o.entropy_detect_thresh = c.entropy_detect_thresh;
    o.bird_ID = c.bird_ID;
    o.syllable_table = c.syllable_table;
    o.raw_features_table = c.raw_table;
    for (QString& f : o.sound_file)
        f.clear();
    o.sound_file[0] = path;
    o.channel_index = channel;
    o.live_channel = channel + 1;
    o.save_raw_features = SavesRaw(c.save_mode);
    o.save_syllables = SavesSyllables(c.save_mode);
    if (c.master_with_slaves) {
        o.output_folder_sound[0] = c.output_folder;
        for (int s = 0; s < c.slave_files.size() && s < 10; ++s) {
            o.sound_file[s + 1] = c.slave_files[s];
            o.output_folder_sound[s + 1] = c.slave_output_folders.value(s);
        }
        for (int s = 0; s < 10; ++s)
            o.slave_output_type[s] = c.slave_output_types[static_cast<size_t>(s)];
    } else {
        o.output_folder_sound[channel + 1] = c.output_folder;
    }

    engine_run.parameters = o.Snapshot();
    engine_run.parameters.recording.bird_ID = c.bird_ID;
    engine_run.reference_date = DaySerial(c.hatching_date);
    engine_run.filter = c.filter;
    engine_run.SetSlaveFiles(c.master_with_slaves ? c.slave_files : QStringList());

    // What the channel files, by its save mode; rejected and dropped files are deleted.
    FilingChoices& f = filer.choices;
    f.tables = {c.syllable_table, filer.choices.tables.raw_features_table, c.file_table,
                c.bird_ID};
    if (f.tables.raw_features_table.isEmpty())
        f.tables.raw_features_table = c.raw_table;
    f.save_raw_features = SavesRaw(c.save_mode);
    f.save_syllables = SavesSyllables(c.save_mode);
    f.slave_columns = false;
    f.move_sound_files = true;
    f.keep_file_names = false;
    f.delete_rejected = false;
    f.channel_index = channel;
    f.live_channel = channel + 1;
    f.rejected = 1;
    f.rejected_folder.clear();
    f.notes = NotesOf(c.input_folder);
}

void LiveChannel::MakeTable(const QString& name, const std::function<void()>& make)
{
    if (name.isEmpty() || tables_made.count(name))
        return;
    make();
    tables_made.insert(name);
}

void LiveChannel::MakeTables(const QString& raw_table)
{
    if (!gateway_)
        return;
    TDataForm& d = *gateway_;
    const LiveFileContext& c = context_;
    if (SavesSyllables(c.save_mode))
        MakeTable(c.syllable_table, [&] {
            d.CreateSyllableTable(c.syllable_table);
            d.AddCommentsColumn(c.syllable_table);
        });
    if (SavesRaw(c.save_mode)) {
        MakeTable(raw_table, [&] {
            // An existing table without columns for every slave takes no rows of this file
            // (asked inside a step, the gateway's warning would be a box).
            if (c.table_slaves > 0 && d.HasTable(raw_table)
                && d.CountSlaveChannels(raw_table, c.table_slaves) == 0)
                throw RowsRefused(QStringLiteral("the raw-feature table %1 has columns for fewer "
                                                 "than %2 slave channels")
                                      .arg(raw_table)
                                      .arg(c.table_slaves));
            if (d.CreateRawFeaturesTable(raw_table, c.table_slaves).isEmpty())
                throw std::runtime_error(QStringLiteral("the raw-feature table %1 cannot take the "
                                                        "rows of %2 slave channels")
                                             .arg(raw_table)
                                             .arg(c.table_slaves)
                                             .toStdString());
        });
        MakeTable(c.file_table, [&] {
            d.file_table_name = c.file_table;
            d.CreateFileTable();
        });
    }
}

void LiveChannel::MakeStartTables(const LiveFileContext& c)
{
    context_ = c;
    // Under the daily policy the raw-feature table of a day is made when a file of that day is
    // filed into it, as its folder is: Start makes none for today's age.
    MakeTables(c.daily_folders ? QString() : c.raw_table);
}

void LiveChannel::PlaceSavedFile(LiveFileResult& result)
{
    Toption& o = *option;
    const LiveFileContext& c = context_;
    result.age = static_cast<int>(std::floor(o.file_datetime)) - DaySerial(c.hatching_date);
    QString folder = c.output_folder;
    QString raw = c.raw_table;
    if (c.daily_folders) {
        folder = DailyFolder(c.output_folder, result.age);
        raw = RawTableName(c.bird_ID, result.age);
        if (!platform::mapsToLocalPath(folder) || !platform::ensureFolder(platform::mapPath(folder)))
            result.messages << kDailyFolderText;
    } else if (c.quota_mb < megabytes) {
        const QString next =
            QuotaFolder(c.output_folder, QuotaFolderName(c.bird_ID, o.month, o.day, o.hour, o.minute));
        if (!next.isEmpty() && platform::mapsToLocalPath(next)
            && QFileInfo::exists(platform::mapPath(next))) {
            // Made already: the next saved file tries again.
        } else if (!next.isEmpty() && FolderTextProblem(next).isEmpty()
                   && platform::mapsToLocalPath(next)
                   && platform::ensureFolder(platform::mapPath(next))) {
            folder = next;
            result.new_output_folder = next;
            megabytes = 0;
        } else {
            result.messages << kQuotaText;
            if (const QString why = animaldates::AnimalPathProblem(c.bird_ID); !why.isEmpty())
                result.messages << why;
            megabytes = 0;
        }
    }
    if (c.master_with_slaves) {
        o.output_folder_sound[0] = folder;
        for (int s = 0; s < c.slave_output_folders.size() && s < 10; ++s)
            o.output_folder_sound[s + 1] = c.daily_folders
                                               ? DailyFolder(c.slave_output_folders[s], result.age)
                                               : WithSeparator(c.slave_output_folders[s]);
    } else {
        o.output_folder_sound[channel + 1] = folder;
    }
    // The rows of a new table start their clock again.
    if (raw != filer.choices.tables.raw_features_table)
        filer.raw_time = 0;
    filer.choices.tables.raw_features_table = raw;
    o.raw_features_table = raw;
    result.raw_table = raw;
}

void LiveChannel::Filing::Prepare(const QString&) {}

FilingReport LiveChannel::Filing::File(const QString& path, bool accepted)
{
    LiveChannel& c = channel_;
    FilingReport report;
    if (!accepted) {
        RejectedFiling done = c.filer.FileRejected(path);
        report.fate = done.fate;
        report.moved_to = done.moved_to;
        report.misfiled = std::move(done.misfiled);
        // The slave files recorded with it go with it.
        for (const QString& slave : c.context_.slave_files) {
            const QString real = platform::mapPath(slave);
            QFile file(real);
            if (!file.exists() || file.remove())
                continue;
            c.undeleted_slaves.insert(real);
            report.misfiled.push_back(
                {real, real,
                 QStringLiteral("it was recorded with a rejected file, but could not be "
                                "deleted: ")
                     + file.errorString()});
        }
        return report;
    }
    if (c.context_.sampling) {
        std::uniform_int_distribution<int> percent(0, 99);
        if (!SampleKeeps(percent(c.sampler))) {
            c.dropped_ = true;
            const QString real = platform::mapPath(path);
            QFile file(real);
            if (file.remove()) {
                report.fate = RejectedFiling::Fate::Deleted;
            } else {
                report.fate = RejectedFiling::Fate::Misfiled;
                report.misfiled.push_back(
                    {real, real,
                     QStringLiteral("it was dropped by the sampling, but could not be deleted: ")
                         + file.errorString()});
            }
            return report;
        }
    }
    c.PlaceSavedFile(c.pending_);
    // Under the daily policy a file recorded before the animal hatched has no day of age: no
    // folder or raw-feature table can be named for it (the hatching date is wrong, or the
    // recorder's clock).
    if (c.context_.daily_folders && c.pending_.age < 0)
        throw RowsRefused(QStringLiteral("it was recorded %1 days before the hatching date of "
                                         "its animal (%2), so it has no day of age")
                              .arg(-c.pending_.age)
                              .arg(c.context_.hatching_date.toString(Qt::ISODate)));
    c.MakeTables(c.filer.choices.tables.raw_features_table);
    std::copy(std::begin(c.filer.syllable_tally), std::end(c.filer.syllable_tally),
              c.tally_before_.begin());
    FiledSound sound = SoundOfBlock(*option, c.context_.master_with_slaves ? 0 : c.channel + 1);
    for (QString& f : sound.sound_file)
        f.clear();
    sound.sound_file[0] = path;
    if (c.context_.master_with_slaves)
        for (int s = 0; s < c.context_.slave_files.size() && s < 10; ++s)
            sound.sound_file[s + 1] = c.context_.slave_files[s];
    c.filer.EndOfFile(c.engine, sound);
    report.frames_saved = c.filer.frames_saved;
    report.syllables_saved = c.filer.syllables_saved;
    report.misfiled = c.filer.TakeMisfiled();
    return report;
}

QString LiveChannel::Filing::HaltReason() const
{
    if (!option || !option->stop_processing)
        return {};
    // A file that stayed under stored rows: what happened and what to do, rather than the
    // output stage's word that nothing of it was saved.
    if (!channel_.kept_halt_.isEmpty())
        return channel_.kept_halt_;
    return option->output_error_text.isEmpty() ? QStringLiteral("The output stage asked to stop.")
                                               : option->output_error_text;
}

LiveFileResult LiveChannel::Settle(const RunOutcome& outcome)
{
    LiveFileResult r = std::move(pending_);
    pending_ = LiveFileResult();
    r.analysed = outcome.analysed;
    r.engine_ms = outcome.engine_ms;
    r.filing_ms = outcome.filing_ms;
    r.sound_seconds = outcome.sound_seconds;
    const QString real = platform::mapPath(outcome.file);
    readiness_.Forget(real);
    auto misfiled_note = [&outcome]() {
        QStringList notes;
        for (const MisfiledFile& m : outcome.misfiled)
            notes << (m.place == m.file ? QStringLiteral("%1 stayed where it was: %2")
                                              .arg(NameOf(m.file), m.reason)
                                        : QStringLiteral("%1 is now %2: %3")
                                              .arg(NameOf(m.file), m.place, m.reason));
        return notes.join(QStringLiteral("; "));
    };

    if (outcome.kind == RunOutcome::Kind::DatabaseFailed) {
        r.kind = LiveFileResult::Kind::Failed;
        r.note = outcome.reason;
        return r;
    }
    if (outcome.kind == RunOutcome::Kind::Skipped) {
        r.kind = LiveFileResult::Kind::Skipped;
        r.note = QStringLiteral("%1 was not filed: %2").arg(NameOf(real), outcome.reason);
        // Nothing of it is stored; it is kept in the rescue folder, not taken again and again.
        if (QFileInfo::exists(real)) {
            QString why;
            const QString now_at = Rescue(real, &why);
            r.note += now_at.isEmpty()
                          ? QStringLiteral("; it could not be moved to the rescue folder: ") + why
                          : QStringLiteral("; it was moved to ") + now_at;
            if (now_at.isEmpty())
                kept_back[KeptKey(real)] =
                    QStringLiteral("%1 stays: nothing of it is stored, and it could not be moved "
                                   "to the rescue folder")
                        .arg(NameOf(real));
        }
        const QString slaves = RescueSlaveFiles();
        if (!slaves.isEmpty())
            r.note += QStringLiteral("; ") + slaves;
        return r;
    }
    if (outcome.accepted && dropped_) {
        r.kind = LiveFileResult::Kind::Dropped;
        if (QFileInfo::exists(real)) {
            undeleted.insert(real);
            r.note = misfiled_note();
        }
        return r;
    }
    if (!outcome.accepted) {
        r.kind = LiveFileResult::Kind::Rejected;
        if (QFileInfo::exists(real)) {
            undeleted.insert(real);
            r.note = misfiled_note();
        }
        return r;
    }
    r.kind = LiveFileResult::Kind::Passed;
    r.frames_saved = outcome.frames_saved;
    r.syllables_saved = outcome.syllables_saved;
    r.saved_path = filer.sound_path;
    if (context_.master_with_slaves) {
        r.channel_files[0] = filer.sound_path;
        for (int s = 1; s <= context_.slave_files.size() && s < 11; ++s)
            r.channel_files[static_cast<size_t>(s)] = filer.channel_files[s];
    }
    r.saved_bytes = QFileInfo(platform::mapPath(filer.sound_path)).size();
    for (int k = 0; k < kKinds; ++k)
        r.counts[static_cast<size_t>(k)] =
            filer.syllable_tally[k] - tally_before_[static_cast<size_t>(k)];
    if (option) {
        r.bin = ActivityBin(option->hour, option->minute);
        r.day = static_cast<int>(std::floor(option->serial_number));
    }
    r.note = misfiled_note();
    // A file whose rows are stored is never taken again, nor deleted, when it stayed: its note
    // stays beside the rows (filing_note.h), so that no later program run files it again, and
    // the next Start moves it to where its rows name it.
    if (QFileInfo::exists(real)) {
        const QString stays =
            filer.rows_stored
                ? QStringLiteral("%1 stays in the input folder: its rows are stored, it is not "
                                 "taken again")
                      .arg(NameOf(real))
                : QStringLiteral("%1 stays in the input folder: nothing of it is stored, it is "
                                 "taken again at the next Start")
                      .arg(NameOf(real));
        if (filer.rows_stored)
            kept_back[KeptKey(real)] = stays;
        r.note += (r.note.isEmpty() ? QString() : QStringLiteral("; ")) + stays;
    }
    if (filer.rows_stored)
        for (const MisfiledFile& m : outcome.misfiled)
            if (m.place == m.file && QFileInfo::exists(m.file)) {
                // The note of the filing (kept by the master's file) says where it goes later.
                filing_note::Note note;
                QString why;
                QString later;
                if (!filer.choices.notes.isEmpty()
                    && filing_note::Read(filing_note::NotePath(filer.choices.notes, real), &note,
                                         &why))
                    for (const filing_note::Move& move : note.moves)
                        if (move.source == m.file)
                            later = move.target;
                kept_halt_ = KeptUnderRowsText(m, later);
                break;
            }
    return r;
}

QString LiveChannel::StepFailed(const QString& path, const QString& why)
{
    int& n = failures_[path];
    n += 1;
    // Only the same file failing tick after tick counts.
    for (auto it = failures_.begin(); it != failures_.end();)
        it = it->first == path ? std::next(it) : failures_.erase(it);
    pending_ = LiveFileResult();
    if (n < 3)
        return QString();
    failures_.erase(path);
    readiness_.Forget(path);
    QString problem;
    const QString now_at = Rescue(path, &problem);
    const QString slaves = RescueSlaveFiles();
    const QString also = slaves.isEmpty() ? QString() : QStringLiteral("; ") + slaves;
    if (now_at.isEmpty())
        return QStringLiteral("%1 failed three times (%2) and could not be moved to the rescue "
                              "folder: %3")
                   .arg(NameOf(path), why, problem)
               + also;
    return QStringLiteral("%1 failed three times (%2); it was moved to %3")
               .arg(NameOf(path), why, now_at)
           + also;
}

QString LiveChannel::RescueSlaveFiles()
{
    QStringList notes;
    for (const QString& slave : context_.slave_files) {
        const QString real = platform::mapPath(slave);
        if (!QFileInfo::exists(real))
            continue;
        QString why;
        const QString now_at = Rescue(real, &why);
        notes << (now_at.isEmpty()
                      ? QStringLiteral("its slave file %1 could not be moved to the rescue folder: %2")
                            .arg(NameOf(real), why)
                      : QStringLiteral("its slave file %1 was moved to %2").arg(NameOf(real), now_at));
    }
    return notes.join(QStringLiteral("; "));
}

}  // namespace live
