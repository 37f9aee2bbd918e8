// Standard output and error shared by the worker threads, with the progress bar drawn on a terminal.
// Results go to standard output in input order; the bar lives on standard error and is cleared before
// anything else is written, so piped output never contains it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace zcli {

class Console {
public:
    // `showProgress`: draw the bar (the caller decides: standard error is a terminal, not quiet).
    explicit Console(bool showProgress = false);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Out(const std::string& text);
    void Err(const std::string& text);  // a newline is added when `text` has none

    // Progress of a batch: `totalFiles` files, counted as they end; pages as they are done.
    void BeginBatch(size_t totalFiles);
    void FileDone();
    void PagesDone(size_t pages);
    void EndBatch();

    // Results of a batch, printed in index order as soon as all earlier ones are printed.
    void Submit(size_t index, std::string text);

private:
    void DrawLocked(bool force);
    void ClearLocked();

    std::mutex mutex_;
    bool showProgress_;
    bool barVisible_ = false;
    size_t totalFiles_ = 0, filesDone_ = 0, pagesDone_ = 0;
    std::chrono::steady_clock::time_point batchStart_, lastDraw_;
    size_t nextToPrint_ = 0;
    std::map<size_t, std::string> pending_;
};

// True when standard error is a terminal (the bar would be seen).
bool StderrIsTerminal();

}  // namespace zcli
