// What a run of the engine holds in memory: the estimate made before a run begins, so that a
// window can refuse a sound whose analysis would not fit, and what the engine holds already.
#include "engine/feature_calc.h"

#include "engine/frame_geometry.h"

#include <algorithm>

namespace {

using frame_geometry::kRowBins;

template <typename T>
size_t held(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

}  // namespace

size_t CKX_FeatureCalc::RunMemory(const RunParameters& p, int64_t samples, int slaves,
                                  bool page) const
{
    const int advance = static_cast<int>(p.advance_window);
    if (advance < 1 || samples < advance)
        return 0;
    const int L = frame_geometry::DataWindow(p.FFT_window);
    // A whole-file run reads at most kMostRunSamples samples.
    const int64_t read = std::min(samples, kMostRunSamples);
    const size_t n = page ? static_cast<size_t>(kPageFrames)
                          : static_cast<size_t>(std::max<int64_t>(
                                read / advance,
                                MaxFrames(static_cast<int>(read), L, p.advance_window) + 1));
    slaves = std::clamp(slaves, 0, 5);
    const bool contours = p.continuity_on;
    const SegmentationSet& set = p.segmentation.set;

    // Per frame: 14 feature arrays, the sound and bout marks; the contour candidates (a count,
    // a bit set, their least bound) with the continuity arrays made beside them; the smoothed
    // feature and the two threshold curves when the segmentation asks for them; the slave
    // records.
    size_t per_frame = 14 * sizeof(float) + 2;
    if (contours)
        per_frame += 1 + kPointWords * sizeof(uint32_t) + sizeof(float) + 4 * sizeof(float);
    if (set.smooth_feature || set.adapt_thresh)
        per_frame += sizeof(float) + 2 * sizeof(double);
    per_frame += static_cast<size_t>(slaves) * sizeof(SlaveFrame);
    size_t bytes = n * per_frame;

    // The YIN track keeps a value per sample it reads.
    if (!p.pitch_cepstrum) {
        const int64_t tracked =
            page ? L + static_cast<int64_t>(kPageFrames) * advance : read;
        bytes += static_cast<size_t>(tracked) * sizeof(float) + (size_t{1} << 16) * sizeof(float);
    }

    // The rows of the images shown, as far as an image can show them.
    const size_t rows = std::min(n + 2, static_cast<size_t>(ImageRows()));
    if (images_shown & kDerivativeImage)
        bytes += rows * kRowBins * sizeof(float);
    if (images_shown & kSonogramImage)
        bytes += rows * (kRowBins * sizeof(float) + sizeof(uint16_t));
    if ((images_shown & kContourImage) && contours)
        bytes += std::min(n, static_cast<size_t>(ImageRows())) * kRowBins;
    // The held columns of the images shown (made with the run, or when first shown).
    if (draw_images && !images_drawn_reduced) {
        const CKX_FeatureImage* const images[3] = {&deriv_image, &sonogram_image, &contour_image};
        const unsigned kinds[3] = {kDerivativeImage, kSonogramImage, kContourImage};
        for (int i = 0; i < 3; ++i) {
            if (!(images_shown & kinds[i]))
                continue;
            const size_t most = static_cast<size_t>(std::max(images[i]->max_slices, 0));
            const size_t columns = p.image.save_memory ? std::min<size_t>(n / 5, 633)
                                                       : std::min(n, most);
            bytes += columns * sizeof(CKX_FeatImgSlice);
        }
    }
    if (contours) {
        // The listed contour candidates, and the rows of one block of the duration of
        // acoustic states (three rows of four features per frame, its boxes).
        bytes += std::min(n * 16, kListedBudget) * sizeof(ContourCandidate);
        const size_t block =
            std::min(n, static_cast<size_t>(kStateBlock) + 2 * kLongestState + 1);
        bytes += block * 12 * sizeof(float) + block / 8 * sizeof(float);
    }
    return bytes;
}

size_t CKX_FeatureCalc::HeldMemory() const
{
    size_t b = 0;
    for (const std::vector<float>* v :
         {&pitch, &FM, &am, &entropy, &goodness, &mean_frequency, &amplitude, &mean_frequency_amp,
          &pitch_norm, &FM_norm, &entropy_norm, &goodness_norm, &am_norm, &principal_frequency,
          &smoothed_feature, &continuity_t, &continuity_f, &slope, &DAS, &yin_track, &yin_samples,
          &sure_floor})
        b += held(*v);
    b += held(adaptive_threshold) + held(feature_minus_threshold) + held(sound_frames) +
         held(bout_frames) + held(slave_frames) + held(candidate_count) + held(point_bits) +
         held(contour_candidates);
    for (const auto* rows : {das_rows.linear, das_rows.coarse, das_rows.fine})
        for (int q = 0; q < 4; ++q)
            b += held(rows[q]);
    b += held(das_rows.boxes);
    b += deriv_rows.size() * sizeof(float) + sonogram_rows.size() * sizeof(float) +
         sonogram_pending.size() * sizeof(uint16_t) + contour_map.size();
    for (const CKX_FeatureImage* image : {&deriv_image, &sonogram_image, &contour_image})
        b += image->HeldBytes();
    return b;
}
