// The host's logger and a ready console logger for hosts that want one.
#pragma once

#include <atomic>

#include <zodedado/zodedado_export.h>

#if defined(__GNUC__) || defined(__clang__)
#define NQ_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define NQ_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

// Supplied by the host to NQApi_Create; the library never deletes it. The library calls only the last
// four operations (error: failures; warn: refused requests; info: successes and chosen paths; debug:
// operation entry and detail), always as ("%s", text) or with its own constant formats, from any
// thread that calls the library: implementations must be thread-safe. The first seven slots are kept
// for hosts and have empty default bodies.
class ZODEDADO_API INQLogger {
public:
    virtual ~INQLogger();
    virtual void LogFatal(const char* format, ...) NQ_PRINTF_FORMAT(2, 3);     // reserved, never called
    virtual void LogCritical(const char* format, ...) NQ_PRINTF_FORMAT(2, 3);  // reserved, never called
    virtual void LogNotice(const char* format, ...) NQ_PRINTF_FORMAT(2, 3);    // reserved, never called
    virtual void LogTrace(const char* format, ...) NQ_PRINTF_FORMAT(2, 3);     // reserved, never called
    virtual void LogVerbose(const char* format, ...) NQ_PRINTF_FORMAT(2, 3);   // reserved, never called
    virtual void SetLevel(int level);                                          // reserved, never called
    virtual void Flush();                                                      // reserved, never called
    virtual void LogError(const char* format, ...) NQ_PRINTF_FORMAT(2, 3) = 0;
    virtual void LogWarn(const char* format, ...) NQ_PRINTF_FORMAT(2, 3) = 0;
    virtual void LogInfo(const char* format, ...) NQ_PRINTF_FORMAT(2, 3) = 0;
    virtual void LogDebug(const char* format, ...) NQ_PRINTF_FORMAT(2, 3) = 0;
};

// Levels of NQConsoleLogger, from most to least severe.
enum NQLogLevel : int {
    NQLOG_OFF = -1,
    NQLOG_ERROR = 0,
    NQLOG_WARN = 1,
    NQLOG_INFO = 2,
    NQLOG_DEBUG = 3,
};

// Writes one line per call to standard error, "[level] text", for calls at or above the threshold
// (NQLOG_WARN passes error and warn lines). Thread-safe: each line is written with one call.
class ZODEDADO_API NQConsoleLogger : public INQLogger {
public:
    explicit NQConsoleLogger(int threshold = NQLOG_INFO);
    ~NQConsoleLogger() override;
    void SetLevel(int level) override;  // changes the threshold
    int GetLevel() const;
    void Flush() override;
    void LogError(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);
    void LogWarn(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);
    void LogInfo(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);
    void LogDebug(const char* format, ...) override NQ_PRINTF_FORMAT(2, 3);

private:
    std::atomic<int> threshold;
};
