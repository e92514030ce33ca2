#pragma once
// The working state of one similarity scoring, shared by the pass over the frame pairs
// (similarity_matrix.cpp) and the section search (similarity_sections.cpp); private to the
// scoring (see similarity.h).
#include "explore/similarity.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace explore::detail {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kAqua = 0xFF00FFFFu;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF008000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;

// What tracing needs of a windowed value: whether it is 0 or above 0 (one that is not a number
// is neither).
enum WindowSign : uint8_t { kSignZero = 0, kSignAbove = 1, kSignNeither = 2 };
inline bool IsZero(float v) { return v == 0; }
inline bool IsAbove(float v) { return v > 0; }
inline bool IsZero(uint8_t sign) { return sign == kSignZero; }
inline bool IsAbove(uint8_t sign) { return sign == kSignAbove; }

// Code run before a scoring may leave the wide vector registers dirty (see the definition).
void CleanVectorState();

// The scoring's working state.
struct Scoring {
    const SimilaritySound& a;
    const SimilaritySound& b;
    int s1, s2, q, r;
    const SimilarityOptions& o;
    SimilarityResult& res;
    // Local percentage and windowed value, q x r. Every cell of rows and columns 1 .. is
    // written by the pass over the diagonals: only row 0 and column 0 are zeroed beforehand.
    SimilarityRoom own;  // the matrices' room when the options give none
    uint8_t* lp = nullptr;
    float* im = nullptr;
    bool draw;      // marks, the feature differences' means and the pictures of `pictures`
    uint32_t pictures = 0;  // bit k: picture k is drawn into the result
    // Instead of the windowed matrix, when nothing but tracing reads it (no picture of it, no
    // export, no copy kept, time-courses, asymmetric): the signs of its values (WindowSign),
    // q x r bytes in its room.
    uint8_t* sign = nullptr;

    bool Wanted(int picture) const { return (pictures >> picture) & 1u; }
    SimilarityRoom& Room() { return o.room ? *o.room : own; }

    uint8_t& LP(int i, int j) { return lp[size_t(i) * size_t(r) + size_t(j)]; }
    float& IM(int i, int j) { return im[size_t(i) * size_t(r) + size_t(j)]; }
    bool Sound1(int f) const { return a.sound[f] != 0; }
    bool Sound2(int f) const { return b.sound[f] != 0; }
    void Mark(SimilarityMark::Kind kind, int target, uint32_t colour, int x1, int y1, int x2,
              int y2, int pen = 1)
    {
        res.marks.push_back({kind, target, colour, x1, y1, x2, y2, QString(), pen});
    }
    void Frame(int target, uint32_t colour, const SimilaritySection& s)
    {
        Mark(SimilarityMark::Frame, target, colour, int(s.start1), int(s.start2), int(s.end1),
             int(s.end2));
    }
    void Cross(int target, uint32_t colour, const SimilaritySection& s)
    {
        Mark(SimilarityMark::Cross, target, colour, int(s.start1), int(s.start2), int(s.end1),
             int(s.end2));
    }

    // False when keep_going stopped them.
    bool Going() const { return !o.keep_going || o.keep_going(); }
    bool Build();
    void Symmetric();
    // Clears the windowed matrix's first four rows and columns and marks the cells around its
    // regions: in the border bits (row i's bits from word i x BorderWords()) and in aqua on
    // "Local (all)".
    void MarkBorders();
    size_t BorderWords() const { return (size_t(r) + 63) / 64; }
    bool Trace(std::vector<SimilaritySection>& area);
    // Calls f with the windowed matrix, or with its signs when the scoring keeps only those.
    template <typename F>
    void ForWindowed(F f)
    {
        if (sign)
            f(sign);
        else
            f(im);
    }
    void Measure(std::vector<SimilaritySection>& area);
};

}  // namespace explore::detail
