// Bases of the caller-facing interface families that the API object hands out (GetDom, GetRender, ...).
#pragma once

#include <cstdint>

#include <ravuzudez/ravuzudez.h>
#include <zaz20/zaz20.h>
#include <zodedado/nq_types.h>
#include <zodedado/zodedado_export.h>

// Base of every caller-facing family except conversion. The objects are owned by the API object and
// shared by all contexts and threads; hosts never delete them (hence no public destructor).
class ZODEDADO_API INQApi_Interface {
public:
    // True when the plugin registered for (this family, docType) declared `method` (a method code of
    // this family). False for a document type outside 1..15 or when nothing is registered. Any thread.
    virtual bool CheckSupportMethod(NQDocType docType, uint8_t method) = 0;

protected:
    ~INQApi_Interface() = default;
};

// Base of the conversion family (INQApiX2Y), whose converters are keyed by a pair of types.
class ZODEDADO_API INQApi_X2YInterface {
public:
    // True when the converter registered for (xDocType, yDocType) declared `method` (a CONVERT method
    // code). False for types outside 1..15 or when no converter joins the pair. Any thread.
    virtual bool CheckSupportMethod(NQDocType xDocType, NQDocType yDocType, uint8_t method) = 0;

protected:
    ~INQApi_X2YInterface() = default;
};
