#pragma once
// A long recording that takes no room: a mono 16-bit wave header claiming `seconds` of sound at
// `rate`, and the file's size set to match without writing the samples (the system keeps it as
// a sparse file, which reads as silence).
#include "engine/wav_builder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace sparsewave {

inline bool Write(const QString& path, int64_t seconds, int rate = 44100)
{
    const int64_t data = seconds * rate * 2;
    if (data > 0xFFFFFFFFLL - 36)
        return false;
    const QByteArray header =
        wavtest::monoWaveHeader(static_cast<uint32_t>(rate), static_cast<uint32_t>(data));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(header) == header.size()
           && f.resize(header.size() + data);
}

// VIRELLE_MEMORY_LIMIT set to `megabytes` while the object lives (the memory an analysis may
// take), as it was before afterwards.
class MemoryLimit {
public:
    explicit MemoryLimit(int megabytes)
        : had_(qEnvironmentVariableIsSet("VIRELLE_MEMORY_LIMIT")),
          before_(qgetenv("VIRELLE_MEMORY_LIMIT"))
    {
        qputenv("VIRELLE_MEMORY_LIMIT", QByteArray::number(megabytes));
    }
    ~MemoryLimit()
    {
        if (had_)
            qputenv("VIRELLE_MEMORY_LIMIT", before_);
        else
            qunsetenv("VIRELLE_MEMORY_LIMIT");
    }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    bool had_;
    QByteArray before_;
};

}  // namespace sparsewave
