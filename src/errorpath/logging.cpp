/*
 * Routes the library's log helpers to one process-wide logger pointer, and provides a console
 * logger that writes to stderr. NQSetLogger publishes the pointer, and each NQLog* function
 * captures its variadic arguments and passes them, with that pointer, to VLogLine. INQLogger's
 * optional methods default to doing nothing. NQConsoleLogger drops a line whose level is above its
 * threshold before formatting it.
 */
#include "errorpath/logging.h"
#include "errorpath/log_line.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// Replaced by every successful NQApi_Create; never deleted by the library.
std::atomic<INQLogger*> g_logger{nullptr};

using zod::errorpath::LogLevel;

void Emit(LogLevel level, const char* format, va_list args) {
    // The acquire load pairs with the release store in NQSetLogger, so a logger set on one thread
    // is fully built when another thread logs through it.
    zod::errorpath::VLogLine(g_logger.load(std::memory_order_acquire), level, format, args);
}

}  // namespace

// Rethrows the stored exception only to inspect it: a std::exception gives its what() text, and
// anything else gives a fixed phrase.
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

#undef NQLogDebug  // the function stays for callers that pass a run-time format
// Each generated helper owns its va_list for exactly one Emit call, and va_end runs before the
// function returns.
#define NQ_DEFINE_LOG(name, level)       \
    void name(const char* format, ...) { \
        va_list args;                    \
        va_start(args, format);          \
        Emit(level, format, args);       \
        va_end(args);                    \
    }
NQ_DEFINE_LOG(NQLogError, LogLevel::Error)
NQ_DEFINE_LOG(NQLogWarn, LogLevel::Warn)
NQ_DEFINE_LOG(NQLogInfo, LogLevel::Info)
NQ_DEFINE_LOG(NQLogDebug, LogLevel::Debug)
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
    // A line passes only when its level is numerically at most the threshold; a null format writes
    // nothing.
    if (level > threshold || format == nullptr) return;
    char text[zod::errorpath::kLogLineSize];
    // vsnprintf cuts longer text to kLogLineSize - 1 characters, and a formatting failure drops
    // the whole line.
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
