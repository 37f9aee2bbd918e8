#include "errorpath/logging.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// Replaced by every successful NQApi_Create; never deleted by the library.
std::atomic<INQLogger*> g_logger{nullptr};

enum class Level { Error, Warn, Info, Debug };

// Long enough for every line the library composes; longer texts are cut rather than dropped.
constexpr size_t kLineSize = 4096;

void Emit(Level level, const char* format, va_list args) {
    INQLogger* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr || format == nullptr) return;
    char line[kLineSize];
    int n = vsnprintf(line, sizeof line, format, args);
    if (n < 0) return;
    // A host logger that throws must not unwind through the library.
    try {
        switch (level) {
            case Level::Error:
                logger->LogError("%s", line);
                break;
            case Level::Warn:
                logger->LogWarn("%s", line);
                break;
            case Level::Info:
                logger->LogInfo("%s", line);
                break;
            case Level::Debug:
                logger->LogDebug("%s", line);
                break;
        }
    } catch (...) {
    }
}

}  // namespace

std::string NQExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

INQLogger* NQGetLogger() { return g_logger.load(std::memory_order_acquire); }
void NQSetLogger(INQLogger* logger) { g_logger.store(logger, std::memory_order_release); }

#undef NQLogDebug  // the exported function stays for plugins
#define NQ_DEFINE_LOG(name, level)       \
    void name(const char* format, ...) { \
        va_list args;                    \
        va_start(args, format);          \
        Emit(level, format, args);       \
        va_end(args);                    \
    }
NQ_DEFINE_LOG(NQLogError, Level::Error)
NQ_DEFINE_LOG(NQLogWarn, Level::Warn)
NQ_DEFINE_LOG(NQLogInfo, Level::Info)
NQ_DEFINE_LOG(NQLogDebug, Level::Debug)
#undef NQ_DEFINE_LOG

// ---- INQLogger and the console logger

INQLogger::~INQLogger() = default;
void INQLogger::LogFatal(const char*, ...) {}
void INQLogger::LogCritical(const char*, ...) {}
void INQLogger::LogNotice(const char*, ...) {}
void INQLogger::LogTrace(const char*, ...) {}
void INQLogger::LogVerbose(const char*, ...) {}
void INQLogger::SetLevel(int) {}
void INQLogger::Flush() {}

namespace {

void ConsoleWrite(int threshold, int level, const char* tag, const char* format, va_list args) {
    if (level > threshold || format == nullptr) return;
    char text[kLineSize];
    if (vsnprintf(text, sizeof text, format, args) < 0) return;
    // One fprintf per line: stdio locks the stream, so lines from several threads do not interleave.
    fprintf(stderr, "[%s] %s\n", tag, text);
}

}  // namespace

NQConsoleLogger::NQConsoleLogger(int level) : threshold(level) {}
NQConsoleLogger::~NQConsoleLogger() = default;
void NQConsoleLogger::SetLevel(int level) { threshold = level; }
int NQConsoleLogger::GetLevel() const { return threshold; }
void NQConsoleLogger::Flush() { fflush(stderr); }

#define NQ_DEFINE_CONSOLE(name, level, tag)                \
    void NQConsoleLogger::name(const char* format, ...) {  \
        va_list args;                                      \
        va_start(args, format);                            \
        ConsoleWrite(threshold, level, tag, format, args); \
        va_end(args);                                      \
    }
NQ_DEFINE_CONSOLE(LogError, NQLOG_ERROR, "error")
NQ_DEFINE_CONSOLE(LogWarn, NQLOG_WARN, "warn")
NQ_DEFINE_CONSOLE(LogInfo, NQLOG_INFO, "info")
NQ_DEFINE_CONSOLE(LogDebug, NQLOG_DEBUG, "debug")
#undef NQ_DEFINE_CONSOLE
