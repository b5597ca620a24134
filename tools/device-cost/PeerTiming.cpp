// gnasher-peer-timing: time per frame of our plug-in and of an LV2 peer
// (the Guitarix stereo amplifier by default) in one run on this machine,
// rendering the device-cost signal in 128-frame blocks at 48 kHz. The two
// alternate second by second, so both see the same machine load.
//
//   gnasher-peer-timing PLUGIN [CONFIGURATION [SECONDS [LV2_URI]]]
//
// CONFIGURATION as gnasher-device-cost (default "all-on"), SECONDS the audio
// rendered by each (default 20). The peer runs with its controls at their
// defaults; its worker requests are run at once, in the audio call.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/device-cost/CostSession.h"

namespace {

using namespace gnasher;

// URIs numbered so far, shared by main and the peer through the map feature. Entries are never
// removed, because the peer may keep a number for as long as it lives.
std::map<std::string, LV2_URID> uris;

// Returns the number a URI already has, or gives it the next one. Numbers start at 1 because LV2
// reserves 0: main asks for LV2_ATOM__Int first, which gets 1, then LV2_ATOM__Float, which gets 2.
// As nothing is removed, size() + 1 cannot repeat a number.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    const auto found = uris.find(uri);
    if (found != uris.end()) return found->second;
    const LV2_URID id = static_cast<LV2_URID>(uris.size() + 1);
    uris.emplace(uri, id);
    return id;
}

// The LV2 instance with the buffers its ports point into. The instance keeps raw pointers to the
// controls and to the inner vectors' storage, so none of these may be resized once connected. The
// object itself must stay where it is, since the worker schedule holds its address as the handle.
struct Peer {
    LilvInstance* instance = nullptr;
    // Null when the plug-in offers no worker interface, and also while it is still being
    // instantiated.
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<float> controls;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::vector<uint8_t>> atoms;
};

// Hands a result of work() straight back to the instance. When work() calls it directly, the
// response arrives before the peer's own schedule call returns.
LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    Peer* peer = static_cast<Peer*>(handle);
    if (peer->worker != nullptr && peer->worker->work_response != nullptr)
        peer->worker->work_response(lilv_instance_get_handle(peer->instance), size, data);
    return LV2_WORKER_SUCCESS;
}

