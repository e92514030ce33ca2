/*
 * Turns query rows into syllable records and works out, without widgets, what the feature-map
 * window draws from them: feature values and their median/MAD scaling, marker colours, line joins,
 * bitmap pixels, chart trimming, and the movie's stepping and hour/day jumps. FeatureReader,
 * DotColorer, LineRule, MorningBlink, Rotation and TrackRange keep values between calls, so they
 * must be fed rows in table order. The other functions keep no state of their own. The step
 * helpers build on each other: StepPosition gives one tick, StepReachesTheEnd tests it against the
 * end, MoviePlaysOn simulates ticks, SlideThatPlaysOn searches slides with it, and
 * StepPastTheEndText words the result.
 */
#include "maps/featuremap.h"

#include "platform/db.h"
#include "processing/option.h"

#include <QDate>
#include <QLocale>
#include <cmath>

namespace maps {

namespace {

// Indexed by the Column enum, so this order must match cDuration..cSlope. ReadSyllableRows looks
// up each name as a field, and ColumnName returns it.
const char* const kColumnNames[kColumns] = {
    "duration",         "mean_amplitude",        "mean_pitch",
    "mean_FM",          "mean_entropy",          "mean_mean_frequency",
    "mean_goodness_of_pitch", "var_pitch",       "var_FM",
    "var_entropy",      "var_goodness_of_pitch", "start_on",
    "mean_continuity_f", "mean_continuity_t",    "mean_slope"};

}  // namespace

const char* ColumnName(int column)
{
    // Out-of-range columns, including the raw codes 15 and 16, give an empty name instead of
    // reading past the array.
    return column >= 0 && column < kColumns ? kColumnNames[column] : "";
}

QString AxisName(int code)
{
    return QString::fromLatin1(ColumnName(code));
}

std::vector<SyllableRow> ReadSyllableRows(const platform::db::RowSet& rows)
{
    std::vector<SyllableRow> out;
    // An inactive or empty row set yields an empty vector without looking up any field.
    if (!rows.active() || rows.isEmpty())
        return out;
    // Field indexes are looked up once by name, so the loop reads each row by position and the
    // query's field order does not matter.
    int col[kColumns];
    for (int c = 0; c < kColumns; ++c)
        col[c] = rows.fieldIndex(QString::fromLatin1(kColumnNames[c]));
    const int recnum = rows.fieldIndex(QStringLiteral("recnum"));
    const int serial = rows.fieldIndex(QStringLiteral("serial_number"));
    const int month = rows.fieldIndex(QStringLiteral("month"));
    const int day = rows.fieldIndex(QStringLiteral("day"));
    const int hour = rows.fieldIndex(QStringLiteral("hour"));
    const int minute = rows.fieldIndex(QStringLiteral("minute"));
    const int second = rows.fieldIndex(QStringLiteral("second"));
    const int cluster = rows.fieldIndex(QStringLiteral("cluster"));
    const int file = rows.fieldIndex(QStringLiteral("file_name"));
    const auto data = rows.rowsAt(0, rows.recordCount());
    out.reserve(data.size());
    for (const auto& r : data) {
        SyllableRow s;
        s.recnum = r[recnum].toInt();
        s.serial_number = r[serial].toDouble();
        for (int c = 0; c < kColumns; ++c)
            s.v[c] = r[col[c]].toFloat();
        s.month = r[month].toInt();
        s.day = r[day].toInt();
        s.hour = r[hour].toInt();
        s.minute = r[minute].toInt();
        s.second = r[second].toInt();
        // The cluster is narrowed to 16 bits and sign-extended, so 65535 reads as -1, which
        // ClusterColor paints silver.
        s.cluster = int(int16_t(r[cluster].toInt()));
        s.file_name = r[file].toString();
        out.push_back(std::move(s));
    }
    return out;
}

FeatureScales FeatureScales::FromOption(const Toption& o)
{
    FeatureScales s;
    // One {median, deviation} pair per feature code 0..14, in Column order; Scaled indexes both
    // arrays by code.
    const double pairs[kFeatureCodes][2] = {
        {o.medianDuration, o.deviationDuration},   {o.mean_amplitude, o.deviation_amplitude},
        {o.medianPitch, o.deviationPitch},         {o.medianFM, o.deviationFM},
        {o.medianEntropy, o.deviationEntropy},     {o.medianPeakFr, o.deviationPeakFr},
        {o.medianPgood, o.deviationPgood},         {o.medianVarPitch, o.deviationVarPitch},
        {o.medianVarFM, o.deviationVarFM},         {o.medianVarEnt, o.deviationVarEnt},
        {o.medianVarPGood, o.deviationVarPGood},   {o.medianStop, o.deviationStop},
        {o.cont_f_medianVal, o.cont_f_madVal},     {o.cont_t_medianVal, o.cont_t_madVal},
        {o.median_slope, o.slope_madVal}};
    for (int i = 0; i < kFeatureCodes; ++i) {
        s.median[i] = pairs[i][0];
        s.mad[i] = pairs[i][1];
    }
    return s;
}

double Scale(double value, double median, double mad)
{
    // A zero MAD gives 0 instead of dividing by zero; value 120, median 100, MAD 10 gives 2.
    return mad == 0 ? 0.0 : (value - median) / mad;
}

double FeatureReader::Value(const SyllableRow& row, int code)
{
    switch (code) {
    // Code 11 has a side effect: it moves previous_end on. For previous end 500, start 620 and
    // duration 80, the gap is 120 and the new end is 700. A second call for the same row returns
    // minus its duration. The first row's gap is its start, since previous_end starts at 0.
    case 11: {
        const float gap = row.v[cStartOn] - previous_end;
        previous_end = row.v[cStartOn] + row.v[cDuration];
        return gap;
    }
    // Codes 15 and 16 read the same columns as codes 0 and 11, but Scaled passes them through
    // unscaled.
    case 15:
        return row.v[cDuration];
    case 16:
        return row.v[cStartOn];
    default:
        // Any other code outside 0..14 reads 0.
        return code >= 0 && code < kColumns ? row.v[code] : 0.0;
    }
}

double FeatureReader::Scaled(const SyllableRow& row, int code, const FeatureScales& scales)
{
    const double v = Value(row, code);
    // Codes outside 0..14 have no scale pair and come back raw.
    if (code < 0 || code >= kFeatureCodes)
        return v;
    return float(Scale(v, scales.median[code], scales.mad[code]));
}

const RawItem& RawItemOf(int item)
{
    static const RawItem items[kRawItems] = {
        {0, 5, true, 0, 120, 0, 120},          {2, 100, true, 0, 10000, 0, 10000},
        {4, 10, true, 0, 1000, 0, 1000},       {7, 20, true, -1000, 0, -1000, 0},
        {3, 30, true, 0, 10000, 0, 10000},     {6, 15, true, 0, 3000, 0, 3000},
        {11, 15, true, 0, 3000, 0, 3000},      {10, 20, true, 0, 1000, 0, 10000},
        {9, 5, false, 0, 0, 0, 0}};
    // An out-of-range item falls back to item 0 instead of reading past the table.
    return items[item >= 0 && item < kRawItems ? item : 0];
}

const std::array<Rgb, 18> kClusterColors = {
    RgbOf(255, 0, 0),     RgbOf(0, 0, 255),     RgbOf(0, 255, 0),     RgbOf(255, 255, 0),
    RgbOf(0, 0, 0),       RgbOf(255, 0, 255),   RgbOf(128, 128, 0),   RgbOf(192, 192, 192),
    RgbOf(0, 128, 0),     RgbOf(0, 255, 255),   RgbOf(180, 250, 250), RgbOf(250, 180, 250),
    RgbOf(250, 250, 180), RgbOf(180, 180, 250), RgbOf(180, 250, 180), RgbOf(250, 250, 250),
    RgbOf(150, 150, 50),  RgbOf(50, 50, 150)};

Rgb ClusterColor(int cluster)
{
    // Zero and negative ids are silver. Ids from 1 upward cycle through the 18 entries: 1 gives
    // entry 0, 18 gives entry 17, and 19 gives entry 0 again.
    if (cluster <= 0)
        return kSilver;
    return kClusterColors[size_t((cluster - 1) % 18)];
}

Rgb DotColorer::Color(const SyllableRow& row, int current_hour, const ColorChoice& choice)
{
    switch (choice.scheme) {
    case 0:
        // Only this scheme changes current_cluster.
        current_cluster = row.cluster;
        return ClusterColor(current_cluster);
    // The hour passed in decides, not the row's hour: before 11 red, 11–12 orange, 13–14 green,
    // 15–17 blue, 18 and later black.
    case 1:
        if (current_hour < 11)
            return kRed;
        if (current_hour < 13)
            return kOrange;
        if (current_hour < 15)
            return kGreen;
        if (current_hour < 18)
            return kBlue;
        return kBlack;
    case 2:
        // time_cut is a double, so a cut of 10.5 makes hour 10 red and hour 11 black.
        return current_hour < choice.time_cut ? kRed : kBlack;
    case 3:
        // Green drops by time_progress once per change of row.day, moving from yellow toward red;
        // it is lowered only while above 10 and never below 0 (11 with step 3 gives 8, then
        // stays). last_color_day starts at 0, so the first row of a nonzero day already lowers it.
        if (row.day != last_color_day) {
            last_color_day = row.day;
            if (development[1] > 10)
                development[1] = std::max(0, development[1] - choice.time_progress);
        }
        return RgbOf(development[0], development[1], development[2]);
    case 4:
        return choice.user_color;
    default:
        return kWhite;
    }
}

bool LineRule::Join(double start, double duration, double x, int bout_ms, int min_count,
                    bool* ended_long, bool* rising)
{
    // The line breaks when the syllable starts before the previous end or more than bout_ms after
    // it. With previous end 1000 and bout 200, a start of 1150 joins, while 1250 or 990 breaks.
    const bool breaks = start < last_end || start > last_end + bout_ms;
    if (breaks) {
        // ended_long is written only on a break and rising only on a join. line_count counts
        // joins, so a five-syllable line reaches 4.
        if (ended_long)
            *ended_long = min_count < line_count;
        line_count = 0;
    } else {
        if (rising)
            *rising = x > last_x;
        ++line_count;
    }
    // Both kept values update on every call. With the initial last_end of 0, the first syllable
    // joins only if it starts within bout_ms of 0.
    last_x = x;
    last_end = start + duration;
    return !breaks;
}

BitmapPoint BitmapPlace(double vx, double vy, int x_scale, int x_offset, int y_scale, int y_offset)
{
    // vx 3, scale 50 and offset 100 give x 250. y grows downward: vy 2, y_scale 80 and y_offset 10
    // give 2*20-10 = 30, so y is 370. A larger y_scale shrinks the vertical spread.
    int x = int(std::trunc(vx * x_scale + x_offset));
    x = std::clamp(x, 1, 549);
    int y = 400 - int(std::trunc(vy * (100 - y_scale) - y_offset));
    y = std::clamp(y, 1, 400);
    return {x, y};
}

Trim TrimBeforeFrame(bool clear_ticked, int keep_items, int chart_items, int interval, int slide)
{
    Trim t;
    // Clearing, or keeping fewer than one item, empties the chart; the frame then redraws a whole
    // interval.
    if (clear_ticked || keep_items < 1) {
        t.clear_all = true;
        t.rows = interval;
    } else if (chart_items > keep_items) {
        t.remove = chart_items - keep_items;
        t.rows = slide;
    } else {
        t.rows = -1;  // unchanged
    }
    return t;
}

bool TrackRange::SetPosition(int p)
{
    // The upper bound is raised to min when max lies below it, so std::clamp always gets a valid
    // range.
    p = std::clamp(p, min, std::max(min, max));
    if (p == pos)
        return false;
    pos = p;
    return true;
}

void TrackRange::SetMin(int m)
{
    // A minimum above the maximum is ignored, and pos is pulled up to a new minimum. With SetMax
    // below, min <= pos <= max keeps holding from the initial values.
    if (m > max)
        return;
    min = m;
    if (pos < min)
        pos = min;
}

void TrackRange::SetMax(int m)
{
    // SetMax always applies and drags min and pos down with it.
    max = m;
    if (min > max)
        min = max;
    if (pos > max)
        pos = max;
}

int StepPosition(int pos, int max, int interval, int slide, bool backward)
{
    // Forward: with max 500, interval 50 and slide 20, pos 440 goes to 460 and pos 448 wraps to 2.
    // The result may exceed max; the control clamps it.
    if (backward)
        return pos > interval + 2 ? pos - slide : max - interval;
    return pos < max - interval - 2 ? pos + slide : 2;
}

bool StepReachesTheEnd(int pos, int first, int max, int interval, int slide)
{
    // True only for a tick that does not wrap and lands on max once clamped. With max 300,
    // interval 10 and slide 50, pos 260 gives 310, clamped to 300, so true; pos 240 gives 290, so
    // false.
    return first < max && pos < max
           && std::clamp(StepPosition(pos, max, interval, slide, false), first,
                         std::max(first, max))
                  >= max;
}

bool StepPassesTheEnd(int first, int max, int interval, int slide)
{
    return StepReachesTheEnd(first, first, max, interval, slide);
}

bool MoviePlaysOn(int pos, int first, int max, int interval, int slide)
{
    // On to the step that starts the movie again, then one whole round from where that lands:
    // the rounds after it are the same.
    const int last = std::max(first, max);
    // Clamped as the control would hold the position.
    int p = std::clamp(pos, first, last);
    for (int round = 0; round < 2; ++round) {
        // p strictly rises until a tick fails to pass it (the wrap back, or a slide of 0 or less),
        // and it is capped at last, so each round ends. The second round runs from the wrapped
        // position.
        for (bool again = false; !again;) {
            if (StepReachesTheEnd(p, first, max, interval, slide))
                return false;
            const int next = std::clamp(StepPosition(p, max, interval, slide, false), first, last);
            again = next <= p;
            p = next;
        }
    }
    return true;
}

int SlideThatPlaysOn(int pos, int first, int max, int interval, int slide)
{
    // A slide of at most the syllables shown plus 2 never passes the end: a step from below
    // the maximum less that much stays below the maximum.
    const int always = std::max(interval + 2, 1);
    // Slides are tried downward from slide-1, simulating each. For slide 40 and interval 10, it
    // tries 39 down to 13 and falls back to 12, which needs no check.
    for (int s = slide - 1; s > always; --s)
        if (MoviePlaysOn(pos, first, max, interval, s))
            return s;
    return std::clamp(slide - 1, 1, always);
}

QString StepPastTheEndText(int from, int at, int first, int max, int interval, int slide)
{
    // The slide named plays on from where the movie stands (Start goes on from there) and
    // through the table again and again; one of at most the syllables shown plus 2 does so for
    // any table. Before, the text asked for a slide below the syllables left, with which a later
    // step could pass the end again (517 rows, 1 shown: 500, then 15, then 4 ended the movie).
    const int advised = SlideThatPlaysOn(at, first, max, interval, slide);
    const int always = interval + 2;
    // For interval 10, an advised 30 reads "to 30, or to 12 or less,", while an advised 12 reads
    // "to 12 or less".
    const QString set =
        advised > always
            ? QStringLiteral("Set \"slide\" to %1, or to %2 or less,").arg(advised).arg(always)
            : QStringLiteral("Set \"slide\" to %1 or less").arg(advised);
    // The syllable count runs from `from`, not `at`; the label says "first position" only when
    // from equals first.
    return QStringLiteral("The movie cannot play through this table: a step of \"slide\" (%1 "
                          "syllables) jumps past its end, as only %2 syllables lie between the "
                          "movie's %3 and the end. %4 and press Start again.")
        .arg(slide)
        .arg(max - from)
        .arg(from == first ? QStringLiteral("first position") : QStringLiteral("position"))
        .arg(set);
}

int SelectionLoop(int pos, int selection_start, int selection_end)
{
    // A selection end of 0 means no loop. With start 100 and end 300, pos 300 loops to 100 and pos
    // 299 gives -1.
    return selection_end != 0 && pos >= selection_end ? selection_start : -1;
}

OpenCheck CheckOpen(int record_count, int interval)
{
    // For interval 100: 80 rows gives TooFewRows, 150 gives LessThanTwice, and 200 gives Ok.
    if (record_count < interval)
        return OpenCheck::TooFewRows;
    if (2 * interval > record_count)
        return OpenCheck::LessThanTwice;
    return OpenCheck::Ok;
}

namespace {

// Moves by `step` while `more` holds; stops at an end or when the control no longer moves.
template <class More>
void MoveWhile(TimeCursor& c, int step, More more)
{
    // Stops before moving when already at the end in the step's direction, and after a move the
    // control cancelled, so it cannot spin at an end. The condition is tested after each move, so
    // the cursor rests on the first position where it fails.
    for (;;) {
        const int before = c.Position();
        if (step > 0 && before >= c.Maximum())
            return;
        if (step < 0 && before <= c.Minimum())
            return;
        c.SetPosition(before + step);
        if (c.Position() == before || !more())
            return;
    }
}

void JumpHour(TimeCursor& c, int big)
{
    // Big strides leave hour h and may skip whole hours, landing in hour h2. Single steps back
    // then walk to h2's edge.
    const int h = c.Hour();
    MoveWhile(c, big, [&] { return c.Hour() == h; });
    if (c.Hour() == h)
        return;  // at an end of the table
    const int h2 = c.Hour();
    const int back = big > 0 ? -1 : 1;
    MoveWhile(c, back, [&] { return c.Hour() == h2; });
    // The back walk ends either one step past h2's edge, which is undone here, or at the control's
    // end still inside h2.
    if (c.Hour() != h2)
        c.SetPosition(c.Position() - back);
}

void JumpDay(TimeCursor& c, int big, int medium)
{
    // Leave the day with `big` strides, walk back by `medium` into the neighbouring day e, then
    // single steps forward until e ends. Forward, this lands on the new day's first row; backward,
    // on the earlier day's last row.
    const int d = c.Day();
    MoveWhile(c, big, [&] { return c.Day() == d; });
    if (c.Day() == d)
        return;  // at an end of the table
    const int d2 = c.Day();
    MoveWhile(c, -medium, [&] { return c.Day() == d2; });
    const int e = c.Day();
    if (e == d2)
        return;  // the new day began at the other end
    MoveWhile(c, medium > 0 ? 1 : -1, [&] { return c.Day() == e; });
}

}  // namespace

// Step sizes count rows.
void JumpNextHour(TimeCursor& c) { JumpHour(c, 200); }
void JumpPreviousHour(TimeCursor& c) { JumpHour(c, -200); }
void JumpNextMorning(TimeCursor& c) { JumpDay(c, 1000, 50); }
void JumpPreviousNight(TimeCursor& c) { JumpDay(c, -1000, -50); }

Rgb MorningBlink::Frame(int current_day)
{
    // A return of 0 sets no background. The first call only records the day, so the first day gets
    // no yellow. Yellow comes on the frame the day changes; count then climbs to 10 and stays,
    // giving white on its fourth and fifth frames. Count also starts at 0, so these white frames
    // follow the first call too.
    Rgb colour = 0;
    if (!started) {
        started = true;
        day = current_day;
    }
    if (current_day != day) {
        count = 0;
        day = current_day;
        colour = kYellow;
    }
    if (count < 10)
        ++count;
    if (count == 4 || count == 5)
        colour = kWhite;
    return colour;
}

Rotation::Turn Rotation::Tick()
{
    // step cycles 0..30, one cycle every 31 ticks. Steps 0–4 turn +X, 5–9 +Y, 10–14 +Z, 15–19 −Z,
    // 20–24 −Y, 25–29 −X, and 30 none, so a cycle nets zero.
    step = step + 1 > 30 ? 0 : step + 1;
    Turn t;
    if (step < 5)
        t.dx = 1;
    else if (step < 10)
        t.dy = 1;
    else if (step < 15)
        t.dz = 1;
    else if (step < 20)
        t.dz = -1;
    else if (step < 25)
        t.dy = -1;
    else if (step < 30)
        t.dx = -1;
    return t;
}

int DayCount(double serial_number)
{
    // floor rounds negatives down: -0.5 gives -1.
    return int(std::floor(serial_number));
}

QString DateText(double serial_number, int hour, int minute, int second)
{
    // The time of day comes from the row's fields, not the serial number's fraction. The C locale
    // keeps English day and month names whatever the system locale.
    const QDate date = QDate(1899, 12, 30).addDays(DayCount(serial_number));
    const QLocale c = QLocale::c();
    // Hour 0 shows 12 AM, 12 shows 12 PM, and 15 shows 03 PM.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return c.toString(date, QStringLiteral("dddd, MMMM d, yyyy"))
           + QStringLiteral(" at %1:%2:%3 %4")
                 .arg(h12, 2, 10, QChar('0'))
                 .arg(minute, 2, 10, QChar('0'))
                 .arg(second, 2, 10, QChar('0'))
                 .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

}  // namespace maps
