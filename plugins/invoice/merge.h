// Several invoice files on A4 pages for printing: 1, 2 or 4 invoices per page, each scaled to fit its
// cell and kept as vector content. Every object of the invoice's first page (template layers included)
// is copied through the document model's JSON form of page objects, its boundary and matrix mapped
// into the cell. Text keeps its font by name; pictures need their resources and are not carried over.
#pragma once

#include <string>
#include <vector>

class INQApiContext;

namespace invoice {

// Writes `output` (UTF-8 path) from `sources`; returns the number of invoices placed, 0 with *error on
// failure. Sources that cannot be opened are skipped with a line in *skipped.
int MergeInvoiceFiles(INQApiContext* ctx, const std::vector<std::string>& sources, const std::string& output,
                      int perPage, std::string* error, std::vector<std::string>* skipped);

}  // namespace invoice
