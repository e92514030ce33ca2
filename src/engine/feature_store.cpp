// Duration of acoustic states (DAS), and the two quick scans by which the long-file viewer and
// the open-sound dialog draw a coarse derivative image of a file without a full analysis.
#include "engine/feature_calc.h"

#include "engine/option.h"
#include "engine/wav_iterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void CKX_FeatureCalc::CalcDAS()
{
    const int n = frame;
    // The DAS array comes with the continuity pass; without it there is nothing to fill.
    if (n <= 0 || DAS.size() < static_cast<size_t>(n) + 1 || pitch_norm.size() < static_cast<size_t>(n) + 1)
        return;
    std::fill(DAS.begin(), DAS.begin() + n, 0.0f);
    const float T = static_cast<float>(option->state_transition_Num);
    const int M = option->missmatchesTb.position();
    const float* p = pitch_norm.data();
    const float* fm = FM_norm.data();
    const float* e = entropy_norm.data();
    const float* g = goodness_norm.data();
    auto dist = [&](int i, int j) {
        const float a = p[i] - p[j], b = fm[i] - fm[j], c = e[i] - e[j], d = g[i] - g[j];
        return a * a + b * b + c * c + d * d;
    };
    for (int i = 10; i <= n - 11; ++i) {
        int c = 0, run = 0, j;
        do {
            ++c;
            j = i + c;
            run = dist(i, j) > T ? run + 1 : 0;
        } while (run != M && j < n);
        int l = 0;
        run = 0;
        do {
            run = dist(i, i + l - 1) > T ? run + 1 : 0;
            --l;
        } while (run != M && i + l > 1);
        DAS[static_cast<size_t>(i)] = static_cast<float>(c - l);
    }
}

void CKX_FeatureCalc::AddWindowSlice()
{
    if (draw_windows == 0)
        return;
    auto slice = std::make_unique<CKX_FeatImgSlice>();
    for (int i = 1; i <= 127; ++i) {
        const double v = std::trunc(-(power[2 * i] * viewer_gain));
        slice->rows[i] = v < -64000 ? int16_t(-32000) : PackValue<int16_t>(v + 32000);
    }
    deriv_image.AddSlice(std::move(slice));
}

bool CKX_FeatureCalc::QuickScan(CWavIterator& reader)
{
    FreeFrameData();
    max_deriv = 0;
    viewer_pos = 0;
    read_pos = reader.FirstSample();
    file_samples = reader.SampleCount();
    frame = 0;
    float* in = plan_cepstrum.Input();
    const kxFFTAPI::Complex* out = plan_cepstrum.Output();
    if (!in) {
        reader.Close();
        return false;
    }
    while (file_samples >= viewer_pos + 1024) {
        ++frame;
        reader.ReadSamples(read_pos, in, 512);
        try {
            plan_cepstrum.Run();
        } catch (...) {
            reader.Close();
            return false;
        }
        for (int j = 0; j < 256; ++j) {
            power[j] = static_cast<double>(out[j].re) * out[j].re +
                       static_cast<double>(out[j].im) * out[j].im;
            max_deriv = std::max(max_deriv, power[j]);
        }
        AddWindowSlice();
        std::memset(in, 0, sizeof(float) * 512);
        const int s = file_samples / 1000;
        read_pos = read_pos - (512 - s);
        viewer_pos += s;
        if (read_pos < 0 || frame >= 1000) {
            reader.Close();
            return true;
        }
    }
    reader.Close();
    return false;
}

bool CKX_FeatureCalc::ScanWindows(CWavIterator& reader, int count, bool even)
{
    if (count <= 0)
        return true;
    float* in = plan_cepstrum.Input();
    const kxFFTAPI::Complex* out = plan_cepstrum.Output();
    if (!in)
        return false;
    // The viewer's windows go through the 512-point transform.
    const int L = std::clamp(option->FFT_window, 1, 512);
    if (taper1.size() != static_cast<size_t>(L))
        TakeTapers(L);
    const int step = even ? file_samples / count : static_cast<int>(option->advance_window);
    const int back = L - step;
    const float boost = option->boost_amplitude ? 5.0f : 1.0f;
    const int bins = std::min(std::max(option->spectrum_range, 0), 257);
    std::vector<float> twice;
    if (option->freq_range_low)
        twice.assign(static_cast<size_t>(2 * L), 0.0f);
    int done = 0;
    for (;;) {
        if (file_samples < viewer_pos + 2 * L)
            return false;
        ++frame;
        for (int i = 0; i < L; ++i)
            in[i] *= taper1[static_cast<size_t>(i)] * boost;
        try {
            plan_cepstrum.Run();
        } catch (...) {
            return false;
        }
        for (int j = 0; j < bins; ++j) {
            power[j] = static_cast<double>(out[j].re) * out[j].re +
                       static_cast<double>(out[j].im) * out[j].im;
            max_deriv = std::max(max_deriv, power[j]);
        }
        AddWindowSlice();
        std::memset(in, 0, sizeof(float) * 512);
        read_pos -= back;
        viewer_pos -= back;
        if (read_pos < 0)
            return true;
        if (option->freq_range_low) {
            std::fill(twice.begin(), twice.end(), 0.0f);
            reader.ReadSamples(read_pos, twice.data(), 2 * L);
            for (int i = 0; i < L; ++i)
                in[i] = twice[static_cast<size_t>(2 * i)];
            viewer_pos += 2 * L;
        } else {
            reader.ReadSamples(read_pos, in, L);
            viewer_pos += L;
        }
        if (read_pos < 0 || ++done >= count)
            return true;
    }
}
