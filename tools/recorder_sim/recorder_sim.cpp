// recorder_sim: writes sound files for chosen channels as the recorder program does, so that the
// eight-channel live window has something to file. Each file is 16-bit PCM, cut from a
// recording (the real song of tests/data/birdsong by default) or silence, and named after its
// recording time as the recorder names its files: prefix + channel, month name, day, year and
// the milliseconds since midnight ("R3_June_18_2007_36900000.wav"). A file is written whole into
// $BRX_HOME/tmpSound/ and then renamed into the channel's input folder ($BRX_HOME/in1/ for
// channel 1 ... $BRX_HOME/in8/ for channel 8, the folders of a new settings table's rows, or
// as --input-dir says), or, with --in-place, written into the input
// folder in slow chunks (its header first, with the sizes of the finished file). With
// --realtime each file is written when its sound would have been recorded.
//
// With --master and --slaves N it writes for the live window with slave channels instead: the
// master channel's files ("R0_June_18_2007_36900000.wav", the song) into in0 and, recorded at
// the same moments, the files of slaves 1 .. N ("S2_June_18_2007_36900000.wav": a tone, or
// another recording) into in1 .. inN; their names share everything after the channel prefix.
#include "platform/filemove.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kUsage = R"(usage: recorder_sim [options]

Writes sound files into the input folders of the live window's channels.

  --home DIR          data root (default: $BRX_HOME, else ~/brx)
  --channels LIST     channels to write, 1..8 (default 1-8), e.g. 1,3,5-8
  --files N           files per channel (default 4)
  --seconds S         seconds of sound per file (default 3)
  --source FILE       16-bit PCM recording the song files are cut from
                      (default: the song of tests/data/birdsong)
  --silence LIST      channels that get silence only
  --silence-every K   every K-th file of every channel is silence (default 0: none)
  --start TIME        recording time of the first files, "YYYY-MM-DD HH:MM:SS" (default: now)
  --prefix P          file names begin with P and the channel number (default R)
  --input-dir PATTERN the input folder of a channel under the data root: %c stands for the
                      channel's number 1..8, %i for its index 0..7 (default in%c, the folders
                      a new settings table gives the channels; in%i for the window's defaults)
  --in-place          write into the input folder itself, in slow chunks
  --chunk-ms MS       pause between the chunks of --in-place (default 100)
  --realtime          write each file when its sound would have been recorded
  --minutes M         with --realtime: files for M minutes of recording (instead of --files)
  --master            write the master channel (0) of the window with slave channels
  --slaves N          with --master: slave channels 1..N (0..10, default 0)
  --slave-source FILE with --master: the slaves' files are cut from this recording
                      (default: a tone)
  --slave-tone HZ     the slaves' tone (default 440)
  --quiet             no line per file

A name that is taken in an input folder (a file the live window has not taken yet) is never
written over: that file is skipped, with a line on the error stream.
)";

struct Options {
    fs::path home;
    std::set<int> channels;
    int files = 4;
    double seconds = 3;
    fs::path source = RECORDER_SIM_SOURCE;
    std::set<int> silent_channels;
    int silence_every = 0;
    std::time_t start = 0;
    std::string prefix = "R";
    std::string input_dir = "in%c";
    bool in_place = false;
    int chunk_ms = 100;
    bool realtime = false;
    double minutes = 0;
    bool quiet = false;
    bool master = false;
    int slaves = 0;
    fs::path slave_source;
    double slave_tone = 440;
};

[[noreturn]] void Fail(const std::string& text)
{
    std::cerr << "recorder_sim: " << text << '\n';
    std::exit(2);
}

std::set<int> ParseChannels(const std::string& text)
{
    std::set<int> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (part.empty())
            continue;
        const auto dash = part.find('-');
        int from = 0, to = 0;
        try {
            from = std::stoi(part.substr(0, dash));
            to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
        } catch (const std::exception&) {
            Fail("not a channel list: " + text);
        }
        if (from < 1 || to > 8 || from > to)
            Fail("channels are 1..8: " + text);
        for (int c = from; c <= to; ++c)
            out.insert(c);
    }
    return out;
}

