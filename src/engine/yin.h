#pragma once
// A running YIN pitch estimator: fed one sample at a time, it answers after each sample an estimate
// of the fundamental frequency as a fraction of the sample rate (0 when it has none).
//
// Each sample slides the difference function over a window of W samples by one sample and
// normalises it by its cumulative mean; the first dip below the absolute threshold (else the
// deepest dip) is the period candidate of that sample. A ring of recent candidates lets the middle
// one be corrected by the best candidate around it, and its period is refined by parabolic
// interpolation. The estimate answered after sample i therefore belongs to the candidate made
// (count - 1) / 2 samples earlier.
//
// Cost per sample is O(W): the window update, the dip search, and one scan of the ring. The
// difference functions are running sums kept in double precision, so they do not drift over long
// files. Everything is allocated by SetWindow; Tick allocates nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

template <typename T>
class YinACF {
public:
    // One sample's candidate.
    struct Solution {
        std::vector<double> d;      // difference function per lag (running sum)
        std::vector<float> dprime;  // cumulative-mean normalised difference function
        int dip = 0;                // lag of the chosen dip; 0 = none
        float value = 1;            // dprime at the dip (dprime[0], that is 1, when there is none)
        float estimate = 0;         // 1 / period, a fraction of the sample rate; 0 = none
    };

    YinACF() = default;
    // Everything is held in containers: nothing to release beyond them.

    // Largest lag W (at least 1) and the number of candidates kept (made odd); false for a
    // window below 1, which leaves the tracker empty (every Tick answers 0).
    bool SetWindow(int window, int solutions)
    {
        Free();
        if (window < 1)
            return false;
        window_ = window;
        // The ring of the last 2W samples is stored twice over, so that the 2W samples from any
        // ring position on lie one after another.
        ring_ = 2 * static_cast<size_t>(window);
        buffer_.assign(2 * ring_, T(0));
        sums_.assign(static_cast<size_t>(window), 0.0);
        count_ = std::max(solutions, 1) | 1;
        solutions_.resize(static_cast<size_t>(count_));
        for (auto& s : solutions_) {
            s.d.assign(static_cast<size_t>(window), 0.0);
            s.dprime.assign(static_cast<size_t>(window), 0.0f);
        }
        ClearState();
        return true;
    }

    // Back to the state of a tracker that has seen only zeros.
    void ClearState()
    {
        write_ = 0;
        oldest_ = 0;
        std::fill(buffer_.begin(), buffer_.end(), T(0));
        for (auto& s : solutions_) {
            std::fill(s.d.begin(), s.d.end(), 0.0);
            std::fill(s.dprime.begin(), s.dprime.end(), 0.0f);
            s.dprime[0] = 1.0f;
            s.dip = 0;
            s.value = 1.0f;
            s.estimate = 0;
        }
    }

    void Free()
    {
        buffer_.clear();
        ring_ = 0;
        sums_.clear();
        solutions_.clear();
        window_ = 0;
        count_ = 0;
        write_ = 0;
        oldest_ = 0;
    }

    // The estimate after sample x.
    float Tick(T x)
    {
        if (count_ == 0)
            return 0.0f;
        oldest_ = (oldest_ + 1) % count_;
        Solution& newest = Relative(count_ - 1);
        Solution& previous = Relative(count_ >= 2 ? count_ - 2 : count_ - 1);
        newest.dip = 0;
        newest.value = newest.dprime[0];
        newest.estimate = 0;
        UpdateDifference(x, newest, previous);
        FindDip(newest, 0, window_);
        return BestEstimate();
    }

    // Slides the difference function of the previous sample by one sample into s.
    void UpdateDifference(T x, Solution& s, const Solution& p)
    {
        const double xOut = static_cast<double>(buffer_[write_]);  // the oldest sample, leaving
        buffer_[write_] = x;
        buffer_[write_ + ring_] = x;
        write_ = (write_ + 1) % ring_;
        const T* sample = buffer_.data() + write_;  // sample[j]: relative index j, 0 the oldest
        const double y = static_cast<double>(sample[window_ - 1]);
        double* d = s.d.data();
        const double* pd = p.d.data();
        // The window gains the pair that starts at y and loses the one that started at xOut.
        for (int tau = 1; tau < window_; ++tau) {
            const double a = y - static_cast<double>(sample[tau + window_ - 1]);
            const double c = xOut - static_cast<double>(sample[tau - 1]);
            d[tau] = pd[tau] + (a + c) * (a - c);
        }
        // Cumulative mean normalisation, with 1 added to the running sum.
        double* sum = sums_.data();
        double r = 1.0;
        for (int tau = 1; tau < window_; ++tau) {
            r += d[tau];
            sum[tau] = std::max(r, 1.0);
        }
        float* dp = s.dprime.data();
        for (int tau = 1; tau < window_; ++tau)
            dp[tau] = static_cast<float>(d[tau] * tau / sum[tau]);
    }

