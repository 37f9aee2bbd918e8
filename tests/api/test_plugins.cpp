// Plugin discovery, loading, initialisation outcomes, lookup and teardown order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api_test_util.h"

namespace {

// One entry of the "Plugins" array of the Init result. status defaults to true when absent, and
// hasError is true only for a non-empty ErrorMessage.
struct Outcome {
    bool status;
    std::string name;
    bool hasError;
};

std::vector<Outcome> Outcomes(const NQSharedPtr<NQJson>& result) {
    std::vector<Outcome> out;
    NQSharedPtr<NQJson> plugins = result->GetMember("Plugins");
    // The plugins check makes a result without a "Plugins" member yield an empty list instead of
    // dereferencing null.
    for (int i = 0; plugins && i < plugins->Size(); ++i) {
        NQSharedPtr<NQJson> p = plugins->At(i);
        out.push_back({p->GetBool("Status", true), p->GetString("Name", "").str(),
                       !p->GetString("ErrorMessage", "").IsEmpty()});
    }
    return out;
}

}  // namespace

TEST(Plugins, EveryVariantReportedWithoutFailingInit) {
    HostLayout layout("core_good");
    for (const char* v : {"plugin_good", "plugin_nouninit", "plugin_fail", "plugin_warn", "plugin_dup",
                          "plugin_convert", "plugin_throws", "plugin_noobject"})
        layout.AddPlugin(v, v);
    layout.AddFile("junk.so", "this is not a module");
    layout.AddFile("notes.txt", "ignored: not a module name");
    // Eight plugin variants plus junk.so give nine listed entries: notes.txt is skipped for its
    // name and folder.so for being a directory.
    std::filesystem::create_directories(layout.pluginDir() + "/folder.so");  // a folder, not a file

    ApiHolder api;
    NQSharedPtr<NQJson> result = api->Init(layout.Param());
    ASSERT_EQ(result->GetInt("ErrorCode", -1), 0) << TestLogger().Dump();
    auto outcomes = Outcomes(result);
    // Load failures first (in name order), then the initialisation outcomes in base-name order.
    ASSERT_EQ(outcomes.size(), 9u) << NQJsonFactory::BuildJsonString(result.get());
    EXPECT_EQ(outcomes[0].name, "junk");
    EXPECT_FALSE(outcomes[0].status);
    EXPECT_TRUE(outcomes[0].hasError);
    // plugin_nouninit lacks NQUninitPlugin, so it is reported among the load failures and its init
    // entry is never called.
    EXPECT_EQ(outcomes[1].name, "plugin_nouninit");
    EXPECT_FALSE(outcomes[1].status);
    EXPECT_TRUE(outcomes[1].hasError);
    struct Expect {
        const char* name;
        bool status;
    } inits[] = {{"plugin_convert", true}, {"plugin_dup", true},       {"plugin_fail", false},
                 {"plugin_good", true},    {"plugin_noobject", false}, {"plugin_throws", false},
                 {"plugin_warn", true}};
    // The seven init outcomes start at index 2, after the two load failures. Failed inits report
    // status false without an ErrorMessage; their reasons go only to the log.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(outcomes[i + 2].name, inits[i].name);
        EXPECT_EQ(outcomes[i + 2].status, inits[i].status) << inits[i].name;
        EXPECT_FALSE(outcomes[i + 2].hasError);
    }
    // Plugin failures add nothing to WarnMessage; only an unreadable plugin folder does, as
    // MissingOrUnusableFolder shows.
    EXPECT_EQ(result->GetMember("WarnMessage")->Size(), 0);

    RecordingLogger& log = TestLogger();
    EXPECT_GE(log.FindPrefix("Load dynamic library(junk.so) fail. ", NQLOG_WARN), 0);
    EXPECT_GE(
        log.Find(
            "Dynamic library(plugin_nouninit.so) not export function(NQUninitPlugin), so it's not a plugin",
            NQLOG_WARN),
        0);
    EXPECT_GE(log.Find("Initialize plugin(plugin_fail) fail, errorcode(33554437)", NQLOG_WARN), 0);
    EXPECT_GE(log.Find("Initialize plugin(plugin_throws) fail, plugin init exploded", NQLOG_WARN), 0);
    EXPECT_GE(log.Find("Initialize plugin(plugin_noobject) fail, no plugin object returned", NQLOG_WARN), 0);
    EXPECT_GE(log.Find("Initialize plugin(plugin_warn) success, Version: 2.3", NQLOG_INFO), 0);
    EXPECT_GE(log.Find("Initialize plugin(plugin_convert) success, Version: 4.5.6", NQLOG_INFO), 0);
    EXPECT_GE(log.Find("Load plugin(plugin_good) success", NQLOG_INFO), 0);
    EXPECT_GE(log.Find("Found dynamic library plugin_good.so", NQLOG_DEBUG), 0);
    // Find returns -1 when no log line matches, which proves the fixture's init was never reached.
    EXPECT_EQ(log.Find("fixture plugin_nouninit: init"), -1)
        << "a library without both entries is never called";

    // The duplicate registration was refused with the warning and kept by the plugin.
    EXPECT_GE(log.Find("fixture plugin_dup: second register 16777223"), 0);
    // This support comes only from what the loaded plugins registered: RENDER_TO_DIB for OFD but
    // not RENDER_TO_DEVICE, and DOM CLOSE for PDF.
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_RENDER, NQ_RENDER_TO_DIB)));
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_RENDER, NQ_RENDER_TO_DEVICE)));
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_PDF, NQMethodCode(NQ_ITF_DOM, NQ_DOM_CLOSE)));
    NQSharedPtr<NQJson> table = api->GetConvertTable();
    // The value is the chain of document types from source to destination joined by commas; CEBX
    // reaches PDF through OFD.
    EXPECT_EQ(table->GetMember("CEBX")->GetString("PDF").str(), "CEBX,OFD,PDF");
    EXPECT_EQ(table->GetMember("OFD")->GetString("PDF").str(), "OFD,PDF");

    // Lookup by base name.
    INQApiPlugin* good = api->GetPlugin("plugin_good");
    ASSERT_NE(good, nullptr);
    // The returned plugin reports the base name it was found under and the API object it was
    // loaded into.
    EXPECT_STREQ(good->GetName(), "plugin_good");
    EXPECT_EQ(good->GetNQApi(), api.get());
    // A plugin whose init failed is not kept, so the lookup fails and logs at error level.
    EXPECT_EQ(api->GetPlugin("plugin_fail"), nullptr);
    EXPECT_GE(log.Find("Not found. pluginName(plugin_fail)", NQLOG_ERROR), 0);
    EXPECT_EQ(api->GetPlugin(""), nullptr);
    EXPECT_GE(log.Find("Invalid param. pluginName()", NQLOG_ERROR), 0);
    EXPECT_EQ(api->GetPlugin(nullptr), nullptr);
    EXPECT_GE(log.Find("Invalid param. pluginName(nullptr)", NQLOG_ERROR), 0);

    // Version text made from the numbers, with the warning once.
    log.Clear();
    int major = 0, minor = 0;
    EXPECT_STREQ(good->GetVersion(&major, &minor), "2.3");
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(log.Count("Cannot get plugin(plugin_good) valid version", NQLOG_WARN), 0)
        << "warned at init already";

    // Teardown: only initialised plugins are uninitialised, in name order, before the core component.
    log.Clear();
    // Reset destroys the API object, which runs the teardown checked below.
    api.Reset();
    std::vector<int> order;
    // Each fixture logs its uninit, so the index of that line in the log gives the teardown order.
    for (const char* v : {"plugin_convert", "plugin_dup", "plugin_good", "plugin_warn"}) {
        int at = log.Find(std::string("fixture ") + v + ": uninit");
        EXPECT_GE(at, 0) << v;
        order.push_back(at);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    for (const char* v : {"plugin_fail", "plugin_throws", "plugin_noobject"})
        EXPECT_EQ(log.Find(std::string("fixture ") + v + ": uninit"), -1) << v;
    EXPECT_LT(order.back(), log.Find("fixture core_good: uninit"));
    EXPECT_GE(log.Find("Unregister interface success, interfaceType(RENDER), docType(OFD)"), 0);
    // The refused duplicate finds its slot empty by then: a warning, then the plugin deletes it.
    EXPECT_GE(log.Find("Not found interface. interfaceType(RENDER) docType(OFD).", NQLOG_WARN), 0);
}

