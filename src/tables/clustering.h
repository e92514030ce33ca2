#pragma once
// Syllable clustering, the computation behind the clustering window: a matrix of scaled
// syllable features in; the pairs of syllables closer than a distance threshold, the clusters
// they join into, and the shown slots (largest cluster first) out. No widgets, no database:
// the window reads the interval, hands the matrix over, and draws and writes what comes out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One pair of syllables under the distance threshold.
struct EuclideanDist {
    int32_t first_row = 0;  // the lower syllable number
    int32_t second_row = 0;
    float dist = 0;
};

// One cluster's run in the member list: the position of its separator, the position after its
// last member, and end - start (its members + 1). `cluster` is the cluster's index.
struct boundary {
    int32_t start = 0;
    int32_t end = 0;
    int32_t size = 0;
    int32_t cluster = -1;
};

namespace clustering {

constexpr int kMatrixRows = 20000;    // rows of the feature matrix (row 0 unused)
constexpr int kColumns = 12;          // columns of a matrix row
constexpr int kMaxSyllables = 19000;  // syllables clustered at most
constexpr int kItems = 11;            // items of the "Features included:" list
constexpr int kSlots = 16;            // cluster slots: 15 shown at most, 15 is "left over"
constexpr int kMeans = 6;             // features compared when merging and tracing
constexpr std::size_t kMaxPairs = 20000000;
constexpr int kClusterColumn = 9;     // the stored cluster identifier, unscaled
constexpr int kRecnumColumn = 11;     // the row's recnum, unscaled

// The matrix column that check-list item `item` fills and compares; -1 for item 9
// ("variance mean frequency"), which has no column.
int ItemColumn(int item);

// (value - median) / mad in extended precision, stored as float32; a MAD of 0 gives 0.
float ScaledValue(float value, double median, double mad);

// How many of the `limit` rows asked for an interval may be clustered, when `returned` rows
// came back: 0 when fewer than limit / 1.3 came (the interval is refused), else
// min(limit, returned, 19000). Whole-table mode has no lower limit: min(returned, 19000).
int IntervalSyllables(int limit, int returned, bool whole_table);

// The time control's place as the percentage the window shows; a trace step goes on only
// above 1 %. 0 when the control has no range.
double DevelopmentPercent(int position, int maximum);
bool TraceMayStep(int position, int maximum);

}  // namespace clustering

// The merge limits, in MADs of each feature: two clusters merge only when every difference of
// their means lies strictly below its limit.
struct MergeLimits {
    double duration = 0.125;      // column 0
    double pitch = 3.0;           // column 1
    double mean_frequency = 3.0;  // column 4
    double entropy = 0.75;        // column 2
    double fm = 3.0;              // column 3
    double goodness = 3.0;        // column 5
};

// The feature matrix: kMatrixRows rows of kColumns float32 cells, zero when made.
class CFeatureMatrix {
public:
    CFeatureMatrix() : cells_(std::size_t(clustering::kMatrixRows) * clustering::kColumns, 0.0f) {}
    float& at(int row, int column) { return cells_[std::size_t(row) * clustering::kColumns + column]; }
    float at(int row, int column) const
    {
        return cells_[std::size_t(row) * clustering::kColumns + column];
    }
    const float* row(int r) const { return &cells_[std::size_t(r) * clustering::kColumns]; }

private:
    std::vector<float> cells_;
};

class CSyllableClusters {
public:
    using Means = std::array<float, clustering::kMeans>;  // columns 0 to 5
    enum class PairsResult { done, too_many_pairs, no_room };

    CSyllableClusters();

    // ---------------------------------------------------------- the interval
    // Rows 1 to `syllables` hold the interval's syllables in the order read.
    CFeatureMatrix feature_matrix;
    int syllables = 0;
    // The items compared at the last analysis.
    std::array<bool, clustering::kItems> feature_flags{};
    // The matrix of an interval read without clustering it (the movie of the all-data chart).
    void SetInterval(CFeatureMatrix matrix, int n);
    // Columns compared, in item order, for the given flags; k is its size (item 9 not counted).
    static std::vector<int> ComparedColumns(const std::array<bool, clustering::kItems>& flags);

    // ---------------------------------------------------------- pairs
    // Every pair a < b of syllables 1..n whose mean squared difference over the compared
    // columns lies under `threshold`, in (a, b) order. The matrix, n and the flags become the
    // clusterer's and the pairs replace pair_list only when they fit under kMaxPairs
    // (`max_pairs`); otherwise nothing changes. `step` runs once per 101 syllables.
    PairsResult ComputePairDistances(CFeatureMatrix matrix, int n,
                                     const std::array<bool, clustering::kItems>& flags,
                                     float threshold, const std::function<void()>& step = {},
                                     std::size_t max_pairs = clustering::kMaxPairs);
    void AddPair(float dist, int first_row, int second_row);
    std::vector<EuclideanDist> pair_list;

