// Running one task per input on several threads. Each worker builds its own state once (the host gives
// every worker its own document context) and then takes the next index until none is left.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zcli {

// The number of workers for `count` inputs when `requested` were asked for (0 = one per core).
unsigned WorkerCount(unsigned requested, size_t count);

// Calls task(state, index) for every index in [0, count), on `workers` threads (the calling thread
// alone when workers <= 1); state = makeState() once per worker. The first exception that escapes a
// task stops the hand-out of further indices and is rethrown here after every worker has stopped.
template <class MakeState, class Task>
void RunParallel(size_t count, unsigned workers, MakeState makeState, Task task) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto body = [&] {
        try {
            auto state = makeState();
            for (size_t i; (i = next.fetch_add(1)) < count;) task(state, i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next.store(count);
        }
    };
    if (workers <= 1 || count <= 1) {
        body();
    } else {
        std::vector<std::thread> threads;
        threads.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(body);
        for (auto& t : threads) t.join();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zcli
