#pragma once
// The human annotation of a recording, read from its MATLAB 5 file: the real-valued arrays
// (onsets and offsets in ms) by name. Reads what such a file holds: little-endian elements,
// compressed or not, each a matrix with flags, dimensions, a name and its real part.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace songtest {

namespace matfile_detail {

struct Element {
    uint32_t type = 0;
    QByteArray data;
};

// The element at `pos` of `bytes` (normal or small form); pos moves past it and its padding.
inline Element ReadElement(const QByteArray& bytes, qsizetype& pos)
{
    if (pos + 8 > bytes.size())
        throw std::runtime_error("MAT file: element tag beyond the end");
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + pos);
    const uint32_t word = qFromLittleEndian<uint32_t>(p);
    Element e;
    if (word >> 16) {  // small element: size in the upper half, data in the next 4 bytes
        e.type = word & 0xFFFF;
        e.data = bytes.mid(pos + 4, word >> 16);
        pos += 8;
        return e;
    }
    e.type = word;
    const uint32_t size = qFromLittleEndian<uint32_t>(p + 4);
    if (pos + 8 + static_cast<qsizetype>(size) > bytes.size())
        throw std::runtime_error("MAT file: element beyond the end");
    e.data = bytes.mid(pos + 8, size);
    // Compressed elements are not padded; the others end on a multiple of 8 bytes.
    pos += 8 + (e.type == 15 ? size : (size + 7) / 8 * 8);
    return e;
}

inline void ReadMatrix(const QByteArray& body, std::map<std::string, std::vector<double>>& out)
{
    qsizetype pos = 0;
    std::vector<Element> parts;
    while (pos < body.size() && parts.size() < 4)
        parts.push_back(ReadElement(body, pos));
    if (parts.size() < 4 || parts[3].type != 9)  // only arrays of doubles are kept
        return;
    const std::string name(parts[2].data.constData(), static_cast<size_t>(parts[2].data.size()));
    std::vector<double> values(static_cast<size_t>(parts[3].data.size()) / 8);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<double>(parts[3].data.constData() + 8 * i);
    out[name] = values;
}

}  // namespace matfile_detail

// The arrays of doubles of a MATLAB 5 file, by name.
inline std::map<std::string, std::vector<double>> ReadMatDoubles(const QString& path)
{
    using namespace matfile_detail;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 128 || !bytes.startsWith("MATLAB 5.0 MAT-file") || bytes.mid(126, 2) != "IM")
        throw std::runtime_error("not a little-endian MATLAB 5 file: " + path.toStdString());
    std::map<std::string, std::vector<double>> out;
    qsizetype pos = 128;
    while (pos < bytes.size()) {
        Element e = ReadElement(bytes, pos);
        if (e.type == 15) {
            // zlib data; qUncompress wants the expected size first (a hint, big-endian).
            QByteArray framed(4, '\0');
            qToBigEndian<uint32_t>(1u << 20, framed.data());
            const QByteArray inflated = qUncompress(framed + e.data);
            if (inflated.isEmpty())
                throw std::runtime_error("MAT file: a compressed element does not inflate");
            qsizetype inner = 0;
            e = ReadElement(inflated, inner);
        }
        if (e.type == 14)
            ReadMatrix(e.data, out);
    }
    return out;
}

}  // namespace songtest
