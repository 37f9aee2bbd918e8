/*
 * Worker count: the requested number or one per core, capped at the input count, at least one.
 */
#include "jobs.h"

namespace zcli {

unsigned WorkerCount(unsigned requested, size_t count) {
    unsigned n = requested ? requested : std::max(1u, std::thread::hardware_concurrency());
    if (count < n) n = static_cast<unsigned>(std::max<size_t>(count, 1));
    return n;
}

}  // namespace zcli
