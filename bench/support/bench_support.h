#pragma once
// What the benchmarks share: the database server they are pointed at, wave files made in memory,
// the real song repeated to any length, and the program around a benchmark run.
#include "platform/db.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace bench {

// The server of VIRELLE_DB_SOCKET, or VIRELLE_DB_HOST and VIRELLE_DB_PORT.
platform::db::ServerParams Server();
// A mono 16-bit PCM wave file of the samples at the rate.
QByteArray WaveBytes(const std::vector<int16_t>& samples, int rate);
// The real song of the test recordings (44.1 kHz), repeated to `seconds`; rate: its rate.
std::vector<int16_t> SongOfSeconds(int seconds, int& rate);
// Runs the registered benchmarks inside the application, offscreen unless QT_QPA_PLATFORM says
// otherwise, with scripted dialogs.
int RunBenchmarks(int argc, char** argv);

}  // namespace bench
