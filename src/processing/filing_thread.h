#pragma once
// FilingThread, a run's filer that files while the engine analyses: the rows of each file go
// into their tables on a thread and a database connection of its own, with every rule of the
// filer (one transaction per file, the file index claimed in it, nothing stored when the server
// goes away). The run driver hands each analysed file over (Submit: the engine's results and
// the recording facts are copied then, so the engine can go on) and takes what became of it
// (Collect) before it tells any later outcome, so outcomes keep the order of the files. Two
// files may be handed over at once (the second waits for the first), so that a file that takes
// long to file does not hold up the analysis of the next one.
//
// The thread files the files one after the other, in their order. After a file that was not
// accepted, or whose filing failed, it takes no later file until that one is collected: a run
// that ends there (a database failure, a halt of the output stage) leaves the files after it
// untouched.
//
// What the thread touches is its own: its connection, its filer and the copies of the results.
// The parameter block, the widgets and the program's gateway stay with the thread that owns
// the run (the user-interface thread): the recording facts are read from the block there, a
// rejected file is deleted or moved there (Collect), and a new day's raw-feature table is told
// to the owner there. The run's choices leave accepted files where they are (the batch's):
// moving them is the output stage's, whose counts are the program's.
#include "processing/run_adapters.h"
#include "processing/run_filer.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDataForm;
struct LoginValues;

class FilingThread : public RunFiling {
public:
    // The thread connects with the login, server and current database of `gateway` (and its
    // test hook), and files into its file table with its file-index counters (no gateway: it
    // writes no rows); `engine` is read at each Submit. choices: the run's (accepted files are
    // not moved).
    FilingThread(TDataForm* gateway, const CKX_FeatureCalc& engine, const FilingChoices& choices);
    // Lets go of the files not begun, waits for the file being filed, then closes the thread's
    // connection.
    ~FilingThread() override;
    FilingThread(const FilingThread&) = delete;
    FilingThread& operator=(const FilingThread&) = delete;

    // As FilerRun's, set before the run's first file.
    RawRowChoices raw;
    // Told, on the owner's thread, the name of the raw-feature table a new recording day
    // begins.
    std::function<void(const QString& raw_table)> raw_table_changed;

    // Notes the file's recording day and facts from the parameter block.
    void Prepare(const QString& path) override;
    // Submit and Collect in one.
    FilingReport File(const QString& path, bool accepted) override;
    QString HaltReason() const override;
    bool Overlaps() const override { return true; }
    void Submit(const QString& path, bool accepted) override;
    FilingReport Collect() override;
    int Depth() const override { return kDepth; }
    void Abandon() override;

    // Files handed over and not yet collected, at most.
    static constexpr int kDepth = 2;

private:
    // The recording facts of a file, read from the parameter block before its analysis.
    struct Facts {
        int year = 0, month = 0, day = 0;  // its recording day
        FiledSound sound;
    };
    // What the thread is to do with one file.
    struct Job {
        QString path;
        bool accepted = false;
        Facts facts;
        RawRowChoices raw;
        std::unique_ptr<FiledAnalysis> analysis;  // accepted: the engine's results
    };
    // What it did.
    struct Done {
        QString path;
        bool accepted = false;
        FilingReport report;
        std::exception_ptr failure;
        QString raw_table;  // a new day's raw-feature table ("" none)
    };
    // How the thread's gateway is made: like the owner's.
    struct Login;

    // The thread: connects (login null: no connection), then files each job handed over.
    void Work(const Login* login);

    const CKX_FeatureCalc& engine_;
    FilingChoices choices_;
    // Set on the owner's thread by Prepare, for the next Submit.
    Facts next_;

    // The thread's own; the owner reads them only while no file is being filed.
    RunFiler filer_{nullptr};
    FilerRun run_;
    QString raw_table_;  // a new day's table, told at Done

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;    // handed over, not begun
    std::deque<Done> done_;   // filed, not collected
    // Why the files after a failed one are not filed (null: none failed).
    std::exception_ptr broken_;
    int in_flight_ = 0;       // handed over and not yet collected
    bool filing_ = false;     // the thread files a job
    bool held_ = false;       // the last file done waits to be collected before the next begins
    bool quit_ = false;
    // Storage of results no longer needed, for the next files.
    std::vector<std::unique_ptr<FiledAnalysis>> spare_;
    std::thread thread_;
};
