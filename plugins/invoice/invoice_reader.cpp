/*
 * Finds a document's invoices and reconciles their sources. ReadDataAttachments parses every
 * attachment that looks like XML data, ReadPage reads one page's text boxes, and the tag reader
 * reads tagged objects. ReadDocumentInvoice picks one source in the order attachment, tags, page
 * text, then compares it through CompareInvoices with what PageView or the printed page shows.
 * Pages are loaded and closed one at a time and are reread on each call. CompareWithPage runs the
 * same comparison for a record the caller supplies.
 */
#include "invoice_reader.h"

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_invoice_check.h>

#include <algorithm>
#include <memory>

#include "attachment_reader.h"
#include "money.h"
#include "tag_reader.h"
#include "text_reader.h"
#include "text_util.h"

namespace invoice {
namespace {

// Attachments larger than this are skipped before reading and leave no entry at all, unlike
// attachments that fail to read or parse.
constexpr float kMaxAttachmentKB = 32 * 1024;  // invoice data files are a few KB; skip anything huge

// `parsed` is false both when the bytes could not be read and when they did not parse; callers
// cannot tell the two apart.
struct AttachmentRead {
    bool parsed = false;
    ReadInvoice invoice;
};

// Every attachment that looks like a data file, parsed, in document order.
std::vector<AttachmentRead> ReadDataAttachments(IG_Document* doc) {
    std::vector<AttachmentRead> out;
    CCA_ObjArrayTemplate<G_AttachmentInfo> list = doc->Attachments();
    for (int i = 0; i < list.GetSize(); ++i) {
        const G_AttachmentInfo& info = list[i];
        // The stored name with its declared format is tried first, then the file location with no
        // format, so an attachment whose name lacks an extension can still qualify by its path.
        if (!LooksLikeDataAttachment(info.name.str(), info.format.str()) &&
            !LooksLikeDataAttachment(info.fileLoc.str(), ""))
            continue;
        if (info.size > kMaxAttachmentKB) continue;
        std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter());
        AttachmentRead read;
        // A failed read still pushes an entry with parsed false, which ReadDocumentInvoice counts
        // as malformed.
        if (writer && doc->ReadAttachment(info.attachID, writer.get()) && writer->GetBuffer()) {
            std::string bytes(reinterpret_cast<const char*>(writer->GetBuffer()),
                              static_cast<size_t>(writer->GetLength()));
            read.parsed = ReadAttachmentXml(bytes, read.invoice, nullptr);
        }
        out.push_back(std::move(read));
    }
    return out;
}

// The invoices printed on the document's pages, one per page that shows one, with their page index.
struct PageInvoice {
    int page;
    ReadInvoice invoice;
};

// A page that fails to load gives an empty ReadInvoice with isInvoice false, so callers skip it
// like a page without an invoice; ClosePage runs only for a loaded page.
ReadInvoice ReadPage(IG_Document* doc, int index) {
    ReadInvoice out;
    IG_Page* page = doc->LoadPage(index);
    if (!page) return out;
    ReadTextBoxes(PageTextBoxes(page), out);
    doc->ClosePage(index);
    return out;
}

// The n-th page showing an invoice; when pages follow that continue the goods list of an invoice page
// they are not invoices of their own.
bool NthPageInvoice(IG_Document* doc, int n, ReadInvoice& out) {
    // `n` counts invoice pages from 0. Each call starts again at the first page, so finding the
    // n-th costs a read of every page up to it.
    int count = doc->PageCount();
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        ReadInvoice r = ReadPage(doc, i);
        if (!r.isInvoice) continue;
        if (seen++ == n) {
            out = std::move(r);
            return true;
        }
    }
    return false;
}

