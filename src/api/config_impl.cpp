/*
 * Keeps the configuration as one JSON object tree, reached by "/"-separated key paths. Getters go
 * through Find, which never creates anything and returns empty on a bad key or a missing step.
 * Setters go through Parent, which creates the root and any missing intermediate objects. Each
 * getter accepts only certain JSON types and returns 0, 0.0, "", or false for a missing key or
 * another type.
 */
#include "api/config_impl.h"

#include <cstring>

#include "errorpath/logging.h"

INQApiConfig::~INQApiConfig() = default;

namespace zod::api {

namespace {

// Splits a key at "/" dropping empty pieces. False for null keys, keys longer than the limit and keys
// without any piece: such keys address nothing.
bool SplitKey(const char* key, std::vector<std::string>* pieces) {
    if (key == nullptr) return false;
    // strnlen stops after kMaxKeyLength + 1 bytes, so a 255-byte key passes and a 256-byte key is
    // rejected without scanning further.
    size_t len = strnlen(key, NQApiConfig_Impl::kMaxKeyLength + 1);
    if (len > NQApiConfig_Impl::kMaxKeyLength) {
        NQLogWarn("Config key too long (more than %zu bytes)", NQApiConfig_Impl::kMaxKeyLength);
        return false;
    }
    std::string piece;
    // Running i up to len flushes the last piece. "/a//b/" yields "a" and "b", while "///" yields
    // nothing and fails.
    for (size_t i = 0; i <= len; ++i) {
        if (i == len || key[i] == '/') {
            if (!piece.empty()) pieces->push_back(std::move(piece));
            piece.clear();
        } else {
            piece += key[i];
        }
    }
    return !pieces->empty();
}

}  // namespace

NQApiConfig_Impl::NQApiConfig_Impl() = default;
NQApiConfig_Impl::~NQApiConfig_Impl() = default;

NQSharedPtr<NQJson> NQApiConfig_Impl::Find(const char* key) const {
    std::vector<std::string> pieces;
    // With no root yet, every getter misses without creating one.
    if (!m_root || !SplitKey(key, &pieces)) return nullptr;
    NQSharedPtr<NQJson> current = m_root;
    for (const auto& piece : pieces) {
        if (!current->HasMember(piece.c_str())) return nullptr;
        current = current->GetMember(piece.c_str());
        if (!current) return nullptr;
    }
    return current;
}

NQSharedPtr<NQJson> NQApiConfig_Impl::Parent(const char* key, std::string* last) {
    std::vector<std::string> pieces;
    if (!SplitKey(key, &pieces)) return nullptr;
    // The root is created lazily by the first setter.
    if (!m_root) m_root = NQJsonFactory::CreateObject();
    NQSharedPtr<NQJson> current = m_root;
    // Walks all pieces but the last. For "a/b/c" it steps into a and then b, and returns b with
    // last set to "c". If "a" already holds a number, it returns empty and the set fails.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const char* name = pieces[i].c_str();
        if (current->HasMember(name)) {
            NQSharedPtr<NQJson> child = current->GetMember(name);
            if (!child || !child->IsObject()) return nullptr;
            current = child;
        } else {
            current = current->AddObject(name);
        }
    }
    *last = pieces.back();
    return current;
}

int NQApiConfig_Impl::GetInt(const char* key) {
    NQSharedPtr<NQJson> v = Find(key);
    if (!v) return 0;
    int t = v->GetJsonType();
    // Accepts both int and uint values; any other type gives 0.
    return (t == NQJson::kInt || t == NQJson::kUInt) ? v->AsInt(0) : 0;
}

unsigned int NQApiConfig_Impl::GetUInt(const char* key) {
    NQSharedPtr<NQJson> v = Find(key);
    // Only uint values qualify, so a value stored with SetInt reads back as 0 here.
    return v && v->GetJsonType() == NQJson::kUInt ? v->AsUInt(0) : 0;
}

float NQApiConfig_Impl::GetFloat(const char* key) {
    NQSharedPtr<NQJson> v = Find(key);
    if (!v) return 0.0f;
    int t = v->GetJsonType();
    // Float and double values both convert through AsFloat.
    return (t == NQJson::kFloat || t == NQJson::kDouble) ? v->AsFloat(0.0f) : 0.0f;
}

double NQApiConfig_Impl::GetDouble(const char* key) {
    NQSharedPtr<NQJson> v = Find(key);
    return v && v->GetJsonType() == NQJson::kDouble ? v->AsDouble(0.0) : 0.0;
}

const char* NQApiConfig_Impl::GetString(const char* key) {
    NQSharedPtr<NQJson> v = Find(key);
    if (!v || !v->IsString()) return "";
    // Per thread, so that concurrent readers do not overwrite each other's result.
    thread_local std::string value;
    value = v->AsString("").str();
    return value.c_str();
}

bool NQApiConfig_Impl::GetBool(const char* key) {
    NQSharedPtr<NQJson> v = Find(key);
    return v && v->IsBool() ? v->AsBool(false) : false;
}

#define NQ_CONFIG_SETTER(Name, Type)                           \
    bool NQApiConfig_Impl::Name(const char* key, Type value) { \
        std::string last;                                      \
        NQSharedPtr<NQJson> parent = Parent(key, &last);       \
        return parent && parent->Name(last.c_str(), value);    \
    }
// Each setter forwards to the NQJson method of the same name on the parent, using the last key
// piece.
NQ_CONFIG_SETTER(SetInt, int)
NQ_CONFIG_SETTER(SetUInt, unsigned int)
NQ_CONFIG_SETTER(SetFloat, float)
NQ_CONFIG_SETTER(SetDouble, double)
NQ_CONFIG_SETTER(SetBool, bool)
#undef NQ_CONFIG_SETTER

bool NQApiConfig_Impl::SetString(const char* key, const char* value) {
    // A null value is rejected before Parent, so it creates no intermediate objects.
    if (value == nullptr) return false;
    std::string last;
    NQSharedPtr<NQJson> parent = Parent(key, &last);
    return parent && parent->SetString(last.c_str(), value);
}

}  // namespace zod::api
