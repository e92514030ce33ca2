// Columns of a feature image and their rendering with the overlay lines.
#include "engine/feature_image.h"

#include "engine/picture_reducer.h"

#include <algorithm>
#include <cmath>

namespace {

// The image's settings, held to what the renderer can draw.
CKX_ImageSettings drawable(const CKX_ImageSettings& s)
{
    CKX_ImageSettings d = s;
    // Rows are held to 256 because a column's grey values are kept in 256-entry buffers, and step
    // is at least 1 because it divides the row count and span limits.
    d.rows = std::clamp(s.rows, 0, 256);
    d.step = std::max(s.step, 1);
    return d;
}

int16_t clamp16(int v)
{
    // Saturates instead of wrapping, so an offset row such as 32767 + 1 stays at 32767.
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// A line's colour blended into a pixel: ((colour - pixel) x alpha + pixel x 256) div 256, for
// each of the three channels.
uint32_t blend(uint32_t pixel, int colour, int alpha)
{
    // The top byte is always opaque. For each channel the result equals c x alpha + p x (256 -
    // alpha), divided by 256, so it is never negative and never above 255 when alpha is at most
    // 256. For example, colour 255 over pixel 0 gives 254 at alpha 255 and 127 at alpha 128.
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int p = static_cast<int>((pixel >> shift) & 0xFF);
        const int c = (colour >> shift) & 0xFF;
        const int v = ((c - p) * alpha + p * 256) / 256;
        out |= static_cast<uint32_t>(v & 0xFF) << shift;
    }
    return out;
}

// The pixel rows of a 32-bit picture, top first.
std::vector<uint32_t*> scanLines(Rgb32Picture& image)
{
    // One pointer per pixel row, so the renderers can address any row without recomputing its
    // start.
    std::vector<uint32_t*> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = image.Line(y);
    return rows;
}

// Curve lines whose start follows the column before (the pitch, principal-frequency and DAS
// lines are short marks of their own in every column).
constexpr int kJoinedAtStart[] = {0, 1, 2, 5, 6, 7, 8, 11, 12, 13, 14, 15};
// After each drawn column, these lines' from_y become that column's value minus 3. kJoinedAtStart
// is used instead for a first column that has no column before it.
constexpr int kJoinedAfter[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15};

}  // namespace

CKX_FeatureImage::CKX_FeatureImage()
{
    // Signed grey v is stored at index v & 255 as an equal-channel grey of v + 128. So -128 (index
    // 128) is black and 127 (index 127) is white, and an int8 grey masked with 255 reads the ramp
    // directly.
    for (int v = -128; v <= 127; ++v)
        palette[v & 255] = (v + 128) * 0x010101;
    static constexpr int colours[line_count] = {
        0x00FF00, 0xFFFF00, 0x00FFFF, 0x6666FF, 0xFF0000, 0xFF0000, 0x6666FF, 0xFF9B3C, 0xFF3C9B,
        0x3C9BFF, 0x3CFF3C, 0x9BFF00, 0xFF6400, 0x800080, 0xFFFF00, 0xFF0000, 0x9B0000, 0xFFFFFF};
    // Lines from kSyllableMark on are blended at half strength (alpha 128); the others are blended
    // at 255.
    for (int i = 0; i < line_count; ++i)
        lines[i] = CKX_Line(colours[i], i >= kSyllableMark ? 128 : 255);
}

void CKX_FeatureImage::AddSlice(std::unique_ptr<CKX_FeatImgSlice> slice)
{
    // A null slice adds nothing and is not counted as dropped.
    if (!slice)
        return;
    // The column is copied only when NewSlice gives room; a refusal is counted there.
    if (CKX_FeatImgSlice* column = NewSlice())
        *column = *slice;
}

CKX_FeatImgSlice* CKX_FeatureImage::NewSlice()
{
    MakeDeferredColumns();
    // No column is appended while a column source is set or the image is full. Each refusal
    // increments dropped_.
    if (source_ || SliceCount() >= max_slices) {
        ++dropped_;
        return nullptr;
    }
    // The pointer stays valid only until the vector next reallocates.
    return &slices_.emplace_back();
}

