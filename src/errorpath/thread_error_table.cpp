#include "errorpath/thread_error_table.h"

#include <algorithm>
#include <atomic>

namespace zod::errorpath {

namespace {

std::atomic<uint64_t> g_nextSerial{1};

// Guards every ThreadSlot::tables list (a table's destructor edits other threads' lists).
std::mutex& RegistryMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: threads may end after static teardown
    return *mutex;
}

}  // namespace

// The calling thread's link to the tables it has a record in. Its destructor runs when the thread ends.
struct ThreadSlot {
    std::vector<ThreadErrorTable*> tables;
    // The last table asked and this thread's record in it.
    uint64_t lastSerial = 0;
    ThreadErrorRecord* lastRecord = nullptr;

    ~ThreadSlot() {
        std::lock_guard<std::mutex> hold(RegistryMutex());
        for (ThreadErrorTable* table : tables) table->Forget(this);
        tables.clear();
    }
};

namespace {
thread_local ThreadSlot t_slot;
}  // namespace

ThreadErrorTable::ThreadErrorTable() : m_serial(g_nextSerial++) {}

ThreadErrorTable::~ThreadErrorTable() {
    std::lock_guard<std::mutex> registry(RegistryMutex());
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [slot, record] : m_records) {
        auto& tables = slot->tables;
        tables.erase(std::remove(tables.begin(), tables.end(), this), tables.end());
    }
    m_records.clear();
}

ThreadErrorRecord& ThreadErrorTable::Current() {
    ThreadSlot& slot = t_slot;
    if (slot.lastSerial == m_serial) return *slot.lastRecord;
    ThreadErrorRecord* record;
    {
        std::lock_guard<std::mutex> registry(RegistryMutex());
        std::lock_guard<std::mutex> hold(m_lock);
        auto& entry = m_records[&slot];
        if (!entry) {
            entry = std::make_unique<ThreadErrorRecord>();
            slot.tables.push_back(this);
        }
        record = entry.get();
    }
    slot.lastSerial = m_serial;
    slot.lastRecord = record;
    return *record;
}

size_t ThreadErrorTable::Size() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_records.size();
}

void ThreadErrorTable::Forget(ThreadSlot* slot) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_records.erase(slot);
}

}  // namespace zod::errorpath
