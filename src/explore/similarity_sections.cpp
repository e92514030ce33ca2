// The section search of a similarity scoring: the borders of the windowed matrix's regions,
// their tracing, the best line through each, the pruning of overlapping sections, their
// measures and the sequential match (see similarity.h).
#include "explore/similarity.h"
#include "explore/similarity_scoring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

namespace explore {

using namespace detail;

namespace {

// The line search of one region line by line, for slopes whose offsets fall somewhere (a time
// warp above 1, which the controls never give): the cells below the box are read as they are.
SimilaritySection BestRegionLineDirect(const uint8_t* lp, int r, int x_lo, int x_hi, int y_lo,
                                       int y_hi, int C)
{
    const int Wd = x_hi - x_lo, H = y_hi - y_lo;
    SimilaritySection row;
    long long best = 0;
    std::vector<int> offsets(static_cast<size_t>(Wd));
    for (int aa = 0; aa < Wd / 2; ++aa)
        for (int bb = 0; bb < H / 2; ++bb)
            for (int cc = -C; cc <= C; ++cc) {
                const double slope = double(Wd - 2 * cc) / double(Wd);
                long long sum = 0;
                int cells = 0, lx = 0, ly = 0;
                for (int m = 0; m < Wd; ++m) {
                    const int x = x_lo + aa + m, y = y_lo + bb + static_cast<int>(m * slope);
                    if (x > x_hi || y > y_hi || y < 0)
                        continue;
                    sum += lp[size_t(x) * size_t(r) + size_t(y)];
                    ++cells;
                    lx = x;
                    ly = y;
                }
                if (sum > best) {
                    best = sum;
                    row = {double(x_lo + aa), double(y_lo + bb), double(lx), double(ly),
                           double(sum), double(cells)};
                }
            }
    return row;
}

// Eight bytes of 0 or 1 as eight bits, the first byte's lowest: the product puts byte k's bit
// at bit 56 + k and every other term below bit 56 or past bit 63, each at a bit of its own.
inline uint64_t PackedBytes(const uint8_t* bytes)
{
    uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return (x * 0x0102040810204080ull) >> 56;
}

// The cells j = 1 .. r - 2 of a row of the windowed matrix (or of its signs) that are 0 beside
// a value above 0 (above, below, left or right).
template <typename T>
void FindBorders(const T* __restrict up, const T* __restrict row, const T* __restrict down, int r,
                 uint8_t* __restrict is)
{
    for (int j = 1; j <= r - 2; ++j)
        is[j] = uint8_t(IsZero(row[j])
                        & (IsAbove(down[j]) | IsAbove(row[j + 1]) | IsAbove(up[j])
                           | IsAbove(row[j - 1])));
}

}  // namespace

namespace detail {

void Scoring::MarkBorders()
{
    ForWindowed([this](auto* m) {
        for (int i = 0; i < std::min(4, q); ++i)
            std::fill(m + size_t(i) * size_t(r), m + size_t(i + 1) * size_t(r), 0);
        for (int i = 0; i < q; ++i)
            std::fill(m + size_t(i) * size_t(r), m + size_t(i) * size_t(r) + size_t(std::min(4, r)), 0);
    });
    // A row's borders are found first (a vectorisable pass, one byte per cell, the bytes past
    // column r - 2 staying 0) and packed into its bits eight bytes at a time.
    const size_t words = BorderWords();
    std::vector<uint8_t> border(words * 64);
    std::vector<uint64_t>& bits = Room().BorderBits();
    bits.resize(size_t(q) * words);  // every word tracing reads is written below
    for (int i = 1; i <= q - 2; ++i) {
        uint64_t* row_bits = bits.data() + size_t(i) * words;
        uint8_t* is = border.data();
        ForWindowed([&](auto* m) {
            const size_t at = size_t(i) * size_t(r);
            FindBorders(m + at - size_t(r), m + at, m + at + size_t(r), r, is);
        });
        for (size_t w = 0; w < words; ++w) {
            uint64_t m = 0;
            for (size_t k = 0; k < 8; ++k)
                m |= PackedBytes(is + w * 64 + k * 8) << (k * 8);
            row_bits[w] = m;
        }
        if (Wanted(kImageRegions))
            for (size_t w = 0; w < words; ++w)
                for (uint64_t m = row_bits[w]; m; m &= m - 1) {
                    const int j = static_cast<int>(w * 64) + std::countr_zero(m);
                    res.images[kImageRegions].Line(j - 1)[i - 1] = kAqua;
                }
    }
}

bool Scoring::Trace(std::vector<SimilaritySection>& area)
{
    area.clear();
    MarkBorders();
    // A border cell's bit is cleared when its region is traced.
    const size_t words = BorderWords();
    uint64_t* const bits = Room().BorderBits().data();
    const auto bit = [bits, words](int x, int y) {
        return std::pair<uint64_t*, uint64_t>(bits + size_t(x) * words + size_t(y) / 64,
                                              uint64_t(1) << (y % 64));
    };
    // Nothing reads the windowed values (or their signs) once their borders are marked: their
    // room, q x r cells of four bytes, holds the line search's copy of a region's box, which
    // lies inside the matrix.
    int32_t* const box = reinterpret_cast<int32_t*>(Room().Windowed());
    std::vector<std::pair<int, int>> chain;
    int cursor_i = 1, cursor_j = 1;
    for (;;) {
        // The first border cell in row order (borders lie in rows 1 .. q - 2, columns 1 ..
        // r - 2 only).
        bool found = false;
        for (; cursor_i <= q - 2 && !found; ++cursor_i) {
            const uint64_t* row = bits + size_t(cursor_i) * words;
            for (size_t w = size_t(cursor_j) / 64; w < words; ++w) {
                uint64_t m = row[w];
                if (w == size_t(cursor_j) / 64)
                    m &= ~uint64_t(0) << (cursor_j % 64);
                if (m) {
                    cursor_j = static_cast<int>(w * 64) + std::countr_zero(m);
                    found = true;
                    break;
                }
            }
            if (found)
                break;
            cursor_j = 1;
        }
        if (!found)
            break;
        // The region: every border cell reached through the eight neighbours.
        chain.clear();
        {
            const auto [word, mask] = bit(cursor_i, cursor_j);
            *word &= ~mask;
        }
        chain.emplace_back(cursor_i, cursor_j);
        int x_lo = cursor_i, x_hi = cursor_i, y_lo = cursor_j, y_hi = cursor_j;
        for (size_t k = 0; k < chain.size(); ++k) {
            const auto [t, u] = chain[k];
            static constexpr int kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
            for (const auto& s : kStep) {
                const int x = t + s[0], y = u + s[1];
                if (x < 1 || x > q - 2 || y < 1 || y > r - 2)
                    continue;
                const auto [word, mask] = bit(x, y);
                if (!(*word & mask))
                    continue;
                *word &= ~mask;
                chain.emplace_back(x, y);
                x_lo = std::min(x_lo, x);
                x_hi = std::max(x_hi, x);
                y_lo = std::min(y_lo, y);
                y_hi = std::max(y_hi, y);
            }
        }
        if (x_hi == x_lo || y_hi == y_lo)
            continue;
        bool stopped = false;
        SimilaritySection row = BestRegionLine(lp, r, x_lo, x_hi, y_lo, y_hi, o.time_warp,
                                               box, o.keep_going, &stopped);
        if (stopped || !Going())
            return false;
        const long long best = static_cast<long long>(row.score);
        if (draw)
            Frame(kImageRegions, kBlue, row);
        if (best < static_cast<long long>(o.section_position) * 100) {
            row.score = 0;
            row.cells = 0;
            if (draw)
                Cross(kImageRegions, kGreen, row);
        }
        area.push_back(row);
    }
    area.push_back(SimilaritySection{});  // the empty row after the last section
    return true;
}

void Scoring::Measure(std::vector<SimilaritySection>& area)
{
    const size_t N = area.size() - 1;
    const long long least = static_cast<long long>(o.section_position) * 100;
    for (size_t k = 0; k < N; ++k) {
        SimilaritySection& s = area[k];
        if (s.score == 0)
            continue;
        if (draw)
            Frame(kImageRegions, kRed, s);
        const int x1 = static_cast<int>(s.start1), x2 = static_cast<int>(s.end1);
        const int y1 = static_cast<int>(s.start2), y2 = static_cast<int>(s.end2);
        const double slope = double(y2 - y1) / double(std::max(x2 - x1, 1));
        long long sum = 0;
        int cells = 0;
        for (int m = x1; m <= x2; ++m) {
            const int y = static_cast<int>((m - x1) * slope + y1);
            const int v = (m >= 0 && m < q && y >= 0 && y < r) ? LP(m, y) : 0;
            if (v != 0) {
                ++cells;
                sum += v;
            }
            if (draw)
                Mark(SimilarityMark::FillSquare, kImageAll, v != 0 ? ScoreColor(v) : kWhite,
                     m - 2, y - 2, m + 2, y + 2);
        }
        s.cells = cells;
        s.score = double(sum);
        if (sum < least) {
            s.score = 0;
            if (draw) {
                Cross(kImageRegions, kYellow, s);
                Cross(kImageAll, kYellow, s);
            }
        }
    }
    int F = 0;
    for (int f = s1; f < s1 + q; ++f)
        if (Sound1(f))
            ++F;
    F = std::max(F, 1);
    if (draw) {
        Mark(SimilarityMark::FillSquare, SimilarityMark::kStrip1, kWhite, 0, 130, q, 155);
        Mark(SimilarityMark::FillSquare, SimilarityMark::kStrip2, kWhite, 130, 0, 145, r);
    }
    long long L = 0, K = 0;
    double S = 0;
    for (size_t k = 0; k < N; ++k) {
        const SimilaritySection& s = area[k];
        if (s.score == 0)
            continue;
        int length = static_cast<int>(s.end1 - s.start1 - 1);
        if (length == 0)
            length = 1;
        L += length + 1;
        S += s.score;
        K += static_cast<long long>(s.cells);
        if (draw) {
            SimilarityMark text{SimilarityMark::Text, SimilarityMark::kStrip1, kRed,
                                static_cast<int>(s.start1 + 3), 140, 0, 0,
                                QString::number(static_cast<long long>(s.score / s.cells))
                                    + QLatin1Char('%'),
                                1};
            res.marks.push_back(text);
        }
        res.kept.push_back({float(s.start1), float(s.end1), float(s.start2), float(s.end2),
                            float(s.score / s.cells)});
    }
    if (draw)
        for (size_t k = N; k-- > 0;) {
            const SimilaritySection& s = area[k];
            if (s.score == 0)
                continue;
            Mark(SimilarityMark::Outline, SimilarityMark::kAllButFramesAndRegions, kYellow,
                 int(s.start1), int(s.start2), int(s.end1), int(s.end2), 2);
            Mark(SimilarityMark::LineX, SimilarityMark::kStrip1, kYellow, int(s.start1), 0,
                 int(s.end1), 240, 2);
            Mark(SimilarityMark::LineY, SimilarityMark::kStrip2, kYellow, 0, int(s.start2), 240,
                 int(s.end2), 2);
        }
    res.similarity = double(L * 100 / F);
    res.accuracy = res.similarity == 0 ? -1.0 : S / double(std::max<long long>(K, 1));
}

}  // namespace detail

// Every line of one slope c visits the diagonals of the box in runs: cell m lies on the diagonal
// of its start moved by off[m] - m, which changes only where the offsets do not grow by one. With
// the box's cells turned into sums along their diagonals, a run costs two reads, so a line costs
// one read pair per run (1 + about 2|c|) instead of one read per cell. A line is not summed when
// the row maxima of the rows it crosses cannot beat the best line found so far, and is left as
// soon as its sum and the row maxima of the rows still ahead cannot; the straight lines (c = 0,
// one run each) are summed first, so that the best found so far is high from the start.
SimilaritySection BestRegionLine(const uint8_t* lp, int r, int x_lo, int x_hi, int y_lo,
                                 int y_hi, double time_warp, int32_t* box,
                                 const std::function<bool()>& keep_going, bool* stopped)
{
    const int Wd = x_hi - x_lo, H = y_hi - y_lo;
    const int A = Wd / 2, Bn = H / 2;
    if (A <= 0 || Bn <= 0)
        return {};
    const int C = std::max(1, static_cast<int>(Wd * time_warp * 0.5));
    const int nc = 2 * C + 1;
    // Offsets of every slope; the runs (first m of each, then Wd); the cells counted from a start
    // b rows into the box (the line stops counting where it passes y_hi).
    std::vector<int> off(size_t(nc) * size_t(Wd));
    std::vector<int> runs;
    std::vector<size_t> run_at(size_t(nc) + 1);
    std::vector<int> ylen(size_t(nc) * size_t(Bn)), ylen_max(size_t(Bn), 0);
    for (int k = 0; k < nc; ++k) {
        const int cc = k - C;
        const double slope = double(Wd - 2 * cc) / double(Wd);
        int* o = off.data() + size_t(k) * size_t(Wd);
        run_at[size_t(k)] = runs.size();
        for (int m = 0; m < Wd; ++m) {
            o[m] = static_cast<int>(m * slope);
            if (m > 0 && o[m] < o[m - 1])
                return BestRegionLineDirect(lp, r, x_lo, x_hi, y_lo, y_hi, C);
            if (m == 0 || o[m] - o[m - 1] != 1)
                runs.push_back(m);
        }
        runs.push_back(Wd);
        for (int b = 0; b < Bn; ++b) {
            const int n = static_cast<int>(std::upper_bound(o, o + Wd, H - b) - o);
            ylen[size_t(k) * size_t(Bn) + size_t(b)] = n;
            ylen_max[size_t(b)] = std::max(ylen_max[size_t(b)], n);
        }
    }
    run_at[size_t(nc)] = runs.size();
    // The box's cells, copied row by row; prefix sums of the row maxima: rows x_lo + i ..
    // x_lo + j - 1 sum at most rmax[j] - rmax[i].
    const size_t span = size_t(H) + 1;
    int32_t* const cell = box;
    auto at = [cell, span, x_lo, y_lo](int x, int y) -> int32_t& {
        return cell[size_t(x - x_lo) * span + size_t(y - y_lo)];
    };
    std::vector<long long> rmax(size_t(Wd) + 2, 0);
    for (int i = 0; i <= Wd; ++i) {
        const uint8_t* from = lp + size_t(x_lo + i) * size_t(r) + size_t(y_lo);
        int32_t* to = cell + size_t(i) * span;
        int m = 0;
        for (size_t y = 0; y < span; ++y) {
            to[y] = from[y];
            m = std::max(m, int(from[y]));
        }
        rmax[size_t(i) + 1] = rmax[size_t(i)] + m;
    }
    // The copy's cells become sums along their diagonals (from the box's first row or column).
    for (int x = x_lo + 1; x <= x_hi; ++x)
        for (int y = y_lo + 1; y <= y_hi; ++y)
            at(x, y) += at(x - 1, y - 1);
    auto run_sum = [&](int x1, int y1, int n) -> long long {
        const long long before = x1 > x_lo && y1 > y_lo ? at(x1 - 1, y1 - 1) : 0;
        return at(x1 + n - 1, y1 + n - 1) - before;
    };

    long long best = 0;
    int best_a = 0, best_b = 0, best_c = 0;
    bool found = false;
    SimilaritySection row;
    const auto beats = [&](long long v, int aa, int bb, int cc) {
        return v > best
            || (found && v == best && std::tie(aa, bb, cc) < std::tie(best_a, best_b, best_c));
    };
    // Sums the line of slope index k from (a, b) over its first len cells; false when it was
    // left because it cannot beat the best line.
    const auto line = [&](int aa, int bb, int k, int len, long long& sum) {
        const int X = x_lo + aa, Y = y_lo + bb;
        const int* o = off.data() + size_t(k) * size_t(Wd);
        const int* run = runs.data() + run_at[size_t(k)];
        sum = 0;
        for (; run[0] < len; ++run) {
            const int m0 = run[0], m1 = std::min(run[1], len);
            sum += run_sum(X + m0, Y + o[m0], m1 - m0);
            if (m1 < len
                && !beats(sum + rmax[size_t(aa + len)] - rmax[size_t(aa + m1)], aa, bb, k - C))
                return false;
        }
        return true;
    };
    const auto take = [&](int aa, int bb, int k, int len, long long sum) {
        best = sum;
        best_a = aa;
        best_b = bb;
        best_c = k - C;
        found = true;
        const int* o = off.data() + size_t(k) * size_t(Wd);
        row = {double(x_lo + aa), double(y_lo + bb), double(x_lo + aa + len - 1),
               double(y_lo + bb + o[len - 1]), double(sum), double(len)};
    };
    const auto cells = [&](int aa, int bb, int k) {
        return std::min(std::min(Wd, Wd - aa + 1), ylen[size_t(k) * size_t(Bn) + size_t(bb)]);
    };
    for (int aa = 0; aa < A; ++aa)
        for (int bb = 0; bb < Bn; ++bb) {
            const int len = cells(aa, bb, C);
            const long long sum = run_sum(x_lo + aa, y_lo + bb, len);
            if (beats(sum, aa, bb, 0))
                take(aa, bb, C, len, sum);
        }
    bool going = true;
    for (int aa = 0; aa < A && going; ++aa) {
        if (keep_going && !keep_going()) {
            going = false;
            row = {};
            break;
        }
        const int xlen = std::min(Wd, Wd - aa + 1);
        for (int bb = 0; bb < Bn; ++bb) {
            const int most = std::min(xlen, ylen_max[size_t(bb)]);
            if (!beats(rmax[size_t(aa + most)] - rmax[size_t(aa)], aa, bb, -C))
                continue;
            for (int k = 0; k < nc; ++k) {
                if (k == C)
                    continue;
                const int len = cells(aa, bb, k);
                if (!beats(rmax[size_t(aa + len)] - rmax[size_t(aa)], aa, bb, k - C))
                    continue;
                long long sum = 0;
                if (line(aa, bb, k, len, sum) && beats(sum, aa, bb, k - C))
                    take(aa, bb, k, len, sum);
            }
        }
    }
    if (stopped)
        *stopped = !going;
    return row;
}

void PruneSections(std::vector<SimilaritySection>& area, std::vector<SimilarityMark>* marks)
{
    const bool draw = marks != nullptr;
    auto Cross = [marks](int target, uint32_t colour, const SimilaritySection& s) {
        marks->push_back({SimilarityMark::Cross, target, colour, int(s.start1), int(s.start2),
                          int(s.end1), int(s.end2), QString(), 1});
    };
    const size_t N = area.size() - 1;
    const auto by_score = [](const SimilaritySection& x, const SimilaritySection& y) {
        return x.score > y.score;
    };
    for (size_t pass = 0; pass < N; ++pass) {
        std::stable_sort(area.begin(), area.end(), by_score);
        area[0].score = -area[0].score;
        const SimilaritySection B = area[0];
        for (size_t j = 1; j < area.size(); ++j) {
            SimilaritySection& s = area[j];
            if (!(s.score > 0))
                continue;
            const SimilaritySection before = s;
            bool rejected = false;
            if (s.end1 > B.start1 && s.start1 < B.end1) {
                if ((B.start1 > s.start1 && s.end1 > B.end1)
                    || (B.start1 < s.start1 && s.end1 < B.end1)) {
                    rejected = true;
                } else if (B.start1 < s.start1) {
                    const double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
                    s.start1 = B.end1;
                    s.start2 = S2 + (E2 - S2) * (B.end1 - S1) / (E1 - S1);
                    s.score *= (E1 - B.end1) / (E1 - S1);
                } else {
                    const double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
                    s.end1 = B.start1;
                    s.end2 = S2 + (E2 - S2) * (B.start1 - S1) / (E1 - S1);
                    s.score *= (B.start1 - S1) / (E1 - S1);
                }
            }
            if (!rejected && s.score != 0 && s.end2 > B.start2 && s.start2 < B.end2) {
                if ((B.start2 > s.start2 && s.end2 > B.end2)
                    || (B.start2 < s.start2 && s.end2 < B.end2)) {
                    rejected = true;
                } else {
                    const double S1 = s.start1, E1 = s.end1, S2 = s.start2, E2 = s.end2;
                    if (B.start2 >= S2) {
                        s.end2 = B.start2;
                        s.end1 = S1 + (E1 - S1) * (B.start2 - S2) / (E2 - S2);
                    } else {
                        s.start2 = B.end2;
                        s.start1 = S1 + (E1 - S1) * (B.end2 - S2) / (E2 - S2);
                    }
                    s.score *= (s.end2 - s.start2) / (E2 - S2);
                }
            }
            if (!rejected && (s.end1 - s.start1 < 3 || s.end2 - s.start2 < 3))
                rejected = true;
            if (rejected) {
                s.score = 0;
                if (draw)
                    Cross(kImageRegions, kWhite, before);
            }
        }
    }
    for (SimilaritySection& s : area)
        s.score = -s.score + 0.0;  // kept sections positive; rejected ones stay 0
    std::stable_sort(area.begin(), area.end(), by_score);
}

SequentialOutcome SequentialMatch(std::vector<SimilaritySection>& area, int q, double similarity,
                                  double accuracy, const SimilarityOptions& o)
{
    SequentialOutcome res;
    std::stable_sort(area.begin(), area.end(),
                     [](const SimilaritySection& x, const SimilaritySection& y) {
                         return x.start1 < y.start1;
                     });
    const double T = o.match_tolerance;
    float breaks = 0;
    const SimilaritySection* prev = nullptr;
    for (const SimilaritySection& s : area) {
        if (s.score == 0)
            continue;
        if (prev) {
            const SimilaritySection& A = *prev;
            const SimilaritySection& B = s;
            if (A.start2 > B.start2 + 5 || std::fabs(A.end1 - B.start1) > T
                || std::fabs(A.end2 - B.start2) > T) {
                const double la = A.end1 - A.start1, lb = B.end1 - B.start1;
                breaks += static_cast<float>(lb < la ? lb : la);
            }
        }
        prev = &s;
    }
    res.order_break_sum = breaks;
    const float seq = (1.0f - 2.0f * breaks / float(q)) * 100.0f;
    res.sequential = similarity == 0 ? -1.0 : double(seq);
    double x = o.use_similarity ? similarity : 100.0;
    if (o.use_accuracy)
        x = x * accuracy * 0.01;
    if (o.use_sequential) {
        const double c = res.sequential * 0.01;
        x = x * c + 0.5 * x * (1 - c);
    }
    res.score = x;
    return res;
}

}  // namespace explore
