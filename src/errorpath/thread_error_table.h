// ThreadErrorTable: the per-thread error records of one context, each living exactly as long as its
// thread. A thread's records are removed from every table when the thread ends, so a new thread (even
// one the system gives a dead thread's id) starts clean and a table holds live threads only.
//
// Lock rules: one process-wide registry mutex guards every thread's list of tables it has a record in;
// each table's own mutex guards its map. Order: registry mutex, then a table's mutex. The fast path (the
// calling thread asks the table it asked last) takes neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zod::errorpath {

struct ThreadErrorRecord {
    int32_t code = 0;
    std::string message;
    std::string detail;
    std::vector<std::string> warnings;
    size_t cursor = 0;
};

struct ThreadSlot;

class ThreadErrorTable {
public:
    ThreadErrorTable();
    // Forgets every thread's record; threads still running no longer refer to this table.
    ~ThreadErrorTable();
    ThreadErrorTable(const ThreadErrorTable&) = delete;
    ThreadErrorTable& operator=(const ThreadErrorTable&) = delete;

    // The calling thread's record, made on first use; valid until the thread ends or the table goes.
    ThreadErrorRecord& Current();
    // Number of threads holding a record (live threads only).
    size_t Size() const;

private:
    friend struct ThreadSlot;
    // Called by a thread at its end, with the registry mutex held.
    void Forget(ThreadSlot* slot);

    const uint64_t m_serial;  // never reused, unlike the address: keys the per-thread fast path
    mutable std::mutex m_lock;
    std::unordered_map<ThreadSlot*, std::unique_ptr<ThreadErrorRecord>> m_records;
};

}  // namespace zod::errorpath
