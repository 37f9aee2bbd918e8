/*
 * Helpers for the command-line tests. RunCli launches a built program with posix_spawn, with
 * standard input read from /dev/null and standard output and error redirected into files inside
 * its own ScratchDir. It waits for the program to end, then reads both files back into a
 * RunResult. ScratchDir makes a unique folder under the system temporary directory and removes it
 * recursively when it is destroyed, so a RunCli call leaves nothing behind. The sample helpers
 * locate the OFD samples and the core component from build-time folder macros.
 */
#include "cli_test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// Passed to posix_spawn so the child inherits the test process's environment.
extern char** environ;

namespace clitest {

ScratchDir::ScratchDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is held in a mutable
    // std::string.
    std::string pattern = (std::filesystem::temp_directory_path() / "zod_cli_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // If mkdtemp fails, path_ stays empty and the destructor skips removal.
    path_ = made ? std::filesystem::path(made) : std::filesystem::path();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports failure instead of throwing, so nothing escapes the
    // destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

RunResult RunCli(const std::vector<std::string>& args, const std::string& program) {
    ScratchDir io;
    // Both capture files live in a folder that is deleted when RunCli returns, which is after they
    // have been read.
    std::string outPath = io / "stdout", errPath = io / "stderr";
    std::string exe = std::string(ZOD_BIN_DIR) + "/" + program;
    std::vector<char*> argv;
    argv.push_back(exe.data());
    // argv needs non-const char*, so the arguments are copied and pointers are taken into the
    // copies, which outlive the spawn; the list ends with nullptr.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    RunResult result;
    // posix_spawn returns an error number rather than setting errno; if it is nonzero the program
    // never ran, status stays -1 and err carries the reason.
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "cannot start " + exe;
        return result;
    }
    int wstatus = 0;
    // The wait is retried only when a signal interrupts it.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A process ended by a signal reports -1, the same as one that never started.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

bool HaveOfdCore() { return std::filesystem::exists(std::string(ZOD_LIB_DIR) + "/ofdcore.so"); }

std::string SamplesDir() {
    std::string dir = std::string(ZOD_SAMPLES_DIR) + "/ofd";
    // Returning "" when the folder is absent lets SampleFiles and the tests skip instead of
    // failing.
    return std::filesystem::is_directory(dir) ? dir : "";
}

std::vector<std::string> SampleFiles() {
    std::vector<std::string> files;
    std::string dir = SamplesDir();
    if (dir.empty()) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".ofd") files.push_back(entry.path().string());
    // directory_iterator order is unspecified, so sorting gives the tests a stable input order.
    std::sort(files.begin(), files.end());
    return files;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace clitest
