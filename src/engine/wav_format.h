#pragma once
// The RIFF/WAVE layout that the sound-file reader and the stereo splitter accept.
#include <QString>

#include <cstdint>

class QFile;
class QIODevice;

// A canonical 44-byte WAVE header (all numbers little-endian in the file).
struct WavHeader {
    char riff[4] = {'R', 'I', 'F', 'F'};
    uint32_t riff_size = 36;
    char wave[4] = {'W', 'A', 'V', 'E'};
    char fmt[4] = {'f', 'm', 't', ' '};
    uint32_t fmt_size = 16;
    uint16_t format_tag = 1;
    uint16_t channels = 1;
    uint32_t sample_rate = 0;
    uint32_t byte_rate = 0;
    uint16_t block_align = 2;
    uint16_t bits_per_sample = 16;
    char data[4] = {'d', 'a', 't', 'a'};
    uint32_t data_size = 0;

    // The header of a one-channel 16-bit file of the given rate holding dataBytes bytes of samples.
    static WavHeader Mono(uint32_t sampleRate, uint32_t dataBytes);
    // The 44 bytes as they stand in a file.
    QByteArray Bytes() const;
};

// Where the samples of an accepted WAVE file lie.
struct WavLayout {
    WavHeader header;   // format fields from the file; data_size = bytes of samples actually present
    int64_t data_start = 0;  // byte offset of the first sample
    int64_t data_end = 0;    // byte offset just past the last sample byte
    // Where the data chunk's header says its samples end, and the file's length when it was
    // read: a file that ends before that end was cut short (a copy or a recording broken off).
    int64_t declared_data_end = 0;
    int64_t file_size = 0;
};

namespace wavformat {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// The sample rates a sound may declare, in Hz. Outside them a header is taken as broken: the
// analysis would run on a nonsensical time and frequency scale.
constexpr uint32_t kMinSampleRate = 1000;
constexpr uint32_t kMaxSampleRate = 384000;
// At most this many chunks may stand before the data chunk (real files hold a handful); a file
// with more is refused rather than walked for minutes.
constexpr int kMaxChunksBeforeData = 10000;

// A message naming the rate when it lies outside kMinSampleRate .. kMaxSampleRate; empty when
// the rate can be read.
QString SampleRateProblem(double rate);

// Opens path for reading without ever blocking: only a regular file (a symbolic link to one
// included) is opened; a named pipe, a device, a socket or a folder is refused with a message
// naming what it is. The check is made on the opened descriptor, so a file swapped for a pipe
// after a listing cannot stall the caller. The file is opened on its descriptor, so its
// fileName() stays empty. False with a message in error when not opened.
bool OpenRegularFile(QFile& file, const QString& path, QString& error);

// Walks the RIFF chunks of a WAVE file: "fmt " must come before "data", other chunks (LIST,
// fact, bext, ...) are skipped wherever they stand, and the samples end where the data chunk ends
// (or where the file ends, when it was cut short). The chunk headers are read through one buffer,
// and a file with more than kMaxChunksBeforeData chunks before its data is refused. Accepts
// 16-bit PCM with one or two channels (format tag 1, or the extensible tag with the PCM
// sub-format) at a rate from kMinSampleRate to kMaxSampleRate. Anything else is refused with
// a message for the user in error.
bool ReadLayout(QIODevice& file, WavLayout& layout, QString& error);

// Why a file of this layout is not whole: "The wave file holds N bytes, fewer than its header
// declares (M): it is not complete." when it ends before its data chunk says its samples end;
// "" when every declared sample is there. Its samples up to the cut can still be read.
QString CutShortProblem(const WavLayout& layout);
// The same words for a file of `size` bytes whose header declares `declared`.
QString NotCompleteText(int64_t size, int64_t declared);

}  // namespace wavformat