std::pair<void*, size_t> CKX_FeatureImage::Reserve(int count)
{
    MakeDeferredColumns();
    // The count is clipped to zero and to the columns still allowed. For example, max_slices 1000,
    // 900 held and count 300 give room 100. The returned byte size covers all unused capacity,
    // which can exceed room.
    const int room = std::min(std::max(count, 0), std::max(max_slices - SliceCount(), 0));
    slices_.reserve(slices_.size() + static_cast<size_t>(room));
    return {slices_.data() + slices_.size(),
            (slices_.capacity() - slices_.size()) * sizeof(CKX_FeatImgSlice)};
}

void CKX_FeatureImage::SetColumnSource(int count, ColumnSource source)
{
    // A column source replaces held and deferred columns; its count is clipped to [0, max_slices],
    // or 0 for an empty source.
    slices_.clear();
    deferred_ = nullptr;
    deferred_count_ = 0;
    source_ = std::move(source);
    source_count_ = source_ ? std::clamp(count, 0, max_slices) : 0;
}

void CKX_FeatureImage::SetDeferredColumns(int count, ColumnSource source)
{
    // Like SetColumnSource, but the columns are made and held on first access rather than made on
    // every read.
    slices_.clear();
    source_ = nullptr;
    source_count_ = 0;
    deferred_ = std::move(source);
    deferred_count_ = deferred_ ? std::clamp(count, 0, max_slices) : 0;
}

void CKX_FeatureImage::MakeDeferredColumns() const
{
    if (!deferred_)
        return;
    // The source is taken out before it runs, so a call that reaches MakeDeferredColumns from
    // inside it returns at once.
    const ColumnSource source = std::move(deferred_);
    deferred_ = nullptr;
    const int count = deferred_count_;
    deferred_count_ = 0;
    slices_.clear();
    slices_.reserve(static_cast<size_t>(count));
    // A block at a time, so that the columns are filled while they are in the cache.
    constexpr int kBlock = 256;
    // With the reservation made first, each resize keeps the data in place. For example, count 600
    // gives calls for [0,256), [256,512) and [512,600).
    for (int a = 0; a < count; a += kBlock) {
        const int b = std::min(a + kBlock, count);
        slices_.resize(static_cast<size_t>(b));
        source(a, b, slices_.data() + a);
    }
}

void CKX_FeatureImage::Clear()
{
    // Keeps the vectors' capacity; Release frees it by swapping with empty vectors.
    slices_.clear();
    deferred_ = nullptr;
    deferred_count_ = 0;
    source_ = nullptr;
    source_count_ = 0;
    dropped_ = 0;
}

void CKX_FeatureImage::Release()
{
    std::vector<CKX_FeatImgSlice>().swap(slices_);
    std::vector<CKX_FeatImgSlice>().swap(block_);
    deferred_ = nullptr;
    deferred_count_ = 0;
    source_ = nullptr;
    source_count_ = 0;
    dropped_ = 0;
}

const CKX_FeatImgSlice& CKX_FeatureImage::Slice(int i) const
{
    MakeDeferredColumns();
    if (!source_)
        return slices_[static_cast<size_t>(i)];
    // With a source, each call makes column i again into one_, so the returned reference changes
    // on the next call.
    one_ = CKX_FeatImgSlice();
    source_(i, i + 1, &one_);
    return one_;
}

CKX_FeatImgSlice* CKX_FeatureImage::Columns(int from, int to, std::vector<CKX_FeatImgSlice>& made)
{
    MakeDeferredColumns();
    if (!source_)
        return slices_.data() + from;
    // The source writes every row of the columns it fills: the room is only made, not cleared.
    if (made.size() < static_cast<size_t>(to - from))
        made.resize(static_cast<size_t>(to - from));
    source_(from, to, made.data());
    return made.data();
}

int CKX_FeatureImage::LineOfFeature(int item)
{
    static const int lines[] = {kAmplitude, kPitch,   kMeanFrequency, kGoodness,   kFM,
                                kAM,        kEntropy, kContinuityT,   kContinuityF};
    // Items 0 to 8 pick their line; any other item falls back to the amplitude line.
    return item >= 0 && item < 9 ? lines[item] : kAmplitude;
}

int CKX_FeatureImage::SegmentationFeatureColour(int feature)
{
    switch (feature) {
    case 1:
    // Features 1 and 6 share red, and numbers outside 1 to 8 give purple.
    case 6: return 0xFF0000;
    case 2: return 0x6666FF;
    case 3: return 0x00FF00;
    case 4: return 0x00FFFF;
    case 5: return 0xFF6400;
    case 7: return 0xFF9B3C;
    case 8: return 0xFF3C9B;
    default: return 0x800080;
    }
}


