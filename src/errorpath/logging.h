// The library's own logging: everything goes through the host's INQLogger held process-wide. Each helper
// formats the text itself and hands it to the logger as ("%s", text), so no run-time text is ever a format.
// Before the first NQApi_Create (no logger) every helper is a no-op. Any thread.
#pragma once

#include <exception>
#include <string>

#include <zodedado/nq_logger.h>
#include <zodedado/zodedado_export.h>

INQLogger* NQGetLogger();
void NQSetLogger(INQLogger* logger);

void NQLogError(const char* format, ...) NQ_PRINTF_FORMAT(1, 2);
void NQLogWarn(const char* format, ...) NQ_PRINTF_FORMAT(1, 2);
void NQLogInfo(const char* format, ...) NQ_PRINTF_FORMAT(1, 2);
void NQLogDebug(const char* format, ...) NQ_PRINTF_FORMAT(1, 2);

// Debug lines are the frequent ones (every routed call writes some) and most hosts drop them: inside the
// library they go to the host's logger as the constant format plus its arguments, so that only a logger
// that keeps them pays for the formatting. The format is always a literal here.
#define NQLogDebug(...)                                                                           \
    do {                                                                                          \
        if (INQLogger* nq_debug_logger_ = NQGetLogger()) nq_debug_logger_->LogDebug(__VA_ARGS__); \
    } while (0)

// The text of an exception that escaped plugin or component code, for the log and the result.
std::string NQExceptionText(std::exception_ptr error);