// Width folding comes first so that full-width digits count; "2024-05-28" and "20240528" both give
// "20240528".
std::string DigitsOnly(const std::string& s) {
    std::string out;
    for (char c : FoldWidth(s))
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Stamps the record's extension with the source name, so the chosen source travels with the data.
void SetSource(G_InvoiceInfoData& d, const char* source) {
    d.extention.name = NQ_INVOICE_SOURCE_NAME;
    d.extention.valueType = source;
}

// What the page shows for the invoice: its tagged objects, else the printed text of its page.
bool PageView(IG_Document* doc, int index, ReadInvoice& out) {
    // Tags describe only invoice 0; any other index goes straight to the printed pages.
    if (index == 0 && HasInvoiceTags(doc)) {
        ReadTags(doc, out);
        if (out.words.empty()) {
            // Tags seldom mark the amount in words: take it from the printed page.
            ReadInvoice printed;
            if (NthPageInvoice(doc, 0, printed)) out.words = printed.words;
        }
        return true;
    }
    return NthPageInvoice(doc, index, out);
}

}  // namespace

// Code, number and date are compared as digits only, ignoring separators, while names and tax IDs
// go through Compact. Reported values are the trimmed originals, with amounts in FormatCents form.
// Example: 113.00 against 0 is skipped, and 113.00 against 112.00 is reported.
std::vector<Mismatch> CompareInvoices(const G_InvoiceInfoData& s, const G_InvoiceInfoData& p) {
    std::vector<Mismatch> out;
    auto text = [&](const char* name, const CCA_String& a, const CCA_String& b, bool digits) {
        std::string x = digits ? DigitsOnly(a.str()) : Compact(a.str());
        std::string y = digits ? DigitsOnly(b.str()) : Compact(b.str());
        if (!x.empty() && !y.empty() && x != y) out.push_back({name, Trim(a.str()), Trim(b.str())});
    };
    auto amount = [&](const char* name, double a, double b) {
        int64_t x = ToCents(a), y = ToCents(b);
        if (x != 0 && y != 0 && x != y) out.push_back({name, FormatCents(x), FormatCents(y)});
    };
    text("InvoiceCode", s.invoiceCode, p.invoiceCode, true);
    text("InvoiceNo", s.invoiceNo, p.invoiceNo, true);
    text("IssueDate", s.issueDate, p.issueDate, true);
    text("BuyerName", s.buyer.name, p.buyer.name, false);
    text("BuyerTaxID", s.buyer.taxID, p.buyer.taxID, false);
    text("SellerName", s.seller.name, p.seller.name, false);
    text("SellerTaxID", s.seller.taxID, p.seller.taxID, false);
    amount("TaxInclusiveTotalAmount", s.taxInclusiveTotalAmount, p.taxInclusiveTotalAmount);
    amount("TaxExclusiveTotalAmount", s.taxExclusiveTotalAmount, p.taxExclusiveTotalAmount);
    amount("TaxTotalAmount", s.taxTotalAmount, p.taxTotalAmount);
    return out;
}

// The order matters. An invoice attachment wins, then tags, and only then may a parsed non-invoice
// attachment rule the document out, so a voucher attached to a tagged invoice does not hide it. An
// attachment that did not parse decides nothing.
bool DocumentIsInvoice(IG_Document* doc) {
    std::vector<AttachmentRead> attachments = ReadDataAttachments(doc);
    bool decided = false;
    for (const AttachmentRead& a : attachments) {
        if (a.parsed && a.invoice.isInvoice) return true;
        decided = decided || a.parsed;
    }
    if (HasInvoiceTags(doc)) return true;
    if (decided) return false;  // a data file that describes something else (a bank voucher...)
    if (doc->PageCount() <= 0) return false;
    return ReadPage(doc, 0).isInvoice;
}

