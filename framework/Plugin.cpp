/*
 * Keeps a plug-in's parameters, saves and restores its state, and builds the record through which
 * a host reaches it. Parameter changes, from a host or from a restored chunk, pass through
 * storeParameter, which updates an atomic cell and then tells the plug-in class. The chunk written
 * by writeChunk is read back by loadChunk, so the byte layouts of the two must change together.
 * createEffect constructs the plug-in first, then fills the record from it, and links the two
 * last.
 */
#include "framework/Plugin.h"

#include <cmath>
#include <cstring>
#include <new>

#include "framework/Binding.h"
#include "framework/LittleEndian.h"

namespace qor {

Plugin::Plugin() = default;
Plugin::~Plugin() = default;

void Plugin::setInitialDelay(int32_t frames) {
    // The value is kept here as well because no record exists while the plug-in is being
    // constructed; fillEffectRecord copies it later.
    host.initialDelay = frames;
    if (host.effect != nullptr) host.effect->initialDelay = frames;
}

void Plugin::prepare(int32_t, double) {}
void Plugin::reset() {}
void Plugin::runPendingReset() { reset(); }

bool Plugin::servesSampleRate(double rate) const {
    return rate > 0.0 && std::isfinite(rate) && rate >= description.lowestSampleRate &&
           rate <= description.highestSampleRate;
}

bool Plugin::runPrepare(int32_t blockSize) {
    // Set before the call and left set when prepare throws; prepareFailed alone tells the two
    // outcomes apart.
    host.prepared = true;
    try {
        prepare(blockSize, host.sampleRate);
        host.prepareFailed = false;
    } catch (...) {
        // The exception stops here and becomes a flag and a false result.
        host.prepareFailed = true;
    }
    return !host.prepareFailed;
}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::saveState(std::vector<uint8_t>&) {}
void Plugin::loadState(const uint8_t*, size_t) {}
bool Plugin::formatParameter(uint32_t, std::string&, float) { return false; }
bool Plugin::loadFactoryPreset(int32_t) { return false; }

int32_t Plugin::addParameter(const ParameterInfo& info) {
    parameters.push_back(info);
    // The default is a real value, so it is mapped to 0..1 before it is stored. parameterChanged
    // is not called for it.
    parameterValues.push_back(std::make_unique<std::atomic<float>>(toNormalized(info, info.defaultValue)));
    // Both vectors grow by one per call, so the same index addresses the descriptor and its cell.
    return parameterCount() - 1;
}

float Plugin::parameterValue(int32_t index) const {
    if (!validParameter(index)) return 0.0f;
    // Relaxed order is enough because each cell stands alone and publishes no other data.
    return parameterValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

float Plugin::parameterReal(int32_t index) const {
    if (!validParameter(index)) return 0.0f;
    return toReal(parameters[static_cast<size_t>(index)], parameterValue(index));
}

// Every path that changes a parameter ends here. A NaN would pass both clamp
// bounds and later become a wild page or choice index, so a value that is not
// finite leaves the cell alone and reports no change.
bool Plugin::storeParameter(int32_t index, float normalized) {
    if (!validParameter(index) || !std::isfinite(normalized)) return false;
    const float n = clamp01(normalized);
    parameterValues[static_cast<size_t>(index)]->store(n, std::memory_order_relaxed);
    // The cell is stored first, so a read inside parameterChanged sees the new value. The real
    // value is derived from the clamped one and arrives snapped for stepped kinds: 0.3 on an
    // Integer of 1..5 is reported as 2, while the cell keeps 0.3.
    parameterChanged(index, toReal(parameters[static_cast<size_t>(index)], n));
    return true;
}

void Plugin::setParameterNormalized(int32_t index, float value) { storeParameter(index, value); }

bool Plugin::setParameterReal(int32_t index, float real) {
    // Infinity must be refused before the mapping: toNormalized would clamp it to an end of the
    // range, and storeParameter would then accept it as finite.
    if (!validParameter(index) || !std::isfinite(real)) return false;
    return storeParameter(index, toNormalized(parameters[static_cast<size_t>(index)], real));
}

std::string Plugin::parameterText(int32_t index) {
    if (!validParameter(index)) return {};
    const float real = parameterReal(index);
    std::string text;
    // When formatParameter answers false, whatever it wrote to the text is dropped.
    if (formatParameter(static_cast<uint32_t>(index), text, real)) return text;
    return defaultText(parameters[static_cast<size_t>(index)], real);
}

void Plugin::requestDisplayUpdate() {
    // Both are set by createEffect after construction, so a request from the plug-in's constructor
    // does nothing.
    if (host.hostCallback == nullptr || host.effect == nullptr) return;
    host.hostCallback(host.effect, vst::hostOp::UpdateDisplay, 0, 0, nullptr, 0.0f);
}

bool Plugin::sendMidi(const MidiMessage& message) {
    MidiQueue& queue = host.midiOut;
    // A full queue refuses the new message and keeps those already queued.
    if (queue.count >= kMidiQueueCapacity) return false;
    queue.messages[static_cast<size_t>(queue.count++)] = message;
    return true;
}

// ---- state chunk ----

namespace {

constexpr char kChunkMagic[4] = {'Q', 'O', 'R', 'P'};
constexpr uint32_t kChunkVersion = 2;
// Magic, version and entry count, four bytes each.
constexpr size_t kChunkHeaderSize = 12;

void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    // An empty vector may hand over a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (size == 0) return;
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

// The normalized value is trusted when it agrees with the real value; else the
// real value wins (so a chunk survives a change of range or taper).
float restoredValue(const ParameterInfo& info, float real, float normalized) {
    // The tolerance grows with the value: at 100 it is 101 * 0.0001 = 0.0101, and near zero it
    // stays at about 0.0001. A NaN or the -1 given for version 1 entries fails the range test, so
    // the real value is used. Returning the stored position unchanged also keeps where a stepped
    // parameter stood between two steps.
    if (normalized >= 0.0f && normalized <= 1.0f &&
        std::fabs(toReal(info, normalized) - real) <= (std::fabs(real) + 1.0f) * 1e-4f)
        return normalized;
    return clamp01(toNormalized(info, real));
}

}  // namespace

void Plugin::writeChunk(std::vector<uint8_t>& out) {
    out.clear();
    appendBytes(out, kChunkMagic, 4);
    le::append32(out, kChunkVersion);
    le::append32(out, static_cast<uint32_t>(parameters.size()));
    // An entry is a length byte, the id, the real value and the normalized value: the id "gain"
    // takes 1 + 4 + 4 + 4 = 13 bytes.
    for (int32_t i = 0; i < parameterCount(); ++i) {
        const std::string& id = parameters[static_cast<size_t>(i)].id;
        // The length has to fit in one byte.
        const size_t length = id.size() < 255 ? id.size() : 255;
        out.push_back(static_cast<uint8_t>(length));
        appendBytes(out, id.data(), length);
        le::appendFloat(out, parameterReal(i));
        le::appendFloat(out, parameterValue(i));
    }
    // Collected separately because its length is written ahead of its bytes; an empty payload
    // still writes a length of 0.
    std::vector<uint8_t> payload;
    saveState(payload);
    le::append32(out, static_cast<uint32_t>(payload.size()));
    appendBytes(out, payload.data(), payload.size());
}

// Needs chunkLock held by the caller. A thread that already owns a buffer gets it again; otherwise
// the lowest lastRequest wins, so unused buffers (0) go first. After eight threads have asked once
// each, numbered 1 to 8, a ninth takes the buffer numbered 1 and marks it 9.
Plugin::ChunkBuffer& Plugin::chunkBufferFor(std::thread::id caller) {
    ChunkBuffer* chosen = &chunkBuffers[0];
    for (ChunkBuffer& buffer : chunkBuffers) {
        if (buffer.owner == caller) {
            chosen = &buffer;
            break;
        }
        if (buffer.lastRequest < chosen->lastRequest) chosen = &buffer;
    }
    chosen->owner = caller;
    chosen->lastRequest = ++chunkRequests;
    return *chosen;
}

// Each caller writes its own buffer: threads sharing one wrote over each
// other's bytes and freed them while the buffer grew under the other's copy.
const std::vector<uint8_t>& Plugin::buildChunk() {
    const std::lock_guard<std::mutex> lock(chunkLock);
    ChunkBuffer& buffer = chunkBufferFor(std::this_thread::get_id());
    writeChunk(buffer.bytes);
    return buffer.bytes;
}

bool Plugin::loadChunk(const uint8_t* data, size_t size) {
    // The size test comes before the comparison, so the header reads stay inside the data.
    if (data == nullptr || size < kChunkHeaderSize || std::memcmp(data, kChunkMagic, 4) != 0) return false;
    const uint32_t chunkVersion = le::read32(data + 4);
    const uint32_t entries = le::read32(data + 8);
    // Version 1 entries hold the real value alone; from version 2 the normalized value follows it.
    const size_t valueBytes = chunkVersion >= 2 ? 8 : 4;
    size_t position = kChunkHeaderSize;
    for (uint32_t e = 0; e < entries; ++e) {
        // Guards the length byte, and keeps size - position above zero for the next test.
        if (position >= size) return false;
        const size_t idLength = data[position];
        if (1 + idLength + valueBytes > size - position) return false;
        const char* id = reinterpret_cast<const char*>(data + position + 1);
        const float real = le::readFloat(data + position + 1 + idLength);
        // The length byte and the four bytes of the real value put this one 5 + idLength past the
        // entry's start.
        const float normalized = chunkVersion >= 2 ? le::readFloat(data + position + 5 + idLength) : -1.0f;
        position += 1 + idLength + valueBytes;
        if (!std::isfinite(real)) continue;  // a non-finite value leaves the parameter alone
        // Matching by id lets parameters be reordered or added between save and load: an unknown
        // id is skipped, and a parameter without an entry keeps its value.
        for (int32_t i = 0; i < parameterCount(); ++i) {
            const std::string& candidate = parameters[static_cast<size_t>(i)].id;
            if (candidate.size() != idLength || std::memcmp(candidate.data(), id, idLength) != 0) continue;
            storeParameter(i, restoredValue(parameters[static_cast<size_t>(i)], real, normalized));
            break;
        }
    }
    // The entry checks keep position at or below size, so the subtraction cannot wrap. A chunk may
    // end right after its entries.
    if (size - position >= 4) {
        const uint32_t payloadLength = le::read32(data + position);
        position += 4;
        // Runs after the parameters are restored, so loadState sees their new values.
        if (payloadLength > 0 && payloadLength <= size - position) loadState(data + position, payloadLength);
    }
    // Leaves the reset to the audio thread, which may be rendering while a host restores the
    // state.
    host.resetRequested.store(true);
    return true;
}

// ---- entry ----

Plugin* pluginOf(vst::EffectRecord* effect) {
    // The record stores a Plugin pointer as void*, so the cast back must name Plugin and not a
    // derived class.
    return effect == nullptr ? nullptr : static_cast<Plugin*>(effect->object);
}

namespace {

void fillEffectRecord(vst::EffectRecord& record, Plugin& plugin) {
    const PluginDescription& description = Binding::description(plugin);
    record.magic = vst::kEffectMagic;
    record.dispatcher = &dispatcher;
    record.process = nullptr;
    record.setParameter = &setParameterCallback;
    record.getParameter = &getParameterCallback;
    // With no programs described, the host is still told of one.
    record.numPrograms = description.programs.empty() ? 1 : static_cast<int32_t>(description.programs.size());
    // A count taken once: parameters have to be registered before the record is filled, which is
    // why they belong in the constructor.
    record.numParams = plugin.parameterCount();
    record.numInputs = description.numInputs;
    record.numOutputs = description.numOutputs;
    record.flags = vst::effectFlag::CanReplace | vst::effectFlag::ProgramChunks;
    if (description.isInstrument) record.flags |= vst::effectFlag::IsSynth;
    record.initialDelay = Binding::host(plugin).initialDelay;
    record.ioRatio = 1.0f;
    record.object = &plugin;
    record.uniqueID = description.uniqueId;
    record.version = description.version;
    record.processReplacing = &processReplacing;
    // Null matches the flags above, which do not include CanDoubleReplace.
    record.processDoubleReplacing = nullptr;
}

}  // namespace

vst::EffectRecord* createEffect(vst::HostCallback hostCallback, Plugin* (*factory)()) {
    // The query passes a null effect because no record exists yet, and an answer of 0 refuses the
    // load. Without a callback the check is skipped.
    if (hostCallback != nullptr && hostCallback(nullptr, vst::hostOp::Version, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    Plugin* plugin = nullptr;
    try {
        plugin = factory();
    } catch (...) {
        return nullptr;  // nothing may throw into the host
    }
    if (plugin == nullptr) return nullptr;
    // The non-throwing form returns null on failure, so the plug-in can be deleted here instead of
    // leaking.
    auto* record = new (std::nothrow) vst::EffectRecord{};
    if (record == nullptr) {
        delete plugin;
        return nullptr;
    }
    fillEffectRecord(*record, *plugin);
    // From here on setInitialDelay also writes to the record, and requestDisplayUpdate can reach
    // the host.
    Binding::host(*plugin).effect = record;
    Binding::host(*plugin).hostCallback = hostCallback;
    return record;
}

}  // namespace qor
