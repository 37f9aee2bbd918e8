// Creating, initialising and destroying the API object; the document core component variants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <ravuzudez/nq_util.h>
#include <zodedado/nq_version.h>

#include "api_test_util.h"

namespace fs = std::filesystem;

namespace {

// Reads a string member and returns "<absent>" when the key is missing, so a failed lookup shows
// up in the assertion message.
std::string Str(const NQSharedPtr<NQJson>& j, const char* key) { return j->GetString(key, "<absent>").str(); }

}  // namespace

TEST(Lifecycle, CreateAndDestroy) {
    // Cleared first, so the constructor's debug line found below must come from this creation.
    TestLogger().Clear();
    INQApi* api = NQApi_Create(&TestLogger());
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->GetLogger(), &TestLogger());
    EXPECT_GE(TestLogger().Find("NQApi_Impl::NQApi_Impl", NQLOG_DEBUG), 0);
    // A null logger creates nothing and keeps the earlier logger in place.
    EXPECT_EQ(NQApi_Create(nullptr), nullptr);
    EXPECT_EQ(api->GetLogger(), &TestLogger());
    // Destroying null must do nothing.
    NQApi_Destroy(nullptr);
    NQApi_Destroy(api);
    EXPECT_GE(TestLogger().Find("NQApi_Impl::~NQApi_Impl", NQLOG_DEBUG), 0);
    // Destroying an API object that never loaded the component still says so.
    EXPECT_GE(TestLogger().Find("Free api component ofdcore", NQLOG_INFO), 0);
}

TEST(Lifecycle, VersionAndStateBeforeInit) {
    ApiHolder api;
    // Both outputs may be null; the version text is returned either way.
    EXPECT_STREQ(api->GetVersion(nullptr, nullptr), "5.11.22.0215.1835");
    int major = 0, minor = 0;
    EXPECT_STREQ(api->GetVersion(&major, &minor), "5.11.22.0215.1835");
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 11);
    // Before Init the directory paths are empty and every component getter returns null, while the
    // configuration and the encryption-component manager already exist.
    EXPECT_STREQ(api->GetAPIDirPath(), "");
    EXPECT_STREQ(api->GetPluginDir(), "");
    EXPECT_EQ(api->GetDom(), nullptr);
    EXPECT_EQ(api->GetForm(), nullptr);
    EXPECT_EQ(api->GetRender(), nullptr);
    EXPECT_EQ(api->GetAnnot(), nullptr);
    EXPECT_EQ(api->GetInvoice(), nullptr);
    EXPECT_EQ(api->GetSign(), nullptr);
    EXPECT_EQ(api->GetOES(), nullptr);
    EXPECT_EQ(api->GetOcr(), nullptr);
    EXPECT_EQ(api->GetX2Y(), nullptr);
    EXPECT_EQ(api->GetOfficial(), nullptr);
    EXPECT_EQ(api->GetPlugin("anything"), nullptr);
    EXPECT_NE(api->GetConfig(), nullptr);
    EXPECT_NE(api->GetOECPluginManager(), nullptr);
}

TEST(Lifecycle, InitWithGoodCoreAndDefaultPluginDir) {
    HostLayout layout("core_good");
    ApiHolder api;
    NQSharedPtr<const NQJson> param = layout.Param();
    // HostLayout builds an API folder holding the named core fixture, and Param points Init at
    // that folder.
    NQSharedPtr<NQJson> result = api->Init(param);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetInt("ErrorCode", -1), 0) << NQJsonFactory::BuildJsonString(result.get());
    EXPECT_FALSE(result->HasMember("ErrorMessage"));
    EXPECT_TRUE(result->GetMember("WarnMessage")->IsArray());
    // Plugins is empty because the plugin folder holds no libraries, as the warning checked below
    // confirms.
    EXPECT_EQ(result->GetMember("Plugins")->Size(), 0);
    EXPECT_EQ(std::string(api->GetAPIDirPath()), layout.apiDir());
    EXPECT_EQ(std::string(api->GetPluginDir()), layout.pluginDir());
    // The caller's object is not changed; the library's copy gained PluginDir.
    EXPECT_FALSE(param->HasMember("PluginDir"));
    EXPECT_GE(TestLogger().Find("PluginDir is empty, will use default", NQLOG_INFO), 0);
    EXPECT_GE(TestLogger().Find("API path(" + layout.apiDir() + ")", NQLOG_INFO), 0);
    EXPECT_GE(TestLogger().Find("Plugins path(" + layout.pluginDir() + ")", NQLOG_INFO), 0);
    EXPECT_GE(TestLogger().Find("Init api component ofdcore success, Version: 1.2.fixture", NQLOG_INFO), 0);
    EXPECT_GE(
        TestLogger().Find("No Dynamic library be found in " + layout.pluginDir() + "/ directory", NQLOG_WARN),
        0);
    EXPECT_GE(TestLogger().FindPrefix("ravuzudez version: ", NQLOG_INFO), 0);

    // A second Init answers from the first result and changes nothing.
    TestLogger().Clear();
    // A second Init returns code 16777217, keeps the stored Plugins member and does not run the
    // core's init again, as the missing fixture line shows.
    NQSharedPtr<NQJson> again = api->Init(param);
    EXPECT_EQ(again->GetInt("ErrorCode", -1), 16777217);
    EXPECT_GE(TestLogger().Find("API already init", NQLOG_WARN), 0);
    EXPECT_TRUE(again->HasMember("Plugins"));
    EXPECT_EQ(TestLogger().Find("fixture core_good: init"), -1);

    TestLogger().Clear();
    // Reset destroys the API object; the test compares log positions, so the "Free api component
    // ofdcore" line must come before the fixture's uninit line.
    api.Reset();
    int uninit = TestLogger().Find("fixture core_good: uninit");
    int freeLine = TestLogger().Find("Free api component ofdcore", NQLOG_INFO);
    EXPECT_GE(uninit, 0);
    EXPECT_LT(freeLine, uninit);
}

