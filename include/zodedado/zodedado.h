// The one header hosts and plugins include: base types, utilities, the API object and contexts, every
// interface family (caller-facing and plugin-side), the document model, records, trees and task monitors.
#pragma once

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>

#include <zodedado/zodedado_export.h>
#include <zodedado/nq_types.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_plugin.h>
#include <zodedado/nq_config.h>
#include <zodedado/nq_oec.h>

#include <zodedado/g_object.h>
#include <zodedado/g_action.h>
#include <zodedado/g_navigation.h>
#include <zodedado/g_content.h>
#include <zodedado/g_invoice.h>
#include <zodedado/g_treenode.h>
#include <zodedado/ig_taskmonitor.h>

#include <zodedado/ig_package.h>
#include <zodedado/nq_device.h>
#include <zodedado/ig_page.h>
#include <zodedado/ig_annot.h>
#include <zodedado/nq_package_parts.h>

#include <zodedado/nq_context.h>
#include <zodedado/nq_interface.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_x2y.h>
#include <zodedado/nq_render.h>
#include <zodedado/nq_annot.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_official.h>
#include <zodedado/nq_sign.h>
#include <zodedado/nq_oes.h>
#include <zodedado/nq_ocr.h>
