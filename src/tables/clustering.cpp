/*
 * Turns the matrix of scaled syllable features into clusters and slots, with the small rules the
 * window applies around them. ComputePairDistances finds every pair under the threshold with a
 * vectorized kernel, SortPairs puts them closest first, and ClusterPairs joins them in that order
 * into linked lists of syllables, merging two clusters only within the merge limits. The slot
 * accessors then read clusters from the size-ordered boundary_list, largest first. The tracer
 * keeps each slot's first-round means and, from the chosen slot's centroid, picks the nearest
 * shown slot at each later step.
 */
#include "tables/clustering.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace clustering {

int ItemColumn(int item)
{
    // Items 4 and 5 ("mean goodness of pitch", "mean mean-frequency") fill columns 5 and 4.
    static constexpr int columns[kItems] = {0, 1, 2, 3, 5, 4, 6, 7, 8, -1, 10};
    // Any item outside 0..10 also answers -1, so ComparedColumns skips it just as it skips item 9.
    return item >= 0 && item < kItems ? columns[item] : -1;
}

float ScaledValue(float value, double median, double mad)
{
    if (mad == 0)
        return 0.0f;
    // Example: value 5, median 3, MAD 0.5 gives (5 - 3) / 0.5 = 4.0; the float is rounded only
    // once, at the end.
    return float((static_cast<long double>(value) - median) / static_cast<long double>(mad));
}

int IntervalSyllables(int limit, int returned, bool whole_table)
{
    // Whole-table mode has no lower limit; the max with 0 keeps a negative row count from giving a
    // negative size.
    if (whole_table)
        return std::max(0, std::min(returned, kMaxSyllables));
    // Example: limit 1000 gives 769.23, so 769 returned rows are refused (0), while 770 give
    // min(1000, 770, 19000) = 770.
    if (limit * 0.7692307692307692 > returned)
        return 0;
    return std::max(0, std::min({limit, returned, kMaxSyllables}));
}

double DevelopmentPercent(int position, int maximum)
{
    // A control without a range would otherwise divide by zero.
    if (maximum == 0)
        return 0;
    // Example: position 3 of 200 is 1.5 %, so TraceMayStep allows a step; position 2 of 200 is
    // exactly 1 %, which is not above 1, so it does not.
    return double(position) * 100.0 / double(maximum);
}

bool TraceMayStep(int position, int maximum) { return DevelopmentPercent(position, maximum) > 1; }

int WriteValue(const WriteCase& c)
{
    // In whole-table mode every shown member gets its slot's rank, whatever the other flags say.
    if (c.whole_table)
        return c.rank;
    if (!c.writes || c.first_round || !c.traced_slot || !c.write_permit)
        return kNoWrite;
    // A syllable that already carries a type keeps it unless overwriting is asked for.
    if (c.stored <= 0 || c.overwrite)
        return c.identifier;
    return kNoWrite;
}

bool ParseIdentifier(const std::string& text, int lowest, int highest, int& value)
{
    std::size_t i = 0, end = text.size();
    // Only blanks and tabs are trimmed, from both ends; any other character makes the text fail
    // the digit test below.
    while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (i == end)
        return false;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    // A sign with no digits is refused. At most nine digits keeps v under 1,000,000,000, so it
    // fits in an int before the range test.
    if (i == end || end - i > 9)
        return false;
    long v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    if (negative)
        v = -v;
    // The range is tested after the sign is applied, so " -12 " with lowest -128 yields -12. On
    // any false answer `value` is left as it was.
    if (v < lowest || v > highest)
        return false;
    value = int(v);
    return true;
}

}  // namespace clustering

namespace {

// Eight float32 or int32 lanes, so the kernel can test eight candidate syllables b at once.
typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));