std::time_t ParseTime(const std::string& text)
{
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    if (in.fail())
        Fail("not a time of the form YYYY-MM-DD HH:MM:SS: " + text);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    const char* home = std::getenv("BRX_HOME");
    const char* user_home = std::getenv("HOME");
    o.home = home && *home ? fs::path(home) : fs::path(user_home ? user_home : ".") / "brx";
    o.channels = {1, 2, 3, 4, 5, 6, 7, 8};
    o.start = std::time(nullptr);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail(a + " needs a value");
            return argv[++i];
        };
        auto number = [&](const std::string& v) {
            try {
                return std::stod(v);
            } catch (const std::exception&) {
                Fail(a + " needs a number: " + v);
            }
        };
        if (a == "--home")
            o.home = value();
        else if (a == "--channels")
            o.channels = ParseChannels(value());
        else if (a == "--files")
            o.files = static_cast<int>(number(value()));
        else if (a == "--seconds")
            o.seconds = number(value());
        else if (a == "--source")
            o.source = value();
        else if (a == "--silence")
            o.silent_channels = ParseChannels(value());
        else if (a == "--silence-every")
            o.silence_every = static_cast<int>(number(value()));
        else if (a == "--start")
            o.start = ParseTime(value());
        else if (a == "--prefix")
            o.prefix = value();
        else if (a == "--input-dir")
            o.input_dir = value();
        else if (a == "--in-place")
            o.in_place = true;
        else if (a == "--chunk-ms")
            o.chunk_ms = static_cast<int>(number(value()));
        else if (a == "--realtime")
            o.realtime = true;
        else if (a == "--minutes")
            o.minutes = number(value());
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--master")
            o.master = true;
        else if (a == "--slaves")
            o.slaves = static_cast<int>(number(value()));
        else if (a == "--slave-source")
            o.slave_source = value();
        else if (a == "--slave-tone")
            o.slave_tone = number(value());
        else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else
            Fail("unknown option " + a + "\n" + kUsage);
    }
    if (o.seconds <= 0 || o.seconds > 3600)
        Fail("--seconds must lie between 0 and 3600");
    if (o.files < 0 || o.chunk_ms < 0 || o.minutes < 0)
        Fail("--files, --chunk-ms and --minutes cannot be negative");
    if (o.slaves < 0 || o.slaves > 10)
        Fail("--slaves must lie between 0 and 10");
    if (o.master) {
        // The master channel 0 and its slaves 1 .. N.
        o.channels.clear();
        for (int c = 0; c <= o.slaves; ++c)
            o.channels.insert(c);
    }
    if (o.realtime && o.minutes > 0)
        o.files = static_cast<int>(o.minutes * 60 / o.seconds + 0.5);
    return o;
}

// ---------------------------------------------------------------- sound

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
           | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Recording {
    uint32_t rate = 44100;
    std::vector<int16_t> samples;  // the first channel
};

Recording ReadRecording(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot open the recording " + path.string());
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        Fail(path.string() + " is not a wave file");
    Recording r;
    uint16_t channels = 0, bits = 0, format = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = Le32(bytes.data() + pos + 4);
        const size_t body = pos + 8;
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            format = Le16(bytes.data() + body);
            channels = Le16(bytes.data() + body + 2);
            r.rate = Le32(bytes.data() + body + 4);
            bits = Le16(bytes.data() + body + 14);
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            if (format != 1 || bits != 16 || channels < 1)
                Fail(path.string() + " is not 16-bit PCM");
            const size_t end = std::min(bytes.size(), body + static_cast<size_t>(size));
            for (size_t p = body; p + 2 * channels <= end; p += 2 * channels)
                r.samples.push_back(static_cast<int16_t>(Le16(bytes.data() + p)));
            break;
        }
        pos = body + size + (size & 1u);
    }
    if (r.samples.empty())
        Fail(path.string() + " holds no samples");
    return r;
}

void PutLe16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void PutLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The 44-byte header of a mono 16-bit file of `count` samples.
std::string Header(uint32_t rate, uint32_t count)
{
    std::string h = "RIFF";
    PutLe32(h, 36 + 2 * count);
    h += "WAVEfmt ";
    PutLe32(h, 16);
    PutLe16(h, 1);
    PutLe16(h, 1);
    PutLe32(h, rate);
    PutLe32(h, rate * 2);
    PutLe16(h, 2);
    PutLe16(h, 16);
    h += "data";
    PutLe32(h, 2 * count);
    return h;
}

std::string SampleBytes(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    std::string out;
    out.reserve(2 * (to - from));
    for (size_t i = from; i < to; ++i)
        PutLe16(out, static_cast<uint16_t>(samples[i]));
    return out;
}

