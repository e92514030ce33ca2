#pragma once
// The records of the feature engine: one syllable's statistics (Features), one frame's packed
// features (FrameFeatures), one slave channel's measures in one frame (SlaveFrame) and one
// contour point (Contour), with the packing rule they share.
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

// A real value packed into a small integer: truncated toward zero and held at the limits of
// the type (a value beyond them does not wrap); a value that is not a number packs as 0.
template <typename T>
inline T PackValue(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo)
        return std::numeric_limits<T>::min();
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(std::trunc(v));
}

// A day, month or time-of-day field of a syllable row: the low byte of the value, read as a
// signed byte. An age of 200 days is stored as -56 and the month 255 of "day=age" rows as -1;
// file runs and the re-segmentation of raw tables store ages by this one rule.
inline int8_t SyllableByte(long long v)
{
    return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

// One syllable: the recording it comes from, where it starts and how long it lasts, and the
// minimum, maximum, mean and variance of its features, scaled and packed into 16 bits.
struct Features {
    QString bird_ID;
    double serial_number = 0;
    // Recording time; with day_is_age the day holds the age in days and the month is -1.
    int8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t start_on = 0; // frame of the syllable's second sound frame
    int16_t duration = 0; // frames

    int16_t min_pitch = 0;             // Hz
    int16_t min_principal_contour = 0; // bin x bin width
    int16_t min_FM = 0;                // x 10
    int16_t min_entropy = 0;           // x 100
    int16_t min_peakFr = 0;            // mean frequency, Hz
    int16_t min_slope = 0;             // x 100
    int16_t max_pitch = 0;
    int16_t max_principal_contour = 0;
    int16_t max_FM = 0;
    int16_t max_entropy = 0;
    int16_t max_peakFr = 0;
    int16_t max_slope = 0;
    int16_t max_amplitude = 0;    // dB
    int16_t max_continuity_f = 0; // x bin width x 100
    int16_t max_continuity_t = 0; // x 100
    int16_t mean_pitch = 0;
    int16_t mean_principal_contour = 0;
    int16_t mean_FM = 0;
    int16_t mean_entropy = 0;
    int16_t mean_mean_frequency = 0;
    int16_t mean_goodness_of_pitch = 0; // x 10
    int16_t mean_amplitude = 0;         // x 10
    int16_t mean_am2 = 0;               // mean of AM squared x 100000
    int16_t mean_continuity_f = 0;
    int16_t mean_continuity_t = 0;
    int16_t mean_slope = 0;
    int16_t var_pitch = 0;            // x 0.001
    int16_t var_FM = 0;               //
    int16_t var_entropy = 0;          // x 100
    int16_t var_mean_frequency = 0;   // x 0.001
    int16_t var_goodness_of_pitch = 0; // x 0.01
    int16_t var_amplitude = 0;
    int16_t var_am = 0; // x 100000
};

// One frame's features as the frame computation hands them on: amplitude x 10 (dB above the
// baseline), AM x 100, mean frequency (Hz), pitch (Hz), Wiener entropy x 100, FM x 10
// (degrees), goodness of pitch x 10, mean-frequency amplitude x 10 (dB).
struct FrameFeatures {
    int16_t amplitude = 0;
    int16_t am = 0;
    int16_t mean_frequency = 0;
    int16_t pitch = 0;
    int16_t entropy = 0;
    int16_t FM = 0;
    int16_t goodness = 0;
    int16_t mean_frequency_amp = 0;
};

// One slave channel in one frame: the amplitude measure, the peak bin of the band less 100,
// ln(peak power) x 1000, Wiener entropy x 10 and ln(mean band power) x 1000.
struct SlaveFrame {
    int16_t amplitude = 0;
    int8_t peak_bin = 0;
    uint16_t peak_power = 0;
    int8_t entropy = 0;
    int16_t band_power = 0;
};

// One contour point: its frame, its frequency bin and the label of its contour.
struct Contour {
    int32_t frame = 0;
    int16_t bin = 0;
    int32_t label = 0;
};
