// The parallel paths of the host inside one process, so that ThreadSanitizer sees them: the job runner,
// and `info` over the samples with two workers (two contexts on one API object at once).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "cli_test_util.h"
#include "commands.h"
#include "jobs.h"

// glibc's tzset runs under glibc's own lock, which ThreadSanitizer cannot see; libzip reaches it from
// every thread that opens a package. Only that report is silenced.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:tzset_internal\n";
}

namespace {

TEST(CliParallel, WorkersShareTheIndexCounterSafely) {
    std::vector<int> hits(1000, 0);  // each slot written by exactly one worker
    std::atomic<int> total{0};
    zcli::RunParallel(
        hits.size(), 2, [] { return 0; },
        [&](int& mine, size_t i) {
            ++hits[i];
            ++mine;
            ++total;
        });
    EXPECT_EQ(total.load(), 1000);
    for (int h : hits) EXPECT_EQ(h, 1);
}

// Runs zodedado's main in this process with standard output sent to /dev/null.
int RunInProcess(std::vector<std::string> args) {
    args.insert(args.begin(), "zodedado");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    int status = zcli::RunMain(static_cast<int>(args.size()), argv.data());
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return status;
}

TEST(CliParallel, InfoWithTwoWorkersOverTheSamples) {
    if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built";
    std::vector<std::string> files = clitest::SampleFiles();
    if (files.empty()) GTEST_SKIP() << "no samples";
    std::vector<std::string> args = {"-q", "--json", "--jobs", "2", "info"};
    args.insert(args.end(), files.begin(), files.end());
    int status = RunInProcess(args);
    EXPECT_TRUE(status == 0 || status == 1) << status;
}

}  // namespace
