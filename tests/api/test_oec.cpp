// Discovery and forwarding of external encryption components.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <zodedado/nq_oec.h>

#include "api_test_util.h"

namespace fs = std::filesystem;

namespace {

// Guards g_traces, which RecordTrace fills as the callback given to OEC_SetLogCallback and Traced
// reads.
std::mutex g_traceLock;
std::vector<std::pair<int, std::string>> g_traces;

void RecordTrace(const char* text, int level) {
    std::lock_guard<std::mutex> guard(g_traceLock);
    g_traces.emplace_back(level, text);
}

// True only when one entry matches both the level and the whole text; substrings do not count.
bool Traced(const std::string& text, int level) {
    std::lock_guard<std::mutex> guard(g_traceLock);
    for (const auto& t : g_traces)
        if (t.first == level && t.second == text) return true;
    return false;
}

// A folder of component folders; sets OEC_HOME to it for its lifetime (or leaves it unset).
class OecTree {
public:
    // Clears traces left by earlier trees and installs the recorder before any manager is built,
    // so discovery traces are captured.
    OecTree() : root_(MakeTempDir()) {
        {
            std::lock_guard<std::mutex> guard(g_traceLock);
            g_traces.clear();
        }
        OEC_SetLogCallback(RecordTrace);
    }
    ~OecTree() {
        // The callback is removed first so nothing records during teardown, and OEC_HOME is unset
        // so later tests start with no home root.
        OEC_SetLogCallback(nullptr);
        unsetenv("OEC_HOME");
        fs::remove_all(root_);
    }
    // Copies fixture to <root>/<sub>/<folder>/oec.so.
    std::string Add(const std::string& sub, const std::string& folder, const std::string& fixture) {
        fs::create_directories(root_ + "/" + sub + "/" + folder);
        // The path is returned so tests can compare it with GetPath and with trace text.
        std::string path = root_ + "/" + sub + "/" + folder + "/oec.so";
        CopyFile(FixturePath(fixture), path);
        return path;
    }
    std::string Dir(const std::string& sub) const { return root_ + "/" + sub; }
    // Passing 1 overwrites any existing OEC_HOME.
    void Home(const std::string& sub) { setenv("OEC_HOME", Dir(sub).c_str(), 1); }

private:
    std::string root_;
};

std::vector<CRF_OECPlugin*> Loaded(OECPluginManager& m) {
    std::vector<CRF_OECPlugin*> out;
    m.GetOECPlugins(&out);
    return out;
}

}  // namespace

TEST(Oec, NothingWithoutRoots) {
    OecTree tree;
    // Unset again because the constructor never sets OEC_HOME and a value may come from the
    // environment; the manager then has neither a search folder nor a home.
    unsetenv("OEC_HOME");
    OECPluginManager manager;
    EXPECT_TRUE(Loaded(manager).empty());
    EXPECT_TRUE(Traced("GetOECPlugins in", 2));
    EXPECT_TRUE(OECPluginManager::FindComponent("").IsEmpty());
    EXPECT_TRUE(OECPluginManager::FindComponent(nullptr).IsEmpty());
    EXPECT_TRUE(OECPluginManager::FindComponent("/no/such/folder").IsEmpty());
}

TEST(Oec, FirstFolderOfTheHomeIsLoaded) {
    OecTree tree;
    std::string a = tree.Add("home", "a", "oec_alpha");
    // The home holds two component folders, yet only the one in folder a is expected to load.
    tree.Add("home", "b", "oec_beta");
    tree.Home("home");
    OECPluginManager manager;
    auto loaded = Loaded(manager);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetProviderName(), "ProviderAlpha");
    EXPECT_EQ(loaded[0]->GetInfo2(), "info-two");
    EXPECT_EQ(loaded[0]->GetInfo3(), "info-three");
    EXPECT_EQ(loaded[0]->GetInfo4(), "oec_alpha");
    EXPECT_EQ(loaded[0]->GetPath(), a);
    EXPECT_TRUE(Traced("oecPath:" + a, 2));
    EXPECT_TRUE(Traced("Load success:" + a, 2));
    // SelectPlugin returns the match and makes it current; an unknown name and null both return
    // null.
    EXPECT_EQ(manager.SelectPlugin("ProviderAlpha"), loaded[0]);
    EXPECT_EQ(manager.GetCurrent(), loaded[0]);
    EXPECT_EQ(manager.SelectPlugin("ProviderBeta"), nullptr);
    EXPECT_EQ(manager.SelectPlugin(nullptr), nullptr);
    // Later calls only copy what the first discovery found.
    EXPECT_EQ(Loaded(manager).size(), 1u);
}

TEST(Oec, SearchDirWinsOverHomeForTheSameProvider) {
    OecTree tree;
    std::string fromSearch = tree.Add("search", "x", "oec_alpha");
    tree.Add("home", "y", "oec_alpha");
    tree.Home("home");
    // With the same provider in the search folder and in the home, only the search folder's copy
    // is kept and its root is recorded.
    OECPluginManager manager(tree.Dir("search").c_str());
    auto loaded = Loaded(manager);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetPath(), fromSearch);
    EXPECT_EQ(loaded[0]->GetRootDir(), tree.Dir("search"));
}