// The syllables b of from..to that pair with syllable a: the mean of the squared differences
// over the k compared columns lies under t, and the sum before the last column stayed under
// L = k x t (the item loop would have stopped there). Eight syllables at a time, each lane
// adding the same float32 values in the same order as one pair at a time would. Writes the
// passing b and their means; answers how many passed.
__attribute__((target_clones("avx2", "default")))
int PassingPairs(const float* const* columns, int k, int a, int from, int to, float t, float L,
                 int32_t* out_b, float* out_d)
{
    float x[clustering::kItems];
    for (int j = 0; j < k; ++j)
        x[j] = columns[j][a];
    const float kf = float(k);
    int count = 0;
    int b = from;
    // `to` is inclusive, so a block runs while b..b+7 all lie within from..to; the leftover
    // syllables go through the scalar loop below.
    for (; b + 8 <= to + 1; b += 8) {
        Float8 s = {0, 0, 0, 0, 0, 0, 0, 0};
        Float8 before_last = s;
        for (int j = 0; j < k; ++j) {
            // before_last holds the sum before the last column's term is added; with k = 1 it
            // stays 0, so only the mean test decides.
            if (j == k - 1)
                before_last = s;
            Float8 v;
            // An unaligned load of eight consecutive syllables of column j, which the
            // column-by-column packing makes adjacent.
            __builtin_memcpy(&v, columns[j] + b, sizeof v);
            const Float8 d = x[j] - v;
            s = s + d * d;
        }
        const Float8 mean = s / kf;
        // Lane comparisons give -1 for true and 0 for false, so the & keeps lanes that pass both
        // tests. Example: k = 2, t = 0.5, L = 1.0, differences 0.6 and 0.2: 0.36 < 1 before the
        // last column, mean 0.40 / 2 = 0.2 < 0.5, so b passes.
        const Int8 pass = (mean < t) & (before_last < L);
        int any = 0;
        for (int i = 0; i < 8; ++i)
            any |= pass[i];
        if (!any)
            continue;
        for (int i = 0; i < 8; ++i)
            if (pass[i]) {
                out_b[count] = b + i;
                out_d[count] = mean[i];
                ++count;
            }
    }
    // The same arithmetic in the same order for the last fewer-than-eight syllables, so a pair's
    // result does not depend on which loop tests it.
    for (; b <= to; ++b) {
        float s = 0.0f, before_last = 0.0f;
        for (int j = 0; j < k; ++j) {
            if (j == k - 1)
                before_last = s;
            const float d = x[j] - columns[j][b];
            s = s + d * d;
        }
        const float mean = s / kf;
        if (mean < t && before_last < L) {
            out_b[count] = b;
            out_d[count] = mean;
            ++count;
        }
    }
    return count;
}

// Orders pairs by distance, keeping the order of equal distances: a stable radix sort on the
// distance's bits (they order as the non-negative floats do), two passes of 16 bits through
// `scratch`, which ends empty with its room kept.
void SortByDistance(std::vector<EuclideanDist>& pairs, std::vector<EuclideanDist>& scratch)
{
    const std::size_t n = pairs.size();
    scratch.resize(n);
    auto key = [](const EuclideanDist& e) {
        uint32_t bits;
        __builtin_memcpy(&bits, &e.dist, sizeof bits);
        return bits;
    };
    // One counter per 16-bit digit plus one: counts go one slot up, so the running sum turns
    // start[d] into the first output position of digit d.
    std::vector<uint32_t> start(65537);
    EuclideanDist* from = pairs.data();
    EuclideanDist* to = scratch.data();
    // Low 16 bits first, then high; because each pass is stable, the second keeps the first pass's
    // order among equal high halves, which orders the whole 32-bit key.
    for (int shift : {0, 16}) {
        std::fill(start.begin(), start.end(), 0u);
        for (std::size_t i = 0; i < n; ++i)
            ++start[((key(from[i]) >> shift) & 0xFFFF) + 1];
        for (int d = 0; d < 65536; ++d)
            start[d + 1] += start[d];
        for (std::size_t i = 0; i < n; ++i)
            to[start[(key(from[i]) >> shift) & 0xFFFF]++] = from[i];
        std::swap(from, to);
    }
    // After two passes the sorted pairs are back in `pairs`.
    scratch.clear();
}

}  // namespace

CSyllableClusters::CSyllableClusters()
{
    // Reserved up front so early analyses do not reallocate as pairs are pushed.
    pair_list.reserve(200000);
    boundary_list.reserve(256);
}

std::vector<int> CSyllableClusters::ComparedColumns(
    const std::array<bool, clustering::kItems>& flags)
{
    std::vector<int> columns;
    for (int item = 0; item < clustering::kItems; ++item)
        if (flags[item] && clustering::ItemColumn(item) >= 0)
            columns.push_back(clustering::ItemColumn(item));
    return columns;
}

