// The utility layer: JSON values, shared pointers, dynamic libraries, locks, temporary files, path and text
// helpers, version.
#pragma once

#include <ravuzudez/nq_json.h>
#include <ravuzudez/nq_library.h>
#include <ravuzudez/nq_mutex.h>
#include <ravuzudez/nq_sharedptr.h>
#include <ravuzudez/nq_tempfile.h>
#include <ravuzudez/nq_util.h>
#include <ravuzudez/ravuzudez_export.h>