TEST(Oec, TwoProvidersFromTwoRoots) {
    OecTree tree;
    tree.Add("search", "x", "oec_beta");
    tree.Add("home", "y", "oec_alpha");
    tree.Home("home");
    OECPluginManager manager(tree.Dir("search").c_str());
    // Different providers from the two roots are both kept.
    EXPECT_EQ(manager.GetCount(), 2u);
    EXPECT_NE(manager.SelectPlugin("ProviderAlpha"), nullptr);
    EXPECT_NE(manager.SelectPlugin("ProviderBeta"), nullptr);
}

TEST(Oec, BrokenComponentsAreSkipped) {
    struct Row {
        const char* fixture;  // empty: a text file named oec.so
        const char* trace;
    } rows[] = {
        {"oec_noinfo", "OEC_GetProviderInfo NULL"},
        {"oec_badinfo", "OEC_GetProviderInfo first failed"},
        {"", nullptr},
    };
    // Each row uses a fresh tree; every broken component is skipped with a "Load false:" trace at
    // level 0, and the two fixture rows also expect a specific reason trace.
    for (const auto& r : rows) {
        OecTree tree;
        std::string path;
        if (*r.fixture) {
            path = tree.Add("home", "c", r.fixture);
        } else {
            fs::create_directories(tree.Dir("home") + "/c");
            path = tree.Dir("home") + "/c/oec.so";
            std::ofstream(path) << "not a module";
        }
        tree.Home("home");
        OECPluginManager manager;
        EXPECT_TRUE(Loaded(manager).empty()) << r.fixture;
        EXPECT_TRUE(Traced("Load false:" + path, 0)) << r.fixture;
        if (r.trace) {
            EXPECT_TRUE(Traced(r.trace, 0)) << r.fixture;
        }
    }
}

TEST(Oec, ForwardingAndMissingEntryPoints) {
    OecTree tree;
    std::string path = tree.Add("home", "a", "oec_alpha");
    // Built and loaded directly, without a manager.
    CRF_OECPlugin component(path.c_str(), tree.Dir("home").c_str());
    ASSERT_TRUE(component.Load());
    unsigned char in[3] = {1, 2, 3}, out[3] = {0, 0, 0};
    int outLen = 3;
    // Calls through the base-class reference check that the overrides forward to the component.
    COFD_OECPlugin& base = component;
    EXPECT_EQ(base.EncryptData(nullptr, in, 3, out, &outLen), 0);
    // The alpha fixture's encryption turns byte 1 into 1 ^ 0x5A, and decrypting restores 3 in the
    // last byte.
    EXPECT_EQ(out[0], 1 ^ 0x5A);
    unsigned char back[3];
    int backLen = 3;
    EXPECT_EQ(base.DecryptData(nullptr, out, 3, back, &backLen), 0);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(component.Crypto_Init("x"), 0);
    EXPECT_EQ(component.IsOwner(), 1);
    EXPECT_TRUE(Traced("OEC_Crypto_Init begin", 2));
    EXPECT_TRUE(Traced("OEC_Crypto_Init end,return 0", 2));
    // Entry points the component lacks: the fixed value, nothing called.
    EXPECT_EQ(component.Login("u", "p"), 250539758);
    EXPECT_TRUE(Traced("OEC_Login is NULL", 0));
    void* ctx = nullptr;
    EXPECT_EQ(base.EncryptBegin(nullptr, &ctx), 250539758);
    EXPECT_EQ(component.Digest_Final(nullptr, nullptr, nullptr), 250539758);

    // An empty root is accepted; the minimal fixture supplies the provider name but lacks
    // Crypto_Init and EncryptData, which return the fixed value.
    CRF_OECPlugin minimal(tree.Add("home", "m", "oec_minimal").c_str(), "");
    ASSERT_TRUE(minimal.Load());
    EXPECT_EQ(minimal.GetProviderName(), "ProviderAlpha");
    EXPECT_EQ(minimal.Crypto_Init(nullptr), 250539758);
    EXPECT_EQ(minimal.EncryptData(nullptr, in, 3, out, &outLen), 250539758);
    // After Unload the component reports not loaded, and forwarded calls return the same fixed
    // value.
    minimal.Unload();
    EXPECT_FALSE(minimal.IsLoaded());
    EXPECT_EQ(minimal.Crypto_Release(), 250539758);

    // A path that does not exist fails Load, and calls on it return the fixed value.
    CRF_OECPlugin absent("/no/such/oec.so", "");
    EXPECT_FALSE(absent.Load());
    EXPECT_EQ(absent.IsOwner(), 250539758);
}

TEST(Oec, ApiObjectDiscoversAtConstruction) {
    OecTree tree;
    tree.Add("home", "a", "oec_alpha");
    tree.Home("home");
    // Discovery runs when the API object is constructed, with no Init call needed.
    ApiHolder api;
    OECPluginManager* manager = api->GetOECPluginManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetCount(), 1u);
}
