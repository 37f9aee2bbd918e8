/*
 * Holds a weighted directed graph whose nodes pair a document type with a form (file, stream,
 * doc). AddConverter adds one edge for each method a converter declares, weighted from kFormEdges.
 * FindConvertPath runs PathSearch under the same lock as the graph and caches each (from, to)
 * result, including searches that found nothing. The read-only accessors return copies taken under
 * the lock.
 */
#include "api/convert_graph.h"

#include <algorithm>
#include <climits>
#include <set>

#include <zodedado/nq_devinterface.h>

namespace zod::api {

namespace {

// One conversion method with the forms it reads and writes and its edge weight. Stream to stream
// is cheapest at 12, file to file dearest at 16.
struct FormEdge {
    unsigned char method;
    int32_t srcForm;
    int32_t dstForm;
    int32_t weight;
};

// Method order 1..9 is the order in which a converter's edges are appended.
constexpr FormEdge kFormEdges[] = {
    {NQ_CONVERT_FILE_TO_FILE, NQFORM_FILE, NQFORM_FILE, 16},
    {NQ_CONVERT_FILE_TO_STREAM, NQFORM_FILE, NQFORM_STREAM, 14},
    {NQ_CONVERT_STREAM_TO_FILE, NQFORM_STREAM, NQFORM_FILE, 14},
    {NQ_CONVERT_STREAM_TO_STREAM, NQFORM_STREAM, NQFORM_STREAM, 12},
    {NQ_CONVERT_FILE_TO_DOC, NQFORM_FILE, NQFORM_DOC, 15},
    {NQ_CONVERT_DOC_TO_FILE, NQFORM_DOC, NQFORM_FILE, 15},
    {NQ_CONVERT_STREAM_TO_DOC, NQFORM_STREAM, NQFORM_DOC, 13},
    {NQ_CONVERT_DOC_TO_STREAM, NQFORM_DOC, NQFORM_STREAM, 13},
    {NQ_CONVERT_DOC_TO_DOC, NQFORM_DOC, NQFORM_DOC, 14},
};

}  // namespace

// Returns 0 when no method joins the two forms.
unsigned char NQConvertMethodForForms(int32_t srcForm, int32_t dstForm) {
    for (const auto& e : kFormEdges)
        if (e.srcForm == srcForm && e.dstForm == dstForm) return e.method;
    return 0;
}

// Returns 0 for a method that is not in the table.
int32_t NQConvertMethodWeight(unsigned char method) {
    for (const auto& e : kFormEdges)
        if (e.method == method) return e.weight;
    return 0;
}

void NQConvertGraph::AddConverter(NQDocType x, NQDocType y, const INQApi_DevInterface& dev) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& e : kFormEdges) {
        if (!dev.CheckSupportMethod(e.method)) continue;
        NQConvertNode from{x, e.srcForm}, to{y, e.dstForm};
        // A converter declaring only FILE_TO_STREAM for x to y adds the edge (x, FILE) to (y,
        // STREAM) with weight 14.
        m_graph[from].push_back({to, e.weight});
        // Registers the target as a node too, so Nodes lists it and FindConvertPath's presence
        // check passes for it.
        m_graph.try_emplace(to);
    }
}

void NQConvertGraph::AddEdge(NQConvertNode from, NQConvertNode to, int32_t weight) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_graph[from].push_back({to, weight});
    m_graph.try_emplace(to);
}

namespace {

// Depth-first enumeration of the paths that never pass one document type twice and reach the target's
// type only in the requested form, keeping the cheapest. Two prunings keep it fast without changing the
// answer: nodes that cannot reach the target at all are never entered, and a branch that cannot beat
// the best path found so far (every hop costs at least the lightest edge) is cut. Among paths of equal
// weight the first one found stays.
class PathSearch {
public:
    PathSearch(const std::map<NQConvertNode, std::vector<NQConvertEdge>>& graph, NQConvertNode to)
        : graph_(graph), to_(to) {
        // Reachability and the lightest edge are both computed once per search, before any path is
        // walked.
        MarkReachers();
    }