// Does the work on the calling thread, so a request made in run() adds its cost to the peer's
// measured time. A request made during instantiation gets LV2_WORKER_ERR_UNKNOWN, since the worker
// interface is fetched only afterwards.
LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    Peer* peer = static_cast<Peer*>(handle);
    if (peer->worker == nullptr || peer->worker->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    return peer->worker->work(lilv_instance_get_handle(peer->instance), respond, peer, size, data);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [default|capture|all-on [SECONDS [LV2_URI]]]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string configuration = argc > 2 ? argv[2] : "all-on";
    // atoi gives 0 for text that is not a number, which the check for seconds < 1 turns away.
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    const std::string uri = argc > 4 ? argv[4] : "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
    if (!isCostConfiguration(configuration) || seconds < 1) {
        std::fprintf(stderr, "bad configuration or length\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    // Finds the installed LV2 bundles; without it the lookup by URI would have nothing to search.
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (plugin == nullptr) {
        std::fprintf(stderr, "no LV2 plug-in %s\n", uri.c_str());
        return 1;
    }
    Peer peer;
    LV2_URID_Map map{nullptr, mapUri};
    LV2_Worker_Schedule schedule{&peer, scheduleWork};
    // Block lengths and rate as options, for plug-ins that ask for them.
    const int32_t block = kCostBlock;
    const float rate = kCostRate;
    const LV2_URID intType = mapUri(nullptr, LV2_ATOM__Int), floatType = mapUri(nullptr, LV2_ATOM__Float);
    // The entries hold the addresses of block and rate, so both have to live as long as the
    // instance may read them. The three lengths are equal because each run() gets exactly
    // kCostBlock frames. The zeroed last entry ends the list.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__minBlockLength), sizeof block, intType, &block},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof block, intType, &block},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof block, intType, &block},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_PARAMETERS__sampleRate), sizeof rate, floatType, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, &optionsFeature, &boundedFeature, nullptr};
    peer.instance = lilv_plugin_instantiate(plugin, kCostRate, features);
    if (peer.instance == nullptr) {
        std::fprintf(stderr, "cannot instantiate %s\n", uri.c_str());
        return 1;
    }
    peer.worker = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(peer.instance, LV2_WORKER__interface));

    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // One slot per port, whatever its kind, so that the port index is also the slot index. Sized
    // before the loop hands out addresses of its elements.
    peer.controls.assign(ports, 0.0f);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    peer.atoms.reserve(ports);
    peer.audioIn.reserve(ports);
    peer.audioOut.reserve(ports);
    const LV2_URID sequenceType = mapUri(nullptr, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri(nullptr, LV2_ATOM__Chunk);
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            auto& list = input ? peer.audioIn : peer.audioOut;
            list.emplace_back(kCostBlock, 0.0f);
            lilv_instance_connect_port(peer.instance, p, list.back().data());
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            // lilv reports NaN for a port without a stated default; such a port starts at 0.
            // Output control ports get a slot too, as a place to write to.
            peer.controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(peer.instance, p, &peer.controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            // An empty sequence for inputs, room for 8 KiB for outputs.
            peer.atoms.emplace_back(8192 + sizeof(LV2_Atom_Sequence), 0);
            // atom.size leaves out the 8-byte atom header. An input therefore says 8, a sequence
            // body without events, and an output says 8192, the room the plug-in may fill, inside
            // the 8208 bytes allocated.
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(peer.atoms.back().data());
            sequence->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : 8192;
            sequence->atom.type = input ? sequenceType : chunkType;
            lilv_instance_connect_port(peer.instance, p, sequence);
        } else {
            lilv_instance_connect_port(peer.instance, p, nullptr);
        }
    }
    lilv_instance_activate(peer.instance);

    // Opening renders silent blocks before the clocks start: for "all-on" 3 blocks for the page
    // and slot A, then 6 sweeps of 4 blocks, 27 in all.
    CostSession ours;
    if (!ours.open(path, configuration)) return 1;

    const std::vector<float> sine = costSine(2400);
    int phase = 0, peerPhase = 0;
    double oursNs = 0.0, peerNs = 0.0;
    // 48000 / 128 = 375 blocks. A second is also 20 passes through the 2400-frame table, so both
    // phases are back at 0 whenever the sides change.
    constexpr int kBlocksPerSecond = 375;
    using Clock = std::chrono::steady_clock;
    for (int second = 0; second < seconds; ++second) {
        auto start = Clock::now();
        // Filling the input lies inside the measured span, here and for the peer, so both figures
        // include a little copying.
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            for (int i = 0; i < kCostBlock; ++i) {
                ours.in[0][static_cast<size_t>(i)] = ours.in[1][static_cast<size_t>(i)] = sine[static_cast<size_t>(phase)];
                if (++phase == 2400) phase = 0;
            }
            ours.host.process(ours.inPointers, ours.outPointers, kCostBlock);
        }
        auto middle = Clock::now();
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            for (int i = 0; i < kCostBlock; ++i) {
                for (auto& channel : peer.audioIn) channel[static_cast<size_t>(i)] = sine[static_cast<size_t>(peerPhase)];
                if (++peerPhase == 2400) peerPhase = 0;
            }
            for (size_t a = 0; a < peer.atoms.size(); ++a) {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(peer.atoms[a].data());
                if (sequence->atom.type != sequenceType || sequence->atom.size != sizeof(LV2_Atom_Sequence_Body)) {
                    sequence->atom.size = 8192;  // an output port: room again
                    sequence->atom.type = chunkType;
                }
            }
            lilv_instance_run(peer.instance, kCostBlock);
            // LV2 places end_run after run() and its work responses; those asked for in run() were
            // already delivered inside it.
            if (peer.worker != nullptr && peer.worker->end_run != nullptr)
                peer.worker->end_run(lilv_instance_get_handle(peer.instance));
        }
        auto end = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(middle - start).count();
        peerNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    // Frames rendered by each side, not by both together: 20 seconds give 20 * 375 * 128 = 960000,
    // so a total of 48 ms prints as 50.0 ns per frame.
    const double frames = static_cast<double>(seconds) * kBlocksPerSecond * kCostBlock;
    std::printf("ours %s: %.1f ns per frame\n", configuration.c_str(), oursNs / frames);
    std::printf("peer %s: %.1f ns per frame (%zu inputs, %zu outputs)\n", uri.c_str(), peerNs / frames,
                peer.audioIn.size(), peer.audioOut.size());
    std::printf("ratio ours / peer: %.2f\n", oursNs / peerNs);
    ours.close();
    lilv_instance_deactivate(peer.instance);
    lilv_instance_free(peer.instance);
    // The nodes were made from this world, so they are freed before it.
    for (LilvNode* n : {uriNode, audioClass, controlClass, inputClass, atomClass}) lilv_node_free(n);
    lilv_world_free(world);
    return 0;
}
