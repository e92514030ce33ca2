#pragma once
// The RIFF/WAVE layout that the sound-file reader and the stereo splitter accept.
#include <QString>

#include <cstdint>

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
};

namespace wavformat {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Walks the RIFF chunks of a WAVE file: "fmt " must come before "data", other chunks (LIST,
// fact, bext, ...) are skipped wherever they stand, and the samples end where the data chunk ends
// (or where the file ends, when it was cut short). Accepts 16-bit PCM with one or two channels
// (format tag 1, or the extensible tag with the PCM sub-format). Anything else is refused with
// a message for the user in error.
bool ReadLayout(QIODevice& file, WavLayout& layout, QString& error);

}  // namespace wavformat
