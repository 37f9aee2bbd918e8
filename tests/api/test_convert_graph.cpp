// The converter graph: edges from method flags, the cheapest-path search and its cache.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <zodedado/nq_devinterface.h>

#include "api/convert_graph.h"
#include "api_test_util.h"

namespace {

// Registers a converter from x to y with the given method flags.
void Add(zod::api::NQConvertGraph& g, int x, int y, std::initializer_list<unsigned char> methods) {
    TestConverter c(x, y, methods);
    g.AddConverter(static_cast<NQDocType>(x), static_cast<NQDocType>(y), c);
}

// Each helper makes a graph node of a type in one form: file, stream or doc.
zod::api::NQConvertNode F(int t) { return {t, zod::api::NQFORM_FILE}; }
zod::api::NQConvertNode S(int t) { return {t, zod::api::NQFORM_STREAM}; }
zod::api::NQConvertNode D(int t) { return {t, zod::api::NQFORM_DOC}; }

}  // namespace

TEST(ConvertGraph, EdgesFollowTheFlagsInMethodOrder) {
    zod::api::NQConvertGraph g;
    // Nine flags give three edges out of each source form. The flags are given out of order, but
    // the edges come out by target form: file, stream, doc.
    Add(g, 2, 3, {9, 1, 4, 5, 2, 3, 6, 7, 8});
    auto fromFile = g.Edges(F(2));
    ASSERT_EQ(fromFile.size(), 3u);
    EXPECT_EQ(fromFile[0].target, F(3));
    EXPECT_EQ(fromFile[0].weight, 16);
    EXPECT_EQ(fromFile[1].target, S(3));
    EXPECT_EQ(fromFile[1].weight, 14);
    EXPECT_EQ(fromFile[2].target, D(3));
    EXPECT_EQ(fromFile[2].weight, 15);
    auto fromStream = g.Edges(S(2));
    ASSERT_EQ(fromStream.size(), 3u);
    EXPECT_EQ(fromStream[0].weight, 14);  // stream to file
    EXPECT_EQ(fromStream[1].weight, 12);  // stream to stream
    EXPECT_EQ(fromStream[2].weight, 13);  // stream to doc
    auto fromDoc = g.Edges(D(2));
    ASSERT_EQ(fromDoc.size(), 3u);
    EXPECT_EQ(fromDoc[0].weight, 15);
    EXPECT_EQ(fromDoc[1].weight, 13);
    EXPECT_EQ(fromDoc[2].weight, 14);
    // The 6 nodes are three forms of type 2 and three forms of type 3.
    EXPECT_EQ(g.Nodes().size(), 6u);  // target nodes exist too, without edges
    EXPECT_TRUE(g.Edges(F(3)).empty());
    EXPECT_EQ(zod::api::NQConvertMethodForForms(zod::api::NQFORM_STREAM, zod::api::NQFORM_DOC),
              NQ_CONVERT_STREAM_TO_DOC);
    // A form value of 3 maps to no method (0), and method 10 has weight 0.
    EXPECT_EQ(zod::api::NQConvertMethodForForms(3, 0), 0);
    EXPECT_EQ(zod::api::NQConvertMethodWeight(NQ_CONVERT_DOC_TO_DOC), 14);
    EXPECT_EQ(zod::api::NQConvertMethodWeight(10), 0);
}

// The direct file-to-file hop costs 16, while going through stream type 5 costs 14 + 14 = 28.
TEST(ConvertGraph, DirectHopBeatsTwoStreamHops) {
    zod::api::NQConvertGraph g;
    Add(g, 2, 3, {NQ_CONVERT_FILE_TO_FILE});
    Add(g, 2, 5, {NQ_CONVERT_FILE_TO_STREAM});
    Add(g, 5, 3, {NQ_CONVERT_STREAM_TO_FILE});
    std::vector<zod::api::NQConvertNode> path;
    int32_t weight = 0;
    ASSERT_TRUE(g.FindConvertPath(F(2), F(3), &path, &weight));
    EXPECT_EQ(path, (std::vector<zod::api::NQConvertNode>{F(2), F(3)}));
    EXPECT_EQ(weight, 16);
}

TEST(ConvertGraph, CheaperChainWins) {
    zod::api::NQConvertGraph g;
    Add(g, 2, 3, {NQ_CONVERT_FILE_TO_FILE});  // 16 + 16 via file
    Add(g, 3, 4, {NQ_CONVERT_FILE_TO_FILE, NQ_CONVERT_STREAM_TO_STREAM});
    Add(g, 2, 5, {NQ_CONVERT_FILE_TO_STREAM});  // 14
    Add(g, 5, 4, {NQ_CONVERT_STREAM_TO_FILE});  // 14 -> 28 < 32
    std::vector<zod::api::NQConvertNode> path;
    int32_t weight = 0;
    ASSERT_TRUE(g.FindConvertPath(F(2), F(4), &path, &weight));
    // The cheaper route changes form midway: file to stream into type 5, then stream to file into
    // type 4.
    EXPECT_EQ(path, (std::vector<zod::api::NQConvertNode>{F(2), S(5), F(4)}));
    EXPECT_EQ(weight, 28);
}

