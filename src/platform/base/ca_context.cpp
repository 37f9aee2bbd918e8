/*
 * Keeps one process-wide CCA_Context that owns a zip factory and an XML factory. Create makes it
 * on the first call, under a lock. Get reads it without locking and returns null before Create or
 * after Destroy. Destroy deletes it, so pointers from Get or from the factory getters must not be
 * used after Destroy.
 */
#include <zaz20/ca_context.h>

#include <atomic>
#include <mutex>

#include <zaz20/ca_xml.h>
#include <zaz20/ca_zip.h>

struct CCA_Context::Impl {
    CCA_ZipFactory zip;
    CCA_XMLFactory xml;
};

namespace {
std::atomic<CCA_Context*> g_context{nullptr};
std::mutex g_contextLock;
}  // namespace

CCA_Context::CCA_Context() : impl_(new Impl) {}

CCA_Context::~CCA_Context() { delete impl_; }

CCA_Context* CCA_Context::Get() { return g_context.load(std::memory_order_acquire); }

CCA_Context* CCA_Context::Create() {
    std::lock_guard<std::mutex> hold(g_contextLock);
    CCA_Context* ctx = g_context.load(std::memory_order_acquire);
    if (!ctx) {
        ctx = new CCA_Context;
        g_context.store(ctx, std::memory_order_release);
    }
    return ctx;
}

void CCA_Context::Destroy() {
    std::lock_guard<std::mutex> hold(g_contextLock);
    delete g_context.exchange(nullptr, std::memory_order_acq_rel);
}

CCA_ZipFactory* CCA_Context::GetZipFactory() { return &impl_->zip; }

CCA_XMLFactory* CCA_Context::GetXMLFactory() { return &impl_->xml; }