// The plugin name is the file base name given to AddPlugin, not the fixture's own name. Init and
// teardown follow those names: "a" (plugin_warn) comes before "b" (plugin_good).
TEST(Plugins, InitAndTeardownFollowNamesNotListing) {
    HostLayout layout("core_good");
    layout.AddPlugin("plugin_good", "b");
    layout.AddPlugin("plugin_warn", "a");
    ApiHolder api;
    NQSharedPtr<NQJson> result = api->Init(layout.Param());
    auto outcomes = Outcomes(result);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].name, "a");
    EXPECT_EQ(outcomes[1].name, "b");
    RecordingLogger& log = TestLogger();
    // The core component is initialised before any plugin.
    int coreInit = log.Find("fixture core_good: init");
    int initA = log.Find("Init plugin(a)");
    int initB = log.Find("Init plugin(b)");
    EXPECT_LT(coreInit, initA);
    EXPECT_LT(initA, initB);
    EXPECT_LT(log.Find("fixture plugin_warn: init"), log.Find("fixture plugin_good: init"));
    EXPECT_NE(api->GetPlugin("a"), nullptr);
    // Once the file is renamed, the fixture name is no longer a lookup key.
    EXPECT_EQ(api->GetPlugin("plugin_warn"), nullptr);
    log.Clear();
    api.Reset();
    int unA = log.Find("fixture plugin_warn: uninit");
    int unB = log.Find("fixture plugin_good: uninit");
    int unCore = log.Find("fixture core_good: uninit");
    EXPECT_GE(unA, 0);
    EXPECT_LT(unA, unB);
    EXPECT_LT(unB, unCore);
    // UnloadAllPlugins logs its entry before the first plugin is uninitialised.
    EXPECT_LT(log.Find("NQApiPluginMgr::UnloadAllPlugins"), unA);
}

