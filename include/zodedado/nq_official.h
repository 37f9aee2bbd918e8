// Official-document family (interface type 10, "OFFICIAL").
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;

enum : uint8_t { NQ_OFFICIAL_DATATOJSON = 1 };

// Caller-facing official-document family (INQApi::GetOfficial); needs an open document.
class ZODEDADO_API INQApiOfficial : public INQApi_Interface {
public:
    // The official-document data of the document as JSON (method 1); empty pointer on failure.
    virtual NQSharedPtr<NQJson> OfficialDataToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiOfficial() = default;
};

// Plugin side. The default records "<name> isn't implemented" (0x2000004) and returns an empty pointer.
class ZODEDADO_API INQApiOfficial_Dev : public INQApi_DevInterface {
public:
    explicit INQApiOfficial_Dev(NQDocType docType);
    ~INQApiOfficial_Dev() override;

    virtual NQSharedPtr<NQJson> OfficialDataToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param);
};