// ---------------------------------------------------------------- names and files

// The input folder of channel c (1 .. 8).
fs::path InputFolder(const Options& o, int c)
{
    std::string name;
    for (size_t i = 0; i < o.input_dir.size(); ++i) {
        if (o.input_dir[i] == '%' && i + 1 < o.input_dir.size()
            && (o.input_dir[i + 1] == 'c' || o.input_dir[i + 1] == 'i')) {
            name += std::to_string(o.input_dir[i + 1] == 'c' ? c : c - 1);
            ++i;
        } else {
            name += o.input_dir[i];
        }
    }
    return o.home / name;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// prefix + channel, month, day, year, milliseconds since midnight (at least 1: 0 would leave the
// time to the file's age).
std::string FileName(const std::string& prefix, int channel, std::time_t start, int ms_extra)
{
    std::tm tm{};
    localtime_r(&start, &tm);
    long ms = (tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec) * 1000L + ms_extra;
    if (ms == 0)
        ms = 1;
    std::ostringstream name;
    name << prefix << channel << '_' << kMonths[tm.tm_mon] << '_' << tm.tm_mday << '_'
         << tm.tm_year + 1900 << '_' << ms << ".wav";
    return name.str();
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        Fail("cannot write " + path.string() + ": " + std::strerror(errno));
}

// Writes the file whole into the temporary folder, then moves it into place with the program's
// own move that never replaces a file (across file systems it copies the file beside its place
// under a hidden name first, so that no part of a file ever bears the name the live window
// takes). A file of that name that the live window has not taken yet is never replaced: false
// then, and nothing is written.
bool WriteThroughTemporary(const fs::path& tmp, const fs::path& target, const std::string& bytes)
{
    if (fs::exists(target))
        return false;
    const fs::path part = tmp / (target.filename().string() + ".part");
    WriteAll(part, bytes);
    bool taken = false;
    const QString why = platform::moveRawNameSafely(QByteArray(part.c_str()),
                                                    QByteArray(target.c_str()), &taken);
    if (why.isEmpty())
        return true;
    std::error_code ec;
    fs::remove(part, ec);
    if (taken)
        return false;
    Fail("cannot move " + part.string() + " to " + target.string() + ": " + why.toStdString());
}

// Writes the header with the finished file's sizes, then the samples in chunks, pausing
// between them (realtime: at the sound's own rate). A file of that name that the live window
// has not taken yet is never replaced: false then, and nothing is written.
bool WriteInPlace(const Options& o, const fs::path& target, uint32_t rate,
                  const std::vector<int16_t>& samples, Clock::time_point begin)
{
    // "x": made here, or not at all.
    std::FILE* out = std::fopen(target.c_str(), "wbx");
    if (!out) {
        if (errno == EEXIST)
            return false;
        Fail("cannot write " + target.string() + ": " + std::strerror(errno));
    }
    bool ok = true;
    auto put = [&](const std::string& bytes) {
        ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()
             && std::fflush(out) == 0;
    };
    put(Header(rate, static_cast<uint32_t>(samples.size())));
    const size_t chunk = std::max<size_t>(1, rate / 10);
    for (size_t from = 0; from < samples.size(); from += chunk) {
        const size_t to = std::min(samples.size(), from + chunk);
        if (o.realtime)
            std::this_thread::sleep_until(
                begin + std::chrono::microseconds(static_cast<long long>(1e6 * to / rate)));
        else if (from > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.chunk_ms));
        put(SampleBytes(samples, from, to));
    }
    if (std::fclose(out) != 0 || !ok)
        Fail("cannot write " + target.string());
    return true;
}

