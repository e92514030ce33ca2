#pragma once
// The similarity pictures of the last scoring as the Similarity page shows them: each of the
// thirteen is drawn when it is first asked for (a scoring draws the one shown at once), with
// the scoring's marks painted on it; the strips of the two intervals get their marks too.
#include "explore/similarity.h"

#include <QImage>
#include <array>
#include <vector>

class SimilarityPictureSet {
public:
    // The pictures of a new scoring: `first` is picture `shown` as the scoring drew it (grey
    // levels only, or empty); the others come from `source` when asked for. The room, when
    // given, holds the matrices while a picture is drawn.
    void Reset(explore::SimilarityPictures source, std::vector<explore::SimilarityMark> marks,
               int shown, Rgb32Picture&& first, explore::SimilarityRoom* room);
    void Clear();
    // Picture k with its marks: drawn now when it was not yet; null when nothing was scored
    // with pictures or for another number.
    const QImage& operator[](size_t k) const;
    static constexpr size_t size() { return explore::kImageCount; }
    // Paints the marks of `target` (a picture's number, or SimilarityMark::kStrip1 / kStrip2)
    // on the picture.
    void PaintMarks(QImage& picture, int target) const;

private:
    explore::SimilarityPictures source_;
    std::vector<explore::SimilarityMark> marks_;
    explore::SimilarityRoom* room_ = nullptr;
    mutable std::array<QImage, explore::kImageCount> images_;
    mutable std::array<bool, explore::kImageCount> drawn_{};
};
