// JSON values. NQJson is a value reached only through virtual operations and held through NQSharedPtr.
// Objects keep their members in insertion order (writers' order is part of the formats).
//
// Typed reads (As*, Get*, Get*At) follow one rule: numbers convert between numeric kinds when the value fits
// the target (an integer target needs an integral value in range, e.g. 3.0 reads as 3 but 3.5 gives the
// default; float targets need a finite value within float range); anything else (strings, booleans, null,
// arrays, objects of the wrong kind, missing members) gives the default. Strings are never parsed as
// numbers and numbers are never formatted as strings.
//
// Members and elements are shared, not copied: GetMember/At return the stored child, so changing it changes
// the parent; SetMember/AppendValue store the given value itself (use DeepCopy for an independent copy).
// Values are not synchronised: one thread at a time per tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <ravuzudez/nq_sharedptr.h>
#include <ravuzudez/ravuzudez_export.h>
#include <zaz20/ca_geometry.h>
#include <zaz20/ca_string.h>

class RAVUZUDEZ_API NQJson {
public:
    // Type codes of GetJsonType.
    enum Type : int {
        kNull = 0,
        kInt = 1,     // signed 64-bit integer
        kUInt = 2,    // unsigned 64-bit integer (parsed text gets it only above INT64_MAX)
        kFloat = 3,   // single precision
        kDouble = 4,  // double precision (every parsed fraction or exponent)
        kString = 5,  // UTF-8 text
        kBool = 6,
        kArray = 7,
        kObject = 8,
    };

    virtual ~NQJson();

    virtual int GetJsonType() const = 0;
    // Name of this value's type: "null", "int", "uint", "float", "double", "string", "bool", "array",
    // "object".
    virtual const char* GetJsonTypeString() const = 0;
    // Name of a type code; "unknown" outside 0..8.
    static const char* TypeName(int type);
    bool IsNull() const { return GetJsonType() == kNull; }
    bool IsObject() const { return GetJsonType() == kObject; }
    bool IsArray() const { return GetJsonType() == kArray; }
    bool IsString() const { return GetJsonType() == kString; }
    bool IsBool() const { return GetJsonType() == kBool; }
    bool IsNumber() const {
        int t = GetJsonType();
        return t >= kInt && t <= kDouble;
    }

    // This value read as a kind (the typed-read rule above).
    virtual int AsInt(int def = 0) const = 0;
    virtual unsigned int AsUInt(unsigned int def = 0) const = 0;
    virtual int64_t AsInt64(int64_t def = 0) const = 0;
    virtual uint64_t AsUInt64(uint64_t def = 0) const = 0;
    virtual float AsFloat(float def = 0) const = 0;
    virtual double AsDouble(double def = 0) const = 0;
    virtual bool AsBool(bool def = false) const = 0;
    // The text of a string value; def (null = "") otherwise.
    virtual CCA_String AsString(const char* def = nullptr) const = 0;

    // Object members. All are false / empty / the default on a value that is not an object or a null key.
    virtual bool HasMember(const char* key) const = 0;
    // The stored member (shared); empty pointer when missing.
    virtual NQSharedPtr<NQJson> GetMember(const char* key) const = 0;
    virtual int GetInt(const char* key, int def = 0) const = 0;
    virtual unsigned int GetUInt(const char* key, unsigned int def = 0) const = 0;
    virtual int64_t GetInt64(const char* key, int64_t def = 0) const = 0;
    virtual uint64_t GetUInt64(const char* key, uint64_t def = 0) const = 0;
    virtual float GetFloat(const char* key, float def = 0) const = 0;
    virtual double GetDouble(const char* key, double def = 0) const = 0;
    virtual bool GetBool(const char* key, bool def = false) const = 0;
    virtual CCA_String GetString(const char* key, const char* def = nullptr) const = 0;
    // Member names in insertion order.
    virtual std::vector<CCA_String> MemberNames() const = 0;

    // Number of elements of an array or members of an object; 0 for scalars.
    virtual int Size() const = 0;
    // Element of an array (or the index-th member value of an object); empty pointer when out of range.
    virtual NQSharedPtr<NQJson> At(int index) const = 0;
    // Element reads with a default (the typed-read rule; out of range gives the default).
    virtual int GetIntAt(int index, int def = 0) const = 0;
    virtual int64_t GetInt64At(int index, int64_t def = 0) const = 0;
    virtual float GetFloatAt(int index, float def = 0) const = 0;
    virtual double GetDoubleAt(int index, double def = 0) const = 0;
    virtual bool GetBoolAt(int index, bool def = false) const = 0;
    virtual CCA_String GetStringAt(int index, const char* def = nullptr) const = 0;

    // Member writes: set (replacing in place, keeping the member's position) or add at the end. False when
    // this is not an object or key is null. A string is stored as given (null = ""); text that is not valid
    // UTF-8 is written out by BuildJsonString with each invalid byte replaced by U+FFFD.
    virtual bool SetInt(const char* key, int value) = 0;
    virtual bool SetUInt(const char* key, unsigned int value) = 0;
    virtual bool SetInt64(const char* key, int64_t value) = 0;
    virtual bool SetUInt64(const char* key, uint64_t value) = 0;
    virtual bool SetFloat(const char* key, float value) = 0;
    virtual bool SetDouble(const char* key, double value) = 0;
    virtual bool SetBool(const char* key, bool value) = 0;
    virtual bool SetString(const char* key, const char* value) = 0;
    virtual bool SetNull(const char* key) = 0;
    // Stores value itself (shared); an empty pointer stores null. False when value is this value or contains
    // it (a cycle), or as above.
    virtual bool SetMember(const char* key, NQSharedPtr<NQJson> value) = 0;
    virtual bool RemoveMember(const char* key) = 0;
    // The member key when it is already an array/object; otherwise a new empty one set under key (replacing a
    // member of another kind). Empty pointer when this is not an object or key is null.
    virtual NQSharedPtr<NQJson> AddArray(const char* key) = 0;
    virtual NQSharedPtr<NQJson> AddObject(const char* key) = 0;

