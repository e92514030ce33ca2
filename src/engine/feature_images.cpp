// The three images of an analysis: one column per frame of the spectral derivatives, the
// sonogram and the contours, each with the 16 feature rows the overlay lines draw. Only the
// images the engine's window shows are made, each column in place in its image's array, or,
// for a window that draws them narrower than their frames, by a column source as they are drawn.
#include "engine/feature_calc.h"

#include "engine/feature_util.h"
#include "engine/frame_geometry.h"
#include "engine/sonogram_values.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using feature_util::valueAt;

namespace {

// A value truncated toward zero into 16 bits (held at the ends of the range).
int16_t row16(double v)
{
    return PackValue<int16_t>(v);
}

// A spectral row value: truncated and held at -32766 .. 32766; a value that is not finite is 0.
inline int16_t spectral(float v)
{
    if (!(v - v == 0.0f))  // infinite or not a number
        return 0;
    return static_cast<int16_t>(v >= 32766.0f ? 32766.0f : v <= -32766.0f ? -32766.0f : v);
}

// The 16 feature rows of a column.
struct FeatureRows {
    int16_t rows[16];
};

}  // namespace

void CKX_FeatureCalc::BuildImages()
{
    // The columns' room is mapped before they are made in it.
    row_mapping.Wait();
    CKX_FeatureImage* const images[3] = {&deriv_image, &sonogram_image, &contour_image};
    const unsigned kinds[3] = {kDerivativeImage, kSonogramImage, kContourImage};
    CKX_FeatureImage* leading = nullptr;  // the first image shown: it decides when all are full
    for (int i = 0; i < 3; ++i) {
        CKX_FeatureImage* image = images[i];
        image->Clear();
        image->sound_flags = sound_frames.data();
        image->bout_flags = bout_frames.data();
        image->flag_count = static_cast<int>(std::min(sound_frames.size(), bout_frames.size()));
        if (!leading && (images_shown & kinds[i]))
            leading = image;
    }
    // A picture needs the rows of its run: an image shown now whose rows the run did not keep
    // (it was not shown then) stays empty.
    if ((images_shown & kDerivativeImage) && !deriv_rows_kept)
        return;
    if ((images_shown & kSonogramImage) && !sonogram_rows_kept)
        return;
    if (!draw_images || !leading)
        return;
    // The frames the images show, a column each: every frame from 1, or in save-memory mode
    // every fifth (at most 633), until the first image shown is full; a longer sound shows its
    // beginning and the images count the frames left out.
    const bool save_memory = params.image.save_memory;
    int columns = 0, left_out = 0;
    for (int k = 1; k < frame; ++k) {
        if (columns >= leading->max_slices) {
            left_out = frame - k;
            break;
        }
        if (!save_memory || (k % 5 == 0 && columns < 633))
            ++columns;
    }
    const auto frameOf = [save_memory](int c) { return save_memory ? 5 * (c + 1) : c + 1; };
    const ColumnScales scales = ImageColumnScales();
    if (images_drawn_reduced) {
        for (int i = 0; i < 3; ++i) {
            if (!(images_shown & kinds[i]))
                continue;
            const unsigned kind = kinds[i];
            images[i]->SetColumnSource(
                columns, [this, kind, scales, frameOf](int from, int to, CKX_FeatImgSlice* out) {
                    int16_t f[16];
                    for (int c = from; c < to; ++c) {
                        const int k = frameOf(c);
                        ImageFeatureRows(k, scales, f);
                        FillImageColumn(kind, k, scales, f, out[c - from]);
                    }
                });
            images[i]->NoteDropped(left_out + columns - images[i]->SliceCount());
        }
        return;
    }
    const unsigned deferred = images_shown & images_deferred;
    if (!deferred) {
        for (int i = 0; i < 3; ++i)
            if (images_shown & kinds[i])
                images[i]->Reserve(columns);
        for (int c = 0; c < columns; ++c)
            AddImageSlices(frameOf(c), scales);
        for (int i = 0; i < 3; ++i)
            if (images_shown & kinds[i])
                images[i]->NoteDropped(left_out);
        return;
    }
    // The images made now get their columns; the deferred ones keep the feature rows of this
    // build (the curves may be segmented again before they are read) and make their spectral
    // rows from the run's kept rows when first read.
    auto features = std::make_shared<std::vector<FeatureRows>>(static_cast<size_t>(columns));
    for (int i = 0; i < 3; ++i)
        if ((images_shown & kinds[i]) && !(deferred & kinds[i]))
            images[i]->Reserve(columns);
    for (int c = 0; c < columns; ++c) {
        const int k = frameOf(c);
        int16_t* f = (*features)[static_cast<size_t>(c)].rows;
        ImageFeatureRows(k, scales, f);
        for (int i = 0; i < 3; ++i)
            if ((images_shown & kinds[i]) && !(deferred & kinds[i]))
                if (CKX_FeatImgSlice* column = images[i]->NewSlice())
                    FillImageColumn(kinds[i], k, scales, f, *column);
    }
    for (int i = 0; i < 3; ++i) {
        if (!(images_shown & kinds[i]))
            continue;
        if (deferred & kinds[i]) {
            const unsigned kind = kinds[i];
            images[i]->SetDeferredColumns(
                columns, [this, kind, scales, frameOf, features](int from, int to,
                                                                 CKX_FeatImgSlice* out) {
                    for (int c = from; c < to; ++c)
                        FillImageColumn(kind, frameOf(c), scales,
                                        (*features)[static_cast<size_t>(c)].rows, out[c - from]);
                });
            images[i]->NoteDropped(left_out + columns - images[i]->SliceCount());
        } else {
            images[i]->NoteDropped(left_out);
        }
    }
}

