// Tesseract engines are slow to start (the Chinese model takes most of a second), so finished engines wait
// in a small pool per language set and are handed to the next recognition that asks for the same set.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace zod::ocr {

class EnginePool {
public:
    // An engine borrowed from the pool; it goes back (or is ended when the pool is full) on destruction.
    class Lease {
    public:
        Lease() = default;
        Lease(EnginePool* pool, std::string key, std::unique_ptr<tesseract::TessBaseAPI> engine);
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        tesseract::TessBaseAPI* get() const { return engine_.get(); }
        explicit operator bool() const { return engine_ != nullptr; }

    private:
        void Release();
        EnginePool* pool_ = nullptr;
        std::string key_;
        std::unique_ptr<tesseract::TessBaseAPI> engine_;
    };

    explicit EnginePool(size_t maxIdlePerSet = 2);
    ~EnginePool();

    // An engine for `languages` ("chi_sim+eng") reading models from `dataDir`. An empty lease with *error
    // when a name is not a plain language name or its model file is missing (the message names the Debian
    // package that brings it).
    Lease Acquire(const std::string& dataDir, const std::string& languages, std::string* error);

    // Engines started so far (pool hits do not count); for tests and benchmarks.
    size_t StartedCount() const;

private:
    void GiveBack(const std::string& key, std::unique_ptr<tesseract::TessBaseAPI> engine);

    mutable std::mutex mutex_;
    size_t maxIdle_;
    size_t started_ = 0;
    std::map<std::string, std::vector<std::unique_ptr<tesseract::TessBaseAPI>>> idle_;
};

// Checks a language set and names what is wrong: an unsafe name, or a model file missing from dataDir.
bool CheckLanguages(const std::string& dataDir, const std::string& languages, std::string* error);

}  // namespace zod::ocr