CSyllableClusters::PairsResult CSyllableClusters::ComputePairDistances(
    CFeatureMatrix matrix, int n, const std::array<bool, clustering::kItems>& flags,
    float threshold, const std::function<void()>& step, std::size_t max_pairs)
{
    // n is clamped so row n + 1 of the packed columns and matrix row n stay within range.
    n = std::clamp(n, 0, clustering::kMaxSyllables);
    const std::vector<int> compared = ComparedColumns(flags);
    const int k = int(compared.size());
    // The pairs go into the spare list (the room of an earlier analysis), and replace pair_list
    // only when they all fit.
    std::vector<EuclideanDist> pairs;
    // The buffer comes from spare_pairs_, so an earlier analysis's capacity is reused; pair_list
    // is not touched until the end.
    pairs.swap(spare_pairs_);
    pairs.clear();
    // Empties the working buffer and hands it back to spare_pairs_, keeping its capacity for the
    // next call, on every exit path.
    auto keepRoom = [&] {
        pairs.clear();
        spare_pairs_.swap(pairs);
    };
    try {
        // Growing to pair_list's capacity may throw bad_alloc, which the catch turns into no_room
        // with nothing changed.
        if (pairs.capacity() < pair_list.capacity())
            pairs.reserve(pair_list.capacity());
        if (k > 0 && n > 1) {
            // The compared columns one after the other, indexed by syllable number.
            std::vector<float> packed(std::size_t(k) * (n + 1));
            std::vector<const float*> columns(k);
            for (int j = 0; j < k; ++j) {
                float* col = &packed[std::size_t(j) * (n + 1)];
                for (int i = 1; i <= n; ++i)
                    col[i] = matrix.at(i, compared[j]);
                columns[j] = col;
            }
            // Row a can pass at most n - a syllables, so n + 1 slots always hold PassingPairs'
            // output.
            std::vector<int32_t> passing_b(n + 1);
            std::vector<float> passing_d(n + 1);
            const float t = threshold;
            const float L = float(k) * t;
            int counter = 0;
            for (int a = 1; a < n; ++a) {
                const int found = PassingPairs(columns.data(), k, a, a + 1, n, t, L,
                                               passing_b.data(), passing_d.data());
                // The limit is checked before any of row a's pairs are pushed, so a refusal leaves
                // the matrix, n, the flags and pair_list as they were.
                if (pairs.size() + std::size_t(found) > max_pairs) {
                    keepRoom();
                    return PairsResult::too_many_pairs;
                }
                for (int i = 0; i < found; ++i)
                    pairs.push_back({a, passing_b[i], passing_d[i]});
                if (++counter > 100) {
                    counter = 0;
                    if (step)
                        step();
                }
            }
        }
    } catch (const std::bad_alloc&) {
        keepRoom();
        return PairsResult::no_room;
    }
    // Only a completed run replaces the clusterer's state; the old pair_list, swapped into
    // `pairs`, then goes to spare_pairs_.
    feature_matrix = std::move(matrix);
    syllables = n;
    feature_flags = flags;
    pair_list.swap(pairs);
    keepRoom();
    // New pairs always need sorting before the next clustering.
    pairs_sorted_ = false;
    return PairsResult::done;
}

void CSyllableClusters::SetInterval(CFeatureMatrix matrix, int n)
{
    feature_matrix = std::move(matrix);
    syllables = std::clamp(n, 0, clustering::kMaxSyllables);
}

void CSyllableClusters::AddPair(float dist, int first_row, int second_row)
{
    pair_list.push_back({first_row, second_row, dist});
    pairs_sorted_ = false;
}

int CSyllableClusters::Find(int cluster) const
{
    int root = cluster;
    // The first pass finds the root; the second points every cluster on the path straight at it,
    // which is why merged_into_ is mutable.
    while (merged_into_[root] != root)
        root = merged_into_[root];
    while (merged_into_[cluster] != root) {
        const int up = merged_into_[cluster];
        merged_into_[cluster] = root;
        cluster = up;
    }
    return root;
}

int CSyllableClusters::ClusterOf(int syllable) const
{
    // joined_ keeps the cluster a syllable joined first; Find follows later merges to the living
    // cluster.
    if (syllable < 0 || syllable >= int(joined_.size()) || joined_[syllable] < 0)
        return -1;
    return Find(joined_[syllable]);
}

std::vector<int> CSyllableClusters::ClusterMembers(int cluster) const
{
    std::vector<int> members;
    if (cluster < 0 || cluster >= int(head_.size()))
        return members;
    // Syllables are numbered from 1, so 0 ends a list; a merged-away cluster has head 0 and yields
    // no members.
    for (int s = head_[cluster]; s != 0; s = next_[s])
        members.push_back(s);
    return members;
}

CSyllableClusters::Means CSyllableClusters::ClusterMeans(int cluster) const
{
    Means m{};
    if (cluster < 0 || cluster >= int(count_.size()) || count_[cluster] == 0)
        return m;
    // Sums are kept in double and divided before rounding to float, so many additions do not
    // accumulate float32 error.
    for (int c = 0; c < clustering::kMeans; ++c)
        m[c] = float(sums_[cluster][c] / count_[cluster]);
    return m;
}

