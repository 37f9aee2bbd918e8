// The configuration object: one JSON object tree addressed by "/"-separated key paths.
#pragma once

#include <string>
#include <vector>

#include <ravuzudez/ravuzudez.h>
#include <zodedado/nq_config.h>

namespace zod::api {

class NQApiConfig_Impl : public INQApiConfig {
public:
    NQApiConfig_Impl();
    ~NQApiConfig_Impl() override;

    int GetInt(const char* key) override;
    unsigned int GetUInt(const char* key) override;
    float GetFloat(const char* key) override;
    double GetDouble(const char* key) override;
    const char* GetString(const char* key) override;
    bool GetBool(const char* key) override;
    bool SetInt(const char* key, int value) override;
    bool SetUInt(const char* key, unsigned int value) override;
    bool SetFloat(const char* key, float value) override;
    bool SetDouble(const char* key, double value) override;
    bool SetString(const char* key, const char* value) override;
    bool SetBool(const char* key, bool value) override;

    // Keys are at most this many bytes.
    static constexpr size_t kMaxKeyLength = 255;

private:
    // The value at key, or empty when the key is invalid or any step is missing.
    NQSharedPtr<NQJson> Find(const char* key) const;
    // The object that holds the last piece (created along the way); empty when a step is no object.
    NQSharedPtr<NQJson> Parent(const char* key, std::string* last);

    NQSharedPtr<NQJson> m_root;
};

}  // namespace zod::api
