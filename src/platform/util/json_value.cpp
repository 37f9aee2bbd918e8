#include "platform/util/json_value.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ravuzudez {
namespace {

// Members kept before an object builds its hash index; below this a linear scan is faster.
constexpr size_t kIndexThreshold = 16;

template <typename T>
bool DoubleFits(double d) {
    if (!std::isfinite(d)) return false;
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max());
    } else {
        if (std::trunc(d) != d) return false;
        // The bounds are powers of two, exact in a double: [-2^(n-1), 2^(n-1)) or [0, 2^n).
        double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
        return std::is_signed_v<T> ? d >= -limit && d < limit : d >= 0 && d < limit;
    }
}

// The typed-read rule of NQJson, in one place.
template <typename T>
T ReadNumber(const JsonValue* v, T def) {
    if (!v) return def;
    switch (v->GetJsonType()) {
        case NQJson::kInt: {
            int64_t i = v->RawInt();
            if constexpr (std::is_floating_point_v<T>)
                return static_cast<T>(i);
            else if constexpr (std::is_signed_v<T>)
                return i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max()
                           ? static_cast<T>(i)
                           : def;
            else
                return i >= 0 && static_cast<uint64_t>(i) <= std::numeric_limits<T>::max() ? static_cast<T>(i)
                                                                                           : def;
        }
        case NQJson::kUInt: {
            uint64_t u = v->RawUInt();
            if constexpr (std::is_floating_point_v<T>)
                return static_cast<T>(u);
            else
                return u <= static_cast<uint64_t>(std::numeric_limits<T>::max()) ? static_cast<T>(u) : def;
        }
        case NQJson::kFloat:
        case NQJson::kDouble: {
            double d = v->RawDouble();
            if constexpr (std::is_same_v<T, double>)
                return d;
            else
                return DoubleFits<T>(d) ? static_cast<T>(d) : def;
        }
        default:
            return def;
    }
}

bool ReadBool(const JsonValue* v, bool def) {
    return v && v->GetJsonType() == NQJson::kBool ? v->RawBool() : def;
}

CCA_String ReadString(const JsonValue* v, const char* def) {
    if (v && v->GetJsonType() == NQJson::kString) return CCA_String(v->StringRef());
    return CCA_String(def);
}

}  // namespace

JsonValue::~JsonValue() {
    if (elements_.empty() && members_.empty()) return;
    // Containers whose only owner is this tree are emptied here, one level at a time, so that destroying a
    // deeply nested value does not recurse once per level. Leaves and shared children are released directly.
    std::vector<Ptr> pending;
    auto take = [&pending](JsonValue& v) {
        auto keep = [&pending](Ptr& child) {
            if (child && child.use_count() == 1 && (!child->elements_.empty() || !child->members_.empty()))
                pending.push_back(std::move(child));
        };
        for (Ptr& e : v.elements_) keep(e);
        for (Member& m : v.members_) keep(m.second);
        v.elements_.clear();
        v.members_.clear();
    };
    take(*this);
    while (!pending.empty()) {
        Ptr p = std::move(pending.back());
        pending.pop_back();
        take(*p);
    }
}

void JsonValue::RebuildIndex() {
    if (members_.size() <= kIndexThreshold) {
        index_.reset();
        return;
    }
    if (!index_) index_ = std::make_unique<std::unordered_map<std::string, size_t>>();
    index_->clear();
    for (size_t i = 0; i < members_.size(); ++i) index_->emplace(members_[i].first, i);
}

const JsonValue::Ptr* JsonValue::FindMember(std::string_view key) const {
    if (type_ != kObject) return nullptr;
    if (index_) {
        auto it = index_->find(std::string(key));
        return it == index_->end() ? nullptr : &members_[it->second].second;
    }
    for (const Member& m : members_)
        if (m.first == key) return &m.second;
    return nullptr;
}

const JsonValue* JsonValue::Lookup(const char* key) const {
    const Ptr* slot = key ? FindMember(key) : nullptr;
    return slot ? slot->get() : nullptr;
}

void JsonValue::PutMember(std::string_view key, Ptr v) {
    if (const Ptr* slot = FindMember(key)) {
        *const_cast<Ptr*>(slot) = std::move(v);
        return;
    }
    members_.emplace_back(key, std::move(v));
    if (index_)
        index_->emplace(members_.back().first, members_.size() - 1);
    else if (members_.size() > kIndexThreshold)
        RebuildIndex();
}

const JsonValue* JsonValue::ElementAt(int index) const {
    if (index < 0) return nullptr;
    size_t i = static_cast<size_t>(index);
    if (type_ == kArray) return i < elements_.size() ? elements_[i].get() : nullptr;
    if (type_ == kObject) return i < members_.size() ? members_[i].second.get() : nullptr;
    return nullptr;
}