void CSyllableClusters::SortPairs()
{
    // Closest first; equal distances by their syllable numbers. Pairs made by the distance
    // step come in syllable order already, so a stable sort by distance is enough.
    const bool in_syllable_order = std::is_sorted(
        pair_list.begin(), pair_list.end(), [](const EuclideanDist& x, const EuclideanDist& y) {
            return x.first_row != y.first_row ? x.first_row < y.first_row
                                              : x.second_row < y.second_row;
        });
    bool non_negative = true;
    for (const EuclideanDist& e : pair_list)
        if (!(e.dist >= 0.0f) || std::signbit(e.dist)) {
            non_negative = false;
            break;
        }
    // The radix sort is used only when both its preconditions hold: input in syllable order (for
    // the tie order) and non-negative keys.
    if (in_syllable_order && non_negative) {
        SortByDistance(pair_list, spare_pairs_);
        pairs_sorted_ = true;
        sorted_size_ = pair_list.size();
        return;
    }
    // Otherwise a full three-key comparison gives the same order at the cost of a comparison sort.
    std::sort(pair_list.begin(), pair_list.end(),
              [](const EuclideanDist& x, const EuclideanDist& y) {
                  if (x.dist != y.dist)
                      return x.dist < y.dist;
                  if (x.first_row != y.first_row)
                      return x.first_row < y.first_row;
                  return x.second_row < y.second_row;
              });
    pairs_sorted_ = true;
    sorted_size_ = pair_list.size();
}

void CSyllableClusters::ClusterPairs(long long maxClust, const MergeLimits& limits,
                                     const std::function<void()>& step)
{
    member_list.clear();
    boundary_list.clear();
    head_.clear();
    tail_.clear();
    count_.clear();
    sums_.clear();
    merged_into_.clear();
    const int n = syllables;
    next_.assign(n + 1, 0);
    joined_.assign(n + 1, -1);

    // Pairs added by AddPair after the last sort change the size, which forces another sort.
    if (!pairs_sorted_ || sorted_size_ != pair_list.size())
        SortPairs();
    const long long p = (long long)pair_list.size();
    // Example: maxClust 5000 with 3000 pairs uses 2999; with no pairs u is -1, the loop does not
    // run and pairs_used is 0.
    const long long u = std::min(maxClust, p) - 1;
    pairs_used = int(std::max(0LL, u));

    auto addTo = [&](int cluster, int s) {
        const float* row = feature_matrix.row(s);
        for (int c = 0; c < clustering::kMeans; ++c)
            sums_[cluster][c] += row[c];
        ++count_[cluster];
    };
    auto mergeAllowed = [&](int A, int B) {
        const Means ma = ClusterMeans(A), mb = ClusterMeans(B);
        // The order of the tests: duration, pitch, mean frequency, entropy, FM, goodness.
        const std::pair<int, double> tests[clustering::kMeans] = {
            {0, limits.duration}, {1, limits.pitch}, {4, limits.mean_frequency},
            {2, limits.entropy},  {3, limits.fm},    {5, limits.goodness}};
        for (const auto& [column, limit] : tests) {
            const float diff = std::fabs(ma[column] - mb[column]);
            // Written as a negation so a NaN difference refuses the merge too.
            if (!(double(diff) < limit))
                return false;
        }
        return true;
    };

    int counter = 0;
    for (long long i = 0; i < u; ++i) {
        const int a = pair_list[i].first_row, b = pair_list[i].second_row;
        // Pairs added by AddPair may name rows outside 1..n; they are skipped rather than indexing
        // past next_ or joined_.
        if (a < 1 || b < 1 || a > n || b > n)
            continue;
        const int A = ClusterOf(a), B = ClusterOf(b);
        // Neither syllable is clustered yet: a new cluster of the two is started, and its index is
        // also its own root in merged_into_.
        if (A < 0 && B < 0) {
            const int c = int(head_.size());
            head_.push_back(a);
            tail_.push_back(b);
            count_.push_back(0);
            sums_.push_back({});
            merged_into_.push_back(c);
            next_[a] = b;
            next_[b] = 0;
            joined_[a] = joined_[b] = c;
            addTo(c, a);
            addTo(c, b);
        } else if (A >= 0 && B < 0) {
            next_[tail_[A]] = b;
            next_[b] = 0;
            tail_[A] = b;
            joined_[b] = A;
            addTo(A, b);
        } else if (A < 0 && B >= 0) {
            next_[tail_[B]] = a;
            next_[a] = 0;
            tail_[B] = a;
            joined_[a] = B;
            addTo(B, a);
        } else if (A != B && mergeAllowed(A, B)) {
            // B's whole list goes to the front of A's; B stays, empty.
            next_[tail_[B]] = head_[A];
            head_[A] = head_[B];
            head_[B] = tail_[B] = 0;
            for (int c = 0; c < clustering::kMeans; ++c)
                sums_[A][c] += sums_[B][c];
            count_[A] += count_[B];
            count_[B] = 0;
            sums_[B] = {};
            // B's syllables keep joined_ pointing at B; this link makes ClusterOf resolve them to
            // A. Pairs inside one cluster or refused merges change nothing.
            merged_into_[B] = A;
        }
        if (++counter > 1000) {
            counter = 0;
            if (step)
                step();
        }
    }

    // A sentinel entry that sorts first (size 0) and is never a slot.
    boundary_list.push_back({0, 0, 0, -1});
    for (int c = 0; c < int(head_.size()); ++c) {
        if (count_[c] == 0)
            continue;
        const int start = int(member_list.size());
        // The 0 separator makes size one more than the member count; example: members 4 and 7
        // starting at 0 give {0, 3, 3, c}.
        member_list.push_back(0);
        for (int s = head_[c]; s != 0; s = next_[s])
            member_list.push_back(s);
        const int end = int(member_list.size());
        boundary_list.push_back({start, end, end - start, c});
    }
    // Counts the sentinel, which ClusterCount subtracts.
    boundary_count = int(boundary_list.size());
    // By size; of equal sizes the cluster made first ranks larger, so it comes later.
    std::sort(boundary_list.begin(), boundary_list.end(), [](const boundary& x, const boundary& y) {
        if (x.size != y.size)
            return x.size < y.size;
        return x.start > y.start;
    });
}

