/*
 * Serialises all writes to standard output and error behind one mutex, so worker threads never
 * interleave their text with each other or with the progress bar. Every write first erases a
 * visible bar, writes its text, then redraws the bar. Submit holds results that arrive early in a
 * map keyed by index and flushes the run that starts at the next expected index. BeginBatch resets
 * the counters and the timer, and a bar is drawn only while totalFiles_ is nonzero, so EndBatch
 * both erases the bar and stops further drawing.
 */
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace zcli {
namespace {

// A bar that flashes for a batch finishing in a blink is noise: draw only after this delay.
constexpr auto kFirstDrawDelay = std::chrono::milliseconds(200);
// Counter updates redraw at most this often; the forced redraw after a write ignores it.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

int TerminalWidth() {
    winsize ws{};
    // A failed query, such as when standard error is piped, or a width of 20 columns or fewer
    // falls back to 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) return ws.ws_col;
    return 80;
}

void WriteAll(FILE* f, const std::string& text) {
    fwrite(text.data(), 1, text.size(), f);
    // Flushed at once so the bar and the text reach the terminal in the order they were written.
    fflush(f);
}

}  // namespace

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

Console::Console(bool showProgress) : showProgress_(showProgress) {}

Console::~Console() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
}

void Console::Out(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    WriteAll(stdout, text);
    DrawLocked(true);
}

void Console::Err(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    WriteAll(stderr, text.empty() || text.back() != '\n' ? text + "\n" : text);
    DrawLocked(true);
}

void Console::BeginBatch(size_t totalFiles) {
    std::lock_guard<std::mutex> lock(mutex_);
    totalFiles_ = totalFiles;
    filesDone_ = pagesDone_ = 0;
    nextToPrint_ = 0;
    pending_.clear();
    batchStart_ = std::chrono::steady_clock::now();
    lastDraw_ = {};
}

void Console::FileDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++filesDone_;
    DrawLocked(false);
}

void Console::PagesDone(size_t pages) {
    std::lock_guard<std::mutex> lock(mutex_);
    pagesDone_ += pages;
    DrawLocked(false);
}

void Console::EndBatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    totalFiles_ = 0;
}

void Console::Submit(size_t index, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_[index] = std::move(text);
    bool cleared = false;
    // Example: with nextToPrint_ at 2 and indexes 3 and 5 pending, submitting 2 prints 2 and 3,
    // and 5 waits until 4 arrives.
    for (auto it = pending_.begin(); it != pending_.end() && it->first == nextToPrint_;
         it = pending_.erase(it)) {
        if (!cleared) ClearLocked(), cleared = true;
        WriteAll(stdout, it->second);
        ++nextToPrint_;
    }
    if (cleared) DrawLocked(true);
}

void Console::DrawLocked(bool force) {
    if (!showProgress_ || totalFiles_ == 0) return;
    auto now = std::chrono::steady_clock::now();
    if (now - batchStart_ < kFirstDrawDelay) return;
    // A forced draw, or one while no bar is visible, skips the throttle.
    if (!force && barVisible_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    std::string tail = " " + std::to_string(filesDone_) + "/" + std::to_string(totalFiles_) + " files, " +
                       std::to_string(pagesDone_) + " pages";
    // One spare column and two for the brackets, beside the counts; the bar is capped at 50 and
    // left out below 10, leaving only the counts.
    int width = TerminalWidth() - 1 - static_cast<int>(tail.size()) - 2;
    if (width > 50) width = 50;
    std::string line = "\r";
    if (width >= 10) {
        // Example: a width of 40 with 3 of 8 files done gives 40*3/8 = 15 '#' and 25 '.'.
        int filled = static_cast<int>(width * filesDone_ / totalFiles_);
        line += "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
    }
    line += tail + "\033[K";
    WriteAll(stderr, line);
    barVisible_ = true;
}

void Console::ClearLocked() {
    if (!barVisible_) return;
    WriteAll(stderr, "\r\033[K");
    barVisible_ = false;
}

}  // namespace zcli
