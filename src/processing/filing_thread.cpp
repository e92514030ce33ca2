// The filer beside the analysis: a thread and a connection of its own per run.
#include "processing/filing_thread.h"

#include "processing/option.h"
#include "store/dataform.h"

#include <QElapsedTimer>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

// The owner's login, server, database, file table, file-index counters and test hook, copied on
// the owner's thread so that the worker can make a gateway of its own without touching the
// program's one.
struct FilingThread::Login {
    LoginValues values;
    QString file_table;
    std::array<int, 10> next_file_index{};
    std::function<bool(const QString&)> answer_lost;
    std::exception_ptr failure;  // the owner's gateway could not say its database
};

FilingThread::FilingThread(TDataForm* gateway, const CKX_FeatureCalc& engine,
                           const FilingChoices& choices)
    : engine_(engine), choices_(choices), run_(filer_, engine)
{
    // The check comes before any thread is started, so a refused choice leaves no thread to join.
    if (choices.move_sound_files)
        throw std::logic_error("The filing thread leaves accepted files where they are.");
    filer_.choices = choices;
    // This runs on the worker while it files. The name is only kept in raw_table_, and the owner
    // is told of it later, through Done, at Collect.
    run_.raw_table_changed = [this](const QString& table) { raw_table_ = table; };
    // With no gateway the worker gets a null login: the filer is given no gateway, and no
    // connection is made or closed.
    if (!gateway) {
        thread_ = std::thread([this] { Work(nullptr); });
        return;
    }

    Login login;
    platform::db::Connection& c = gateway->MyConnection1;
    login.values.user = c.userName();
    login.values.password = c.password();
    login.values.server = c.server();
    try {
        // A failing database() does not stop construction. The failure is kept, and every file the
        // worker takes fails with it, so each Collect reports it.
        login.values.database = c.database();
    } catch (const platform::db::DbError&) {
        login.failure = std::current_exception();
    }
    login.file_table = gateway->file_table_name;
    std::copy(std::begin(gateway->next_file_index), std::end(gateway->next_file_index),
              login.next_file_index.begin());
    login.answer_lost = c.answerLost;
    // The login is captured by value. Work gets a pointer to the lambda's own copy, which lives as
    // long as the thread's callable does.
    thread_ = std::thread([this, login] { Work(&login); });
}

FilingThread::~FilingThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is set under the lock so that the worker cannot miss it between its check and its
        // wait. A file being filed is finished first, and jobs not begun are dropped unfiled.
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FilingThread::Work(const Login* login)
{
    // The connection belongs to the thread that makes it: it is made, used and closed here.
    std::unique_ptr<TDataForm> gateway;
    std::exception_ptr connect_failure = login ? login->failure : nullptr;
    if (login && !connect_failure) {
        try {
            gateway = std::make_unique<TDataForm>(
                login->values, QStringLiteral("the one of the program's own connection"));
            gateway->file_table_name = login->file_table;
            std::copy(login->next_file_index.begin(), login->next_file_index.end(),
                      std::begin(gateway->next_file_index));
            gateway->MyConnection1.answerLost = login->answer_lost;
        } catch (...) {
            connect_failure = std::current_exception();
        }
    }
    filer_.SetGateway(gateway.get());

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The worker wakes to quit, or for a job that may begin. held_ keeps a queued job waiting
        // while a file that was not accepted is still uncollected.
        wake_.wait(lock, [this] { return quit_ || (!jobs_.empty() && !held_); });
        if (quit_)
            break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        filing_ = true;
        // This is read under the lock, and from then on the first failure of the run makes each
        // later file fail without its rows being touched.
        const std::exception_ptr broken = broken_;
        lock.unlock();

        Done done;
        done.path = job.path;
        done.accepted = job.accepted;
        QElapsedTimer clock;
        clock.start();
        // It is cleared first, so this file's Done carries only a table that this file's day
        // began.
        raw_table_.clear();
        try {
            if (connect_failure)
                std::rethrow_exception(connect_failure);
            if (broken) {
                // The run ends with the file before: this one is left as it is.
                throw platform::db::DbError(
                    QStringLiteral("%1 was not filed: the file before it could not be filed.")
                        .arg(job.path));
            }
            run_.raw = job.raw;
            run_.PrepareDay(job.facts.year, job.facts.month, job.facts.day);
            // For a rejected file only the day is prepared here. The file is deleted or moved in
            // Collect, on the owner's thread.
            if (job.accepted)
                done.report = run_.FileAccepted(*job.analysis, job.facts.sound);
        } catch (const RowsRefused&) {
            // Nothing of the file was stored; the run goes on with the next one.
            done.failure = std::current_exception();
        } catch (...) {
            // Only the first failure that is not RowsRefused becomes broken_. A refused file lets
            // the run go on.
            done.failure = std::current_exception();
            if (!broken)
                broken_ = done.failure;
        }
        done.raw_table = raw_table_;
        // nsecsElapsed over 1e6 gives milliseconds: 2,500,000 ns gives 2.5.
        done.report.filing_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        // Large rows are let go outside the lock. The storage goes back to spare_ under the lock,
        // for a later accepted Submit to reuse.
        if (job.analysis)
            job.analysis->ReleaseLargeRows();
        lock.lock();
        if (job.analysis)
            spare_.push_back(std::move(job.analysis));
        // A file not accepted is deleted or moved by the owner when it is collected: the next
        // file waits for that, so that a run the move stops leaves it untouched.
        held_ = !done.accepted && !done.failure;
        done_.push_back(std::move(done));
        filing_ = false;
        wake_.notify_all();
    }
    lock.unlock();
    // The filer lets go of the gateway before the gateway is destroyed.
    filer_.SetGateway(nullptr);
    gateway.reset();
}

