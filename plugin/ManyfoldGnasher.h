#pragma once
// The Purrvex Gnash plug-in class: its identity, its seven host parameters and
// the virtual operations the framework calls. The engine, sounds, display text,
// captures, cabinet responses and diagnostics live in members of their own;
// each operation here only forwards to them.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SignalEngine.h"
#include "framework/Plugin.h"
#include "sounds/SoundGrid.h"

namespace qor {
struct PluginTestAccess;
}

namespace gnasher {

// Host parameter indexes, in registration order.
namespace param {
enum : int32_t { Trim = 0, Page, ControlA, ControlB, ControlC, ControlD, ControlE, Count };
}

// The labels of the grid's pages, as the page parameter lists them.
inline constexpr std::array<const char*, kGridPageCount> kPageLabels = {
    "Preset1", "Preset2", "Mix", "Input", "Amp", "High Gain", "Cab", "Cab IR",
    "EQ",      "Harmony", "Chorus", "Delay", "Reverb"};

constexpr int32_t kTailFrames = 529200;

// The rates the plug-in serves: from the lowest rate of a cabinet response
// file (the capture needs 750 Hz or more) to twice the highest, which is also
// the highest rate audio devices offer. Far above it resume would allocate
// gigabytes of delay line and their sizes leave int range. Other rates are
// refused and the previous rate stays.
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;

class ManyfoldGnasher final : public qor::Plugin {
public:
    ManyfoldGnasher();
    ~ManyfoldGnasher() override;

    void prepare(int32_t maxBlockSize, double sampleRate) override;
    void reset() override;
    void runPendingReset() override;
    void process(const qor::ProcessBlock& block) override;
    void parameterChanged(int32_t index, float realValue) override;
    void saveState(std::vector<uint8_t>& out) override;
    void loadState(const uint8_t* data, size_t size) override;
    bool formatParameter(uint32_t index, std::string& out, float realValue) override;
    // Factory preset = factory sound index (0..175, the sounds of the grid).
    bool loadFactoryPreset(int32_t sound) override;

    // The page the page parameter currently selects (0..12).
    int currentPage() const;
    // The page index and the five slot knobs as real values.
    HostControls readHostControls() const;

private:
    friend struct qor::PluginTestAccess;  // the tests' view of the engine

    void registerParameters();

    // The whole signal chain, held inline.
    SignalEngine engine;

    // Last page and preset family that asked the host for a display refresh;
    // written from any host thread.
    std::atomic<int32_t> displayedPage{0};
    std::atomic<int32_t> displayedFamily{-1};
    // A factory sound a host's preset picked, for the next block; -1 none.
    std::atomic<int32_t> pickedSound{-1};
    // One restore writes the pending settings at a time (hosts restore from
    // more than one thread). Control threads only: the audio thread reads
    // the pending settings without it.
    std::mutex restoreLock;
};

}  // namespace gnasher
