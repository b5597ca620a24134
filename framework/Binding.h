#pragma once
// The format bindings' side of qor::Plugin (the VST entry, dispatcher and
// audio callback; the LV2 entry and description tool): what they keep of the
// host and the stream, the plug-in's description, the state chunk and the
// preparation they run. Only binding files include this; the plug-in class
// sees none of it.
#include "framework/Plugin.h"

namespace qor {

struct Binding {
    static HostState& host(Plugin& plugin) { return plugin.host; }
    static const HostState& host(const Plugin& plugin) { return plugin.host; }
    static const PluginDescription& description(const Plugin& plugin) { return plugin.description; }

    static bool servesSampleRate(const Plugin& plugin, double rate) { return plugin.servesSampleRate(rate); }
    static bool runPrepare(Plugin& plugin, int32_t blockSize) { return plugin.runPrepare(blockSize); }

    static const std::vector<uint8_t>& buildChunk(Plugin& plugin) { return plugin.buildChunk(); }
    static bool loadChunk(Plugin& plugin, const uint8_t* data, size_t size) { return plugin.loadChunk(data, size); }
};

}  // namespace qor
