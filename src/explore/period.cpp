#include "explore/period.h"

#include "platform/numfmt.h"

#include <algorithm>

namespace explore {

float FrameFeatures::Distance(int x, int y) const
{
    const float p = pitch[x] - pitch[y];
    const float m = FM[x] - FM[y];
    const float e = entropy[x] - entropy[y];
    const float g = goodness[x] - goodness[y];
    return p * p + m * m + e * e + g * g;
}

// ---------------------------------------------------------------- mean distance

double MeanDistance(const FrameFeatures& f, int a, int b)
{
    if (!f.Valid())
        return 0;
    a = std::max(a, 0);
    b = std::min(b, f.count);
    // Per feature, over the n sound frames: the sum over pairs x < y of (u_x - u_y)^2 is
    // n x the sum of u^2 - (the sum of u)^2. The values are taken relative to the first sound
    // frame's, which leaves the differences as they are and keeps the sums small.
    const float* const arrays[4] = {f.pitch, f.FM, f.entropy, f.goodness};
    double shift[4] = {};
    int x = a;
    while (x < b && !f.sound[x])
        ++x;
    if (x >= b)
        return 0;
    for (int k = 0; k < 4; ++k)
        shift[k] = arrays[k][x];
    double sum1[4] = {}, sum2[4] = {};
    long long n = 0;
    for (; x < b; ++x) {
        if (!f.sound[x])
            continue;
        ++n;
        for (int k = 0; k < 4; ++k) {
            const double u = arrays[k][x] - shift[k];
            sum1[k] += u;
            sum2[k] += u * u;
        }
    }
    const double N = static_cast<double>(n);
    double sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += std::max(0.0, N * sum2[k] - sum1[k] * sum1[k]);
    const double count = 1.0 + N * (N - 1) / 2.0;
    return sum / (4.0 * count);
}

// ---------------------------------------------------------------- period

bool HasSoundFrame(const FrameFeatures& f, int a, int b)
{
    if (!f.Valid())
        return false;
    for (int x = std::max(a, 0); x < std::min(b, f.count); ++x)
        if (f.sound[x])
            return true;
    return false;
}

double SoundWindowDistance(const FrameFeatures& f, int p, int m)
{
    double sum = 0;
    int pairs = 0;
    for (int g = -kPeriodWindowBefore; g <= kPeriodWindowAfter; ++g) {
        if (f.IsSound(p + g) && f.IsSound(m + g)) {
            sum += f.Distance(p + g, m + g);
            ++pairs;
        }
    }
    return pairs > 8 ? sum / (4.0 * pairs) : 1000000.0;
}

double WholeWindowDistance(const FrameFeatures& f, int p, int m)
{
    double sum = 0;
    for (int g = -kPeriodWindowBefore; g <= kPeriodWindowAfter; ++g)
        sum += f.Distance(p + g, m + g);
    return sum / 200.0;
}

std::mt19937 PeriodGenerator(int a, int b)
{
    std::seed_seq seed{static_cast<unsigned>(a), static_cast<unsigned>(b)};
    return std::mt19937(seed);
}

PeriodRun WalkPeriods(const FrameFeatures& f, int a, int b, double reject, double accept,
                      std::mt19937& generator)
{
    PeriodRun run;
    if (!f.Valid())
        return run;
    b = std::min(b, f.count);
    const int L = b - a;
    if (L < kPeriodLeastFrames || a < 0)
        return run;
    const int R = static_cast<int>(static_cast<long long>(L) * 2 / 3);
    auto draw = [&]() -> int {
        return R > 0 ? a + static_cast<int>(generator() % static_cast<unsigned>(R)) : a;
    };
    // The first frame whose window (frames - 25 .. + 24) starts at frame 1 or later.
    const int least_start = 1 + kPeriodWindowBefore;
    const int last = b - kPeriodWindowBefore;
    // A start drawn closer than that is drawn again, up to 1000 draws in all; `sound` also
    // asks for a sound frame (the last draw is taken when none is). The result is below
    // least_start only when every draw was.
    auto draw_start = [&](bool sound) -> int {
        int start = a;
        for (int d = 0; d < 1000; ++d) {
            start = draw();
            if (start >= least_start && (!sound || f.IsSound(start)))
                break;
        }
        return start;
    };

    int k = 1;
    while (k < 40 && run.failures < 100) {
        const int pos = draw_start(true);
        if (pos < least_start) {
            ++run.failures;
            continue;
        }

        // Departure: the sound moves away from the window at pos.
        int m = pos + 13;
        bool departed = false;
        do {
            ++m;
            departed = SoundWindowDistance(f, pos, m) > reject;
        } while (!departed && m < last);
        if (!departed) {
            ++run.failures;
            continue;
        }
        // Return: the sound comes back to it.
        // (A departure at the last frame leaves no room to come back.)
        bool returned = false;
        while (!returned && m < last) {
            ++m;
            returned = WholeWindowDistance(f, pos, m) < accept;
        }
        if (!returned) {
            ++run.failures;
            continue;
        }
        run.periods[static_cast<size_t>(k)] = m - pos;
        ++k;
        ++run.successes;

        // Baseline: how soon a random start matches the window at pos by chance.
        int value = 0;
        // Its starts keep the same margin, so no baseline window reads before frame 1 either.
        for (int t = 0; t < 50; ++t) {
            const int h = draw_start(false);
            if (h < least_start)
                continue;
            int i = h + 1;
            bool below = false;
            while (i <= last) {
                below = WholeWindowDistance(f, pos, i) < accept;
                if (below || i >= last)
                    break;
                ++i;
            }
            value = i - h;
            if (below)
                break;
        }
        run.baseline[static_cast<size_t>(k)] = value;
    }
    return run;
}

PeriodValues SummarisePeriods(const PeriodRun& run, double ms_per_frame)
{
    PeriodValues v;
    if (run.failures >= 98)
        return v;
    std::vector<int> periods(run.periods.begin() + 1, run.periods.end());
    std::vector<int> baseline(run.baseline.begin() + 1, run.baseline.end());
    std::sort(periods.begin(), periods.end());
    std::sort(baseline.begin(), baseline.end());
    v.median_period = periods[19] * ms_per_frame;
    v.random_period = baseline[19] * ms_per_frame * 2;
    v.found = true;
    return v;
}

// ---------------------------------------------------------------- durations of states

std::vector<int> DurationOfStates(const FrameFeatures& f, int n, float threshold,
                                  int mismatches)
{
    std::vector<int> counts;
    if (!f.Valid())
        return counts;
    n = std::min(n, f.count);
    if (n <= 20)
        return counts;
    counts.reserve(static_cast<size_t>(n - 20));
    auto d = [&](int p, int x) -> float {
        const long double a = static_cast<long double>(f.pitch[p]) - f.pitch[x];
        const long double b = static_cast<long double>(f.FM[p]) - f.FM[x];
        const long double c = static_cast<long double>(f.entropy[p]) - f.entropy[x];
        const long double e = static_cast<long double>(f.goodness[p]) - f.goodness[x];
        return static_cast<float>(a * a + b * b + c * c + e * e);
    };
    for (int p = 10; p <= n - 11; ++p) {
        int count = 0;
        if (f.sound[p]) {
            int q = 0, r = 0;
            do {
                ++q;
                r = d(p, p + q) > threshold ? r + 1 : 0;
            } while (f.sound[p + q] && r < mismatches && p + q < n - 1);
            count += q;
            q = 0;
            r = 0;
            do {
                --q;
                r = d(p, p + q) > threshold ? r + 1 : 0;
            } while (f.sound[p + q] && r < mismatches && p + q > 1);
            count -= q;
        }
        counts.push_back(count);
    }
    return counts;
}

// ---------------------------------------------------------------- rhythm spectrum

RhythmRange RhythmRangeOf(int range)
{
    switch (range) {
    case 0: return {200, 2};
    case 1: return {500, 5};
    case 2: return {5000, 50};
    default: return {};
    }
}

float RhythmFrequency(int bin, double advance_ms)
{
    if (advance_ms <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<float>(bin) * 0.030517578f / advance_ms);
}

QString RhythmBlockLine(const float* values, const RhythmRange& range)
{
    QString line;
    const int block = 2 * range.step;
    if (!values || block <= 0)
        return line;
    for (int b = block; b < range.bins; b += block) {
        double sum = 0;
        for (int j = b - block + 1; j <= b; ++j)
            sum += values[j];
        line += platform::formatReal(sum / block) + QStringLiteral(" , ");
    }
    return line;
}

}  // namespace explore
