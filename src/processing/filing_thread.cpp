// The filer beside the analysis: a thread and a connection of its own per run.
#include "processing/filing_thread.h"

#include "processing/option.h"
#include "store/dataform.h"

#include <QElapsedTimer>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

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
    if (choices.move_sound_files)
        throw std::logic_error("The filing thread leaves accepted files where they are.");
    filer_.choices = choices;
    run_.raw_table_changed = [this](const QString& table) { raw_table_ = table; };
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
        login.values.database = c.database();
    } catch (const platform::db::DbError&) {
        login.failure = std::current_exception();
    }
    login.file_table = gateway->file_table_name;
    std::copy(std::begin(gateway->next_file_index), std::end(gateway->next_file_index),
              login.next_file_index.begin());
    login.answer_lost = c.answerLost;
    thread_ = std::thread([this, login] { Work(&login); });
}

FilingThread::~FilingThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        wake_.wait(lock, [this] { return has_job_ || quit_; });
        if (!has_job_)
            break;
        has_job_ = false;
        const Job job = std::move(job_);
        lock.unlock();

        Done done;
        done.path = job.path;
        done.accepted = job.accepted;
        QElapsedTimer clock;
        clock.start();
        raw_table_.clear();
        try {
            if (connect_failure)
                std::rethrow_exception(connect_failure);
            run_.PrepareDay(job.year, job.month, job.day);
            if (job.accepted)
                done.report = run_.FileAccepted(analysis_, job.sound);
        } catch (...) {
            done.failure = std::current_exception();
        }
        done.raw_table = raw_table_;
        done.report.filing_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        lock.lock();
        done_ = std::move(done);
        finished_ = true;
        wake_.notify_all();
    }
    lock.unlock();
    filer_.SetGateway(nullptr);
    gateway.reset();
}

void FilingThread::Prepare(const QString& path)
{
    next_ = Job();
    if (option) {
        next_.year = option->year;
        next_.month = option->month;
        next_.day = option->day;
    }
    next_.sound = FilerRun::SoundOf(path);
}

void FilingThread::Submit(const QString& path, bool accepted)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (busy_)
        throw std::logic_error("A file is still being filed.");
    // The thread waits for a job: what it reads is the owner's to write until it is handed over.
    lock.unlock();
    run_.raw = raw;
    if (accepted)
        analysis_.Take(engine_);
    Job job = next_;
    job.path = path;
    job.accepted = accepted;
    lock.lock();
    job_ = std::move(job);
    has_job_ = true;
    busy_ = true;
    wake_.notify_all();
}

FilingReport FilingThread::Collect()
{
    Done done;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!busy_)
            throw std::logic_error("No file is being filed.");
        wake_.wait(lock, [this] { return finished_; });
        finished_ = false;
        busy_ = false;
        done = std::move(done_);
    }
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

FilingReport FilingThread::File(const QString& path, bool accepted)
{
    Submit(path, accepted);
    return Collect();
}

QString FilingThread::HaltReason() const
{
    return run_.HaltReason();
}
