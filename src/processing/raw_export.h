#pragma once
// The text form of raw-feature rows: one line per analysis frame, fields separated by a tab, as
// the gateway loads them into a raw-feature table (TDataForm::LoadRawFeatureRows).
#include <cstdint>
#include <string>

namespace raw_export {

// Values of a frame line besides the time and the file index: 12 features, then 5 per slave
// channel.
constexpr int kFrameValues = 12;
constexpr int kSlaveValues = 5;
constexpr int kMaxSlaves = 5;

// The time of frame i (1, 2, ...) of a file in tenths of a millisecond: the time before its
// first frame (start) plus i frame spacings of ms_per_frame, rounded, and at least one unit after
// the frame before it (previous), so that no two rows of a file share a time.
int32_t FrameTime(int32_t start, int i, double ms_per_frame, int32_t previous);

// The time of the frame before a file's first row, in tenths of a millisecond since midnight:
// the file's own start, or the previous file's last row (raw_time) when the file starts less
// than 0.9 s before it.
int32_t StartTime(int ms_of_day, int32_t raw_time);

// A value as its 16-bit column stores it: rounded to a whole number as "%.0f" rounds (to
// nearest, ties to even) and held at the column's range; a value that is not a number is 0.
int16_t StoredValue(double v);

// Appends one frame line of values already as stored (StoredValue): the time, the file index,
// then `count` values; fields are separated by one tab and the line ends with a line feed.
void AppendLine(std::string& text, int32_t time, int32_t file_index, const int16_t* values,
                int count);

// Appends one frame line: the time, the file index, then the 12 feature values and 5 values per
// slave channel (slave_count 0 .. 5), each rounded to a whole number and held at the range of
// its column (a value that is not a number is written as 0); fields are separated by one tab
// and the line ends with a line feed.
void AppendLine(std::string& text, int32_t time, int32_t file_index, const double* values,
                int slave_count);

}  // namespace raw_export
