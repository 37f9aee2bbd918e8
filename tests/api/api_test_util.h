// Shared helpers of the API core tests: a recording logger, host-like folder layouts built from the
// fixture modules, and a fake context for the converter defaults.
#pragma once

#include <cstdarg>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <zodedado/nq_api.h>
#include <zodedado/nq_config.h>
#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_plugin.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_logger.h>

// Keeps every line the library logs. One instance lives for the whole test program (the library holds the
// logger process-wide), and each test starts by clearing it.
class RecordingLogger : public INQLogger {
public:
    struct Line {
        int level;
        std::string text;
    };
    void LogError(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);
    void LogWarn(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);
    void LogInfo(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);
    void LogDebug(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);

    void Clear();
    std::vector<Line> Lines();
    // Index of the first line at level (any level for -1) equal to text; -1 when absent.
    int Find(const std::string& text, int level = -1);
    // Same, for a line that starts with prefix.
    int FindPrefix(const std::string& prefix, int level = -1);
    int Count(const std::string& text, int level = -1);
    std::string Dump();

private:
    void Add(int level, const char* format, va_list args);
    std::mutex lock_;
    std::vector<Line> lines_;
};

RecordingLogger& TestLogger();

// A temporary folder laid out as an installation: <root>/api/ofdcore.so (a copy of a core fixture) and
// <root>/api/plugins/<name>.so (copies of plugin fixtures). Removed on destruction.
class HostLayout {
public:
    // core: fixture name ("core_good") or empty for no ofdcore.so. withPluginDir: create api/plugins.
    explicit HostLayout(const std::string& core, bool withPluginDir = true);
    ~HostLayout();
    HostLayout(const HostLayout&) = delete;
    HostLayout& operator=(const HostLayout&) = delete;

    // Copies fixture <fixture>.so to plugins/<as>.so.
    void AddPlugin(const std::string& fixture, const std::string& as);
    // Writes a file into plugins/ with the given content.
    void AddFile(const std::string& name, const std::string& content);

    const std::string& root() const { return root_; }
    const std::string& apiDir() const { return apiDir_; }
    std::string pluginDir() const { return apiDir_ + "/plugins"; }
    // {"APIDirPath": apiDir()} plus "PluginDir" when pluginDir is not empty.
    NQSharedPtr<const NQJson> Param(const std::string& pluginDir = "") const;

private:
    std::string root_;
    std::string apiDir_;
};

std::string MakeTempDir();
std::string FixturePath(const std::string& name);  // <fixtures>/<name>.so
void CopyFile(const std::string& from, const std::string& to);

// Records SetError/SetErrorFormat; every other operation is inert. Stands in for a real context in
// the converter default tests.
class FakeContext : public INQApiContext {
public:
    int32_t code = 0;
    std::string message;
    int calls = 0;

    int32_t GetErrorCode() override { return code; }
    const char* GetErrorMessage() override { return message.c_str(); }
    const char* GetNextWarning() override { return nullptr; }
    const char* GetErrorDetail() override { return ""; }
    void SetError(int32_t c, const char* text) override;
    void SetErrorFormat(int32_t c, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void SetErrorDetail(const char*) override {}
    INQApi_Dev* GetApi() override { return nullptr; }
    intptr_t GetCreateParam() override { return 0; }
    IG_TaskMonitor* GetTaskMonitor() override { return nullptr; }
    void SetTaskMonitor(IG_TaskMonitor*, bool) override {}
    IG_Document* GetDocument() override { return nullptr; }
    IG_Document* SelectDocument(int32_t, int32_t) override { return nullptr; }
    void SetUserData(intptr_t) override {}
    intptr_t GetUserData() override { return 0; }
    IG_Document* OpenFromFile(const NQWChar*, NQSharedPtr<NQJson>) override { return nullptr; }
    IG_Document* OpenFromFile(const char*, NQSharedPtr<NQJson>) override { return nullptr; }
    IG_Document* OpenFromBuffer(uint8_t*, uint32_t, int32_t, NQSharedPtr<NQJson>) override { return nullptr; }
    IG_Document* OpenFromStream(ICA_StreamReader*, bool, NQSharedPtr<NQJson>) override { return nullptr; }
    bool Close() override { return false; }
    bool Save(NQSharedPtr<NQJson>) override { return false; }
    bool SaveAs(const NQWChar*, NQSharedPtr<NQJson>) override { return false; }
    bool SaveAs(const char*, NQSharedPtr<NQJson>) override { return false; }
    bool SaveToFile(const NQWChar*, NQSharedPtr<NQJson>) override { return false; }
    bool SaveToFile(const char*, NQSharedPtr<NQJson>) override { return false; }
    bool SaveToStream(ICA_StreamWriter*, NQSharedPtr<NQJson>) override { return false; }
    IG_Document* CreateDocument(ICA_StreamWriter*, NQSharedPtr<NQJson>) override { return nullptr; }
    IG_Document* CreateDocument(const NQWChar*, NQSharedPtr<NQJson>) override { return nullptr; }
    IG_Document* CreateDocument(const char*, NQSharedPtr<NQJson>) override { return nullptr; }
    IG_Document* ExtractDocument(IG_Document*, NQSharedPtr<NQJson>) override { return nullptr; }
};

// Dev interface and converter with the given method flags; the registry looks at nothing else.
class TestDev : public INQApi_DevInterface {
public:
    TestDev(unsigned char type, NQDocType doc, std::initializer_list<unsigned char> methods = {})
        : INQApi_DevInterface(type, doc) {
        for (auto m : methods) SetSupportMethod(m);
    }
    const char* GetImplName() const override { return "test"; }
};

class TestConverter : public INQApiX2Y_Dev {
public:
    TestConverter(int x, int y, std::initializer_list<unsigned char> methods = {})
        : INQApiX2Y_Dev(static_cast<NQDocType>(x), static_cast<NQDocType>(y)) {
        for (auto m : methods) SetSupportMethod(m);
    }
    const char* GetImplName() const override { return "test converter"; }
};

// Creates an API object with TestLogger() (cleared first) and destroys it at the end of the scope.
class ApiHolder {
public:
    ApiHolder();
    ~ApiHolder();
    INQApi_Dev* operator->() const { return api_; }
    INQApi_Dev* get() const { return api_; }
    // Destroys the API object now (teardown checks).
    void Reset();

private:
    INQApi_Dev* api_;
};
