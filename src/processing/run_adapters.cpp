// The real engine and filer of a run.
#include "processing/run_adapters.h"

#include "engine/feature_calc.h"
#include "processing/option.h"
#include "engine/wav_iterator.h"
#include "store/dataform.h"
#include "processing/analysis_memory.h"
#include "processing/batch_tables.h"
#include "processing/raw_export.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---------------------------------------------------------------- the engine

EngineRun::EngineRun(CKX_FeatureCalc& engine, CWavIterator* readers, int slave_count)
    : engine_(engine), readers_(readers), slave_count_(slave_count)
{
}

void EngineRun::SetSlaveFiles(const QStringList& files)
{
    slave_files_ = files;
    slave_count_ = static_cast<int>(std::min<qsizetype>(files.size(), 10));
}

QString EngineRun::Prepare(const QString& path)
{
    if (!option)
        return QStringLiteral("there are no analysis parameters");
    Toption& o = *option;
    try {
        o.ExtractTimeStamp(path);
    } catch (const std::runtime_error& e) {
        const QString why = QString::fromLocal8Bit(e.what());
        return why.isEmpty() ? QStringLiteral("its recording time could not be found") : why;
    }
    // The animal's age in days on the recording day, counted from the run's reference date.
    o.bird_age = static_cast<int>(std::floor(o.serial_number)) - reference_date;
    const QString bird_ID = parameters.recording.bird_ID;
    parameters.recording = o.Snapshot().recording;
    parameters.recording.bird_ID = bird_ID;
    return {};
}

int EngineRun::Calc()
{
    CWavIterator* readers[11];
    for (int i = 0; i < 11; ++i)
        readers[i] = &readers_[i];
    return engine_.Calc(parameters, readers, slave_count_);
}

EngineVerdict EngineRun::Analyse(const QString& path)
{
    EngineVerdict v;
    CWavIterator& reader = readers_[0];
    // A stereo file is read on the channel the Options window chose: the master's file and the
    // files of the slave channels recorded with it alike.
    const int stereo_channel = option ? option->channel.itemIndex() : CWavIterator::UseLeft;
    if (reader.Open(path, stereo_channel) == CWavIterator::kOpenFailed) {
        v.kind = EngineVerdict::Kind::Unreadable;
        v.reason = reader.ErrorText();
        return v;
    }
    // A file cut short is refused, as a live window refuses it, rather than filed as whole:
    // its rows would stand for a recording of which they hold only the beginning.
    if (!reader.CutShort().isEmpty()) {
        v.kind = EngineVerdict::Kind::Unreadable;
        v.reason = reader.CutShort();
        reader.Close();
        return v;
    }
    if (filter)
        reader.SetFilter(filter);
    if (reader.SampleRate() > 0)
        v.sound_seconds =
            static_cast<double>(reader.SampleCount()) / static_cast<double>(reader.SampleRate());
    const int advance = static_cast<int>(parameters.advance_window);
    if (advance >= 1 && reader.SampleCount() < advance) {
        v.kind = EngineVerdict::Kind::TooShort;
        v.reason = QStringLiteral("it holds %1 samples, fewer than one frame advance (%2): "
                                  "too short to be analysed")
                       .arg(reader.SampleCount())
                       .arg(advance);
        reader.Close();
        return v;
    }
    // A sound whose analysis would not fit the memory the program can take now is refused
    // before the analysis begins (it would end the program): the run goes on with the next.
    // Its results' rows take 2 bytes a value with the filer while the engine holds them.
    const int slaves = std::clamp(slave_count_, 0, raw_export::kMaxSlaves);
    // So is a sound longer than a whole analysis reads: its end would be left out unsaid.
    QString refusal = AnalysisLengthRefusal(path, reader);
    if (refusal.isEmpty())
        refusal = AnalysisMemoryRefusal(
            path, reader, engine_, parameters, slaves, false,
            static_cast<int64_t>(sizeof(int16_t))
                * (raw_export::kFrameValues + slaves * raw_export::kSlaveValues));
    if (!refusal.isEmpty()) {
        v.kind = EngineVerdict::Kind::TooLarge;
        v.reason = refusal;
        reader.Close();
        return v;
    }
    // The slave channels recorded with it, on readers 1 .. N. A slave file that cannot be read
    // or is cut short refuses the recording as its master's file would be refused: its rows
    // would hold channels that are not there.
    for (int s = 1; s <= slave_count_ && s <= slave_files_.size(); ++s) {
        CWavIterator& slave = readers_[s];
        const QString& file = slave_files_[s - 1];
        QString why;
        if (slave.Open(file, stereo_channel) == CWavIterator::kOpenFailed)
            why = slave.ErrorText().isEmpty() ? QStringLiteral("it could not be opened")
                                              : slave.ErrorText();
        else
            why = slave.CutShort();
        if (!why.isEmpty()) {
            v.kind = EngineVerdict::Kind::Unreadable;
            v.reason = QStringLiteral("its slave file %1 is refused: %2")
                           .arg(QFileInfo(file).fileName(), why);
            for (int k = 0; k <= s; ++k)
                readers_[k].Close();
            return v;
        }
    }
    // The results are this file's alone: no syllable of a file before stays with them.
    engine_.syllables.clear();
    ++files_begun_;
    const int accepted = Calc();
    // Closing detaches the filter: it belongs to the owner and serves this file only.
    for (int s = 0; s <= slave_count_; ++s)
        readers_[s].Close();
    v.kind = accepted ? EngineVerdict::Kind::Accepted : EngineVerdict::Kind::Rejected;
    return v;
}

