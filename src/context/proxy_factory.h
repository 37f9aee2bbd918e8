// Seam between the API object and the context subsystem: the API object creates its caller-facing
// interface objects and its contexts through these two functions, so it needs no proxy headers.
#pragma once

#include <cstdint>

class NQApi_Impl;
class INQApi_Interface;
class INQApiX2Y;
class INQApiContext;

// Fills interfaces[1..10] (entries 0 and 5 stay null) and *x2y with new objects owned by the API object,
// created in the order DOM, form, render, annotation, invoice, signature, seal, OCR, official, conversion.
void NQCreateInterfaceObjects(NQApi_Impl* api, INQApi_Interface* interfaces[11], INQApiX2Y** x2y);
// Deletes what NQCreateInterfaceObjects made and nulls the pointers.
void NQDestroyInterfaceObjects(INQApi_Interface* interfaces[11], INQApiX2Y** x2y);
// A new context for the API object; the caller owns it.
INQApiContext* NQCreateContext(NQApi_Impl* api, intptr_t createParam);