    // ---------------------------------------------------------- clusters
    // Puts pair_list in (distance, first, second) order; ClusterPairs does it when needed.
    void SortPairs();
    // Joins the closest min(maxClust, pairs) - 1 pairs, in (distance, first, second) order, into
    // clusters under the merge limits, and builds member_list and boundary_list. `step` runs
    // once per 1001 pairs.
    void ClusterPairs(long long maxClust, const MergeLimits& limits,
                      const std::function<void()>& step = {});
    // Pairs the last clustering used.
    int pairs_used = 0;
    // For each non-empty cluster in creation order: 0, then its members in list order.
    std::vector<int32_t> member_list;
    // {0, 0, 0} first, then one entry per non-empty cluster, by size ascending; of equal sizes
    // the cluster made first comes later (ranks larger).
    std::vector<boundary> boundary_list;
    int boundary_count = 0;
    // Non-empty clusters of the last clustering.
    int ClusterCount() const { return boundary_count > 0 ? boundary_count - 1 : 0; }
    // The cluster of a syllable (-1 for none).
    int ClusterOf(int syllable) const;
    // A cluster's members in list order (empty for a merged-away cluster).
    std::vector<int> ClusterMembers(int cluster) const;
    int ClusterTotal() const { return int(head_.size()); }

    // ---------------------------------------------------------- slots
    // Slot q: the (q+1)-th largest cluster, or the empty entry.
    boundary SlotBoundary(int q) const;
    std::vector<int> SlotMembers(int q) const;
    // Means of columns 0 to 5 over the slot's members; all 0 for an empty slot.
    Means SlotMeans(int q) const;

private:
    int Find(int cluster) const;
    Means ClusterMeans(int cluster) const;

    // Clusters as linked lists of syllables: the first and last member of each cluster and
    // each syllable's successor (0 ends a list).
    std::vector<int32_t> head_, tail_, next_;
    std::vector<int32_t> count_;
    // Running sums of columns 0 to 5 per cluster.
    std::vector<std::array<double, clustering::kMeans>> sums_;
    // The cluster a syllable joined and, per cluster, the cluster it was merged into (itself
    // while it lives).
    std::vector<int32_t> joined_;
    mutable std::vector<int32_t> merged_into_;
    // Room for the pairs of the next analysis, and for sorting.
    std::vector<EuclideanDist> spare_pairs_;
    // pair_list is in its clustering order.
    bool pairs_sorted_ = false;
    std::size_t sorted_size_ = 0;
};

// Tracing a slot back through the table: the means of the last first round, the chosen slot
// and its centroid. Means here are in the trace order: duration, pitch, FM, entropy, goodness,
// mean frequency.
class CClusterTracer {
public:
    using TraceMeans = std::array<float, clustering::kMeans>;
    // Columns 0..5 means to the trace order.
    static TraceMeans FromColumnMeans(const CSyllableClusters::Means& m);

    bool first_round = true;
    bool stay_on_interval = true;
    int traced_cluster = 0;
    float first_round_means[clustering::kMeans][clustering::kSlots] = {};
    TraceMeans centroid{};

    // Reset: a first round again, on the same interval.
    void Reset()
    {
        first_round = true;
        stay_on_interval = true;
    }
    // At the start of a first round every slot's means are cleared.
    void ClearFirstRoundMeans();
    void StoreFirstRound(int slot, const TraceMeans& means);
    // The chosen slot becomes the traced one; its first-round means the centroid.
    void Choose(int slot);

    struct Match {
        int slot = 0;
        float best = 9999.0f;
    };
    // The slot whose means lie nearest the centroid (sum of squares; ties keep the earlier).
    Match Nearest(const std::vector<TraceMeans>& shown) const;
    // A step fails when its nearest slot lies beyond the tolerance (strictly).
    static bool Fails(const Match& m, double tolerance) { return double(m.best) > tolerance; }
};

namespace clustering {

// Whether a shown member of slot q is written, and with what value.
struct WriteCase {
    bool whole_table = false;   // "Analyze entire table"
    bool writes = false;        // the drawing follows a clustering (not a redraw)
    bool first_round = false;
    bool traced_slot = false;   // q is the traced slot
    bool write_permit = false;
    bool overwrite = false;
    int stored = 0;             // the member's stored identifier
    int rank = 0;               // q + rank base
    int identifier = 0;         // the traced identifier
};
// The value to write, or -1000 for none.
constexpr int kNoWrite = -1000;
int WriteValue(const WriteCase& c);

// A typed cluster identifier: a whole number (blanks around it allowed) from `lowest` to
// `highest`; the `cluster` column is a tinyint (-128..127), tracing types at most two digits.
// Answers false for an empty text, a text that is no whole number, or one out of range.
bool ParseIdentifier(const std::string& text, int lowest, int highest, int& value);

}  // namespace clustering
