// The clustering computation on small matrices: pairs, clusters, merges, boundaries, slots,
// matching and the write decision.
#include "tables/clustering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using clustering::kItems;
using Flags = std::array<bool, kItems>;

namespace {

Flags Items(std::initializer_list<int> ticked)
{
    Flags f{};
    for (int i : ticked)
        f[i] = true;
    return f;
}

// Rows 1..n from the given rows of columns 0, 1, 2, ... (missing columns 0).
CFeatureMatrix Matrix(const std::vector<std::vector<float>>& rows)
{
    CFeatureMatrix m;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t c = 0; c < rows[i].size(); ++c)
            m.at(int(i) + 1, int(c)) = rows[i][c];
    return m;
}

struct P {
    int a, b;
    float d;
};
std::vector<P> Pairs(const CSyllableClusters& k)
{
    std::vector<P> out;
    for (const auto& e : k.pair_list)
        out.push_back({e.first_row, e.second_row, e.dist});
    return out;
}

MergeLimits Wide()
{
    return {100, 100, 100, 100, 100, 100};
}

// The distance step as the window's loop: item by item, stopping once the sum reaches k x t.
std::vector<P> ReferencePairs(const CFeatureMatrix& m, int n, const Flags& flags, float t)
{
    int k = 0;
    for (int i = 0; i < kItems; ++i)
        if (flags[i] && i != 9)
            ++k;
    std::vector<P> out;
    if (k == 0)
        return out;
    const float L = float(k) * t;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b) {
            float s = 0;
            for (int item = 0; item < kItems; ++item) {
                const int c = clustering::ItemColumn(item);
                if (flags[item] && c >= 0) {
                    const float diff = m.at(a, c) - m.at(b, c);
                    s = s + diff * diff;
                }
                if (s >= L)
                    break;
            }
            const float d = s / float(k);
            if (d < t)
                out.push_back({a, b, d});
        }
    return out;
}

}  // namespace

TEST(ClusteringPairs, IdenticalSyllablesPairAtZeroAndClusterFirst)
{
    CSyllableClusters k;
    // Syllables 2 and 4 are identical; 1 and 3 lie close to them.
    auto m = Matrix({{0.0f, 0.1f}, {1.0f, 1.0f}, {0.9f, 1.1f}, {1.0f, 1.0f}});
    ASSERT_EQ(k.ComputePairDistances(m, 4, Items({0, 1}), 0.1f),
              CSyllableClusters::PairsResult::done);
    k.ClusterPairs(1000, Wide());
    ASSERT_FALSE(k.pair_list.empty());
    EXPECT_EQ(k.pair_list[0].first_row, 2);
    EXPECT_EQ(k.pair_list[0].second_row, 4);
    EXPECT_EQ(k.pair_list[0].dist, 0.0f);
    // The first cluster made holds them, in pair order.
    EXPECT_EQ(k.ClusterMembers(0), (std::vector<int>{2, 4, 3}));
}

TEST(ClusteringPairs, MatchesTheItemByItemLoopOnRandomMatrices)
{
    // Small whole values make sums land exactly on k x t, where stopping early matters.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-3, 3);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int round = 0; round < 60; ++round) {
        const int n = 2 + round % 37;
        CFeatureMatrix m;
        for (int i = 1; i <= n; ++i)
            for (int c = 0; c < clustering::kColumns; ++c)
                m.at(i, c) = float(value(rng)) * (round % 3 == 0 ? 0.1f : 0.5f);
        Flags flags{};
        for (int i = 0; i < kItems; ++i)
            flags[i] = coin(rng);
        const float t = float(1 + round % 9) * 0.25f;
        CSyllableClusters k;
        ASSERT_EQ(k.ComputePairDistances(m, n, flags, t), CSyllableClusters::PairsResult::done);
        const auto want = ReferencePairs(m, n, flags, t);
        const auto got = Pairs(k);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].a, want[i].a);
            EXPECT_EQ(got[i].b, want[i].b);
            EXPECT_EQ(got[i].d, want[i].d);
        }
    }
}