void FilingThread::Prepare(const QString& path)
{
    // Reset first: with no parameter block the day stays 0/0/0.
    next_ = Facts();
    if (option) {
        next_.year = option->year;
        next_.month = option->month;
        next_.day = option->day;
    }
    next_.sound = FilerRun::SoundOf(path);
}

void FilingThread::Submit(const QString& path, bool accepted)
{
    Job job;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // in_flight_ counts files submitted and not yet collected, so at most kDepth (2) are
        // outstanding and a third Submit throws.
        if (in_flight_ >= kDepth)
            throw std::logic_error("The filer has no room for another file.");
        if (accepted && !spare_.empty()) {
            job.analysis = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    job.path = path;
    job.accepted = accepted;
    job.facts = next_;
    job.raw = raw;
    if (accepted) {
        if (!job.analysis)
            job.analysis = std::make_unique<FiledAnalysis>();
        // The engine's results are copied outside the lock, on the owner's thread, so the worker
        // can go on filing meanwhile.
        job.analysis->Take(engine_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    ++in_flight_;
    wake_.notify_all();
}

FilingReport FilingThread::Collect()
{
    Done done;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (in_flight_ == 0)
            throw std::logic_error("No file is being filed.");
        // Results come out in the order they were submitted, since the worker takes jobs one at a
        // time from the front.
        wake_.wait(lock, [this] { return !done_.empty(); });
        done = std::move(done_.front());
        done_.pop_front();
        --in_flight_;
    }
    // Whatever happens below, a file held back after this one may begin once it is done.
    struct Release {
        FilingThread& t;
        ~Release()
        {
            {
                std::lock_guard<std::mutex> lock(t.mutex_);
                // held_ is cleared only when no other result waits, since a result still waiting
                // may be the rejected file that the hold is for.
                if (t.done_.empty())
                    t.held_ = false;
            }
            t.wake_.notify_all();
        }
    } release{*this};
    // The owner is told of a new table before any rethrow, so the table is reported even for a
    // file whose filing failed.
    if (!done.raw_table.isEmpty() && raw_table_changed)
        raw_table_changed(done.raw_table);
    if (done.failure)
        std::rethrow_exception(done.failure);
    if (done.accepted)
        return done.report;
    // A rejected file is deleted or moved here, where the output stage's counts are.
    FilingReport report = run_.FileRejected(done.path);
    report.filing_ms = done.report.filing_ms;
    return report;
}

void FilingThread::Abandon()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The analyses of jobs not yet begun go to spare_ rather than being freed.
    for (Job& job : jobs_)
        if (job.analysis)
            spare_.push_back(std::move(job.analysis));
    jobs_.clear();
    // The wait releases the lock, so the worker can finish its current file. That file's result is
    // then dropped with the rest.
    wake_.wait(lock, [this] { return !filing_; });
    done_.clear();
    in_flight_ = 0;
    held_ = false;
}

FilingReport FilingThread::File(const QString& path, bool accepted)
{
    Submit(path, accepted);
    // Only one file is in flight at a time: Collect blocks until the file just submitted is done.
    return Collect();
}

QString FilingThread::HaltReason() const
{
    // This is read from run_ without the lock.
    return run_.HaltReason();
}
