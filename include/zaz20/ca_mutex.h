// Recursive lock and its scoped holder.
#pragma once

#include <mutex>

#include <zaz20/zaz20_export.h>

class ZAZ20_API CCA_MutexObject {
public:
    CCA_MutexObject() = default;
    CCA_MutexObject(const CCA_MutexObject&) = delete;
    CCA_MutexObject& operator=(const CCA_MutexObject&) = delete;

    // The same thread may lock again; each Lock needs one Unlock.
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds the lock from construction to destruction; a null mutex holds nothing.
class ZAZ20_API CCA_MutexLock {
public:
    explicit CCA_MutexLock(CCA_MutexObject* mutex) : mutex_(mutex) {
        if (mutex_) mutex_->Lock();
    }
    explicit CCA_MutexLock(CCA_MutexObject& mutex) : CCA_MutexLock(&mutex) {}
    ~CCA_MutexLock() {
        if (mutex_) mutex_->Unlock();
    }
    CCA_MutexLock(const CCA_MutexLock&) = delete;
    CCA_MutexLock& operator=(const CCA_MutexLock&) = delete;

private:
    CCA_MutexObject* mutex_;
};
