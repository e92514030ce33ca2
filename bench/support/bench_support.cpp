/*
 * Builds what the benchmarks share. Wave files join a 44-byte mono 16-bit header to little-endian
 * samples, either whole in memory or streamed a block at a time from the repeated test song.
 * RunHome gives a run a temporary BRX_HOME, a freshly made database and the db.properties that
 * point the program at it, and drops that database in its destructor. RunBenchmarks sets up the
 * offscreen application with scripted dialogs before the registered benchmarks run, and the memory
 * readers parse Linux /proc files.
 */
#include "support/bench_support.h"

#include "engine/wav_iterator.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

QByteArray le16(uint16_t v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<uint16_t>(v, b.data());
    return b;
}

QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<uint32_t>(v, b.data());
    return b;
}

// The 44-byte header of a mono 16-bit wave of `data_bytes` bytes of samples.
QByteArray MonoWaveHeader(int rate, uint32_t data_bytes)
{
    // The RIFF size is 36 + data_bytes, the 44-byte header less the 8 bytes of "RIFF" and this
    // field. The fields then give format 1 (PCM), one channel, the rate, a byte rate of rate * 2
    // (88200 at 44100), a block align of 2 and 16 bits.
    return QByteArray("RIFF") + le32(36 + data_bytes) + "WAVE" + "fmt " + le32(16) + le16(1)
           + le16(1) + le32(static_cast<uint32_t>(rate)) + le32(static_cast<uint32_t>(rate * 2))
           + le16(2) + le16(16) + "data" + le32(data_bytes);
}

} // namespace

platform::db::ServerParams Server()
{
    platform::db::ServerParams p;
    p.host = qEnvironmentVariable("VIRELLE_DB_HOST");
    // toInt gives 0 when the variable is unset or is not a number.
    p.port = qEnvironmentVariable("VIRELLE_DB_PORT").toInt();
    p.socket = qEnvironmentVariable("VIRELLE_DB_SOCKET");
    return p;
}

QByteArray WaveBytes(const std::vector<int16_t>& samples, int rate)
{
    QByteArray data(static_cast<qsizetype>(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<int16_t>(samples[i], data.data() + 2 * i);
    return MonoWaveHeader(rate, static_cast<uint32_t>(data.size())) + data;
}

void WriteWave(const QString& path, const std::vector<float>& values, int rate)
{
    std::vector<int16_t> samples(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        samples[i] = static_cast<int16_t>(
            std::lround(std::fmax(-32768.0, std::fmin(32767.0, values[i]))));
    QFile f(path);
    const QByteArray bytes = WaveBytes(samples, rate);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

std::vector<float> SongRecording(int& rate)
{
    CWavIterator reader;
    const QString path = QStringLiteral(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav";
    if (reader.Open(path) == CWavIterator::kOpenFailed)
        throw std::runtime_error("cannot read " + path.toStdString());
    rate = static_cast<int>(reader.SampleRate());
    std::vector<float> song(static_cast<size_t>(reader.SampleCount()));
    int64_t pos = 0;
    reader.ReadSamples(pos, song.data(), reader.SampleCount());
    return song;
}

std::vector<int16_t> SongOfSeconds(int seconds, int& rate)
{
    const std::vector<float> song = SongRecording(rate);
    // The sample index wraps modulo the song's length, and each float is converted to int16_t by
    // dropping its fraction, with no clamping.
    std::vector<int16_t> out(static_cast<size_t>(rate) * static_cast<size_t>(seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(song[i % song.size()]);
    return out;
}

void WriteSongFile(const QString& path, int seconds)
{
    // SongRecording overwrites this with the song's own rate.
    int rate = 44100;
    const std::vector<float> song = SongRecording(rate);
    const int64_t total = static_cast<int64_t>(rate) * seconds;
    // Two bytes per sample: 20 minutes at 44100 gives 52,920,000 samples and 105,840,000 bytes.
    const uint32_t data_bytes = static_cast<uint32_t>(total * 2);
    const QByteArray header = MonoWaveHeader(rate, data_bytes);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header) != header.size())
        std::abort();
    // A 1 MiB block holds 524,288 samples. Each pass fills n of them and writes n * 2 bytes, so
    // 52,920,000 samples take 100 full blocks and one more of 491,200.
    QByteArray block(1 << 20, '\0');
    int64_t at = 0;
    while (at < total) {
        const int64_t n = std::min<int64_t>(total - at, block.size() / 2);
        for (int64_t i = 0; i < n; ++i)
            qToLittleEndian<int16_t>(static_cast<int16_t>(song[static_cast<size_t>((at + i) % static_cast<int64_t>(song.size()))]),
                                     block.data() + 2 * i);
        if (f.write(block.constData(), n * 2) != n * 2)
            std::abort();
        at += n;
    }
}

RunHome::RunHome(const QString& name)
{
    const platform::db::ServerParams server = Server();
    // With neither a socket nor a host, db_ stays empty, so the destructor drops nothing.
    if (server.socket.isEmpty() && server.host.isEmpty()) {
        problem_ = QStringLiteral("no database server: run scripts/bench_%1.sh").arg(name);
        return;
    }
    // Set before any startup objects are made, so the program run later in this process keeps its
    // data under the temporary folder.
    qputenv("BRX_HOME", home_.path().toLocal8Bit());
    // The process id keeps runs that go side by side apart. The DROP first removes a database left
    // behind under the same name.
    db_ = QStringLiteral("bench_%1_%2").arg(name).arg(QCoreApplication::applicationPid());
    admin_.open(platform::db::osUserName(), "", "", server);
    admin_.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(db_));
    admin_.exec("CREATE DATABASE " + platform::db::quoteIdentifier(db_));
    admin_.setDatabase(db_);
    QFile props(home_.path() + "/db.properties");
    // Readable and writable by the owner only, since the file carries the login lines.
    props.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    props.write(("schema = " + db_ + "\r\nusername = " + platform::db::osUserName()
                 + "\r\npassword = \r\n")
                    .toLocal8Bit());
    QDir(home_.path()).mkpath("sounds");
}

RunHome::~RunHome()
{
    // An empty name means the constructor stopped before making a database.
    if (db_.isEmpty())
        return;
    try {
        admin_.exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(db_));
    } catch (const std::exception&) {
        // The server went away: nothing left to tidy on it.
    }
}

int RunBenchmarks(int argc, char** argv)
{
    // Set before the application is constructed, since Qt picks its platform then.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    // Scripted dialogs must be on before any benchmark opens a modal one that
    // DialogScript::answerModal answers.
    ui::DialogScript::setScripted(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

long long ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // The second field of statm is resident pages, taken as 4096 bytes each: "1234 567 ..." gives
    // 567 * 4096.
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

namespace {

// A field of /proc/self/status in kB, as bytes; 0 where it cannot be read.
long long StatusBytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

}  // namespace

long long PeakResidentBytes()
{
    return StatusBytes("VmHWM");
}

bool ResetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak resident size. The call is true only when the file
    // opens and the one byte is written.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

}  // namespace bench