TEST(ClusteringPairs, EachItemComparesItsOwnColumn)
{
    // Syllables 1 and 2 differ in one column only; an item pairs them only when that column is
    // not compared.
    struct Case {
        int item;
        int differing_column;
        bool paired;
    } cases[] = {
        {4, 5, false},  // "mean goodness of pitch" compares column 5
        {4, 4, true},
        {5, 4, false},  // "mean mean-frequency" compares column 4
        {5, 5, true},
        {10, 10, false},
        {10, 9, true},
        {0, 0, false},
    };
    for (const Case& c : cases) {
        CFeatureMatrix m;
        m.at(2, c.differing_column) = 5.0f;
        CSyllableClusters k;
        k.ComputePairDistances(m, 2, Items({c.item}), 0.5f);
        EXPECT_EQ(k.pair_list.size(), c.paired ? 1u : 0u)
            << "item " << c.item << " column " << c.differing_column;
    }
}

TEST(ClusteringPairs, ItemNineAloneOrNothingTickedGivesNoPairs)
{
    auto m = Matrix({{1}, {1}, {1}});
    for (const Flags& flags : {Items({9}), Items({})}) {
        CSyllableClusters k;
        EXPECT_EQ(k.ComputePairDistances(m, 3, flags, 0.2f), CSyllableClusters::PairsResult::done);
        EXPECT_TRUE(k.pair_list.empty());
        k.ClusterPairs(1000, Wide());
        EXPECT_EQ(k.ClusterCount(), 0);
        EXPECT_TRUE(k.SlotMembers(0).empty());
    }
    // Item 9 beside another item is not counted in k: the mean stays that item's difference.
    CFeatureMatrix m2;
    m2.at(2, 0) = 0.2f;
    m2.at(2, 9) = 7.0f;  // a stored cluster identifier
    CSyllableClusters k;
    k.ComputePairDistances(m2, 2, Items({0, 9}), 0.1f);
    ASSERT_EQ(k.pair_list.size(), 1u);
    EXPECT_EQ(k.pair_list[0].dist, 0.2f * 0.2f);
}

TEST(ClusteringPairs, TooManyPairsChangesNothing)
{
    CSyllableClusters k;
    ASSERT_EQ(k.ComputePairDistances(Matrix({{0}, {0}, {1}}), 3, Items({0}), 0.5f),
              CSyllableClusters::PairsResult::done);
    ASSERT_EQ(k.pair_list.size(), 1u);
    // Five identical syllables make ten pairs, more than the eight allowed.
    auto crowded = Matrix({{2}, {2}, {2}, {2}, {2}});
    EXPECT_EQ(k.ComputePairDistances(crowded, 5, Items({0, 1}), 0.5f, {}, 8),
              CSyllableClusters::PairsResult::too_many_pairs);
    EXPECT_EQ(k.pair_list.size(), 1u);
    EXPECT_EQ(k.syllables, 3);
    EXPECT_EQ(k.feature_matrix.at(1, 0), 0.0f);
    EXPECT_EQ(k.feature_flags, Items({0}));
    EXPECT_EQ(k.ComputePairDistances(crowded, 5, Items({0}), 0.5f, {}, 10),
              CSyllableClusters::PairsResult::done);
    EXPECT_EQ(k.pair_list.size(), 10u);
}

