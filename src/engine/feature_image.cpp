#include "engine/feature_image.h"

void CKX_FeatureImage::AddSlice(std::unique_ptr<CKX_FeatImgSlice> slice)
{
    if (!slice || SliceCount() >= capacity)
        return;
    slices_.push_back(std::move(slice));
}

void CKX_FeatureImage::Clear()
{
    slices_.clear();
}
