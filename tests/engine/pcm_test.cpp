/*
 * Tests sample buffers, their pool, the high-pass equaliser and that equaliser attached to a wav
 * reader. A buffer holds one block of 16-bit samples at a start position and serves it back as
 * floats. The pool hands out buffers, recycles them in fill order and gives each the pool's
 * filter. The equaliser is checked against an independent double-precision Butterworth design. The
 * reader tests write a mono WAV into a temporary directory and require every read to match the
 * whole signal filtered once from a zero state.
 */
#include "engine/pcm_buffer.h"
#include "engine/pcm_eq.h"
#include "engine/wav_iterator.h"
#include "support/testdb.h"
#include "wav_builder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace wavtest;

// ---- buffers and the pool ----

TEST(PcmBuffer, FillConvertsAndCopyRangeServesHeldPositions)
{
    // Capacity of 8 samples. An empty buffer reports -1 for both Start and End.
    CKX_PcmBuffer buffer(8);
    EXPECT_EQ(buffer.Start(), -1);
    EXPECT_EQ(buffer.End(), -1);
    int16_t samples[6] = {-32768, -1, 0, 1, 2, 32767};
    // Positions 100..105 are held and End is exclusive at 106. Values come back as floats without
    // scaling, so -32768 stays -32768.
    buffer.Fill(samples, 100, 6);
    EXPECT_EQ(buffer.Start(), 100);
    EXPECT_EQ(buffer.End(), 106);
    EXPECT_EQ(buffer.Count(), 6);

    const struct {
        int64_t from, to;
        std::vector<float> expected;
    } cases[] = {
        {100, 106, {-32768, -1, 0, 1, 2, 32767}},
        {103, 200, {1, 2, 32767}},   // the part this buffer holds
        {105, 106, {32767}},
        {99, 104, {}},               // from lies before the buffer
        {106, 110, {}},              // from lies past it
        {102, 102, {}},              // empty range
    };
    for (const auto& c : cases) {
        float out[16] = {};
        // CopyRange returns the number of samples copied. It serves only when `from` lies in
        // [Start, End), and then only up to End.
        const int n = buffer.CopyRange(c.from, c.to, out);
        EXPECT_EQ(std::vector<float>(out, out + n), c.expected) << c.from << ".." << c.to;
    }
    buffer.Reset();
    float out[4];
    // After Reset no position is held, so nothing is copied.
    EXPECT_EQ(buffer.CopyRange(100, 104, out), 0);
    EXPECT_EQ(buffer.Start(), -1);
}

TEST(PcmBufferMgr, RecyclesBuffersInTheOrderTheyWereFilled)
{
    CKX_PcmBufferMgr pool;
    // Three buffers of four samples each.
    pool.SetBufferSize(4);
    pool.SetBufferCount(3);
    EXPECT_EQ(pool.FreeCount(), 3);
    int16_t block[4] = {1, 2, 3, 4};
    CKX_PcmBuffer* first = pool.TakeBuffer();
    first->Fill(block, 0, 4);
    pool.TakeBuffer()->Fill(block, 4, 4);
    pool.TakeBuffer()->Fill(block, 8, 4);
    // Read the first block most recently: it is still the one recycled.
    float out[4];
    // Reading the first block does not move it in the recycling order.
    EXPECT_EQ(pool.ReadRange(0, 4, out), 4);
    // With no free buffer left, TakeBuffer recycles the earliest filled one and resets it, so
    // Start is -1 again.
    CKX_PcmBuffer* fourth = pool.TakeBuffer();
    EXPECT_EQ(fourth, first);
    EXPECT_EQ(fourth->Start(), -1);
    fourth->Fill(block, 12, 4);
    // The used list stays in fill order: the blocks at 4, 8 and now 12.
    ASSERT_EQ(pool.Used().size(), 3u);
    EXPECT_EQ(pool.Used()[0]->Start(), 4);
    EXPECT_EQ(pool.Used()[2]->Start(), 12);
    // Positions 0..3 went with the recycled buffer.
    EXPECT_EQ(pool.ReadRange(0, 4, out), 0);

    // ResetBuffers returns every buffer to the free list.
    pool.ResetBuffers();
    EXPECT_TRUE(pool.Used().empty());
    EXPECT_EQ(pool.FreeCount(), 3);
}

