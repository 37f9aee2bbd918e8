// One log line to an INQLogger: the text is formatted here and handed over as ("%s", line), so no run-time
// text (file contents, plugin messages) ever acts as a format, and a logger that throws does not unwind
// through the caller. Header-only on the public logger interface: the library's process-wide logging and
// the core component (which reaches the host's logger through INQApi_Dev::GetLogger) both write through it.
#pragma once

#include <cstdarg>
#include <cstdio>

#include <zodedado/nq_logger.h>

namespace zod::errorpath {

enum class LogLevel { Error, Warn, Info, Debug };

// Long enough for every line the library composes; longer texts are cut rather than dropped.
constexpr size_t kLogLineSize = 4096;

inline void VLogLine(INQLogger* logger, LogLevel level, const char* format, va_list args) noexcept {
    if (logger == nullptr || format == nullptr) return;
    char line[kLogLineSize];
    if (vsnprintf(line, sizeof line, format, args) < 0) return;
    try {
        switch (level) {
            case LogLevel::Error:
                logger->LogError("%s", line);
                break;
            case LogLevel::Warn:
                logger->LogWarn("%s", line);
                break;
            case LogLevel::Info:
                logger->LogInfo("%s", line);
                break;
            case LogLevel::Debug:
                logger->LogDebug("%s", line);
                break;
        }
    } catch (...) {
    }
}

inline void LogLine(INQLogger* logger, LogLevel level, const char* format, ...) noexcept NQ_PRINTF_FORMAT(3, 4);
inline void LogLine(INQLogger* logger, LogLevel level, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    VLogLine(logger, level, format, args);
    va_end(args);
}

}  // namespace zod::errorpath
