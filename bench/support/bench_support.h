#pragma once
// What the benchmarks share: the database server they are pointed at, wave files made in memory,
// the real song repeated to any length, and the program around a benchmark run.
#include "platform/db.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace bench {

// The server of VIRELLE_DB_SOCKET, or VIRELLE_DB_HOST and VIRELLE_DB_PORT.
platform::db::ServerParams Server();
// A mono 16-bit PCM wave file of the samples at the rate.
QByteArray WaveBytes(const std::vector<int16_t>& samples, int rate);
// Writes such a file of the values, each rounded and held within 16 bits; ends the program when
// the file cannot be written.
void WriteWave(const QString& path, const std::vector<float>& values, int rate);
// The real song of the test recordings (44.1 kHz) as it reads, once; rate: its rate.
std::vector<float> SongRecording(int& rate);
// The real song of the test recordings (44.1 kHz), repeated to `seconds`; rate: its rate.
std::vector<int16_t> SongOfSeconds(int seconds, int& rate);
// Writes a mono 16-bit wave file of the real song repeated to `seconds`, a block at a time (a
// file of hours never stands in memory whole); ends the program when it cannot be written.
void WriteSongFile(const QString& path, int seconds);
// A data root of its own for one benchmark run: a temporary folder as BRX_HOME with a "sounds"
// folder, a database of its own on the server (bench_<name>_<pid>, made afresh) and the
// db.properties that log the program into it as the OS user. The database is dropped again
// when the run ends.
class RunHome {
public:
    // problem() says why the run cannot go on (no server) or is empty.
    explicit RunHome(const QString& name);
    ~RunHome();
    RunHome(const RunHome&) = delete;
    RunHome& operator=(const RunHome&) = delete;

    const QString& problem() const { return problem_; }
    QString path() const { return home_.path(); }
    QString sounds() const { return home_.path() + "/sounds"; }
    const QString& database() const { return db_; }
    // The connection that made the database (its default database is that one).
    platform::db::Connection& admin() { return admin_; }

private:
    QTemporaryDir home_;
    QString db_;
    QString problem_;
    platform::db::Connection admin_;
};

// One fixture of type T for every benchmark of the program, made by the first that asks and
// deleted while the application still exists (its windows and connection need it), not at the
// program's exit.
template <typename T>
T& SharedFixture()
{
    static T* fixture = nullptr;
    if (!fixture) {
        fixture = new T;
        qAddPostRoutine([] {
            delete fixture;
            fixture = nullptr;
        });
    }
    return *fixture;
}

// Resident memory of the process (Linux), in bytes; 0 where it cannot be read.
long long ResidentBytes();
// The most resident memory the process has held (Linux: VmHWM), in bytes; 0 where it cannot be
// read. ResetPeakResident starts it again from what the process holds now (false where the
// system does not allow it).
long long PeakResidentBytes();
bool ResetPeakResident();

// Runs the registered benchmarks inside the application, offscreen unless QT_QPA_PLATFORM says
// otherwise, with scripted dialogs.
int RunBenchmarks(int argc, char** argv);

}  // namespace bench
