#pragma once
// Builds sound files byte by byte for the reader's tests.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavtest {

inline QByteArray le16(uint16_t v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<uint16_t>(v, b.data());
    return b;
}

inline QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<uint32_t>(v, b.data());
    return b;
}

inline QByteArray be64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof v);
    QByteArray b(8, '\0');
    qToBigEndian<quint64>(bits, b.data());
    return b;
}

// One chunk: tag, body, and a pad byte when the body is odd (the size field is the body's).
// sizeOverride replaces the size field (for a data chunk that claims more than the file holds).
inline QByteArray chunk(const char* tag, const QByteArray& body, int64_t sizeOverride = -1)
{
    QByteArray b(tag, 4);
    b += le32(static_cast<uint32_t>(sizeOverride >= 0 ? sizeOverride : body.size()));
    b += body;
    if (body.size() % 2)
        b += '\0';
    return b;
}

// A format chunk body: 16 bytes, plus extra bytes when asked (cbSize and the rest).
inline QByteArray fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                          const QByteArray& extra = QByteArray())
{
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    QByteArray b = le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
    return b + extra;
}

// The 24 extra bytes of the extensible format: cbSize 22, valid bits, channel mask, sub-format GUID.
inline QByteArray extensibleExtra(uint16_t subFormat, uint16_t validBits)
{
    QByteArray b = le16(22) + le16(validBits) + le32(0);
    b += le16(subFormat);
    static const unsigned char guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b += QByteArray(reinterpret_cast<const char*>(guidTail), 14);
    return b;
}

inline QByteArray pcm16(const std::vector<int16_t>& samples)
{
    QByteArray b;
    for (int16_t s : samples)
        b += le16(static_cast<uint16_t>(s));
    return b;
}

inline QByteArray pcm16be(const std::vector<int16_t>& samples)
{
    QByteArray b(static_cast<qsizetype>(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        qToBigEndian<int16_t>(samples[i], b.data() + 2 * i);
    return b;
}

// A whole RIFF/WAVE file around the given chunks.
inline QByteArray riff(const QByteArray& chunks)
{
    return QByteArray("RIFF", 4) + le32(static_cast<uint32_t>(4 + chunks.size())) + QByteArray("WAVE", 4) + chunks;
}

// The 44-byte header of a mono 16-bit PCM wave whose data chunk claims `dataBytes` bytes: the
// one header every test's plain wave file starts with, whether its samples follow, are fewer
// than it claims, or are left to a sparse file.
inline QByteArray monoWaveHeader(uint32_t rate, uint32_t dataBytes)
{
    return QByteArray("RIFF", 4) + le32(36 + dataBytes) + QByteArray("WAVE", 4)
           + chunk("fmt ", fmtBody(1, 1, rate, 16)) + QByteArray("data", 4) + le32(dataBytes);
}

inline QByteArray monoWave(const std::vector<int16_t>& samples, uint32_t rate = 44100)
{
    const QByteArray data = pcm16(samples);
    return monoWaveHeader(rate, static_cast<uint32_t>(data.size())) + data;
}

inline QByteArray stereoWave(const std::vector<int16_t>& left, const std::vector<int16_t>& right,
                             uint32_t rate = 44100, const QByteArray& before = QByteArray())
{
    std::vector<int16_t> inter;
    for (size_t i = 0; i < left.size(); ++i) {
        inter.push_back(left[i]);
        inter.push_back(right[i]);
    }
    return riff(chunk("fmt ", fmtBody(1, 2, rate, 16)) + before + chunk("data", pcm16(inter)));
}

inline QByteArray lvd(double rate, double factor, const std::vector<int16_t>& samples,
                      double third = 3.25, double fourth = -7.5)
{
    return be64(rate) + be64(factor) + be64(third) + be64(fourth) + pcm16be(samples);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A deterministic test signal: a mix of two tones and a ramp, full 16-bit range used.
inline std::vector<int16_t> testSignal(size_t n, int seed = 1)
{
    std::vector<int16_t> s(n);
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 20) - 2048;
        const int v = static_cast<int>((i * 37) % 20000) - 10000 + noise + static_cast<int>(seed) * 100;
        s[i] = static_cast<int16_t>(v);
    }
    return s;
}

// The first `ms` milliseconds of a real recording (16-bit mono), written into the folder
// `into` under its own name; empty when it cannot be read or written (whole recordings
// compared take minutes).
inline QString FirstPart(const QString& recording, int ms, const QString& into)
{
    QFile in(recording);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    const int fmt = bytes.indexOf("fmt ");
    const int data = bytes.indexOf("data");
    if (fmt < 0 || data < 0)
        return {};
    const uint32_t rate = qFromLittleEndian<uint32_t>(bytes.constData() + fmt + 12);
    const int count = static_cast<int>(rate / 1000 * static_cast<uint32_t>(ms));
    std::vector<int16_t> samples(static_cast<size_t>(count));
    std::memcpy(samples.data(), bytes.constData() + data + 8, samples.size() * 2);
    const QString path = into + "/" + QFileInfo(recording).fileName();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(monoWave(samples, rate)) < 0)
        return {};
    return path;
}

}  // namespace wavtest
