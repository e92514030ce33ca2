#pragma once
// Similarity scoring of two outlined intervals, without widgets: the step tables that turn
// distances into percentages, the frame-pair and windowed matrices, the symmetric score, the
// similarity sections with their sequential match and overall score, the score colours, the
// threshold tables, the two-sample Kolmogorov-Smirnov statistic and the segmented distance.
//
// Entry point: explore::ScoreIntervals scores frames [s1, e1) of sound 1 against [s2, e2) of
// sound 2, each given by its engine's per-frame arrays (SimilaritySound::From(calc)), with the
// page's choices in SimilarityOptions. It refuses (result.refusal) before allocating anything
// when the choices or the intervals cannot be scored.
//
// Matrix row i stands for frame s1 + i of sound 1, column j for frame s2 + j of sound 2; only
// rows 1 .. q - 1 and columns 1 .. r - 1 are computed (q = e1 - s1, r = e2 - s2). The windowed
// pass runs along each diagonal with running sums, so the frame-pair distances are never kept:
// a scoring holds two q x r matrices (the local percentage, one byte, and the windowed value, four
// bytes: 5 bytes per frame pair), plus the thirteen pictures (4 bytes per pixel each) when images
// are asked for. When nothing but tracing reads the windowed values (time-courses, asymmetric, no
// picture of them, no export, no copies kept) only their signs are written in the windowed
// matrix's room, a byte per pair: such a scoring writes 2 bytes per frame pair.
#include "engine/rgb_picture.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CKX_FeatureCalc;

