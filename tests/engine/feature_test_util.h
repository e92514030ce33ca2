#pragma once
// Shared pieces of the feature-engine tests: a parameter block of the test's own, synthetic
// signals, wave files written on the fly, a way to feed windows to the engine directly, and an
// independent double-precision computation of one frame's features (plain DFT sums instead of
// the FFT layer).
#include "engine/feature_calc.h"
#include "processing/option.h"
#include "support/testdb.h"

#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fx {

constexpr double kPi = 3.14159265358979323846;

// A test with its own data root and its own parameter block in the global `option`, holding
// the analysis parameters the signals below were made for.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Default segmentation for synthetic song: amplitude above `threshold_db`.
    void SegmentByAmplitude(float threshold_db);

    std::unique_ptr<testdb::ScopedHome> home_;
    std::unique_ptr<Toption> block_;
    Toption* previous_ = nullptr;
};

// ---------------------------------------------------------------- signals
std::vector<float> Tone(int n, double rate, double freq, double amp, double phase = 0);
// Harmonics 1 .. count of f0 with amplitudes amp / h.
std::vector<float> Harmonics(int n, double rate, double f0, int count, double amp);
// A linear chirp from f0 to f1 over the n samples.
std::vector<float> Chirp(int n, double rate, double f0, double f1, double amp);
// Gaussian white noise.
std::vector<float> Noise(int n, double sigma, unsigned seed);
void AddInto(std::vector<float>& to, const std::vector<float>& x, int at);

// A song: syllables of harmonic sound (onset and length in samples) over faint noise.
struct SongPart {
    int onset;
    int length;
    double f0;
};
std::vector<float> Song(int n, double rate, const std::vector<SongPart>& parts, unsigned seed);

// Writes a 16-bit mono PCM wave file (values rounded and held in the 16-bit range).
void WriteWave(const QString& path, const std::vector<float>& samples, int rate);

// Feeds the engine `count` frames of x whose windows start (f - 1) x advance samples in, then
// finishes the run. Answers the acceptance.
bool FeedFrames(CKX_FeatureCalc& calc, const std::vector<float>& x, float rate, int count,
                int slaves = 0);

// Runs the whole-file loop on a wave file with the engine; answers its result.
int AnalyseWave(CKX_FeatureCalc& calc, const QString& path);

// ---------------------------------------------------------------- reference frame
struct RefFrame {
    double amplitude = 0;          // dB above the baseline
    double mean_frequency_amp = 0; // dB
    double entropy = 0;
    double FM = 0;                 // degrees
    double AM = 0;
    double goodness = 0;
    double pitch = 0;              // cepstral pitch, Hz
    double mean_frequency = 0;     // Hz
    int peak_bin = 0;
};
// The features of one window of L samples under the two tapers, from the current parameter
// block and the run's bin width (Hz), computed with plain DFT sums in double precision.
RefFrame ReferenceFrame(const float* window, int L, const std::vector<float>& taper1,
                        const std::vector<float>& taper2, double bin_width);

} // namespace fx
