// The registry of dev interfaces and converters, the support queries and the conversion table.
#include <map>
#include <utility>

#include "api/api_impl.h"
#include "api/doctype_detect.h"
#include "errorpath/logging.h"

namespace zod::api {

namespace {

// Packs the pair into one key: x fills the upper 16 bits and the low 16 bits of y fill the rest.
// For example, x=2 and y=3 give 0x00020003. Pairs whose values fit in 16 bits get distinct keys.
uint32_t ConverterKey(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x) << 16) | static_cast<uint32_t>(y & 0xFFFF);
}

}  // namespace

// Each non-converter interface fills one slot of m_interfaceTable[interface type][doc type]. A
// second registration for an occupied slot is refused with NQ_WARN_ALREADY_EXISTS, and the first
// registration stays in place.
NQErrorCode NQApi_Impl::RegisterInterface(INQApi_DevInterface* dev) {
    NQLogDebug("NQApi_Impl::RegisterInterface");
    if (dev == nullptr) return NQ_ERR_INVALID_PARAM;
    unsigned char type = dev->GetInterfaceType();
    if (!NQIsValidInterfaceType(type)) {
        NQLogError("Unknown %s(%d)", "interfaceType", type);
        return NQ_ERR_INVALID_PARAM;
    }
    // Converters go to RegisterConverter before the doc type is checked, because they are keyed by
    // their x/y pair and not by their own DocType.
    if (type == NQ_ITF_CONVERT) return RegisterConverter(dev);
    NQDocType doc = dev->DocType();
    if (!NQIsValidDocType(doc)) {
        NQLogError("Unknown %s(%d)", "docType", doc);
        return NQ_ERR_INVALID_PARAM;
    }
    if (m_interfaceTable[type][doc] != nullptr) {
        NQLogError("Interface already exists. interfaceType(%s) docType(%s)", NQInterfaceTypeName(type),
                   NQDocTypeName(doc));
        return NQ_WARN_ALREADY_EXISTS;
    }
    m_interfaceTable[type][doc] = dev;
    NQLogInfo("Register interface success, interfaceType(%s), docType(%s)", NQInterfaceTypeName(type),
              NQDocTypeName(doc));
    return NQ_OK;
}

// Converters carry their pair in the X2Y base; anything registered under type 5 must be one.
NQErrorCode NQApi_Impl::RegisterConverter(INQApi_DevInterface* dev) {
    // An interface of the convert type without the X2Y base is refused. The log reports its
    // DocType under the label "xDocType".
    auto* x2y = dynamic_cast<INQApi_DevX2YInterface*>(dev);
    if (x2y == nullptr) {
        NQLogError("Unknown %s(%d)", "xDocType", dev->DocType());
        return NQ_ERR_INVALID_PARAM;
    }
    NQDocType x = x2y->GetXDocType(), y = x2y->GetYDocType();
    if (!NQIsValidDocType(x)) {
        NQLogError("Unknown %s(%d)", "xDocType", x);
        return NQ_ERR_INVALID_PARAM;
    }
    if (!NQIsValidDocType(y)) {
        NQLogError("Unknown %s(%d)", "yDocType", y);
        return NQ_ERR_INVALID_PARAM;
    }
    // emplace does not replace an existing entry, so a duplicate pair keeps the first converter.
    // The duplicate returns before reaching the graph, so a refused registration adds no graph
    // edge.
    if (!m_converterMap.emplace(ConverterKey(x, y), dev).second) {
        NQLogError("Interface already exists. xDocType(%s) yDocType(%s)", NQDocTypeName(x), NQDocTypeName(y));
        return NQ_WARN_ALREADY_EXISTS;
    }
    NQLogInfo("Register interface success, interfaceType(%s), xDocType(%s) yDocType(%s)",
              NQInterfaceTypeName(NQ_ITF_CONVERT), NQDocTypeName(x), NQDocTypeName(y));
    // The graph edge is added only after the map accepted the converter.
    m_convertGraph.AddConverter(x, y, *dev);
    return NQ_OK;
}

