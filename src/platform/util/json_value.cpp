/*
 * Implements a compact, reference-counted JSON tree behind the NQJson interface. Every value is a
 * JsonItem made of a 64-bit payload and a tag byte: numbers and bools sit in the payload, and so
 * do strings of up to 8 bytes; longer strings point to a HeapText, and arrays and objects point to
 * a JsonValue node. That node's block holds payloads, member names and tags side by side. Member
 * names come from a process-wide pool, and objects with more than kIndexThreshold members keep a
 * hash index. Set, Insert, PushItem and PutItem take ownership of the item they receive and free
 * it when they fail, while Release, IsInside, DeepCopy and Equals walk trees with explicit work
 * lists.
 */
#include "platform/util/json_value.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ravuzudez {

// The items of an array or object: a header, then capacity values, (objects only) capacity member names,
// then capacity tags, all in one block.
struct JsonValue::Items {
    // Items in use; the slots from size up to capacity hold nothing.
    uint32_t size;
    uint32_t capacity;
    // The string_view keys view the JsonKey texts, which stay in place while their key lives;
    // values are slot positions in Bits and Keys.
    std::unordered_map<std::string_view, uint32_t>* index;  // name -> position, for large objects only

    uint64_t* Bits() { return reinterpret_cast<uint64_t*>(this + 1); }
    const JsonKey** Keys() { return reinterpret_cast<const JsonKey**>(Bits() + capacity); }
    // In arrays the tags follow the payloads directly; objects place the key pointers between
    // them.
    uint8_t* Tags(bool object) {
        return object ? reinterpret_cast<uint8_t*>(Keys() + capacity)
                      : reinterpret_cast<uint8_t*>(Bits() + capacity);
    }
    // On 64-bit targets each slot costs 8 payload bytes plus 1 tag byte, and 8 more for a key
    // pointer in objects, so an object of capacity 4 takes sizeof(Items) + 68 bytes.
    static size_t Bytes(uint32_t capacity, bool object) {
        return sizeof(Items) + capacity * (sizeof(uint64_t) + (object ? sizeof(JsonKey*) : 0) + 1);
    }
};

