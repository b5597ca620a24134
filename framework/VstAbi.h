/*
 * Defines the binary contract through which a host and a plug-in call each other. A host passes
 * its callback to the entry function and receives an EffectRecord; its later calls go through the
 * function pointers in that record, with general requests numbered by op and sent to the
 * dispatcher. Requests the other way use the callback with numbers from hostOp. Events and timing
 * travel as plain structs behind the untyped pointer or the integer result. Field order, field
 * types and constant values are therefore fixed, and the checks at the end stop a build whose
 * layout differs.
 */
#pragma once
// The VST 2.4 binary interface as it appears on Linux: the records the host and
// the plug-in exchange, the function types and the opcode numbers. Written for
// this project from the published layouts; the static_asserts pin every size
// and offset for 64-bit and 32-bit targets so that a wrong field shows up at
// compile time instead of as a crash inside a host.
#include <cstddef>
#include <cstdint>

namespace qor::vst {

// Declared ahead because the function types take a pointer to the record, while the record holds
// pointers of those types.
struct EffectRecord;

using HostCallback = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);
using DispatcherFunction = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index,
                                        intptr_t value, void* ptr, float opt);
using ProcessFunction = void (*)(EffectRecord* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleFunction = void (*)(EffectRecord* effect, double** inputs, double** outputs,
                                       int32_t frames);
using SetParameterFunction = void (*)(EffectRecord* effect, int32_t index, float value);
using GetParameterFunction = float (*)(EffectRecord* effect, int32_t index);
using EntryFunction = EffectRecord* (*)(HostCallback hostCallback);

// Four characters packed with the first one in the most significant byte.
constexpr int32_t fourCharacters(char a, char b, char c, char d) {
    // Each char goes through uint8_t first: where char is signed, a value above 127 would
    // otherwise spread its sign bit over the higher bytes. Shifting as unsigned keeps the top byte
    // clear of signed overflow.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

constexpr int32_t kEffectMagic = fourCharacters('V', 's', 't', 'P');
// 'V' is 0x56, 's' 0x73, 't' 0x74 and 'P' 0x50, so this also proves the byte order of
// fourCharacters.
static_assert(kEffectMagic == 0x56737450);

// The effect record the plug-in hands to the host.
struct EffectRecord {
    // On 64-bit targets four bytes of padding follow, because the next pointer needs an 8-byte
    // boundary.
    int32_t magic;
    DispatcherFunction dispatcher;
    ProcessFunction process;  // the old accumulating call; hosts never use it
    SetParameterFunction setParameter;
    GetParameterFunction getParameter;
    // This and the next three fields are plain copies made when the record is filled; changing the
    // plug-in's own data later does not update them.
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    // A sum of effectFlag bits.
    int32_t flags;
    // Sized like a pointer, so the fields from here on sit at different offsets on 32-bit and
    // 64-bit targets.
    intptr_t reserved1;
    intptr_t reserved2;
    // In frames; Plugin::setInitialDelay keeps it equal to the value in HostState.
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Set by fillEffectRecord and read back by pluginOf, which is how a callback finds its
    // plug-in.
    void* object;  // the plug-in's own object
    void* user;    // free for the host
    int32_t uniqueID;
    int32_t version;
    ProcessFunction processReplacing;
    // May be null when CanDoubleReplace is not set.
    ProcessDoubleFunction processDoubleReplacing;
    // Brings the record to its full size: 136 + 56 = 192 bytes on 64-bit targets, 88 + 56 = 144 on
    // 32-bit ones.
    char future[56];
};

namespace effectFlag {
// Single bits to be combined with |: CanReplace and ProgramChunks give 48, and an instrument adds
// 256 for 304.
constexpr int32_t HasEditor = 1;
constexpr int32_t CanReplace = 16;
constexpr int32_t ProgramChunks = 32;
constexpr int32_t IsSynth = 256;
constexpr int32_t NoSoundInStop = 512;
constexpr int32_t CanDoubleReplace = 4096;
}  // namespace effectFlag

// The host's transport and timing record.
struct TimeRecord {
    // Eight doubles fill bytes 0 to 63 and six 32-bit integers bytes 64 to 87, so there is no
    // padding and the layout is the same on both targets.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    // Tells which of the fields above hold usable values, along with the transport state.
    int32_t flags;
};

namespace timeFlag {
// Transport states and validity marks share one word: playing with a valid tempo is 2 + 1024 =
// 1026. A reader tests the Valid bit before it uses the matching field, since a host may leave the
// others unset.
constexpr int32_t TransportChanged = 1 << 0;
constexpr int32_t Playing = 1 << 1;
constexpr int32_t CycleActive = 1 << 2;
constexpr int32_t Recording = 1 << 3;
constexpr int32_t AutomationWriting = 1 << 6;
constexpr int32_t AutomationReading = 1 << 7;
constexpr int32_t NanosValid = 1 << 8;
constexpr int32_t PpqPosValid = 1 << 9;
constexpr int32_t TempoValid = 1 << 10;
constexpr int32_t BarsValid = 1 << 11;
constexpr int32_t CyclePosValid = 1 << 12;
constexpr int32_t TimeSigValid = 1 << 13;
constexpr int32_t SmpteValid = 1 << 14;
constexpr int32_t ClockValid = 1 << 15;
}  // namespace timeFlag

// The head every event shares; a MIDI event is one kind of it.
struct Event {
    // Read this first: it decides which struct the bytes after the shared head belong to.
    int32_t type;
    int32_t byteSize;
    // Offset in frames from the start of the block.
    int32_t deltaFrames;
    int32_t flags;
    // Covers the bytes where a MidiEvent keeps its note fields and MIDI data.
    char data[16];
};

namespace eventType {
// An Event pointer may be read as a MidiEvent when its type has this value.
constexpr int32_t Midi = 1;
constexpr int32_t SysEx = 6;
}  // namespace eventType

struct MidiEvent {
    // The first four fields repeat those of Event in the same order, so a pointer to this struct
    // can travel in a list of Event pointers.
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;  // 1: realtime
    int32_t noteLength;
    int32_t noteOffset;
    // Status byte first, then the data bytes; a channel message uses at most three of the four.
    uint8_t midiData[4];
    int8_t detune;
    int8_t noteOffVelocity;
    int8_t reserved1;
    int8_t reserved2;
};

// An event list; `events` really holds numEvents entries.
struct EventList {
    // The bound for reading the array below, whose declared size says nothing about the real
    // length.
    int32_t numEvents;
    intptr_t reserved;
    Event* events[2];
};

// The same list with room for `Capacity` pointers, for senders that build
// their lists in place.
template <int Capacity>
struct SizedEventList {
    // Must keep the field order of EventList, because a receiver reads this struct through that
    // type. With 1024 pointers it takes 16 + 8192 = 8208 bytes on a 64-bit target.
    int32_t numEvents;
    intptr_t reserved;
    Event* events[Capacity];
};

struct PinProperties {
    // Room for 63 characters and the closing zero.
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

namespace pinFlag {
// Bits for PinProperties::flags; an active pin of a stereo pair has 1 + 2 = 3.
constexpr int32_t IsActive = 1;
constexpr int32_t IsStereo = 2;
constexpr int32_t UseSpeaker = 4;
}  // namespace pinFlag

struct ParameterProperties {
    // The three float steps count when UsesFloatStep is set in flags.
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    // The integer range goes with UsesIntegerMinMax, and the two integer steps below it with
    // UsesIntStep.
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    // Goes with SupportsDisplayIndex; the category fields that follow go with
    // SupportsDisplayCategory.
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

namespace parameterFlag {
// Bits for ParameterProperties::flags: they say which groups of fields the plug-in has filled in,
// so a group without its bit is to be ignored.
constexpr int32_t IsSwitch = 1;
constexpr int32_t UsesIntegerMinMax = 2;
constexpr int32_t UsesFloatStep = 4;
constexpr int32_t UsesIntStep = 8;
constexpr int32_t SupportsDisplayIndex = 16;
constexpr int32_t SupportsDisplayCategory = 32;
constexpr int32_t CanRamp = 64;
}  // namespace parameterFlag

// Requests from the host to the plug-in (dispatcher opcodes).
namespace op {
// Unscoped with a fixed type, so the names convert to the int32_t opcode argument without a cast.
// The numbering has gaps, so each value is written out; a changed number would make a host's
// request reach the wrong case.
enum : int32_t {
    Open = 0,
    Close = 1,
    SetProgram = 2,
    GetProgram = 3,
    SetProgramName = 4,
    GetProgramName = 5,
    GetParamLabel = 6,
    GetParamDisplay = 7,
    GetParamName = 8,
    SetSampleRate = 10,
    SetBlockSize = 11,
    // The value argument carries the new state: nonzero switches processing on, 0 switches it off.
    MainsChanged = 12,
    EditGetRect = 13,
    EditOpen = 14,
    EditClose = 15,
    EditIdle = 19,
    // The host receives a pointer to memory the plug-in owns and reads it after the call returns,
    // which is why Plugin keeps its chunk buffers between calls.
    GetChunk = 23,
    // The pointer argument carries the bytes and the value argument their count.
    SetChunk = 24,
    // The pointer argument is an EventList for the coming block.
    ProcessEvents = 25,
    CanBeAutomated = 26,
    String2Parameter = 27,
    GetProgramNameIndexed = 29,
    GetInputProperties = 33,
    GetOutputProperties = 34,
    GetPlugCategory = 35,
    GetEffectName = 45,
    GetVendorString = 47,
    GetProductString = 48,
    GetVendorVersion = 49,
    VendorSpecific = 50,
    CanDo = 51,
    GetTailSize = 52,
    GetParameterProperties = 56,
    GetVstVersion = 58,
    StartProcess = 71,
    StopProcess = 72,
    SetProcessPrecision = 77,
    GetNumMidiInputChannels = 78,
    GetNumMidiOutputChannels = 79,
};
}  // namespace op

// Requests from the plug-in to the host (host callback opcodes).
namespace hostOp {
// A separate number space from op: ProcessEvents is 8 here and 25 there, and CanDo is 37 here and
// 51 there, so the namespace has to match the direction of the call.
enum : int32_t {
    Automate = 0,
    // createEffect sends this before it builds anything and takes 0 as a refusal.
    Version = 1,
    CurrentId = 2,
    Idle = 3,
    WantMidi = 6,
    // The answer is a TimeRecord pointer returned as an integer, and may be null; the value
    // argument carries the timeFlag bits the plug-in would like filled in.
    GetTime = 7,
    ProcessEvents = 8,
    IoChanged = 13,
    SizeWindow = 15,
    GetSampleRate = 16,
    GetBlockSize = 17,
    GetCurrentProcessLevel = 23,
    GetVendorString = 32,
    GetProductString = 33,
    GetVendorVersion = 34,
    CanDo = 37,
    // Sent by Plugin::requestDisplayUpdate.
    UpdateDisplay = 42,
    BeginEdit = 43,
    EndEdit = 44,
};
}  // namespace hostOp

namespace category {
enum : int32_t {
    // A plug-in answers GetPlugCategory with one of these; they are plain numbers, not bits to
    // combine.
    Unknown = 0,
    Effect = 1,
    Synth = 2,
    Analysis = 3,
    Mastering = 4,
    Spatializer = 5,
    RoomFx = 6,
    SurroundFx = 7,
    Restoration = 8,
    OfflineProcess = 9,
    Shell = 10,
    Generator = 11,
};
}  // namespace category

// Stands for version 2.4, the answer to GetVstVersion.
constexpr intptr_t kInterfaceVersion = 2400;

// ---- layout checks: offsets as 64-bit / 32-bit ----
constexpr bool kIs64Bit = sizeof(void*) == 8;
// wordOffset knows two cases, so a target with another pointer size has to stop here.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(sizeof(intptr_t) == sizeof(void*));
constexpr std::size_t wordOffset(std::size_t offset64, std::size_t offset32) {
    // For the dispatcher field the pair is 8 and 4: it follows a 4-byte integer, and the 64-bit
    // pointer is moved up to its boundary.
    return kIs64Bit ? offset64 : offset32;
}

// A field of the wrong size shifts those after it, so the first offset check that fails points
// just past the mistake.
static_assert(sizeof(EffectRecord) == wordOffset(192, 144));
static_assert(offsetof(EffectRecord, magic) == 0);
static_assert(offsetof(EffectRecord, dispatcher) == wordOffset(8, 4));
static_assert(offsetof(EffectRecord, process) == wordOffset(16, 8));
static_assert(offsetof(EffectRecord, setParameter) == wordOffset(24, 12));
static_assert(offsetof(EffectRecord, getParameter) == wordOffset(32, 16));
static_assert(offsetof(EffectRecord, numPrograms) == wordOffset(40, 20));
static_assert(offsetof(EffectRecord, numParams) == wordOffset(44, 24));
static_assert(offsetof(EffectRecord, numInputs) == wordOffset(48, 28));
static_assert(offsetof(EffectRecord, numOutputs) == wordOffset(52, 32));
static_assert(offsetof(EffectRecord, flags) == wordOffset(56, 36));
// On 64-bit targets flags ends at byte 60 and four bytes of padding follow; on 32-bit ones this
// field starts right at 40.
static_assert(offsetof(EffectRecord, reserved1) == wordOffset(64, 40));
static_assert(offsetof(EffectRecord, reserved2) == wordOffset(72, 44));
static_assert(offsetof(EffectRecord, initialDelay) == wordOffset(80, 48));
static_assert(offsetof(EffectRecord, realQualities) == wordOffset(84, 52));
static_assert(offsetof(EffectRecord, offQualities) == wordOffset(88, 56));
static_assert(offsetof(EffectRecord, ioRatio) == wordOffset(92, 60));
static_assert(offsetof(EffectRecord, object) == wordOffset(96, 64));
static_assert(offsetof(EffectRecord, user) == wordOffset(104, 68));
static_assert(offsetof(EffectRecord, uniqueID) == wordOffset(112, 72));
static_assert(offsetof(EffectRecord, version) == wordOffset(116, 76));
// No padding on either target: version ends at byte 120 or 80, both already aligned for a pointer.
static_assert(offsetof(EffectRecord, processReplacing) == wordOffset(120, 80));
static_assert(offsetof(EffectRecord, processDoubleReplacing) == wordOffset(128, 84));
static_assert(offsetof(EffectRecord, future) == wordOffset(136, 88));

static_assert(sizeof(TimeRecord) == 88);
static_assert(offsetof(TimeRecord, samplePos) == 0);
static_assert(offsetof(TimeRecord, sampleRate) == 8);
static_assert(offsetof(TimeRecord, nanoSeconds) == 16);
static_assert(offsetof(TimeRecord, ppqPos) == 24);
static_assert(offsetof(TimeRecord, tempo) == 32);
static_assert(offsetof(TimeRecord, barStartPos) == 40);
static_assert(offsetof(TimeRecord, cycleStartPos) == 48);
static_assert(offsetof(TimeRecord, cycleEndPos) == 56);
static_assert(offsetof(TimeRecord, timeSigNumerator) == 64);
static_assert(offsetof(TimeRecord, timeSigDenominator) == 68);
static_assert(offsetof(TimeRecord, smpteOffset) == 72);
static_assert(offsetof(TimeRecord, smpteFrameRate) == 76);
static_assert(offsetof(TimeRecord, samplesToNextClock) == 80);
static_assert(offsetof(TimeRecord, flags) == 84);

// Equal sizes let a MidiEvent stand wherever an Event is expected.
static_assert(sizeof(Event) == 32);
static_assert(sizeof(MidiEvent) == 32);
// This and the next three offsets are those of the shared head in Event.
static_assert(offsetof(MidiEvent, type) == 0);
static_assert(offsetof(MidiEvent, byteSize) == 4);
static_assert(offsetof(MidiEvent, deltaFrames) == 8);
static_assert(offsetof(MidiEvent, flags) == 12);
static_assert(offsetof(MidiEvent, noteLength) == 16);
static_assert(offsetof(MidiEvent, noteOffset) == 20);
static_assert(offsetof(MidiEvent, midiData) == 24);
static_assert(offsetof(MidiEvent, detune) == 28);
static_assert(offsetof(MidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(MidiEvent, reserved1) == 30);
static_assert(offsetof(MidiEvent, reserved2) == 31);

static_assert(offsetof(EventList, numEvents) == 0);
static_assert(offsetof(EventList, reserved) == wordOffset(8, 4));
static_assert(offsetof(EventList, events) == wordOffset(16, 8));
// A sender passes its sized list as an EventList, so both must place their fields alike. Neither
// offset depends on Capacity, so checking one size covers the others.
static_assert(offsetof(SizedEventList<1024>, reserved) == offsetof(EventList, reserved));
static_assert(offsetof(SizedEventList<1024>, events) == offsetof(EventList, events));

// No member needs more than 4-byte alignment, so one number serves both targets: 64 + 4 + 4 + 8 +
// 48 = 128.
static_assert(sizeof(PinProperties) == 128);
static_assert(offsetof(PinProperties, label) == 0);
static_assert(offsetof(PinProperties, flags) == 64);
static_assert(offsetof(PinProperties, arrangementType) == 68);
static_assert(offsetof(PinProperties, shortLabel) == 72);
static_assert(offsetof(PinProperties, future) == 80);

// Three floats, the label, five integers, the short label, four 16-bit fields and two char arrays:
// 12 + 64 + 20 + 8 + 8 + 24 + 16 = 152.
static_assert(sizeof(ParameterProperties) == 152);
static_assert(offsetof(ParameterProperties, stepFloat) == 0);
static_assert(offsetof(ParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(ParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(ParameterProperties, label) == 12);
static_assert(offsetof(ParameterProperties, flags) == 76);
static_assert(offsetof(ParameterProperties, minInteger) == 80);
static_assert(offsetof(ParameterProperties, maxInteger) == 84);
static_assert(offsetof(ParameterProperties, stepInteger) == 88);
static_assert(offsetof(ParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(ParameterProperties, shortLabel) == 96);
// The four 16-bit fields pack into bytes 104 to 111 without gaps.
static_assert(offsetof(ParameterProperties, displayIndex) == 104);
static_assert(offsetof(ParameterProperties, category) == 106);
static_assert(offsetof(ParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(ParameterProperties, reserved) == 110);
static_assert(offsetof(ParameterProperties, categoryLabel) == 112);
static_assert(offsetof(ParameterProperties, future) == 136);

}  // namespace qor::vst