TEST(Lifecycle, CoreComponentFailures) {
    struct Row {
        std::string core;
        std::string messagePrefix;
    } rows[] = {
        {"", "Load ofdcore fail. "},
        {"core_noversion", "Load ofdcore fail. "},
        {"core_noinit", "Load ofdcore fail, Version: 1.2.fixture. "},
        {"core_initfail", "Init ofdcore fail, Version: 1.2.fixture, errorcode(33554437)"},
        {"core_throws", "Init ofdcore fail, Version: 1.2.fixture, exception(core init exploded)"},
    };
    // Each row names a core fixture that breaks at a different step and the start its error
    // message must have; every failure returns 33554440 and skips plugin loading.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.core);
        HostLayout layout(r.core);
        layout.AddPlugin("plugin_good", "plugin_good");
        ApiHolder api;
        NQSharedPtr<NQJson> result = api->Init(layout.Param());
        EXPECT_EQ(result->GetInt("ErrorCode", -1), 33554440);
        std::string message = Str(result, "ErrorMessage");
        EXPECT_EQ(message.rfind(r.messagePrefix, 0), 0u) << message;
        // Prefixes ending in a space are followed by text from the module loader, so the message
        // must be longer than the prefix.
        if (r.messagePrefix.back() == ' ') {
            EXPECT_GT(message.size(), r.messagePrefix.size()) << "loader text missing";
        }
        EXPECT_GE(TestLogger().Find(message, NQLOG_ERROR), 0);
        // A failed core leaves the plugin folder unset, and plugin_good is neither loaded nor
        // initialised.
        EXPECT_STREQ(api->GetPluginDir(), "");
        EXPECT_FALSE(result->HasMember("Plugins"));
        EXPECT_EQ(api->GetPlugin("plugin_good"), nullptr);
        EXPECT_EQ(TestLogger().Find("fixture plugin_good: init"), -1);
        // Still initialised: a second Init answers "API already init" with the stored result.
        NQSharedPtr<NQJson> again = api->Init(layout.Param());
        EXPECT_EQ(again->GetInt("ErrorCode", -1), 16777217);
        EXPECT_EQ(Str(again, "ErrorMessage"), message);
    }
}

// A core lacking its uninit entry point still initialises; the error appears only at destruction.
TEST(Lifecycle, CoreWithoutUninitExport) {
    HostLayout layout("core_nouninit");
    ApiHolder api;
    EXPECT_EQ(api->Init(layout.Param())->GetInt("ErrorCode", -1), 0);
    TestLogger().Clear();
    api.Reset();
    EXPECT_GE(TestLogger().Find("Uninit ofdcore fail", NQLOG_ERROR), 0);
}

TEST(Lifecycle, CoreRegistersDuringInit) {
    HostLayout layout("core_register");
    ApiHolder api;
    // Before Init nothing is registered, so any method check is false.
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_OFD, 0x0101));
    EXPECT_EQ(api->Init(layout.Param())->GetInt("ErrorCode", -1), 0);
    EXPECT_NE(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD), nullptr);
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_DOM, NQ_DOM_OPENFROMFILE)));
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_DOM, NQ_DOM_GETMETADATA)));
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_DOM, NQ_DOM_SAVE)));
    // The core fixture also fills the conversion table during its init.
    EXPECT_EQ(NQJsonFactory::BuildJsonString(api->GetConvertTable().get()), R"({"OFD":{"PDF":"OFD,PDF"}})");
    // Registration happened inside the component's init.
    int init = TestLogger().Find("fixture core_register: init");
    int reg = TestLogger().Find("Register interface success, interfaceType(DOM), docType(OFD)");
    int success = TestLogger().FindPrefix("Init api component ofdcore success");
    // The log positions show that registration ran inside the core's init and before the success
    // line.
    EXPECT_LT(init, reg);
    EXPECT_LT(reg, success);
    TestLogger().Clear();
    api.Reset();
    // Destruction unregisters what the core registered.
    EXPECT_GE(TestLogger().Find("Unregister interface success, interfaceType(DOM), docType(OFD)"), 0);
}