namespace {

// Members kept before an object builds its hash index; below this a linear scan is faster.
constexpr uint32_t kIndexThreshold = 16;
// Member names up to this length are shared through the pool while it holds fewer than kMaxPooledKeys
// names; the bound keeps hostile input (millions of distinct names) from growing it without end.
constexpr size_t kMaxPooledKeyLength = 64;
constexpr size_t kMaxPooledKeys = 8192;
// Caps the item count so that counts and indexes still fit the int used by Size and the index
// arguments.
constexpr uint32_t kMaxItems = std::numeric_limits<int>::max();

// Text longer than 8 bytes: length bytes and a NUL follow the header.
struct HeapText {
    // Text bytes, not counting the NUL that follows them.
    size_t length;
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
};

// Header and text share one allocation with a NUL after the text. A pooled key belongs to the
// KeyPool, and FreeKey never deletes it.
JsonKey* NewKey(std::string_view text, uint32_t pooled) {
    auto* key = static_cast<JsonKey*>(::operator new(sizeof(JsonKey) + text.size() + 1));
    key->length = static_cast<uint32_t>(text.size());
    key->pooled = pooled;
    char* out = reinterpret_cast<char*>(key + 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return key;
}

void FreeKey(const JsonKey* key) {
    if (key && !key->pooled) ::operator delete(const_cast<JsonKey*>(key));
}

// The process-wide member names: a page's objects all use the same few names, so each is stored once.
class KeyPool {
public:
    // Short names are looked up and, while the pool has room, added under the mutex, so equal
    // names share one key across threads. Long names, and names that arrive after the pool is
    // full, get a private copy that FreeKey deletes later. Pooled keys are never removed, so the
    // views in keys_ stay valid.
    const JsonKey* Get(std::string_view text) {
        if (text.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("JSON member name");
        if (text.size() <= kMaxPooledKeyLength) {
            std::lock_guard<std::mutex> hold(mutex_);
            auto it = keys_.find(text);
            if (it != keys_.end()) return it->second;
            if (keys_.size() < kMaxPooledKeys) {
                JsonKey* key = NewKey(text, 1);
                keys_.emplace(key->View(), key);
                return key;
            }
        }
        return NewKey(text, 0);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string_view, const JsonKey*> keys_;  // views into the keys, which never go
};

KeyPool& Pool() {
    static KeyPool* pool = new KeyPool;  // never destroyed: trees in static storage may outlive it
    return *pool;
}

// Pooled keys are shared as they are; private ones are duplicated so that each object frees only
// its own.
const JsonKey* CopyKey(const JsonKey* key) { return key->pooled ? key : NewKey(key->View(), 0); }

// An inline string keeps length+1 in the tag's high nibble; a zero nibble means the payload is the
// address of a HeapText.
bool IsHeapText(uint8_t tag) { return (tag & 0x0F) == NQJson::kString && (tag >> 4) == 0; }

template <typename T>
bool DoubleFits(double d) {
    if (!std::isfinite(d)) return false;
    // A float must be finite and within plus or minus FLT_MAX, so 1e39 read as a float gives the
    // default.
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max());
    } else {
        // Fractions are refused: 2.5 read as int gives the default, while 3.0 gives 3.
        if (std::trunc(d) != d) return false;
        // The bounds are powers of two, exact in a double: [-2^(n-1), 2^(n-1)) or [0, 2^n).
        double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
        // For int, digits is 31, so limit is 2^31: 2147483647.0 fits and 2147483648.0 does not.
        return std::is_signed_v<T> ? d >= -limit && d < limit : d >= 0 && d < limit;
    }
}

// The typed-read rule of NQJson, in one place (found: the item exists).
template <typename T>
T ReadNumber(bool found, const JsonItem& v, T def) {
    // Integers convert when they lie in T's range, and every integer converts to a floating type.
    // Reals must pass DoubleFits; strings, bools, null and containers give def.
    if (!found) return def;
    switch (v.Type()) {
        case NQJson::kInt: {
            int64_t i = v.Int();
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
        // For example, 3000000000 stored as a UInt and read through AsInt is above INT_MAX, so the
        // result is def.
        case NQJson::kUInt: {
            uint64_t u = v.UInt();
            if constexpr (std::is_floating_point_v<T>)
                return static_cast<T>(u);
            else
                return u <= static_cast<uint64_t>(std::numeric_limits<T>::max()) ? static_cast<T>(u) : def;
        }
        case NQJson::kFloat:
        case NQJson::kDouble: {
            double d = v.Double();
            // Doubles come back unchanged, NaN included.
            if constexpr (std::is_same_v<T, double>)
                return d;
            else
                return DoubleFits<T>(d) ? static_cast<T>(d) : def;
        }
        default:
            return def;
    }
}

bool ReadBool(bool found, const JsonItem& v, bool def) {
    return found && v.Type() == NQJson::kBool ? v.Bool() : def;
}

// Only a string item yields text; a number is not formatted, and def is returned instead.
CCA_String ReadString(bool found, const JsonItem& v, const char* def) {
    if (found && v.Type() == NQJson::kString) {
        std::string_view text = v.Text();
        return CCA_String(std::string(text));
    }
    return CCA_String(def);
}

}  // namespace

// ---- JsonItem ----

double JsonItem::Double() const {
    double d;
    // memcpy reinterprets the stored bits as a double without breaking aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string_view JsonItem::Text() const {
    // The high nibble is length+1, so "abc" has nibble 4 and its 3 bytes are read straight from
    // the payload.
    if (tag >> 4) return {reinterpret_cast<const char*>(&bits), static_cast<size_t>((tag >> 4) - 1)};
    const auto* heap = reinterpret_cast<const HeapText*>(static_cast<uintptr_t>(bits));
    return {heap->Text(), heap->length};
}

JsonItem JsonItem::MakeReal(double v, int type) {
    JsonItem item;
    std::memcpy(&item.bits, &v, sizeof v);
    item.tag = static_cast<uint8_t>(type);
    return item;
}

JsonItem JsonItem::MakeText(std::string_view text) {
    JsonItem item;
    // Up to 8 bytes fit in the payload, and an 8-byte text gets nibble 9, which still fits in four
    // bits. The inline copy has no NUL, so readers must use the view's length.
    if (text.size() <= sizeof item.bits) {
        std::memcpy(&item.bits, text.data(), text.size());
        item.tag = static_cast<uint8_t>(NQJson::kString | ((text.size() + 1) << 4));
        return item;
    }
    // Longer text gets a HeapText with a trailing NUL; the payload keeps its address and the high
    // nibble stays 0.
    auto* heap = static_cast<HeapText*>(::operator new(sizeof(HeapText) + text.size() + 1));
    heap->length = text.size();
    char* out = reinterpret_cast<char*>(heap + 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    item.bits = reinterpret_cast<uintptr_t>(heap);
    item.tag = NQJson::kString;
    return item;
}

JsonItem JsonItem::MakeContainer(int type) {
    // The node starts with bits 0, meaning no block, so an empty container allocates nothing until
    // its first item arrives. The returned item owns the node.
    auto* node = new JsonValue(JsonItem{0, static_cast<uint8_t>(type)});
    return {reinterpret_cast<uintptr_t>(node), static_cast<uint8_t>(type)};
}

JsonItem JsonItem::Refer(JsonValue* node) {
    // Each Refer must be matched by one Free or Release of the returned item.
    node->refs_.fetch_add(1, std::memory_order_relaxed);
    return {reinterpret_cast<uintptr_t>(node), static_cast<uint8_t>(node->GetJsonType())};
}

// Returns an item the caller owns on its own: heap text is duplicated, containers gain a reference
// and inline values are copied bit for bit.
JsonItem JsonItem::CopyScalar() const {
    if (IsHeapText(tag)) return MakeText(Text());
    if (IsContainer()) return Refer(Node());
    return *this;
}

// Releases whatever the item owns and resets it to null, so calling Free a second time does
// nothing.
void JsonItem::Free() {
    if (IsHeapText(tag))
        ::operator delete(reinterpret_cast<HeapText*>(static_cast<uintptr_t>(bits)));
    else if (IsContainer())
        JsonValue::Release(Node());
    bits = 0;
    tag = NQJson::kNull;
}

// ---- JsonValue: life ----

JsonValue::Ptr JsonValue::Make(JsonItem item) {
    if (item.IsContainer()) return Ptr(item.Node(), &JsonValue::Release);  // the item's reference moves over
    JsonValue* node;
    try {
        // A non-container gets a new node wrapping the item. If that allocation throws, the item
        // is freed before rethrowing so its heap text is not lost.
        node = new JsonValue(item);
    } catch (...) {
        item.Free();
        throw;
    }
    return Ptr(node, &JsonValue::Release);
}

JsonValue::Ptr JsonValue::Share(JsonValue* node) {
    // The new shared pointer holds this reference, and its deleter Release drops it again.
    node->refs_.fetch_add(1, std::memory_order_relaxed);
    return Ptr(node, &JsonValue::Release);
}

void JsonValue::Release(JsonValue* node) {
    // Only the caller that drops the last reference tears the node down; acq_rel makes writes made
    // through other references visible first.
    if (!node || node->refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Children whose last reference goes with their parent are freed from this list, one level at a time,
    // so that freeing a deeply nested value does not recurse once per level.
    std::vector<JsonValue*> pending;
    for (JsonValue* cur = node;;) {
        int type = cur->GetJsonType();
        if (type == kArray || type == kObject) {
            if (Items* b = cur->Block()) {
                bool object = type == kObject;
                uint8_t* tags = b->Tags(object);
                // A container child loses this parent's reference and is queued only if that was
                // its last one. Other items free their own heap text, and object keys are freed
                // unless pooled.
                for (uint32_t i = 0; i < b->size; ++i) {
                    JsonItem item{b->Bits()[i], tags[i]};
                    if (item.IsContainer()) {
                        JsonValue* child = item.Node();
                        if (child->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                            pending.push_back(child);
                    } else {
                        item.Free();
                    }
                    if (object) FreeKey(b->Keys()[i]);
                }
                delete b->index;
                ::operator delete(b);
            }
        } else {
            // A scalar node keeps its item directly in bits_ and tag_.
            JsonItem{cur->bits_, cur->tag_}.Free();
        }
        delete cur;
        if (pending.empty()) break;
        cur = pending.back();
        pending.pop_back();
    }
}

// ---- JsonValue: storage ----

JsonValue::Items* JsonValue::Block() const {
    int type = GetJsonType();
    // For a container, bits_ holds the block address, or 0 while the container has never held an
    // item.
    return type == kArray || type == kObject ? reinterpret_cast<Items*>(static_cast<uintptr_t>(bits_))
                                             : nullptr;
}

JsonItem JsonValue::Self() const {
    int type = GetJsonType();
    // A container's item points at this node without adding a reference, so it must not be freed
    // or kept beyond the node's life.
    if (type == kArray || type == kObject) return {reinterpret_cast<uintptr_t>(this), tag_};
    return {bits_, tag_};
}

uint32_t JsonValue::Count() const {
    Items* b = Block();
    return b ? b->size : 0;
}

JsonItem JsonValue::ItemAt(uint32_t i) const {
    Items* b = Block();
    // No bounds check is made, so i must be below Count.
    return {b->Bits()[i], b->Tags(GetJsonType() == kObject)[i]};
}

std::string_view JsonValue::KeyAt(uint32_t i) const { return Block()->Keys()[i]->View(); }

// Resizes the block to capacity, never below size. Payloads, keys and tags are copied one by one
// because their offsets depend on capacity, while the hash index moves over as it is since
// positions do not change.
void JsonValue::Reserve(uint32_t capacity) {
    Items* old = Block();
    uint32_t size = old ? old->size : 0;
    if (capacity < size) capacity = size;
    if (old ? old->capacity == capacity : capacity == 0) return;
    if (capacity == 0) {  // empty: no block at all
        delete old->index;
        ::operator delete(old);
        bits_ = 0;
        return;
    }
    bool object = GetJsonType() == kObject;
    auto* b = static_cast<Items*>(::operator new(Items::Bytes(capacity, object)));
    b->size = size;
    b->capacity = capacity;
    b->index = old ? old->index : nullptr;
    if (old) {
        std::memcpy(b->Bits(), old->Bits(), size * sizeof(uint64_t));
        if (object) std::memcpy(b->Keys(), old->Keys(), size * sizeof(JsonKey*));
        std::memcpy(b->Tags(object), old->Tags(object), size);
        ::operator delete(old);
    }
    bits_ = reinterpret_cast<uintptr_t>(b);
}

namespace {
// Room for one more item: grows by half (from 2), so large arrays are copied few times and small objects
// waste little.
uint32_t Grown(uint32_t capacity) {
    if (capacity >= kMaxItems) throw std::length_error("JSON container too large");
    // Growth runs 0→2, 2→3, 3→4, 4→6, 6→9, 9→13. The 64-bit sum cannot wrap before it is capped at
    // kMaxItems.
    uint64_t next = capacity < 2 ? 2 : capacity + capacity / 2;
    return static_cast<uint32_t>(next > kMaxItems ? kMaxItems : next);
}
}  // namespace

// Uses the array tag layout, so it serves arrays only. If growing throws, the item is freed so the
// caller's value is not leaked.
void JsonValue::PushItem(JsonItem item) {
    Items* b = Block();
    if (!b || b->size == b->capacity) {
        try {
            Reserve(Grown(b ? b->capacity : 0));
        } catch (...) {
            item.Free();
            throw;
        }
        b = Block();
    }
    b->Bits()[b->size] = item.bits;
    b->Tags(false)[b->size] = item.tag;
    ++b->size;
}

// The displaced item is freed, which releases its heap text or container reference.
void JsonValue::SetItemAt(uint32_t i, JsonItem item) {
    Items* b = Block();
    bool object = GetJsonType() == kObject;
    JsonItem old{b->Bits()[i], b->Tags(object)[i]};
    b->Bits()[i] = item.bits;
    b->Tags(object)[i] = item.tag;
    old.Free();
}

void JsonValue::PutItem(std::string_view key, JsonItem item) {
    // An existing name is replaced in place and keeps its position. For a new name, the key is
    // obtained and room is made before anything is stored, so on failure both the key and the item
    // are freed and the object is unchanged. The index is updated entry by entry, or built when
    // the 17th member arrives.
    int64_t found = Find(key);
    if (found >= 0) {
        SetItemAt(static_cast<uint32_t>(found), item);
        return;
    }
    const JsonKey* name = nullptr;
    try {
        name = Pool().Get(key);
        Items* b = Block();
        if (!b || b->size == b->capacity) Reserve(Grown(b ? b->capacity : 0));
    } catch (...) {
        FreeKey(name);
        item.Free();
        throw;
    }
    Items* b = Block();
    uint32_t at = b->size;
    b->Bits()[at] = item.bits;
    b->Keys()[at] = name;
    b->Tags(true)[at] = item.tag;
    ++b->size;
    if (b->index)
        b->index->emplace(name->View(), at);
    else if (b->size > kIndexThreshold)
        RebuildIndex();
}

void JsonValue::RebuildIndex() {
    Items* b = Block();
    if (!b) return;
    // At 16 members or fewer the index is dropped and Find falls back to a linear scan. Otherwise
    // the index is rebuilt from scratch, because RemoveMember shifts positions.
    if (b->size <= kIndexThreshold) {
        delete b->index;
        b->index = nullptr;
        return;
    }
    if (!b->index) b->index = new std::unordered_map<std::string_view, uint32_t>();
    b->index->clear();
    b->index->reserve(b->size);
    // The first of equal names wins, as a linear scan finds it.
    for (uint32_t i = 0; i < b->size; ++i) b->index->emplace(b->Keys()[i]->View(), i);
}

int64_t JsonValue::Find(std::string_view key) const {
    // Non-objects and objects with no block find nothing (-1).
    if (GetJsonType() != kObject) return -1;
    Items* b = Block();
    if (!b) return -1;
    if (b->index) {
        auto it = b->index->find(key);
        return it == b->index->end() ? -1 : static_cast<int64_t>(it->second);
    }
    const JsonKey* const* keys = b->Keys();
    // The scan compares lengths before bytes and returns the first equal name in stored order.
    for (uint32_t i = 0; i < b->size; ++i)
        if (keys[i]->length == key.size() && std::memcmp(keys[i]->Text(), key.data(), key.size()) == 0)
            return i;
    return -1;
}

bool JsonValue::MemberItem(const char* key, JsonItem& item) const {
    int64_t i = Find(key);
    if (i < 0) return false;
    item = ItemAt(static_cast<uint32_t>(i));
    return true;
}

bool JsonValue::ElementItem(int index, JsonItem& item) const {
    // A negative or out-of-range index returns false and leaves item untouched.
    if (index < 0 || static_cast<uint32_t>(index) >= Count()) return false;
    item = ItemAt(static_cast<uint32_t>(index));
    return true;
}

// ---- JsonValue: reads ----

int JsonValue::AsInt(int def) const { return ReadNumber(true, Self(), def); }
// Each As* reads this node's own item as found, so a scalar node converts by ReadNumber's rules
// and a container node gives def.
unsigned int JsonValue::AsUInt(unsigned int def) const { return ReadNumber(true, Self(), def); }
int64_t JsonValue::AsInt64(int64_t def) const { return ReadNumber(true, Self(), def); }
uint64_t JsonValue::AsUInt64(uint64_t def) const { return ReadNumber(true, Self(), def); }
float JsonValue::AsFloat(float def) const { return ReadNumber(true, Self(), def); }
double JsonValue::AsDouble(double def) const { return ReadNumber(true, Self(), def); }
bool JsonValue::AsBool(bool def) const { return ReadBool(true, Self(), def); }
CCA_String JsonValue::AsString(const char* def) const {
    JsonItem self = Self();
    return ReadString(true, self, def);
}

namespace {
// The stored item handed out: containers shared, scalars as a fresh copy.
NQSharedPtr<NQJson> HandOut(const JsonItem& item) {
    // Because containers are shared, edits through a returned object or array appear in this tree;
    // a returned scalar is detached from it.
    if (item.IsContainer()) return JsonValue::Share(item.Node());
    return JsonValue::Make(item.CopyScalar());
}
}  // namespace

NQSharedPtr<NQJson> JsonValue::GetMember(const char* key) const {
    JsonItem item;
    return MemberItem(key, item) ? HandOut(item) : nullptr;
}

// Defines one member getter per type: it looks the key up and converts through Reader, giving def
// when the name is absent or the value does not convert.
#define ZOD_MEMBER_READ(Type, Name, Reader)                 \
    Type JsonValue::Name(const char* key, Type def) const { \
        JsonItem item;                                      \
        bool found = MemberItem(key, item);                 \
        return Reader(found, item, def);                    \
    }
ZOD_MEMBER_READ(int, GetInt, ReadNumber)
ZOD_MEMBER_READ(unsigned int, GetUInt, ReadNumber)
ZOD_MEMBER_READ(int64_t, GetInt64, ReadNumber)
ZOD_MEMBER_READ(uint64_t, GetUInt64, ReadNumber)
ZOD_MEMBER_READ(float, GetFloat, ReadNumber)
ZOD_MEMBER_READ(double, GetDouble, ReadNumber)
ZOD_MEMBER_READ(bool, GetBool, ReadBool)
#undef ZOD_MEMBER_READ

CCA_String JsonValue::GetString(const char* key, const char* def) const {
    JsonItem item;
    bool found = MemberItem(key, item);
    return ReadString(found, item, def);
}

std::vector<CCA_String> JsonValue::MemberNames() const {
    std::vector<CCA_String> names;
    // Names come back in stored order; a non-object gives an empty list.
    if (GetJsonType() != kObject) return names;
    uint32_t n = Count();
    names.reserve(n);
    for (uint32_t i = 0; i < n; ++i) names.emplace_back(std::string(KeyAt(i)));
    return names;
}

int JsonValue::Size() const { return static_cast<int>(Count()); }

NQSharedPtr<NQJson> JsonValue::At(int index) const {
    JsonItem item;
    return ElementItem(index, item) ? HandOut(item) : nullptr;
}

#define ZOD_ELEMENT_READ(Type, Name, Reader)          \
    Type JsonValue::Name(int index, Type def) const { \
        JsonItem item;                                \
        bool found = ElementItem(index, item);        \
        return Reader(found, item, def);              \
    }
ZOD_ELEMENT_READ(int, GetIntAt, ReadNumber)
ZOD_ELEMENT_READ(int64_t, GetInt64At, ReadNumber)
ZOD_ELEMENT_READ(float, GetFloatAt, ReadNumber)
ZOD_ELEMENT_READ(double, GetDoubleAt, ReadNumber)
ZOD_ELEMENT_READ(bool, GetBoolAt, ReadBool)
#undef ZOD_ELEMENT_READ

CCA_String JsonValue::GetStringAt(int index, const char* def) const {
    JsonItem item;
    bool found = ElementItem(index, item);
    return ReadString(found, item, def);
}

// ---- JsonValue: writes ----

bool JsonValue::Set(const char* key, JsonItem item) {
    // The item is freed even on refusal, since Set owns it either way.
    if (GetJsonType() != kObject || !key) {
        item.Free();
        return false;
    }
    PutItem(key, item);
    return true;
}

bool JsonValue::SetString(const char* key, const char* value) {
    if (GetJsonType() != kObject || !key) return false;
    // A null value is stored as the empty string.
    return Set(key, JsonItem::MakeText(value ? value : ""));
}

bool JsonValue::AppendString(const char* value, int pos) {
    if (GetJsonType() != kArray) return false;
    return Insert(JsonItem::MakeText(value ? value : ""), pos);
}

// Walks node's subtree with an explicit stack and reports whether this node is reached, that is,
// whether this is node itself or nested in it.
bool JsonValue::IsInside(const JsonValue* node) const {
    std::vector<const JsonValue*> pending{node};
    while (!pending.empty()) {
        const JsonValue* v = pending.back();
        pending.pop_back();
        if (v == this) return true;
        uint32_t n = v->Count();
        for (uint32_t i = 0; i < n; ++i) {
            JsonItem item = v->ItemAt(i);
            if (item.IsContainer()) pending.push_back(item.Node());
        }
    }
    return false;
}

// Turns value into an item this tree owns: null becomes JSON null, scalars are copied and
// containers are shared by reference. It fails only when this node lies inside value, since
// storing value would form a cycle whose reference counts never reach zero.
bool JsonValue::ItemFor(const NQSharedPtr<NQJson>& value, JsonItem& item) const {
    if (!value) {
        item = JsonItem{};
        return true;
    }
    Ptr v = Adopt(value);
    if (!v->Self().IsContainer()) {
        item = v->Self().CopyScalar();
        return true;
    }
    if (IsInside(v.get())) return false;
    // A value stored whole is usually finished: its block shrinks to its size.
    v->ShrinkToFit();
    item = JsonItem::Refer(v.get());
    return true;
}

bool JsonValue::SetMember(const char* key, NQSharedPtr<NQJson> value) {
    if (GetJsonType() != kObject || !key) return false;
    JsonItem item;
    // On a refused cycle the object is left unchanged.
    if (!ItemFor(value, item)) return false;
    PutItem(key, item);
    return true;
}

bool JsonValue::RemoveMember(const char* key) {
    int64_t found = Find(key);
    if (found < 0) return false;
    Items* b = Block();
    // For example, with size 5 and i=1, tail is 3, and those three slots shift down by one in the
    // payloads, keys and tags.
    uint32_t i = static_cast<uint32_t>(found), tail = b->size - i - 1;
    JsonItem{b->Bits()[i], b->Tags(true)[i]}.Free();
    FreeKey(b->Keys()[i]);
    std::memmove(b->Bits() + i, b->Bits() + i + 1, tail * sizeof(uint64_t));
    std::memmove(b->Keys() + i, b->Keys() + i + 1, tail * sizeof(JsonKey*));
    std::memmove(b->Tags(true) + i, b->Tags(true) + i + 1, tail);
    --b->size;
    // Positions after i changed, so the index is rebuilt, or dropped once 16 or fewer members
    // remain.
    RebuildIndex();
    return true;
}

NQSharedPtr<NQJson> JsonValue::AddContainer(const char* key, int type) {
    if (GetJsonType() != kObject || !key) return nullptr;
    JsonItem existing;
    // An existing member of the requested type is returned shared; one of another type is replaced
    // by a new empty container.
    if (MemberItem(key, existing) && existing.Type() == type) return Share(existing.Node());
    JsonItem fresh = JsonItem::MakeContainer(type);
    // The node is taken before PutItem, which owns the item from then on; Share adds the caller's
    // own reference.
    JsonValue* node = fresh.Node();
    PutItem(key, fresh);
    return Share(node);
}

NQSharedPtr<NQJson> JsonValue::AppendContainer(int type) {
    if (GetJsonType() != kArray) return nullptr;
    JsonItem fresh = JsonItem::MakeContainer(type);
    JsonValue* node = fresh.Node();
    PushItem(fresh);
    return Share(node);
}

bool JsonValue::Insert(JsonItem item, int pos) {
    uint32_t size = Count();
    // pos -1 appends and 0..size inserts before that index; anything else fails and frees the
    // item.
    if (GetJsonType() != kArray || pos < -1 || (pos >= 0 && static_cast<uint32_t>(pos) > size)) {
        item.Free();
        return false;
    }
    PushItem(item);
    if (pos == -1 || static_cast<uint32_t>(pos) == size) return true;
    // Moved from the end to pos.
    Items* b = Block();
    uint32_t at = static_cast<uint32_t>(pos);
    // For example, with size 3 and pos 1, the pushed item lands at 3, items 1 and 2 move to 2 and
    // 3, and the item is written again at 1.
    std::memmove(b->Bits() + at + 1, b->Bits() + at, (size - at) * sizeof(uint64_t));
    std::memmove(b->Tags(false) + at + 1, b->Tags(false) + at, size - at);
    b->Bits()[at] = item.bits;
    b->Tags(false)[at] = item.tag;
    return true;
}

bool JsonValue::AppendValue(NQSharedPtr<NQJson> value, int pos) {
    if (GetJsonType() != kArray) return false;
    JsonItem item;
    if (!ItemFor(value, item)) return false;
    return Insert(item, pos);
}

bool JsonValue::RemoveAt(int index) {
    // A non-array or an out-of-range index returns false with nothing changed.
    if (GetJsonType() != kArray || index < 0 || static_cast<uint32_t>(index) >= Count()) return false;
    Items* b = Block();
    uint32_t i = static_cast<uint32_t>(index), tail = b->size - i - 1;
    JsonItem{b->Bits()[i], b->Tags(false)[i]}.Free();
    std::memmove(b->Bits() + i, b->Bits() + i + 1, tail * sizeof(uint64_t));
    std::memmove(b->Tags(false) + i, b->Tags(false) + i + 1, tail);
    --b->size;
    return true;
}

void JsonValue::Clear() {
    Items* b = Block();
    if (!b) return;
    bool object = GetJsonType() == kObject;
    // The node is detached from its block first, so it already reads as empty while its items are
    // freed.
    bits_ = 0;
    for (uint32_t i = 0; i < b->size; ++i) {
        JsonItem{b->Bits()[i], b->Tags(object)[i]}.Free();
        if (object) FreeKey(b->Keys()[i]);
    }
    delete b->index;
    ::operator delete(b);
}

// ---- JsonValue: whole trees ----

NQSharedPtr<NQJson> JsonValue::DeepCopy() const {
    JsonItem self = Self();
    if (!self.IsContainer()) return Make(self.CopyScalar());
    // Each copied child starts empty and is queued with its source, so the copy shares nothing
    // with this tree except pooled keys.
    Ptr root = MakeEmpty(GetJsonType());
    // Explicit work list: copies of deep trees must not recurse once per level.
    std::vector<std::pair<const JsonValue*, JsonValue*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        auto [src, dst] = pending.back();
        pending.pop_back();
        uint32_t n = src->Count();
        if (n == 0) continue;
        bool object = src->GetJsonType() == kObject;
        dst->Reserve(n);
        Items* b = dst->Block();
        for (uint32_t i = 0; i < n; ++i) {
            JsonItem item = src->ItemAt(i);
            JsonItem copy = item.IsContainer() ? JsonItem::MakeContainer(item.Type()) : item.CopyScalar();
            if (object) {
                try {
                    b->Keys()[i] = CopyKey(src->Block()->Keys()[i]);
                } catch (...) {
                    copy.Free();
                    throw;
                }
            }
            b->Bits()[i] = copy.bits;
            b->Tags(object)[i] = copy.tag;
            // size grows with each finished slot, so if CopyKey throws, releasing root frees
            // exactly the slots already filled.
            b->size = i + 1;
            if (copy.IsContainer()) pending.emplace_back(item.Node(), copy.Node());
        }
        // Slots were written directly, so the object's index is built once here.
        if (object) dst->RebuildIndex();
    }
    return root;
}

bool JsonValue::Equals(const NQJson& other) const {
    const auto* o = dynamic_cast<const JsonValue*>(&other);
    // A value from another implementation is first made into a JsonValue and compared from that
    // side.
    if (!o) return Adopt(std::const_pointer_cast<NQJson>(other.DeepCopy()))->Equals(*this);
    std::vector<std::pair<JsonItem, JsonItem>> pending{{Self(), o->Self()}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        // Types must match exactly: an int 1 and a uint 1, or a float and a double of equal value,
        // compare unequal.
        if (a.Type() != b.Type()) return false;
        switch (a.Type()) {
            case kInt:
            case kUInt:
            case kBool:
                if (a.bits != b.bits) return false;
                break;
            case kFloat:
            case kDouble: {
                double x = a.Double(), y = b.Double();
                // Reals compare by value, and any two NaNs count as equal.
                if (!(x == y) && !(std::isnan(x) && std::isnan(y))) return false;
                break;
            }
            case kString:
                if (a.Text() != b.Text()) return false;
                break;
            case kArray:
            case kObject: {
                const JsonValue* na = a.Node();
                const JsonValue* nb = b.Node();
                uint32_t n = na->Count();
                if (n != nb->Count()) return false;
                bool object = a.Type() == kObject;
                for (uint32_t i = 0; i < n; ++i) {
                    // Members are compared position by position, so objects holding the same names
                    // in a different order are unequal.
                    if (object && na->KeyAt(i) != nb->KeyAt(i)) return false;
                    pending.emplace_back(na->ItemAt(i), nb->ItemAt(i));
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

JsonValue::Ptr JsonValue::Adopt(const NQSharedPtr<NQJson>& value) {
    // A value already of this implementation is returned shared, not copied.
    if (auto own = std::dynamic_pointer_cast<JsonValue>(value)) return own;
    // A value from another NQJson implementation: rebuild it through the virtual interface.
    const NQJson& v = *value;
    switch (v.GetJsonType()) {
        case kInt:
            return Make(JsonItem::MakeInt(v.AsInt64()));
        case kUInt:
            return Make(JsonItem::MakeUInt(v.AsUInt64()));
        case kFloat:
            return Make(JsonItem::MakeReal(v.AsFloat(), kFloat));
        case kDouble:
            return Make(JsonItem::MakeReal(v.AsDouble(), kDouble));
        case kBool:
            return Make(JsonItem::MakeBool(v.AsBool()));
        case kString:
            return Make(JsonItem::MakeText(v.AsString().str()));
        case kArray: {
            Ptr arr = MakeEmpty(kArray);
            for (int i = 0; i < v.Size(); ++i) {
                NQSharedPtr<NQJson> e = v.At(i);
                // Null elements stay JSON null, and each present element is adopted before
                // AppendValue stores it.
                arr->AppendValue(e ? NQSharedPtr<NQJson>(Adopt(e)) : nullptr, -1);
            }
            return arr;
        }
        case kObject: {
            Ptr obj = MakeEmpty(kObject);
            for (const CCA_String& name : v.MemberNames()) {
                NQSharedPtr<NQJson> m = v.GetMember(name);
                obj->SetMember(name.c_str(), m ? NQSharedPtr<NQJson>(Adopt(m)) : nullptr);
            }
            return obj;
        }
        default:
            // Null and any unrecognized type become a null node.
            return MakeEmpty(kNull);
    }
}

}  // namespace ravuzudez

NQJson::~NQJson() = default;

const char* NQJson::TypeName(int type) {
    static const char* const kNames[] = {"null",   "int",  "uint",  "float", "double",
                                         "string", "bool", "array", "object"};
    // Values 0 through kObject index the nine names; any other value gives "unknown".
    return type >= 0 && type <= kObject ? kNames[type] : "unknown";
}
