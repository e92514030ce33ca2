// The values of a sonogram image column from its row of power + 1.
#include "engine/sonogram_values.h"

#include <cmath>
#include <cstring>

namespace {

// Four values worked on at once (the compiler's vector extension).
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// The column value of a bin whose logarithm (single precision) is `log`: the steps after the
// logarithm, each rounded to single precision, truncated and held at -32766 .. 32766.
inline int16_t ValueOfLog(float log)
{
    const float v = 64000.0f - (log * 3000.0f + 1.0f);
    if (!(v - v == 0.0f))  // infinite or not a number
        return 0;
    return static_cast<int16_t>(v >= 32766.0f ? 32766.0f : v <= -32766.0f ? -32766.0f : v);
}

// The same for four logarithms that are finite.
inline Int4 ValuesOfLogs(Float4 log)
{
    const Float4 v = 64000.0f - (log * 3000.0f + 1.0f);
    const Float4 held = v >= 32766.0f ? Float4{} + 32766.0f : v <= -32766.0f ? Float4{} - 32766.0f : v;
    return __builtin_convertvector(held, Int4);
}

// Below this natural logarithm every column value is 32766, above the next -32766, whatever
// the rounding (the values reach their ends near 10.41 and 32.26).
constexpr float kLowestLog = 10.0f;
constexpr float kHighestLog = 33.0f;

// ln x of four values from 1 up (finite), to about 1e-15 of the value: x = m 2^e with m in
// [sqrt 1/2, sqrt 2), ln x = e ln 2 + 2 atanh((m - 1) / (m + 1)) by its series.
inline void Log(Float4 x, Double4& ln)
{
    Int4 bits;
    std::memcpy(&bits, &x, sizeof bits);
    Int4 e = (bits >> 23) - 127;
    const Int4 mantissaBits = (bits & 0x7FFFFF) | 0x3F800000;
    Float4 m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    const auto high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    e = high ? e + 1 : e;
    const Double4 md = __builtin_convertvector(m, Double4);
    const Double4 t = (md - 1.0) / (md + 1.0);
    const Double4 t2 = t * t;
    const Double4 series =
        1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11 + t2 * (1.0 / 13 + t2 / 15))))));
    ln = __builtin_convertvector(e, Double4) * 0.69314718055994530942 + 2.0 * t * series;
}

}  // namespace

namespace sonogram_values {

int16_t Value(float powerPlusOne)
{
    return ValueOfLog(std::log(powerPlusOne));
}

__attribute__((target_clones("avx2", "default")))
void Values(const float* powerPlusOne, int n, int16_t* out)
{
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Float4 x;
        std::memcpy(&x, powerPlusOne + k, sizeof x);
        // Bins below 1, infinite or not a number go to the library.
        const auto usual = (x >= 1.0f) & (x <= 3.0e38f);
        const Float4 safe = usual ? x : Float4{} + 1.0f;
        // The float nearest the logarithm and the ones on either side of it (positive values,
        // so one step of their bits is one unit in the last place).
        Double4 ln;
        Log(safe, ln);
        Float4 nearest = __builtin_convertvector(ln, Float4);
        const Int4 lowLog = nearest < kLowestLog, highLog = nearest > kHighestLog;
        nearest = (lowLog | highLog) ? Float4{} + 20.0f : nearest;
        Int4 bits;
        std::memcpy(&bits, &nearest, sizeof bits);
        const Int4 belowBits = bits - 1, aboveBits = bits + 1;
        Float4 below, above;
        std::memcpy(&below, &belowBits, sizeof below);
        std::memcpy(&above, &aboveBits, sizeof above);
        const Int4 low = ValuesOfLogs(below), high = ValuesOfLogs(above);
        const Int4 outside = lowLog | highLog;
        const Int4 v = lowLog ? Int4{} + 32766 : highLog ? Int4{} - 32766 : low;
        for (int j = 0; j < 4; ++j)
            out[k + j] = static_cast<int16_t>(v[j]);
        // Bins the float values on either side do not settle, and unusual ones.
        const Int4 unsettled = ~usual | (~outside & (low != high));
        if (unsettled[0] | unsettled[1] | unsettled[2] | unsettled[3])
            for (int j = 0; j < 4; ++j)
                if (unsettled[j])
                    out[k + j] = Value(powerPlusOne[k + j]);
    }
    for (; k < n; ++k)
        out[k] = Value(powerPlusOne[k]);
}

}  // namespace sonogram_values