namespace explore {

// ----------------------------------------------------------------------------- step tables
// Each table is tested in order: the first bound the distance lies strictly below gives the
// percentage; at or above the last bound, and for a distance that is not a number, the last
// value. Distances are compared in double precision.
int LocalSimilarityPercent(double distance);     // one frame pair
int IntervalSimilarityPercent(double distance);  // one window of frames around a pair
int SyllableSimilarityPercent(double distance);  // two outlined syllables

// The distance thresholds of the period sliders: positions 0 .. 14 are the first fifteen bounds
// of the interval table, 15 is 1000, any other position -1.
double PeriodThreshold(int position);

// One row of the similarity threshold slider `ThreshlodTB` (positions 0 .. 15).
struct ThresholdRow {
    double p;
    float time_courses;
    float mean_values;
};
// False for a position outside 0 .. 15 (nothing changes then).
bool ThresholdForPosition(int position, ThresholdRow& row);

// The colour of a local similarity percentage, as 0xAARRGGBB.
uint32_t ScoreColor(int percentage);

// ----------------------------------------------------------------------------- inputs
// The per-frame arrays of one analysed sound (its engine's), and its frame count.
struct SimilaritySound {
    const float* pitch_norm = nullptr;
    const float* FM_norm = nullptr;
    const float* entropy_norm = nullptr;
    const float* goodness_norm = nullptr;
    const float* am_norm = nullptr;
    const uint8_t* sound = nullptr;  // non-zero: the frame lies inside a syllable
    int frames = 0;
    static SimilaritySound From(const CKX_FeatureCalc& calc);
};

// The room of a scoring's two matrices (the local percentages, 0 .. 100 in one byte, and the
// windowed values: 5 bytes per frame pair), kept by a caller that scores again and again (the
// window, its batch): a scoring that fits reuses it instead of asking the system for fresh
// memory, whose first touch costs about as much as the scoring's arithmetic. Room for more than
// four times the pairs asked for is given back and taken again at the size asked for. The
// tracing's bits of the cells around the regions (one bit per frame pair) grow here too, so that
// a batch's scorings reuse them. Once those bits are marked nothing reads the windowed values
// again: the section search works on its copy of a region's box in their room.
class SimilarityRoom {
public:
    // Room for `pairs` cells of each matrix (what it held is lost).
    void Reserve(size_t pairs);
    void Release();
    size_t Pairs() const { return pairs_; }
    uint8_t* LocalPercent() const { return lp_.get(); }
    float* Windowed() const { return im_.get(); }
    std::vector<uint64_t>& BorderBits() { return borders_; }

private:
    struct Free {
        void operator()(void* p) const;
    };
    std::unique_ptr<uint8_t[], Free> lp_;
    std::unique_ptr<float[], Free> im_;
    std::vector<uint64_t> borders_;
    size_t pairs_ = 0;
};

struct SimilarityOptions {
    // Feature weights: pitch, FM, Wiener entropy and AM weigh their value when checked;
    // goodness weighs 1 when checked.
    double w_pitch = 1, w_FM = 1, w_entropy = 1, w_AM = 1, w_goodness = 1;
    int interval_position = 25;        // IntervalTB: the window reaches position + 1 frames
    bool mean_values = false;          // "Mean values" (liberal) down, else "time-courses"
    bool symmetric = false;            // "Symmetric" (diagonal) down, else "Asymmetric"
    float threshold_time_courses = 1.08f;
    float threshold_mean_values = 0.32f;
    bool images = true;                // gui_drawing (always on in "Mean values")
    // With images: the pictures drawn into the result (bit k: picture k, SimilarityImage); the
    // others stay empty. The marks and the feature differences' means come either way.
    uint32_t pictures = ~0u;
    int contrast = 250;                // sim_contrast
    int section_position = 15;         // SimilaritySection: least section score / 100
    double section_tab = 15;           // SectionTab's value; truncated, the symmetric band
    double time_warp = 0.05;           // the time-warp allowance
    int match_tolerance = 70;          // match_tolerance_level, frames
    bool use_similarity = true, use_accuracy = true, use_sequential = true;
    bool export_matrix = false;        // save_matrix: the windowed matrix as text
    bool keep_matrices = false;        // keep copies of the two matrices in the result
    SimilarityRoom* room = nullptr;    // the matrices' room; none: the scoring's own
    // Asked between bounded steps of the scoring (a diagonal of the matrices, a region, a row of
    // starts of a region's line search): false stops it (result.stopped). None: never stops.
    std::function<bool()> keep_going;
    double W() const { return w_pitch + w_FM + w_entropy + w_AM + w_goodness; }
};

// ----------------------------------------------------------------------------- results
// The thirteen pictures, by the number of the button that shows them.
enum SimilarityImage {
    kImageFrames = 0,          // 1  LocalScoreB "Global (all)"
    kImageIntervalFM,          // 2  GlobModuScoreB "FM"
    kImageAll,                 // 3  OverallScoreB "All"
    kImageIntervalEntropy,     // 4  GlobEntrScoreB "entropy"
    kImageFramePitch,          // 5  LocalPitchScoreB "pitch"
    kImageFrameEntropy,        // 6  LocalEntrScoreB "entropy"
    kImageFrameFM,             // 7  LocalModulScoreB "FM"
    kImageIntervalPitch,       // 8  GlobPitchScoreB "pitch"
    kImageRegions,             // 9  GlobalScoreB "Local (all)"
    kImageFrameGoodness,       // 10 LocalContScoreB "Pgood"
    kImageIntervalGoodness,    // 11 GlobContScoreB "Pgood"
    kImageFrameAM,             // 12 LocalAMScoreB "AM"
    kImageIntervalAM,          // 13 GlobAMScoreB "AM"
    kImageCount
};

// A shape drawn over a picture after its grey levels (in the order listed). Pictures are the
// thirteen above; kStrip1 / kStrip2 are the strips of sound 1 (Image3) and sound 2 (Image4).
struct SimilarityMark {
    enum Kind { FillSquare, Frame, Cross, Text, Outline, LineX, LineY };
    enum Target { kStrip1 = 100, kStrip2 = 101, kAllButFramesAndRegions = 102 };
    Kind kind;
    int target;
    uint32_t colour;
    int x1, y1, x2, y2;  // FillSquare: columns x1..x2, rows y1..y2; others: the corners
    QString text;        // Text
    int pen = 1;
};

// One section of the frame-pair plane, in interval offsets (possibly fractional after trims).
struct SimilaritySection {
    double start1 = 0, start2 = 0, end1 = 0, end2 = 0, score = 0, cells = 0;
};

// A kept section as stored beside its score row.
struct KeptSection {
    float start1, end1, start2, end2, accuracy;
};

struct SimilarityResult {
    QString refusal;  // not empty: nothing was scored, the text says why
    bool stopped = false;  // keep_going stopped it (refusal says so)
    int q = 0, r = 0;
    double similarity = 0, accuracy = 0, sequential = 0, score = 0;
    bool have_diffs = false;
    std::array<double, 5> diff_means{};  // pitch, FM, entropy, goodness, AM
    std::array<Rgb32Picture, kImageCount> images;  // empty without images
    std::vector<SimilarityMark> marks;
    std::vector<SimilaritySection> sections;  // the sections table after the last sort
    std::vector<KeptSection> kept;            // kept sections, in measuring order
    float order_break_sum = 0;
    QByteArray matrix_text;                    // with export_matrix
    std::vector<float> interval_matrix;        // with keep_matrices: q x r, row-major
    std::vector<int32_t> local_percent;        // with keep_matrices: q x r, row-major
};

// The pictures of one scoring drawn again, one at a time, whatever happens to the sounds after
// it: it keeps copies of the frames the scoring read and the scoring's options. A window that
// shows one picture at a time scores with only that one (SimilarityOptions::pictures) and
// draws the others when they are asked for.
class SimilarityPictures {
public:
    SimilarityPictures() = default;
    // Null when the intervals cannot be scored with these options.
    SimilarityPictures(const SimilaritySound& a, int s1, int e1, const SimilaritySound& b, int s2,
                       int e2, const SimilarityOptions& o);
    bool IsNull() const { return q_ == 0; }
    // Picture `image` (SimilarityImage) as the scoring with images draws it: its grey levels
    // and the cells around the regions, without the marks (the result's). Empty when null or
    // for another number. The room, when given, holds the matrices meanwhile.
    Rgb32Picture Draw(int image, SimilarityRoom* room = nullptr) const;

private:
    struct Excerpt {
        Excerpt() = default;
        Excerpt(const SimilaritySound& s, int start, int end);
        std::array<std::vector<float>, 5> features;  // pitch, FM, entropy, goodness, AM
        std::vector<uint8_t> sound;
        SimilaritySound Sound() const;
    };
    Excerpt a_, b_;
    int q_ = 0, r_ = 0;
    SimilarityOptions o_;
};

// Why two intervals cannot be scored with these options (empty when they can).
QString ScoringRefusal(const SimilaritySound& a, int s1, int e1, const SimilaritySound& b,
                       int s2, int e2, const SimilarityOptions& options);

// Scoring compares frame with frame. When the frames of the two sounds lie more than 1 % apart
// in time (other rates or advances), the two intervals are compared at different time scales:
// the warning that says so, naming both spacings (ms per frame) and the advance of sound 2
// (samples, at its rate in Hz) that matches sound 1's spacing; empty when they agree or a
// spacing is not known. That advance is named in ms as sound 2's advance label shows it, a
// number label of `label_decimals` decimals.
QString SpacingWarning(double ms_per_frame1, double ms_per_frame2, double rate2,
                       int label_decimals);

// The memory limit of one scoring: matrices and pictures together.
constexpr double kScoringMemoryLimit = 1024.0 * 1024.0 * 1024.0;

SimilarityResult ScoreIntervals(const SimilaritySound& a, int s1, int e1,
                                const SimilaritySound& b, int s2, int e2,
                                const SimilarityOptions& options);

// The best straight line of a traced region whose bounding box is rows x_lo .. x_hi and columns
// y_lo .. y_hi of the local percentages `lp` (row-major, r columns): over every start (a, b)
// with 0 <= a < W / 2 and 0 <= b < H / 2 (W = x_hi - x_lo, H = y_hi - y_lo) and every slope
// (W - 2c) / W with |c| <= C = max(1, trunc(W x time_warp / 2)), the line of cells
// (x_lo + a + m, y_lo + b + trunc(m x slope)), m = 0 .. W - 1, that stay inside the box, whose
// sum of percentages is the largest; ties keep the earliest line in the order a, b, c. The
// result holds the line's first and last cells, its sum and its cell count (all 0 when no line
// sums above 0). The box's cells are copied into `box`, room for (x_hi - x_lo + 1) x
// (y_hi - y_lo + 1) cells whatever they hold, and worked on there; the percentages are only read.
// keep_going is asked after each start row a; when it answers false the search ends at once,
// with *stopped set and an empty result.
SimilaritySection BestRegionLine(const uint8_t* lp, int r, int x_lo, int x_hi, int y_lo,
                                 int y_hi, double time_warp, int32_t* box,
                                 const std::function<bool()>& keep_going = {},
                                 bool* stopped = nullptr);

// The stages after tracing, on a sections table whose last row is all zero: pruning rejects
// (score 0) and trims the sections that overlap a better one and sorts the kept ones first,
// best first; with marks, each rejection adds a white cross over the section as it was.
void PruneSections(std::vector<SimilaritySection>& area,
                   std::vector<SimilarityMark>* marks = nullptr);
// Sorts the table by start1 and finds the kept sections out of order; the sequential match
// (-1 when similarity is 0) and the overall score.
struct SequentialOutcome {
    double sequential = 0, score = 0;
    float order_break_sum = 0;
};
SequentialOutcome SequentialMatch(std::vector<SimilaritySection>& area, int q, double similarity,
                                  double accuracy, const SimilarityOptions& options);

// ----------------------------------------------------------------------------- comparisons
// Two-sample Kolmogorov-Smirnov statistic between the sound frames of [start1, end1) of sound 1
// and of [start2, end2) of sound 2; 0 when either sample has fewer than 5 values.
double KolmogorovSmirnov(const float* values1, const uint8_t* flags1, int start1, int end1,
                         const float* values2, const uint8_t* flags2, int start2, int end2);

// The eleven measures of an outlined syllable the segmented comparison sums, in order:
// duration, mean pitch, pitch spread, mean FM, FM spread, mean entropy, entropy spread, mean
// goodness, goodness spread, mean of mean frequency, mean-frequency variance.
using SyllableMeasures = std::array<double, 11>;
// The mean of the eleven squared differences, each over its deviation squared (a deviation of
// 0 gives a distance that is not finite, which the segment table maps to 0).
double SegmentedDistance(const SyllableMeasures& sound1, const SyllableMeasures& sound2,
                         const SyllableMeasures& deviations);

// The text of a number in the result lists: the lists' cell text cut to 5 characters (whole
// numbers stay whole).
QString ListNumber(double value);

}  // namespace explore
