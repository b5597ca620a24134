#pragma once
// The 60 patch settings that drive the signal chain: 53 named settings the
// player edits through the pages and seven extra values set by factory sounds.
#include <array>
#include <cstdint>

namespace gnasher {

constexpr int kSettingCount = 60;
constexpr int kNamedSettingCount = 53;

using PatchSettings = std::array<float, kSettingCount>;

// Setting indexes, in table order.
namespace setting {
enum : int {
    Drive = 0, HarmMix, AmpVoice, DlyRev, OutVol, Bass, Mid, Treble, UpTreb, Comp,
    Cab = 10, MicPos, LowCut, HighCut, Room, Key, Voice, Scale, Spread, VoxBal,
    DlyMix = 20, RevMix, Div, Repeats, Decay, LoMid, Freq, Mid25k, Shelf, Trim,
    ChoMix = 30, Rate, Depth, Width, FadeIn, RptLow, PingPong, Pre, TailHi, OctMix,
    HiGain = 40, LowTight, Gate, Attack, Blend, Piezo, Early, Dark, IR, IRMix,
    IRLvl = 50, IRLo, IRHi,
    Profile = 53, Family, Shift1, Shift2, Body, Degree1, Degree2
};
}  // namespace setting

// Short names of the named settings (also used in display text) and of the
// extra values.
inline constexpr std::array<const char*, kSettingCount> kSettingNames = {
    "Drive", "Harm Mix", "Amp Voice", "Dly+Rev", "Out Vol", "Bass", "Mid", "Treble", "Up Treb", "Comp",
    "Cab", "Mic Pos", "Low Cut", "High Cut", "Room", "Key", "Voice", "Scale", "Spread", "Vox Bal",
    "Dly Mix", "Rev Mix", "Div", "Repeats", "Decay", "LoMid", "Freq", "2.5k", "Shelf", "Trim",
    "Cho Mix", "Rate", "Depth", "Width", "Fade In", "Rpt Low", "PingPong", "Pre", "Tail Hi", "Oct Mix",
    "Hi Gain", "LowTight", "Gate", "Attack", "Blend", "Piezo", "Early", "Dark", "IR", "IR Mix",
    "IR Lvl", "IR Lo", "IR Hi",
    "Profile", "Family", "Shift 1", "Shift 2", "Body", "Degree 1", "Degree 2"};

// The IR setting's choices: the cabinet's response slots, each named by the
// file "CabIR/<name>.wav" of the content folder it reads. The last is the
// player's own response.
inline constexpr int kCabResponseCount = 8;
inline constexpr std::array<const char*, kCabResponseCount> kCabResponseNames = {
    "Bog57", "Bog421", "Mesa57", "ENGL57", "Fram414", "Brit75", "Orange57", "User"};

// Values at construction, and the fallback for values an older saved state
// does not carry.
inline constexpr PatchSettings kInitialSettings = {
    0.24f, 0.0f, 0.5f, 0.85f, 0.58f, 0.43f, 0.42f, 0.6f, 0.55f, 0.47f,
    0.5f, 0.47f, 0.27f, 0.72f, 0.12f, 0.0f, 0.0f, 0.0f, 0.68f, 0.5f,
    0.09f, 0.2f, 0.4f, 0.29f, 0.37f, 0.3f, 0.4f, 0.61f, 0.62f, 0.5f,
    0.0f, 0.35f, 0.45f, 0.65f, 0.0f, 0.25f, 0.77f, 0.14f, 0.44f, 0.0f,
    0.46f, 0.62f, 0.33f, 0.55f, 0.0f, 0.5f, 0.24f, 0.19f, 0.0f, 0.72f,
    0.5f, 0.4f, 0.71f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// The one rule for a setting used as a selector with `count` choices:
// int(min(x, 1) * (count - 1) + 0.5), and 0 when x < 0.
inline int steppedChoice(float x, int count) {
    if (!(x >= 0.0f)) return 0;
    const float clamped = x < 1.0f ? x : 1.0f;
    return static_cast<int>(clamped * static_cast<float>(count - 1) + 0.5f);
}

// step(x, n) = int(min(x, 1) * n + 0.5), 0 when x < 0: steppedChoice(x, n + 1).
inline int quantizeStep(float x, int n) { return steppedChoice(x, n + 1); }

}  // namespace gnasher
