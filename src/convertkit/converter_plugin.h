// The entry-point bodies every converter module shares: make the plugin object, register its converters,
// and undo both; nothing escapes as an exception.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <zodedado/nq_plugin.h>

namespace zod::convertkit {

using ConverterList = std::vector<std::unique_ptr<INQApi_DevInterface>>;

// NQInitPlugin's body: a plugin object named `name` (a string literal) that registers what `make` returns.
NQErrorCode InitConverterPlugin(INQApi_Dev* api, INQApiPlugin** out, const char* name,
                                const std::function<ConverterList()>& make);
// NQUninitPlugin's body.
NQErrorCode UninitConverterPlugin(INQApiPlugin* plugin);

}  // namespace zod::convertkit
