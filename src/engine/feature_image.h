#pragma once
// The feature image of an analysed sound: a list of columns, one per frame (or per viewer
// window), each holding 256 spectral rows and 16 feature rows as 16-bit values. The columns are
// kept pre-scaled, so a contrast change (SetScale) only needs a new rendering. They lie in one
// array, whose memory the image keeps from one sound to the next. An image drawn narrower than
// its frames holds none: a column source of its engine makes them a block at a time as they are
// drawn.
//
// Rendering turns a range of columns into a 32-bit picture (grey spectral rows, spectral row 0 at
// the bottom) and draws 18 coloured overlay lines over it: 16 feature curves that join the
// columns' feature rows, the syllable mark and the bout mark. The windows switch single curves
// on and off through the line accessors; how the picture is drawn (rows, marks, curves) comes
// from the image's render settings, which the engine that fills the image keeps up to date.
#include "engine/rgb_picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One column of a feature image. Every row starts at 0 (mid-grey).
class CKX_FeatImgSlice {
public:
    virtual ~CKX_FeatImgSlice() = default;

    int16_t rows[256] = {};         // spectral rows 0 .. 255
    int16_t feature_rows[16] = {};  // rows 256 .. 271, read by lines 0 .. 15
    uint8_t bout_mark = 0;          // the bout flag the column was last drawn with
};

// One overlay line: the span of spectral rows it covers in the column being drawn, its colour
// (0xRRGGBB) and opacity, and whether it is drawn at all.
class CKX_Line {
public:
    CKX_Line() = default;
    CKX_Line(int colour_, uint8_t alpha_) : alpha(alpha_), colour(colour_) {}
    virtual ~CKX_Line() = default;

    int16_t from_y = 0;
    int16_t to_y = 0;
    uint8_t alpha = 255;
    int colour = 0;
    int visible = 1;
};

// What a window shows a rendered picture on: its image control.
class CKX_ImageControl {
public:
    virtual ~CKX_ImageControl() = default;
    // The picture becomes the control's picture.
    virtual void SetPicture(const Rgb32Picture& picture) = 0;
};

// How an image draws its columns.
struct CKX_ImageSettings {
    int rows = 256;                  // spectral rows drawn (at most the 256 of a column)
    int step = 1;                    // spectral rows per pixel row (at least 1)
    bool save_memory = false;        // column c shows frame 5 (c + 1)
    bool show_feature_curve = false; // the curves in every column, not only in syllables
    bool adapt_thresh = false;       // the adaptive threshold line
    bool smooth_feature = false;     // the smoothed feature line in syllables
    int primary_feature = 0;         // the feature segmented on (the smoothed line's colour)
};

class CKX_FeatureImage {
public:
    // The most columns an image keeps unless its owner sets max_slices.
    static constexpr int capacity = 10000;
    // The most columns this image keeps (a window may raise it).
    int max_slices = capacity;
    static constexpr int line_count = 18;
    // The overlay lines; curve line i reads feature row 256 + i of a column.
    enum LineIndex {
        kGoodness = 0,
        kEntropy = 1,
        kFM = 2,
        kMeanFrequency = 3,
        kPitch = 4,
        kAmplitude = 5,
        kMeanFrequencyAmp = 6,
        kContinuityT = 7,
        kContinuityF = 8,
        kPrincipalFrequency = 9,
        kDAS = 10,
        kPitch10Hz = 11,
        kAM = 12,
        kSmoothedFeature = 13,
        kThreshold = 14,
        kFeatureMinusThreshold = 15,
        kSyllableMark = 16,
        kBoutMark = 17,
    };

    CKX_FeatureImage();
    virtual ~CKX_FeatureImage() = default;
    CKX_FeatureImage(const CKX_FeatureImage&) = delete;
    CKX_FeatureImage& operator=(const CKX_FeatureImage&) = delete;