TEST(Lifecycle, BadParameters) {
    HostLayout layout("core_good");
    {
        // A non-object parameter counts as empty: the library's own folder decides.
        ApiHolder api;
        // An array counts as empty, so APIDirPath comes from the library's own folder; either code
        // is accepted, the two this file shows for success and for core failure.
        NQSharedPtr<NQJson> result = api->Init(NQJsonFactory::CreateArray());
        EXPECT_GE(TestLogger().Find("Empty init param", NQLOG_WARN), 0);
        EXPECT_EQ(fs::canonical(api->GetAPIDirPath()), fs::canonical(ZOD_LIB_DIR));
        int code = result->GetInt("ErrorCode", -1);
        EXPECT_TRUE(code == 0 || code == 33554440) << code;
    }
    {
        ApiHolder api;
        api->Init(nullptr);
        EXPECT_GE(TestLogger().Find("Empty init param", NQLOG_WARN), 0);
    }
    {
        // Directory texts that are not UTF-8 are refused, and Init may be tried again.
        ApiHolder api;
        NQSharedPtr<NQJson> bad = NQJsonFactory::CreateObject();
        // C0 AF is an overlong two-byte sequence, which UTF-8 forbids.
        bad->SetString("APIDirPath", "/tmp/\xC0\xAF");
        NQSharedPtr<NQJson> result = api->Init(bad);
        EXPECT_EQ(result->GetInt("ErrorCode", -1), 33554434);
        EXPECT_EQ(Str(result, "ErrorMessage"), "APIDirPath is not valid utf8 encoded");
        EXPECT_STREQ(api->GetAPIDirPath(), "");
        NQSharedPtr<NQJson> badPlugins = NQJsonFactory::CreateObject();
        badPlugins->SetString("APIDirPath", layout.apiDir().c_str());
        // The byte 0xFF never occurs in UTF-8, so PluginDir is refused as well.
        badPlugins->SetString("PluginDir", "\xff");
        EXPECT_EQ(api->Init(badPlugins)->GetInt("ErrorCode", -1), 33554434);
        // Validation failures leave the object uninitialised, so Init with good parameters then
        // succeeds, unlike a core failure, which later answers "already init".
        EXPECT_EQ(api->Init(layout.Param())->GetInt("ErrorCode", -1), 0);
    }
    {
        // Members of the wrong type are ignored like absent ones.
        ApiHolder api;
        NQSharedPtr<NQJson> odd = NQJsonFactory::CreateObject();
        odd->SetString("APIDirPath", layout.apiDir().c_str());
        // An integer PluginDir is treated as absent, so the default plugin folder is used.
        odd->SetInt("PluginDir", 5);
        EXPECT_EQ(api->Init(odd)->GetInt("ErrorCode", -1), 0);
        EXPECT_EQ(std::string(api->GetPluginDir()), layout.pluginDir());
    }
}

TEST(Lifecycle, ContextsGoThroughTheContextSubsystem) {
    HostLayout layout("core_good");
    ApiHolder api;
    api->Init(layout.Param());
    // NewContext may return null; the create parameter is checked only on a non-null context, and
    // DestroyContext must accept null.
    INQApiContext* ctx = api->NewContext(42);
    EXPECT_GE(TestLogger().Find("NQApi_Impl::NewContext", NQLOG_DEBUG), 0);
    if (ctx != nullptr) {
        EXPECT_EQ(ctx->GetCreateParam(), 42);
    }
    api->DestroyContext(ctx);
    api->DestroyContext(nullptr);
    EXPECT_GE(TestLogger().Find("NQApi_Impl::DestroyContext", NQLOG_DEBUG), 0);
}

// The version is written once, in the build: the library and the utility layer report what it generated.
TEST(Lifecycle, EveryPartReportsTheOneGeneratedVersion) {
    // Logging is off, so this test writes nothing.
    NQConsoleLogger logger(NQLOG_OFF);
    INQApi* api = NQApi_Create(&logger);
    ASSERT_NE(api, nullptr);
    int major = 0, minor = 0;
    EXPECT_STREQ(api->GetVersion(&major, &minor), NQ_VERSION_TEXT);
    EXPECT_EQ(major, NQ_VERSION_MAJOR);
    EXPECT_EQ(minor, NQ_VERSION_MINOR);
    EXPECT_STREQ(GetUtilityVersion(), NQ_VERSION_SHORT);
    // The full version text must start with the short version followed by a dot.
    EXPECT_EQ(std::string(NQ_VERSION_TEXT).rfind(NQ_VERSION_SHORT ".", 0), 0u);
    NQApi_Destroy(api);
}