TEST(PcmBufferMgr, ReadRangeFollowsListOrder)
{
    CKX_PcmBufferMgr pool;
    pool.SetBufferSize(4);
    pool.SetBufferCount(3);
    int16_t a[4] = {10, 11, 12, 13};
    int16_t b[4] = {20, 21, 22, 23};
    // The later block was filled first: a range from the older positions into the newer ones is
    // served only as far as list order allows.
    pool.TakeBuffer()->Fill(b, 4, 4);
    pool.TakeBuffer()->Fill(a, 0, 4);
    float out[8] = {};
    // Worked case: the list is [b at 4..7, a at 0..3]. Reading from 2 starts in a and finds no
    // buffer after a, so only 12 and 13 come back.
    EXPECT_EQ(pool.ReadRange(2, 6, out), 2);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], 13);
    // In fill order the whole range is found.
    EXPECT_EQ(pool.ReadRange(5, 8, out), 3);
    CKX_PcmBufferMgr ordered;
    ordered.SetBufferSize(4);
    ordered.SetBufferCount(3);
    ordered.TakeBuffer()->Fill(a, 0, 4);
    ordered.TakeBuffer()->Fill(b, 4, 4);
    // In fill order, a gives 12 and 13 for 2..3, then b gives 20, 21 and 22 for 4..6, which is 5
    // samples.
    EXPECT_EQ(ordered.ReadRange(2, 7, out), 5);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{12, 13, 20, 21, 22}));
}

TEST(PcmBufferMgr, BuffersTakenCarryThePoolsFilter)
{
    // The filter doubles 16-bit samples and adds 0.5 to floats, so the test can see which stage
    // ran.
    struct Doubler : CKX_PcmBufferFilter {
        void FilterPcm(int16_t* s, int n) override
        {
            for (int i = 0; i < n; ++i)
                s[i] = static_cast<int16_t>(s[i] * 2);
        }
        void FilterFloat(float* s, int n) override
        {
            for (int i = 0; i < n; ++i)
                s[i] += 0.5f;
        }
    } doubler;
    CKX_PcmBufferMgr pool;
    pool.SetBufferSize(4);
    pool.SetBufferCount(2);
    // Buffers taken after this call carry the filter.
    pool.SetFilter(&doubler);
    int16_t s[2] = {3, -4};
    pool.TakeBuffer()->Fill(s, 0, 2);
    float out[2];
    ASSERT_EQ(pool.ReadRange(0, 2, out), 2);
    // Worked: 3 doubles to 6 on Fill, then becomes 6.5 on the float copy. -4 becomes -8, then
    // -7.5.
    EXPECT_EQ(out[0], 6.5f);
    EXPECT_EQ(out[1], -7.5f);
    EXPECT_EQ(s[0], 6);  // the 16-bit samples were filtered in place
}

// ---- the high-pass filter ----

// An independent design: second-order Butterworth high-pass, 200 Hz at 44100 Hz, bilinear
// transform, run in double precision.
std::vector<double> butterworthReference(const std::vector<double>& x)
{
    // K is the prewarped tan(pi·fc/fs). norm scales every coefficient so that a0 is 1.
    const double K = std::tan(std::numbers::pi * 200.0 / 44100.0);
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * K + K * K);
    const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
    const double a1 = 2.0 * (K * K - 1.0) * norm;
    const double a2 = (1.0 - std::numbers::sqrt2 * K + K * K) * norm;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        // Direct form I, the two-sample history of input and output updated after each output.
        y[n] = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

// A new equaliser per call, so every result starts from a zero state.
std::vector<int16_t> filtered(std::vector<int16_t> s)
{
    CKX_PcmEq eq;
    eq.FilterPcm(s.data(), static_cast<int>(s.size()));
    return s;
}

TEST(PcmEq, ImpulseResponseIsTheButterworthHighPass)
{
    std::vector<int16_t> impulse(3000, 0);
    impulse[0] = 20000;
    const std::vector<int16_t> out = filtered(impulse);
    std::vector<double> x(impulse.begin(), impulse.end());
    const std::vector<double> ref = butterworthReference(x);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], std::trunc(ref[i]), 1.0) << i;
    // Worked: K ≈ 0.014249, so norm = 1/(1 + 0.020151 + 0.000203) ≈ 0.98005, and 20000 × 0.98005 ≈
    // 19601.
    EXPECT_EQ(out[0], 19601);  // 20000 x the input gain, truncated
    EXPECT_LT(out[1], -150);   // the response swings negative at once
}

