#pragma once
// The bookkeeping of re-segmenting raw-feature tables: chunk sizes, the day a table's name
// stands for, and the day and month of the syllable rows of one recording.
#include <QString>

namespace rawresegment {

// Rows asked for at most in one chunk (one idle event).
constexpr int kChunkRows = 50000;

// The rows to ask for next from a table of `total` rows of which `done` were read; last is set
// when this chunk reaches the end of the table.
int ChunkRows(int total, int done, bool& last);

// The whole number after the first "_" of a table name (not counting a leading "_"); 0 when
// there is none or it is no whole number: "raw_39" gives 39, "raw_bird1_6_18_2007" gives 0.
int DayFromTableName(const QString& name);

// Milliseconds between the frames of one sound file's raw-feature rows, from the rows' own
// times (tenths of a millisecond): the span from its first to its last row over the rows - 1
// steps between them; 0 with fewer than two rows or times that do not increase.
double FrameSpacingMs(long long first_time, long long last_time, int rows);

// Day and month of the syllable rows of a recording with this serial number (whole days since
// 30 December 1899). With day_is_age the day is the age in days counted from reference_date (a
// day count too), stored as a file run stores it (SyllableByte: its low byte, so 200 days give
// -56), and the month is -1; otherwise they are the calendar day and month of the recording.
void DayAndMonth(double serial_number, bool day_is_age, int reference_date, int& day, int& month);

}  // namespace rawresegment