bool CKX_FeatureImage::PrepareRange(int& from, int& to) const
{
    // A drawing reads the held columns directly: those left to be made are made first.
    MakeDeferredColumns();
    // Clips the range to the held columns; false means nothing to draw.
    from = std::max(from, 0);
    to = std::min(to, SliceCount());
    return from < to;
}

void CKX_FeatureImage::ColumnFlags(int s, bool save_memory, uint8_t& syllable, uint8_t& bout) const
{
    // Column s reads the flags of frame s + 1, or 5 x (s + 1) with save_memory. For example, s = 2
    // reads frame 3 or 15. Frames at or past flag_count, and absent arrays, leave a flag at 0.
    const long long frame = save_memory ? 5LL * (s + 1) : s + 1LL;
    syllable = 0;
    bout = 0;
    if (frame >= flag_count)
        return;
    if (sound_flags)
        syllable = sound_flags[frame] ? 1 : 0;
    if (bout_flags)
        bout = bout_flags[frame] ? 1 : 0;
}

// ---------------------------------------------------------------- rendering

void CKX_FeatureImage::Draw(Rgb32Picture& picture)
{
    RenderImage(0, SliceCount(), picture);
}

void CKX_FeatureImage::Draw(CKX_ImageControl& control)
{
    RenderImage(0, SliceCount(), control);
}

void CKX_FeatureImage::RenderImage(int from, int to, CKX_ImageControl& control)
{
    Rgb32Picture picture;
    RenderImage(from, to, picture);
    // The control keeps its picture when nothing was rendered.
    if (!picture.IsNull())
        control.SetPicture(picture);
}

void CKX_FeatureImage::RenderImage(int from, int to, Rgb32Picture& picture)
{
    if (!PrepareRange(from, to))
        return;
    const CKX_ImageSettings set = drawable(settings);
    if (set.rows / set.step < 1)
        return;
    // Height is rows / step, for example 256 rows at step 3 give 85 pixel rows. Each early return
    // leaves picture unchanged.
    Rgb32Picture image(to - from, set.rows / set.step);
    if (!source_) {
        RenderColumns(slices_.data() + from, from, to, image, 0, nullptr);
    } else {
        // A source's columns are made a block at a time into room kept for the next block (and
        // the next picture), each block drawn on from the column before it.
        constexpr int kKeptColumns = 4096;
        // For example, 0 to 10000 gives blocks [0,4096), [4096,8192) and [8192,10000). The later
        // blocks are made from column 4095 and 8191, so their lines start where the column before
        // ended.
        for (int a = from; a < to; a += kKeptColumns) {
            const int b = std::min(to, a + kKeptColumns);
            const int lead = a > from ? 1 : 0;
            CKX_FeatImgSlice* made = Columns(a - lead, b, block_);
            RenderColumns(made + lead, a, b, image, a - from, lead ? made : nullptr);
        }
    }
    picture = std::move(image);
}