TEST(PcmEq, ConstantInputDecaysAndTheHighestFrequencyPasses)
{
    const std::vector<int16_t> dc = filtered(std::vector<int16_t>(20000, 1000));
    // 1000 × 0.98 gives 980 at once. By sample 2000 the high-pass has removed the constant
    // entirely.
    EXPECT_EQ(dc[0], 980);
    for (size_t i = 2000; i < dc.size(); ++i)
        ASSERT_EQ(dc[i], 0) << i;

    std::vector<int16_t> alternating(4000);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? -1000 : 1000;
    const std::vector<int16_t> ac = filtered(alternating);
    for (size_t i = 1000; i < ac.size(); ++i)
        ASSERT_NEAR(std::abs(ac[i]), 1000, 3) << i;
}

TEST(PcmEq, OutputSaturatesInsteadOfWrapping)
{
    std::vector<int16_t> step(200, -32768);
    step.resize(400, 32767);
    const std::vector<int16_t> out = filtered(step);
    EXPECT_EQ(out[200], 32767);  // about 64000 before saturation
    EXPECT_EQ(out[201], 32767);

    std::vector<int16_t> down(200, 32767);
    down.resize(400, -32768);
    // The downward step saturates at the lowest 16-bit value in the same way.
    EXPECT_EQ(filtered(down)[200], -32768);
}

TEST(PcmEq, StateCanBeSavedResetAndRestored)
{
    CKX_PcmEq eq;
    std::vector<int16_t> a = testSignal(500, 5);
    std::vector<int16_t> b = testSignal(500, 6);
    eq.FilterPcm(a.data(), 500);
    // The state is saved after block a.
    const auto state = eq.SaveState();
    std::vector<int16_t> b1 = b;
    eq.FilterPcm(b1.data(), 500);
    // Restoring rewinds to the state after a, so b filtered again matches the first run.
    eq.RestoreState(state);
    std::vector<int16_t> b2 = b;
    eq.FilterPcm(b2.data(), 500);
    EXPECT_EQ(b1, b2);
    // After ResetState, the equaliser behaves like a new one.
    eq.ResetState();
    std::vector<int16_t> fresh = b;
    eq.FilterPcm(fresh.data(), 500);
    EXPECT_EQ(fresh, filtered(b));
}

// ---- the filter attached to a reader ----

class FilteredReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ScopedHome is created before anything else in each test.
        home_ = std::make_unique<testdb::ScopedHome>();
        // 50000 mono samples, written as the WAV file every reader test opens.
        raw_ = testSignal(50000, 9);
        path_ = dir_.filePath("song.wav");
        ASSERT_TRUE(writeFile(path_, monoWave(raw_)));
    }
    std::vector<float> expected() const
    {
        // The reference: the whole file filtered once, in order, from a zero state, as floats.
        const std::vector<int16_t> f = filtered(raw_);
        return std::vector<float>(f.begin(), f.end());
    }
    static std::vector<float> readAll(CWavIterator& reader)
    {
        // One request for the full sample count starting at position 0, which must be served
        // completely.
        std::vector<float> out(static_cast<size_t>(reader.SampleCount()));
        int64_t pos = 0;
        EXPECT_EQ(reader.ReadSamples(pos, out.data(), reader.SampleCount()), reader.SampleCount());
        return out;
    }

    std::unique_ptr<testdb::ScopedHome> home_;
    QTemporaryDir dir_;
    std::vector<int16_t> raw_;
    QString path_;
};