int JsonValue::AsInt(int def) const { return ReadNumber(this, def); }
unsigned int JsonValue::AsUInt(unsigned int def) const { return ReadNumber(this, def); }
int64_t JsonValue::AsInt64(int64_t def) const { return ReadNumber(this, def); }
uint64_t JsonValue::AsUInt64(uint64_t def) const { return ReadNumber(this, def); }
float JsonValue::AsFloat(float def) const { return ReadNumber(this, def); }
double JsonValue::AsDouble(double def) const { return ReadNumber(this, def); }
bool JsonValue::AsBool(bool def) const { return ReadBool(this, def); }
CCA_String JsonValue::AsString(const char* def) const { return ReadString(this, def); }

NQSharedPtr<NQJson> JsonValue::GetMember(const char* key) const {
    const Ptr* slot = key ? FindMember(key) : nullptr;
    return slot ? *slot : nullptr;
}

int JsonValue::GetInt(const char* key, int def) const { return ReadNumber(Lookup(key), def); }
unsigned int JsonValue::GetUInt(const char* key, unsigned int def) const {
    return ReadNumber(Lookup(key), def);
}
int64_t JsonValue::GetInt64(const char* key, int64_t def) const { return ReadNumber(Lookup(key), def); }
uint64_t JsonValue::GetUInt64(const char* key, uint64_t def) const { return ReadNumber(Lookup(key), def); }
float JsonValue::GetFloat(const char* key, float def) const { return ReadNumber(Lookup(key), def); }
double JsonValue::GetDouble(const char* key, double def) const { return ReadNumber(Lookup(key), def); }
bool JsonValue::GetBool(const char* key, bool def) const { return ReadBool(Lookup(key), def); }
CCA_String JsonValue::GetString(const char* key, const char* def) const {
    return ReadString(Lookup(key), def);
}

std::vector<CCA_String> JsonValue::MemberNames() const {
    std::vector<CCA_String> names;
    names.reserve(members_.size());
    for (const Member& m : members_) names.emplace_back(m.first);
    return names;
}

int JsonValue::Size() const {
    if (type_ == kArray) return static_cast<int>(elements_.size());
    if (type_ == kObject) return static_cast<int>(members_.size());
    return 0;
}

NQSharedPtr<NQJson> JsonValue::At(int index) const {
    if (index < 0) return nullptr;
    size_t i = static_cast<size_t>(index);
    if (type_ == kArray && i < elements_.size()) return elements_[i];
    if (type_ == kObject && i < members_.size()) return members_[i].second;
    return nullptr;
}

int JsonValue::GetIntAt(int index, int def) const { return ReadNumber(ElementAt(index), def); }
int64_t JsonValue::GetInt64At(int index, int64_t def) const { return ReadNumber(ElementAt(index), def); }
float JsonValue::GetFloatAt(int index, float def) const { return ReadNumber(ElementAt(index), def); }
double JsonValue::GetDoubleAt(int index, double def) const { return ReadNumber(ElementAt(index), def); }
bool JsonValue::GetBoolAt(int index, bool def) const { return ReadBool(ElementAt(index), def); }
CCA_String JsonValue::GetStringAt(int index, const char* def) const {
    return ReadString(ElementAt(index), def);
}

bool JsonValue::Set(const char* key, Ptr value) {
    if (type_ != kObject || !key) return false;
    PutMember(key, std::move(value));
    return true;
}

bool JsonValue::IsInside(const JsonValue& value) const {
    std::vector<const JsonValue*> pending{&value};
    while (!pending.empty()) {
        const JsonValue* v = pending.back();
        pending.pop_back();
        if (v == this) return true;
        for (const Ptr& e : v->elements_) pending.push_back(e.get());
        for (const Member& m : v->members_) pending.push_back(m.second.get());
    }
    return false;
}

bool JsonValue::SetMember(const char* key, NQSharedPtr<NQJson> value) {
    if (type_ != kObject || !key) return false;
    Ptr v = value ? Adopt(value) : std::make_shared<JsonValue>(kNull);
    if (IsInside(*v)) return false;
    PutMember(key, std::move(v));
    return true;
}

bool JsonValue::RemoveMember(const char* key) {
    if (type_ != kObject || !key) return false;
    for (size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].first == key) {
            members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
            RebuildIndex();
            return true;
        }
    }
    return false;
}

NQSharedPtr<NQJson> JsonValue::AddContainer(const char* key, int type) {
    if (type_ != kObject || !key) return nullptr;
    NQSharedPtr<NQJson> existing = GetMember(key);
    if (existing && existing->GetJsonType() == type) return existing;
    auto fresh = std::make_shared<JsonValue>(type);
    PutMember(key, fresh);
    return fresh;
}

bool JsonValue::Insert(Ptr value, int pos) {
    if (type_ != kArray) return false;
    if (pos == -1 || static_cast<size_t>(pos) == elements_.size()) {
        elements_.push_back(std::move(value));
        return true;
    }
    if (pos < 0 || static_cast<size_t>(pos) > elements_.size()) return false;
    elements_.insert(elements_.begin() + pos, std::move(value));
    return true;
}

bool JsonValue::AppendValue(NQSharedPtr<NQJson> value, int pos) {
    if (type_ != kArray) return false;
    Ptr v = value ? Adopt(value) : std::make_shared<JsonValue>(kNull);
    if (IsInside(*v)) return false;
    return Insert(std::move(v), pos);
}

