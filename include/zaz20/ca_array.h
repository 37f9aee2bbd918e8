// Growable arrays. CCA_ArrayTemplate holds values or non-owned pointers; CCA_ObjArrayTemplate holds objects
// appended by copy. Each guards itself with its own recursive lock, so single calls may come from any thread;
// references returned by operator[] / GetAt stay valid only until the array changes size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

template <typename T>
class CCA_ArrayTemplate {
public:
    CCA_ArrayTemplate() = default;
    CCA_ArrayTemplate(const CCA_ArrayTemplate& other) : items_(other.Snapshot()) {}
    CCA_ArrayTemplate(CCA_ArrayTemplate&& other) noexcept : items_(other.Take()) {}
    CCA_ArrayTemplate& operator=(const CCA_ArrayTemplate& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    CCA_ArrayTemplate& operator=(CCA_ArrayTemplate&& other) noexcept {
        if (this != &other) {
            std::vector<T> taken = other.Take();
            std::lock_guard<std::recursive_mutex> hold(lock_);
            items_ = std::move(taken);
        }
        return *this;
    }
    virtual ~CCA_ArrayTemplate() = default;

    int GetSize() const {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return static_cast<int>(items_.size());
    }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return GetSize() == 0; }
    // Last valid index, -1 when empty.
    int GetUpperBound() const { return GetSize() - 1; }

    // Resizes to size elements (negative = 0); new slots are value-initialised (null for pointers, 0 for
    // numbers).
    void SetSize(int size) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        items_.resize(size > 0 ? static_cast<size_t>(size) : 0);
    }
    // Element access; index must be in [0, GetSize()).
    T& operator[](int index) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return items_[static_cast<size_t>(index)];
    }
    const T& operator[](int index) const {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return items_[static_cast<size_t>(index)];
    }
    // Copy of the element; a value-initialised T when index is out of range.
    T GetAt(int index) const {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return InRange(index) ? items_[static_cast<size_t>(index)] : T();
    }
    // Replaces the element; false when index is out of range.
    bool SetAt(int index, const T& value) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (!InRange(index)) return false;
        items_[static_cast<size_t>(index)] = value;
        return true;
    }
    // Sets the element, growing the array when index is past the end; false for a negative index.
    bool SetAtGrow(int index, const T& value) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (index < 0) return false;
        if (static_cast<size_t>(index) >= items_.size()) items_.resize(static_cast<size_t>(index) + 1);
        items_[static_cast<size_t>(index)] = value;
        return true;
    }
    // Appends a copy; returns its index.
    int Add(const T& value) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        items_.push_back(value);
        return static_cast<int>(items_.size()) - 1;
    }
    // Appends every element of other; returns the index of the first appended element.
    int Append(const CCA_ArrayTemplate& other) {
        std::vector<T> extra = other.Snapshot();
        std::lock_guard<std::recursive_mutex> hold(lock_);
        int first = static_cast<int>(items_.size());
        items_.insert(items_.end(), extra.begin(), extra.end());
        return first;
    }
    // Inserts count copies of value before index (index == size appends); false when index is out of range.
    bool InsertAt(int index, const T& value, int count = 1) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (index < 0 || static_cast<size_t>(index) > items_.size() || count < 0) return false;
        items_.insert(items_.begin() + index, static_cast<size_t>(count), value);
        return true;
    }
    // Removes count elements from index (clamped to the end); false when index is out of range.
    bool RemoveAt(int index, int count = 1) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (!InRange(index) || count < 0) return false;
        size_t last = std::min(items_.size(), static_cast<size_t>(index) + static_cast<size_t>(count));
        items_.erase(items_.begin() + index, items_.begin() + static_cast<std::ptrdiff_t>(last));
        return true;
    }
    void RemoveAll() {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        items_.clear();
    }
    // Index of the first element equal to value at or after start; -1 when absent.
    int Find(const T& value, int start = 0) const {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (size_t i = start > 0 ? static_cast<size_t>(start) : 0; i < items_.size(); ++i)
            if (items_[i] == value) return static_cast<int>(i);
        return -1;
    }
    // Replaces the content with a copy of other's.
    void Copy(const CCA_ArrayTemplate& other) {
        if (this == &other) return;
        std::vector<T> copy = other.Snapshot();
        std::lock_guard<std::recursive_mutex> hold(lock_);
        items_ = std::move(copy);
    }
    // Direct access to the storage; null when empty. Valid until the array changes size.
    T* GetData() { return items_.empty() ? nullptr : items_.data(); }
    const T* GetData() const { return items_.empty() ? nullptr : items_.data(); }

    // The array's own lock, for callers that need several calls to be atomic.
    void Lock() const { lock_.lock(); }
    void Unlock() const { lock_.unlock(); }

    // Range-for support (not synchronised: hold Lock() when other threads may change the array).
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + items_.size(); }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + items_.size(); }

private:
    bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < items_.size(); }
    std::vector<T> Snapshot() const {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        return items_;
    }
    std::vector<T> Take() {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        std::vector<T> taken = std::move(items_);
        items_.clear();
        return taken;
    }

    mutable std::recursive_mutex lock_;
    std::vector<T> items_;
};

// Array of objects, each appended by copy and destroyed with the array. Same operations and locking as
// CCA_ArrayTemplate.
template <typename T>
class CCA_ObjArrayTemplate : public CCA_ArrayTemplate<T> {
public:
    using CCA_ArrayTemplate<T>::CCA_ArrayTemplate;
};
