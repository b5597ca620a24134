// The state chunk as a host hands it back: the framework layer (entries by
// id) and the plug-in's settings payload, through the host's chunk call; then
// a block that applies it and a save. The payload reader also on its own.
#include "sounds/StatePayload.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gnasher;
    // The payload layer alone, with a page number from the first byte.
    const int oldPage = size > 0 ? data[0] % 16 : 0;
    (void)readSettingsPayload(data, size, oldPage);
    (void)renumberedPage(size, oldPage);

    // One instance for every input, as a host restores states again and again.
    static VstHost host;
    if (!host.isOpen()) {
        if (!host.openEntry(VSTPluginMain)) return 0;
        host.setSampleRate(48000.0f);
        host.setBlockSize(64);
        host.resume();
    }
    host.dispatch(qor::vst::op::SetChunk, 0, static_cast<intptr_t>(size), const_cast<uint8_t*>(data));
    fuzz::renderBlock(host, 64);
    const std::vector<uint8_t> saved = host.getChunk();
    host.setChunk(saved);
    for (int32_t p = 0; p < 7; ++p) (void)host.parameterDisplay(p);
    return 0;
}
