// Default bodies of the content device (a device overrides only what it draws) and of the page's run
// operation for document types that cannot run their pages into a device.
#include <zodedado/ig_page.h>
#include <zodedado/nq_device.h>

INQContentDevice::~INQContentDevice() = default;
bool INQContentDevice::BeginPage(const NQDevicePage&) { return true; }
void INQContentDevice::EndPage() {}
void INQContentDevice::FillPath(const NQPath&, const NQMatrix&, NQFillRule, const NQPaint&) {}
void INQContentDevice::StrokePath(const NQPath&, const NQMatrix&, const NQStrokeState&, const NQPaint&) {}
void INQContentDevice::PushClipPath(const NQPath&, const NQMatrix&, NQFillRule) {}
void INQContentDevice::PushClipRect(const NQDeviceRect&, const NQMatrix&) {}
void INQContentDevice::PopClip() {}
void INQContentDevice::BeginGroup(float, NQBlendMode) {}
void INQContentDevice::EndGroup() {}
void INQContentDevice::DrawText(const NQTextRun&) {}
void INQContentDevice::DrawImage(const NQImage&, const NQMatrix&) {}
void INQContentDevice::FillShading(const NQShading&, float) {}
void INQContentDevice::BeginPart(NQContentPart, unsigned int) {}
void INQContentDevice::EndPart(NQContentPart) {}
bool INQContentDevice::IsCancelled() { return false; }
void INQContentDevice::Warning(const char*) {}

NQErrorCode IG_Page::RunContent(INQContentDevice*, uint32_t) { return NQ_ERR_NOT_IMPLEMENTED; }
