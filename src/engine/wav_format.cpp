/*
 * Reads and writes the RIFF/WAVE layout. ReadLayout walks the chunk headers of an opened file
 * through a HeadReader, which keeps one 64 KiB window of the file so the many small reads need few
 * seeks. It fills a WavLayout with the format fields and the sample range, refuses anything but
 * 16-bit PCM mono or stereo at an accepted rate, and leaves a message in error exactly when it
 * returns false. WavHeader::Mono and Bytes build the 44-byte header of a written mono file.
 */
#include "engine/wav_format.h"

#include "platform/regular_file.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

WavHeader WavHeader::Mono(uint32_t sampleRate, uint32_t dataBytes)
{
    WavHeader h;
    // The RIFF size counts what follows its own eight bytes, the other 36 header bytes plus the
    // samples. One second at 44100 Hz is 88200 bytes, giving 88236 here and a byte_rate of 88200.
    // Above 0xFFFFFFFF - 36 data bytes it would wrap, and OpenLvd clamps to that limit.
    h.riff_size = dataBytes + 36;
    h.fmt_size = 16;
    h.format_tag = 1;
    h.channels = 1;
    h.sample_rate = sampleRate;
    h.byte_rate = 2 * sampleRate;
    h.block_align = 2;
    h.bits_per_sample = 16;
    h.data_size = dataBytes;
    return h;
}

QByteArray WavHeader::Bytes() const
{
    QByteArray b(44, '\0');
    char* p = b.data();
    std::memcpy(p, riff, 4);
    qToLittleEndian<uint32_t>(riff_size, p + 4);
    std::memcpy(p + 8, wave, 4);
    std::memcpy(p + 12, fmt, 4);
    qToLittleEndian<uint32_t>(fmt_size, p + 16);
    qToLittleEndian<uint16_t>(format_tag, p + 20);
    qToLittleEndian<uint16_t>(channels, p + 22);
    qToLittleEndian<uint32_t>(sample_rate, p + 24);
    qToLittleEndian<uint32_t>(byte_rate, p + 28);
    qToLittleEndian<uint16_t>(block_align, p + 32);
    qToLittleEndian<uint16_t>(bits_per_sample, p + 34);
    std::memcpy(p + 36, data, 4);
    qToLittleEndian<uint32_t>(data_size, p + 40);
    return b;
}

namespace wavformat {

namespace {

// Names four format tags for ReadLayout's refusal message; any other tag is shown by its number.
QString formatName(uint16_t tag)
{
    switch (tag) {
    case 2: return QStringLiteral("ADPCM");
    case 3: return QStringLiteral("floating-point");
    case 6: return QStringLiteral("A-law");
    case 7: return QStringLiteral("mu-law");
    default: return QStringLiteral("format %1").arg(tag);
    }
}

QString notRegular(const QString& path, const QString& kind)
{
    return QStringLiteral("The sound file %1 is not a regular file (it is %2) and is not read.")
        .arg(path, kind);
}

// Reads the head of a file through one buffer: the chunk walk asks for a few bytes at a time,
// and the file is read again only when they lie outside what the buffer holds.
class HeadReader {
public:
    explicit HeadReader(QIODevice& file) : file_(file) {}