// ---------------------------------------------------------------- the filer

FilerRun::FilerRun(RunFiler& filer, const CKX_FeatureCalc& engine) : filer_(filer), engine_(engine)
{
    if (option) {
        last_year_ = option->year;
        last_month_ = option->month;
        last_day_ = option->day;
    }
}

void FilerRun::Prepare(const QString&)
{
    if (option)
        PrepareDay(option->year, option->month, option->day);
}

void FilerRun::PrepareDay(int year, int month, int day)
{
    if (raw.daily_tables && (day != last_day_ || month != last_month_ || year != last_year_)) {
        const QString R = batchtables::DatedRawTableName(raw.daily_base, month, day, year);
        filer_.choices.tables.raw_features_table = R;
        TDataForm* gateway = filer_.Gateway();
        if (filer_.choices.save_raw_features && gateway && !gateway->HasTable(R)) {
            // The rows of a new table start their clock again.
            filer_.raw_time = 0;
            gateway->CreateRawFeaturesTable(R, raw.slave_count);
        }
        if (raw_table_changed)
            raw_table_changed(R);
    }
    last_year_ = year;
    last_month_ = month;
    last_day_ = day;
    if (raw.own_clock && filer_.choices.save_raw_features)
        filer_.raw_time = 0;
}

FiledSound FilerRun::SoundOf(const QString& path)
{
    FiledSound sound;
    if (option)
        sound = SoundOfBlock(*option, 0);
    for (QString& f : sound.sound_file)
        f.clear();
    sound.sound_file[0] = path;
    return sound;
}

FilingReport FilerRun::File(const QString& path, bool accepted)
{
    if (!accepted)
        return FileRejected(path);
    analysis_.Take(engine_);
    const FilingReport report = FileAccepted(analysis_, SoundOf(path));
    analysis_.ReleaseLargeRows();
    return report;
}

FilingReport FilerRun::FileAccepted(const FiledAnalysis& analysis, const FiledSound& sound)
{
    FilingReport report;
    filer_.EndOfFile(analysis, sound);
    report.frames_saved = filer_.frames_saved;
    report.syllables_saved = filer_.syllables_saved;
    report.misfiled = filer_.TakeMisfiled();
    return report;
}

FilingReport FilerRun::FileRejected(const QString& path)
{
    FilingReport report;
    RejectedFiling done = filer_.FileRejected(path);
    report.fate = done.fate;
    report.moved_to = done.moved_to;
    report.misfiled = std::move(done.misfiled);
    return report;
}

QString FilerRun::HaltReason() const
{
    if (!option || !option->stop_processing)
        return {};
    return option->output_error_text.isEmpty() ? QStringLiteral("The output stage asked to stop.")
                                               : option->output_error_text;
}
