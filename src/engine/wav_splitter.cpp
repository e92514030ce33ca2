/*
 * Writes one channel of a two-channel 16-bit wave source into a new one-channel wave file.
 * OpenStereoSource must be called first: it opens the path as a regular file and reads its layout
 * (header and data offsets), which ExtractChannel then reads from. ExtractChannel writes a header
 * with zero sizes, copies one 16-bit value of each 4-byte frame block by block, and rewrites the
 * header with the byte count. Close releases the source, and the destructor calls it.
 */
#include "engine/wav_splitter.h"

#include <QtEndian>

#include <cstdlib>
#include <vector>

CWavFileSplitter::~CWavFileSplitter()
{
    Close();
}

bool CWavFileSplitter::OpenStereoSource(const QString& path)
{
    Close();
    error_.clear();
    if (!wavformat::OpenRegularFile(source_, path, error_))
        return false;
    if (!wavformat::ReadLayout(source_, layout_, error_)) {
        source_.close();
        return false;
    }
    open_ = true;
    return true;
}

void CWavFileSplitter::FillMonoHeader(WavHeader& header) const
{
    header = WavHeader::Mono(layout_.header.sample_rate, 0);
}

bool CWavFileSplitter::ExtractChannel(int which, const QString& outputPath, int64_t* meanMagnitude)
{
    if (meanMagnitude)
        *meanMagnitude = 0;
    if (!open_ || layout_.header.channels != 2 || layout_.header.bits_per_sample != 16) {
        error_ = QStringLiteral("The sound file is not a two-channel 16-bit wave file.");
        return false;
    }
    QFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("The channel file %1 could not be written: %2")
                     .arg(outputPath, out.errorString());
        return false;
    }
    WavHeader header;
    FillMonoHeader(header);
    // The sizes are still 0 here; the header is written again at the end, once the number of bytes
    // copied is known.
    bool ok = out.write(header.Bytes()) == 44;

    // Any value of which other than 1 keeps the second value of each frame.
    const int keep = which == 1 ? 0 : 1;  // index of the kept value within a sample frame
    // One read holds kBlockSize 16-bit values, that is kBlockSize / 2 frames; kept needs half as
    // many bytes.
    std::vector<char> in(static_cast<size_t>(kBlockSize) * 2);
    std::vector<char> kept(static_cast<size_t>(kBlockSize));
    int64_t written = 0;
    int64_t magnitudeSum = 0;
    int64_t pos = layout_.data_start;
    ok = ok && source_.seek(pos);
    while (ok && pos < layout_.data_end) {
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(in.size()), layout_.data_end - pos);
        const qint64 got = source_.read(in.data(), want);
        if (got <= 0) {
            ok = got == 0;  // the file ended early: keep what was read
            break;
        }
        pos += got;
        // Example: got = 10 gives 2 whole frames and 4 kept bytes; the 2 trailing bytes are
        // dropped and the check below ends the loop.
        const int64_t frames = got / 4;
        for (int64_t f = 0; f < frames; ++f) {
            const char* v = in.data() + f * 4 + keep * 2;
            kept[static_cast<size_t>(2 * f)] = v[0];
            kept[static_cast<size_t>(2 * f + 1)] = v[1];
            // The value is widened to int before abs, so -32768 counts as 32768 without overflow.
            magnitudeSum += std::abs(static_cast<int>(qFromLittleEndian<int16_t>(v)));
        }
        if (out.write(kept.data(), 2 * frames) != 2 * frames)
            ok = false;
        written += 2 * frames;
        if (got % 4 != 0)
            break;  // a partial sample frame can only be the end of what the file holds
    }
    if (ok) {
        header.data_size = static_cast<uint32_t>(written);
        // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes
        // plus the data.
        header.riff_size = header.data_size + 36;
        ok = out.seek(0) && out.write(header.Bytes()) == 44 && out.flush();
    }
    if (!ok) {
        error_ = QStringLiteral("The channel file %1 could not be written: %2")
                     .arg(outputPath, out.errorString());
        out.close();
        // On any failure the partial output is deleted, so no incomplete channel file is left
        // behind.
        out.remove();
        return false;
    }
    out.close();
    // written / 2 is the number of samples. Example: 3 samples with magnitudes summing to 10 give
    // 3.
    if (meanMagnitude && written > 0)
        *meanMagnitude = magnitudeSum / (written / 2);
    return true;
}

void CWavFileSplitter::Close()
{
    if (source_.isOpen())
        source_.close();
    open_ = false;
}