    void FindDip(Solution& s, int from, int to)
    {
        const int lag = FirstDipBelowThreshold(s, from, to);
        if (lag != 0)
            SetDip(s, lag);
    }

    // The first local minimum of the normalised difference below the threshold within
    // [from, to], else the deepest local minimum there, else 0.
    int FirstDipBelowThreshold(const Solution& s, int from, int to) const
    {
        from = std::max(from, 2);
        to = std::min(to, window_ - 2);
        if (from > to)
            return 0;
        const float* dp = s.dprime.data();
        bool rising = dp[from - 1] < dp[from];
        float best = 10000.0f;
        int result = 0;
        for (int tau = from; tau <= to; ++tau) {
            if (!rising && dp[tau] < dp[tau + 1] && dp[tau] < best) {
                if (dp[tau] < threshold_)
                    return tau;
                result = tau;
                best = dp[tau];
            }
            rising = dp[tau] < dp[tau + 1];
        }
        return result;
    }

    // 1 / period from a parabola through the raw difference function around the dip; 0 when no
    // minimum is found within four steps of the lag.
    float InterpolatePeriod(int tau, const Solution& s) const
    {
        const double* d = s.d.data();
        int moves = 0;
        for (;;) {
            if (tau < 1 || tau >= window_ - 1)
                return 0.0f;
            if (d[tau - 1] < d[tau])
                --tau;
            else if (d[tau] >= d[tau + 1])
                ++tau;
            else
                break;
            if (++moves > 4)
                return 0.0f;
        }
        const double y0 = d[tau - 1];
        const double y1 = d[tau];
        const double y2 = d[tau + 1];
        const double D = 2 * y1 - y0 - y2;
        const double period = D != 0 ? tau - (y0 - y2) / (2 * D) : tau;
        return static_cast<float>(1.0 / std::max(period, 1.0));
    }

    // The estimate of the middle candidate, corrected by the best candidate of the ring.
    float BestEstimate()
    {
        Solution& m = Relative(count_ / 2);
        // The candidate with the deepest dip below the middle one's, the first in ring order
        // (oldest first) on ties.
        const Solution* best = nullptr;
        float bestValue = m.value;
        auto scan = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const Solution& s = solutions_[static_cast<size_t>(i)];
                if (s.dip != 0 && s.value < bestValue) {
                    bestValue = s.value;
                    best = &s;
                }
            }
        };
        scan(oldest_, count_);
        scan(0, oldest_);
        if (best && best != &m) {
            const int spread = count_ / 5;
            const int lag = FirstDipBelowThreshold(m, best->dip - spread, best->dip + spread);
            if (lag != 0 && (m.dip == 0 || m.dprime[static_cast<size_t>(lag)] < m.value))
                SetDip(m, lag);
        }
        m.estimate = m.dip != 0 ? InterpolatePeriod(m.dip, m) : 0.0f;
        return m.estimate;
    }

    int Window() const { return window_; }
    int SolutionCount() const { return count_; }
    float Threshold() const { return threshold_; }
    void SetThreshold(float threshold) { threshold_ = threshold; }
    // The candidate at relative index r: 0 the oldest, SolutionCount() - 1 the newest.
    const Solution& SolutionAt(int r) const { return solutions_[static_cast<size_t>((oldest_ + r) % count_)]; }

private:
    void SetDip(Solution& s, int lag)
    {
        s.dip = lag;
        s.value = s.dprime[static_cast<size_t>(lag)];
    }
    Solution& Relative(int r) { return solutions_[static_cast<size_t>((oldest_ + r) % count_)]; }
    std::vector<T> buffer_;
    size_t ring_ = 0;   // 2W
    size_t write_ = 0;  // ring position of the oldest sample, the next to be overwritten
    int window_ = 0;
    float threshold_ = 0.1f;
    int count_ = 0;
    std::vector<Solution> solutions_;
    int oldest_ = 0;
    std::vector<double> sums_;  // scratch: running sums of one update
};

// The tracker's window for a sample rate and the lowest frequency searched: rate / minimum
// frequency rounded up (at least 1).
inline int YinWindow(double sampleRate, double minFrequency)
{
    if (!(minFrequency > 0) || !(sampleRate > 0))
        return 1;
    return std::max(1, static_cast<int>(std::ceil(sampleRate / minFrequency)));
}

// Runs the tracker over n samples in order: out[i] is the estimate after samples[i].
template <typename T>
void RunYinTrack(YinACF<T>& yin, const T* samples, int64_t n, float* out)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = yin.Tick(samples[i]);
}