NQSharedPtr<NQJson> JsonValue::AppendObject() {
    auto fresh = std::make_shared<JsonValue>(kObject);
    return Insert(fresh, -1) ? fresh : nullptr;
}

NQSharedPtr<NQJson> JsonValue::AppendArray() {
    auto fresh = std::make_shared<JsonValue>(kArray);
    return Insert(fresh, -1) ? fresh : nullptr;
}

bool JsonValue::RemoveAt(int index) {
    if (type_ != kArray || index < 0 || static_cast<size_t>(index) >= elements_.size()) return false;
    elements_.erase(elements_.begin() + index);
    return true;
}

void JsonValue::Clear() {
    elements_.clear();
    members_.clear();
    index_.reset();
}

NQSharedPtr<NQJson> JsonValue::DeepCopy() const {
    auto root = std::make_shared<JsonValue>(type_);
    // Explicit work list: copies of deep trees must not recurse once per level.
    std::vector<std::pair<const JsonValue*, JsonValue*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        auto [src, dst] = pending.back();
        pending.pop_back();
        dst->n_ = src->n_;
        dst->s_ = src->s_;
        dst->elements_.reserve(src->elements_.size());
        for (const Ptr& e : src->elements_) {
            auto c = std::make_shared<JsonValue>(e->type_);
            pending.emplace_back(e.get(), c.get());
            dst->elements_.push_back(std::move(c));
        }
        dst->members_.reserve(src->members_.size());
        for (const Member& m : src->members_) {
            auto c = std::make_shared<JsonValue>(m.second->type_);
            pending.emplace_back(m.second.get(), c.get());
            dst->members_.emplace_back(m.first, std::move(c));
        }
        dst->RebuildIndex();
    }
    return root;
}

bool JsonValue::Equals(const NQJson& other) const {
    const auto* o = dynamic_cast<const JsonValue*>(&other);
    if (!o) return Adopt(std::const_pointer_cast<NQJson>(other.DeepCopy()))->Equals(*this);
    std::vector<std::pair<const JsonValue*, const JsonValue*>> pending{{this, o}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (a->type_ != b->type_) return false;
        switch (a->type_) {
            case kInt:
                if (a->n_.i != b->n_.i) return false;
                break;
            case kUInt:
                if (a->n_.u != b->n_.u) return false;
                break;
            case kFloat:
            case kDouble:
                if (!(a->n_.d == b->n_.d) && !(std::isnan(a->n_.d) && std::isnan(b->n_.d))) return false;
                break;
            case kBool:
                if (a->n_.b != b->n_.b) return false;
                break;
            case kString:
                if (a->s_ != b->s_) return false;
                break;
            case kArray:
                if (a->elements_.size() != b->elements_.size()) return false;
                for (size_t i = 0; i < a->elements_.size(); ++i)
                    pending.emplace_back(a->elements_[i].get(), b->elements_[i].get());
                break;
            case kObject:
                if (a->members_.size() != b->members_.size()) return false;
                for (size_t i = 0; i < a->members_.size(); ++i) {
                    if (a->members_[i].first != b->members_[i].first) return false;
                    pending.emplace_back(a->members_[i].second.get(), b->members_[i].second.get());
                }
                break;
            default:
                break;
        }
    }
    return true;
}

JsonValue::Ptr JsonValue::Adopt(const NQSharedPtr<NQJson>& value) {
    if (auto own = std::dynamic_pointer_cast<JsonValue>(value)) return own;
    // A value from another NQJson implementation: rebuild it through the virtual interface.
    const NQJson& v = *value;
    switch (v.GetJsonType()) {
        case kInt:
            return MakeInt(v.AsInt64());
        case kUInt:
            return MakeUInt(v.AsUInt64());
        case kFloat:
            return MakeFloat(v.AsFloat());
        case kDouble:
            return MakeDouble(v.AsDouble());
        case kBool:
            return MakeBool(v.AsBool());
        case kString:
            return MakeString(v.AsString().str());
        case kArray: {
            auto arr = std::make_shared<JsonValue>(kArray);
            for (int i = 0; i < v.Size(); ++i) {
                NQSharedPtr<NQJson> e = v.At(i);
                arr->elements_.push_back(e ? Adopt(e) : std::make_shared<JsonValue>(kNull));
            }
            return arr;
        }
        case kObject: {
            auto obj = std::make_shared<JsonValue>(kObject);
            for (const CCA_String& name : v.MemberNames()) {
                NQSharedPtr<NQJson> m = v.GetMember(name);
                obj->PutMember(name.c_str(), m ? Adopt(m) : std::make_shared<JsonValue>(kNull));
            }
            return obj;
        }
        default:
            return std::make_shared<JsonValue>(kNull);
    }
}

}  // namespace ravuzudez

NQJson::~NQJson() = default;

const char* NQJson::TypeName(int type) {
    static const char* const kNames[] = {"null",   "int",  "uint",  "float", "double",
                                         "string", "bool", "array", "object"};
    return type >= 0 && type <= kObject ? kNames[type] : "unknown";
}