CKX_FeatureCalc::ColumnScales CKX_FeatureCalc::ImageColumnScales() const
{
    ColumnScales s;
    double bw = bin_width;
    if (params.freq_range_high)
        bw *= 2;
    else if (params.freq_range_low)
        bw *= 0.5;
    s.bin_width = bw == 0 ? 1 : bw;
    s.primary_feature = params.segmentation.set.pri_segmented_feature;
    s.deriv_gain = static_cast<float>(max_deriv) * 4.999999375e-7f;
    return s;
}

void CKX_FeatureCalc::AddImageSlices(int k)
{
    AddImageSlices(k, ImageColumnScales());
}

void CKX_FeatureCalc::AddImageSlices(int k, const ColumnScales& scales)
{
    int16_t f[16];
    ImageFeatureRows(k, scales, f);
    CKX_FeatureImage* const images[3] = {&deriv_image, &sonogram_image, &contour_image};
    const unsigned kinds[3] = {kDerivativeImage, kSonogramImage, kContourImage};
    for (int i = 0; i < 3; ++i)
        if (images_shown & kinds[i])
            if (CKX_FeatImgSlice* column = images[i]->NewSlice())
                FillImageColumn(kinds[i], k, scales, f, *column);
}

void CKX_FeatureCalc::ImageFeatureRows(int k, const ColumnScales& scales, int16_t f[16]) const
{
    const double bw = scales.bin_width;
    const double pitch_k = valueAt(pitch, k);
    f[0] = row16(valueAt(goodness, k) / 15);
    f[1] = row16(valueAt(entropy, k) * 25 + 200);
    f[2] = row16(valueAt(FM, k) * 1.5 + 50);
    f[3] = row16(valueAt(mean_frequency, k) / bw);
    f[4] = row16(pitch_k / bw);
    f[5] = row16(2.0 * std::trunc(valueAt(amplitude, k)));
    f[6] = row16(valueAt(mean_frequency_amp, k) * 2);
    f[7] = row16(valueAt(continuity_t, k) * 1.5);
    f[8] = row16(valueAt(continuity_f, k) * 3);
    f[9] = row16(valueAt(principal_frequency, k));
    f[10] = row16(row16(valueAt(DAS, k)) / 2 - 50);
    f[11] = row16(row16(pitch_k) / 10);
    f[12] = row16(valueAt(am, k) * 100 + 100);

    // The segmentation curves in the scale of the primary feature, at most the rows of a column.
    const double curves[3] = {valueAt(smoothed_feature, k), valueAt(adaptive_threshold, k),
                              valueAt(feature_minus_threshold, k)};
    for (int i = 0; i < 3; ++i) {
        const double v = curves[i];
        double s;
        switch (scales.primary_feature) {
        case 0: s = v * 2; break;
        case 1:
        case 2: s = v / bw; break;
        case 3: s = v / 15; break;
        case 4: s = v * 1.5 + 50; break;
        case 5: s = v * 100 + 100; break;
        case 6: s = v * 25 + 200; break;
        case 7: s = v * 1.5; break;
        case 8: s = v * 3; break;
        default: s = v * (i == 2 ? 3 : 2); break;
        }
        f[13 + i] = row16(std::min(s, static_cast<double>(frame_geometry::kRowBins)));
    }
}

void CKX_FeatureCalc::FillImageColumn(unsigned kind, int k, const ColumnScales& scales,
                                      const int16_t f[16], CKX_FeatImgSlice& column)
{
    // Spectral row 0 is 0, and so is every row of a frame without a kept row.
    constexpr int kBins = frame_geometry::kRowBins - 1;  // rows 1 .. 255
    std::copy(f, f + 16, column.feature_rows);
    column.bout_mark = 0;
    column.rows[0] = 0;
    if (kind == kDerivativeImage) {
        if (const float* d = KeptDerivRow(k)) {
            const float g = scales.deriv_gain;
            if (deriv_rows_divisor != 0 && k >= 1 && k < deriv_rows_divided_end) {
                // The value the row takes when it is divided (DivideDerivRows).
                const double s = deriv_rows_divisor;
                for (int j = 1; j <= kBins; ++j)
                    column.rows[j] = spectral(static_cast<float>(d[j] / s) * g);
            } else {
                for (int j = 1; j <= kBins; ++j)
                    column.rows[j] = spectral(d[j] * g);
            }
        } else {
            std::fill(column.rows + 1, column.rows + kBins + 1, int16_t{0});
        }
    } else if (kind == kSonogramImage) {
        if (!sonogram_rows_kept || k < 0 || k >= row_count) {
            std::fill(column.rows + 1, column.rows + kBins + 1, int16_t{0});
        } else {
            const float* s = sonogram_rows.data() + static_cast<size_t>(k) * frame_geometry::kRowBins;
            // A row not read yet holds power + 1 in its first pending - 1 bins (SonogramRow),
            // the rest ln power x 3000 + 1.
            const int power_bins =
                std::clamp(static_cast<int>(sonogram_pending[static_cast<size_t>(k)]) - 1, 0, kBins + 1);
            int j = 1;
            if (power_bins > 1) {
                sonogram_values::Values(s + 1, power_bins - 1, column.rows + 1);
                j = power_bins;
            }
            for (; j <= kBins; ++j)
                column.rows[j] = spectral(64000.0f - s[j]);
        }
    } else if (kind == kContourImage) {
        const uint8_t* c = ContourMapRow(k);
        for (int j = 1; j <= kBins; ++j)
            column.rows[j] = c && c[j] ? -32766 : 32766;
    }
}
