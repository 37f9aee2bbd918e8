// The converter graph: nodes are (document type, storage form), edges come from the method flags of the
// registered converters, and FindConvertPath picks the cheapest chain. Found paths (and "no path"
// answers) are cached for the life of the API object.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include <zodedado/nq_types.h>
#include <zodedado/zodedado_export.h>

class INQApi_DevInterface;

namespace zod::api {

enum NQConvertForm : int32_t {
    NQFORM_FILE = 0,
    NQFORM_STREAM = 1,
    NQFORM_DOC = 2,
};

struct NQConvertNode {
    int32_t docType = 0;
    int32_t form = 0;
    auto operator<=>(const NQConvertNode&) const = default;
};

struct NQConvertEdge {
    NQConvertNode target;
    int32_t weight = 0;
};

// The CONVERT method that joins two forms (1..9), or 0 for an invalid form.
unsigned char NQConvertMethodForForms(int32_t srcForm, int32_t dstForm);
// Edge weight of a CONVERT method (12..16), or 0 for a method that makes no edge.
int32_t NQConvertMethodWeight(unsigned char method);

// Thread-safe: one lock guards the graph and the cache; FindConvertPath holds it for its whole run.
class NQConvertGraph {
public:
    struct CachedPath {
        std::vector<NQConvertNode> nodes;  // empty: no path exists
        int32_t weight = 0;
    };
    struct CacheKey {
        NQConvertNode from;
        NQConvertNode to;
        auto operator<=>(const CacheKey&) const = default;
    };

    // Adds one edge per CONVERT method flag dev declares, in method order 1..9, from (x, form) to (y, form).
    void AddConverter(NQDocType x, NQDocType y, const INQApi_DevInterface& dev);
    // Adds one edge (and both nodes).
    void AddEdge(NQConvertNode from, NQConvertNode to, int32_t weight);

    // The cheapest path from `from` to `to` that never passes one document type twice. Returns false when
    // either node is not in the graph (nothing cached); otherwise true with *path set to the node list,
    // empty when no path exists. *weight (optional) receives the path's total weight.
    bool FindConvertPath(NQConvertNode from, NQConvertNode to, std::vector<NQConvertNode>* path,
                         int32_t* weight = nullptr);

    // Snapshots, for reports and tests.
    std::vector<NQConvertNode> Nodes() const;
    std::vector<NQConvertEdge> Edges(NQConvertNode from) const;
    std::map<CacheKey, CachedPath> Cache() const;
    size_t SearchCount() const;  // searches that were not answered from the cache

private:
    bool SearchLocked(NQConvertNode from, NQConvertNode to, CachedPath* best) const;

    mutable std::mutex m_lock;
    std::map<NQConvertNode, std::vector<NQConvertEdge>> m_graph;
    std::map<CacheKey, CachedPath> m_cache;
    size_t m_searches = 0;
};

}  // namespace zod::api