void CKX_FeatureImage::RenderColumns(CKX_FeatImgSlice* columns, int from, int to,
                                     Rgb32Picture& image, int at, const CKX_FeatImgSlice* before)
{
    const CKX_ImageSettings set = drawable(settings);
    const int height = set.rows / set.step;
    const int width = to - from;
    // Draws nothing unless the picture has the settings' height and the columns fit at offset at.
    if (height < 1 || image.height != height || at < 0 || at + width > image.width)
        return;
    std::vector<uint32_t*> row = scanLines(image);
    for (uint32_t*& line : row)
        line += at;

    // The smoothed-feature line takes its colour from the primary feature at every rendering.
    lines[kSmoothedFeature].colour = SegmentationFeatureColour(set.primary_feature);
    if (before) {
        // The lines as the column before left them.
        for (int i : kJoinedAfter)
            lines[i].from_y = clamp16(before->feature_rows[i] - 3);
    } else {
        const CKX_FeatImgSlice& first = columns[0];
        for (int i : kJoinedAtStart)
            lines[i].from_y = first.feature_rows[i];
    }
    // Both marks span from row 0 up to their to_y set per column.
    lines[kSyllableMark].from_y = 0;
    lines[kBoutMark].from_y = 0;

    // Columns are prepared in blocks (grey steps and the spans of the lines drawn over them, in
    // drawing order), then written row by row, so that the picture is filled line after line.
    struct Span {
        int lo, hi, colour, alpha;
    };
    constexpr int kBlock = 16;
    int8_t grey[kBlock][256];
    Span active[kBlock][line_count];
    int spans[kBlock];

    for (int c0 = 0; c0 < width; c0 += kBlock) {
        const int block = std::min(kBlock, width - c0);
        for (int b = 0; b < block; ++b) {
            const int s = from + c0 + b;
            // Columns are indexed from from. Each column's bout_mark is overwritten with the flag
            // read for it.
            CKX_FeatImgSlice& slice = columns[s - from];
            for (int i = 0; i < set.rows; ++i)
                grey[b][i] = Quantise(slice.rows[i], scale);
            uint8_t syllable = 0, bout = 0;
            ColumnFlags(s, set.save_memory, syllable, bout);
            slice.bout_mark = bout;

            const int16_t* f = slice.feature_rows;
            // The first 16 lines run to this column's feature rows. Pitch and principal frequency
            // are redrawn as three-row marks around their value, and DAS as a mark 50 to 52 rows
            // above its value.
            for (int i = 0; i < 16; ++i)
                lines[i].to_y = f[i];
            lines[kPitch].from_y = clamp16(f[kPitch] - 1);
            lines[kPitch].to_y = clamp16(f[kPitch] + 1);
            lines[kPrincipalFrequency].from_y = clamp16(f[kPrincipalFrequency] - 1);
            lines[kPrincipalFrequency].to_y = clamp16(f[kPrincipalFrequency] + 1);
            lines[kDAS].from_y = clamp16(f[kDAS] + 50);
            lines[kDAS].to_y = clamp16(f[kDAS] + 52);
            lines[kSyllableMark].to_y = 10;
            lines[kBoutMark].to_y = 2;

            int n = 0;
            auto add = [&](int i) {
                const CKX_Line& l = lines[i];
                if (!l.visible)
                    return;
                active[b][n++] = {std::min<int>(l.from_y, l.to_y), std::max<int>(l.from_y, l.to_y),
                                  l.colour, l.alpha};
            };
            auto addCurves = [&](bool with_smoothed) {
                for (int i : {1, 0, 2, 12, 3, 4, 5, 6, 7, 8})
                    add(i);
                if (with_smoothed)
                    add(kSmoothedFeature);
                add(kFeatureMinusThreshold);
                add(kPrincipalFrequency);
                // DAS is drawn only when its mark starts at row 1 or above.
                if (f[kDAS] >= -49)
                    add(kDAS);
                add(kPitch10Hz);
            };
            // The order of the add calls is the drawing order, so the bout mark lies over the
            // curves and the curves over the threshold. Curves appear in every column when
            // show_feature_curve is set, without the smoothed line. Otherwise they appear only in
            // syllable columns, with the smoothed line when smooth_feature is set.
            if (set.adapt_thresh)
                add(kThreshold);
            if (syllable)
                add(kSyllableMark);
            if (set.show_feature_curve)
                addCurves(false);
            else if (syllable)
                addCurves(set.smooth_feature);
            if (bout)
                add(kBoutMark);
            spans[b] = n;

            for (int i : kJoinedAfter)
                lines[i].from_y = clamp16(f[i] - 3);
        }

        for (int r = 0; r < height; ++r) {
            const int d = r * set.step;
            // Rows are written bottom up. Pixel row r shows grey row r x step and lands in image
            // row height - 1 - r.
            uint32_t* out = row[static_cast<size_t>(height - 1 - r)] + c0;
            for (int b = 0; b < block; ++b)
                out[b] = 0xFF000000u | static_cast<uint32_t>(palette[grey[b][d] & 255]);
        }
        // Each line over the pixel rows of its span, in drawing order, so a pixel under
        // several lines takes them in that order.
        for (int b = 0; b < block; ++b) {
            for (int k = 0; k < spans[b]; ++k) {
                const Span& sp = active[b][k];
                // A span's grey rows lo..hi cover pixel rows ceil(lo / step) to floor(hi / step).
                // For example, lo 5, hi 12 at step 4 give rows 2 and 3. A span wholly below row 0
                // draws nothing.
                const int first = std::max(0, (std::max(sp.lo, 0) + set.step - 1) / set.step);
                const int last = std::min(height - 1, sp.hi < 0 ? -1 : sp.hi / set.step);
                for (int r = first; r <= last; ++r) {
                    uint32_t& px = row[static_cast<size_t>(height - 1 - r)][c0 + b];
                    px = blend(px, sp.colour, sp.alpha);
                }
            }
        }
    }
}

