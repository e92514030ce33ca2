// Similarity scoring of two outlined intervals (see similarity.h): the percentage tables, the
// checks before a scoring, the scoring's course, the sources of its pictures and the measures
// that set two records side by side. The pass over the frame pairs is in similarity_matrix.cpp,
// the section search in similarity_sections.cpp.
#include "explore/similarity.h"
#include "explore/similarity_scoring.h"

#include "engine/feature_calc.h"
#include "engine/frame_clock.h"
#include "explore/feature_lists.h"
#include "platform/numfmt.h"

#include <algorithm>
#include <cmath>

namespace explore {

using namespace detail;

namespace {

// Maps a distance to values[k], where k is the count of bounds at or below it, found by binary
// search. The bounds must therefore rise, and there must be one more value than bounds. Example
// with the local table: 0.1 lies at or above 0.03, 0.065 and 0.095 and below 0.125, so k = 3 and
// the result is 97. A distance equal to a bound, such as 0.03, already takes the next value, 99.
template <size_t N>
int Step(double distance, const double (&bounds)[N], const int (&values)[N + 1])
{
    // A NaN compares false with every bound; it is sent explicitly to the last value, the same one
    // a distance past the last bound gets.
    if (std::isnan(distance))
        return values[N];
    // The bounds rise: the first one the distance lies strictly below.
    return values[std::upper_bound(bounds, bounds + N, distance) - bounds];
}

// Seventeen rising bounds; the eighteen values fall from 100 to 0, one more than the bounds, as
// Step requires.
constexpr double kLocalBounds[17] = {0.03, 0.065, 0.095, 0.125, 0.17, 0.23, 0.32, 0.44, 0.55,
                                     0.66, 0.72,  1.0,   1.38,  1.65, 2.7,  3.8,  5.5};
constexpr int kLocalValues[18] = {100, 99, 98, 97, 95, 93, 90, 85, 80,
                                  75,  70, 60, 50, 40, 30, 20, 10, 0};

// PeriodThreshold also reads the first fifteen of these bounds, so changing them moves the period
// sliders too.
constexpr double kIntervalBounds[16] = {0.48, 0.56, 0.66, 0.84, 0.95, 1.04, 1.12, 1.17,
                                        1.29, 1.38, 1.62, 2.05, 2.62, 3.4,  4.3,  6.0};
constexpr int kIntervalValues[17] = {100, 98, 95, 90, 85, 80, 75, 70, 65,
                                     60,  50, 40, 30, 20, 10, 5,  0};

constexpr double kSegmentBounds[19] = {0.05, 0.15, 0.3,  0.418, 0.545, 0.61, 0.71,
                                       0.85, 1.0,  1.25, 1.36,  1.64,  1.86, 2.36,
                                       2.72, 3.36, 4.09, 5.45,  7.1};
constexpr int kSegmentValues[20] = {100, 99, 98, 97, 96, 95, 94, 93, 90, 85,
                                    80,  75, 70, 60, 50, 40, 30, 20, 10, 0};

// Indexed directly by slider position 0 .. 15. Each row's fields follow ThresholdRow's order: p,
// then the time-courses threshold, then the mean-values threshold.
constexpr ThresholdRow kThresholds[16] = {
    {0.01, 0.79f, 0.14f}, {0.02, 0.92f, 0.23f}, {0.05, 1.08f, 0.32f}, {0.1, 1.3f, 0.5f},
    {0.15, 1.5f, 0.7f},   {0.2, 1.67f, 0.8f},   {0.25, 1.82f, 0.98f}, {0.3, 2.0f, 1.2f},
    {0.35, 2.2f, 1.3f},   {0.4, 2.33f, 1.45f},  {0.5, 2.6f, 1.75f},   {0.6, 3.0f, 2.25f},
    {0.7, 3.5f, 3.0f},    {0.8, 4.7f, 4.1f},    {0.9, 6.2f, 5.2f},    {1.0, 1000.0f, 1000.0f}};

}  // namespace

int LocalSimilarityPercent(double distance) { return Step(distance, kLocalBounds, kLocalValues); }

int IntervalSimilarityPercent(double distance)
{
    return Step(distance, kIntervalBounds, kIntervalValues);
}

int SyllableSimilarityPercent(double distance)
{
    return Step(distance, kSegmentBounds, kSegmentValues);
}

// Example: position 3 gives 0.84. The sixteenth bound, 6.0, is never returned, because position 15
// gives 1000 instead.
double PeriodThreshold(int position)
{
    if (position >= 0 && position <= 14)
        return kIntervalBounds[position];
    return position == 15 ? 1000.0 : -1.0;
}

// For a position outside 0 .. 15 the row is left as the caller passed it.
bool ThresholdForPosition(int position, ThresholdRow& row)
{
    if (position < 0 || position > 15)
        return false;
    row = kThresholds[position];
    return true;
}

// Bands are tested from the top, so each percentage takes the first band whose lower limit it
// reaches: 90 lands in 86 .. 95, and anything below 35, negatives included, takes the last colour.
uint32_t ScoreColor(int p)
{
    if (p >= 96)
        return 0xFFFF0000u;
    if (p >= 86)
        return 0xFFFFFF00u;
    if (p >= 76)
        return 0xFF00FF00u;
    if (p >= 66)
        return 0xFF008000u;
    if (p >= 50)
        return 0xFF808000u;
    if (p >= 35)
        return 0xFF0000FFu;
    return 0xFF808080u;
}

// Points into the engine's arrays without copying, so the result is valid only while calc keeps
// those arrays unchanged.
SimilaritySound SimilaritySound::From(const CKX_FeatureCalc& calc)
{
    SimilaritySound s;
    s.pitch_norm = calc.pitch_norm.data();
    s.FM_norm = calc.FM_norm.data();
    s.entropy_norm = calc.entropy_norm.data();
    s.goodness_norm = calc.goodness_norm.data();
    s.am_norm = calc.am_norm.data();
    s.sound = calc.sound_frames.data();
    // frames is the least of the engine's count (a negative count taken as 0) and every array's
    // length, so no pointer is read past its array. With 500 frames but an AM array of 498, frames
    // becomes 498.
    size_t n = size_t(std::max(calc.frames, 0));
    for (size_t size : {calc.pitch_norm.size(), calc.FM_norm.size(), calc.entropy_norm.size(),
                        calc.goodness_norm.size(), calc.am_norm.size(),
                        calc.sound_frames.size()})
        n = std::min(n, size);
    s.frames = static_cast<int>(n);
    return s;
}

QString SpacingWarning(double ms1, double ms2, double rate2, int label_decimals)
{
    // !(x > 0) also catches NaN spacings. Spacings within 1 % of the larger one agree: 1.0 and
    // 1.01 ms differ by 0.01, which is under 0.0101, so there is no warning.
    if (!(ms1 > 0) || !(ms2 > 0) || std::abs(ms1 - ms2) <= 0.01 * std::max(ms1, ms2))
        return {};
    // The whole advance of sound 2 whose frames come nearest to sound 1's spacing.
    int advance = static_cast<int>(std::lround(ms1 * rate2 / 1000.0));
    // Example: 1.0 ms at 44100 Hz gives 44.1 samples, rounded to 44; the neighbours 43 and 45 are
    // then tried.
    double best = frame_clock::SpacingMs(advance, rate2);
    for (const int other : {advance - 1, advance + 1}) {
        const double ms = frame_clock::SpacingMs(other, rate2);
        // A neighbour replaces the rounded advance only when its spacing is positive and strictly
        // closer to ms1, so ties keep the rounded one.
        if (ms > 0 && std::abs(ms - ms1) < std::abs(best - ms1)) {
            advance = other;
            best = ms;
        }
    }
    auto ms = [](double v) { return QString::number(v, 'f', 3); };
    QString text = QStringLiteral(
                       "The frames of sound 1 are %1 ms apart and those of sound 2 %2 ms apart. "
                       "Similarity compares the sounds frame by frame, so the two intervals are "
                       "compared at different time scales.")
                       .arg(ms(ms1), ms(ms2));
    // The suggestion is added only when some advance gave a positive spacing; the warning itself
    // stands either way.
    if (best > 0)
        text += QStringLiteral(" To compare them at one scale, set the advance slider of sound 2 "
                               "to %1 ms (%2 samples at %3 Hz) and analyse sound 2 again.")
                    .arg(platform::formatDecimals(best, label_decimals))  // as the label shows it
                    .arg(advance)
                    .arg(rate2, 0, 'f', 0);
    return text;
}

QString ScoringRefusal(const SimilaritySound& a, int s1, int e1, const SimilaritySound& b,
                       int s2, int e2, const SimilarityOptions& o)
{
    // The checks run in this order, and the first that fails gives the text: weights, analysed
    // arrays, bounds, length, memory. A NaN weight sum is also refused here.
    if (!(o.W() > 0))
        return QStringLiteral(
            "Similarity cannot be scored: every feature weight is off. Check at least one of "
            "pitch, FM, entropy, goodness and AM among the similarity weights of the Options "
            "window.");
    // Each sound needs a positive frame count and all six arrays.
    for (const SimilaritySound* s : {&a, &b})
        if (s->frames <= 0 || !s->pitch_norm || !s->FM_norm || !s->entropy_norm
            || !s->goodness_norm || !s->am_norm || !s->sound)
            return QStringLiteral("Please open and analyse both sounds before scoring.");
    const int q = e1 - s1, r = e2 - s2;
    // Bounds are checked before length, so a reversed interval that lies inside its sound reaches
    // the length test with a negative q or r and is refused there.
    if (s1 < 0 || e1 > a.frames || s2 < 0 || e2 > b.frames)
        return QStringLiteral("The outlined intervals lie outside their sounds (sound 1: "
                              "frames %1 to %2 of %3; sound 2: frames %4 to %5 of %6). Please "
                              "outline them again.")
            .arg(s1).arg(e1).arg(a.frames).arg(s2).arg(e2).arg(b.frames);
    if (q < 2 || r < 2)
        return QStringLiteral("Please outline an interval of at least 2 frames in each sound "
                              "(sound 1: %1 frames, sound 2: %2 frames).")
            .arg(q).arg(r);
    // The pair count is taken in double so it cannot overflow int.
    const double pairs = double(q) * double(r);
    const bool images = o.images || o.mean_values;
    // 8 bytes per pair for the matrices, plus 4 per pair for each of the kImageCount pictures when
    // images or mean values are on. Example: 10000 x 10000 frames need 800 000 000 bytes, under
    // the limit; with images, 60 bytes per pair give 6e9, which is refused.
    const double bytes = pairs * (8.0 + (images ? 4.0 * int(kImageCount) : 0.0));
    if (bytes > kScoringMemoryLimit)
        return QStringLiteral("The intervals are too long to score together: %1 frames of "
                              "sound 1 against %2 frames of sound 2 would need %3 MiB for the "
                              "similarity matrices%4, more than 1024 MiB. Please outline "
                              "shorter intervals%5.")
            .arg(q)
            .arg(r)
            .arg(static_cast<long long>(bytes / (1024.0 * 1024.0)))
            .arg(images ? QStringLiteral(" and images") : QString())
            .arg(images && !o.mean_values ? QStringLiteral(" or score without images")
                                          : QString());
    return {};
}

SimilarityResult ScoreIntervals(const SimilaritySound& a, int s1, int e1,
                                const SimilaritySound& b, int s2, int e2,
                                const SimilarityOptions& options)
{
    SimilarityResult res;
    res.refusal = ScoringRefusal(a, s1, e1, b, s2, e2, options);
    if (!res.refusal.isEmpty())
        return res;
    CleanVectorState();
    res.q = e1 - s1;
    res.r = e2 - s2;
    // Scoring is built in its member order; its last member records whether pictures are drawn,
    // which is true with images or mean values.
    Scoring sc{a, b, s1, s2, res.q, res.r, options, res, {}, nullptr, nullptr,
               options.images || options.mean_values};
    // Picture bits beyond the kImageCount pictures are dropped; with the default ~0u only the low
    // thirteen bits stay.
    if (sc.draw)
        sc.pictures = options.pictures & ((1u << kImageCount) - 1);
    // A stopped scoring returns a fresh result that carries only the refusal text and the stopped
    // flag; whatever the partial scoring wrote into res is discarded.
    const auto stop = [&res] {
        SimilarityResult stopped;
        stopped.refusal = QStringLiteral("The scoring was stopped.");
        stopped.stopped = true;
        res = std::move(stopped);
        return res;
    };
    // A false from Build is treated as a stop.
    if (!sc.Build())
        return stop();
    if (options.symmetric) {
        sc.Symmetric();
    } else {
        // The asymmetric course traces sections, prunes overlapping ones (adding rejection crosses
        // only when drawing) and measures the rest. The sequential match then receives
        // res.similarity and res.accuracy as they stand after Measure.
        std::vector<SimilaritySection> area;
        if (!sc.Trace(area))
            return stop();
        PruneSections(area, sc.draw ? &res.marks : nullptr);
        sc.Measure(area);
        const SequentialOutcome seq =
            SequentialMatch(area, res.q, res.similarity, res.accuracy, options);
        res.sequential = seq.sequential;
        res.score = seq.score;
        res.order_break_sum = seq.order_break_sum;
        // The table is moved in last, after SequentialMatch has sorted it.
        res.sections = std::move(area);
    }
    return res;
}

// Copies frames [start, end) of the five feature arrays and of the syllable flags, so the excerpt
// no longer depends on the engine's arrays.
SimilarityPictures::Excerpt::Excerpt(const SimilaritySound& s, int start, int end)
{
    const float* from[5] = {s.pitch_norm, s.FM_norm, s.entropy_norm, s.goodness_norm, s.am_norm};
    for (size_t f = 0; f < 5; ++f)
        features[f].assign(from[f] + start, from[f] + end);
    sound.assign(s.sound + start, s.sound + end);
}

// The pointers lead into this excerpt's vectors and stay valid while those vectors are unchanged;
// frames comes from the flags' length.
SimilaritySound SimilarityPictures::Excerpt::Sound() const
{
    SimilaritySound s;
    s.pitch_norm = features[0].data();
    s.FM_norm = features[1].data();
    s.entropy_norm = features[2].data();
    s.goodness_norm = features[3].data();
    s.am_norm = features[4].data();
    s.sound = sound.data();
    s.frames = static_cast<int>(sound.size());
    return s;
}

SimilarityPictures::SimilarityPictures(const SimilaritySound& a, int s1, int e1,
                                       const SimilaritySound& b, int s2, int e2,
                                       const SimilarityOptions& o)
{
    // A refused scoring leaves q_ at 0, so the object stays null and Draw returns empty pictures.
    if (!ScoringRefusal(a, s1, e1, b, s2, e2, o).isEmpty())
        return;
    // The windows reach P frames past the intervals' ends (inside the files).
    const int P = o.interval_position + 1;
    a_ = Excerpt(a, s1, std::min(a.frames, e1 + P));
    b_ = Excerpt(b, s2, std::min(b.frames, e2 + P));
    q_ = e1 - s1;
    r_ = e2 - s2;
    o_ = o;
    // The kept options cannot stop a redraw, export text, keep matrix copies, or reach a room the
    // original caller may since have released.
    o_.keep_going = {};
    o_.export_matrix = false;
    o_.keep_matrices = false;
    o_.room = nullptr;
}

Rgb32Picture SimilarityPictures::Draw(int image, SimilarityRoom* room) const
{
    if (IsNull() || image < 0 || image >= kImageCount)
        return {};
    CleanVectorState();
    // The excerpts begin at the intervals' starts, so the redraw scores from offset 0 with the
    // same q and r.
    const SimilaritySound a = a_.Sound(), b = b_.Sound();
    SimilarityOptions o = o_;
    o.images = true;
    // Only the requested picture is drawn, and a room passed here takes the place of the cleared
    // one.
    o.pictures = 1u << image;
    o.room = room;
    SimilarityResult res;
    res.q = q_;
    res.r = r_;
    Scoring sc{a, b, 0, 0, q_, r_, o, res, {}, nullptr, nullptr, true};
    sc.pictures = o.pictures;
    // keep_going was cleared, so Build's result is not checked.
    sc.Build();
    // Borders are marked only for the regions picture, and only on the asymmetric course.
    if (image == kImageRegions && !o.symmetric)
        sc.MarkBorders();
    return std::move(res.images[size_t(image)]);
}

double KolmogorovSmirnov(const float* values1, const uint8_t* flags1, int start1, int end1,
                         const float* values2, const uint8_t* flags2, int start2, int end2)
{
    std::vector<float> x, y;
    // Only frames flagged as sound enter the samples; starts below 0 are raised to 0, while ends
    // are used as given.
    for (int f = std::max(start1, 0); f < end1; ++f)
        if (flags1[f])
            x.push_back(values1[f]);
    for (int f = std::max(start2, 0); f < end2; ++f)
        if (flags2[f])
            y.push_back(values2[f]);
    const size_t n1 = x.size(), n2 = y.size();
    if (n1 < 5 || n2 < 5)
        return 0;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    size_t k = 0, l = 0;
    double F1 = 0, F2 = 0, D = 0;
    // Merges the two sorted samples, advancing both on equal values so that ties do not open a
    // false gap; D is the largest gap between the two empirical distribution functions. Once one
    // sample is used up its function is 1 and the other only rises toward it, so no larger gap can
    // follow. Example: x = 1..5 and y = 3..7 give F1 = 0.4 and F2 = 0 after the value 2, so D =
    // 0.4.
    while (k < n1 && l < n2) {
        const float d1 = x[k], d2 = y[l];
        if (d1 <= d2)
            F1 = double(++k) / double(n1);
        if (d2 <= d1)
            F2 = double(++l) / double(n2);
        D = std::max(D, std::fabs(F2 - F1));
    }
    return D;
}

double SegmentedDistance(const SyllableMeasures& s1, const SyllableMeasures& s2,
                         const SyllableMeasures& dev)
{
    double sum = 0;
    // Uses s1's length, the fixed eleven of SyllableMeasures. Example: one measure 2 apart with
    // deviation 1, and the rest equal, gives 4 / 11 = 0.364, which the segment table turns into
    // 97.
    for (size_t k = 0; k < s1.size(); ++k) {
        const double d = s1[k] - s2[k];
        sum += (d * d) / (dev[k] * dev[k]);
    }
    return sum / 11.0;
}

QString ListNumber(double value) { return ListCellText(value, 5); }

}  // namespace explore