// Only a null dev gets NQ_ERR_INVALID_PARAM. An invalid interface type or doc type yields
// NQ_WARN_NOT_REGISTERED, as an empty slot does.
NQErrorCode NQApi_Impl::UnregisterInterface(INQApi_DevInterface* dev) {
    NQLogDebug("NQApi_Impl::UnregisterInterface");
    if (dev == nullptr) return NQ_ERR_INVALID_PARAM;
    unsigned char type = dev->GetInterfaceType();
    // Converters leave through UnregisterConverter before any validation, mirroring
    // RegisterInterface.
    if (type == NQ_ITF_CONVERT) return UnregisterConverter(dev);
    NQDocType doc = dev->DocType();
    INQApi_DevInterface* current =
        NQIsValidInterfaceType(type) && NQIsValidDocType(doc) ? m_interfaceTable[type][doc] : nullptr;
    if (current == nullptr) {
        NQLogWarn("Not found interface. interfaceType(%s) docType(%s).", NQInterfaceTypeName(type),
                  NQDocTypeName(doc));
        return NQ_WARN_NOT_REGISTERED;
    }
    // The slot is cleared only for the very object that was registered. Another object that
    // reports the same type and doc type leaves the slot untouched.
    if (current != dev) {
        NQLogWarn("Record interface not same with param. interfaceType(%s) docType(%s).",
                  NQInterfaceTypeName(type), NQDocTypeName(doc));
        return NQ_WARN_NOT_REGISTERED;
    }
    m_interfaceTable[type][doc] = nullptr;
    NQLogInfo("Unregister interface success, interfaceType(%s), docType(%s)", NQInterfaceTypeName(type),
              NQDocTypeName(doc));
    return NQ_OK;
}

// The converter's graph edges and cached paths stay: a later conversion along them finds no converter
// for that hop and fails there.
NQErrorCode NQApi_Impl::UnregisterConverter(INQApi_DevInterface* dev) {
    // Without the X2Y base, x falls back to DocType and y to NQDOC_UNKNOWN, only so that the
    // warning has something to print. The x2y null check below rejects such an interface whatever
    // the lookup found.
    auto* x2y = dynamic_cast<INQApi_DevX2YInterface*>(dev);
    NQDocType x = x2y ? x2y->GetXDocType() : dev->DocType();
    NQDocType y = x2y ? x2y->GetYDocType() : NQDOC_UNKNOWN;
    auto it = m_converterMap.find(ConverterKey(x, y));
    if (x2y == nullptr || it == m_converterMap.end()) {
        NQLogWarn("Not found interface. xDocType(%s) yDocType(%s).", NQDocTypeName(x), NQDocTypeName(y));
        return NQ_WARN_NOT_REGISTERED;
    }
    if (it->second != dev) {
        NQLogWarn("Record interface not same with param. xDocType(%s) yDocType(%s).", NQDocTypeName(x),
                  NQDocTypeName(y));
        return NQ_WARN_NOT_REGISTERED;
    }
    m_converterMap.erase(it);
    NQLogInfo("Unregister interface success, interfaceType(%s), xDocType(%s) yDocType(%s)",
              NQInterfaceTypeName(NQ_ITF_CONVERT), NQDocTypeName(x), NQDocTypeName(y));
    return NQ_OK;
}

// Returns null both for invalid arguments and for an empty slot, logging an error in each case.
INQApi_DevInterface* NQApi_Impl::GetInterface(unsigned char interfaceType, NQDocType docType) {
    NQLogDebug("NQApi_Impl::GetInterface");
    if (!NQIsValidInterfaceType(interfaceType)) {
        NQLogError("Unknown %s(%d)", "interfaceType", interfaceType);
        return nullptr;
    }
    if (!NQIsValidDocType(docType)) {
        NQLogError("Unknown %s(%d)", "docType", docType);
        return nullptr;
    }
    NQLogDebug("GetInterface interfaceType(%s), docType(%s)", NQInterfaceTypeName(interfaceType),
               NQDocTypeName(docType));
    INQApi_DevInterface* dev = m_interfaceTable[interfaceType][docType];
    if (dev == nullptr)
        NQLogError("Not found interface. interfaceType(%s) docType(%s).", NQInterfaceTypeName(interfaceType),
                   NQDocTypeName(docType));
    return dev;
}

