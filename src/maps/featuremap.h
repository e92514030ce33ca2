#pragma once
// The computation of the feature-map window, without widgets: syllable rows as the movie reads
// them, feature values scaled by median and MAD, marker colours, the line rule, the cumulative
// bitmap's mapping, trimming, the time control's step and jumps, the morning blink and the 3-D
// rotation. Every kept value lives in an object the window owns and makes anew for each table.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class Toption;
namespace platform::db {
class RowSet;
}

namespace maps {

// A colour as 0xAARRGGBB with full alpha (the same value as Qt's qRgb).
using Rgb = uint32_t;
constexpr Rgb RgbOf(int r, int g, int b)
{
    return 0xFF000000u | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}
constexpr Rgb kRed = RgbOf(255, 0, 0);
constexpr Rgb kBlue = RgbOf(0, 0, 255);
constexpr Rgb kBlack = RgbOf(0, 0, 0);
constexpr Rgb kWhite = RgbOf(255, 255, 255);
constexpr Rgb kSilver = RgbOf(192, 192, 192);
constexpr Rgb kYellow = RgbOf(255, 255, 0);
constexpr Rgb kOrange = RgbOf(255, 150, 0);
constexpr Rgb kGreen = RgbOf(0, 128, 0);

// ------------------------------------------------------------------ syllable rows

// The feature columns of a syllable row, numbered as the feature codes 0..14 (code 11, the
// gap, reads `start_on` and `duration`).
enum Column {
    cDuration, cMeanAmplitude, cMeanPitch, cMeanFM, cMeanEntropy, cMeanFrequency, cMeanGoodness,
    cVarPitch, cVarFM, cVarEntropy, cVarGoodness, cStartOn, cContinuityF, cContinuityT, cSlope,
    kColumns
};
constexpr int kFeatureCodes = 15;  // codes 0..14 of the axis choices; 15 and 16 are raw
// The column each code reads, and the name an axis set to the code shows.
const char* ColumnName(int column);
QString AxisName(int code);

struct SyllableRow {
    int recnum = 0;
    double serial_number = 0;
    std::array<float, kColumns> v{};
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int cluster = 0;
    QString file_name;
};

// The rows of a query, in order. A column missing from the rows throws the data layer's error.
std::vector<SyllableRow> ReadSyllableRows(const platform::db::RowSet& rows);

// ------------------------------------------------------------------ feature values

struct FeatureScales {
    std::array<double, kFeatureCodes> median{};
    std::array<double, kFeatureCodes> mad{};
    static FeatureScales FromOption(const Toption& option);
};

// (value - median) / MAD; a MAD of 0 scales every value to 0.
double Scale(double value, double median, double mad);

// Feature values of rows, with the end of the last syllable measured by code 11.
class FeatureReader {
public:
    // The value of a code before scaling: the column, the gap to the previous syllable for
    // code 11 (which moves the kept end to this row's end), the raw `duration` (15) or
    // `start_on` (16).
    double Value(const SyllableRow& row, int code);
    // Codes 0..14 scaled by the scales; 15 and 16 raw.
    double Scaled(const SyllableRow& row, int code, const FeatureScales& scales);
    float previous_end = 0;
};

// A raw frame feature of the items 0..8 (amplitude, pitch, FM, entropy, mean frequency,
// goodness, continuity in frequency and in time, slope), unscaled.
struct RawItem {
    int feature;  // index into RawFeatureRow::features
    int jitter;
    bool has_range;
    double x_low, x_high, y_low, y_high;
};
constexpr int kRawItems = 9;
const RawItem& RawItemOf(int item);

// ------------------------------------------------------------------ marker colours

// The 18 cluster colours of the feature-map window.
extern const std::array<Rgb, 18> kClusterColors;
// The colour of a cluster identifier: 0 and below silver, above 18 the entry (id - 1) mod 18 + 1.
Rgb ClusterColor(int cluster);

struct ColorChoice {
    int scheme = 4;          // 0 cluster, 1 time of day, 2 switch time, 3 development, 4 user
    double time_cut = 10;    // the switch hour of scheme 2
    int time_progress = 3;   // the development step per day of scheme 3
    Rgb user_color = kRed;
};

class DotColorer {
public:
    // The marker colour of a row; sets current_cluster under scheme 0.
    Rgb Color(const SyllableRow& row, int current_hour, const ColorChoice& choice);
    // "Start" and "Stop": green back to 255.
    void ResetDevelopment() { development[1] = 255; }
    std::array<int, 3> development{255, 255, 0};
    int last_color_day = 0;
    int current_cluster = 0;
};

// ------------------------------------------------------------------ lines

// Consecutive syllables whose silent gap is at most the bout ending duration are joined.
class LineRule {
public:
    // A syllable starting at `start` lasting `duration` at `x`: true when it continues the
    // line, false when a new line starts at it. `ended_long` tells, for a new line, whether the
    // line before held more than `min_count` joins.
    bool Join(double start, double duration, double x, int bout_ms, int min_count,
              bool* ended_long = nullptr, bool* rising = nullptr);
    double last_x = 0, last_end = 0;
    int line_count = 0;
};

// ------------------------------------------------------------------ cumulative bitmap

struct BitmapPoint {
    int x, y;
};
// The pixel of scaled values on the 550 x 400 bitmap (before jitter).
BitmapPoint BitmapPlace(double vx, double vy, int x_scale, int x_offset, int y_scale, int y_offset);

// ------------------------------------------------------------------ trimming

// How a syllable frame makes room: the chart emptied, or this many oldest items removed.
struct Trim {
    bool clear_all = false;
    int remove = 0;
    int rows = 0;  // rows the frame then draws
};
Trim TrimBeforeFrame(bool clear_ticked, int keep_items, int chart_items, int interval, int slide);

// ------------------------------------------------------------------ time control

// The range a track bar keeps its position in.
struct TrackRange {
    int min = 1, max = 50000, pos = 100;
    // The position kept within the range; answers whether it changed.
    bool SetPosition(int p);
    // A new minimum is taken only when it is not above the maximum.
    void SetMin(int m);
    void SetMax(int m);
};

// The position one movie tick asks for, before the control keeps it in range.
int StepPosition(int pos, int max, int interval, int slide, bool backward);
// Whether a forward tick from `pos` lands on the table's last row or beyond it, where no rows
// lie above the position (`first` and `max` are the control's range, which keeps the position
// within them). A movie that went on from there would show an empty chart and start again.
bool StepReachesTheEnd(int pos, int first, int max, int interval, int slide);
// The same from the control's first position: such a movie would show an empty chart every
// other tick and never play through the table.
bool StepPassesTheEnd(int first, int max, int interval, int slide);
// Whether a movie played forward from `pos` by steps of `slide` plays on for ever: every
// step lands before the table's last row until the movie starts again from its first position,
// and so does every step of the rounds from there.
bool MoviePlaysOn(int pos, int first, int max, int interval, int slide);
// The largest slide below `slide` with which the movie plays on from `pos` (MoviePlaysOn); at
// least the smaller of `slide` - 1 and the syllables shown plus 2, which plays on in any table.
int SlideThatPlaysOn(int pos, int first, int max, int interval, int slide);
// What the window says when a forward step of `slide` syllables from `from` would pass the
// table's end (`from`: the control's first position when Start refuses the movie, the movie's
// position when the movie ends there): the syllables between `from` and the end, and a slide
// with which the movie plays on from `at`, where it goes on at the next Start
// (SlideThatPlaysOn).
QString StepPastTheEndText(int from, int at, int first, int max, int interval, int slide);
// The position a tick then loops back to, or -1: with a selection end set, reaching it starts
// the selection again.
int SelectionLoop(int pos, int selection_start, int selection_end);

enum class OpenCheck { Ok, TooFewRows, LessThanTwice };
OpenCheck CheckOpen(int record_count, int interval);

// What the jumps move: a time control whose every change reads the rows after its position
// and refreshes the current day and hour from the first of them.
class TimeCursor {
public:
    virtual ~TimeCursor() = default;
    virtual int Position() const = 0;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual void SetPosition(int p) = 0;  // kept within the range; reads when it changed
    virtual int Hour() const = 0;
    virtual int Day() const = 0;
};
// To the first syllable of the next hour (or day); to the last of the earlier hour (or day).
// Each ends at an end of the control when the hour (day) never changes.
void JumpNextHour(TimeCursor& c);
void JumpPreviousHour(TimeCursor& c);
void JumpNextMorning(TimeCursor& c);
void JumpPreviousNight(TimeCursor& c);

// ------------------------------------------------------------------ movie details

// Three frames of yellow at the start of each new day.
class MorningBlink {
public:
    // The background colour the frame sets, or 0 for none.
    Rgb Frame(int current_day);
    int count = 0;
    int day = 0;
    bool started = false;
};

// The automatic rotation of the 3-D page: one degree per tick about X, Y, Z, then back.
class Rotation {
public:
    struct Turn {
        int dx = 0, dy = 0, dz = 0;
    };
    Turn Tick();
    int step = 0;
};

// "dddd, mmmm d, yyyy ' at ' hh:mm:ss AM/PM": the date of the day count before the point of a
// serial number, the time of day of the row.
QString DateText(double serial_number, int hour, int minute, int second);
// Whole days of a serial number since 30 December 1899.
int DayCount(double serial_number);

}  // namespace maps
