// The one concrete NQJson: a tagged value whose arrays and objects hold shared children. Objects keep their
// members in insertion order and add a hash index once they grow past a few members.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ravuzudez/nq_json.h>

namespace ravuzudez {

class JsonValue final : public NQJson {
public:
    using Ptr = std::shared_ptr<JsonValue>;
    using Member = std::pair<std::string, Ptr>;

    explicit JsonValue(int type = kNull) : type_(type) {}
    ~JsonValue() override;

    static Ptr MakeInt(int64_t v) {
        auto p = std::make_shared<JsonValue>(kInt);
        p->n_.i = v;
        return p;
    }
    static Ptr MakeUInt(uint64_t v) {
        auto p = std::make_shared<JsonValue>(kUInt);
        p->n_.u = v;
        return p;
    }
    static Ptr MakeFloat(float v) {
        auto p = std::make_shared<JsonValue>(kFloat);
        p->n_.d = v;
        return p;
    }
    static Ptr MakeDouble(double v) {
        auto p = std::make_shared<JsonValue>(kDouble);
        p->n_.d = v;
        return p;
    }
    static Ptr MakeBool(bool v) {
        auto p = std::make_shared<JsonValue>(kBool);
        p->n_.b = v;
        return p;
    }
    static Ptr MakeString(std::string_view v) {
        auto p = std::make_shared<JsonValue>(kString);
        p->s_.assign(v.data(), v.size());
        return p;
    }

    // Direct access for the parser and writer (no checks).
    const std::string& StringRef() const { return s_; }
    const std::vector<Ptr>& Elements() const { return elements_; }
    const std::vector<Member>& Members() const { return members_; }
    int64_t RawInt() const { return n_.i; }
    uint64_t RawUInt() const { return n_.u; }
    double RawDouble() const { return n_.d; }
    bool RawBool() const { return n_.b; }
    void PushElement(Ptr v) { elements_.push_back(std::move(v)); }
    // Adds or replaces key (keeps the position of an existing member); this must be an object.
    void PutMember(std::string_view key, Ptr v);

    int GetJsonType() const override { return type_; }
    const char* GetJsonTypeString() const override { return TypeName(type_); }

    int AsInt(int def) const override;
    unsigned int AsUInt(unsigned int def) const override;
    int64_t AsInt64(int64_t def) const override;
    uint64_t AsUInt64(uint64_t def) const override;
    float AsFloat(float def) const override;
    double AsDouble(double def) const override;
    bool AsBool(bool def) const override;
    CCA_String AsString(const char* def) const override;

    bool HasMember(const char* key) const override { return Lookup(key) != nullptr; }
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

    bool SetInt(const char* key, int value) override { return Set(key, MakeInt(value)); }
    bool SetUInt(const char* key, unsigned int value) override { return Set(key, MakeUInt(value)); }
    bool SetInt64(const char* key, int64_t value) override { return Set(key, MakeInt(value)); }
    bool SetUInt64(const char* key, uint64_t value) override { return Set(key, MakeUInt(value)); }
    bool SetFloat(const char* key, float value) override { return Set(key, MakeFloat(value)); }
    bool SetDouble(const char* key, double value) override { return Set(key, MakeDouble(value)); }
    bool SetBool(const char* key, bool value) override { return Set(key, MakeBool(value)); }
    bool SetString(const char* key, const char* value) override {
        return Set(key, MakeString(value ? value : ""));
    }
    bool SetNull(const char* key) override { return Set(key, std::make_shared<JsonValue>(kNull)); }
    bool SetMember(const char* key, NQSharedPtr<NQJson> value) override;
    bool RemoveMember(const char* key) override;
    NQSharedPtr<NQJson> AddArray(const char* key) override { return AddContainer(key, kArray); }
    NQSharedPtr<NQJson> AddObject(const char* key) override { return AddContainer(key, kObject); }

    bool AppendInt(int value, int pos) override { return Insert(MakeInt(value), pos); }
    bool AppendInt64(int64_t value, int pos) override { return Insert(MakeInt(value), pos); }
    bool AppendUInt(unsigned int value, int pos) override { return Insert(MakeUInt(value), pos); }
    bool AppendFloat(float value, int pos) override { return Insert(MakeFloat(value), pos); }
    bool AppendDouble(double value, int pos) override { return Insert(MakeDouble(value), pos); }
    bool AppendBool(bool value, int pos) override { return Insert(MakeBool(value), pos); }
    bool AppendString(const char* value, int pos) override {
        return Insert(MakeString(value ? value : ""), pos);
    }
    bool AppendNull(int pos) override { return Insert(std::make_shared<JsonValue>(kNull), pos); }
    bool AppendValue(NQSharedPtr<NQJson> value, int pos) override;
    NQSharedPtr<NQJson> AppendObject() override;
    NQSharedPtr<NQJson> AppendArray() override;
    bool RemoveAt(int index) override;
    void Clear() override;

    NQSharedPtr<NQJson> DeepCopy() const override;
    bool Equals(const NQJson& other) const override;

    // A JsonValue for any NQJson: the value itself when it is one, a deep copy of a foreign implementation
    // otherwise (so every tree holds only JsonValue nodes).
    static Ptr Adopt(const NQSharedPtr<NQJson>& value);

private:
    // The stored member key; null when absent or when this is not an object.
    const Ptr* FindMember(std::string_view key) const;
    const JsonValue* Lookup(const char* key) const;
    const JsonValue* ElementAt(int index) const;
    bool Set(const char* key, Ptr value);
    bool Insert(Ptr value, int pos);
    NQSharedPtr<NQJson> AddContainer(const char* key, int type);
    // True when this value is value or lies somewhere inside it.
    bool IsInside(const JsonValue& value) const;
    void RebuildIndex();

    int type_;
    union Scalar {
        int64_t i;
        uint64_t u;
        double d;  // kFloat values are kept as the double of the float
        bool b;
    } n_{0};
    std::string s_;
    std::vector<Ptr> elements_;
    std::vector<Member> members_;
    std::unique_ptr<std::unordered_map<std::string, size_t>> index_;  // key -> position in members_
};

}  // namespace ravuzudez
