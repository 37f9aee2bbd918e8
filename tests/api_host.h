// Starting and stopping the library as a host does, for the tests that go through the whole broker.
#pragma once

#include <gtest/gtest.h>
#include <ravuzudez/nq_json.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>

namespace apihost {

// Makes the API with `logger` and initialises it with the built library and `pluginDir` (null: Init's own
// default). Any failure fails the test fatally: call it inside ASSERT_NO_FATAL_FAILURE.
inline void Start(INQLogger* logger, const char* pluginDir, INQApi*& api) {
    api = NQApi_Create(logger);
    ASSERT_NE(api, nullptr);
    NQSharedPtr<NQJson> init = NQJsonFactory::CreateObject();
    init->SetString("APIDirPath", ZOD_LIB_DIR);
    if (pluginDir) init->SetString("PluginDir", pluginDir);
    NQSharedPtr<NQJson> result = api->Init(init);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetInt("ErrorCode", -1), 0) << result->GetString("ErrorMessage", "").str();
}

// Closes the context's document and the context (when there is one), then the API (when there is one).
inline void Stop(INQApi* api, INQApiContext* ctx) {
    if (!api) return;
    if (ctx) {
        ctx->Close();
        api->DestroyContext(ctx);
    }
    NQApi_Destroy(api);
}

}  // namespace apihost
