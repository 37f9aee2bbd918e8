/*
 * Keeps started Tesseract engines for reuse, keyed by data folder and language list. Acquire first
 * checks that every language name is plain and that its model file is readable. It then hands out
 * an idle engine for that key or starts a new one, and wraps it in a Lease. When the Lease is
 * destroyed or reassigned, it returns the engine through GiveBack, which clears it and keeps at
 * most maxIdle_ per key, ending the rest.
 */
#include "engine_pool.h"

#include <tesseract/baseapi.h>
#include <unistd.h>

namespace zod::ocr {

namespace {

// Language names become file names under the data folder: only letters, digits and '_' are accepted.
bool IsPlainName(const std::string& name) {
    // The length cap and character set keep the name from leaving dataDir when it becomes part of
    // a path.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::vector<std::string> SplitLanguages(const std::string& languages) {
    std::vector<std::string> names;
    size_t start = 0;
    // Using `<=` makes an empty string or a trailing '+' yield an empty name: "eng+" gives {"eng",
    // ""}. IsPlainName then rejects the empty name.
    while (start <= languages.size()) {
        size_t plus = languages.find('+', start);
        if (plus == std::string::npos) plus = languages.size();
        names.push_back(languages.substr(start, plus - start));
        start = plus + 1;
    }
    return names;
}

// Debian names the model packages with '-' where Tesseract's names have '_' ("chi_sim" -> chi-sim).
std::string PackageFor(std::string name) {
    for (char& c : name)
        if (c == '_') c = '-';
    return "tesseract-ocr-" + name;
}

}  // namespace

bool CheckLanguages(const std::string& dataDir, const std::string& languages, std::string* error) {
    for (const std::string& name : SplitLanguages(languages)) {
        if (!IsPlainName(name)) {
            *error = "OCR language '" + name + "' is not a language name (letters, digits and '_', joined by '+')";
            return false;
        }
        std::string model = dataDir + "/" + name + ".traineddata";
        // Only read access to the model file is tested; whether it loads is found out by Init in
        // Acquire.
        if (access(model.c_str(), R_OK) != 0) {
            *error = "OCR language data '" + name + "' is not installed (" + model + " is missing); install the " +
                     "package " + PackageFor(name) + " or set ocr/TessdataDir";
            return false;
        }
    }
    return true;
}

EnginePool::Lease::Lease(EnginePool* pool, std::string key, std::unique_ptr<tesseract::TessBaseAPI> engine)
    : pool_(pool), key_(std::move(key)), engine_(std::move(engine)) {}

EnginePool::Lease& EnginePool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The engine held so far is returned to its pool before this lease takes the other one.
        Release();
        pool_ = other.pool_;
        key_ = std::move(other.key_);
        engine_ = std::move(other.engine_);
    }
    return *this;
}

EnginePool::Lease::~Lease() { Release(); }

void EnginePool::Lease::Release() {
    if (pool_ && engine_) pool_->GiveBack(key_, std::move(engine_));
    // Also drops the engine when there is no pool, and makes a second Release do nothing.
    engine_.reset();
}

EnginePool::EnginePool(size_t maxIdlePerSet) : maxIdle_(maxIdlePerSet) {}

EnginePool::~EnginePool() {
    for (auto& [key, engines] : idle_)
        for (auto& engine : engines) engine->End();
}

EnginePool::Lease EnginePool::Acquire(const std::string& dataDir, const std::string& languages,
                                      std::string* error) {
    if (!CheckLanguages(dataDir, languages, error)) return {};
    // The newline cannot occur in the checked language names, so different folder and language
    // pairs give different keys.
    std::string key = dataDir + "\n" + languages;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = idle_.find(key);
        if (it != idle_.end() && !it->second.empty()) {
            std::unique_ptr<tesseract::TessBaseAPI> engine = std::move(it->second.back());
            it->second.pop_back();
            return Lease(this, key, std::move(engine));
        }
    }
    // Started outside the lock: other recognitions go on while a model loads.
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(dataDir.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        *error = "Tesseract could not start with languages '" + languages + "' from " + dataDir;
        return {};
    }
    // Tesseract reports its guesses (resolution, skew) on standard error; a library stays quiet.
    engine->SetVariable("debug_file", "/dev/null");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++started_;
    }
    return Lease(this, key, std::move(engine));
}

size_t EnginePool::StartedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

void EnginePool::GiveBack(const std::string& key, std::unique_ptr<tesseract::TessBaseAPI> engine) {
    // Clear runs before the lock is taken, so other threads are not held up by it.
    engine->Clear();
    std::lock_guard<std::mutex> lock(mutex_);
    auto& engines = idle_[key];
    if (engines.size() < maxIdle_) {
        engines.push_back(std::move(engine));
        return;
    }
    // The set already has maxIdle_ idle engines, so this one is ended rather than kept.
    engine->End();
}

}  // namespace zod::ocr