TEST(Plugins, MissingOrUnusableFolder) {
    // Init still succeeds without a plugin folder: there are no plugins and exactly one warning,
    // which names the folder with a trailing slash.
    HostLayout layout("core_good", /*withPluginDir=*/false);
    {
        ApiHolder api;
        NQSharedPtr<NQJson> result = api->Init(layout.Param());
        EXPECT_EQ(result->GetInt("ErrorCode", -1), 0);
        EXPECT_EQ(result->GetMember("Plugins")->Size(), 0);
        NQSharedPtr<NQJson> warnings = result->GetMember("WarnMessage");
        ASSERT_EQ(warnings->Size(), 1);
        std::string text = warnings->GetStringAt(0).str();
        // rfind with start 0 is a prefix test; it returns 0 only when text begins with the
        // expected words.
        EXPECT_EQ(text.rfind("Plugin directory(" + layout.pluginDir() + "/) cannot be read. ", 0), 0u)
            << text;
        EXPECT_GE(TestLogger().Find(text, NQLOG_WARN), 0);
    }
    {
        // A file where the folder should be.
        std::string file = layout.root() + "/plainfile";
        { std::ofstream(file) << "x"; }
        ApiHolder api;
        NQSharedPtr<NQJson> result = api->Init(layout.Param(file));
        EXPECT_EQ(result->GetInt("ErrorCode", -1), 0);
        EXPECT_EQ(result->GetMember("WarnMessage")->Size(), 1);
        // The configured path is reported as given, even though it names a file.
        EXPECT_EQ(std::string(api->GetPluginDir()), file);
    }
    {
        // An explicit folder with a trailing slash is used as given.
        std::filesystem::create_directories(layout.root() + "/other");
        CopyFile(FixturePath("plugin_good"), layout.root() + "/other/p.so");
        ApiHolder api;
        // The module p.so is listed and looked up as plugin "p", with the given slash not doubled.
        NQSharedPtr<NQJson> result = api->Init(layout.Param(layout.root() + "/other/"));
        auto outcomes = Outcomes(result);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_TRUE(outcomes[0].status);
        EXPECT_NE(api->GetPlugin("p"), nullptr);
    }
}

// A plugin keeps a duplicate it registers: b gets a warning code but is still owned. An invalid
// type is refused without being taken, so the plugin only ever deletes a and b.
TEST(PluginBase, RegisterKeepsAndReleases) {
    ApiHolder api;
    struct Plugin : INQApiPlugin {
        explicit Plugin(INQApi_Dev* a) : INQApiPlugin(a) { name = "unit"; }
    } plugin(api.get());
    struct Dev : INQApi_DevInterface {
        Dev(unsigned char t, NQDocType d, int* deleted) : INQApi_DevInterface(t, d), deleted_(deleted) {}
        ~Dev() override { ++*deleted_; }
        const char* GetImplName() const override { return "unit"; }
        int* deleted_;
    };
    int deleted = 0;
    auto* a = new Dev(NQ_ITF_SIGN, NQDOC_OFD, &deleted);
    auto* b = new Dev(NQ_ITF_SIGN, NQDOC_OFD, &deleted);
    // bad lives on the stack and is never kept, so the plugin must not delete it. Its own
    // destructor bumps deleted only when the test ends.
    Dev bad(0, NQDOC_OFD, &deleted);
    EXPECT_EQ(plugin.RegisterInterface(a), NQ_OK);
    EXPECT_EQ(plugin.RegisterInterface(b), NQ_WARN_ALREADY_EXISTS);   // kept anyway
    EXPECT_EQ(plugin.RegisterInterface(&bad), NQ_ERR_INVALID_PARAM);  // not kept
    EXPECT_EQ(plugin.RegisterInterface(nullptr), NQ_ERR_INVALID_PARAM);
    // A copy shares the list.
    Plugin copy(plugin);
    // Unregistering through the copy deletes a and b and clears the API slot. The original then
    // has nothing left to delete, so deleted stays at 2.
    copy.UnregisterAllInterface();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(api->GetInterface(NQ_ITF_SIGN, NQDOC_OFD), nullptr);
    plugin.UnregisterAllInterface();
    EXPECT_EQ(deleted, 2);

    TestLogger().Clear();
    // With no version set and null out pointers the text is "0.0". Two calls give a single
    // warning, so the warning is issued once per plugin.
    EXPECT_STREQ(plugin.GetVersion(nullptr, nullptr), "0.0");
    EXPECT_STREQ(plugin.GetVersion(nullptr, nullptr), "0.0");
    EXPECT_EQ(TestLogger().Count("Cannot get plugin(unit) valid version", NQLOG_WARN), 1);
    EXPECT_STREQ(plugin.GetName(), "unit");
}