TEST(ClusteringMerge, PairCountDecidesHowManyPairsAreUsed)
{
    // u = min(maxClust, pairs) - 1: the last (largest) pair is never used.
    struct Case {
        std::vector<std::vector<float>> rows;
        long long max_clust;
        int clusters;
        std::vector<int> first_members;
    } cases[] = {
        {{{0}, {0.1f}, {5}}, 1000, 0, {}},               // one pair: no cluster
        {{{0}, {0.1f}, {0.3f}}, 1000, 1, {1, 2, 3}},     // three pairs: two used
        {{{0}, {0.5f}, {5}, {5.5f}, {10}}, 1000, 1, {1, 2}},  // two pairs: one cluster
        {{{0}, {0.1f}, {0.3f}}, 2, 1, {1, 2}},           // "Data included" 2: one pair
        {{{0}, {0.1f}, {0.3f}}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        CSyllableClusters k;
        k.ComputePairDistances(Matrix(c.rows), int(c.rows.size()), Items({0}), 0.5f);
        k.ClusterPairs(c.max_clust, Wide());
        EXPECT_EQ(k.ClusterCount(), c.clusters) << c.rows.size() << " rows, " << c.max_clust;
        EXPECT_EQ(k.SlotMembers(0), c.first_members);
    }
}

TEST(ClusteringMerge, MeansExactlyAtTheLimitDoNotMerge)
{
    // {1,2} at duration 0 and {3,4} at 0.5: the pair (1,3) tries to merge them.
    auto m = Matrix({{0}, {0}, {0.5f}, {0.5f}, {9}});
    struct Case {
        double limit;
        bool merged;
    } cases[] = {{0.5, false}, {0.49, false}, {0.5000001, true}};
    for (const Case& c : cases) {
        CSyllableClusters k;
        k.ComputePairDistances(m, 5, Items({0}), 0.3f);
        MergeLimits limits = Wide();
        limits.duration = c.limit;
        k.ClusterPairs(1000, limits);
        EXPECT_EQ(k.ClusterCount(), c.merged ? 1 : 2) << c.limit;
    }
    // Each of the six limits is tested on its own column.
    for (int column = 0; column < 6; ++column) {
        CFeatureMatrix mc;
        for (int i : {3, 4})
            mc.at(i, column) = 0.5f;
        CSyllableClusters k;
        k.ComputePairDistances(mc, 4, Items({0, 1, 2, 3, 4, 5}), 0.3f);
        MergeLimits limits = Wide();
        double* which[6] = {&limits.duration, &limits.pitch,   &limits.entropy,
                            &limits.fm,       &limits.mean_frequency, &limits.goodness};
        *which[column] = 0.5;
        k.ClusterPairs(1000, limits);
        EXPECT_EQ(k.ClusterCount(), 2) << "column " << column;
        *which[column] = 0.6;
        k.ClusterPairs(1000, limits);
        EXPECT_EQ(k.ClusterCount(), 1) << "column " << column;
    }
}

TEST(ClusteringMerge, MergedListGoesToTheFrontAndRestartCanSeparate)
{
    // Pairs in order: (1,2) 0, (3,4) 0, (1,3) 0.01 merges {3,4} in front of {1,2}, (1,4), (2,3)
    // and (2,4) find one cluster, (3,5) 0.04 appends 5; (4,5) is the last pair and never used.
    auto m = Matrix({{0}, {0}, {0.1f}, {0.1f}, {0.3f}});
    CSyllableClusters k;
    k.ComputePairDistances(m, 5, Items({0}), 0.05f);
    ASSERT_EQ(k.pair_list.size(), 8u);
    k.ClusterPairs(1000, Wide());
    ASSERT_EQ(k.ClusterCount(), 1);
    EXPECT_EQ(k.ClusterMembers(0), (std::vector<int>{3, 4, 1, 2, 5}));
    EXPECT_TRUE(k.ClusterMembers(1).empty());
    EXPECT_EQ(k.ClusterOf(4), 0);
    EXPECT_EQ(k.member_list, (std::vector<int32_t>{0, 3, 4, 1, 2, 5}));

    // Restart with fewer pairs (the same pair list): the merge is not reached.
    k.ClusterPairs(3, Wide());
    EXPECT_EQ(k.ClusterCount(), 2);
    EXPECT_EQ(k.member_list, (std::vector<int32_t>{0, 1, 2, 0, 3, 4}));
    EXPECT_EQ(k.ClusterOf(5), -1);
    // And with all of them again, merged as before.
    k.ClusterPairs(1000, Wide());
    EXPECT_EQ(k.ClusterCount(), 1);
}

TEST(ClusteringSlots, BoundaryListOfAKnownMemberList)
{
    CSyllableClusters k;
    k.SetInterval(CFeatureMatrix(), 9);
    k.AddPair(0.0f, 1, 2);
    k.AddPair(0.1f, 3, 4);
    k.AddPair(0.2f, 5, 6);
    k.AddPair(0.3f, 5, 7);
    k.AddPair(0.4f, 8, 9);
    k.AddPair(0.9f, 1, 9);  // the unused last pair
    k.ClusterPairs(1000, Wide());
    EXPECT_EQ(k.member_list, (std::vector<int32_t>{0, 1, 2, 0, 3, 4, 0, 5, 6, 7, 0, 8, 9}));
    ASSERT_EQ(k.boundary_count, 5);
    // By size; of equal sizes the earlier cluster later, so it ranks larger.
    const int want[5][3] = {{0, 0, 0}, {10, 13, 3}, {3, 6, 3}, {0, 3, 3}, {6, 10, 4}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(k.boundary_list[i].start, want[i][0]) << i;
        EXPECT_EQ(k.boundary_list[i].end, want[i][1]) << i;
        EXPECT_EQ(k.boundary_list[i].size, want[i][2]) << i;
    }
    EXPECT_EQ(k.SlotMembers(0), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(k.SlotMembers(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(k.SlotMembers(2), (std::vector<int>{3, 4}));
    EXPECT_EQ(k.SlotMembers(3), (std::vector<int>{8, 9}));
}

TEST(ClusteringSlots, MoreSlotsThanClustersAreEmptyWithMeansZero)
{
    auto m = Matrix({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {8}});
    CSyllableClusters k;
    k.ComputePairDistances(m, 4, Items({0, 1, 2, 3, 4, 5}), 1.0f);
    k.ClusterPairs(1000, Wide());
    ASSERT_EQ(k.ClusterCount(), 1);
    EXPECT_EQ(k.SlotMeans(0), (CSyllableClusters::Means{1, 2, 3, 4, 5, 6}));
    for (int q = 1; q < 15; ++q) {
        EXPECT_TRUE(k.SlotMembers(q).empty());
        EXPECT_EQ(k.SlotMeans(q), CSyllableClusters::Means{});
    }
    EXPECT_EQ(CClusterTracer::FromColumnMeans(k.SlotMeans(0)),
              (CClusterTracer::TraceMeans{1, 2, 4, 3, 6, 5}));
}

TEST(ClusteringTrace, NearestSlotAndTolerance)
{
    CClusterTracer t;
    t.ClearFirstRoundMeans();
    t.StoreFirstRound(0, {1, 1, 1, 1, 1, 1});
    t.StoreFirstRound(1, {2, 0, 0, 0, 0, 0});
    t.Choose(1);
    EXPECT_EQ(t.traced_cluster, 1);
    // The same means again: distance 0 at slot 1.
    auto m = t.Nearest({{1, 1, 1, 1, 1, 1}, {2, 0, 0, 0, 0, 0}});
    EXPECT_EQ(m.slot, 1);
    EXPECT_EQ(m.best, 0.0f);
    // Ties keep the earlier slot; the sum of squares, not its root, is compared.
    m = t.Nearest({{2.5f, 0, 0, 0, 0, 0}, {1.5f, 0, 0, 0, 0, 0}});
    EXPECT_EQ(m.slot, 0);
    EXPECT_EQ(m.best, 0.25f);
    EXPECT_FALSE(CClusterTracer::Fails(m, 0.25));  // exactly at the tolerance succeeds
    EXPECT_TRUE(CClusterTracer::Fails(m, 0.2));
    // Nothing below 9999 fails, whatever the tolerance (2.1 at most).
    EXPECT_TRUE(CClusterTracer::Fails(t.Nearest({{200, 0, 0, 0, 0, 0}}), 2.1));
    // "left over" (slot 15) and slots not shown in the first round give a centroid of 0.
    t.Choose(15);
    EXPECT_EQ(t.centroid, CClusterTracer::TraceMeans{});
    t.Choose(7);
    EXPECT_EQ(t.centroid, CClusterTracer::TraceMeans{});
}

TEST(ClusteringTrace, WriteDecision)
{
    using clustering::kNoWrite;
    // A traced member of a clustering after the first round, or any shown member in whole-table
    // mode.
    struct Case {
        int stored;
        bool overwrite, permit, whole_table;
        int expected;
    } cases[] = {
        {-2, false, true, false, 5}, {0, false, true, false, 5},  {3, false, true, false, kNoWrite},
        {-2, true, true, false, 5},  {0, true, true, false, 5},   {3, true, true, false, 5},
        {-2, false, false, false, kNoWrite}, {0, true, false, false, kNoWrite},
        {3, true, false, false, kNoWrite},
        {-2, false, false, true, 2}, {0, true, true, true, 2},    {3, false, false, true, 2},
        {3, true, true, true, 2},
    };
    for (const Case& c : cases) {
        clustering::WriteCase w;
        w.stored = c.stored;
        w.overwrite = c.overwrite;
        w.write_permit = c.permit;
        w.whole_table = c.whole_table;
        w.writes = true;
        w.traced_slot = true;
        w.rank = 2;
        w.identifier = 5;
        EXPECT_EQ(clustering::WriteValue(w), c.expected)
            << c.stored << " overwrite " << c.overwrite << " permit " << c.permit << " whole "
            << c.whole_table;
    }
    // Nothing in a first round, a redraw or an untraced slot.
    clustering::WriteCase w;
    w.write_permit = w.overwrite = w.writes = w.traced_slot = true;
    w.identifier = 5;
    for (auto flag : {&clustering::WriteCase::first_round}) {
        clustering::WriteCase x = w;
        x.*flag = true;
        EXPECT_EQ(clustering::WriteValue(x), kNoWrite);
    }
    for (auto flag : {&clustering::WriteCase::writes, &clustering::WriteCase::traced_slot}) {
        clustering::WriteCase x = w;
        x.*flag = false;
        EXPECT_EQ(clustering::WriteValue(x), kNoWrite);
    }
    EXPECT_EQ(clustering::WriteValue(w), 5);
}

TEST(ClusteringRules, IntervalScalingAndIdentifiers)
{
    // 80 % of the interval is analysed, 76 % refused; never more than 19000.
    EXPECT_EQ(clustering::IntervalSyllables(3000, 2400, false), 2400);
    EXPECT_EQ(clustering::IntervalSyllables(3000, 2280, false), 0);
    EXPECT_EQ(clustering::IntervalSyllables(3000, 3000, false), 3000);
    EXPECT_EQ(clustering::IntervalSyllables(20000, 20000, false), 19000);
    EXPECT_EQ(clustering::IntervalSyllables(25000, 10, true), 10);
    EXPECT_EQ(clustering::IntervalSyllables(25000, 25000, true), 19000);

    EXPECT_FLOAT_EQ(clustering::ScaledValue(126.4f, 74, 52.4), 1.0f);
    EXPECT_EQ(clustering::ScaledValue(5.0f, 3, 0), 0.0f);

    EXPECT_TRUE(clustering::TraceMayStep(2, 100));
    EXPECT_FALSE(clustering::TraceMayStep(1, 100));
    EXPECT_FALSE(clustering::TraceMayStep(0, 0));

    struct Id {
        const char* text;
        bool ok;
        int value;
    } ids[] = {{"5", true, 5}, {" 42 ", true, 42}, {"", false, 0}, {"  ", false, 0},
               {"1a", false, 0}, {"100", false, 0}, {"-2", true, -2}, {"99", true, 99}};
    for (const Id& id : ids) {
        int v = -1;
        EXPECT_EQ(clustering::ParseIdentifier(id.text, -128, 99, v), id.ok) << id.text;
        if (id.ok) {
            EXPECT_EQ(v, id.value);
        }
    }
}