TEST_F(FilteredReaderTest, EverySampleIsFilteredOnceFromAFreshState)
{
    CKX_PcmEq eq;
    CWavIterator reader;
    ASSERT_EQ(reader.Open(path_), 0);
    reader.SetFilter(&eq);
    const std::vector<float> first = readAll(reader);
    EXPECT_EQ(first, expected());
    // The same blocks again (the pool has recycled them): the same samples.
    EXPECT_EQ(readAll(reader), first);

    // The same file opened again and the same filter attached, after other sound went through it.
    std::vector<int16_t> other = testSignal(3000, 4);
    // This dirties the equaliser's state. The reopened reader must still give the same samples, so
    // reads cannot depend on the state the filter was left in.
    eq.FilterPcm(other.data(), 3000);
    ASSERT_EQ(reader.Open(path_), 0);
    reader.SetFilter(&eq);
    EXPECT_EQ(readAll(reader), first);

    // Another reader sharing the same filter object, reads interleaved.
    CWavIterator second;
    ASSERT_EQ(second.Open(path_), 0);
    second.SetFilter(&eq);
    std::vector<float> a(409), b(409);
    // The starts are out of order, not block-aligned, and include one near the end. Both readers
    // share one equaliser and must agree sample for sample.
    for (int64_t start : {0, 20000, 4096, 49000, 100}) {
        int64_t p1 = start, p2 = start;
        const int64_t n1 = reader.ReadSamples(p1, a.data(), 409);
        const int64_t n2 = second.ReadSamples(p2, b.data(), 409);
        ASSERT_EQ(n1, n2);
        for (int64_t i = 0; i < n1; ++i)
            ASSERT_EQ(a[static_cast<size_t>(i)], first[static_cast<size_t>(start + i)]) << start + i;
        EXPECT_EQ(a, b);
    }
}

TEST_F(FilteredReaderTest, BlocksReadInAnyOrderGiveTheSequentialResult)
{
    CKX_PcmEq eq;
    CWavIterator reader;
    ASSERT_EQ(reader.Open(path_), 0);
    reader.SetFilter(&eq);
    const std::vector<float> want = expected();
    // A fixed seed, so the 200 random reads are the same on every run. Reads near the end return
    // fewer than 2000 samples.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int64_t> startOf(0, 49999);
    std::vector<float> out(2000);
    for (int i = 0; i < 200; ++i) {
        int64_t pos = startOf(rng);
        const int64_t start = pos;
        const int64_t n = reader.ReadSamples(pos, out.data(), 2000);
        for (int64_t k = 0; k < n; ++k)
            ASSERT_EQ(out[static_cast<size_t>(k)], want[static_cast<size_t>(start + k)]) << start + k;
    }
}

TEST_F(FilteredReaderTest, CloseAndOpenDetachTheFilter)
{
    CWavIterator reader;
    {
        // A filter that lives for one analysis only, as the live window's does.
        CKX_PcmEq eq;
        ASSERT_EQ(reader.Open(path_), 0);
        reader.SetFilter(&eq);
        EXPECT_EQ(readAll(reader), expected());
        // Closing before the equaliser is destroyed. The next Open gives raw samples, showing the
        // reader no longer uses it.
        reader.Close();
    }
    ASSERT_EQ(reader.Open(path_), 0);
    EXPECT_EQ(readAll(reader), std::vector<float>(raw_.begin(), raw_.end()));

    CKX_PcmEq eq;
    reader.SetFilter(&eq);
    EXPECT_EQ(readAll(reader), expected());
    ASSERT_EQ(reader.Open(path_), 0);  // a new file starts unfiltered too
    EXPECT_EQ(readAll(reader), std::vector<float>(raw_.begin(), raw_.end()));
}

TEST_F(FilteredReaderTest, AttachingTheFilterLateDropsUnfilteredSamples)
{
    CKX_PcmEq eq;
    CWavIterator reader;
    ASSERT_EQ(reader.Open(path_), 0);
    std::vector<float> out(100);
    int64_t pos = 0;
    // An unfiltered read first. After SetFilter, the whole file must still come out filtered, so
    // samples read without the filter are not served again.
    reader.ReadSamples(pos, out.data(), 100);
    EXPECT_EQ(out[50], raw_[50]);
    reader.SetFilter(&eq);
    EXPECT_EQ(readAll(reader), expected());
}

TEST_F(FilteredReaderTest, ChosenStereoChannelIsFilteredFromAFreshState)
{
    std::vector<int16_t> right = testSignal(20000, 12);
    const QString stereo = dir_.filePath("stereo.wav");
    // The left channel is constant 5 and the right carries the test signal. UseStronger picks
    // channel 1.
    ASSERT_TRUE(writeFile(stereo, stereoWave(std::vector<int16_t>(20000, 5), right)));
    CKX_PcmEq eq;
    CWavIterator reader;
    ASSERT_EQ(reader.Open(stereo, CWavIterator::UseStronger), 1);
    ASSERT_EQ(reader.ChosenChannel(), 1);
    reader.SetFilter(&eq);
    // The right channel filtered alone from a zero state is what the reader must return.
    const std::vector<int16_t> f = filtered(right);
    EXPECT_EQ(readAll(reader), std::vector<float>(f.begin(), f.end()));
}

}  // namespace
