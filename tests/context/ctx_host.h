// A host for the context tests: an API initialised from a temporary installation holding a harmless core
// component and the context fixture plugin, with a context ready to use.
#pragma once

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_logger.h>

#include "fixtures/ctx_modules/ctx_fixture.h"

// Keeps error and warning lines; debug and information lines are dropped.
class CtxLogger : public INQLogger {
public:
    // Only the level letter is kept: Keep ignores the format and never sees the variadic
    // arguments, so tests can count error and warning lines but not read their text.
    void LogError(const char* format, ...) override { Keep("E", format); }
    void LogWarn(const char* format, ...) override { Keep("W", format); }
    void LogInfo(const char*, ...) override {}
    void LogDebug(const char*, ...) override {}
    // Returns a copy taken under the lock, so a test can inspect the lines while other threads
    // still log.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }

private:
    void Keep(const char* level, const char* format, ...) {
        (void)format;
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(level);
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

// Each test gets a fresh temporary installation. SetUp builds it and initialises the API and one
// context; TearDown closes the context, checks for leaked fixture objects and removes the
// directory. A subclass overrides Converters to change the plugin's JSON before SetUp writes it.
class CtxHost : public ::testing::Test {
public:
    // Converters of the fixture plugin, as the "Converters" JSON array text.
    virtual const char* Converters() { return "[]"; }

    void SetUp() override {
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/zod_ctx_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        namespace fs = std::filesystem;
        fs::create_directories(dir / "plugins");
        // The core is copied to the root under the name ofdcore.so, and the plugin and its JSON go
        // under plugins/. This is the layout that Init receives through APIDirPath.
        fs::copy_file(fs::path(ZOD_FIXTURE_DIR) / "ctx_core.so", dir / "ofdcore.so");
        fs::copy_file(fs::path(ZOD_FIXTURE_DIR) / "ctx_plugin.so", dir / "plugins" / "ctx_plugin.so");
        // The temporary ofstream flushes and closes at the end of the statement, before Init reads
        // the file.
        std::ofstream(dir / "plugins" / "ctx_fixture.json") << "{\"Converters\": " << Converters() << "}";
        api = NQApi_Create(&logger);
        ASSERT_NE(api, nullptr);
        NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
        param->SetString("APIDirPath", dir.c_str());
        NQSharedPtr<NQJson> result = api->Init(param);
        ASSERT_TRUE(result);
        // A result without ErrorCode reads as -1 and fails the check.
        ASSERT_EQ(result->GetInt("ErrorCode", -1), 0);
        // RTLD_NOLOAD only finds the copy Init already loaded and never loads a second one, so
        // CtxFixture returns the same state the running plugin uses.
        void* module = dlopen((dir / "plugins" / "ctx_plugin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        state = reinterpret_cast<CtxFixtureFn>(dlsym(module, "CtxFixture"))();
        dlclose(module);  // drops only our extra reference
        // Reset clears the call log and counters before any context exists, so each test starts
        // from empty.
        state->Reset();
        ctx = api->NewContext(1234);
        ASSERT_NE(ctx, nullptr);
    }

    // The document is closed before the live-object count is read, and the context is destroyed
    // before the API.
    void TearDown() override {
        if (api) {
            if (ctx) {
                if (ctx->GetDocument()) ctx->Close();
                EXPECT_EQ(state->liveObjects, 0) << "fixture objects left alive";
                api->DestroyContext(ctx);
            }
            NQApi_Destroy(api);
        }
        std::error_code ignored;
        // Removal errors go into `ignored`, so a failed cleanup cannot throw out of TearDown.
        std::filesystem::remove_all(dir, ignored);
    }

    // The dev-only interface is reached by dynamic_cast; a null result means the API object is not
    // an INQApi_Dev.
    INQApi_Dev* Dev() { return dynamic_cast<INQApi_Dev*>(api); }
    INQApi_DevInterface* DevInterface(unsigned char itf, NQDocType type) {
        return Dev()->GetInterface(itf, type);
    }

    // Writes in binary mode into the scratch directory, replacing any file of that name, and
    // returns the full path.
    std::string WriteFile(const std::string& name, const std::string& content) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static NQSharedPtr<NQJson> Json(const char* text) { return NQJsonFactory::ParseJsonString(text); }
    std::string Message() { return ctx->GetErrorMessage(); }
    // The newest warning of the calling thread; reading them all also empties the list.
    std::string LastWarning() {
        std::string last;
        while (const char* w = ctx->GetNextWarning()) last = w;
        return last;
    }

    // Opens "doc.ceb" (3 pages) and returns the document.
    IG_Document* OpenFake(const char* content = "payload") {
        // The content is what the fixture sees; the tests use "FAIL" to make the fixture refuse
        // the open.
        std::string path = WriteFile("doc.ceb", content);
        return ctx->OpenFromFile(path.c_str(), nullptr);
    }

    // Passed by address to NQApi_Create in SetUp.
    CtxLogger logger;
    std::filesystem::path dir;
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    // Taken from the plugin's CtxFixture entry; tests read its call log, its live-object count and
    // its refuseClose switch.
    CtxFixtureState* state = nullptr;
};
