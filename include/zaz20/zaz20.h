// The base types: strings, collections, geometry, bitmaps, streams, XML, ZIP, image sniffing, locks, memory,
// process context and the encryption interface.
#pragma once

#include <zaz20/ca_array.h>
#include <zaz20/ca_context.h>
#include <zaz20/ca_dib.h>
#include <zaz20/ca_font.h>
#include <zaz20/ca_geometry.h>
#include <zaz20/ca_image.h>
#include <zaz20/ca_list.h>
#include <zaz20/ca_map.h>
#include <zaz20/ca_memory.h>
#include <zaz20/ca_mutex.h>
#include <zaz20/ca_stream.h>
#include <zaz20/ca_string.h>
#include <zaz20/ca_xml.h>
#include <zaz20/ca_zip.h>
#include <zaz20/ofd_oec.h>
#include <zaz20/zaz20_export.h>
