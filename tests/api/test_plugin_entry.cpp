// The entry-point bodies of nq_plugin.h (NQPluginInit, NQPluginUninit) against a real API object: what is
// registered, what is deleted, and what the module's init returns.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <zodedado/nq_plugin.h>

#include "api_test_util.h"

namespace {

// Counts of live CountedDev and CountedPlugin objects. They are never reset, so each case must
// bring them back to zero, or every later case inherits the leak.
int g_liveDevs = 0;
int g_livePlugins = 0;

class CountedDev : public TestDev {
public:
    CountedDev(unsigned char type, NQDocType doc) : TestDev(type, doc) { ++g_liveDevs; }
    ~CountedDev() override { --g_liveDevs; }
};

class CountedPlugin : public INQApiPlugin {
public:
    explicit CountedPlugin(INQApi_Dev* api) : INQApiPlugin(api) {
        name = "counted";
        ++g_livePlugins;
    }
    ~CountedPlugin() override { --g_livePlugins; }
};

INQApiPlugin* MakePlugin(INQApi_Dev* api) { return new CountedPlugin(api); }

// interfaces builds the set lazily, so the objects are created inside NQPluginInit. The counters
// then check that NQPluginInit cleans them up when it fails.
struct InitCase {
    const char* what;
    std::function<NQPluginInterfaceSet()> interfaces;
    NQErrorCode result;
    bool domRegistered;  // DOM for OFD answers after init
};

}  // namespace

TEST(PluginEntry, InitRegistersKeepsOrRefusesAndUninitUndoes) {
    const std::vector<InitCase> cases = {
        {"two interfaces", [] { return NQPluginInterfaces(new CountedDev(NQ_ITF_DOM, NQDOC_OFD),
                                                           new CountedDev(NQ_ITF_RENDER, NQDOC_OFD)); },
         NQ_OK, true},
        {"one refused, one kept", [] { return NQPluginInterfaces(new CountedDev(0, NQDOC_OFD),
                                                                  new CountedDev(NQ_ITF_DOM, NQDOC_OFD)); },
         NQ_OK, true},
        {"all refused", [] { return NQPluginInterfaces(new CountedDev(0, NQDOC_OFD)); }, NQ_ERR_INVALID_PARAM,
         false},
        {"no interfaces", [] { return NQPluginInterfaceSet(); }, NQ_OK, false},
        {"throws while making them", []() -> NQPluginInterfaceSet { throw std::runtime_error("no memory"); },
         NQ_ERR_CORE_FAILED, false},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ApiHolder api;
        INQApiPlugin* plugin = nullptr;
        // The callback ignores its API argument and captures c by reference, so it is only valid
        // during this call.
        NQErrorCode rc = NQPluginInit(api.get(), &plugin, MakePlugin, [&](INQApi_Dev*) { return c.interfaces(); });
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD) != nullptr, c.domRegistered);
        // A failed init must hand back no plugin and leave no plugin or interface alive, including
        // any interface it had already built.
        if (NQFailed(rc)) {
            EXPECT_EQ(plugin, nullptr);
            EXPECT_EQ(g_livePlugins, 0);
            EXPECT_EQ(g_liveDevs, 0);
            continue;
        }
        // In the "one refused, one kept" case the type-0 interface must also be gone by the end,
        // because g_liveDevs has to reach zero.
        ASSERT_NE(plugin, nullptr);
        // Uninit must unregister the DOM interface from the API and delete the plugin and every
        // interface it kept.
        EXPECT_EQ(NQPluginUninit(plugin), NQ_OK);
        EXPECT_EQ(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD), nullptr);
        EXPECT_EQ(g_livePlugins, 0);
        EXPECT_EQ(g_liveDevs, 0);
    }
}

TEST(PluginEntry, NullParametersAndAThrowingPluginLeaveNothingBehind) {
    ApiHolder api;
    INQApiPlugin* plugin = nullptr;
    auto none = [](INQApi_Dev*) { return NQPluginInterfaceSet(); };
    // A null API or a null out pointer is refused with NQ_ERR_INVALID_PARAM, and no plugin is left
    // alive.
    EXPECT_EQ(NQPluginInit(nullptr, &plugin, MakePlugin, none), NQ_ERR_INVALID_PARAM);
    EXPECT_EQ(NQPluginInit(api.get(), nullptr, MakePlugin, none), NQ_ERR_INVALID_PARAM);
    EXPECT_EQ(g_livePlugins, 0);

    // A plugin constructor that throws.
    auto throwing = [](INQApi_Dev*) -> INQApiPlugin* { throw std::runtime_error("plugin ctor"); };
    // An exception from the plugin factory becomes NQ_ERR_CORE_FAILED, and the out pointer stays
    // null.
    EXPECT_EQ(NQPluginInit(api.get(), &plugin, throwing, none), NQ_ERR_CORE_FAILED);
    EXPECT_EQ(plugin, nullptr);

    // NQPluginUninit of null does nothing.
    EXPECT_EQ(NQPluginUninit(nullptr), NQ_OK);
}
