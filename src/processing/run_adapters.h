#pragma once
// The real engine and filer of a run driver: EngineRun has CKX_FeatureCalc analyse each file
// read through the owner's readers, FilerRun has a RunFiler file what the engine found.
#include "engine/run_parameters.h"
#include "processing/run_driver.h"

#include <QStringList>

#include <functional>

class CKX_FeatureCalc;
class CKX_PcmBufferFilter;
class CWavIterator;

class EngineRun : public RunEngine {
public:
    // readers: the owner's 11 readers (master and slave channels); slave_count slave channels
    // are analysed with the master.
    EngineRun(CKX_FeatureCalc& engine, CWavIterator* readers, int slave_count);

    // The parameters of the run (the owner's Toption::Snapshot() when the run begins): every
    // file is analysed with them, whatever the shared parameter block holds meanwhile; each
    // file of a run brings its own recording stamp (Prepare).
    RunParameters parameters;
    // The filter every file is read through (null: none).
    CKX_PcmBufferFilter* filter = nullptr;
    // The day serial that the animal's age of a file counts from (days since 30 December 1899).
    int reference_date = 0;
    // The slave channels analysed with the next file: their files (slave 1 first), opened on
    // readers 1 .. N before the analysis; the count given at construction is replaced by theirs.
    // A slave file that cannot be opened leaves its reader empty (the engine reads silence).
    void SetSlaveFiles(const QStringList& files);
    int SlaveCount() const { return slave_count_; }

    // The file's recording time into the parameter block (as its time-stamp setting says), the
    // animal's age on that day, and both into the recording stamp of the run's parameters.
    QString Prepare(const QString& path) override;
    // Opens the file on the channel the Options window chose, analyses it (the engine's
    // results then hold this file alone) and closes it.
    EngineVerdict Analyse(const QString& path) override;
    // Files whose analysis the engine has begun: its results are those of the last of them.
    int FilesBegun() const { return files_begun_; }

private:
    // The engine's analysis of the open file: 1 accepted, 0 not.
    int Calc();

    CKX_FeatureCalc& engine_;
    CWavIterator* readers_;
    int slave_count_;
    QStringList slave_files_;
    int files_begun_ = 0;
};

// Where a run's raw-feature rows go and how their clock runs.
struct RawRowChoices {
    // One raw-feature table per recording day, named from daily_base
    // (batchtables::DatedRawTableName), made with slave_count slave channels when it is new.
    bool daily_tables = false;
    QString daily_base;
    int slave_count = 0;
    // Each file's raw-feature rows count from its own recording time, not on from the rows of
    // the file before (the batch).
    bool own_clock = false;
};

class FilerRun : public RunFiling {
public:
    // The filer files what `engine` found; its choices are the run's.
    FilerRun(RunFiler& filer, const CKX_FeatureCalc& engine);

    RawRowChoices raw;
    // Told the name of the raw-feature table a new recording day begins.
    std::function<void(const QString& raw_table)> raw_table_changed;

    // With daily tables, the table of the file's day (made when raw features are saved and it
    // does not exist yet); the clock of the file's raw-feature rows.
    void Prepare(const QString& path) override;
    // An accepted file: the end-of-file step. Otherwise what the run does with rejected files.
    FilingReport File(const QString& path, bool accepted) override;
    QString HaltReason() const override;

    // Prepare by the file's recording day (the parameter block's when Prepare is called).
    void PrepareDay(int year, int month, int day);
    // The recording facts of `path` as the parameter block holds them.
    static FiledSound SoundOf(const QString& path);
    // File's two cases, from results taken from the engine and facts taken earlier.
    FilingReport FileAccepted(const FiledAnalysis& analysis, const FiledSound& sound);
    FilingReport FileRejected(const QString& path);

private:
    RunFiler& filer_;
    const CKX_FeatureCalc& engine_;
    FiledAnalysis analysis_;  // the engine's results of the file being filed
    // The recording day of the file before (the parameter block's when the run began).
    int last_year_ = 0, last_month_ = 0, last_day_ = 0;
};
