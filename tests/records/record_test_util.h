// Shared checks of the record tests: one table row per record drives the round trip and the writer order.
#pragma once

#include <zodedado/g_object.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct RoundTripCase {
    std::string name;
    std::function<G_Object*()> makeFilled;  // a record with a non-default value in every JSON field
    std::function<G_Object*()> makeFresh;   // a default-constructed record of the same class
    std::vector<std::string> keys;          // the writer's member order
};

inline std::vector<std::string> MemberKeys(const NQSharedPtr<NQJson>& json) {
    std::vector<std::string> keys;
    if (json)
        for (const CCA_String& key : json->MemberNames()) keys.push_back(key.str());
    return keys;
}

// Writes the filled record, reads the text into a fresh record and expects the same text back; a
// second write of the filled record gives the same text (writers do not change the record).
inline void ExpectRoundTrip(const RoundTripCase& c) {
    std::unique_ptr<G_Object> filled(c.makeFilled());
    std::unique_ptr<G_Object> fresh(c.makeFresh());
    EXPECT_EQ(MemberKeys(filled->ToJson()), c.keys);
    CCA_String text = filled->ToString();
    EXPECT_EQ(filled->ToString(), text);
    EXPECT_NE(fresh->ToString(), text) << "the filled record should differ from a default one";
    fresh->FromString(text);
    EXPECT_EQ(fresh->ToString(), text);
}

inline std::string RoundTripName(const testing::TestParamInfo<RoundTripCase>& info) {
    return info.param.name;
}
