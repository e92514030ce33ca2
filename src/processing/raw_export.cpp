// Raw-feature lines.
#include "processing/raw_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace raw_export {

int32_t FrameTime(int32_t start, int i, double ms_per_frame, int32_t previous)
{
    double offset = std::round(i * ms_per_frame * 10.0);
    if (!(offset >= 0))  // also a spacing that is not a number
        offset = 0;
    const int64_t t = static_cast<int64_t>(start)
                      + static_cast<int64_t>(std::min(offset, static_cast<double>(INT32_MAX)));
    const int64_t after = static_cast<int64_t>(previous) + 1;
    return static_cast<int32_t>(
        std::clamp<int64_t>(std::max(t, after), INT32_MIN, INT32_MAX));
}

// ms_of_day times 10 stays below 864,000,000, so it fits in int32. The unsigned comparison sends a
// negative raw_time to the own start, because the gap is huge. For example, own 10000 and raw_time
// 15000 differ by 5000, which is below 9000, so 15000 is kept.
int32_t StartTime(int ms_of_day, int32_t raw_time)
{
    const int32_t t = static_cast<int32_t>(static_cast<int64_t>(ms_of_day) * 10);
    const uint32_t previous = static_cast<uint32_t>(raw_time);
    const uint32_t own = static_cast<uint32_t>(t);
    if (previous > own && previous - own < 9000)
        return raw_time;
    return t;
}

namespace {

void appendNumber(std::string& text, long long v)
{
    // 24 characters hold any long long in decimal, which needs at most 20 with its sign.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    text.append(buffer, r.ptr);
}

// A value rounded as "%.0f" rounds (to nearest, ties to even) and held at [lo, hi].
long long rounded(double v, long long lo, long long hi)
{
    if (std::isnan(v))
        return 0;
    // nearbyint rounds in the current mode, which by default is to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4. Infinities fall to lo or hi, and 40000 held at the int16 range
    // gives 32767.
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(lo))
        return lo;
    if (r >= static_cast<double>(hi))
        return hi;
    return static_cast<long long>(r);
}

}  // namespace

int16_t StoredValue(double v)
{
    return static_cast<int16_t>(rounded(v, std::numeric_limits<int16_t>::min(),
                                        std::numeric_limits<int16_t>::max()));
}

void AppendLine(std::string& text, int32_t time, int32_t file_index, const int16_t* values,
                int count)
{
    appendNumber(text, time);
    text += '\t';
    appendNumber(text, file_index);
    for (int i = 0; i < count; ++i) {
        text += '\t';
        appendNumber(text, values[i]);
    }
    text += '\n';
}

void AppendLine(std::string& text, int32_t time, int32_t file_index, const double* values,
                int slave_count)
{
    // The clamp keeps count within the 37-value buffer. values must hold at least count doubles.
    slave_count = std::clamp(slave_count, 0, kMaxSlaves);
    int16_t stored[kFrameValues + kMaxSlaves * kSlaveValues];
    const int count = kFrameValues + slave_count * kSlaveValues;
    for (int i = 0; i < count; ++i)
        stored[i] = StoredValue(values[i]);
    AppendLine(text, time, file_index, stored, count);
}

}  // namespace raw_export
