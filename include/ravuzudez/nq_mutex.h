// Recursive lock of the utility layer and its scoped holder.
#pragma once

#include <mutex>

#include <ravuzudez/ravuzudez_export.h>

class RAVUZUDEZ_API NQMutex {
public:
    NQMutex() = default;
    NQMutex(const NQMutex&) = delete;
    NQMutex& operator=(const NQMutex&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds the lock for a scope; a null mutex holds nothing.
class RAVUZUDEZ_API NQMutexLocker {
public:
    explicit NQMutexLocker(NQMutex* mutex) : mutex_(mutex) {
        if (mutex_) mutex_->Lock();
    }
    explicit NQMutexLocker(NQMutex& mutex) : NQMutexLocker(&mutex) {}
    ~NQMutexLocker() {
        if (mutex_) mutex_->Unlock();
    }
    NQMutexLocker(const NQMutexLocker&) = delete;
    NQMutexLocker& operator=(const NQMutexLocker&) = delete;

private:
    NQMutex* mutex_;
};
