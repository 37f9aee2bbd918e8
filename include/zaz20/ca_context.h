// The base library's process context: one per process, created and destroyed by whoever loads the system
// first.
#pragma once

#include <zaz20/zaz20_export.h>

class CCA_ZipFactory;
class CCA_XMLFactory;

class ZAZ20_API CCA_Context {
public:
    // The current context; null before Create and after Destroy. Any thread.
    static CCA_Context* Get();
    // Creates the context when there is none and returns it (the existing one otherwise).
    static CCA_Context* Create();
    // Destroys the context; pointers from Get() become invalid. Call only when no other thread uses it.
    static void Destroy();

    // The factories (owned by the context).
    CCA_ZipFactory* GetZipFactory();
    CCA_XMLFactory* GetXMLFactory();

private:
    CCA_Context();
    ~CCA_Context();
    CCA_Context(const CCA_Context&) = delete;
    CCA_Context& operator=(const CCA_Context&) = delete;

    struct Impl;
    Impl* impl_;
};
