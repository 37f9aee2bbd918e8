// The one concrete NQJson. A page's object list holds millions of small values, so a tree is kept compact:
// - scalars (numbers, booleans, null, strings) live inline in their parent, 8 bytes plus a tag byte; short
//   strings (up to 8 bytes) need no storage of their own. A scalar becomes a node of its own only when it
//   is handed out (GetMember, At), as a fresh copy: scalars cannot change, so a copy behaves as the stored
//   value would.
// - arrays and objects are nodes (24 bytes) with an intrusive reference count: a parent holds a plain
//   pointer, and each NQSharedPtr handed out holds one reference. Their items are one block of parallel
//   arrays (values, member names, tags).
// - member names are shared: a name is stored once per process (up to a bound, see json_value.cpp) and
//   objects point at it.
// Objects keep their members in insertion order and add a hash index once they grow past a few members.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include <ravuzudez/nq_json.h>

namespace ravuzudez {

class JsonValue;

// A member name: length bytes and a NUL follow the header.
struct JsonKey {
    uint32_t length;
    uint32_t pooled;  // 1: shared by the whole process, never freed
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view View() const { return {Text(), length}; }
};

// One stored value: bits and tag. The tag's low 4 bits are the NQJson type; for a string its high 4 bits
// are the length + 1 of text kept inline in bits (0: bits point to a HeapText). For an array or object
// bits point to the JsonValue node, which the item holds one reference to.
struct JsonItem {
    uint64_t bits = 0;
    uint8_t tag = NQJson::kNull;

    int Type() const { return tag & 0x0F; }
    int64_t Int() const { return static_cast<int64_t>(bits); }
    uint64_t UInt() const { return bits; }
    double Double() const;
    bool Bool() const { return bits != 0; }
    std::string_view Text() const;
    JsonValue* Node() const { return reinterpret_cast<JsonValue*>(static_cast<uintptr_t>(bits)); }
    bool IsContainer() const { return Type() == NQJson::kArray || Type() == NQJson::kObject; }

    static JsonItem MakeInt(int64_t v) { return {static_cast<uint64_t>(v), NQJson::kInt}; }
    static JsonItem MakeUInt(uint64_t v) { return {v, NQJson::kUInt}; }
    static JsonItem MakeReal(double v, int type);
    static JsonItem MakeBool(bool v) { return {v ? 1u : 0u, NQJson::kBool}; }
    // Owns a copy of text (on the heap when longer than 8 bytes).
    static JsonItem MakeText(std::string_view text);
    // A new empty array or object node, owned by the item.
    static JsonItem MakeContainer(int type);
    // Another owner of node (one more reference).
    static JsonItem Refer(JsonValue* node);
    // An independent item with the same scalar value (strings copied); containers are referred to.
    JsonItem CopyScalar() const;
    // Releases what the item owns (heap text, the node reference).
    void Free();
};

class JsonValue final : public NQJson {
public:
    using Ptr = std::shared_ptr<JsonValue>;

    // A new value held by the returned pointer.
    static Ptr Make(JsonItem item);
    static Ptr MakeEmpty(int type) {
        return Make(type == kArray || type == kObject ? JsonItem::MakeContainer(type) : JsonItem{0, kNull});
    }
    // A new owner of node (which must be alive).
    static Ptr Share(JsonValue* node);
    // Drops one reference; the last one frees the node and, without recursion, every child it owned alone.
    static void Release(JsonValue* node);

    // Direct access for the parser and writer (no checks).
    // The value itself: for a scalar its item; for a container an item that refers to this node without
    // holding a reference (do not Free it).
    JsonItem Self() const;
    uint32_t Count() const;
    JsonItem ItemAt(uint32_t i) const;
    std::string_view KeyAt(uint32_t i) const;
    // Takes ownership of item; this must be an array.
    void PushItem(JsonItem item);
    // Adds or replaces key (keeps the position of an existing member), taking ownership of item; this must
    // be an object.
    void PutItem(std::string_view key, JsonItem item);
    // Frees the room kept for items not added yet.
    void ShrinkToFit() { Reserve(Count()); }

    int GetJsonType() const override { return tag_ & 0x0F; }
    const char* GetJsonTypeString() const override { return TypeName(GetJsonType()); }

    int AsInt(int def) const override;
    unsigned int AsUInt(unsigned int def) const override;
    int64_t AsInt64(int64_t def) const override;
    uint64_t AsUInt64(uint64_t def) const override;
    float AsFloat(float def) const override;
    double AsDouble(double def) const override;
    bool AsBool(bool def) const override;
    CCA_String AsString(const char* def) const override;

    bool HasMember(const char* key) const override { return Find(key) >= 0; }
    NQSharedPtr<NQJson> GetMember(const char* key) const override;
    int GetInt(const char* key, int def) const override;
    unsigned int GetUInt(const char* key, unsigned int def) const override;
    int64_t GetInt64(const char* key, int64_t def) const override;
    uint64_t GetUInt64(const char* key, uint64_t def) const override;
    float GetFloat(const char* key, float def) const override;
    double GetDouble(const char* key, double def) const override;
    bool GetBool(const char* key, bool def) const override;
    CCA_String GetString(const char* key, const char* def) const override;
    std::vector<CCA_String> MemberNames() const override;