    // Appends a copy of the column; a full image drops it instead (and counts it).
    void AddSlice(std::unique_ptr<CKX_FeatImgSlice> slice);
    // Appends a column (every row 0) and answers it to be filled; nullptr when the image is
    // full or has a column source (the column is counted as dropped).
    CKX_FeatImgSlice* NewSlice();
    // Room for `count` more columns (at most up to max_slices), made at once. Answers the room
    // beyond the columns held (its start and bytes), which no column uses yet.
    std::pair<void*, size_t> Reserve(int count);
    // Fills columns [from, to) of the image into out[0 .. to - from), every row of them, as
    // they would be held.
    using ColumnSource = std::function<void(int from, int to, CKX_FeatImgSlice* out)>;
    // The image shows `count` columns (at most max_slices) that `source` makes when they are
    // drawn, a block at a time, instead of holding them: its columns are deleted. The source
    // must stay valid until the next Clear or SetColumnSource (the engine that fills the image
    // clears it when it begins its next run).
    void SetColumnSource(int count, ColumnSource source);
    // Whether the columns come from a source rather than being held.
    bool HasColumnSource() const { return static_cast<bool>(source_); }
    // The image holds `count` columns (at most max_slices) that `source` makes all at once when
    // they are first read (a column, a drawing, a column appended), as if they had been made
    // now: its columns are deleted. The source must stay valid until the columns are made, the
    // next Clear or SetColumnSource or SetDeferredColumns (the engine clears its images when it
    // begins its next run).
    void SetDeferredColumns(int count, ColumnSource source);
    // Whether columns are still to be made by such a source.
    bool HasDeferredColumns() const { return static_cast<bool>(deferred_); }
    // Deletes every column and the column source (the columns' memory stays for the next sound).
    void Clear();
    // Deletes every column and gives their memory back.
    void Release();

    int SliceCount() const
    {
        return source_     ? source_count_
               : deferred_ ? deferred_count_
                           : static_cast<int>(slices_.size());
    }
    // Column i (0 <= i < SliceCount()); a column of a source is made anew, and the reference
    // holds until the next call.
    const CKX_FeatImgSlice& Slice(int i) const;
    // Columns refused since the last Clear because the image was full: a sound longer than
    // the image shows only its beginning.
    int DroppedSlices() const { return dropped_; }
    bool Full() const { return SliceCount() >= max_slices; }
    // The memory its columns hold (held and being drawn), in bytes.
    size_t HeldBytes() const
    {
        return (slices_.capacity() + block_.capacity()) * sizeof(CKX_FeatImgSlice);
    }
    // Counts columns a full image was not given (they would have been dropped).
    void NoteDropped(int count) { dropped_ += count > 0 ? count : 0; }

    // Renders every column, with the overlay lines, into the picture (or the control).
    void Draw(Rgb32Picture& picture);
    void Draw(CKX_ImageControl& control);
    // Renders columns [from, to) with the overlay lines. The range is cut to the columns the
    // image holds; nothing happens (the picture is left as it was) when no column is left.
    void RenderImage(int from, int to, Rgb32Picture& picture);
    void RenderImage(int from, int to, CKX_ImageControl& control);
    // Renders columns [from, to) with the overlay lines at width x height: the pixels of the
    // picture RenderImage makes of them, scaled smoothly to that size as a window's stretched
    // label shows it (PictureReducer). The columns are rendered a block at a time, so the
    // picture of one column per column is never made; `touch`, when given, draws on each block
    // before it is reduced (block, and the column of the full rendering at its left edge).
    // False, and the picture left as it was, when no column is left or the size is not
    // narrower than the columns (a window then stretches RenderImage's picture itself).
    using BlockTouch = std::function<void(Rgb32Picture& block, int first_column)>;
    bool RenderReduced(int from, int to, int width, int height, Rgb32Picture& picture,
                       const BlockTouch& touch = {});
    // The same without overlays, and only the lower half of the spectral rows (the viewer's
    // window columns).
    void DrawPlain(Rgb32Picture& picture);
    void DrawPlain(CKX_ImageControl& control);
    void RenderPlainImage(int from, int to, Rgb32Picture& picture);
    void RenderPlainImage(int from, int to, CKX_ImageControl& control);

    // How the columns are drawn.
    CKX_ImageSettings settings;

    // The divisor from row values to grey steps (256 at construction).
    void SetScale(float value) { scale = value; }
    float Scale() const { return scale; }