    // Array writes at position pos (-1 or the size = at the end). False when this is not an array or pos is
    // out of range.
    virtual bool AppendInt(int value, int pos = -1) = 0;
    virtual bool AppendInt64(int64_t value, int pos = -1) = 0;
    virtual bool AppendUInt(unsigned int value, int pos = -1) = 0;
    virtual bool AppendFloat(float value, int pos = -1) = 0;
    virtual bool AppendDouble(double value, int pos = -1) = 0;
    virtual bool AppendBool(bool value, int pos = -1) = 0;
    virtual bool AppendString(const char* value, int pos = -1) = 0;
    virtual bool AppendNull(int pos = -1) = 0;
    // Stores value itself (empty = null); false for a cycle, as SetMember.
    virtual bool AppendValue(NQSharedPtr<NQJson> value, int pos = -1) = 0;
    // New empty object/array appended at the end and returned; empty pointer when this is not an array.
    virtual NQSharedPtr<NQJson> AppendObject() = 0;
    virtual NQSharedPtr<NQJson> AppendArray() = 0;
    // Removes the element at index; false when out of range or not an array.
    virtual bool RemoveAt(int index) = 0;
    // Removes every element or member.
    virtual void Clear() = 0;

    // Independent copy of the whole tree.
    virtual NQSharedPtr<NQJson> DeepCopy() const = 0;
    // Same type and content (members compared in order; numbers of different kinds are different).
    virtual bool Equals(const NQJson& other) const = 0;
};

// Options of parsing and writing; a null configuration means the defaults below.
struct RAVUZUDEZ_API NQJsonConfig {
    // Deepest nesting of arrays and objects accepted by the parser.
    unsigned int maxDepth = 512;
    // Writer: indent nested values (pretty) with indent spaces; compact otherwise.
    bool pretty = false;
    int indent = 2;
};

// Where and why parsing failed.
struct RAVUZUDEZ_API NQJsonParseError {
    int code = 0;        // 0 = no error; otherwise a non-zero parser code
    size_t offset = 0;   // byte offset of the error in the text
    CCA_String message;  // "<reason> at offset <n>"
};

class RAVUZUDEZ_API NQJsonFactory {
public:
    // Parses UTF-8 JSON text of length bytes (length (unsigned)-1 or SIZE_MAX = to the terminator). Empty
    // pointer for null text, text that is not one complete JSON value, invalid UTF-8, lone surrogate escapes
    // or nesting deeper than config->maxDepth; error (optional) then tells where and why. Any thread.
    static NQSharedPtr<NQJson> ParseJsonString(const char* text, size_t length = static_cast<unsigned>(-1),
                                               const NQJsonConfig* config = nullptr,
                                               NQJsonParseError* error = nullptr);
    // Writes value as JSON text (compact unless config->pretty). An empty pointer gives "null"; non-finite
    // numbers are written as null; strings are written as valid UTF-8 (see SetString).
    static CCA_String BuildJsonString(const NQSharedPtr<const NQJson>& value,
                                      const NQJsonConfig* config = nullptr);
    static CCA_String BuildJsonString(const NQJson* value, const NQJsonConfig* config = nullptr);

    // New values, each owned by the returned pointer.
    static NQSharedPtr<NQJson> CreateObject();
    static NQSharedPtr<NQJson> CreateArray();
    static NQSharedPtr<NQJson> CreateNull();
    static NQSharedPtr<NQJson> CreateInt(int64_t value);
    static NQSharedPtr<NQJson> CreateUInt(uint64_t value);
    static NQSharedPtr<NQJson> CreateFloat(float value);
    static NQSharedPtr<NQJson> CreateDouble(double value);
    static NQSharedPtr<NQJson> CreateBool(bool value);
    static NQSharedPtr<NQJson> CreateString(const char* value);
};

// JSON forms of geometry.
//   rectangle: {"Left": l, "Top": t, "Right": r, "Bottom": b} (floats)
//   path:      {"Data": "M x y L x y B x1 y1 x2 y2 x3 y3 C ...", "PointCount": n}, the OFD abbreviated path
//              syntax (M move, L line, B cubic Bezier, C close).
class RAVUZUDEZ_API NQJsonHelper {
public:
    static NQSharedPtr<NQJson> FromRectF(const CCA_GRect& rect);
    // Reads a rectangle from the object form (or an array [l, t, r, b]); false, rect untouched, when json is
    // empty, not of that form or a member is not a number.
    static bool ToRectF(const NQSharedPtr<const NQJson>& json, CCA_GRect& rect);
    static NQSharedPtr<NQJson> FromPath(const CCA_Path& path);
    // Reads the path form back; false (path untouched) when json is no path.
    static bool ToPath(const NQSharedPtr<const NQJson>& json, CCA_Path& path);
};
