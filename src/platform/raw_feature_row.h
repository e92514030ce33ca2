#pragma once
// One row of a raw-feature table as the gateway reads it: the frame's time, the index of its
// sound file and its twelve features, in the units and order of the table's columns. A plain
// value: the engine loads a frame from it without any database.

struct RawFeatureRow {
    // The features that follow `time` and `file_index`, in column order.
    static constexpr int kFeatures = 12;

    // Tenths of a millisecond since midnight.
    long long time = 0;
    int file_index = 0;
    // amplitude, mean_frequency_amp, pitch, mean_frequency, FM, am, goodness, entropy,
    // principal_frequency, slope, continuity_t, continuity_f.
    double features[kFeatures] = {};
};
