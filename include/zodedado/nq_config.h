// The configuration object: a typed key-value store shared by the host and the plugins.
#pragma once

#include <zodedado/zodedado_export.h>

// Keys are UTF-8 paths of member names separated by "/" ("a/b/c"); empty pieces are dropped, so
// "/a//b/" means "a/b". Keys longer than 255 bytes are refused (getters give the default, setters false).
// Getters give the default when the key or any step of it is missing or the value has another type.
// Setters create missing intermediate objects and fail when a step exists but is not an object.
// No lock: callers that write from several threads serialise their calls.
class ZODEDADO_API INQApiConfig {
public:
    virtual ~INQApiConfig();
    virtual int GetInt(const char* key) = 0;            // signed or unsigned integer that fits; 0
    virtual unsigned int GetUInt(const char* key) = 0;  // unsigned integer; 0
    virtual float GetFloat(const char* key) = 0;        // single or double; 0.0
    virtual double GetDouble(const char* key) = 0;      // double; 0.0
    virtual const char* GetString(
        const char* key) = 0;                   // string; ""; valid until this thread's next GetString
    virtual bool GetBool(const char* key) = 0;  // boolean; false
    virtual bool SetInt(const char* key, int value) = 0;
    virtual bool SetUInt(const char* key, unsigned int value) = 0;
    virtual bool SetFloat(const char* key, float value) = 0;
    virtual bool SetDouble(const char* key, double value) = 0;
    virtual bool SetString(const char* key, const char* value) = 0;  // null value is refused
    virtual bool SetBool(const char* key, bool value) = 0;
};