    CKX_Line* GoodnessLine() { return &lines[kGoodness]; }
    CKX_Line* EntropyLine() { return &lines[kEntropy]; }
    CKX_Line* FMLine() { return &lines[kFM]; }
    CKX_Line* MeanFrequencyLine() { return &lines[kMeanFrequency]; }
    CKX_Line* PitchLine() { return &lines[kPitch]; }
    CKX_Line* AmplitudeLine() { return &lines[kAmplitude]; }
    CKX_Line* MeanFrequencyAmpLine() { return &lines[kMeanFrequencyAmp]; }
    CKX_Line* ContinuityTLine() { return &lines[kContinuityT]; }
    CKX_Line* ContinuityFLine() { return &lines[kContinuityF]; }
    CKX_Line* PrincipalFrequencyLine() { return &lines[kPrincipalFrequency]; }
    CKX_Line* DASLine() { return &lines[kDAS]; }
    CKX_Line* Pitch10HzLine() { return &lines[kPitch10Hz]; }
    CKX_Line* AMLine() { return &lines[kAM]; }
    CKX_Line* SmoothedFeatureLine() { return &lines[kSmoothedFeature]; }
    CKX_Line* ThresholdLine() { return &lines[kThreshold]; }
    CKX_Line* FeatureMinusThresholdLine() { return &lines[kFeatureMinusThreshold]; }

    // The engine's per-frame syllable and bout flags (not owned), indexed by frame number, and
    // how many entries they hold. Column c shows frame c + 1 (frame 5 (c + 1) in save-memory
    // mode); a column whose frame lies outside the flags has no marks.
    const uint8_t* sound_flags = nullptr;
    const uint8_t* bout_flags = nullptr;
    int flag_count = 0;

    // Grey of a quantised value v (-128 .. 127) at index v & 255: (v + 128) x 0x010101.
    int palette[256];
    float scale = 256.0f;
    CKX_Line lines[line_count];

    // The colour of the smoothed-feature line for a primary segmentation feature.
    static int SegmentationFeatureColour(int feature);
    // The overlay line of a segmentation feature (0 amplitude .. 8 continuity over frequency,
    // the items of the feature lists); any other item: the amplitude line.
    static int LineOfFeature(int item);
    // A row value as a signed grey step: value / divisor truncated and held at -126 .. 126.
    static int8_t Quantise(int16_t value, float divisor)
    {
        const float q = static_cast<float>(value) / divisor;
        if (!(q == q))
            return 0;  // 0 / 0
        return static_cast<int8_t>(q >= 126.0f ? 126.0f : q <= -126.0f ? -126.0f : q);
    }

private:
    // Cuts [from, to) to the columns shown; false when no column is left.
    bool PrepareRange(int& from, int& to) const;
    // Columns [from, to) (a range PrepareRange left): the held ones, or those the source makes
    // into `made`.
    CKX_FeatImgSlice* Columns(int from, int to, std::vector<CKX_FeatImgSlice>& made);
    // Renders columns[0 .. to - from), which show columns [from, to) of the image, into the
    // picture's pixel columns from `at` on (the picture is made already). `before`, when given,
    // is column from - 1: the overlay lines join it as in a rendering that began before it.
    void RenderColumns(CKX_FeatImgSlice* columns, int from, int to, Rgb32Picture& picture, int at,
                       const CKX_FeatImgSlice* before);
    // The syllable and bout flags of column s.
    void ColumnFlags(int s, bool save_memory, uint8_t& syllable, uint8_t& bout) const;
    // Makes the deferred columns into the held ones (nothing when there are none).
    void MakeDeferredColumns() const;

    // The held columns; deferred ones join them when first read, hence mutable.
    mutable std::vector<CKX_FeatImgSlice> slices_;
    ColumnSource source_;
    int source_count_ = 0;
    mutable ColumnSource deferred_;
    mutable int deferred_count_ = 0;
    std::vector<CKX_FeatImgSlice> block_;     // the columns of a source being drawn
    mutable CKX_FeatImgSlice one_;            // Slice(i) of a source
    int8_t column_[256] = {};  // the quantised column being drawn
    int dropped_ = 0;
};
