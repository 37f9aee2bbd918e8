// The API object's seam to the context subsystem, which is built on top of the broker: the API object
// makes its caller-facing interface objects and its contexts through these functions, which the library's
// entry (src/library) hands to it, so the broker links and is tested without the proxies.
#pragma once

#include <cstdint>

class INQApi_Interface;
class INQApiX2Y;
class INQApiContext;

namespace zod::api {

class NQApi_Impl;

struct NQContextSeam {
    // Fills interfaces[1..10] (entries 0 and 5 stay null) and *x2y with new objects owned by the API object.
    void (*createInterfaces)(NQApi_Impl* api, INQApi_Interface* interfaces[11], INQApiX2Y** x2y) = nullptr;
    // Deletes what createInterfaces made and nulls the pointers.
    void (*destroyInterfaces)(INQApi_Interface* interfaces[11], INQApiX2Y** x2y) = nullptr;
    // A new context for the API object; the caller owns it.
    INQApiContext* (*createContext)(NQApi_Impl* api, intptr_t createParam) = nullptr;
};

}  // namespace zod::api