boundary CSyllableClusters::SlotBoundary(int q) const
{
    // q = 0 reads the last, largest entry. Example: boundary_count 4 maps q 0, 1, 2 to indices 3,
    // 2, 1, while q 3 would reach the sentinel and answers the empty entry.
    const int index = boundary_count - 1 - q;
    if (q < 0 || index < 1 || index >= int(boundary_list.size()))
        return {0, 0, 0, -1};
    return boundary_list[index];
}

std::vector<int> CSyllableClusters::SlotMembers(int q) const
{
    const boundary b = SlotBoundary(q);
    std::vector<int> members;
    // Starts after the separator, so only syllables are listed; the empty entry yields none.
    for (int pos = b.start + 1; pos < b.end; ++pos)
        members.push_back(member_list[pos]);
    return members;
}

CSyllableClusters::Means CSyllableClusters::SlotMeans(int q) const
{
    // The empty entry's cluster -1 makes ClusterMeans answer all zeros.
    return ClusterMeans(SlotBoundary(q).cluster);
}

CClusterTracer::TraceMeans CClusterTracer::FromColumnMeans(const CSyllableClusters::Means& m)
{
    // duration, pitch, FM, entropy, goodness, mean frequency
    return {m[0], m[1], m[3], m[2], m[5], m[4]};
}

void CClusterTracer::ClearFirstRoundMeans()
{
    for (auto& feature : first_round_means)
        for (float& v : feature)
            v = 0.0f;
}

void CClusterTracer::StoreFirstRound(int slot, const TraceMeans& means)
{
    // Slots outside 0..15 are ignored rather than written past the arrays.
    if (slot < 0 || slot >= clustering::kSlots)
        return;
    for (int f = 0; f < clustering::kMeans; ++f)
        first_round_means[f][slot] = means[f];
}

void CClusterTracer::Choose(int slot)
{
    // The slot is clamped, so any number picks one of the 16 slots.
    traced_cluster = std::clamp(slot, 0, clustering::kSlots - 1);
    for (int f = 0; f < clustering::kMeans; ++f)
        centroid[f] = first_round_means[f][traced_cluster];
}

CClusterTracer::Match CClusterTracer::Nearest(const std::vector<TraceMeans>& shown) const
{
    Match m;
    for (int q = 0; q < int(shown.size()); ++q) {
        float d = 0.0f;
        for (int f = 0; f < clustering::kMeans; ++f) {
            const float diff = shown[q][f] - centroid[f];
            d = d + diff * diff;
        }
        // Strict < keeps the earlier slot on ties; an empty list answers slot 0 with best 9999.
        if (d < m.best) {
            m.best = d;
            m.slot = q;
        }
    }
    return m;
}
