// Abstract encryption interface through which encrypted packages are encrypted and decrypted. An
// implementation forwards to an external encryption component.
//
// Conventions of every operation: handle is the component's crypto session (from its own initialisation; may
// be null when the component needs none); ctx is a streaming context made by the matching Begin and released
// by the matching Final; output buffers follow the size-query protocol: with out null, *outLen receives the
// size needed; otherwise *outLen holds the capacity on entry and the bytes written on return. The result is
// 0 on success, a component error code otherwise.
#pragma once

#include <zaz20/zaz20_export.h>

class ZAZ20_API COFD_OECPlugin {
public:
    // Encrypts inLen bytes in one call.
    virtual int EncryptData(void* handle, const unsigned char* in, int inLen, unsigned char* out,
                            int* outLen) = 0;
    // Starts a streaming encryption; stores the new context in *ctx.
    virtual int EncryptBegin(void* handle, void** ctx) = 0;
    // Encrypts the next inLen bytes of the stream.
    virtual int EncryptUpdate(void* ctx, const unsigned char* in, int inLen, unsigned char* out,
                              int* outLen) = 0;
    // Writes the last bytes (padding) and releases ctx.
    virtual int EncryptFinal(void* ctx, unsigned char* out, int* outLen) = 0;
    // Decrypts inLen bytes in one call.
    virtual int DecryptData(void* handle, const unsigned char* in, int inLen, unsigned char* out,
                            int* outLen) = 0;
    virtual int DecryptBegin(void* handle, void** ctx) = 0;
    virtual int DecryptUpdate(void* ctx, const unsigned char* in, int inLen, unsigned char* out,
                              int* outLen) = 0;
    virtual int DecryptFinal(void* ctx, unsigned char* out, int* outLen) = 0;

    // After the eight operations so that they keep the first slots.
    virtual ~COFD_OECPlugin();
};
