// The logger seam: library logging before any API object, and the console logger for hosts.
#include <gtest/gtest.h>

#include <string>

#include "errorpath/logging.h"
#include "api_test_util.h"

TEST(Logger, NoLoggerMeansNoOutput) {
    INQLogger* before = NQGetLogger();
    NQSetLogger(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    NQLogError("%s", "nobody hears this");
    NQLogDebug("plain");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    NQSetLogger(before);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(Logger, RunTimeTextIsNeverAFormat) {
    ApiHolder api;
    // A folder name full of conversions must come out as text, in the log and in the result.
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("APIDirPath", "/nonexistent/%s%n%s%n");
    NQSharedPtr<NQJson> result = api->Init(param);
    EXPECT_GE(TestLogger().Find("API path(/nonexistent/%s%n%s%n)", NQLOG_INFO), 0);
    EXPECT_EQ(result->GetInt("ErrorCode", -1), 33554440);
    EXPECT_NE(result->GetString("ErrorMessage").str().find("%s%n"), std::string::npos);
}

TEST(Logger, ConsoleLoggerThreshold) {
    NQConsoleLogger logger(NQLOG_WARN);
    EXPECT_EQ(logger.GetLevel(), NQLOG_WARN);
    testing::internal::CaptureStderr();
    logger.LogError("code %d", 7);
    logger.LogWarn("%s", "careful");
    logger.LogInfo("hidden %d", 1);
    logger.LogDebug("hidden too");
    logger.SetLevel(NQLOG_DEBUG);
    logger.LogDebug("now %s", "visible");
    logger.SetLevel(NQLOG_OFF);
    logger.LogError("silenced");
    // Reserved slots do nothing.
    logger.LogFatal("x");
    logger.LogTrace("x");
    logger.Flush();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[error] code 7\n[warn] careful\n[debug] now visible\n");
}
