#include "platform/fft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

static_assert(sizeof(kxFFTAPI::Complex) == sizeof(fftwf_complex), "bin layout must match FFTW's");

namespace kxFFTAPI {

namespace {

// Largest transform we agree to plan; the program needs at most 32768 points.
constexpr int kMaxSize = 1 << 24;

// One FFTW plan per size, made on buffers of its own and kept until the program ends. Every
// transform object executes it on its own buffers (FFTW's new-array execution), which all come
// from fftwf_malloc and so share the planning buffers' alignment.
//
// Plans are made with FFTW_ESTIMATE: the planner then chooses the same algorithm on every run of
// the program, so the same sound gives bit-identical spectra from one session to the next.
struct PlanCache {
    std::mutex lock;
    std::map<int, fftwf_plan> plans;

    fftwf_plan get(int n)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = plans.find(n);
        if (it != plans.end())
            return it->second;
        float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<size_t>(n)));
        auto* out = static_cast<fftwf_complex*>(
            fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n / 2 + 1)));
        fftwf_plan plan = nullptr;
        if (in && out)
            plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        // The planning buffers are not needed once the plan exists: it is always executed on the
        // buffers of a transform object.
        fftwf_free(in);
        fftwf_free(out);
        if (plan)
            plans.emplace(n, plan);
        return plan;
    }
};

PlanCache& planCache()
{
    // Never destroyed: plans stay valid for objects that outlive static destruction.
    static PlanCache* cache = new PlanCache;
    return *cache;
}

}  // namespace

CFFT_R2C::~CFFT_R2C()
{
    Release();
}

void CFFT_R2C::Release()
{
    fftwf_free(input_);
    fftwf_free(output_);
    input_ = nullptr;
    output_ = nullptr;
    plan_ = nullptr;
    size_ = 0;
    outputSize_ = 0;
}

bool CFFT_R2C::Create(int n)
{
    Release();
    error_.clear();
    if (n < 1 || n > kMaxSize) {
        error_ = "No transform of " + std::to_string(n) + " points can be made.";
        return false;
    }
    const int bins = n / 2 + 1;
    auto* in = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<size_t>(n)));
    auto* out = static_cast<Complex*>(fftwf_malloc(sizeof(Complex) * static_cast<size_t>(bins)));
    fftwf_plan plan = (in && out) ? planCache().get(n) : nullptr;
    if (!in || !out || !plan) {
        fftwf_free(in);
        fftwf_free(out);
        error_ = "The transform of " + std::to_string(n) + " points could not be planned.";
        return false;
    }
    std::memset(in, 0, sizeof(float) * static_cast<size_t>(n));
    std::memset(out, 0, sizeof(Complex) * static_cast<size_t>(bins));
    input_ = in;
    output_ = out;
    plan_ = plan;
    size_ = n;
    outputSize_ = bins;
    return true;
}

void CFFT_R2C::Run()
{
    if (!plan_)
        throw std::runtime_error("The spectral transform is not available (no plan was made).");
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), input_,
                          reinterpret_cast<fftwf_complex*>(output_));
}

}  // namespace kxFFTAPI
