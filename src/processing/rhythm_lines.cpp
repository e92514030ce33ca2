/*
 * Sums the spectra of a set number of files into rhythm lines and picks which files of a list feed
 * a batch. Add keeps a running sum across calls in the object's fields, zeroes it on first use and
 * after each finished line, and hands back each finished line with its row. Bins and Frequency map
 * a range item to a bin count and a bin to a frequency. RhythmStartIndex and RhythmNextIndex walk
 * a file list forward, backward or at random.
 */
#include "processing/rhythm_lines.h"

#include <algorithm>

int RhythmLines::Bins(int range_item)
{
    // Item 1, and any item other than 0 or 2, gives 500.
    switch (range_item) {
        case 0:
            return 200;
        case 2:
            return 5000;
        default:
            return 500;
    }
}

double RhythmLines::Frequency(int bin, double advance_ms)
{
    // A zero or negative advance gives 0 instead of dividing by zero; bin 100 at a 2 ms advance
    // gives 100 * 0.030517578 / 2, about 1.53.
    return advance_ms > 0 ? bin * 0.030517578 / advance_ms : 0.0;
}

RhythmLines::Added RhythmLines::Add(const std::vector<float>& spectrum, int size,
                                    int files_per_line)
{
    // Keeps every fill and copy below within the sum's capacity, which is 5000 unless the caller
    // resizes it.
    size = std::clamp(size, 0, static_cast<int>(rhythm_sum.size()));
    // The sum is cleared once, on the first call; after that it is cleared each time a line
    // finishes.
    if (rhythm_sum_fresh) {
        std::fill(rhythm_sum.begin(), rhythm_sum.begin() + size, 0.0f);
        rhythm_sum_fresh = false;
    }
    Added a;
    for (int b = 1; b < size; ++b) {
        // A spectrum shorter than size counts as zeros for the missing bins.
        const float v = b < static_cast<int>(spectrum.size()) ? spectrum[b] : 0.0f;
        a.spectrum_max = std::max(a.spectrum_max, v);
        rhythm_sum[b] += v;
    }
    ++files_in_line;
    // A files_per_line below 1 counts as 1, so each spectrum then finishes its own line.
    if (files_in_line >= std::max(files_per_line, 1)) {
        a.line_done = true;
        a.line_row = rhythm_line;
        a.line.assign(rhythm_sum.begin(), rhythm_sum.begin() + size);
        a.line[0] = 0;
        for (int b = 1; b < size; ++b)
            a.line_max = std::max(a.line_max, rhythm_sum[b]);
        files_in_line = 0;
        ++rhythm_line;
        std::fill(rhythm_sum.begin(), rhythm_sum.begin() + size, 0.0f);
    }
    return a;
}

int RhythmStartIndex(int selection, int count, const std::function<int(int)>& random)
{
    if (count <= 0)
        return -1;
    switch (selection) {
        case 0:
            return 0;
        case 1:
            return count / 2;
        case 2:
            return count - 1;
        default:
            return std::clamp(random(count), 0, count - 1);
    }
}

int RhythmNextIndex(int selection, int current, int count, const std::function<int(int)>& random)
{
    if (count <= 0)
        return -1;
    switch (selection) {
        case 0:
        case 1:
            return std::min(current + 1, count - 1);
        case 2:
            return current > 0 ? current - 1 : 0;
        default:
            return std::clamp(random(count), 0, count - 1);
    }
}
