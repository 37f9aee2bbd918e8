/*
 * Helpers for the API tests. RecordingLogger formats each log call into a line kept under a mutex;
 * its lookups scan the copy that Lines() returns, so they do not hold the lock while scanning.
 * HostLayout builds a throwaway installation folder in its constructor, removes it in its
 * destructor, and Param describes it to the library. FakeContext stores the last error it is
 * given. ApiHolder wraps NQApi_Create and NQApi_Destroy around the shared TestLogger.
 */
#include "api_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The text is formatted before the lock is taken, so the lock covers only the push. vsnprintf cuts
// text longer than 8191 bytes.
void RecordingLogger::Add(int level, const char* format, va_list args) {
    char text[8192];
    vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back({level, text});
}

// Each generated method passes its varargs to Add as a va_list, with a fixed level.
#define RECORD(name, level)                               \
    void RecordingLogger::name(const char* format, ...) { \
        va_list args;                                     \
        va_start(args, format);                           \
        Add(level, format, args);                         \
        va_end(args);                                     \
    }
RECORD(LogError, NQLOG_ERROR)
RECORD(LogWarn, NQLOG_WARN)
RECORD(LogInfo, NQLOG_INFO)
RECORD(LogDebug, NQLOG_DEBUG)
#undef RECORD

void RecordingLogger::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
}

std::vector<RecordingLogger::Line> RecordingLogger::Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

int RecordingLogger::Find(const std::string& text, int level) {
    auto lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text == text && (level < 0 || lines[i].level == level)) return static_cast<int>(i);
    return -1;
}

int RecordingLogger::FindPrefix(const std::string& prefix, int level) {
    auto lines = Lines();
    // rfind(prefix, 0) == 0 is the starts-with test, since a backward search from position 0 can
    // only match at 0.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.rfind(prefix, 0) == 0 && (level < 0 || lines[i].level == level))
            return static_cast<int>(i);
    return -1;
}

// Unlike Find, this does not stop at the first match; it counts every equal line at the level.
int RecordingLogger::Count(const std::string& text, int level) {
    int n = 0;
    for (const auto& l : Lines())
        if (l.text == text && (level < 0 || l.level == level)) ++n;
    return n;
}

std::string RecordingLogger::Dump() {
    static const char* tags[] = {"error", "warn", "info", "debug"};
    std::string out;
    // The level indexes tags directly, in the order error, warn, info, debug.
    for (const auto& l : Lines()) out += std::string("[") + tags[l.level] + "] " + l.text + "\n";
    return out;
}

RecordingLogger& TestLogger() {
    static RecordingLogger* logger = new RecordingLogger();  // never destroyed: the library may log at exit
    return *logger;
}

std::string MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "zod_api_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer it is given, so pattern itself holds the created
    // path. A failure throws.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// For example, "core_good" becomes <ZOD_FIXTURE_DIR>/core_good.so.
std::string FixturePath(const std::string& name) { return std::string(ZOD_FIXTURE_DIR) + "/" + name + ".so"; }

void CopyFile(const std::string& from, const std::string& to) {
    // The overwrite option lets a second copy to the same name replace the first.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

HostLayout::HostLayout(const std::string& core, bool withPluginDir) : root_(MakeTempDir()) {
    apiDir_ = root_ + "/api";
    fs::create_directories(apiDir_);
    // Whichever core fixture is named, it is installed under the one name ofdcore.so.
    if (!core.empty()) CopyFile(FixturePath(core), apiDir_ + "/ofdcore.so");
    if (withPluginDir) fs::create_directories(pluginDir());
}

HostLayout::~HostLayout() {
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void HostLayout::AddPlugin(const std::string& fixture, const std::string& as) {
    CopyFile(FixturePath(fixture), pluginDir() + "/" + as + ".so");
}

void HostLayout::AddFile(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is on disk when the
    // function returns.
    std::ofstream(pluginDir() + "/" + name) << content;
}

NQSharedPtr<const NQJson> HostLayout::Param(const std::string& pluginDir) const {
    NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
    p->SetString("APIDirPath", apiDir_.c_str());
    // The parameter hides the pluginDir() member, and the key is set only when it is non-empty.
    if (!pluginDir.empty()) p->SetString("PluginDir", pluginDir.c_str());
    return p;
}

// The calls count includes calls made through SetErrorFormat. A null text is stored as "".
void FakeContext::SetError(int32_t c, const char* text) {
    ++calls;
    code = c;
    message = text ? text : "";
}

void FakeContext::SetErrorFormat(int32_t c, const char* format, ...) {
    char text[10240];
    va_list args;
    va_start(args, format);
    // Text is formatted into a fixed 10240-byte buffer and cut to fit.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetError(c, text);
}

ApiHolder::ApiHolder() {
    // The log is cleared before creation, so the recorded lines start with this API object.
    TestLogger().Clear();
    api_ = static_cast<INQApi_Dev*>(NQApi_Create(&TestLogger()));
}

ApiHolder::~ApiHolder() { Reset(); }

void ApiHolder::Reset() {
    NQApi_Destroy(api_);
    // api_ is set to null so that the pointer already destroyed is not passed on again by the
    // destructor's own call to Reset.
    api_ = nullptr;
}
