// The configuration object.
#include <gtest/gtest.h>

#include <string>

#include "api_test_util.h"

TEST(Config, FreshStoreGivesDefaults) {
    ApiHolder api;
    INQApiConfig* c = api->GetConfig();
    ASSERT_NE(c, nullptr);
    // An unset key reads as the zero value of each type.
    EXPECT_STREQ(c->GetString("a"), "");
    EXPECT_FALSE(c->GetBool("a"));
    EXPECT_EQ(c->GetInt("a"), 0);
    EXPECT_EQ(c->GetUInt("a"), 0u);
    EXPECT_EQ(c->GetFloat("a"), 0.0f);
    EXPECT_EQ(c->GetDouble("a"), 0.0);
}

TEST(Config, TypedReads) {
    ApiHolder api;
    INQApiConfig* c = api->GetConfig();
    EXPECT_TRUE(c->SetInt("a/b", 5));
    EXPECT_EQ(c->GetInt("a/b"), 5);
    // The int 5 reads as 0 through GetUInt and GetDouble: reads follow the stored type, except the
    // uint-to-int case below.
    EXPECT_EQ(c->GetUInt("a/b"), 0u);
    EXPECT_EQ(c->GetDouble("a/b"), 0.0);
    EXPECT_EQ(c->GetInt("a"), 0);  // an object is no integer
    EXPECT_TRUE(c->SetDouble("x", 1.5));
    // A stored double can be read as a float; 1.5 is exact in both.
    EXPECT_EQ(c->GetFloat("x"), 1.5f);
    EXPECT_EQ(c->GetDouble("x"), 1.5);
    EXPECT_EQ(c->GetInt("x"), 0);
    EXPECT_TRUE(c->SetFloat("f", 2.5f));
    EXPECT_EQ(c->GetFloat("f"), 2.5f);
    EXPECT_EQ(c->GetDouble("f"), 0.0);  // a single-precision value is not a double
    EXPECT_TRUE(c->SetUInt("u", 4000000000u));
    EXPECT_EQ(c->GetUInt("u"), 4000000000u);
    EXPECT_EQ(c->GetInt("u"), 0);  // does not fit
    EXPECT_TRUE(c->SetUInt("small", 7));
    // Unlike 4000000000, 7 fits in an int, so GetInt returns it.
    EXPECT_EQ(c->GetInt("small"), 7);
    EXPECT_TRUE(c->SetString("s", "5"));
    EXPECT_STREQ(c->GetString("s"), "5");
    EXPECT_EQ(c->GetInt("s"), 0);  // a string "5" is no integer
    EXPECT_TRUE(c->SetBool("flags/debug", true));
    EXPECT_TRUE(c->GetBool("flags/debug"));
    // A bool has no string form, so GetString gives "".
    EXPECT_STREQ(c->GetString("flags/debug"), "");
}

TEST(Config, KeyPaths) {
    ApiHolder api;
    INQApiConfig* c = api->GetConfig();
    // Empty segments from leading, doubled and trailing slashes are dropped, so "/flags//debug/"
    // names the same key as "flags/debug".
    EXPECT_TRUE(c->SetBool("/flags//debug/", true));
    EXPECT_TRUE(c->GetBool("flags/debug"));
    EXPECT_TRUE(c->SetInt("a", 1));
    EXPECT_FALSE(c->SetInt("a/b", 2));  // a is no object
    EXPECT_EQ(c->GetInt("a"), 1);
    EXPECT_EQ(c->GetInt("a/b"), 0);
    // A key made only of slashes has no segment, and is refused like the empty key and null.
    EXPECT_FALSE(c->SetInt("/", 1));
    EXPECT_FALSE(c->SetInt("", 1));
    EXPECT_FALSE(c->SetInt(nullptr, 1));
    EXPECT_EQ(c->GetInt(nullptr), 0);
    // Reads with a null key give the defaults instead of failing.
    EXPECT_STREQ(c->GetString(nullptr), "");
    EXPECT_FALSE(c->SetString("k", nullptr));
    EXPECT_TRUE(c->SetInt("p/q", 1));
    // p/q holds an int, so nothing can go under it, but its sibling p/q2 under the object p can
    // still be set.
    EXPECT_FALSE(c->SetInt("p/q/r", 1));
    EXPECT_EQ(c->GetInt("p/q"), 1);
    EXPECT_TRUE(c->SetString("p/q2", "v"));
    EXPECT_STREQ(c->GetString("p/q2"), "v");
}

TEST(Config, LongKeysAreRefused) {
    ApiHolder api;
    INQApiConfig* c = api->GetConfig();
    // 255 characters are accepted; 256 are refused with a warning.
    std::string ok(255, 'k');
    std::string tooLong(256, 'k');
    EXPECT_TRUE(c->SetInt(ok.c_str(), 3));
    EXPECT_EQ(c->GetInt(ok.c_str()), 3);
    // Cleared so that FindPrefix sees only the warning from the refused set.
    TestLogger().Clear();
    EXPECT_FALSE(c->SetInt(tooLong.c_str(), 4));
    EXPECT_EQ(c->GetInt(tooLong.c_str()), 0);
    EXPECT_GE(TestLogger().FindPrefix("Config key too long", NQLOG_WARN), 0);
    // The refused key is not cut to a shorter one that exists.
    std::string longVariant = ok + "/x";
    // longVariant is 257 characters and its first 255 equal ok, so cutting it at 255 would have
    // written 9 over the 3 checked next.
    EXPECT_FALSE(c->SetInt(longVariant.c_str(), 9));
    EXPECT_EQ(c->GetInt(ok.c_str()), 3);
}
