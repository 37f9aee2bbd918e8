// Running the built zodedado command as a subprocess, and a scratch folder per test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct RunResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    std::string out, err;
};

// Runs ZOD_BIN_DIR/<program> with args; standard input is /dev/null.
RunResult RunCli(const std::vector<std::string>& args, const std::string& program = "zodedado");

// A fresh empty folder, removed with everything in it when the object dies.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// True when the OFD core component was built beside the library (the tests that open real files
// need it).
bool HaveOfdCore();
// The OFD samples folder, or "" when it is absent.
std::string SamplesDir();
// Every *.ofd of the samples folder, sorted by name.
std::vector<std::string> SampleFiles();

void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);

}  // namespace clitest
