// The filer: after an accepted analysis the sound file goes to its output folder, and its file
// row, frame rows and syllable rows go into their tables, all in one transaction.
#include "processing/run_filer.h"

#include "engine/feature_calc.h"
#include "engine/feature_util.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "platform/filemove.h"
#include "platform/paths.h"
#include "processing/filing_note.h"
#include "processing/raw_export.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using feature_util::valueAt;

namespace {

// The server's code for a transaction it undid to end a deadlock.
constexpr int kDeadlock = 1213;

// The gateway the rows go through; a filer without one writes no rows.
TDataForm& Database(TDataForm* gateway)
{
    if (!gateway)
        throw std::logic_error("The filer has no database to write the rows into.");
    return *gateway;
}

// The rows of one file are written together or not at all. A transaction already open (the
// end-of-file step around the raw-feature writer) takes in the inner one. `depth` counts the
// levels open in one filer; a level counts only once its transaction is open.
class FileTransaction {
public:
    FileTransaction(TDataForm& gateway, int& depth) : gateway_(gateway), depth_(depth)
    {
        outer_ = depth_ == 0;
        if (outer_)
            gateway_.StartFileTransaction();
        ++depth_;
    }
    ~FileTransaction()
    {
        --depth_;
        if (outer_ && !done_) {
            try {
                gateway_.MyConnection1.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            gateway_.ReleaseFileIndexClaim();
        }
    }
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;
    void Commit()
    {
        if (outer_) {
            gateway_.MyConnection1.exec(QStringLiteral("COMMIT"));
            // The file index claimed in the transaction is now in the file table.
            gateway_.ReleaseFileIndexClaim();
        }
        done_ = true;
    }

private:
    TDataForm& gateway_;
    int& depth_;
    bool outer_ = false;
    bool done_ = false;
};

}  // namespace

// ---------------------------------------------------------------- what an analysis found

int FiledAnalysis::RowWidth() const
{
    if (slave_count > raw_export::kMaxSlaves)
        return 0;
    return raw_export::kFrameValues + std::max(slave_count, 0) * raw_export::kSlaveValues;
}

void FiledAnalysis::ReleaseLargeRows()
{
    if (row_values.capacity() * sizeof(int16_t) > (size_t{16} << 20))
        std::vector<int16_t>().swap(row_values);
}

const int16_t* FiledAnalysis::RowValues(int f) const
{
    const size_t width = static_cast<size_t>(RowWidth());
    if (width == 0 || f < 1 || static_cast<size_t>(f) * width > row_values.size())
        return nullptr;
    return row_values.data() + static_cast<size_t>(f - 1) * width;
}

void FiledAnalysis::Take(const CKX_FeatureCalc& e)
{
    frame = e.frame;
    slave_count = e.slave_count;
    ms_per_frame = e.ms_per_frame;
    syllable_number = e.syllable_number;
    syllables = e.syllables;
    syllable = e.syllable;
    const int width = RowWidth();
    const int frames = std::max(frame, 0);
    row_values.resize(static_cast<size_t>(frames) * static_cast<size_t>(width));
    if (width == 0)
        return;
    const int k = std::max(slave_count, 0);
    double v[raw_export::kFrameValues + raw_export::kMaxSlaves * raw_export::kSlaveValues];
    int16_t* out = row_values.data();
    for (int i = 1; i <= frames; ++i) {
        v[0] = valueAt(e.amplitude, i);
        v[1] = valueAt(e.mean_frequency_amp, i);
        v[2] = valueAt(e.pitch, i);
        v[3] = valueAt(e.mean_frequency, i);
        v[4] = valueAt(e.FM, i) * 10.0f;
        v[5] = valueAt(e.am, i) * 100.0f;
        v[6] = valueAt(e.goodness, i);
        v[7] = valueAt(e.entropy, i) * 100.0f;
        v[8] = valueAt(e.principal_frequency, i) - 120.0f;
        v[9] = valueAt(e.slope, i) - 120.0f;
        v[10] = valueAt(e.continuity_t, i) * 100.0f;
        v[11] = valueAt(e.continuity_f, i) * 100.0f;
        const SlaveFrame* s = k > 0 ? e.SlaveFrames(i) : nullptr;
        for (int j = 0; j < k; ++j) {
            double* w = v + raw_export::kFrameValues + j * raw_export::kSlaveValues;
            const SlaveFrame sf = s ? s[j] : SlaveFrame{};
            w[0] = sf.amplitude;
            w[1] = sf.entropy;
            w[2] = sf.peak_bin + 100;
            w[3] = static_cast<int16_t>(sf.peak_power);
            w[4] = sf.band_power;
        }
        for (int j = 0; j < width; ++j)
            *out++ = raw_export::StoredValue(v[j]);
    }
}

namespace {

FiledAnalysis AnalysisOf(const CKX_FeatureCalc& engine)
{
    FiledAnalysis a;
    a.Take(engine);
    return a;
}

}  // namespace

RunFiler::RunFiler(TDataForm* gateway) : gateway_(gateway) {}

// ---------------------------------------------------------------- sound files

QString RunFiler::SoundFileName(const CKX_FeatureCalc& engine, int channel, const QString& input)
{
    return SoundFileName(engine.syllable, channel, input);
}

QString RunFiler::SoundFileName(const Features& s, int channel, const QString& input)
{
    if (choices.keep_file_names)
        file_name = platform::fileNameOf(input);
    else
        file_name = sound_output::GeneratedFileName(channel, choices.tables.bird_ID,
                                                    s.serial_number, s.month, s.day, s.hour,
                                                    s.minute, s.second);
    return file_name;
}

bool RunFiler::MoveSoundFile(const QString& source, const QString& target)
{
    if (source.isEmpty())
        return false;
    sound_output::MoveReport report;
    const bool moved = sound_output::MoveSoundFile(source, target, failure_series_start_,
                                                   failure_check_time_, &report);
    if (!moved)
        move_problems.push_back({source, target, report});
    return moved;
}

std::vector<RunFiler::PlannedMove> RunFiler::PlanSoundFiles(const Features& record,
                                                            int slave_count,
                                                            const FiledSound& sound)
{
    std::vector<PlannedMove> moves;
    // i: the channel of the file; k: the output folder of the parameter block it goes to.
    auto plan = [&](int i, int k, const QString& folder, const QString& name) {
        PlannedMove m;
        m.channel = i;
        m.source = sound.sound_file[i];
        m.folder = folder;
        m.name = name;
        // The folder is mapped, not the name: "\" and ":" are characters of a Linux name.
        m.target = platform::mapPath(folder) + name;
        constexpr int kFolders = std::extent_v<decltype(Toption::output_folder_sound)>;
        const QString wanted =
            option && k >= 0 && k < kFolders ? option->output_folder_sound[k] : QString();
        const QString meant = platform::mapPath(
            wanted.isEmpty() || !platform::mapsToLocalPath(wanted) ? folder : wanted);
        m.meant = meant.endsWith('/') ? meant : meant + QLatin1Char('/');
        moves.push_back(m);
    };
    if (slave_count > 0) {
        for (int i = 0; i <= slave_count && i < 11; ++i) {
            const QString folder = sound_output::SoundOutputFolder(i);
            plan(i, i, folder, SoundFileName(record, i, sound.sound_file[i]));
            channel_files[i] = folder + moves.back().name;
        }
    } else {
        plan(0, sound.channel, sound_output::SoundOutputFolder(sound.channel),
             SoundFileName(record, 0, sound.sound_file[0]));
    }
    // The rows name the master channel's file.
    sound_path = moves.front().folder + moves.front().name;
    file_name = moves.front().name;
    return moves;
}

void RunFiler::MoveSoundFiles(std::vector<PlannedMove>& moves, int slave_count,
                              const std::function<void()>& note)
{
    for (PlannedMove& m : moves) {
        QString stored;  // the stored form of where the file is now
        if (m.source.isEmpty()) {
            m.now_at = m.target;  // no file to move
            stored = m.folder + m.name;
        } else {
            // Before the file goes to a place the note does not give it (the rescue folder), the
            // note names that place: a program that dies right after the move leaves a note
            // that says where the file is.
            const sound_output::BeforeMove before = [&](const QString& place) {
                if (!note || place == m.noted)
                    return;
                m.noted = place;
                note();
            };
            sound_output::MoveReport report;
            const bool moved =
                sound_output::MoveSoundFile(m.source, m.target, failure_series_start_,
                                            failure_check_time_, &report, &m.now_at, before);
            m.noted = m.now_at;
            if (after_move)
                after_move(m.now_at);
            if (!moved)
                move_problems.push_back({m.source, m.target, report});
            if (m.now_at == m.target)
                stored = m.folder + m.name;
            else if (m.now_at == platform::mapPath(m.source))
                stored = m.source;
            else
                stored = sound_output::kRescueFolder + platform::fileNameOf(m.now_at);
        }
        if (slave_count > 0 && m.channel < 11)
            channel_files[m.channel] = stored;
        if (m.channel == 0)
            sound_path = stored;
    }
}

bool RunFiler::StayedUnderRows(const std::vector<PlannedMove>& moves)
{
    for (const PlannedMove& m : moves)
        if (!m.source.isEmpty() && m.now_at == platform::mapPath(m.source))
            return true;
    return false;
}

bool RunFiler::ReturnSoundFiles(const std::vector<PlannedMove>& moves, const QString& note)
{
    bool back = true;
    for (const PlannedMove& m : moves) {
        const QString source = platform::mapPath(m.source);
        if (m.source.isEmpty() || m.now_at.isEmpty() || m.now_at == source)
            continue;
        // When the way back fails, the file stays safe where it went, and its note with it.
        if (!platform::moveFileSafely(m.now_at, source).isEmpty())
            back = false;
    }
    if (back && !note.isEmpty())
        QFile::remove(note);
    return back;
}

void RunFiler::SaveSoundFiles(const CKX_FeatureCalc& engine, const FiledSound& sound)
{
    std::vector<PlannedMove> moves = PlanSoundFiles(engine.syllable, engine.slave_count, sound);
    MoveSoundFiles(moves, engine.slave_count);
}

// ---------------------------------------------------------------- rows

namespace {

// A syllable's row, naming file_name with comments; its start and duration in ms by the frame
// spacing ms.
TDataForm::SyllableRow SyllableRowOf(const Features& r, double ms, const QString& file_name,
                                     const QString& comments)
{
    const double values[34] = {
        r.start_on * ms,
        r.duration * ms,
        double(r.mean_pitch),
        double(r.mean_principal_contour),
        r.mean_FM * 0.1,
        r.mean_entropy * 0.01,
        r.mean_goodness_of_pitch * 0.1,
        double(r.mean_mean_frequency),
        r.mean_am2 * 0.00001,
        r.mean_amplitude * 0.1,
        r.mean_continuity_f * 0.01,
        r.mean_continuity_t * 0.01,
        r.mean_slope * 0.01,
        double(r.min_pitch),
        double(r.min_principal_contour),
        r.min_FM * 0.1,
        r.min_entropy * 0.01,
        double(r.min_peakFr),
        r.min_slope * 0.01,
        double(r.max_pitch),
        double(r.max_principal_contour),
        r.max_FM * 0.1,
        r.max_entropy * 0.01,
        double(r.max_peakFr),
        r.max_slope * 0.01,
        double(r.max_amplitude),
        r.max_continuity_f * 0.01,
        r.max_continuity_t * 0.01,
        r.var_pitch * 1000.0,
        double(r.var_FM),
        r.var_entropy * 0.01,
        r.var_goodness_of_pitch * 100.0,
        r.var_mean_frequency * 1000.0,
        r.var_am * 0.00001,
    };
    TDataForm::SyllableRow row;
    for (int i = 0; i < 34; ++i)
        row.reals[i] = static_cast<float>(values[i]);
    row.serial_number = r.serial_number;
    row.bird_ID = r.bird_ID;
    row.month = r.month;
    row.day = r.day;
    row.hour = r.hour;
    row.minute = r.minute;
    row.second = r.second;
    row.file_name = file_name;
    row.comments = comments;
    return row;
}

}  // namespace

void RunFiler::SaveSyllableRow(const Features& r, double ms)
{
    Database(gateway_).InsertSyllableRows(choices.tables.syllable_table,
                                          {SyllableRowOf(r, ms, file_name, comments)});
}

bool RunFiler::WriteRawFeatures(const CKX_FeatureCalc& engine, const FiledSound& sound,
                                bool accepted)
{
    return WriteRawFeatures(AnalysisOf(engine), sound, accepted, true,
                            platform::mapPath(sound_path.isEmpty() ? sound.sound_file[0]
                                                                   : sound_path));
}

bool RunFiler::WriteRawFeatures(const FiledAnalysis& e, const FiledSound& sound, bool accepted,
                                bool may_delete_rejected, const QString& stored_file)
{
    const FilingChoices& c = choices;
    if (!accepted || !c.save_raw_features) {
        // Only a file that was not accepted is deleted, and only when the user asked for it.
        if (!accepted && c.delete_rejected && may_delete_rejected && !sound.sound_file[0].isEmpty())
            QFile::remove(platform::mapPath(sound.sound_file[0]));
        frames_saved = 0;
        return false;
    }

    TDataForm& gateway = Database(gateway_);
    FileTransaction transaction(gateway, transaction_depth_);
    file_index = gateway.InsertFileRowInto(c.tables.file_table, c.tables.bird_ID, stored_file,
                                           sound.serial_number, sound.bird_age, c.channel_index,
                                           c.tables.raw_features_table);
    const int32_t start = raw_export::StartTime(sound.ms_of_day, raw_time);
    int32_t t = start;
    int written = 0;
    // The rows go to the scratch file a block at a time: the text of a whole file is never
    // held.
    const int width = e.RowWidth();
    const int frames = width > 0 ? std::max(e.frame, 0) : 0;
    constexpr int kBlockFrames = 8192;
    auto nextBlock = [&](std::string& block) {
        if (written >= frames)
            return false;
        const int end = std::min(frames, written + kBlockFrames);
        block.reserve(static_cast<size_t>(end - written) * (40 + 7 * static_cast<size_t>(width)));
        for (int i = written + 1; i <= end; ++i) {
            t = raw_export::FrameTime(start, i, e.ms_per_frame, t);
            raw_export::AppendLine(block, t, file_index, e.RowValues(i), width);
        }
        written = end;
        return true;
    };
    load_statement =
        gateway.LoadRawFeatureRows(nextBlock, c.tables.raw_features_table, e.slave_count);
    transaction.Commit();
    raw_time = t;
    frames_saved = written;
    return true;
}

// ---------------------------------------------------------------- end of file

void RunFiler::EndOfFile(const CKX_FeatureCalc& engine, const FiledSound& sound)
{
    EndOfFile(AnalysisOf(engine), sound);
}

void RunFiler::EndOfFile(const FiledAnalysis& engine, const FiledSound& sound)
{
    const FilingChoices& c = choices;
    std::vector<PlannedMove> moves;
    QString stored_file;  // the master's sound file where the rows will say it is
    if (c.move_sound_files) {
        moves = PlanSoundFiles(engine.syllable, engine.slave_count, sound);
        stored_file = moves.front().target;
    } else {
        sound_path = sound.sound_file[0];
        stored_file = platform::mapPath(sound.sound_file[0]);
        file_name = platform::fileNameOf(stored_file);
    }

    // The file's rows, together or not at all: the syllables of the file's run.
    const int n = std::min<int>(std::max(engine.syllable_number, 0),
                                static_cast<int>(engine.syllables.size()));
    frames_saved = 0;
    syllables_saved = 0;
    rows_stored = false;
    const bool syllable_rows = c.save_syllables && !c.slave_columns;
    if (c.save_raw_features || (syllable_rows && n > 0)) {
        // What the writers change besides the rows goes back too when the rows do.
        const int kept_raw_time = raw_time;
        // What the file's rows are, for the question whether a lost COMMIT stored them.
        bool file_row = false;
        int rows = 0;
        qint64 first_recnum = 0;
        TDataForm::SyllableRecnums recnums;
        bool committing = false;
        // The note of the moves while the rows are not committed.
        const QString note = c.notes.isEmpty() || moves.empty()
                                 ? QString()
                                 : filing_note::NotePath(c.notes,
                                                         platform::mapPath(moves.front().source));
        const size_t kept_problems = move_problems.size();
        auto undo = [&] {
            raw_time = kept_raw_time;
            frames_saved = 0;
            // No rows name the file: it goes back to where it was.
            const bool back = ReturnSoundFiles(moves, note);
            if (back)
                for (PlannedMove& m : moves)
                    m.now_at.clear();
            return back;
        };
        QString database;
        auto writeNote = [&](TDataForm& gateway) {
            if (note.isEmpty())
                return;
            if (database.isEmpty())
                database = gateway.MyConnection1.database();
            filing_note::Note said;
            said.database = database;
            if (file_row) {
                said.file_table = c.tables.file_table;
                said.file_index = file_index;
            }
            if (rows > 0) {
                said.syllable_table = c.tables.syllable_table;
                said.first_recnum = first_recnum;
            }
            said.file_name = file_name;
            for (PlannedMove& m : moves) {
                if (m.source.isEmpty())
                    continue;
                const QString source = platform::mapPath(m.source);
                if (m.bytes < 0) {
                    // What the file is, so that a settle moves back only this one: the bytes
                    // that were analysed, read before they move.
                    const QFileInfo f(source);
                    m.bytes = f.size();
                    m.modified = f.lastModified().toMSecsSinceEpoch();
                    m.digest = filing_note::Digest(source);
                }
                if (m.noted.isEmpty())
                    m.noted = m.target;
                // Should the file stay where it was under stored rows, it goes later into the
                // output folder it was meant for, under the name the rows give it.
                const QString later = m.meant + (m.channel == 0 ? file_name : m.name);
                said.moves.push_back({source, m.noted, later, m.bytes, m.modified, m.digest});
            }
            filing_note::Write(note, said);
        };
        TDataForm* note_gateway = nullptr;
        const std::function<void()> rewriteNote = [&] { writeNote(*note_gateway); };
        const QString planned_name = file_name;
        // Only the transaction's owner can write its rows once more.
        const bool owns_transaction = transaction_depth_ == 0;
        // A deadlock with another writer of the same tables undoes the whole transaction: it
        // is tried once more, as the server advises; a second one stops the run.
        for (int attempt = 1;; ++attempt) {
            file_name = planned_name;
            file_row = false;
            rows = 0;
            first_recnum = 0;
            for (PlannedMove& m : moves)
                m.noted.clear();
            try {
                TDataForm& gateway = Database(gateway_);
                note_gateway = &gateway;
                FileTransaction transaction(gateway, transaction_depth_);
                file_row = c.save_raw_features
                           && WriteRawFeatures(engine, sound, true, false, stored_file);
                if (syllable_rows) {
                    std::vector<TDataForm::SyllableRow> values;
                    values.reserve(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i) {
                        // Every row names the run's animal.
                        Features r = engine.syllables[static_cast<size_t>(i)];
                        r.bird_ID = c.tables.bird_ID;
                        values.push_back(
                            SyllableRowOf(r, engine.ms_per_frame, file_name, comments));
                    }
                    rows = n;
                    recnums = gateway.InsertSyllableRows(c.tables.syllable_table, values);
                    first_recnum = recnums.first;
                }
                // The sound file goes while the rows can still follow it: a file that ends up
                // under another name (a name taken in the rescue folder) or stays where it was
                // is named as it is stored. The note of the moves stands before the first of
                // them.
                writeNote(gateway);
                MoveSoundFiles(moves, engine.slave_count,
                               note.isEmpty() ? std::function<void()>() : rewriteNote);
                if (!moves.empty()) {
                    const QString stored_name = platform::fileNameOf(moves.front().now_at);
                    if (stored_name != file_name) {
                        if (file_row)
                            gateway.RenameFileRowIn(c.tables.file_table, file_index,
                                                    stored_name);
                        if (rows > 0)
                            gateway.RenameSyllableRowsFile(
                                c.tables.syllable_table, static_cast<int>(first_recnum),
                                static_cast<int>(gateway.LastSyllableRecnum(recnums)),
                                file_name, stored_name);
                        file_name = stored_name;
                    }
                }
                // The note says where the files are now and what the rows call them.
                writeNote(gateway);
                if (between_move_and_commit)
                    between_move_and_commit();
                committing = true;
                transaction.Commit();
                rows_stored = true;
                if (!note.isEmpty() && !StayedUnderRows(moves))
                    QFile::remove(note);
                break;
            } catch (const platform::db::DbError& e) {
                if (!committing && e.code() == kDeadlock) {
                    // A file that could not go back stays where it went, named by its note:
                    // it is not moved once more from where it no longer is.
                    if (!undo() || !owns_transaction)
                        throw;
                    if (attempt == 1) {
                        // The files are back: what went wrong with their moves is not told,
                        // the next attempt moves them again.
                        move_problems.erase(
                            move_problems.begin() + static_cast<std::ptrdiff_t>(kept_problems),
                            move_problems.end());
                        continue;
                    }
                    throw platform::db::DbError(
                        QStringLiteral("The rows of %1 ran twice into a deadlock with another "
                                       "program writing the same tables (the database server "
                                       "undid them both times), so nothing of the file was "
                                       "stored and its sound file stays where it was. Another "
                                       "batch or window is filing into %2 under another file "
                                       "table than %3: let it finish, or give each batch a "
                                       "name of its own, then start this batch again to file "
                                       "the rest. The server said: %4")
                            .arg(platform::mapPath(sound.sound_file[0]),
                                 c.save_raw_features ? c.tables.raw_features_table
                                                     : c.tables.syllable_table,
                                 c.tables.file_table, e.message()),
                        e.code(), e.statement());
                }
                // A COMMIT whose answer was lost may have stored the rows: then the file is
                // stored, and stays where they say. When the server cannot tell, the note stays
                // for the next Start to settle.
                if (!committing || !StoredAfterAll(e, file_row, rows, first_recnum)) {
                    undo();
                    throw;
                }
                rows_stored = true;
                if (!note.isEmpty() && !StayedUnderRows(moves))
                    QFile::remove(note);
                break;
            } catch (...) {
                undo();
                throw;
            }
        }
    } else {
        MoveSoundFiles(moves, engine.slave_count);
    }
    if (c.save_syllables && n > 0) {
        syllables_saved = n;
        last_syllable = engine.syllables[static_cast<size_t>(n - 1)];
    }

    if (c.live_channel >= 1 && c.live_channel <= 8) {
        for (int i = 0; i < n; ++i) {
            const Features& r = engine.syllables[static_cast<size_t>(i)];
            const double d = r.duration * engine.ms_per_frame;
            const double fm = r.mean_FM * 0.1;
            int* tally = syllable_tally;
            if (d < 100) {
                if (fm < 15)
                    tally[0] += 1;
                else if (r.mean_pitch < 3001)
                    tally[2] += 1;
                else
                    tally[1] += 1;
            } else {
                if (fm < 15)
                    tally[3] += 2;
                else if (r.mean_pitch < 2001)
                    tally[5] += 2;
                else
                    tally[4] += 2;
            }
        }
    }
}

bool RunFiler::StoredAfterAll(const platform::db::DbError& failure, bool file_row, int rows,
                              qint64 first_recnum)
{
    TDataForm& gateway = Database(gateway_);
    if (!file_row && rows <= 0)
        return false;
    try {
        // A server that did not answer the COMMIT in time is not asked again while the file is
        // filed: the question would wait for it once more.
        if (gateway.MyConnection1.givenUp())
            throw platform::db::DbError(QStringLiteral("the server did not answer"));
        if (file_row)
            return gateway.FileRowStored(choices.tables.file_table, file_index, file_name);
        return gateway.SyllableRowStored(choices.tables.syllable_table, first_recnum, file_name);
    } catch (const platform::db::DbError& e) {
        // Moved back, a stored file would be taken again and filed twice: it stays where its
        // rows, if they are there, name it.
        throw platform::db::DbError(
            failure.message()
                + QStringLiteral(" Whether the rows of %1 were stored could not be told (%2); "
                                 "the sound file stays where they would name it.")
                      .arg(platform::mapPath(sound_path.isEmpty() ? file_name : sound_path),
                           e.message()),
            failure.code(), failure.statement());
    }
}

int RunFiler::FlushSyllables(const CKX_FeatureCalc& engine, const FiledSound& sound)
{
    if (engine.syllable_number != 0) {
        FiledSound master = sound;
        master.channel = 0;
        EndOfFile(engine, master);
    }
    if (engine.syllable_number > 0)
        flushed_syllables += engine.syllable_number;
    return flushed_syllables;
}

// ---------------------------------------------------------------- rejected files

std::vector<MisfiledFile> RunFiler::TakeMisfiled()
{
    std::vector<MisfiledFile> misfiled;
    for (const sound_output::MoveOutcome& m : move_problems) {
        const QString file = platform::mapPath(m.source);
        const bool rescued = m.report.status == sound_output::MoveStatus::Rescued;
        misfiled.push_back({file, rescued ? m.report.rescue_path : file,
                            m.report.reason.isEmpty()
                                ? QStringLiteral("it could not be moved to %1")
                                      .arg(platform::mapPath(m.target))
                                : m.report.reason});
    }
    move_problems.clear();
    return misfiled;
}

RejectedFiling RunFiler::FileRejected(const QString& path)
{
    RejectedFiling done;
    const QString real = platform::mapPath(path);
    switch (choices.rejected) {
        case 1: {
            QFile file(real);
            if (file.remove()) {
                done.fate = RejectedFiling::Fate::Deleted;
            } else {
                done.fate = RejectedFiling::Fate::Misfiled;
                done.misfiled.push_back(
                    {real, real,
                     QStringLiteral("it was rejected, but could not be deleted: ")
                         + file.errorString()});
            }
            break;
        }
        case 2: {
            // The folder of the choice, or the rescue folder when it cannot be made.
            QString folder_problem;
            QString folder;
            if (option) {
                option->output_error_text.clear();
                folder = sound_output::SoundOutputFolderOf(choices.rejected_folder);
                folder_problem = option->output_error_text;
            } else {
                folder = sound_output::SoundOutputFolderOf(choices.rejected_folder);
            }
            // The folder is mapped, then the name appended: "\" and ":" are characters of a
            // Linux name.
            const QString target = platform::mapPath(folder) + QFileInfo(real).fileName();
            if (QFileInfo(target).absoluteFilePath() == QFileInfo(real).absoluteFilePath()) {
                done.fate = RejectedFiling::Fate::InFolderAlready;
                break;
            }
            if (MoveSoundFile(real, target)) {
                if (folder_problem.isEmpty()) {
                    done.fate = RejectedFiling::Fate::Moved;
                    done.moved_to = target;
                } else {
                    done.fate = RejectedFiling::Fate::Misfiled;
                    done.misfiled.push_back(
                        {real, target,
                         folder_problem
                             + QStringLiteral(" (the folder %1 could not be made)")
                                   .arg(platform::mapPath(choices.rejected_folder))});
                }
            } else {
                done.fate = RejectedFiling::Fate::Misfiled;
            }
            break;
        }
        default:
            break;
    }
    for (MisfiledFile& m : TakeMisfiled())
        done.misfiled.push_back(std::move(m));
    return done;
}

// ---------------------------------------------------------------- the parameter block

FilingChoices ChoicesOfBlock(const Toption& o, const TDataForm* gateway)
{
    FilingChoices c;
    c.tables = {o.syllable_table, o.raw_features_table,
                gateway ? gateway->file_table_name : QStringLiteral("file_table"), o.bird_ID};
    c.save_raw_features = o.save_raw_features;
    c.save_syllables = o.save_syllables;
    c.slave_columns = o.slave_columns;
    c.move_sound_files = o.move_sound_files;
    c.keep_file_names = o.keep_file_names;
    c.delete_rejected = o.delete_rejected;
    c.channel_index = o.channel_index;
    c.live_channel = o.live_channel;
    return c;
}

FiledSound SoundOfBlock(const Toption& o, int channel)
{
    FiledSound s;
    for (int i = 0; i < 11; ++i)
        s.sound_file[i] = o.sound_file[i];
    s.channel = channel;
    s.serial_number = o.serial_number;
    s.ms_of_day = o.ms_of_day;
    s.bird_age = o.bird_age;
    return s;
}