INQApi_DevInterface* NQApi_Impl::GetX2YInterface(NQDocType x, NQDocType y) {
    NQLogDebug("NQApi_Impl::GetX2YInterface");
    if (!NQIsValidDocType(x)) {
        NQLogError("Unknown %s(%d)", "xDocType", x);
        return nullptr;
    }
    if (!NQIsValidDocType(y)) {
        NQLogError("Unknown %s(%d)", "yDocType", y);
        return nullptr;
    }
    NQLogDebug("GetInterface, interfaceType(%s), xDocType(%s) yDocType(%s)",
               NQInterfaceTypeName(NQ_ITF_CONVERT), NQDocTypeName(x), NQDocTypeName(y));
    // Converter lookup is by exact ordered pair: registering X→Y does not answer a request for
    // Y→X.
    auto it = m_converterMap.find(ConverterKey(x, y));
    if (it == m_converterMap.end()) {
        NQLogError("Not found interface. xDocType(%s) yDocType(%s).", NQDocTypeName(x), NQDocTypeName(y));
        return nullptr;
    }
    return it->second;
}

// Returns false for invalid arguments or an empty slot. Otherwise the registered interface itself
// decides through its CheckSupportMethod.
bool NQApi_Impl::support(unsigned char interfaceType, NQDocType docType, unsigned char method) const {
    if (!NQIsValidInterfaceType(interfaceType) || !NQIsValidDocType(docType)) return false;
    const INQApi_DevInterface* dev = m_interfaceTable[interfaceType][docType];
    return dev != nullptr && dev->CheckSupportMethod(method);
}

bool NQApi_Impl::converterSupport(NQDocType x, NQDocType y, unsigned char method) const {
    if (!NQIsValidDocType(x) || !NQIsValidDocType(y)) return false;
    auto it = m_converterMap.find(ConverterKey(x, y));
    return it != m_converterMap.end() && it->second->CheckSupportMethod(method);
}

// Bits 8–15 of methodCode hold the interface type and bits 0–7 the method, and higher bits are
// ignored. For example, 0x0201 asks interface type 2 about method 1.
bool NQApi_Impl::CheckSupportMethod(NQDocType docType, unsigned int methodCode) {
    return support(static_cast<unsigned char>((methodCode >> 8) & 0xFF), docType,
                   static_cast<unsigned char>(methodCode & 0xFF));
}

// First fills the graph's path cache, then reads the cache. The table therefore holds only the
// pairs for which a search found a path.
NQSharedPtr<NQJson> NQApi_Impl::GetConvertTable() {
    // Search every pair of nodes of different types; this fills the path cache.
    std::vector<NQConvertNode> nodes = m_convertGraph.Nodes();
    // With n nodes this runs up to n·(n−1) searches. Pairs of nodes with the same doc type are not
    // searched.
    for (const auto& a : nodes)
        for (const auto& b : nodes)
            if (a.docType != b.docType) m_convertGraph.FindConvertPath(a, b, nullptr);

    // The lightest cached path per (source type, target type); ties keep the first in key order.
    std::map<std::pair<int32_t, int32_t>, const NQConvertGraph::CachedPath*> best;
    auto cache = m_convertGraph.Cache();
    for (const auto& [key, path] : cache) {
        // Entries with no nodes record a failed search; skipping them keeps unreachable pairs out
        // of the table.
        if (path.nodes.empty()) continue;
        // Distinct cache keys can share one (source doc type, target doc type) pair when several
        // nodes carry the same doc type. Only the strictly lighter path replaces the kept one.
        auto [it, inserted] = best.try_emplace({key.from.docType, key.to.docType}, &path);
        if (!inserted && path.weight < it->second->weight) it->second = &path;
    }

    NQSharedPtr<NQJson> table = NQJsonFactory::CreateObject();
    // best iterates in ascending (source, target) order. Each entry becomes table[source
    // name][target name] = the path's doc type names joined by commas; for example, a path through
    // OFD and then PDF nodes gives "OFD,PDF".
    for (const auto& [types, path] : best) {
        std::string text;
        for (const auto& node : path->nodes) {
            if (!text.empty()) text += ',';
            text += NQDocTypeName(node.docType);
        }
        table->AddObject(NQDocTypeName(types.first))->SetString(NQDocTypeName(types.second), text.c_str());
    }
    return table;
}

}  // namespace zod::api
