// MIDI event lists from the host: any number of events (past the queue's
// capacity too) with any frame offsets and bytes, some of other event types
// and some null entries, then a block of any size.
#include <vector>

#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gnasher;
    namespace vst = qor::vst;
    fuzz::ByteReader in{data, size};
    const int32_t frames = 1 + in.take<uint16_t>() % 1024;
    // One instance for every input: its queue must be empty after each block.
    static VstHost host;
    if (!host.isOpen()) {
        if (!host.openEntry(VSTPluginMain)) return 0;
        host.setSampleRate(44100.0f);
        host.setBlockSize(256);
        host.resume();
    }
    for (int round = 0; round < 2 && !in.empty(); ++round) {
        std::vector<vst::MidiEvent> events;
        std::vector<vst::Event*> pointers;
        const size_t count = in.take<uint16_t>() % 1500;
        events.reserve(count);
        for (size_t i = 0; i < count && !in.empty(); ++i) {
            vst::MidiEvent e = VstHost::midiEvent(in.take<int16_t>(), in.take<uint8_t>(), in.take<uint8_t>(),
                                                  in.take<uint8_t>());
            const uint8_t kind = in.take<uint8_t>();
            if (kind == 1) e.type = vst::eventType::SysEx;
            events.push_back(e);
            pointers.push_back(kind == 2 ? nullptr : reinterpret_cast<vst::Event*>(&events.back()));
        }
        std::vector<uint8_t> list(sizeof(vst::EventList) + pointers.size() * sizeof(vst::Event*));
        auto* header = reinterpret_cast<vst::EventList*>(list.data());
        header->numEvents = static_cast<int32_t>(pointers.size());
        if (!pointers.empty()) std::memcpy(header->events, pointers.data(), pointers.size() * sizeof(vst::Event*));
        host.dispatch(vst::op::ProcessEvents, 0, 0, header);
        fuzz::renderBlock(host, frames);
    }
    return 0;
}
