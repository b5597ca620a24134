// The plug-in file's one exported function.
#include "framework/Plugin.h"

extern "C" __attribute__((visibility("default"))) qor::vst::EffectRecord* VSTPluginMain(
    qor::vst::HostCallback hostCallback) {
    return qor::createEffect(hostCallback, &qor::createPlugin);
}

#if GNASHER_STATIC_CXX_RUNTIME
namespace __gnu_cxx {
void __freeres() noexcept;
}

// The C++ runtime linked into this file keeps an emergency exception pool for
// as long as the file is loaded. Hand it back when the host unloads the file:
// a host that scans its plug-ins loads and unloads each of them many times.
__attribute__((destructor)) static void releaseRuntimePool() { __gnu_cxx::__freeres(); }
#endif