// The line that says a name was taken.
std::string SkippedLine(const fs::path& target)
{
    return "skipped " + target.filename().string() + ": " + target.parent_path().string()
           + " holds a file of that name that the live window has not taken yet";
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = ParseOptions(argc, argv);
    const Recording song = ReadRecording(o.source);
    const bool other_recording = o.master && !o.slave_source.empty();
    const Recording slave_song = other_recording ? ReadRecording(o.slave_source) : Recording{};
    const uint32_t rate = song.rate;
    const size_t per_file = static_cast<size_t>(o.seconds * rate);
    if (per_file == 0)
        Fail("--seconds gives no samples");

    const fs::path tmp = o.home / "tmpSound";
    std::error_code ec;
    fs::create_directories(tmp, ec);
    if (ec)
        Fail("cannot make " + tmp.string() + ": " + ec.message());
    for (int c : o.channels) {
        fs::create_directories(InputFolder(o, c), ec);
        if (ec)
            Fail("cannot make the input folder of channel " + std::to_string(c) + ": "
                 + ec.message());
    }

    std::mt19937 noise(1971);
    std::uniform_int_distribution<int> hiss(-3, 3);
    const Clock::time_point t0 = Clock::now();
    int written = 0;
    std::atomic<int> skipped = 0;
    std::atomic<int> taken_late = 0;  // in place: names taken between the look and the write
    for (int k = 0; k < o.files; ++k) {
        const std::time_t file_start = o.start + static_cast<std::time_t>(k * o.seconds);
        const int ms_extra = static_cast<int>(std::fmod(k * o.seconds, 1.0) * 1000);
        const Clock::time_point begin =
            t0 + std::chrono::microseconds(static_cast<long long>(1e6 * k * o.seconds));
        const Clock::time_point end =
            t0 + std::chrono::microseconds(static_cast<long long>(1e6 * (k + 1) * o.seconds));
        if (o.realtime && !o.in_place)
            std::this_thread::sleep_until(end);
        std::vector<std::thread> writers;
        for (int c : o.channels) {
            const bool silent = o.silent_channels.count(c)
                                || (o.silence_every > 0 && (k + 1) % o.silence_every == 0);
            std::vector<int16_t> samples(per_file);
            const bool slave = o.master && c > 0;
            if (silent) {
                for (int16_t& s : samples)
                    s = static_cast<int16_t>(hiss(noise));
            } else if (slave && other_recording) {
                const size_t offset = (k * per_file + c * rate / 3) % slave_song.samples.size();
                for (size_t i = 0; i < per_file; ++i)
                    samples[i] = slave_song.samples[(offset + i) % slave_song.samples.size()];
            } else if (slave) {
                // A tone, each slave a little louder than the one before.
                const double amplitude = 4000.0 + 1000.0 * c;
                const double step = 2 * 3.14159265358979323846 * o.slave_tone / rate;
                for (size_t i = 0; i < per_file; ++i)
                    samples[i] = static_cast<int16_t>(
                        amplitude * std::sin(step * static_cast<double>(k * per_file + i)));
            } else {
                // Each channel's files start at a place of their own in the song.
                const size_t offset = (k * per_file + (c - 1) * rate / 2) % song.samples.size();
                for (size_t i = 0; i < per_file; ++i)
                    samples[i] = song.samples[(offset + i) % song.samples.size()];
            }
            const std::string prefix = o.master ? (c == 0 ? "R" : "S") : o.prefix;
            const fs::path target = InputFolder(o, c) / FileName(prefix, c, file_start, ms_extra);
            std::ostringstream line;
            line << "wrote " << target.filename().string() << " (" << o.seconds << " s "
                 << (silent ? "silence" : o.master && c > 0 ? "slave" : "song") << ") into "
                 << target.parent_path().string() << '\n';
            if (o.in_place && !fs::exists(target)) {
                // The channels are written side by side, as a recorder does.
                writers.emplace_back([&o, &skipped, &taken_late, target, rate, samples, begin] {
                    if (!WriteInPlace(o, target, rate, samples, begin)) {
                        ++skipped;
                        ++taken_late;
                        std::cerr << SkippedLine(target) + "\n";
                    }
                });
                ++written;
                if (!o.quiet)
                    std::cout << line.str();
            } else if (!o.in_place
                       && WriteThroughTemporary(tmp, target,
                                                Header(rate, static_cast<uint32_t>(per_file))
                                                    + SampleBytes(samples, 0, samples.size()))) {
                ++written;
                if (!o.quiet)
                    std::cout << line.str();
            } else {
                ++skipped;
                std::cerr << SkippedLine(target) << '\n';
            }
        }
        for (std::thread& t : writers)
            t.join();
        if (o.realtime && o.in_place)
            std::this_thread::sleep_until(end);
    }
    written -= taken_late.load();
    if (!o.quiet)
        std::cout << written << " files written\n";
    if (skipped > 0)
        std::cerr << skipped << " file(s) skipped: their names were taken\n";
    return 0;
}