TEST(ConvertGraph, NoPathIsCachedEvenAfterNewConverters) {
    zod::api::NQConvertGraph g;
    Add(g, 2, 3, {NQ_CONVERT_FILE_TO_FILE});
    Add(g, 3, 2, {NQ_CONVERT_STREAM_TO_STREAM});
    // The path is prefilled with F(1), so the check below shows that a search with no route clears
    // it.
    std::vector<zod::api::NQConvertNode> path{F(1)};
    // (2, stream) exists as a node (target of 3->2) but has no edge to (3, stream).
    ASSERT_TRUE(g.FindConvertPath(S(2), S(3), &path));
    // When both nodes exist but no route joins them, the result is true with an empty path, and
    // the empty answer is cached.
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(g.SearchCount(), 1u);
    // This new converter adds the missing edge from (2, stream) to (3, stream), but the search
    // count shows the cached empty answer is returned.
    Add(g, 2, 3, {NQ_CONVERT_STREAM_TO_STREAM});
    ASSERT_TRUE(g.FindConvertPath(S(2), S(3), &path));
    EXPECT_TRUE(path.empty()) << "answered from the cache";
    EXPECT_EQ(g.SearchCount(), 1u);
    // Nodes absent from the graph: not found and nothing cached.
    EXPECT_FALSE(g.FindConvertPath(F(9), F(3), &path));
    EXPECT_FALSE(g.FindConvertPath(F(2), D(3), &path));
    EXPECT_EQ(g.Cache().size(), 1u);
}

TEST(ConvertGraph, NeverPassesATypeTwice) {
    zod::api::NQConvertGraph g;
    // 2 -> 4 only through 3; 3 -> 2 (back) must not be used, and 3 must not be entered twice in other forms.
    Add(g, 2, 3, {NQ_CONVERT_FILE_TO_STREAM});
    Add(g, 3, 2, {NQ_CONVERT_STREAM_TO_FILE});
    Add(g, 3, 3, {NQ_CONVERT_STREAM_TO_FILE});
    Add(g, 3, 4, {NQ_CONVERT_FILE_TO_FILE});
    std::vector<zod::api::NQConvertNode> path;
    ASSERT_TRUE(g.FindConvertPath(F(2), F(4), &path));
    // F2 → S3 → F3 → F4 exists as edges, but the 3-to-3 hop would enter type 3 twice, so the
    // result is an empty path.
    EXPECT_TRUE(path.empty()) << "reaching (3, file) would pass type 3 twice";
    EXPECT_FALSE(g.FindConvertPath(F(2), S(4), &path));  // (4, stream) is not a node
}

TEST(ConvertGraph, TargetTypeOnlyInTheRequestedForm) {
    zod::api::NQConvertGraph g;
    // 2 → 3 → 5 costs 14 + 14 = 28 against 16 for the direct hop. (3, stream) is also a valid
    // target in its own right, reached in one hop.
    Add(g, 2, 3, {NQ_CONVERT_FILE_TO_STREAM});
    Add(g, 3, 5, {NQ_CONVERT_STREAM_TO_FILE});
    Add(g, 2, 5, {NQ_CONVERT_FILE_TO_FILE});
    std::vector<zod::api::NQConvertNode> path;
    ASSERT_TRUE(g.FindConvertPath(F(2), F(5), &path));
    EXPECT_EQ(path, (std::vector<zod::api::NQConvertNode>{F(2), F(5)}));
    ASSERT_TRUE(g.FindConvertPath(F(2), S(3), &path));
    EXPECT_EQ(path, (std::vector<zod::api::NQConvertNode>{F(2), S(3)}));
}

// Every type joined to every other in every form: the search must stay fast for reachable and
// unreachable targets alike.
TEST(ConvertGraph, DenseGraphStaysFast) {
    zod::api::NQConvertGraph g;
    // 15 types × 14 others = 210 converters, each with eight flags.
    for (int x = 1; x <= 15; ++x)
        for (int y = 1; y <= 15; ++y)
            if (x != y) Add(g, x, y, {1, 2, 3, 4, 5, 6, 7, 8});  // all but doc to doc
    auto start = std::chrono::steady_clock::now();
    std::vector<zod::api::NQConvertNode> path;
    int32_t weight = 0;
    ASSERT_TRUE(g.FindConvertPath(D(1), D(15), &path, &weight));
    // Doc-to-doc is not registered, so the cheapest route is doc to stream into some middle type
    // and stream to doc, 13 + 13 = 26.
    EXPECT_EQ(path.size(), 3u);  // doc -> stream -> doc: 13 + 13
    EXPECT_EQ(weight, 26);
    // 210 more searches from file to doc, most of them answered fresh; the 5-second limit covers
    // the whole run.
    for (int x = 1; x <= 15; ++x)
        for (int y = 1; y <= 15; ++y)
            if (x != y) g.FindConvertPath(F(x), D(y), &path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