    bool Run(NQConvertNode from, NQConvertGraph::CachedPath* best) {
        // A start that cannot reach the target fails at once, without a walk.
        if (!canReach_.count(from)) return false;
        Visit(from, 0);
        if (!found_) return false;
        *best = best_;
        return true;
    }

private:
    void MarkReachers() {
        std::map<NQConvertNode, std::vector<NQConvertNode>> reverse;
        for (const auto& [node, edges] : graph_) {
            for (const auto& e : edges) {
                // The reverse edges let a walk back from the target mark every node that can reach
                // it.
                reverse[e.target].push_back(node);
                minWeight_ = std::min(minWeight_, e.weight);
            }
        }
        std::vector<NQConvertNode> work{to_};
        canReach_.insert(to_);
        while (!work.empty()) {
            NQConvertNode n = work.back();
            work.pop_back();
            for (const auto& p : reverse[n])
                if (canReach_.insert(p).second) work.push_back(p);
        }
    }

    bool TypeOnPath(int32_t type) const {
        for (const auto& n : path_)
            if (n.docType == type) return true;
        return false;
    }

    void Visit(NQConvertNode node, int32_t weight) {
        path_.push_back(node);
        auto it = graph_.find(node);
        if (it != graph_.end()) {
            for (const auto& e : it->second) {
                int32_t total = weight + e.weight;
                if (e.target == to_) {
                    // The strict less-than keeps the first path found among equal weights.
                    if (!found_ || total < best_.weight) {
                        found_ = true;
                        best_.nodes = path_;
                        best_.nodes.push_back(to_);
                        best_.weight = total;
                    }
                    continue;
                }
                // Skips the target's type in any other form, and any type already on the path, so
                // no path revisits a type.
                if (e.target.docType == to_.docType || TypeOnPath(e.target.docType)) continue;
                if (!canReach_.count(e.target)) continue;
                // A node that is not the target needs at least one more hop, so total plus the
                // lightest edge is a lower bound. The check requires a non-negative lightest edge,
                // for which the bound holds.
                if (found_ && minWeight_ >= 0 && total + minWeight_ >= best_.weight) continue;
                Visit(e.target, total);
            }
        }
        // Backtracks so that path_ always holds the chain from the start to the current node.
        path_.pop_back();
    }

    const std::map<NQConvertNode, std::vector<NQConvertEdge>>& graph_;
    NQConvertNode to_;
    std::set<NQConvertNode> canReach_;
    std::vector<NQConvertNode> path_;
    NQConvertGraph::CachedPath best_;
    bool found_ = false;
    int32_t minWeight_ = INT32_MAX;  // lightest edge: the least any further hop can cost
};

}  // namespace

bool NQConvertGraph::SearchLocked(NQConvertNode from, NQConvertNode to, CachedPath* best) const {
    return PathSearch(m_graph, to).Run(from, best);
}

bool NQConvertGraph::FindConvertPath(NQConvertNode from, NQConvertNode to, std::vector<NQConvertNode>* path,
                                     int32_t* weight) {
    std::lock_guard<std::mutex> guard(m_lock);
    CacheKey key{from, to};
    auto cached = m_cache.find(key);
    if (cached == m_cache.end()) {
        // Fails only when either node is absent from the graph. Such misses are not cached.
        if (!m_graph.count(from) || !m_graph.count(to)) return false;
        ++m_searches;
        CachedPath best;
        // A search that finds nothing caches an empty CachedPath, and the call still returns true
        // with an empty path.
        if (!SearchLocked(from, to, &best)) best = CachedPath{};
        cached = m_cache.emplace(key, std::move(best)).first;
    }
    // Every answer comes from the cache, so an empty path means no route was found. For example,
    // with (A, FILE) to (B, STREAM), a direct edge of 14 beats a route through C of 14 plus 12.
    if (path) *path = cached->second.nodes;
    if (weight) *weight = cached->second.weight;
    return true;
}

// Returns a snapshot taken under the lock. A node that appeared only as a target has no outgoing
// edges.
std::vector<NQConvertNode> NQConvertGraph::Nodes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<NQConvertNode> nodes;
    nodes.reserve(m_graph.size());
    for (const auto& [node, edges] : m_graph) nodes.push_back(node);
    return nodes;
}

std::vector<NQConvertEdge> NQConvertGraph::Edges(NQConvertNode from) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_graph.find(from);
    return it == m_graph.end() ? std::vector<NQConvertEdge>{} : it->second;
}

std::map<NQConvertGraph::CacheKey, NQConvertGraph::CachedPath> NQConvertGraph::Cache() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cache;
}

// Counts only searches actually run; cache hits and the early misses do not count.
size_t NQConvertGraph::SearchCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_searches;
}

}  // namespace zod::api
