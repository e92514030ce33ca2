#pragma once
// The feature image of an analysed sound: a list of columns, one per frame (or per viewer
// window), each holding 256 spectral rows and 16 feature rows as 16-bit values.
#include <cstdint>
#include <memory>
#include <vector>

// One column of a feature image. Every row starts at 0.
class CKX_FeatImgSlice {
public:
    virtual ~CKX_FeatImgSlice() = default;

    int16_t rows[256] = {};         // spectral rows 0 .. 255
    int16_t feature_rows[16] = {};  // rows 256 .. 271
    uint8_t bout_mark = 0;
};

class CKX_FeatureImage {
public:
    static constexpr int capacity = 10000;

    CKX_FeatureImage() = default;
    virtual ~CKX_FeatureImage() = default;
    CKX_FeatureImage(const CKX_FeatureImage&) = delete;
    CKX_FeatureImage& operator=(const CKX_FeatureImage&) = delete;

    // Appends a column and takes it over; a full image drops it instead.
    void AddSlice(std::unique_ptr<CKX_FeatImgSlice> slice);
    // Deletes every column.
    void Clear();

    int SliceCount() const { return static_cast<int>(slices_.size()); }
    const CKX_FeatImgSlice& Slice(int i) const { return *slices_[static_cast<size_t>(i)]; }

    // The engine's per-frame syllable and bout flags, drawn as marks (not owned).
    const uint8_t* sound_flags = nullptr;
    const uint8_t* bout_flags = nullptr;

private:
    std::vector<std::unique_ptr<CKX_FeatImgSlice>> slices_;
};
