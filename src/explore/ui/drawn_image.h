#pragma once
// What a sound's picture in the exploration window shows, so that a re-segmentation draws again
// only the columns whose syllable marks changed, and takes its threshold lines away again.
#include "engine/feature_image.h"

#include <cstdint>
#include <utility>
#include <vector>

struct DrawnImage {
    const CKX_FeatureImage* image = nullptr;
    float scale = 0;
    unsigned lines = 0;  // the overlay lines drawn, one bit each
    CKX_ImageSettings settings;
    std::vector<uint8_t> marks;  // per column: the syllable mark it was drawn with
    // The rows under the threshold lines, as they were before the lines were drawn.
    std::vector<std::pair<int, std::vector<uint32_t>>> under;
    bool valid = false;
    int slices() const { return static_cast<int>(marks.size()); }
};