    int Size() const override;
    NQSharedPtr<NQJson> At(int index) const override;
    int GetIntAt(int index, int def) const override;
    int64_t GetInt64At(int index, int64_t def) const override;
    float GetFloatAt(int index, float def) const override;
    double GetDoubleAt(int index, double def) const override;
    bool GetBoolAt(int index, bool def) const override;
    CCA_String GetStringAt(int index, const char* def) const override;

    bool SetInt(const char* key, int value) override { return Set(key, JsonItem::MakeInt(value)); }
    bool SetUInt(const char* key, unsigned int value) override { return Set(key, JsonItem::MakeUInt(value)); }
    bool SetInt64(const char* key, int64_t value) override { return Set(key, JsonItem::MakeInt(value)); }
    bool SetUInt64(const char* key, uint64_t value) override { return Set(key, JsonItem::MakeUInt(value)); }
    bool SetFloat(const char* key, float value) override {
        return Set(key, JsonItem::MakeReal(value, kFloat));
    }
    bool SetDouble(const char* key, double value) override {
        return Set(key, JsonItem::MakeReal(value, kDouble));
    }
    bool SetBool(const char* key, bool value) override { return Set(key, JsonItem::MakeBool(value)); }
    bool SetString(const char* key, const char* value) override;
    bool SetNull(const char* key) override { return Set(key, JsonItem{}); }
    bool SetMember(const char* key, NQSharedPtr<NQJson> value) override;
    bool RemoveMember(const char* key) override;
    NQSharedPtr<NQJson> AddArray(const char* key) override { return AddContainer(key, kArray); }
    NQSharedPtr<NQJson> AddObject(const char* key) override { return AddContainer(key, kObject); }

    bool AppendInt(int value, int pos) override { return Insert(JsonItem::MakeInt(value), pos); }
    bool AppendInt64(int64_t value, int pos) override { return Insert(JsonItem::MakeInt(value), pos); }
    bool AppendUInt(unsigned int value, int pos) override { return Insert(JsonItem::MakeUInt(value), pos); }
    bool AppendFloat(float value, int pos) override { return Insert(JsonItem::MakeReal(value, kFloat), pos); }
    bool AppendDouble(double value, int pos) override {
        return Insert(JsonItem::MakeReal(value, kDouble), pos);
    }
    bool AppendBool(bool value, int pos) override { return Insert(JsonItem::MakeBool(value), pos); }
    bool AppendString(const char* value, int pos) override;
    bool AppendNull(int pos) override { return Insert(JsonItem{}, pos); }
    bool AppendValue(NQSharedPtr<NQJson> value, int pos) override;
    NQSharedPtr<NQJson> AppendObject() override { return AppendContainer(kObject); }
    NQSharedPtr<NQJson> AppendArray() override { return AppendContainer(kArray); }
    bool RemoveAt(int index) override;
    void Clear() override;

    NQSharedPtr<NQJson> DeepCopy() const override;
    bool Equals(const NQJson& other) const override;

    // A JsonValue for any NQJson: the value itself when it is one, a deep copy of a foreign implementation
    // otherwise (so every tree holds only JsonValue nodes).
    static Ptr Adopt(const NQSharedPtr<NQJson>& value);

private:
    struct Items;
    friend struct JsonItem;

    explicit JsonValue(JsonItem self) : tag_(self.tag), bits_(self.bits) {}
    ~JsonValue() override = default;

    Items* Block() const;
    // Position of key among the members; -1 when absent, key is null or this is not an object.
    int64_t Find(const char* key) const { return key ? Find(std::string_view(key)) : -1; }
    int64_t Find(std::string_view key) const;
    // The stored item of member key / element index (not owned); false when absent.
    bool MemberItem(const char* key, JsonItem& item) const;
    bool ElementItem(int index, JsonItem& item) const;
    bool Set(const char* key, JsonItem item);
    bool Insert(JsonItem item, int pos);
    NQSharedPtr<NQJson> AddContainer(const char* key, int type);
    NQSharedPtr<NQJson> AppendContainer(int type);
    // The item under which value would be stored here; false (nothing owned) when it would make a cycle.
    bool ItemFor(const NQSharedPtr<NQJson>& value, JsonItem& item) const;
    // True when this node is node or lies somewhere inside it.
    bool IsInside(const JsonValue* node) const;
    void SetItemAt(uint32_t i, JsonItem item);
    void Reserve(uint32_t capacity);
    void RebuildIndex();

    // Laid out to fit 24 bytes. Scalars: tag and bits of the value. Containers: the type in the tag, bits
    // point to the Items block (0 while empty).
    std::atomic<uint32_t> refs_{1};
    uint8_t tag_;
    uint64_t bits_;
};

}  // namespace ravuzudez