bool CKX_FeatureImage::RenderReduced(int from, int to, int width, int height,
                                     Rgb32Picture& picture, const BlockTouch& touch)
{
    if (!PrepareRange(from, to))
        return false;
    const CKX_ImageSettings set = drawable(settings);
    const PictureReducer reducer(to - from, set.rows / set.step, width, height);
    // Returns false when the reducer does not shrink the image, leaving picture unchanged.
    if (!reducer.Reduces())
        return false;
    Rgb32Picture out(width, height);
    // Blocks of the result whose source columns span about kBlock columns; each is rendered
    // from the column before it, so the overlay lines join it as in a rendering of them all.
    constexpr int kBlock = 2048;
    Rgb32Picture block;
    for (int x0 = 0; x0 < width;) {
        const int first = reducer.FirstSource(x0);
        int x1 = x0 + 1;
        // Output columns are added while their source columns stay within 2048 of the block's
        // first.
        while (x1 < width && reducer.LastSource(x1) - first < kBlock)
            ++x1;
        const int last = reducer.LastSource(x1 - 1);
        const int a = from + first;
        const int lead = a > from ? 1 : 0;
        // The leading column is rendered only so that the lines join; it is skipped in what is
        // reduced.
        RenderImage(a - lead, from + last + 1, block);
        if (block.IsNull())
            return false;
        if (touch) {
            // The block without its leading column, as the full rendering holds it.
            Rgb32Picture own(block.width - lead, block.height);
            for (int y = 0; y < block.height; ++y)
                std::copy_n(block.Line(y) + lead, own.width, own.Line(y));
            // touch receives the block as the full rendering would hold it, together with its
            // first source column.
            touch(own, first);
            reducer.Reduce(own.pixels.data(), own.width, first, x0, x1, out);
        } else {
            reducer.Reduce(block.pixels.data() + lead, block.width, first, x0, x1, out);
        }
        x0 = x1;
    }
    picture = std::move(out);
    return true;
}

void CKX_FeatureImage::DrawPlain(Rgb32Picture& picture)
{
    RenderPlainImage(0, SliceCount(), picture);
}

void CKX_FeatureImage::DrawPlain(CKX_ImageControl& control)
{
    RenderPlainImage(0, SliceCount(), control);
}

void CKX_FeatureImage::RenderPlainImage(int from, int to, CKX_ImageControl& control)
{
    Rgb32Picture picture;
    RenderPlainImage(from, to, picture);
    if (!picture.IsNull())
        control.SetPicture(picture);
}

// Only the first half of the rows is drawn, with no overlay lines. For example, 256 rows at step 2
// give 64 pixel rows.
void CKX_FeatureImage::RenderPlainImage(int from, int to, Rgb32Picture& picture)
{
    if (!PrepareRange(from, to))
        return;
    const CKX_ImageSettings set = drawable(settings);
    const int half = set.rows / 2;
    const int height = half / set.step;
    const int width = to - from;
    if (height < 1)
        return;
    Rgb32Picture image(width, height);
    const std::vector<uint32_t*> row = scanLines(image);
    std::vector<CKX_FeatImgSlice> made;
    const CKX_FeatImgSlice* columns = Columns(from, to, made);
    for (int c = 0; c < width; ++c) {
        const CKX_FeatImgSlice& slice = columns[c];
        // column_ holds one column's quantised greys; palette index & 255 maps them as in the full
        // rendering.
        for (int i = 0; i < half; ++i)
            column_[i] = Quantise(slice.rows[i], scale);
        for (int r = 0; r < height; ++r) {
            const int d = r * set.step;
            row[static_cast<size_t>(height - 1 - r)][c] =
                0xFF000000u | static_cast<uint32_t>(palette[column_[d] & 255]);
        }
    }
    picture = std::move(image);
}
