#pragma once
// Synthetic recordings for the batch tests: a song of tone syllables with known onsets and
// offsets, written as a 16-bit mono wave file, and malformed files written byte by byte.
#include "engine/wav_builder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace songtest {

struct Syllable {
    double onset_ms;
    double offset_ms;
    double frequency_hz;
};

// A 16-bit mono wave file of the samples.
inline QByteArray WaveBytes(const std::vector<int16_t>& samples, int rate)
{
    return wavtest::monoWave(samples, static_cast<uint32_t>(rate));
}

// A song: harmonic tone syllables (a fundamental and two overtones, with a smooth onset and
// offset) over a faint noise floor.
inline std::vector<int16_t> Song(const std::vector<Syllable>& syllables, double seconds,
                                 int rate = 44100, unsigned seed = 7)
{
    const int n = static_cast<int>(seconds * rate);
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (double& v : x)
        v = noise(gen);
    for (const Syllable& s : syllables) {
        const int a = static_cast<int>(s.onset_ms * rate / 1000.0);
        const int b = std::min(n, static_cast<int>(s.offset_ms * rate / 1000.0));
        const int ramp = rate / 200;  // 5 ms
        for (int i = a; i < b; ++i) {
            const double t = static_cast<double>(i - a) / rate;
            double env = 1.0;
            if (i - a < ramp)
                env = static_cast<double>(i - a) / ramp;
            if (b - i < ramp)
                env = std::min(env, static_cast<double>(b - i) / ramp);
            double v = 0;
            for (int h = 1; h <= 3; ++h)
                v += std::sin(2 * M_PI * s.frequency_hz * h * t) / h;
            x[static_cast<size_t>(i)] += 9000.0 * env * v;
        }
    }
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(x[i]), -32768L, 32767L));
    return out;
}

inline void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

// The standard song of the tests: four syllables in one second.
inline std::vector<Syllable> FourSyllables()
{
    return {{100, 200, 2000}, {300, 420, 3000}, {550, 650, 2500}, {750, 900, 3500}};
}

inline void WriteSong(const QString& path, const std::vector<Syllable>& syllables = FourSyllables(),
                      double seconds = 1.0)
{
    Write(path, WaveBytes(Song(syllables, seconds), 44100));
}

// A file with a wave name that holds no wave data.
inline void WriteBrokenWave(const QString& path)
{
    Write(path, QByteArray("RIFF\x10\0\0\0WAVEjunkjunk", 20));
}

}  // namespace songtest
