// Form family (interface type 7, "FORM"): filling form templates. Served by the plugin registered for OFD;
// no open document is needed.
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;

// Caller-facing form family (INQApi::GetForm).
class ZODEDADO_API INQApiForm : public INQApi_Interface {
public:
    // Fills the template at `templatePath` with the field values of `param` and writes `outputPath`
    // (method 1). False on failure with the calling thread's record set.
    virtual bool FillForm(INQApiContext* ctx, const NQWChar* templatePath, const NQWChar* outputPath,
                          NQSharedPtr<NQJson> param) = 0;
    // Form filling described entirely by `param` (method 1); the result's meaning is the plugin's, 0 on
    // refusal.
    virtual intptr_t FillForm(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;
    // The form fields of the context's open document, or of the file named by param "TemplatePath"
    // when none is open (method 2, GETFIELDS), as a JSON array; empty pointer on failure.
    virtual NQSharedPtr<NQJson> GetFields(INQApiContext* ctx, NQSharedPtr<NQJson> param) = 0;

protected:
    ~INQApiForm() = default;
};

// Plugin side of forms. Defaults record "<name> isn't implemented" (0x2000004) and fail.
class ZODEDADO_API INQApiForm_Dev : public INQApi_DevInterface {
public:
    explicit INQApiForm_Dev(NQDocType docType);
    ~INQApiForm_Dev() override;

    virtual bool FillForm(INQApiContext* ctx, const NQWChar* templatePath, const NQWChar* outputPath,
                          NQSharedPtr<NQJson> param);
    virtual intptr_t FillForm(INQApiContext* ctx, NQSharedPtr<NQJson> param);
    // Extension after the original operations (older plugins keep the default): the fields behind
    // INQApiForm::GetFields (method 2).
    virtual NQSharedPtr<NQJson> GetFields(INQApiContext* ctx, NQSharedPtr<NQJson> param);
};
