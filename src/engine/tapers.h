#pragma once
// Slepian tapers (discrete prolate spheroidal sequences) for the multitaper spectra.
//
// The tapers of a window length are the eigenvectors of a symmetric tridiagonal matrix; each one is
// found by bisection of its eigenvalue (Sturm counts) and inverse iteration, O(N) work per taper, so
// tapers of tens of thousands of points are cheap.
#include <memory>
#include <vector>

// Time-bandwidth product of the analysis tapers.
constexpr double kTaperBandwidth = 1.5;

// K tapers of length N with time-bandwidth product NW, one after another in output (N * K floats):
// taper 0 is the most concentrated sequence. Each is scaled to unit root mean square (its sum of
// squares is N). No sign is imposed. False (output untouched) when N < 1, K < 1, K > N or NW is
// not a positive number.
bool Dpss(int N, int K, double NW, float* output);

// The two tapers an analysis uses, held by value: a set handed out stays valid and unchanged
// whatever is rebuilt afterwards.
struct CKX_TaperPair {
    std::vector<float> first;
    std::vector<float> second;
    int Length() const { return static_cast<int>(first.size()); }
};
using TaperPairPtr = std::shared_ptr<const CKX_TaperPair>;

// The first two Slepian tapers of length N (NW 1.5), each negated when its third sample is negative
// (for N < 3: its last sample), so that both start non-negative. A taper that a window of fewer
// than two points cannot have is all zeros. nullptr when N < 1.
TaperPairPtr BuildTapers(int N);

// The program-wide taper set of the current data window.
class CKX_MultiTaper {
public:
    CKX_MultiTaper() = default;
    virtual ~CKX_MultiTaper() = default;
    CKX_MultiTaper(const CKX_MultiTaper&) = delete;
    CKX_MultiTaper& operator=(const CKX_MultiTaper&) = delete;

    int Length() const { return tapers_ ? tapers_->Length() : 0; }
    // The current pair, shared: an engine keeps it for a whole run even if the set is rebuilt
    // meanwhile. nullptr when empty.
    TaperPairPtr Tapers() const { return tapers_; }
    // All four tapers of the current window, one after another (4 * Length() floats).
    const std::vector<float>& Table() const { return table_; }

    // Empty: length 0.
    void Clear();
    // Two zeroed tapers of N points (and a zeroed table).
    void Allocate(int N);
    // Computes the four tapers of N points (NW 1.5, the sign rule of BuildTapers) into the table
    // and the first two into the pair. False (and empty) when N < 1.
    bool Build(int N);

private:
    TaperPairPtr tapers_;
    std::vector<float> table_;
};

// The program-wide instance, made on first use.
CKX_MultiTaper& TheMultiTaper();

// Rebuilds TheMultiTaper for the data window (the parameter block's FFT_window) as the analysis
// takes it (frame_geometry::DataWindow: at most the transform's length); false, and empty,
// when the window is shorter than one sample.
bool BuildTaperTable(int fftWindow);
