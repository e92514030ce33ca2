#include "platform/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using kxFFTAPI::CFFT_R2C;

// Bin k of the direct DFT in long double: sum over j of x[j] e^(-2 pi i j k / n).
std::complex<long double> directBin(const std::vector<float>& x, int k)
{
    const long double n = static_cast<long double>(x.size());
    std::complex<long double> sum = 0;
    for (size_t j = 0; j < x.size(); ++j) {
        // Reduce j*k modulo n before the angle, so long transforms keep their precision.
        const long double phase = static_cast<long double>((static_cast<long long>(j) * k) % static_cast<long long>(x.size()));
        const long double angle = -2.0L * std::numbers::pi_v<long double> * phase / n;
        sum += static_cast<long double>(x[j]) * std::complex<long double>(std::cos(angle), std::sin(angle));
    }
    return sum;
}

TEST(FftR2C, MatchesADirectDftForSeveralSizes)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1000.0f, 1000.0f);
    for (const int n : {8, 15, 512, 1000, 1024, 32768}) {
        CFFT_R2C fft;
        ASSERT_TRUE(fft.Create(n)) << n;
        ASSERT_EQ(fft.Size(), n);
        ASSERT_EQ(fft.OutputSize(), n / 2 + 1);
        std::vector<float> x(static_cast<size_t>(n));
        for (auto& v : x)
            v = noise(rng);
        std::copy(x.begin(), x.end(), fft.Input());
        fft.Run();

        // Energy of the signal: the error bound scales with it.
        long double energy = 0;
        for (float v : x)
            energy += static_cast<long double>(v) * v;
        const double tolerance = 1e-5 * std::sqrt(static_cast<double>(energy));
        // Every bin for short transforms; a spread of bins (ends included) for long ones.
        const int step = n <= 1024 ? 1 : 997;
        std::vector<int> bins;
        for (int k = 0; k <= n / 2; k += step)
            bins.push_back(k);
        bins.push_back(n / 2);
        for (const int k : bins) {
            const auto ref = directBin(x, k);
            EXPECT_NEAR(fft.Output()[k].re, static_cast<double>(ref.real()), tolerance) << "n " << n << " bin " << k;
            EXPECT_NEAR(fft.Output()[k].im, static_cast<double>(ref.imag()), tolerance) << "n " << n << " bin " << k;
        }
        // The input is left as it was.
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(fft.Input()[j], x[static_cast<size_t>(j)]);
    }
}

TEST(FftR2C, ImpulseAndConstantInputs)
{
    CFFT_R2C fft;
    ASSERT_TRUE(fft.Create(1024));
    fft.Input()[0] = 1.0f;
    fft.Run();
    for (int k = 0; k <= 512; ++k) {
        EXPECT_FLOAT_EQ(fft.Output()[k].re, 1.0f) << k;
        EXPECT_FLOAT_EQ(fft.Output()[k].im, 0.0f) << k;
    }

    std::fill(fft.Input(), fft.Input() + 1024, 2.5f);
    fft.Run();
    EXPECT_FLOAT_EQ(fft.Output()[0].re, 2560.0f);
    for (int k = 1; k <= 512; ++k)
        EXPECT_NEAR(std::hypot(fft.Output()[k].re, fft.Output()[k].im), 0.0, 1e-3) << k;
}

TEST(FftR2C, ObjectsOfOneSizeHaveBuffersOfTheirOwn)
{
    CFFT_R2C a;
    CFFT_R2C b;
    ASSERT_TRUE(a.Create(512));
    ASSERT_TRUE(b.Create(512));
    EXPECT_NE(a.Input(), b.Input());
    EXPECT_NE(a.Output(), b.Output());

    a.Input()[3] = 1.0f;  // a cosine-sine mix at bin k: phase e^(-2 pi i 3k/512)
    b.Input()[0] = 7.0f;
    a.Run();
    b.Run();
    EXPECT_FLOAT_EQ(b.Output()[5].re, 7.0f);
    EXPECT_FLOAT_EQ(b.Output()[5].im, 0.0f);
    const double angle = -2.0 * std::numbers::pi * 3 * 5 / 512;
    EXPECT_NEAR(a.Output()[5].re, std::cos(angle), 1e-6);
    EXPECT_NEAR(a.Output()[5].im, std::sin(angle), 1e-6);
    // Running b again does not touch a's result.
    b.Input()[0] = 0.0f;
    b.Run();
    EXPECT_NEAR(a.Output()[5].re, std::cos(angle), 1e-6);
}

TEST(FftR2C, AFailedPlanLeavesAnEmptyObjectThatRefusesToRun)
{
    for (const int n : {0, -4}) {
        CFFT_R2C fft;
        EXPECT_FALSE(fft.Create(n));
        EXPECT_FALSE(fft.Valid());
        EXPECT_EQ(fft.Size(), 0);
        EXPECT_EQ(fft.Input(), nullptr);
        EXPECT_EQ(fft.Output(), nullptr);
        EXPECT_FALSE(fft.ErrorText().empty());
        EXPECT_THROW(fft.Run(), std::runtime_error);
    }
    CFFT_R2C never;
    EXPECT_THROW(never.Run(), std::runtime_error);

    // A failure drops an earlier transform, and a later Create works again.
    CFFT_R2C fft;
    ASSERT_TRUE(fft.Create(1024));
    EXPECT_FALSE(fft.Create(0));
    EXPECT_EQ(fft.Input(), nullptr);
    ASSERT_TRUE(fft.Create(1024));
    fft.Input()[0] = 1.0f;
    fft.Run();
    EXPECT_FLOAT_EQ(fft.Output()[100].re, 1.0f);
}

}  // namespace
