// The rhythm spectrum: the power spectrum of one feature curve of the last run, under a Slepian
// taper as long as the curve.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/tapers.h"

#include <algorithm>

using feature_util::valueAt;

const float* CKX_FeatureCalc::RhythmSpectrum(int range, int feature, int filter)
{
    static constexpr int kBins[] = {200, 500, 5000};
    if (range < 0 || range > 2 || feature < 0 || feature > 9 || filter < 0 || filter > 1)
        return nullptr;
    float* in = plan_rhythm.Input();
    if (!in)
        return nullptr;
    const int size = plan_rhythm.Size();
    const int N = std::max(frame, 0);

    auto curve = [&](int j) -> float {
        switch (feature) {
        case 0: return valueAt(amplitude, j);
        case 1: return valueAt(pitch, j);
        case 2: return valueAt(goodness, j);
        case 3: return valueAt(mean_frequency, j);
        case 4: return valueAt(principal_frequency, j);
        case 5: return valueAt(FM, j);
        case 6: return valueAt(am, j) * 100;
        case 7: return valueAt(entropy, j) * 10;
        case 8: return valueAt(continuity_f, j);
        default: return valueAt(continuity_t, j);
        }
    };

    // The first taper of the curve's length, made apart from the program's taper set, so the
    // data window's tapers stay as they are.
    const TaperPairPtr tapers = BuildTapers(N);
    ClearRhythmInput();
    const int filled = std::min(N - 1, size);
    for (int j = 0; j < filled && tapers; ++j) {
        const float t = tapers->first[static_cast<size_t>(j)];
        in[j] = filter == 1 ? t * (curve(j + 1) - curve(j)) : curve(j) * t;
    }
    if (filter == 0 && N > 0) {
        // The mean of the N inputs of the curve (the last one is 0), taken off each of them.
        const int n = std::min(N, size);
        double sum = 0;
        for (int j = 0; j < n; ++j)
            sum += in[j];
        const float mean = static_cast<float>(sum / n);
        for (int j = 0; j < n; ++j)
            in[j] -= mean;
    }
    try {
        plan_rhythm.Run();
    } catch (...) {
        return nullptr;
    }
    const kxFFTAPI::Complex* out = plan_rhythm.Output();
    const int bins = std::min(kBins[range], plan_rhythm.OutputSize());
    std::fill(std::begin(rhythm_spectrum), std::end(rhythm_spectrum), 0.0f);
    for (int i = 0; i < bins; ++i)
        rhythm_spectrum[i] = out[i].re * out[i].re + out[i].im * out[i].im;
    return rhythm_spectrum;
}
