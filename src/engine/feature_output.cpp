// The output stage: after an accepted analysis the sound file goes to its output folder, and
// its file row, frame rows and syllable rows go into their tables, all in one transaction.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/option.h"
#include "engine/raw_export.h"
#include "engine/sound_output.h"
#include "frame/dataform.h"
#include "platform/filemove.h"
#include "platform/paths.h"

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

using feature_util::valueAt;

namespace {

// The rows of one file are written together or not at all. A transaction already open (the
// end-of-file step around the raw-feature writer) takes in the inner one. `depth` counts the
// levels open in one engine; a level counts only once its transaction is open.
class FileTransaction {
public:
    explicit FileTransaction(int& depth) : depth_(depth)
    {
        outer_ = depth_ == 0;
        if (outer_)
            DataForm->MyConnection1.exec(QStringLiteral("START TRANSACTION"));
        ++depth_;
    }
    ~FileTransaction()
    {
        --depth_;
        if (outer_ && !done_) {
            try {
                DataForm->MyConnection1.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            DataForm->ReleaseFileIndexClaim();
        }
    }
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;
    void Commit()
    {
        if (outer_) {
            DataForm->MyConnection1.exec(QStringLiteral("COMMIT"));
            // The file index claimed in the transaction is now in the file table.
            DataForm->ReleaseFileIndexClaim();
        }
        done_ = true;
    }

private:
    int& depth_;
    bool outer_ = false;
    bool done_ = false;
};

// Syllables written by FlushSyllables over the whole program run.
int flushed_syllables = 0;

}  // namespace

// ---------------------------------------------------------------- sound files

QString CKX_FeatureCalc::SoundFileName(int channel, const QString& input)
{
    if (option->keep_file_names)
        file_name = platform::fileNameOf(input);
    else
        file_name = sound_output::GeneratedFileName(channel, syllable.bird_ID,
                                                    syllable.serial_number, syllable.month,
                                                    syllable.day, syllable.hour, syllable.minute,
                                                    syllable.second);
    return file_name;
}

bool CKX_FeatureCalc::MoveSoundFile(const QString& source, const QString& target)
{
    if (source.isEmpty())
        return false;
    sound_output::MoveReport report;
    const bool moved = sound_output::MoveSoundFile(source, target, failure_series_start,
                                                   failure_check_time, &report);
    if (!moved)
        move_problems.push_back({source, target, report});
    return moved;
}

std::vector<CKX_FeatureCalc::PlannedMove> CKX_FeatureCalc::PlanSoundFiles(int channel)
{
    const Toption& o = *option;
    std::vector<PlannedMove> moves;
    auto plan = [&](int i, const QString& folder, const QString& name) {
        PlannedMove m;
        m.channel = i;
        m.source = o.sound_file[i];
        m.folder = folder;
        m.name = name;
        // The folder is mapped, not the name: "\" and ":" are characters of a Linux name.
        m.target = platform::mapPath(folder) + name;
        moves.push_back(m);
    };
    if (slave_count > 0) {
        for (int i = 0; i <= slave_count && i < 11; ++i) {
            const QString folder = sound_output::SoundOutputFolder(i);
            plan(i, folder, SoundFileName(i, o.sound_file[i]));
            channel_files[i] = folder + moves.back().name;
        }
    } else {
        plan(0, sound_output::SoundOutputFolder(channel), SoundFileName(0, o.sound_file[0]));
    }
    // The rows name the master channel's file.
    sound_path = moves.front().folder + moves.front().name;
    file_name = moves.front().name;
    return moves;
}

void CKX_FeatureCalc::MoveSoundFiles(std::vector<PlannedMove>& moves)
{
    for (PlannedMove& m : moves) {
        QString stored;  // the stored form of where the file is now
        if (m.source.isEmpty()) {
            m.now_at = m.target;  // no file to move
            stored = m.folder + m.name;
        } else {
            sound_output::MoveReport report;
            if (!sound_output::MoveSoundFile(m.source, m.target, failure_series_start,
                                             failure_check_time, &report, &m.now_at))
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

void CKX_FeatureCalc::ReturnSoundFiles(const std::vector<PlannedMove>& moves)
{
    for (const PlannedMove& m : moves) {
        const QString source = platform::mapPath(m.source);
        if (m.source.isEmpty() || m.now_at.isEmpty() || m.now_at == source)
            continue;
        // When the way back fails, the file stays safe where it went.
        platform::moveFileSafely(m.now_at, source);
    }
}

void CKX_FeatureCalc::SaveSoundFiles(int channel)
{
    std::vector<PlannedMove> moves = PlanSoundFiles(channel);
    MoveSoundFiles(moves);
}

// ---------------------------------------------------------------- rows

void CKX_FeatureCalc::SaveSyllableRow()
{
    const Toption& o = *option;
    const double ms = ms_per_frame;
    const Features& r = syllable;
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
    float reals[34];
    for (int i = 0; i < 34; ++i)
        reals[i] = static_cast<float>(values[i]);
    DataForm->InsertSyllableRow(o.syllable_table, r.serial_number, r.bird_ID, reals, r.month,
                                r.day, r.hour, r.minute, r.second, file_name, comments);
}

bool CKX_FeatureCalc::WriteRawFeatures()
{
    return WriteRawFeatures(true, platform::mapPath(sound_path));
}

bool CKX_FeatureCalc::WriteRawFeatures(bool may_delete_rejected, const QString& stored_file)
{
    Toption& o = *option;
    const bool accepted = SoundDetected() || o.accept_all_files;
    if (!accepted || !o.save_raw_features) {
        // Only a file that was not accepted is deleted, and only when the user asked for it.
        if (!accepted && o.delete_rejected && may_delete_rejected && !o.sound_file[0].isEmpty())
            QFile::remove(platform::mapPath(o.sound_file[0]));
        syllables.clear();
        o.frames_saved = 0;
        return false;
    }

    FileTransaction transaction(transaction_depth);
    file_index = DataForm->InsertFileRow(o.bird_ID, stored_file, o.serial_number, o.bird_age,
                                         o.channel_index, o.raw_features_table);
    const int32_t start = raw_export::StartTime(o.ms_of_day, raw_time);
    int32_t t = start;
    std::string text;
    int written = 0;
    if (slave_count <= raw_export::kMaxSlaves) {
        const int k = std::max(slave_count, 0);
        text.reserve(static_cast<size_t>(std::max(frame, 0)) * (80 + 40 * k));
        double v[raw_export::kFrameValues + raw_export::kMaxSlaves * raw_export::kSlaveValues];
        for (int i = 1; i <= frame; ++i) {
            t = raw_export::FrameTime(start, i, ms_per_frame, t);
            v[0] = valueAt(amplitude, i);
            v[1] = valueAt(mean_frequency_amp, i);
            v[2] = valueAt(pitch, i);
            v[3] = valueAt(mean_frequency, i);
            v[4] = valueAt(FM, i) * 10.0f;
            v[5] = valueAt(am, i) * 100.0f;
            v[6] = valueAt(goodness, i);
            v[7] = valueAt(entropy, i) * 100.0f;
            v[8] = valueAt(principal_frequency, i) - 120.0f;
            v[9] = valueAt(slope, i) - 120.0f;
            v[10] = valueAt(continuity_t, i) * 100.0f;
            v[11] = valueAt(continuity_f, i) * 100.0f;
            const SlaveFrame* s = k > 0 ? SlaveFrames(i) : nullptr;
            for (int j = 0; j < k; ++j) {
                double* w = v + raw_export::kFrameValues + j * raw_export::kSlaveValues;
                const SlaveFrame sf = s ? s[j] : SlaveFrame{};
                w[0] = sf.amplitude;
                w[1] = sf.entropy;
                w[2] = sf.peak_bin + 100;
                w[3] = static_cast<int16_t>(sf.peak_power);
                w[4] = sf.band_power;
            }
            raw_export::AppendLine(text, t, file_index, v, k);
            ++written;
        }
    }
    load_statement = raw_export::LoadIntoTable(text, o.raw_features_table, slave_count);
    transaction.Commit();
    raw_time = t;
    o.frames_saved = written;
    return true;
}

// ---------------------------------------------------------------- end of file

void CKX_FeatureCalc::EndOfFile(int channel)
{
    Toption& o = *option;
    std::vector<PlannedMove> moves;
    QString stored_file;  // the master's sound file where the rows will say it is
    if (o.move_sound_files) {
        moves = PlanSoundFiles(channel);
        stored_file = moves.front().target;
    } else {
        sound_path = o.sound_file[0];
        stored_file = platform::mapPath(o.sound_file[0]);
        file_name = platform::fileNameOf(stored_file);
    }

    // The file's rows, together or not at all. The syllables are those of the file (the
    // rejected path of the raw-feature writer drops them).
    auto pending = [&] {
        return std::min<int>(std::max(syllable_number, 0), static_cast<int>(syllables.size()));
    };
    const bool syllable_rows = o.save_syllables && !o.slave_columns;
    if (o.save_raw_features || (syllable_rows && pending() > 0)) {
        // What the writers change besides the rows goes back too when the rows do.
        const int kept_raw_time = raw_time;
        const int kept_frames_saved = o.frames_saved;
        try {
            FileTransaction transaction(transaction_depth);
            const bool file_row = o.save_raw_features && WriteRawFeatures(false, stored_file);
            int rows = 0;
            qint64 first_recnum = 0;
            if (syllable_rows) {
                rows = pending();
                for (int i = 0; i < rows; ++i) {
                    syllable = syllables[static_cast<size_t>(i)];
                    SaveSyllableRow();
                    if (i == 0)
                        first_recnum = DataForm->MyConnection1.lastInsertId();
                }
            }
            // The sound file goes while the rows can still follow it: a file that ends up under
            // another name (a name taken in the rescue folder) or stays where it was is named
            // as it is stored.
            MoveSoundFiles(moves);
            if (!moves.empty()) {
                const QString stored_name = platform::fileNameOf(moves.front().now_at);
                if (stored_name != file_name) {
                    if (file_row)
                        DataForm->RenameFileRow(file_index, stored_name);
                    if (rows > 0)
                        DataForm->RenameSyllableRowsFile(
                            o.syllable_table, static_cast<int>(first_recnum),
                            static_cast<int>(DataForm->MyConnection1.lastInsertId()), file_name,
                            stored_name);
                    file_name = stored_name;
                }
            }
            transaction.Commit();
        } catch (...) {
            raw_time = kept_raw_time;
            o.frames_saved = kept_frames_saved;
            // No rows name the file: it goes back to where it was.
            ReturnSoundFiles(moves);
            throw;
        }
    } else {
        MoveSoundFiles(moves);
    }
    const int n = pending();
    if (o.save_syllables && n > 0) {
        o.file_syllable_count += static_cast<float>(n);
        syllable = syllables[static_cast<size_t>(n - 1)];
    }

    const int c = o.live_channel;
    if (c >= 1 && c <= 8) {
        for (int i = 0; i < n; ++i) {
            const Features& r = syllables[static_cast<size_t>(i)];
            const double d = r.duration * ms_per_frame;
            const double fm = r.mean_FM * 0.1;
            int* tally = o.syllable_tally[c];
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

    syllables.clear();
}

int CKX_FeatureCalc::FlushSyllables()
{
    if (syllable_number != 0)
        EndOfFile(0);
    if (syllable_number > 0)
        flushed_syllables += syllable_number;
    syllable_number = 0;
    ClearSyllableStats();
    return flushed_syllables;
}
