// Electronic-invoice family (interface type 6, "INVOICE"): invoice data as records, XML, JSON and
// spreadsheets. The records are G_InvoiceInfoData (g_invoice.h).
#pragma once

#include <cstdint>

#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_interface.h>

class INQApiContext;
class G_InvoiceInfoData;

// Method codes of the invoice family (they have no names in the method-name table).
enum : uint8_t {
    NQ_INVOICE_ISINVOICE = 1,
    NQ_INVOICE_DATA = 2,      // every data, spreadsheet and check operation
    NQ_INVOICE_DOCTOXML = 4,  // InvoiceDataToXml of the context's document
};

// Caller-facing invoice family (INQApi::GetInvoice). Unless said otherwise an operation needs an open
// document whose type picks the plugin; failures return false / 0 / "" / empty with the record set.
class ZODEDADO_API INQApiInvoice : public INQApi_Interface {
public:
    // True when the document is an electronic invoice.
    virtual bool IsInvoice(INQApiContext* ctx) = 0;
    // Reads invoice number `index` (0 for the first) of the document into `data`.
    virtual bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data, int32_t index) = 0;
    // Reads the document's (first) invoice into `data`.
    virtual bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data) = 0;
    // The "eInvoice" XML text of `data`.
    virtual CCA_String InvoiceDataToXml(INQApiContext* ctx, const G_InvoiceInfoData& data) = 0;
    // The "eInvoice" XML text of the document's invoice (method 4).
    virtual CCA_String InvoiceDataToXml(INQApiContext* ctx) = 0;
    // Starts a spreadsheet at `xlsxPath` with the layout of `columns` (may be empty); returns the
    // plugin's handle for the calls below (0 on failure). The library does not keep the handle.
    virtual intptr_t InvoiceData2Xlsx_Init(INQApiContext* ctx, const NQWChar* xlsxPath,
                                           NQSharedPtr<NQJson> columns) = 0;
    // Adds one row from `data`.
    virtual bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                          const G_InvoiceInfoData& data) = 0;
    // Adds the rows of the context's document.
    virtual bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, NQSharedPtr<NQJson> param) = 0;
    // Adds one row from `data` with options.
    virtual bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, const G_InvoiceInfoData& data,
                                          NQSharedPtr<NQJson> param) = 0;
    // Writes and releases the spreadsheet of `handle`.
    virtual bool InvoiceData2Xlsx_Done(INQApiContext* ctx, intptr_t handle) = 0;
    // Merges the invoice files `sourcePaths` into `outputPath` (served by the OFD plugin; no document
    // needed, no method check). The result's meaning is the plugin's; 0 when no plugin serves it.
    virtual intptr_t MergeInvoices(INQApiContext* ctx, const CCA_ArrayTemplate<CCA_WString>& sourcePaths,
                                   const NQWChar* outputPath, NQSharedPtr<NQJson> param) = 0;
    // The JSON form of `data` (the plugin receives a copy).
    virtual NQSharedPtr<NQJson> InvoiceDataToJson(INQApiContext* ctx, const G_InvoiceInfoData& data,
                                                  NQSharedPtr<NQJson> param) = 0;
    // Checks `data` against the document; the code is the plugin's (0 on refusal).
    virtual int32_t CheckInvoice(INQApiContext* ctx, const G_InvoiceInfoData& data) = 0;

protected:
    ~INQApiInvoice() = default;
};

// Plugin side of invoices. Defaults record "<name> isn't implemented" (0x2000004) and fail.
class ZODEDADO_API INQApiInvoice_Dev : public INQApi_DevInterface {
public:
    explicit INQApiInvoice_Dev(NQDocType docType);
    ~INQApiInvoice_Dev() override;

    virtual bool IsInvoice(INQApiContext* ctx);
    virtual bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data, int32_t index);
    virtual bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data);
    virtual CCA_String InvoiceDataToXml(INQApiContext* ctx, const G_InvoiceInfoData& data);
    virtual CCA_String InvoiceDataToXml(INQApiContext* ctx);
    virtual intptr_t InvoiceData2Xlsx_Init(INQApiContext* ctx, const NQWChar* xlsxPath,
                                           NQSharedPtr<NQJson> columns);
    virtual bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, const G_InvoiceInfoData& data);
    virtual bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, NQSharedPtr<NQJson> param);
    virtual bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, const G_InvoiceInfoData& data,
                                          NQSharedPtr<NQJson> param);
    virtual bool InvoiceData2Xlsx_Done(INQApiContext* ctx, intptr_t handle);
    virtual intptr_t MergeInvoices(INQApiContext* ctx, const CCA_ArrayTemplate<CCA_WString>& sourcePaths,
                                   const NQWChar* outputPath, NQSharedPtr<NQJson> param);
    // `data` is the library's copy of the caller's record.
    virtual NQSharedPtr<NQJson> InvoiceDataToJson(INQApiContext* ctx, G_InvoiceInfoData data,
                                                  NQSharedPtr<NQJson> param);
    virtual int32_t CheckInvoice(INQApiContext* ctx, const G_InvoiceInfoData& data);
};