bool ReadDocumentInvoice(IG_Document* doc, int index, DocumentInvoice& out, std::string* error) {
    // `error` is dereferenced on every false return without a null test.
    if (index < 0) {
        *error = "Invoice index(" + std::to_string(index) + ") is invalid";
        return false;
    }
    std::vector<ReadInvoice> structured;
    bool malformed = false;
    for (AttachmentRead& a : ReadDataAttachments(doc)) {
        if (a.parsed && a.invoice.isInvoice) structured.push_back(std::move(a.invoice));
        malformed = malformed || !a.parsed;
    }
    // Example: with two attached invoices, index 3 fails with the range "0 to 1". With no attached
    // invoice, the index is tested later against tags and pages.
    if (!structured.empty() && static_cast<size_t>(index) >= structured.size()) {
        // The invoices are counted: the message names the accepted range.
        *error = "Invoice index(" + std::to_string(index) + ") is out of range (" +
                 std::to_string(structured.size()) + " invoices: 0 to " + std::to_string(structured.size() - 1) + ")";
        return false;
    }
    if (static_cast<size_t>(index) < structured.size()) {
        out.invoice = std::move(structured[static_cast<size_t>(index)]);
        out.source = NQ_INVOICE_SOURCE_ATTACHMENT;
    } else if (structured.empty() && index == 0 && HasInvoiceTags(doc)) {
        ReadTags(doc, out.invoice);
        out.source = NQ_INVOICE_SOURCE_TAGS;
    } else if (structured.empty() && NthPageInvoice(doc, index, out.invoice)) {
        out.source = NQ_INVOICE_SOURCE_TEXT;
    } else {
        // The message prefers the index problem, then a data file that would not parse, then plain
        // absence of an invoice.
        if (index > 0)
            *error = "Invoice index(" + std::to_string(index) + ") is beyond the invoices of the document";
        else if (malformed)
            *error = "The document's invoice data does not parse and its pages show no invoice";
        else
            *error = "The document is not an invoice";
        return false;
    }
    if (out.source != NQ_INVOICE_SOURCE_TEXT) {
        ReadInvoice page;
        // An attached invoice `index` is compared with the page view of the same index. Tags,
        // which PageView would return again, are compared with the first printed invoice page
        // instead.
        int pageIndex = out.source == NQ_INVOICE_SOURCE_TAGS ? -1 : index;
        if (pageIndex >= 0 && PageView(doc, pageIndex, page)) {
            out.mismatches = CompareInvoices(out.invoice.data, page.data);
            if (out.invoice.words.empty()) out.invoice.words = page.words;
        } else if (out.source == NQ_INVOICE_SOURCE_TAGS && NthPageInvoice(doc, 0, page)) {
            out.mismatches = CompareInvoices(out.invoice.data, page.data);
            if (out.invoice.words.empty()) out.invoice.words = page.words;
        }
    }
    // The source is stamped last, after the words and mismatches are settled, and overwrites any
    // extension the source itself set.
    SetSource(out.invoice.data, out.source.c_str());
    return true;
}

// Looks for the page view whose invoice number matches `data`, falling back to the first invoice
// found; an empty number accepts the first view.
std::vector<Mismatch> CompareWithPage(IG_Document* doc, const G_InvoiceInfoData& data, std::string* words) {
    std::string number = DigitsOnly(data.invoiceNo.str());
    ReadInvoice view;
    bool found = false;
    // Structured views first: the tags, then the attachments carry the words of multi-invoice files.
    if (HasInvoiceTags(doc)) found = PageView(doc, 0, view);
    // A tag view with a different number is kept as the fallback; only a page with the matching
    // number replaces it.
    if (!found || (!number.empty() && DigitsOnly(view.data.invoiceNo.str()) != number)) {
        int count = doc->PageCount();
        for (int i = 0; i < count; ++i) {
            ReadInvoice r = ReadPage(doc, i);
            // A page that shows only the amount in words still lets the words be checked.
            if (words && words->empty()) *words = r.words;
            if (!r.isInvoice) continue;
            bool same = number.empty() || DigitsOnly(r.data.invoiceNo.str()) == number;
            if (!found || same) {
                view = std::move(r);
                found = true;
            }
            if (same) break;
        }
    }
    if (words && found && !view.words.empty()) *words = view.words;
    // Attachments are read only as a last resort for the words, and only one whose number matches,
    // or any when the number is empty.
    if (words && words->empty())
        for (const AttachmentRead& a : ReadDataAttachments(doc))
            if (a.parsed && !a.invoice.words.empty() &&
                (number.empty() || DigitsOnly(a.invoice.data.invoiceNo.str()) == number)) {
                *words = a.invoice.words;
                break;
            }
    // When no view is found, no mismatches are returned, the same as a view that agrees.
    return found ? CompareInvoices(data, view.data) : std::vector<Mismatch>{};
}

}  // namespace invoice
