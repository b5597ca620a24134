// The plug-in file's one exported function.
#include "framework/Plugin.h"

extern "C" __attribute__((visibility("default"))) qor::vst::EffectRecord* VSTPluginMain(
    qor::vst::HostCallback hostCallback) {
    return qor::createEffect(hostCallback, &qor::createPlugin);
}
