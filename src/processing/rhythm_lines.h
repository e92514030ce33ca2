#pragma once
// Rhythm lines: the spectra of a set number of files summed into one line, and the lines
// side by side. Whoever owns the runs owns the summing state (the batch window holds one for
// as long as it lives), so the lines of its later batches follow those of earlier ones.
#include <functional>
#include <vector>

class RhythmLines {
public:
    // Spectrum bins of a frequency range item: 200, 500 or 5000.
    static int Bins(int range_item);
    // The rhythm frequency (Hz) of bin b for a frame advance in ms.
    static double Frequency(int bin, double advance_ms);

    // What adding one spectrum did.
    struct Added {
        float spectrum_max = 0;  // the largest value of bins 1 .. size - 1 of this spectrum
        bool line_done = false;  // this spectrum completed a line
        int line_row = 0;        // the row the finished line goes to
        std::vector<float> line; // the finished line (bins 0 .. size - 1; bin 0 stays 0)
        float line_max = 0;      // its largest value
    };
    // Adds bins 1 .. size - 1 of one spectrum to the running sum; the files_per_line-th
    // spectrum finishes a line, which goes to the next row.
    Added Add(const std::vector<float>& spectrum, int size, int files_per_line);

    std::vector<float> rhythm_sum = std::vector<float>(5000, 0.0f);
    int files_in_line = 0;
    int rhythm_line = 1;
    bool rhythm_sum_fresh = true;
};

// Sampling files for a rhythm batch from a list of count files. selection: 0 from the
// beginning, 1 from the middle, 2 from the end, 3 at random (random(n) answers 0 .. n-1).
int RhythmStartIndex(int selection, int count, const std::function<int(int)>& random);
// The index after current. Walking forward stops at the last file and walking backward at the
// first (that file is taken again); at random a new index.
int RhythmNextIndex(int selection, int current, int count, const std::function<int(int)>& random);