    // Serves n bytes at pos from the window when they lie wholly inside it; otherwise it reads a
    // new window of up to kBufferBytes starting at pos. Returns false when the seek fails or the
    // range is still not covered, as when the file ends first. Example: a window from 0 holding
    // 65536 bytes cannot serve 8 bytes at 65530, so a new one starts at 65530.
    bool Read(qint64 pos, char* out, qint64 n)
    {
        if (pos < start_ || pos + n > start_ + buffer_.size()) {
            if (!file_.seek(pos))
                return false;
            buffer_ = file_.read(kBufferBytes);
            start_ = pos;
        }
        if (pos < start_ || pos + n > start_ + buffer_.size())
            return false;
        std::memcpy(out, buffer_.constData() + (pos - start_), static_cast<size_t>(n));
        return true;
    }

private:
    static constexpr qint64 kBufferBytes = 64 * 1024;
    QIODevice& file_;
    QByteArray buffer_;
    qint64 start_ = 0;
};

}  // namespace

QString SampleRateProblem(double rate)
{
    // A NaN rate fails both comparisons and is reported as well.
    if (rate >= kMinSampleRate && rate <= kMaxSampleRate)
        return QString();
    return QStringLiteral("The sound declares a sample rate of %1 Hz; only rates from %2 to %3 Hz can be read.")
        .arg(QString::number(rate, 'g', 15))
        .arg(kMinSampleRate)
        .arg(kMaxSampleRate);
}

bool OpenRegularFile(QFile& file, const QString& path, QString& error)
{
    QString kind, reason;
    if (platform::openRegularFile(file, path, kind, reason))
        return true;
    error = !kind.isEmpty()
                ? notRegular(path, kind)
                : QStringLiteral("The sound file %1 could not be opened: %2").arg(path, reason);
    return false;
}

bool ReadLayout(QIODevice& file, WavLayout& layout, QString& error)
{
    // Reset first, so a refused file leaves nothing of an earlier layout.
    layout = WavLayout();
    const qint64 fileSize = file.size();
    HeadReader head(file);
    char riffHead[12];
    if (!head.Read(0, riffHead, 12) || std::memcmp(riffHead, "RIFF", 4) != 0
        || std::memcmp(riffHead + 8, "WAVE", 4) != 0) {
        error = QStringLiteral("The file is not a wave file (no RIFF/WAVE header).");
        return false;
    }
    WavHeader& h = layout.header;
    h.riff_size = qFromLittleEndian<uint32_t>(riffHead + 4);

    bool haveFormat = false;
    uint16_t subFormat = 0;
    qint64 pos = 12;
    // pos always points at a chunk header. chunksBeforeData counts the headers read, so up to
    // kMaxChunksBeforeData chunks may precede data and the next non-data header is refused.
    for (int chunksBeforeData = 0;; ++chunksBeforeData) {
        char chunk[8];
        if (!head.Read(pos, chunk, 8)) {
            error = haveFormat ? QStringLiteral("The wave file holds no sound data (no data chunk).")
                               : QStringLiteral("The wave file has no format chunk.");
            return false;
        }
        if (chunksBeforeData == kMaxChunksBeforeData && std::memcmp(chunk, "data", 4) != 0) {
            error = QStringLiteral("The wave file holds more than %1 chunks before its sound data; "
                                   "it is taken as broken and not read.")
                        .arg(kMaxChunksBeforeData);
            return false;
        }
        const uint32_t size = qFromLittleEndian<uint32_t>(chunk + 4);
        const qint64 body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                error = QStringLiteral("The wave file's format chunk is too short.");
                return false;
            }
            // At most 40 bytes are read, enough for the extensible sub-format; f starts zeroed, so
            // a 16-byte chunk leaves the rest zero. A later fmt chunk overwrites an earlier one.
            char f[40] = {};
            const qint64 want = std::min<qint64>(size, 40);
            if (!head.Read(body, f, want)) {
                error = QStringLiteral("The wave file's format chunk is cut short.");
                return false;
            }
            h.fmt_size = size;
            h.format_tag = qFromLittleEndian<uint16_t>(f);
            h.channels = qFromLittleEndian<uint16_t>(f + 2);
            h.sample_rate = qFromLittleEndian<uint32_t>(f + 4);
            h.byte_rate = qFromLittleEndian<uint32_t>(f + 8);
            h.block_align = qFromLittleEndian<uint16_t>(f + 12);
            h.bits_per_sample = qFromLittleEndian<uint16_t>(f + 14);
            // The extensible form names its real format in the first two bytes of its sub-format.
            if (h.format_tag == kFormatExtensible && want >= 26)
                subFormat = qFromLittleEndian<uint16_t>(f + 24);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = QStringLiteral("The wave file's data come before its format chunk.");
                return false;
            }
            // data_end is the declared end cut back to the file's length, and never before
            // data_start; the declared end is kept for CutShortProblem. The walk stops here, so
            // chunks after data are never read.
            layout.data_start = body;
            layout.declared_data_end = body + static_cast<qint64>(size);
            layout.file_size = fileSize;
            layout.data_end = std::min<qint64>(body + static_cast<qint64>(size), fileSize);
            if (layout.data_end < layout.data_start)
                layout.data_end = layout.data_start;
            break;
        }
        // Chunks are padded to an even length.
        pos = body + static_cast<qint64>(size) + (size & 1u);
        if (pos >= fileSize) {
            error = haveFormat ? QStringLiteral("The wave file holds no sound data (no data chunk).")
                               : QStringLiteral("The wave file has no format chunk.");
            return false;
        }
    }

    // The format is judged only once data is found, so a file lacking data is reported as such
    // even when its format would be refused too.
    const bool pcm = h.format_tag == kFormatPcm
                     || (h.format_tag == kFormatExtensible && subFormat == kFormatPcm);
    if (!pcm) {
        const uint16_t tag = h.format_tag == kFormatExtensible ? subFormat : h.format_tag;
        error = QStringLiteral("The wave file holds %1 samples; only 16-bit PCM sound can be read.")
                    .arg(formatName(tag));
        return false;
    }
    if (h.bits_per_sample != 16) {
        error = QStringLiteral("The wave file holds %1-bit samples; only 16-bit PCM sound can be read.")
                    .arg(h.bits_per_sample);
        return false;
    }
    if (h.channels == 0) {
        error = QStringLiteral("The wave file declares no channels.");
        return false;
    }
    if (h.channels > 2) {
        error = QStringLiteral("The wave file has %1 channels; only mono and stereo files can be read.")
                    .arg(h.channels);
        return false;
    }
    // On success this leaves error empty, as an accepted rate yields an empty message.
    error = SampleRateProblem(h.sample_rate);
    if (!error.isEmpty())
        return false;
    // Keep only whole sample frames.
    const qint64 frameBytes = 2 * static_cast<qint64>(h.channels);
    // Example: stereo frames take 4 bytes, so 1003 bytes present become 1000. The result fits
    // data_size, since it never exceeds the chunk's 32-bit declared size.
    const qint64 bytes = (layout.data_end - layout.data_start) / frameBytes * frameBytes;
    layout.data_end = layout.data_start + bytes;
    h.data_size = static_cast<uint32_t>(bytes);
    return true;
}

QString NotCompleteText(int64_t size, int64_t declared)
{
    return QStringLiteral("The wave file holds %1 bytes, fewer than its header declares (%2): "
                          "it is not complete.")
        .arg(size)
        .arg(declared);
}

QString CutShortProblem(const WavLayout& layout)
{
    if (layout.declared_data_end <= layout.file_size)
        return {};
    return NotCompleteText(layout.file_size, layout.declared_data_end);
}

}  // namespace wavformat
