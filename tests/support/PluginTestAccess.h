#pragma once
// The tests' way into the framework state a plug-in class does not see: the
// binding's record of host and stream, and the description and parameters
// to change after construction (a plug-in configured otherwise); and into a
// plug-in class's own engine, where the class names this its friend.
#include "framework/Plugin.h"

namespace qor {

struct PluginTestAccess {
    static HostState& host(Plugin& plugin) { return plugin.host; }
    static PluginDescription& description(Plugin& plugin) { return plugin.description; }
    static ParameterInfo& parameter(Plugin& plugin, int32_t index) { return plugin.parameters[static_cast<size_t>(index)]; }
    template <class PluginClass>
    static auto& engine(PluginClass& plugin) { return plugin.engine; }
};

}  // namespace qor
